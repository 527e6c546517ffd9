#pragma once

#include "catalog/unit.h"
#include "catalog/unitresource.h"

#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

class ApiV5Manager;

namespace pgr {

class UnitResourceSync;
class UnitSyncManager;

// The one library synchroniser of the process. Every library sync, and every
// longer job that borrows its signals (a book download, a book reset, a volume
// sync), is announced and ended through it, so that the main window can show and
// remove its wait overlay. It also keeps the registry of unit downloads: one
// downloader per unit resource and one manager per unit, so that every screen
// asking for the same download gets the same object.
class DbSync : public QObject
{
    Q_OBJECT

public:
    static DbSync* getInstance();
    ~DbSync() override;

    // Answers the account side's sync requests (SyncBridge: a library sync, a
    // sign-in sync) and tells it of syncs that end with errors. Installed once, by
    // the program's start.
    void installSyncBridge();

    void resetOpts();
    void forceStartSignal();
    void forceFinishedSignal();
    // The wait overlay told the user that the work it covered failed (its watchdog
    // heard nothing for too long): that work stops without a further word.
    void forceGivenUpSignal();
    // The work just started (a book's download) may be stopped by the user: the wait
    // overlay that covers it alone offers its stop button, which gives the work up
    // (syncGivenUp()) as its watchdog does, without a word.
    void offerStop();
    void forceMessageChange(QString message);
    // The start or the end announced now (syncStarted(), syncFinished()) is the library
    // sync's own (refreshSync(), loginSync(), the end of doSyncVolumes()), not one of a
    // work that borrows the signals (a book's download): the wait overlay clears what
    // the library sync set only at that sync's end.
    bool announcesLibrarySync() const { return m_announcingLibrarySync; }
    // Creates the watcher of the signed-in user: when another user signs in, the
    // next library sync rebuilds the whole library.
    void setupSessionManager();
    bool userChanged() const { return m_userChanged; }
    // Gives a record identifier to every element of the known kinds that lacks
    // one in the unit configuration at `path`; the file is replaced whole.
    void generateConfigXmlPgrId(const QString& path);
    // The disc's "order.csv" as the shelf order.
    void checkCdVolumesOrder();

Q_SIGNALS:
    void syncProgress(int done, int last, int unused);
    void syncFinished();
    void syncStarted(bool showOverlay);
    void syncGivenUp();
    void stopOffered();
    void syncFinishedWithErrors(QList<QString> errors);
    void syncLibraryComplete();
    void messageChange(QString message);
    void refreshLibraryRequested();

public Q_SLOTS:
    // Drops the registered downloads that are idle; a running one (or one waiting
    // for a new session) goes on and stays registered. Every one, running or not,
    // goes when the database closes (another user's is opened).
    void cleanSyncRegistry();
    bool isWorking();
    // A unit download of the registry runs, or any other download that still
    // writes into the signed-in user's records and folder: the user may not sign
    // out or in meanwhile.
    bool registryWorking();
    void refreshSync(bool showOverlay);
    void loginSync();
    void doSync();
    void coverSync(QList<QString> isbns);
    void bookOrderSync();
    void testBookSync();
    void localSync();
    void doSyncVolumes();
    UnitResourceSync* getUnitResourceSync(const pgr::UnitResource& resource);
    UnitSyncManager* getUnitSyncManager(const pgr::Unit& unit);
    void operationFinishedWithError(const QString& error);
    void operationFinished();

private Q_SLOTS:
    void operationStarted();
    void operationFinishedWithError(QList<QString> errors);
    void operationFinishedWithError(QNetworkReply::NetworkError error);

private:
    DbSync();
    // Drops the idle registered downloads, or `runningToo` every one; `now`
    // deletes them at once (only at exit), else they are stopped and go later.
    void dropRegistered(bool runningToo, bool now);

    // The library sync's end, told as its own (announcesLibrarySync()).
    void announceLibrarySyncEnd();

    int m_operations = 0;
    bool m_announcingLibrarySync = false;
    QList<QString> m_errors;
    QMap<int, UnitResourceSync*> m_resourceRegistry;
    QMap<int, UnitSyncManager*> m_unitRegistry;
    bool m_userChanged = false;
    QPointer<QObject> m_sessionManager;
    QPointer<ApiV5Manager> m_watchedApi;
};

} // namespace pgr
