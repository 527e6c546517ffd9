#pragma once

#include "catalog/volumeresource.h"
#include "contentwindows/glossarywindowinterface.h"
#include "rightbar/glossaryfile.h"

#include <QModelIndex>
#include <QPoint>
#include <QString>

#include <memory>

namespace pgr {
class GuardedTextDocument;
}
class QStringListModel;
class Ui_GlossaryViewWidget;

// The glossary mini-window over the reading screen: a splash page with the
// glossary's title and introduction, an index with a search field, and an
// entry's page with its text and, when it has one, the button that asks for its
// audio. A glossary not on disk is downloaded first, with a spinner in the header.
// The user moves the window by its free parts and resizes it from its lower right
// corner.
class GlossaryViewWidget : public GlossaryWindowInterface
{
    Q_OBJECT

public:
    explicit GlossaryViewWidget(QWidget* parent);
    ~GlossaryViewWidget() override;

    void openGlossary(int volumeId, const QString& name) override;
    void setupGlossary();
    void refreshList(const QString& filter);
    void clearContent();
    void hideSpinner();
    bool hasSplash() const { return m_file.hasSplash(); }
    // Reads the glossary's file; the entries' pictures come from its folder.
    void parseGlossary(const QString& path);
    const GlossaryFile& glossary() const { return m_file; }
    const pgr::VolumeResource& resource() const { return m_resource; }
    // The places of the open glossary's files; empty when its names are not plain.
    QString descriptionPath() const;
    QString audioPath(const QString& file) const;

public Q_SLOTS:
    void fillItemPage(const QModelIndex& index);
    void fillItemPage(const QString& title);
    void on_downloadFinishedOk(int id, int volumeId, QString name);
    void on_downloadFinishedErrors(int id, int volumeId, QString name, QString error);

private Q_SLOTS:
    void on_closeButton_clicked();
    void on_enterButton_clicked();
    void on_backButton_clicked();
    void on_searchEdit_textChanged(const QString& text);
    void on_ttsButton_clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum DragMode { NoDrag = 0, Moving = 1, Resizing = 2 };
    // Room left and right of the header's title.
    static constexpr int kTitlePadding = 10;

    // Room kept between the window and the reading screen's edges when it grows.
    static constexpr int kScreenMargin = 10;

    // Makes the window wide enough for the header's title.
    void widenForTitle();
    // Makes the window tall enough for the splash page's introduction, as far as the
    // reading screen leaves room; a longer introduction scrolls. The layout is known
    // once the window shows: a hidden window does it then.
    void growForSplash();

    std::unique_ptr<Ui_GlossaryViewWidget> m_ui;
    DragMode m_mode = NoDrag;
    QPoint m_pressPoint;
    bool m_growPending = false;
    pgr::VolumeResource m_resource;
    GlossaryFile m_file;
    QStringListModel* m_titles = nullptr;
    pgr::GuardedTextDocument* m_document = nullptr;
};
