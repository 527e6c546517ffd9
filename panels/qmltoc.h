#pragma once

#include "catalog/volume.h"
#include "library/chaptergroup.h"
#include "dialogs/modalmanager.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

class Chapter;
class QQuickWidget;
class Resource;

// The side panel of the open book's table of contents: a QML view
// ("qrc:/qml/toc/TocView.qml") with the contents and the resources of the book
// in two tabs. One panel for the whole run, shared by every left bar. The view
// asks it to open a unit at a page, to download a unit and to open a resource;
// the main window receives the results through the signals below.
//
// The requests (opening, downloading, opening a content after downloading the
// archives it needs behind a progress overlay) are in qmltocrequests.cpp.
class QmlToc : public QWidget
{
    Q_OBJECT

public:
    // One content request of the table of contents, taken by value at each step.
    struct TocContent
    {
        QString type;
        QString id;
        QString title;
        QString format;
        int needsDownload = 0;
        QPointer<Chapter> chapter;
        QString dependencies;
        QList<QPointer<Resource>> resources;
        qint64 diskSpace = 0;
        QString page;
        QString pageNumber;
        QString pageTitle;

        // Lists the chapter's archives named in `dependencies` and whether any of
        // them must come down first.
        void update();
    };

    // The one panel, built on first use with `parent` (the main window); built
    // again when that parent went away.
    static QmlToc* getInstance(QWidget* parent = nullptr);
    ~QmlToc() override;

    void setVolume(const pgr::Volume& volume);
    const pgr::Volume& volume() const { return m_volume; }
    bool isConnected() const { return m_connected; }
    void setConnected(bool connected) { m_connected = connected; }
    QQuickWidget* view() const { return m_view; }
    // The download overlay while a download chain runs, else null.
    ModalManager* overlay() const { return m_overlay; }

    Q_INVOKABLE void openUnit(const QString& unitPgrid);
    Q_INVOKABLE void openUnit(const QString& unitPgrid, const QString& pagePgrid);
    Q_INVOKABLE void openUnitResource(QString itemType, QString pgrids, QString unitPgrid, QString title);
    Q_INVOKABLE void downloadUnit(QString unitPgrid);
    Q_INVOKABLE void closePanel();

public Q_SLOTS:
    void handlePagoraTocContents(QString type, int unitId, QString idOrAssetPath, QString packageNames,
                                 QString pagePgrid, QString pageNumber, QString pageTitle);
    void do_unitResourceSyncFinished(int resourceId, int unitId, QString name);
    void do_unitResourceSyncFinishedWithErrors(int resourceId, int unitId, QString name, QString error);

Q_SIGNALS:
    void tocShown(QString isbn);
    void chapterSelected(int unitId, int sourcePageNumber);
    void extraSelected(int unitId);
    void resourceRequested(QString title, int unitId, QString id, QString type, QMap<QString, QVariant> content);
    void diskSpaceError(qint64 bytes);
    void tocClicked(const QString& isbn, ChapterEventInfo unit, const QString& what);

protected:
    void showEvent(QShowEvent* event) override;

private:
    explicit QmlToc(QWidget* parent);

    void checkResourceRequestedState(TocContent content);
    void askDownloadConfirmation(TocContent content);
    void setupModalManager(TocContent content);
    void downloadResourceRequested(TocContent content);
    void executeCallBack(TocContent content);
    void disconnectAll(Resource* resource);
    void closeOverlay();
    class Book* panelBook() const;

    QQuickWidget* m_view = nullptr;
    pgr::Volume m_volume;
    bool m_connected = false;
    QPointer<ModalManager> m_overlay;
};
