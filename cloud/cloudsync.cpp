#include "cloud/cloudsync.h"

#include "account/apiv5manager.h"
#include "cloud/apimanager.h"
#include "cloud/cloudanalytics.h"
#include "cloud/cloudlog.h"
#include "cloud/fsyncsingleton.h"
#include "foundation/dbconfig.h"
#include "foundation/dbsavepoint.h"
#include "foundation/dbwork.h"
#include "foundation/globals.h"
#include "foundation/model.h"
#include "foundation/sessionend.h"
#include "foundation/userstrings.h"
#include "userdata/intentresource.h"
#include "userdata/recordsql.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTimer>

#include <utility>

namespace pgr {

namespace {

CloudSync::MessageBox& cloudMessageBox()
{
    static CloudSync::MessageBox box;
    return box;
}

const QString kBusyReason = QStringLiteral("another cloud operation is in progress");

} // namespace

CloudSync* CloudSync::getInstance()
{
    static CloudSync* service = new CloudSync();
    return service;
}

CloudSync::CloudSync()
{
    net::ApiManager* transport = net::ApiManager::getInstance();
    connect(transport, &net::ApiManager::cloudSaveSuccess, this, &CloudSync::do_syncStates);
    connect(transport, &net::ApiManager::cloudSaveFailed, this, &CloudSync::on_cloudSaveFailed);
    // The queue is joined once: each run ends in one onUploadFinished().
    FSyncSingleton* queue = FSyncSingleton::getInstance();
    connect(queue, &FSyncSingleton::uploadFinished, this, &CloudSync::onUploadFinished);
    connect(queue, &FSyncSingleton::uploadProgressInfo, this, &CloudSync::uploadProgressInfo);
    connect(queue, &FSyncSingleton::downloadProgressInfo, this, &CloudSync::downloadProgressInfo);
    // The files a state still owes come down at the next start, or the next time the
    // user signs in or the server can be reached.
    if (ApiV5Manager* api = Globals::apiManager) {
        connect(api, &ApiV5Manager::userSessionChanged, this, &CloudSync::resumeOwedDownloads);
        connect(api, &ApiClient::onlineChanged, this, &CloudSync::resumeOwedDownloads);
    }
}

CloudSync::~CloudSync() = default;

void CloudSync::setMessageBox(MessageBox box)
{
    cloudMessageBox() = std::move(box);
}

void CloudSync::showMessageAlert(const QString& text)
{
    qCInfo(lcCloud).noquote() << "message:" << text;
    if (cloudMessageBox())
        cloudMessageBox()(text);
}

bool CloudSync::enterBusy(bool download)
{
    if (m_busy)
        return false;
    m_busy = true;
    m_work = std::make_unique<DbWork>(download ? DbWork::Download : DbWork::Background, [this] { dropOperation(); });
    return true;
}

void CloudSync::leaveBusy()
{
    m_busy = false;
    m_work.reset();
}

void CloudSync::dropOperation()
{
    qCInfo(lcCloud) << "the database closes: the cloud operation under way goes";
    leaveBusy();
    m_uploadsWaiting = false;
    m_downloadsWaiting = false;
    // A creation under way was the closing database's: the next one is not touched.
    m_creating.clear();
    m_currentBefore.clear();
    if (QNetworkReply* reply = std::exchange(m_currentReply, nullptr)) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    net::ApiManager::getInstance()->dropRequests();
    // The screens that wait for the end leave their wait, once the switch is done.
    QTimer::singleShot(0, this, [this] { Q_EMIT syncFinished(); });
}

QList<StateMeta> CloudSync::getStates() const
{
    return StateMeta().findAll();
}

QString CloudSync::getNewStatePgrId() const
{
    return Model::newPgrId();
}

QString CloudSync::replyPgrid(QNetworkReply* reply)
{
    return reply->url().path().split(QLatin1Char('/')).last();
}

QString CloudSync::httpError(QNetworkReply* reply)
{
    // 0 for a reply without an HTTP status.
    return QStringLiteral("http error ") +
           QString::number(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
}

QNetworkReply* CloudSync::takeReply(bool loadState)
{
    leaveBusy();
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        Q_EMIT syncFinished();
        if (loadState)
            Q_EMIT syncDownloadState();
        Q_EMIT syncError(QStringLiteral("network error"));
        return nullptr;
    }
    reply->deleteLater();
    return reply;
}

QDateTime CloudSync::lastSyncTime(const QJsonObject& root)
{
    // Text of decimal seconds; anything else counts as 0.
    const qulonglong seconds = root.value(QStringLiteral("last_sync")).toString().toULongLong();
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
}

// ---- List ------------------------------------------------------------------------

void CloudSync::syncStates()
{
    if (!enterBusy())
        return;
    net::ApiManager::getInstance()->cloudSaves();
}

bool CloudSync::applyList(const QJsonArray& saves)
{
    // The list may come while a book's import holds a transaction open and runs events
    // between its steps: it is stored inside that one then, and undoes nothing of it.
    DbSavepoint savepoint(QStringLiteral("cloud_list"));
    if (!savepoint.ok()) {
        qCWarning(lcCloud).noquote() << "no transaction for the list of states";
        return false;
    }
    QSet<QString> listed;
    bool ok = true;
    for (const QJsonValue& value : saves) {
        const QJsonObject entry = value.toObject();
        const QString id = entry.value(QStringLiteral("state_id")).toString();
        if (!records::isSafeId(id)) {
            qCWarning(lcCloud).noquote() << "a listed state with the id" << id << "is left out";
            continue;
        }
        StateMeta row;
        try {
            row = StateMeta().findByPgrId(id);
        } catch (...) {
            row = StateMeta();
        }
        row.setPgrId(id);
        row.setTitle(entry.value(QStringLiteral("title")).toString());
        row.setCreatedAt(QDateTime::fromString(entry.value(QStringLiteral("created_at")).toString(), Qt::ISODate));
        row.setUpdatedAt(QDateTime::fromString(entry.value(QStringLiteral("updated_at")).toString(), Qt::ISODate));
        ok = ok && row.save();
        listed.insert(row.getPgrId());
    }
    for (StateMeta row : StateMeta().findAll()) {
        if (!listed.contains(row.getPgrId()))
            ok = ok && row.remove();
    }
    if (!ok || !savepoint.release()) {
        qCWarning(lcCloud).noquote() << "the list of states could not be stored:"
                                     << DbConfig::getInstance()->getDb().lastError().text();
        savepoint.rollback();
        return false;
    }
    return true;
}

void CloudSync::do_syncStates(const QJsonObject& root)
{
    leaveBusy();
    // An answer without the list is no list: the local rows stay as they are.
    const QJsonValue saves = root.value(QStringLiteral("saves"));
    if (!saves.isArray() || !applyList(saves.toArray())) {
        qCWarning(lcCloud) << "the list of states cannot be used";
        Q_EMIT syncFinished();
        showMessageAlert(UserStrings::ERROR_WHILE_RECEIVING_CLOUD_STATES);
        Q_EMIT syncError(QStringLiteral("Network Error"));
        return;
    }
    Q_EMIT syncFinished(QStringLiteral("ok"));
    resumeOwedDownloads();
}

void CloudSync::on_cloudSaveFailed(const QString& message)
{
    leaveBusy();
    Q_EMIT syncFinished();
    showMessageAlert(message.isEmpty() ? UserStrings::ERROR_WHILE_RECEIVING_CLOUD_STATES : message);
    Q_EMIT syncError(QStringLiteral("Network Error"));
}

// ---- Create and save -------------------------------------------------------------

void CloudSync::newState(const QString& title)
{
    newState(title, getNewStatePgrId());
}

void CloudSync::newState(const QString& title, QString pgrid)
{
    qCInfo(lcCloud) << "Creating New Cloud State.";
    // While a request is in flight the new state could not be sent: nothing is
    // changed locally either, so that no other state loses its current flag.
    if (m_busy) {
        Q_EMIT syncError(kBusyReason);
        return;
    }
    StateMeta state;
    state.setPgrId(pgrid);
    if (!records::isSafeId(state.getPgrId())) {
        Q_EMIT syncError(QStringLiteral("State ") + pgrid + QStringLiteral(" not found"));
        return;
    }
    DbSavepoint savepoint(QStringLiteral("cloud_new_state"));
    bool ok = savepoint.ok();
    QStringList currentBefore;
    for (StateMeta row : StateMeta().findAll()) {
        if (row.isCurrent())
            currentBefore.append(row.getPgrId());
        row.setCurrent(false);
        ok = ok && row.save();
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    state.setTitle(title);
    state.setCreatedAt(now);
    state.setUpdatedAt(now);
    state.setSyncedAt(now);
    state.setCurrent(true);
    ok = ok && state.save();
    if (!ok || !savepoint.release()) {
        savepoint.rollback();
        qCWarning(lcCloud).noquote() << "the new state" << state.getPgrId() << "could not be stored";
        Q_EMIT syncError(QStringLiteral("could not update local state"));
        return;
    }
    m_creating = state.getPgrId();
    m_currentBefore = currentBefore;
    saveStateTotal(StateMeta().findByPgrId(state.getPgrId()));
}

void CloudSync::undoCreation(const QString& pgrid)
{
    if (pgrid.isEmpty() || pgrid != m_creating)
        return;
    m_creating.clear();
    const QStringList currentBefore = std::exchange(m_currentBefore, {});
    // The state that is not on the server goes, and the one that was current is again.
    DbSavepoint savepoint(QStringLiteral("cloud_undo_creation"));
    bool ok = savepoint.ok();
    try {
        StateMeta made = StateMeta().findByPgrId(pgrid);
        ok = made.remove();
    } catch (...) {
        qCWarning(lcCloud).noquote() << "the state" << pgrid << "has no row any more";
    }
    for (const QString& id : currentBefore) {
        try {
            StateMeta row = StateMeta().findByPgrId(id);
            row.setCurrent(true);
            ok = row.save() && ok;
        } catch (...) {
            // Deleted meanwhile.
        }
    }
    if (!ok || !savepoint.release()) {
        savepoint.rollback();
        qCWarning(lcCloud).noquote() << "the states before the creation of" << pgrid << "could not be put back";
    }
}

void CloudSync::saveState(const QString& pgrid)
{
    StateMeta row;
    try {
        row = StateMeta().findByPgrId(pgrid);
    } catch (...) {
        Q_EMIT syncError(QStringLiteral("State ") + pgrid + QStringLiteral(" not found"));
        return;
    }
    if (row.isCurrent())
        saveStateIncremental(row);
    else
        saveStateTotal(row);
}

bool CloudSync::buildDocument(const StateMeta& state, QJsonObject& document)
{
    try {
        document = makeCloudJson(state);
        return true;
    } catch (...) {
        qCWarning(lcCloud).noquote() << "the document of the state" << state.getPgrId() << "could not be built";
        leaveBusy();
        Q_EMIT syncFinished();
        Q_EMIT syncError(QStringLiteral("could not build the state"));
        return false;
    }
}

bool CloudSync::watchReply(QNetworkReply* reply, void (CloudSync::*handler)())
{
    if (!reply) {
        leaveBusy();
        Q_EMIT syncFinished();
        Q_EMIT syncError(QStringLiteral("network error"));
        return false;
    }
    m_currentReply = reply;
    // The error signal comes before finished(): do_error runs first.
    connect(reply, &QNetworkReply::errorOccurred, this, &CloudSync::do_error);
    connect(reply, &QNetworkReply::finished, this, handler);
    return true;
}

void CloudSync::saveStateTotal(const StateMeta& state)
{
    if (!enterBusy())
        return;
    Q_EMIT cloudSyncProgress();
    sendStateOnceSaved(state, false);
}

void CloudSync::saveStateIncremental(const StateMeta& state)
{
    if (!enterBusy())
        return;
    Q_EMIT cloudSyncProgress();
    sendStateOnceSaved(state, true);
}

void CloudSync::sendStateOnceSaved(const StateMeta& state, bool incremental)
{
    // What the open windows hold (a sheet's answers typed since it opened) goes into
    // the state: they save first. The operation may have gone meanwhile (the database
    // closed): nothing is sent then.
    const QPointer<CloudSync> self(this);
    const DbWork* work = m_work.get();
    SessionEnd::saveOpenWindows([self, work, state, incremental] {
        if (!self || self->m_work.get() != work || !work->current())
            return;
        QJsonObject document;
        const bool sent =
            self->buildDocument(state, document) &&
            self->watchReply(net::ApiManager::getInstance()->cloudSave(state.getPgrId(), document, incremental),
                             incremental ? &CloudSync::do_saveStateIncremental : &CloudSync::do_saveStateTotalComplete);
        if (!sent)
            self->undoCreation(state.getPgrId());
    });
}

void CloudSync::do_saveStateTotalComplete()
{
    QNetworkReply* reply = takeReply(false);
    if (!reply)
        return;
    const QString pgrid = replyPgrid(reply);
    if (reply->error() != QNetworkReply::NoError) {
        // A failed creation changes nothing, and the screens show it so before the box
        // comes: the state that was current is again, and the dialog says why.
        if (pgrid == m_creating) {
            undoCreation(pgrid);
        } else {
            try {
                StateMeta row = StateMeta().findByPgrId(pgrid);
                row.remove();
            } catch (...) {
                qCWarning(lcCloud).noquote() << "the state" << pgrid << "has no row any more";
            }
        }
        Q_EMIT syncFinished();
        if (reply->error() == QNetworkReply::OperationCanceledError)
            Q_EMIT syncCancelled();
        else
            Q_EMIT syncError(httpError(reply));
        showMessageAlert(UserStrings::ERROR_WHILE_CREATING_NEW_CLOUD_STATE);
        return;
    }
    if (pgrid == m_creating) {
        m_creating.clear();
        m_currentBefore.clear();
    }
    StateMeta row;
    try {
        row = StateMeta().findByPgrId(pgrid);
    } catch (...) {
        qCWarning(lcCloud).noquote() << "the saved state" << pgrid << "has no row any more";
        Q_EMIT syncFinished();
        return;
    }
    const QDateTime synced = lastSyncTime(QJsonDocument::fromJson(reply->readAll()).object());
    row.setUpdatedAt(synced);
    row.setSyncedAt(synced);
    if (!row.save())
        qCWarning(lcCloud).noquote() << "the sync time of" << pgrid << "could not be stored";
    if (IntentResource().hasFilesToUpload())
        setupUploader();
    else
        Q_EMIT syncFinished();
    cloud::reportCloudEvent(&analytics::IEventListener::cloudCreated, row.getTitle(), row.getPgrId());
}

void CloudSync::do_saveStateIncremental()
{
    QNetworkReply* reply = takeReply(true);
    if (!reply)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        Q_EMIT syncFinished();
        Q_EMIT syncDownloadState();
        showMessageAlert(UserStrings::ERROR_WHILE_SAVING_CLOUD_STATE);
        if (reply->error() == QNetworkReply::OperationCanceledError)
            Q_EMIT syncCancelled();
        else
            Q_EMIT syncError(httpError(reply));
        return;
    }
    const QDateTime synced = lastSyncTime(QJsonDocument::fromJson(reply->readAll()).object());
    const QString pgrid = replyPgrid(reply);
    StateMeta row;
    bool found = true;
    try {
        row = StateMeta().findByPgrId(pgrid);
    } catch (...) {
        found = false;
    }
    if (found) {
        row.setUpdatedAt(synced);
        row.setSyncedAt(synced);
        found = row.save();
    }
    if (!found) {
        Q_EMIT syncFinished();
        Q_EMIT syncDownloadState();
        showMessageAlert(UserStrings::ERROR_WHILE_SAVING_CLOUD_STATE);
        Q_EMIT syncError(QStringLiteral("could not update local state"));
        return;
    }
    if (IntentResource().hasFilesToUpload())
        setupUploader();
    else
        Q_EMIT syncFinished();
    cloud::reportCloudEvent(&analytics::IEventListener::cloudUpdated, row.getTitle(), row.getPgrId());
}

// ---- Load and delete -------------------------------------------------------------

void CloudSync::loadState(const QString& pgrid)
{
    StateMeta row;
    try {
        row = StateMeta().findByPgrId(pgrid);
    } catch (...) {
        Q_EMIT syncError(QStringLiteral("State ") + pgrid + QStringLiteral(" not found"));
        return;
    }
    if (m_busy)
        return;
    // The state replaces the user's data: the open windows save and close first (a
    // sheet on show would write its answers back by their ids over the rows loaded, a
    // map its document). One that stays open (it says why) keeps the data as they are:
    // the load is given up, and the screens waiting for it leave their wait.
    const QPointer<CloudSync> self(this);
    const DbGeneration database;
    SessionEnd::run(
        QStringLiteral("cloud-state load"),
        [self, database, pgrid] {
            if (!self)
                return;
            // Asked while another end waited, it runs after that end: when that was the
            // session's, the state is not this user's to load.
            if (!database.current()) {
                qCInfo(lcCloud) << "the cloud-state load was asked in a session that has ended: nothing loaded";
                Q_EMIT self->syncFinished();
                return;
            }
            self->loadStateTotal(pgrid);
        },
        [self] {
            if (self)
                Q_EMIT self->syncFinished();
        });
}

void CloudSync::loadStateTotal(const StateMeta& state)
{
    loadStateTotal(state.getPgrId());
}

void CloudSync::loadStateTotal(const QString& pgrid)
{
    if (!enterBusy(true))
        return;
    Q_EMIT cloudSyncDownloadProgress();
    watchReply(net::ApiManager::getInstance()->cloudSave(pgrid), &CloudSync::do_loadStateTotal);
}

void CloudSync::do_loadStateTotal()
{
    QNetworkReply* reply = takeReply(true);
    if (!reply)
        return;
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        Q_EMIT syncFinished();
        Q_EMIT syncDownloadState();
        Q_EMIT syncCancelled();
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        Q_EMIT syncFinished();
        // The user asked for this state: the failure is told, not only signalled.
        showMessageAlert(UserStrings::ERROR_WHILE_RECEIVING_CLOUD_STATES);
        Q_EMIT syncError(httpError(reply));
        return;
    }
    LoadResult loaded = LoadResult::Refused;
    try {
        loaded = applyLoadedState(replyPgrid(reply), reply->readAll());
    } catch (...) {
        loaded = LoadResult::Refused;
    }
    if (loaded != LoadResult::Loaded) {
        Q_EMIT syncFinished();
        Q_EMIT syncDownloadState();
        // A state the records cannot take (a full disk) is no fault of the server's.
        showMessageAlert(loaded == LoadResult::NotStored ? UserStrings::CLOUD_STATE_NOT_STORED
                                                         : UserStrings::ERROR_WHILE_RECEIVING_CLOUD_STATES);
        Q_EMIT syncError(QStringLiteral("Could not update state locally"));
        return;
    }
    Q_EMIT syncFinished();
    Q_EMIT syncDownloadState();
}

