/*
 * Maps queue rows to EventRow objects and runs the SQL that stores, counts, locks and deletes
 * them. An upload batch is built on the lock column: massLockForDispatch() marks free rows with an
 * id, getLockedEvents() reads them back by it, and then removeLockedRows() deletes them or
 * unlockRows() frees them again. Those four take a database path, while the other statements use
 * the main store. SQL errors end in a DbException, so a true result carries no further
 * information.
 */
#include "analytics/eventrow.h"

#include "analytics/analyticsdb.h"
#include "analytics/analyticslog.h"
#include "analytics/dbexception.h"

#include <QDateTime>
#include <QSqlError>
#include <QVariant>

namespace analytics {

namespace {

// SQL placeholders stand for values, not for table names, so the name has to be put into the text
// before the statement is prepared.
const QString queueTable = QStringLiteral("eventqueue");

// A statement on the queue table: "%1" names the table, nothing else is spliced.
QString onQueue(const QString& statement)
{
    // Works on a copy because replace() edits in place, and it fills every "%1", which the
    // statements with a subquery need: "DELETE FROM %1;" becomes "DELETE FROM eventqueue;".
    return QString(statement).replace(QLatin1String("%1"), queueTable);
}

// Being [[noreturn]], it lets callers go on without an else branch. Pass the query that failed,
// since its lastError() supplies the text after " - ".
[[noreturn]] void fail(const char* operation, const QSqlQuery& query)
{
    throw DbException(QLatin1String(operation) + QStringLiteral(" - ") + query.lastError().text());
}

QSqlQuery prepared(const QSqlDatabase& db, const QString& statement, const char* operation)
{
    QSqlQuery query(db);
    if (!query.prepare(onQueue(statement)))
        fail(operation, query);
    return query;
}

QSqlDatabase storeDb()
{
    // Qt allows a connection to be used only in the thread that opened it, so methods built on
    // this one belong on the store's thread.
    return AnalyticsDb::getInstance()->getDb();
}

QSqlDatabase fileDb(const QString& path)
{
    return AnalyticsDb::getInstance()->getDbAtPath(path);
}

} // namespace

// Does not set an id, and takes the creation time in whole seconds from the system clock, not from
// the listener's replaceable one.
EventRow::EventRow(QString category, QString eventName, QString payload)
    : m_category(std::move(category)), m_eventName(std::move(eventName)), m_payload(std::move(payload)),
      m_createdAt(QDateTime::currentSecsSinceEpoch())
{
}

// Tab-separated line for people to read, with the time both as local text and as raw seconds. The
// payload is left out.
QString EventRow::toString() const
{
    return m_category + QLatin1Char('\t') + m_eventName + QStringLiteral("\t[") +
           QDateTime::fromSecsSinceEpoch(m_createdAt).toLocalTime().toString(Qt::TextDate) + QStringLiteral(" - ") +
           QString::number(m_createdAt) + QLatin1Char(']');
}

// Reads columns by position, so the SELECT * statements rely on the table starting with id,
// category, event, payload and creation time, in that order. The query must already stand on a
// row.
EventRow EventRow::createEventRowObject(const QSqlQuery& query)
{
    EventRow row;
    row.m_id = query.value(0).toInt();
    row.m_category = query.value(1).toString();
    row.m_eventName = query.value(2).toString();
    row.m_payload = query.value(3).toString();
    row.m_createdAt = query.value(4).toLongLong();
    return row;
}

bool EventRow::save()
{
    // An id of -1 marks a row that is not stored yet; anything else is updated in place.
    if (m_id == -1) {
        // New rows go through the store's insert, prepared once.
        QSqlQuery& insert = AnalyticsDb::getInstance()->insertStatement();
        static const QString category = QStringLiteral(":CATEGORY");
        static const QString event = QStringLiteral(":EVENT");
        static const QString payload = QStringLiteral(":PAYLOAD");
        static const QString created = QStringLiteral(":CREATED");
        // The statement is shared and keeps its old bindings, so all four values must be bound
        // again or a previous event's data would be stored.
        insert.bindValue(category, m_category);
        insert.bindValue(event, m_eventName);
        insert.bindValue(payload, m_payload);
        insert.bindValue(created, m_createdAt);
        if (!insert.exec()) {
            qCDebug(pgr::lcAnalytics) << insert.lastQuery();
            qCDebug(pgr::lcAnalytics).nospace() << "error saving the event (" << insert.lastError().text() << ")";
            fail("EventRow::save()", insert);
        }
        // Taking over the new id makes a second save() update this row instead of inserting a
        // duplicate.
        m_id = insert.lastInsertId().toInt();
        return true;
    }
    // Leaves locked_for_dispatch alone, so saving a row that is part of a batch does not release
    // it.
    const QString statement = onQueue(QStringLiteral("UPDATE %1 SET category=:CATEGORY ,event=:EVENT "
                                                     ",payload=:PAYLOAD ,created_at=:CREATED WHERE _ID=:ID"));
    QSqlQuery update(storeDb());
    // The lambda binds and executes only if prepare() succeeded; either way the query holds the
    // error reported below. An id that matches no row is not an error.
    const bool ok = update.prepare(statement) && [&] {
        update.bindValue(QStringLiteral(":CATEGORY"), m_category);
        update.bindValue(QStringLiteral(":EVENT"), m_eventName);
        update.bindValue(QStringLiteral(":PAYLOAD"), m_payload);
        update.bindValue(QStringLiteral(":CREATED"), m_createdAt);
        update.bindValue(QStringLiteral(":ID"), m_id);
        return update.exec();
    }();
    if (!ok) {
        qCDebug(pgr::lcAnalytics) << update.lastQuery() << statement;
        qCDebug(pgr::lcAnalytics).nospace() << "error saving the event (" << update.lastError().text() << ")";
        fail("EventRow::save()", update);
    }
    return true;
}

// Deleting an id that is already gone also succeeds. The object keeps its id, so a later save()
// would take the UPDATE branch.
bool EventRow::remove()
{
    QSqlQuery query = prepared(storeDb(), QStringLiteral("DELETE FROM %1 WHERE _ID = :ID;"), "EventRow::remove()");
    query.bindValue(QStringLiteral(":ID"), m_id);
    if (!query.exec()) {
        qCDebug(pgr::lcAnalytics).nospace() << "error removing the event (" << query.lastError().text() << ")";
        fail("EventRow::remove()", query);
    }
    qCDebug(pgr::lcAnalytics) << "cancellato righe: " << query.numRowsAffected();
    return true;
}

// Marks this one row whatever its lock was before, whereas massLockForDispatch() picks free rows
// only.
void EventRow::lockForDispatch(const QString& lockId)
{
    QSqlQuery query = prepared(storeDb(), QStringLiteral("UPDATE %1 SET locked_for_dispatch = :UUID WHERE _id = :ID;"),
                               "EventRow::lockForDispatch()");
    query.bindValue(QStringLiteral(":UUID"), lockId);
    query.bindValue(QStringLiteral(":ID"), m_id);
    if (!query.exec()) {
        qCWarning(pgr::lcAnalytics) << "error while locking single event for dispatch -> " << query.lastError().text();
        fail("EventRow::lockForDispatch()", query);
    }
}

int EventRow::count()
{
    QSqlQuery query(storeDb());
    // count(*) yields one row even for an empty table, so a missing row is treated as a failure
    // and an empty queue gives 0.
    if (!query.exec(onQueue(QStringLiteral("SELECT count(*) FROM %1;"))) || !query.next())
        fail("EventRow::count()", query);
    return query.value(0).toInt();
}

// A NULL lock means the row is free; rows held by a batch are not counted.
int EventRow::countUnlocked()
{
    QSqlQuery query(storeDb());
    if (!query.exec(onQueue(QStringLiteral("SELECT count(*) FROM %1 WHERE locked_for_dispatch IS NULL;"))) ||
        !query.next())
        fail("EventRow::countUnlocked()", query);
    return query.value(0).toInt();
}

// Oldest means the lowest id, not the earliest creation time. With no free row it throws, so
// callers must expect an exception on an empty or fully locked queue.
EventRow EventRow::getOldestEvent()
{
    QSqlQuery query(storeDb());
    if (!query.exec(onQueue(QStringLiteral("SELECT * FROM %1 WHERE locked_for_dispatch is NULL ORDER BY _id ASC "
                                           " LIMIT 1;"))))
        fail("EventRow::getOldestEvent()", query);
    if (!query.next())
        throw DbException(QStringLiteral("EventRow::getOldestEvent() - "));
    return createEventRowObject(query);
}

// Locks nothing itself: it returns up to `count` rows already marked with `lockId`, lowest id
// first, or an empty list.
QList<EventRow> EventRow::getLockedEvents(int count, const QString& lockId, const QString& dbPath)
{
    QSqlQuery query = prepared(fileDb(dbPath),
                               QStringLiteral("SELECT * FROM %1 WHERE locked_for_dispatch = :UUID ORDER BY _id ASC "
                                              " LIMIT :NUM;"),
                               "EventRow::getLockedEvents()");
    query.bindValue(QStringLiteral(":UUID"), lockId);
    query.bindValue(QStringLiteral(":NUM"), count);
    if (!query.exec()) {
        qCWarning(pgr::lcAnalytics).nospace()
            << "error querying for locked events (" << query.lastError().text() << ")";
        fail("EventRow::getLockedEvents()", query);
    }
    QList<EventRow> rows;
    while (query.next())
        rows.append(createEventRowObject(query));
    return rows;
}

// Chooses and marks in a single statement. With ids 4, 5, 6 and 7, 5 already locked and a count of
// 2, it locks 4 and 6. True does not promise that a row was found; getLockedEvents() shows what
// was taken.
bool EventRow::massLockForDispatch(int count, const QString& lockId, const QString& dbPath)
{
    QSqlQuery query = prepared(fileDb(dbPath),
                               QStringLiteral("UPDATE %1 SET locked_for_dispatch = :UUID WHERE _id IN(SELECT _id FROM "
                                              "%1 WHERE locked_for_dispatch IS NULL ORDER BY _id asc LIMIT :NUM);"),
                               "EventRow::massLockForDispatch()");
    query.bindValue(QStringLiteral(":UUID"), lockId);
    query.bindValue(QStringLiteral(":NUM"), count);
    if (!query.exec()) {
        qCWarning(pgr::lcAnalytics) << "error while locking events for dispatch -> " << query.lastError().text();
        fail("EventRow::massLockForDispatch()", query);
    }
    return true;
}

// Puts a batch back: its rows become free again and, having kept their ids, come before newer ones
// in the next batch.
void EventRow::unlockRows(const QString& lockId, const QString& dbPath)
{
    QSqlQuery query = prepared(
        fileDb(dbPath), QStringLiteral("UPDATE %1 SET locked_for_dispatch = NULL WHERE locked_for_dispatch = :UUID;"),
        "EventRow::unlockRows()");
    query.bindValue(QStringLiteral(":UUID"), lockId);
    if (!query.exec()) {
        qCWarning(pgr::lcAnalytics) << "error unlocking events after dispatch fail -> " << query.lastError().text();
        qCDebug(pgr::lcAnalytics) << "events locked by -> " << lockId;
        fail("EventRow::unlockRows()", query);
    }
}

// Deletes for good, so it belongs after the batch has been dealt with. Events queued meanwhile do
// not carry this id and stay, provided that batches do not share one.
void EventRow::removeLockedRows(const QString& lockId, const QString& dbPath)
{
    QSqlQuery query = prepared(fileDb(dbPath), QStringLiteral("DELETE FROM %1 WHERE locked_for_dispatch = :UUID;"),
                               "EventRow::removeLockedRows()");
    query.bindValue(QStringLiteral(":UUID"), lockId);
    if (!query.exec())
        fail("EventRow::removeLockedRows()", query);
}

// `limit` is the number of rows to delete, not to keep. Rows of the categories Base and Analytics
// are spared, so fewer may go: with a limit of 3 and one Base row beside two others, both others
// are deleted and 2 is returned.
int EventRow::cleanRows(int limit)
{
    QSqlQuery query =
        prepared(storeDb(),
                 QStringLiteral("DELETE FROM %1 WHERE _id in (SELECT _id FROM %1 WHERE category != 'Base' "
                                "AND category != 'Analytics' ORDER BY created_at ASC LIMIT :LIMIT);"),
                 "EventRow::cleanRows()");
    query.bindValue(QStringLiteral(":LIMIT"), limit);
    if (!query.exec())
        fail("EventRow::cleanRows()", query);
    const int deleted = query.numRowsAffected();
    qCDebug(pgr::lcAnalytics) << "DELETED" << deleted << " rows";
    return deleted;
}

// Ignores locks and categories: rows of a batch in progress go as well.
bool EventRow::removeAll()
{
    QSqlQuery query(storeDb());
    if (!query.exec(onQueue(QStringLiteral("DELETE FROM %1;"))))
        fail("EventRow::removeAll()", query);
    return true;
}

// Includes locked rows, in id order.
QList<EventRow> EventRow::findAll()
{
    QSqlQuery query(storeDb());
    if (!query.exec(onQueue(QStringLiteral("SELECT * FROM %1 ORDER BY _id;")))) {
        qCDebug(pgr::lcAnalytics).nospace() << "error querying for events (" << query.lastError().text() << ")";
        fail("EventRow::findAll()", query);
    }
    QList<EventRow> rows;
    while (query.next())
        rows.append(createEventRowObject(query));
    return rows;
}

// An unknown id throws instead of returning a blank row, which save() could mistake for a real
// event.
EventRow EventRow::findById(int id)
{
    QSqlQuery query = prepared(storeDb(), QStringLiteral("SELECT * FROM %1 WHERE _id = :ID;"), "EventRow::findById()");
    query.bindValue(QStringLiteral(":ID"), id);
    if (!query.exec()) {
        qCDebug(pgr::lcAnalytics).nospace() << "error querying for events (" << query.lastError().text() << ")";
        fail("EventRow::findById()", query);
    }
    if (!query.next()) {
        qCDebug(pgr::lcAnalytics).noquote() << QStringLiteral("Events query error on findById (%1)").arg(id);
        throw DbException(QStringLiteral("EventRow::findById() - "));
    }
    return createEventRowObject(query);
}

} // namespace analytics
