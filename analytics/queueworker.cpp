/*
 * Carries events from single saves to a delivered batch. saveEvent() adds a row to an open group,
 * and one posted commitSaves() stores the group. sendEvents() and sendSelectedEvents() mark rows
 * with the lock id, collect them in m_batch and hand the JSON body to the manager; on_eventsSent()
 * or on_eventsSentError() then deletes or unlocks the rows by that id. m_working spans the whole
 * round and turns away a second send until a handler, an empty batch or setWorkingStatus() clears
 * it.
 */
#include "analytics/queueworker.h"

#include "account/apiv5manager.h"
#include "account/session.h"
#include "analytics/analyticsdb.h"
#include "analytics/analyticslog.h"
#include "analytics/analyticsmanager.h"
#include "analytics/dbexception.h"
#include "foundation/buildsettings.h"
#include "foundation/deviceid.h"
#include "foundation/globals.h"
#include "foundation/model.h"
#include "foundation/namsingleton.h"
#include "foundation/resourcemanager.h"
#include "foundation/version.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>

namespace analytics {

namespace {

// Both users of the text are static functions that take this lock, so the text can be replaced
// while another thread builds a request.
QMutex fingerprintMutex;

// Hands out a reference to the shared text, so the caller must hold fingerprintMutex for as long
// as it uses it.
QByteArray& fingerprintText()
{
    static QByteArray text = QByteArrayLiteral(PGR_ANALYTICS_FINGERPRINT);
    return text;
}

} // namespace

// The parent counts in the first call only; later calls return the existing worker and ignore it.
QueueWorker* QueueWorker::getInstance(QObject* parent)
{
    static QueueWorker* worker = new QueueWorker(parent);
    return worker;
}

QString QueueWorker::processLockId()
{
    // A static initialised by a lambda runs once even when threads race for it. Only the two
    // braces are swapped, so the id keeps its 38 characters: 36 of UUID and two quotes.
    static const QString id = [] {
        QString text = QUuid::createUuid().toString(QUuid::WithBraces);
        text.replace(QLatin1Char('{'), QLatin1Char('\'')).replace(QLatin1Char('}'), QLatin1Char('\''));
        return text;
    }();
    return id;
}

QueueWorker::QueueWorker(QObject* parent) : QObject(parent), m_lockId(processLockId()) {}

void QueueWorker::setFingerprintText(const QByteArray& text)
{
    QMutexLocker lock(&fingerprintMutex);
    fingerprintText() = text;
}

bool QueueWorker::saveEvent(const QString& category, const QString& event, const QString& payload)
{
    AnalyticsDb* store = AnalyticsDb::getInstance();
    // Called before the insert, so that the row falls into the group and not into a commit of its
    // own.
    store->beginSaveGroup();
    bool saved = false;
    try {
        EventRow row(category, event, payload);
        saved = row.save();
    } catch (const DbException& error) {
        AnalyticsManager::logDbError(error);
    }
    if (!saved) {
        // The failed row is not in the group, but earlier saves may be: they are committed before
        // the health check runs.
        settleSaves();
        store->healthCheck();
        return false;
    }
    // With three saves queued in a row, the first posts the commit and sets the flag, the other
    // two find it set, and one commit stores all three.
    if (!m_commitPosted) {
        // Posted behind the saves already waiting, so they share this commit.
        m_commitPosted = true;
        QMetaObject::invokeMethod(this, &QueueWorker::commitSaves, Qt::QueuedConnection);
    }
    return true;
}

void QueueWorker::commitSaves()
{
    // Cleared before the commit, because a slot of savesCommitted() may save again and that save
    // must post a commit of its own.
    m_commitPosted = false;
    storePendingSaves();
}

bool QueueWorker::storePendingSaves()
{
    AnalyticsDb* store = AnalyticsDb::getInstance();
    // Nothing pending counts as success and emits no signal. A posted commitSaves() ends here when
    // another operation has already committed the group.
    if (!store->hasPendingSaves())
        return true;
    const bool stored = store->commitSaves();
    if (!stored) {
        AnalyticsManager::logDbError(DbException(QStringLiteral("QueueWorker::commitSaves() - commit failed")));
        store->healthCheck();
    }
    Q_EMIT savesCommitted(stored);
    return stored;
}

// Drops the result on purpose of its callers' flow: a failed commit is already logged and
// signalled, and the calling operation goes on.
void QueueWorker::settleSaves()
{
    storePendingSaves();
}

// Returns -1 when the query fails, so that an error differs from an empty queue (0).
int QueueWorker::countUnlocked()
{
    try {
        return EventRow::countUnlocked();
    } catch (const DbException& error) {
        AnalyticsManager::logDbError(error);
        return -1;
    }
}

qint64 QueueWorker::getOldestTimestamp()
{
    try {
        const EventRow oldest = EventRow::getOldestEvent();
        // A default EventRow has id -1, so this tells a stored row from none. Without one, or
        // after a failed query, the current time is returned, which makes the oldest event look
        // brand new.
        if (oldest.getId() >= 1)
            return oldest.getCreatedAt();
    } catch (const DbException& error) {
        AnalyticsManager::logDbError(error);
    }
    return QDateTime::currentSecsSinceEpoch();
}

void QueueWorker::configure(int postMaxEvents)
{
    // Takes effect at the next sendEvents(); a batch already taken keeps its size.
    m_postMaxEvents = postMaxEvents;
}

void QueueWorker::setWorkingStatus(bool working)
{
    // Passing false lets the next send start even though no answer handler has run.
    m_working = working;
}

// Trims the queue towards maxRows. With maxRows 5000, 5200 rows give an excess of 200 and
// cleanRows(200) is called; 16000 rows give 11000, which is above 10000, so removeAll() is called
// for the whole table instead of the excess.
int QueueWorker::cleanQueue(int maxRows)
{
    settleSaves();
    // Stays -1 when counting fails; the excess is then negative for a maxRows of 0 or more, and
    // nothing is removed.
    int count = -1;
    try {
        count = EventRow::count();
    } catch (const DbException& error) {
        AnalyticsManager::logDbError(error);
    }
    const int excess = count - maxRows;
    int removed = 0;
    if (excess >= 1 && excess <= 10000) {
        try {
            removed = EventRow::cleanRows(excess);
        } catch (const DbException& error) {
            AnalyticsManager::logDbError(error);
        }
    } else if (excess > 10000) {
        try {
            EventRow::removeAll();
        } catch (const DbException& error) {
            AnalyticsManager::logDbError(error);
        }
        removed = count;
    }
    qCWarning(pgr::lcAnalytics).noquote() << QStringLiteral("CLEANED: %1 rows.").arg(removed);
    return removed;
}

// Returns true only when a batch was handed to the manager; false means that a round is under way
// or that there was nothing to send.
bool QueueWorker::sendEvents(const QString& dbPath)
{
    qCDebug(pgr::lcAnalytics) << "Working:" << m_working;
    if (m_working)
        return false;
    m_working = true;
    // The file the batch is taken from, fixed now: the answer is applied there even
    // when the queue has moved to another user's file in between.
    AnalyticsDb* store = AnalyticsDb::getInstance();
    m_batchDbPath = dbPath.isEmpty() ? store->getDbPath() : dbPath;
    // A batch of the queue in use is locked and read inside the saves' open group, so
    // that one commit stores those saves and locks the batch (each commit waits for
    // the disk). Failing, it undoes both: no batch is sent of rows that are not stored.
    const bool sameFile = QFileInfo(m_batchDbPath).absoluteFilePath() == store->getDbPath();
    // The open group belongs to the queue in use, so a batch from another file cannot share its
    // commit and the pending saves are stored first.
    if (!sameFile)
        settleSaves();
    try {
        EventRow::massLockForDispatch(m_postMaxEvents, m_lockId, dbPath);
    } catch (const DbException& error) {
        AnalyticsManager::logDbError(error);
    }
    try {
        m_batch = EventRow::getLockedEvents(m_postMaxEvents, m_lockId, dbPath);
    } catch (const DbException& error) {
        AnalyticsManager::logDbError(error);
        // When the read throws, the assignment above did not happen; clearing keeps any former
        // rows out of the request.
        m_batch.clear();
    }
    // After a failed commit the empty batch makes sendEventsIfNotEmpty() end the round and return
    // false.
    if (sameFile && !storePendingSaves())
        m_batch.clear();
    return sendEventsIfNotEmpty();
}

// Sends chosen rows of the queue in use. The limit m_postMaxEvents does not apply, and a row that
// cannot be read or locked is skipped without stopping the others.
void QueueWorker::sendSelectedEvents(const QList<int>& ids)
{
    if (m_working)
        return;
    // Done before the rows are looked up, so that their locks are not tied to the outcome of the
    // saves' group.
    settleSaves();
    m_working = true;
    m_batch.clear();
    m_batchDbPath = AnalyticsDb::getInstance()->getDbPath();
    for (int id : ids) {
        EventRow row;
        try {
            row = EventRow::findById(id);
        } catch (const DbException& error) {
            AnalyticsManager::logDbError(error);
            continue;
        }
        if (row.getId() <= 0)
            continue;
        try {
            // The row joins the batch only after its lock succeeded, because the answer handlers
            // find the sent rows by lock id and not through m_batch.
            row.lockForDispatch(m_lockId);
            m_batch.append(row);
        } catch (const DbException& error) {
            AnalyticsManager::logDbError(error);
        }
    }
    sendEventsIfNotEmpty();
}

bool QueueWorker::sendEventsIfNotEmpty()
{
    // No request means no answer, so the flag must be cleared here or every later send would be
    // refused.
    if (m_batch.isEmpty()) {
        m_working = false;
        return false;
    }
    AnalyticsManager::getInstance()->sendEventQueue(buildRequestBody());
    return true;
}

QJsonObject QueueWorker::buildRequestStub()
{
    const qint64 timestamp = QDateTime::currentMSecsSinceEpoch();
    QByteArray input = QByteArray::number(timestamp);
    {
        QMutexLocker lock(&fingerprintMutex);
        input += fingerprintText();
    }
    // The hash covers the decimal timestamp followed directly by the text: timestamp 1000 and text
    // abc give 1000abc. The header carries the same timestamp, since the hash cannot be recomputed
    // without it.
    const QByteArray fingerprint = QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex();
    const QJsonObject header{{QStringLiteral("version"), 2},
                             {QStringLiteral("tid"), QStringLiteral("Pagora")},
                             {QStringLiteral("device"), getMachineId()},
                             {QStringLiteral("timestamp"), timestamp},
                             {QStringLiteral("fingerprint"), QString::fromLatin1(fingerprint)}};
    return QJsonObject{{QStringLiteral("header"), header}};
}

QString QueueWorker::buildRequestBody()
{
    QJsonObject body = buildRequestStub();
    QJsonArray events;
    for (const EventRow& row : std::as_const(m_batch)) {
        const QJsonDocument event = QJsonDocument::fromJson(row.getEvent().toUtf8());
        // Text that does not parse as JSON gives a null document. The row is left out of the
        // request but keeps its lock, so it is deleted or freed together with the rest of the
        // batch.
        if (event.isNull()) {
            qCWarning(pgr::lcAnalytics) << "event read from db has empty text:" << row.getCategory()
                                        << row.getEventName() << row.getEvent();
            continue;
        }
        events.append(event.object());
    }
    body.insert(QStringLiteral("events"), events);
    return QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// Ends a delivered round. The path is the file the batch came from, which need not be the queue in
// use any more.
void QueueWorker::on_eventsSent(const QString& dbPath)
{
    try {
        EventRow::removeLockedRows(m_lockId, dbPath);
    } catch (const DbException& error) {
        // If the file is gone, its rows cannot be sent again and the failure is ignored. If it
        // exists, the delivered rows are still queued, so sending stops before they go out a
        // second time.
        if (QFileInfo::exists(dbPath.isEmpty() ? AnalyticsDb::getInstance()->getDbPath() : dbPath)) {
            AnalyticsManager::getInstance()->setEnabled(false);
            sendDbErrorEmail(error.message(),
                             QStringLiteral("ANALYTICS BLOCKED: I couldn't remove an event row from the local "
                                            "database so I stopped generating and sending analytics."));
        }
    }
    m_batch.clear();
    m_working = false;
}

// Ends a failed round. Only the copy in memory is dropped: the unlocked rows stay in the table,
// where a later sendEvents() can take them again.
void QueueWorker::on_eventsSentError(const QString& dbPath)
{
    try {
        EventRow::unlockRows(m_lockId, dbPath);
    } catch (const DbException& error) {
        AnalyticsManager::logDbError(error);
    }
    m_batch.clear();
    m_working = false;
}

// Returns at once. Both texts are captured by value, because the queued call runs after the
// caller's references may have ended.
void QueueWorker::sendDbErrorEmail(const QString& traceback, const QString& message)
{
    // The session and the shared network manager belong to the GUI thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [traceback, message] {
            // Read when the queued call runs, not when it is posted, so the client may be missing
            // by then.
            ApiV5Manager* api = Globals::apiManager;
            if (!api) {
                qCWarning(pgr::lcAnalytics) << "no API client: the analytics error report is not sent";
                return;
            }
            const QString reportId = pgr::Model::newPgrId();
            // Without a session the map is empty, so the account name is sent empty and the editor
            // id as "0".
            const QVariantMap account = api->session() ? api->session()->orvessaAccount() : QVariantMap();
            QString userName = api->session() ? api->session()->userName() : QString();
            if (userName.isEmpty())
                userName = QStringLiteral("anonymous");
            const QJsonObject body{
                {QStringLiteral("message"), message},
                {QStringLiteral("timestamp"), QDateTime::currentMSecsSinceEpoch()},
                {QStringLiteral("account"), account.value(QStringLiteral("username")).toString()},
                {QStringLiteral("account_myo"),
                 QString::number(account.value(QStringLiteral("editor_user_id")).toString().toInt())},
                {QStringLiteral("version"), getPackageVersion()},
                {QStringLiteral("home_dir"), pgr::ResourceManager().getPagoraUserHome(userName).absolutePath()},
                {QStringLiteral("di"), getMachineId()},
                {QStringLiteral("traceback_tail"), traceback}};
            const QUrl url(
                QStringLiteral("%1/%2/%3")
                    .arg(api->getServerUrlFromEndPoint(QStringLiteral("report")), QStringLiteral("report"), reportId));
            QNetworkRequest request(url);
            request.setRawHeader("User-Agent", "PagoraX");
            QNetworkReply* reply = pgr::NAMSingleton::getInstance()->get()->put(
                request, QJsonDocument(body).toJson(QJsonDocument::Compact));
            // The reply is also the context object, so the handler cannot outlive it.
            // deleteLater() is needed because the network manager leaves finished replies to the
            // caller, and deleting one directly inside its own signal is not allowed.
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
                if (reply->error() != QNetworkReply::NoError)
                    qCWarning(pgr::lcAnalytics).noquote()
                        << "app stopped sending ANALYTICS for unknown reasons and couldn't send a notification "
                           "email because:"
                        << QString::fromUtf8(reply->readAll());
                reply->deleteLater();
            });
        },
        Qt::QueuedConnection);
}

} // namespace analytics