void CloudSync::deleteState(const QString& pgrid)
{
    if (!enterBusy())
        return;
    Q_EMIT cloudSyncProgressDelete();
    QNetworkReply* reply = net::ApiManager::getInstance()->deleteCloudState(pgrid);
    if (!reply) {
        leaveBusy();
        Q_EMIT syncError(QStringLiteral("network error"));
        Q_EMIT syncFinished();
        return;
    }
    m_currentReply = reply;
    connect(reply, &QNetworkReply::errorOccurred, this, &CloudSync::do_error);
    connect(reply, &QNetworkReply::finished, this, &CloudSync::do_deleteState);
}

void CloudSync::do_deleteState()
{
    leaveBusy();
    QNetworkReply* reply = m_currentReply;
    if (!reply) {
        Q_EMIT syncError(QStringLiteral("network error"));
        Q_EMIT syncFinished();
        return;
    }
    m_currentReply = nullptr;
    reply->deleteLater();
    qCInfo(lcCloud) << "Deleting Cloud State.";
    const QString pgrid = replyPgrid(reply);
    StateMeta row;
    bool found = true;
    try {
        row = StateMeta().findByPgrId(pgrid);
    } catch (...) {
        found = false;
    }
    if (found) {
        row.remove();
        Q_EMIT syncFinished();
    } else {
        Q_EMIT syncFinished();
        Q_EMIT syncError(QStringLiteral("could not update local state"));
    }
    if (reply->error() == QNetworkReply::NoError) {
        Q_EMIT syncFinished();
        if (found)
            cloud::reportCloudEvent(&analytics::IEventListener::cloudDeleted, row.getTitle(), row.getPgrId());
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        Q_EMIT syncCancelled();
    } else {
        Q_EMIT syncFinished();
        Q_EMIT syncError(httpError(reply));
    }
}

