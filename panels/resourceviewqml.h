#pragma once

#include "library/chaptergroup.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

class QNetworkReply;
class QQuickWidget;
namespace pgr {
class UnitResourceSync;
class resourceViewModel;
} // namespace pgr

// The side panel beside the left bar with two modes. Resources mode lists the
// resources of one kind of one unit, opens the one picked and downloads the
// unit's packages they need, one after the other with a progress bar and a
// cancel button. Maps mode (resourceviewmaps.cpp) lists the user's concept maps
// and creates, imports, opens and deletes them, or sends page texts to a map.
//
// The view, "qrc:/qml/resourcesview/resourcesView.qml", reads the model
// ("resourcesViewModel") and calls this panel ("resourcesViewController").
class ResourceViewQml : public QWidget
{
    Q_OBJECT

public:
    // The one panel, built on first use with `parent` (the main window); built
    // again when that parent went away.
    static ResourceViewQml* getInstance(QWidget* parent = nullptr);
    ~ResourceViewQml() override;

    pgr::resourceViewModel* model() const { return m_model; }
    // The panel's QML view, its source loaded (a panel loads it when first shown).
    QQuickWidget* view();
    bool resourceMode() const { return m_resourceMode; }
    QString unitId() const { return m_unitId; }
    QString volumeIsbn() const { return m_volumeIsbn; }
    QList<QString> neededPackages() const { return m_neededPackages; }
    QString currentPackage() const { return m_currentPackage; }
    QList<QString> newNodeTexts() const { return m_newNodeTexts; }

    // The offline message box.
    static void showMessageError();

    // Where the web concept-map service lies; the build's address by default.
    static void setMapsServiceUrl(const QString& address);
    static QString mapsServiceUrl();

public Q_SLOTS:
    void showResources(QString unitId, QString resourceType, bool fromToc = false);
    void show(const QString& isbn);
    void showMaps(const QString& isbn, QList<QString> texts, QString unitId);
    void refresh();
    QVariantMap findInfo();
    QList<QVariant> findResources();
    QList<QVariant> findResources(QString resourceName);
    double getSpineVersion();
    QVariant getResourcesType();
    void resourceSelected(QString resource, QString packageName = QString(), QString pagePgrid = QString(),
                          QString pageNumber = QString(), QString pageTitle = QString());
    void closeView();
    void backToToc();
    void backToAllMaps();
    void downloadUnitResource(QString packageNames);
    void checkActiveDownloads(QString packageName);
    void cancelDownload();
    bool isConnected() const { return m_connected; }
    void setConnected(bool connected) { m_connected = connected; }
    void clearNewNodeText();

    // Maps mode.
    QList<QVariant> findMaps(bool userMaps);
    void manageMapRequest(QString mapId);
    void mapTemplateRequested(QString pgrid, QString assetPath);
    QVariant getMapThumb(QString mapId);
    void importMapRequested();
    void removeMap(QString mapId);
    void goToLaoMappe();

Q_SIGNALS:
    void tocResourceView(QString isbn, ChapterEventInfo unit, QString resourceType);
    void resourceRequested(QString resourceType, int unitId, QString resource, QString packageName,
                           QString pagePgrid, QString pageNumber, QString pageTitle);
    void requestChaptersViewUpdate(int unitId);
    void requestUnitResourceProgressUpdate(int resourceId, int unitId, QString name, double fraction);
    void mapRequested(QString mapId);
    void mapRequested(QString mapId, QList<QString> texts);
    void newMapRequested();
    void newMapRequested(QList<QString> texts);
    void resourcesViewClosed();
    void resourcesBackToToc();
    void resourcesBackToAllMaps(QString isbn);

private Q_SLOTS:
    void do_unitResourceSyncProgress(int resourceId, int unitId, QString name, double fraction);
    void do_unitResourceSyncFinished(int resourceId, int unitId, QString name);
    void do_unitResourceSyncFinishedWithErrors(int resourceId, int unitId, QString name, QString error);

protected:
    void showEvent(QShowEvent* event) override;

private:
    explicit ResourceViewQml(QWidget* parent);

    // Loads the view's source once. The panel is made with the main window but
    // may never be opened: its QML waits for the first showing.
    void loadView();

    void doDownload();
    // Follows `sync` (progress, end, failure) and no other downloader.
    void attach(pgr::UnitResourceSync* sync);
    void detach();
    // The panel's unit as a number, -1 when it names none.
    int unitNumber() const;
    // The library's book of the panel's volume; null when there is none.
    class Book* panelBook() const;
    // Ends the run (progress 0, nothing needed) after a failure.
    void abortRun();

    QQuickWidget* m_view = nullptr;
    bool m_viewLoaded = false;
    pgr::resourceViewModel* m_model = nullptr;
    bool m_connected = false;
    bool m_resourceMode = false;
    bool m_fromToc = false;
    QString m_unitId;
    QString m_resourceType;
    QString m_volumeIsbn;
    QList<QString> m_neededPackages;
    QString m_currentPackage;
    QList<QString> m_newNodeTexts;
    QPointer<pgr::UnitResourceSync> m_attached;
};
