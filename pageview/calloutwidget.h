#pragma once

#include "catalog/unit.h"
#include "content/pageinfo.h"

#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>

class DocItemView;
class PageView;
class PGRAudioPlayerWidget;
class QFrame;
class QGraphicsWidget;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The widgets of the callout window, named as the window and the tests find them.
struct CalloutWidgetForm
{
    void setupUi(QWidget* form);

    QVBoxLayout* verticalLayout_7 = nullptr;
    QFrame* frame_t = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* tbottom = nullptr;
    QFrame* frame = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QFrame* frame_c = nullptr;
    QVBoxLayout* verticalLayout_6 = nullptr;
    QFrame* contentFrame = nullptr;
    QVBoxLayout* verticalLayout_5 = nullptr;
    QWidget* playerWidget = nullptr;
    QVBoxLayout* playersContainer = nullptr;
    PGRAudioPlayerWidget* mediaPlayer = nullptr;
    QFrame* docItemFrame = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    DocItemView* docItemView = nullptr;
    QFrame* frame_b = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* ttop = nullptr;
};

// The callout of a page item: a dark panel beside the item's icon with a pointer that
// touches it, holding either a column of audio strips or a small document whose items
// are boxes to click. It picks its corner around the icon (the one the item asks for,
// or one that keeps it on the page), embeds itself in the page view's scene, shows
// itself only when every file it needs is on disk and otherwise reports the first
// missing one. Clicks on its boxes and its strips' play requests go to the page view.
class CalloutWidget : public QWidget
{
    Q_OBJECT
public:
    enum CalloutMode { TOP_RIGHT = 0, TOP_LEFT = 1, BOTTOM_RIGHT = 2, BOTTOM_LEFT = 3 };
    Q_ENUM(CalloutMode)

    CalloutWidget(const QMap<QString, QVariant>& contentMap, PageView* pageView, QPoint iconPos);
    ~CalloutWidget() override;

    void configure(pgr::Unit unit, pgr::PageInfo page);
    pgr::Unit getUnit() const { return unit; }
    pgr::PageInfo getPage() const { return page; }
    QString getCropProperties() const { return cropProperties; }
    CalloutMode getMode() const { return mode; }
    QList<PGRAudioPlayerWidget*> getAudioPlayers() const { return audioPlayers; }
    const CalloutWidgetForm& form() const { return *ui; }

    // Sizes the window, checks its corner and embeds it in the page view's scene; the
    // proxy item that holds it, or null when the page view has no document open.
    QGraphicsWidget* draw();
    // Fills the window with its strips or its document, then shows it, or reports the
    // first missing file and stays hidden.
    void openContent();

    CalloutMode getCalloutMode(const QString& text) const;
    QSize getCalloutSize(CalloutMode mode) const;
    QPointF getPageItemHandle(CalloutMode mode) const;
    QSize getIconSize() const;
    QPoint getCalloutPos(CalloutMode mode) const;
    void checkPos();
    void emitResourceMissing(const QString& resource);

Q_SIGNALS:
    void openPageItemRequested(pgr::PageInfo page, QMap<QString, QVariant> item);
    void mediaCaptureClicked(QString file);
    void cropSelected(QString file, QPoint position);
    void calloutResourceNotFound(QString name, QMap<QString, QVariant> contentMap);
    void openAudioRequested(QString path, QString pgrid, QMap<QString, QVariant> info);

public Q_SLOTS:
    void on_docItemView_openPageItemRequested(pgr::PageInfo page, QMap<QString, QVariant> item);
    void onMediaStart(int id);
    void on_mediaCaptureClicked(QString file);
    void on_selectionClicked();

protected:
    void enterEvent(QEnterEvent* event) override;

private:
    int intOf(const QString& key, int fallback) const;
    bool doubleDensity() const;
    // Shows the pointer row of the corner, its picture aligned to the icon's side.
    void showPointer(CalloutMode corner);
    // The part of a missing file's path after the unit's pgrid.
    QString missingName(const QString& path, const QString& unitPgrid) const;

    std::unique_ptr<CalloutWidgetForm> ui;
    QMap<QString, QVariant> contentMap;
    PageView* pageView = nullptr;
    CalloutMode mode = TOP_RIGHT;
    QList<PGRAudioPlayerWidget*> audioPlayers;
    QString cropProperties;
    QPoint iconPos;
    pgr::Unit unit;
    pgr::PageInfo page;
};
