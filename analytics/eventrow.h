#pragma once

#include <QList>
#include <QSqlQuery>
#include <QString>

namespace analytics {

// One queued analytics event (a row of "eventqueue"), and every operation on the
// queue table. Each statement names the table through "%1" and binds every value;
// a failing statement throws DbException with the operation's name and the
// driver's error. The batch operations take the path of the queue file (empty:
// the file in use), so that a batch is finished on the file it was taken from.
class EventRow
{
public:
    EventRow() = default;
    // A new event created now (whole seconds since the epoch, UTC).
    EventRow(QString category, QString eventName, QString payload);

    int getId() const { return m_id; }
    void setId(int id) { m_id = id; }
    QString getCategory() const { return m_category; }
    QString getEventName() const { return m_eventName; }
    QString getEvent() const { return m_payload; }
    qint64 getCreatedAt() const { return m_createdAt; }
    void setCreated(qint64 seconds) { m_createdAt = seconds; }
    QString toString() const;

    static EventRow createEventRowObject(const QSqlQuery& query);

    // Inserts a new record (and takes its id) or updates a stored one.
    bool save();
    bool remove();
    void lockForDispatch(const QString& lockId);

    static int count();
    static int countUnlocked();
    static EventRow getOldestEvent();
    static QList<EventRow> getLockedEvents(int count, const QString& lockId, const QString& dbPath);
    static bool massLockForDispatch(int count, const QString& lockId, const QString& dbPath);
    static void unlockRows(const QString& lockId, const QString& dbPath);
    static void removeLockedRows(const QString& lockId, const QString& dbPath);
    static int cleanRows(int limit);
    static bool removeAll();
    static QList<EventRow> findAll();
    static EventRow findById(int id);

private:
    int m_id = -1;
    QString m_category;
    QString m_eventName;
    QString m_payload;
    qint64 m_createdAt = 0;
};

} // namespace analytics