void CloudSync::do_error(QNetworkReply::NetworkError code)
{
    // The reply's finished() follows, and its handler ends the operation with what
    // failed: an end here would come first and say "network error" of a server that
    // answered (a 500), while the operation's own undoing is still to come.
    qCWarning(lcCloud) << "cloud request failed:" << code;
}

// ---- File runs -------------------------------------------------------------------

void CloudSync::setupUploader()
{
    m_resumedRun = false;
    FSyncSingleton* queue = FSyncSingleton::getInstance();
    // One run at a time: this one starts when the run in flight ends (the save
    // ends with it).
    if (queue->isRunning()) {
        qCInfo(lcCloud) << "a file run is in flight: the uploads start after it";
        m_uploadsWaiting = true;
        return;
    }
    queue->listUploads();
    if (queue->queueLength() == 0) {
        Q_EMIT syncFinished();
        return;
    }
    queue->nextUpload();
}

void CloudSync::setupDownloader()
{
    if (!IntentResource().hasFilesToDownload())
        return;
    m_resumedRun = false;
    FSyncSingleton* queue = FSyncSingleton::getInstance();
    if (queue->isRunning()) {
        // The run in flight may be an earlier load's, whose rows this load has
        // replaced: every row asking for a download is run once it ends.
        qCInfo(lcCloud) << "a file run is in flight: the downloads start after it";
        m_downloadsWaiting = true;
        return;
    }
    queue->listDownloads();
    queue->nextDownload();
}

