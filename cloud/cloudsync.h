#pragma once

#include "userdata/statemeta.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace pgr {

class Annotation;
class DbWork;

// The cloud states of the user: named snapshots of all the user's own data kept
// on the server, each one JSON document (makeCloudJson) plus the user files that
// travel apart through the file queue (FSyncSingleton). The one service lists the
// states, creates one, saves into one (whole, or as an update of the current
// state), loads one (replacing all local user data) and deletes one; every
// operation is one request of the cloud transport, one at a time behind the busy
// flag, and reports through the signals below. Locally each state is a StateMeta
// row; the current state is the one the local data belongs to.
//
// A load replaces the user's data all or nothing: the document is checked first,
// then the wipe and the new records share one transaction while the maps, boards
// and clips folders are set aside, and only after the commit do the files start
// coming down. A record that cannot be stored (a full disk) ends the load: the
// transaction goes back whole, the folders come back, and the user is told that
// nothing changed.
//
// An operation goes with the database of the user it began for: when that closes
// (a sign-out, another user's sign-in) its request is dropped, nothing of its
// answer is applied to the next user's data, and syncFinished() follows once the
// event loop runs again.
//
// The members are spread over files by topic: cloudsync.cpp (the operations),
// clouddocument.cpp (the document a save sends), cloudload.cpp (loading a
// document and the wipe), cloudlegacy.cpp (the older layout) and
// cloudtracking.cpp (changes since the last sync).
class CloudSync : public QObject
{
    Q_OBJECT

public:
    // Created on first use, without parent; lives until exit.
    static CloudSync* getInstance();
    ~CloudSync() override;

    // Where the service's message boxes go: start-up installs the program's modal
    // box; without one the text is only logged. It returns when the user has
    // closed the box.
    using MessageBox = std::function<void(const QString& text)>;
    static void setMessageBox(MessageBox box);

    bool isBusy() const { return m_busy; }

    // True when some state was updated on the server in the last 30 minutes.
    bool userHasARecentlyUpdatedState() const;

    // The document of a save: {"save": {...}} (see clouddocument.cpp). Registers
    // the upload of the pictures of concept maps.
    QJsonObject makeCloudJson(const StateMeta& state);
    QList<QVariant> getMapsData();
    // The crops and the annotation lists are built from the live annotations the
    // document reads once.
    QList<QVariant> getCropsData(const QList<Annotation>& live);
    QList<QVariant> getFavouriteBooks();
    void addVolumesWith_Legends_ToUploadList(QStringList& books);
    void addVolumesWith_Blackboards_ToUploadList(QStringList& books);
    void addVolumesAndUnitsWith_Bookmarks_ToUploadList(QStringList& books, QStringList& units);
    void addVolumesAndUnitsWith_Toggles_ToUploadList(QStringList& books, QStringList& units);
    void addVolumesAndUnitsWith_Exercises_ToUploadList(QStringList& books, QStringList& units);
    void addVolumesAndUnitsWith_Annotations_ToUploadList(QStringList& books, QStringList& units,
                                                         const QList<Annotation>& live);

    // The parts of a document, each applied with `stamp` as the records' time.
    // They throw (a QString) when a record cannot be stored.
    void loadBookCloudJson(const QJsonObject& book, const QDateTime& stamp);
    // One unit, in a savepoint nested in the load's transaction: a failure rolls
    // it back and throws, which ends the load.
    void loadCloudJson(const QString& unitId, const QJsonObject& unit, const QDateTime& stamp);
    void loadCropData(const QJsonObject& crop, const QDateTime& stamp);
    void loadMapData(const QJsonObject& map, const QDateTime& stamp);
    void loadFavouritesData(const QString& isbn, const QDateTime& stamp);
    // The older layout (record arrays at the top level under "_" names).
    void loadCloudJsonFromMigra(const QJsonObject& root);
    void saveAllImageAnnotation(const QJsonArray& entries);
    void afterMigra(const QJsonObject& root);

    // The files a loaded state still owes (its load was ended while they came down:
    // the program quit or was killed) come down now, for the user whose database is
    // open, once that user is signed in and the server is reachable; nothing while
    // another cloud operation or file run is under way (it ends with its own run).
    // Called at every session change, whenever the server becomes reachable and
    // after every list of the states; a run that fails says nothing (the rows stay
    // for the next time), as the user asked for nothing now.
    void resumeOwedDownloads();