void CloudSync::resumeOwedDownloads()
{
    ApiV5Manager* api = Globals::apiManager;
    FSyncSingleton* queue = FSyncSingleton::getInstance();
    if (m_busy || queue->isRunning() || !api || !api->userIsLoggedIn() || !api->online())
        return;
    bool owed = false;
    try {
        owed = IntentResource().hasFilesToDownload();
    } catch (...) {
        // No user's database open (between two users): nothing is owed to anybody now.
        return;
    }
    if (!owed)
        return;
    qCInfo(lcCloud).noquote() << "files of a loaded state are still owed to" << api->lastUser()
                              << ": they come down now";
    queue->reset();
    queue->listDownloads();
    m_resumedRun = true;
    queue->nextDownload();
}

void CloudSync::startWaitingRun()
{
    if (std::exchange(m_downloadsWaiting, false))
        setupDownloader();
    if (!FSyncSingleton::getInstance()->isRunning() && std::exchange(m_uploadsWaiting, false))
        setupUploader();
}

void CloudSync::onUploadFinished()
{
    FSyncSingleton* queue = FSyncSingleton::getInstance();
    const bool resumed = std::exchange(m_resumedRun, false);
    if (!queue->areResourcesUploaded())
        showMessageAlert(UserStrings::ERROR_WHILE_UPLOADING_CLOUD_RESOURCES);
    if (!queue->areResourcesDownloaded()) {
        if (resumed)
            qCInfo(lcCloud) << "files still owed did not all come down: they are asked for again next time";
        else
            showMessageAlert(UserStrings::ERROR_WHILE_DOWNLOADING_CLOUD_RESOURCES);
    }
    queue->reset();
    Q_EMIT syncFinished();
    startWaitingRun();
}

} // namespace pgr