    // Whether `root` is a document a load may replace the user's data with: a
    // state of either layout whose every value the load reads has the type the
    // load reads it as (cloud::stateDocumentFault); a refusal is logged.
    static bool isLoadableDocument(const QJsonObject& root);

public Q_SLOTS:
    QList<pgr::StateMeta> getStates() const;
    QString getNewStatePgrId() const;
    void syncStates();
    void newState(const QString& title);
    void newState(const QString& title, QString pgrid);
    void saveState(const QString& pgrid);
    void saveStateTotal(const pgr::StateMeta& state);
    void saveStateIncremental(const pgr::StateMeta& state);
    void loadState(const QString& pgrid);
    void loadStateTotal(const QString& pgrid);
    void loadStateTotal(const pgr::StateMeta& state);
    void deleteState(const QString& pgrid);
    // Applies a document over the local data in one transaction (no wipe), then
    // starts the download of its files; false when nothing was changed.
    bool loadStateFromString(const QString& text);
    bool loadStateFromString(const QString& text, const QDateTime& stamp);
    // Wipes all local user data that a state holds and clears every current flag;
    // false (and nothing changed) when a statement fails.
    bool resetAllCloudObject();
    // The time of the latest local change after the state's last sync, or its
    // synced time when there is none (throws "Not found" for an unknown state).
    QDateTime getLastActionOnState(const QString& pgrid);

Q_SIGNALS:
    void syncError(QString reason);
    void syncCancelled();
    void syncFinished();
    void syncDownloadState();
    void syncFinished(QString result);
    void cloudSyncProgress();
    void cloudSyncProgressDelete();
    void cloudSyncDownloadProgress();
    void uploadProgressInfo(int done, int total);
    void downloadProgressInfo(int done, int total);

private Q_SLOTS:
    void do_syncStates(const QJsonObject& root);
    void on_cloudSaveFailed(const QString& message);
    void do_deleteState();
    void do_loadStateTotal();
    void do_saveStateTotalComplete();
    void do_saveStateIncremental();
    void onUploadFinished();
    void do_error(QNetworkReply::NetworkError code);

private:
    // Once the open windows have saved: the state's document built and sent.
    void sendStateOnceSaved(const pgr::StateMeta& state, bool incremental);
    CloudSync();
    // Sets the busy flag; false (nothing to do) when it was set already. The
    // operation is bound to the open database (a load counts as a download).
    bool enterBusy(bool download = false);
    void leaveBusy();
    // The database of the operation under way closes: it goes without a word.
    void dropOperation();
    // The document of a save; false (and the failure reported) when it cannot be built.
    bool buildDocument(const StateMeta& state, QJsonObject& document);
    // Connects a state request's reply, or reports that it could not be made.
    bool watchReply(QNetworkReply* reply, void (CloudSync::*handler)());
    // Start a run of the queue; asked while a run is in flight, the run starts
    // when that one ends (startWaitingRun()).
    void setupUploader();
    void setupDownloader();
    void startWaitingRun();
    void showMessageAlert(const QString& text);
    bool applyList(const QJsonArray& saves);
    // The load of a received document: checks, wipes and applies it all or nothing.
    // Refused: the document (or its row) is not usable; NotStored: the records
    // could not be stored. Either way nothing changed.
    enum class LoadResult { Loaded, Refused, NotStored };
    LoadResult applyLoadedState(const QString& pgrid, const QByteArray& body);
    // Applies the document's records (the wipe has run); throws when a part fails.
    void applyDocument(const QJsonObject& root, const QDateTime& stamp);
    bool wipeRecords();
    static void writeDownloadedCopy(const QJsonObject& root);
    // The reply whose finished() runs the handler, released later; the busy flag
    // clears. Without one the failure is reported (with syncDownloadState() for a
    // load or an update) and null is returned.
    QNetworkReply* takeReply(bool loadState);
    static QString httpError(QNetworkReply* reply);
    static QString replyPgrid(QNetworkReply* reply);
    static QDateTime lastSyncTime(const QJsonObject& root);

    // A state being created: its pgrid and the states that were current before it,
    // which get their mark back when the creation fails (it changes nothing then).
    void undoCreation(const QString& pgrid);
    QString m_creating;
    QStringList m_currentBefore;

    bool m_busy = false;
    bool m_downloadsWaiting = false;
    bool m_uploadsWaiting = false;
    // The file run under way was started by resumeOwedDownloads().
    bool m_resumedRun = false;
    QPointer<QNetworkReply> m_currentReply;
    std::unique_ptr<DbWork> m_work;
};

} // namespace pgr
