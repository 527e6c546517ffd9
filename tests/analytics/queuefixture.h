#pragma once

// Small fixtures of the analytics queue tests: a connection of the test's own on a
// queue file (never the store's), rows written and read behind the store's back,
// and the report service's stand-in reached through the API client.

#include "account/apiv5manager.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "tests/support/standinanalytics.h"
#include "tests/support/standinserver.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <memory>

namespace pgr::test {

// A queue row as the file holds it.
struct QueueRow
{
    int id = 0;
    QString category;
    QString event;
    QString payload;
    QVariant lock;
};

// A connection of the test's own on a queue file, closed when it goes.
class QueueFile
{
public:
    // Opens the file (making it when missing) unless `open` is false.
    explicit QueueFile(const QString& path, bool open = true)
        : m_name(QStringLiteral("test-queue-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (open)
            db.open();
    }
    ~QueueFile()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QueueFile(const QueueFile&) = delete;
    QueueFile& operator=(const QueueFile&) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    // Runs the statements; false at the first that fails.
    bool exec(const QStringList& statements) const
    {
        for (const QString& statement : statements) {
            QSqlQuery query(db());
            if (!query.exec(statement)) {
                qWarning() << "fixture statement failed:" << statement << query.lastError().text();
                return false;
            }
        }
        return true;
    }
    // The queue table as the current schema has it, at version 2.
    bool makeQueue() const
    {
        return exec({QStringLiteral("CREATE TABLE eventqueue (_id INTEGER PRIMARY KEY,category TEXT,event TEXT,"
                                    "payload TEXT,created_at LONG, locked_for_dispatch TEXT);"),
                     QStringLiteral("CREATE INDEX IDX_EVENT_CATEGORY ON eventqueue ( category )"),
                     QStringLiteral("CREATE TABLE migrations (version INTEGER);"),
                     QStringLiteral("INSERT INTO migrations (version) VALUES (2);")});
    }
    // `count` rows in one transaction: category, event "E<n>", payload {"n": n}.
    bool addRows(int count, const QString& category = QStringLiteral("Tools"), const QVariant& lock = QVariant(),
                 qint64 createdAt = 1000) const
    {
        QSqlDatabase handle = db();
        handle.transaction();
        QSqlQuery query(handle);
        query.prepare(QStringLiteral("INSERT INTO eventqueue (category,event,payload,created_at,locked_for_dispatch) "
                                     "VALUES (:C,:E,:P,:T,:L)"));
        const int first = count > 0 ? maxId() + 1 : 0;
        for (int n = first; n < first + count; ++n) {
            query.bindValue(QStringLiteral(":C"), category);
            query.bindValue(QStringLiteral(":E"), QStringLiteral("E%1").arg(n));
            query.bindValue(QStringLiteral(":P"), QStringLiteral("{\"n\":%1}").arg(n));
            query.bindValue(QStringLiteral(":T"), createdAt + n);
            query.bindValue(QStringLiteral(":L"), lock);
            if (!query.exec())
                return false;
        }
        return handle.commit();
    }
    int maxId() const
    {
        QSqlQuery query(db());
        return query.exec(QStringLiteral("SELECT max(_id) FROM eventqueue")) && query.next() ? query.value(0).toInt()
                                                                                             : 0;
    }
    QList<QueueRow> rows() const
    {
        QList<QueueRow> rows;
        QSqlQuery query(db());
        if (!query.exec(QStringLiteral("SELECT _id, category, event, payload, locked_for_dispatch FROM eventqueue "
                                       "ORDER BY _id")))
            return rows;
        while (query.next())
            rows.append({query.value(0).toInt(), query.value(1).toString(), query.value(2).toString(),
                         query.value(3).toString(), query.value(4)});
        return rows;
    }
    QList<int> ids(bool lockedOnly = false) const
    {
        QList<int> ids;
        for (const QueueRow& row : rows()) {
            if (!lockedOnly || !row.lock.isNull())
                ids.append(row.id);
        }
        return ids;
    }
    int version() const
    {
        QSqlQuery query(db());
        return query.exec(QStringLiteral("SELECT version FROM migrations")) && query.next() ? query.value(0).toInt()
                                                                                            : -2;
    }
    QStringList columns() const
    {
        QStringList names;
        QSqlQuery query(db());
        query.exec(QStringLiteral("PRAGMA table_info(eventqueue)"));
        while (query.next())
            names.append(query.value(1).toString());
        return names;
    }

private:
    QString m_name;
};

// Marks the working folder as that of an installed program ("app_state" names the
// last user), so that the analytics manager made next records no new installation.
inline bool markInstalled(const QString& lastUser = QStringLiteral("anonymous"))
{
    QFile state(pgr::ResourceManager().getPagoraWorkingDir(false).absoluteFilePath(QStringLiteral("app_state")));
    if (!state.open(QIODevice::WriteOnly))
        return false;
    return state.write(lastUser.toUtf8()) > 0;
}

// The 1-based ids from `first` to `last`.
inline QList<int> idRange(int first, int last)
{
    QList<int> ids;
    for (int id = first; id <= last; ++id)
        ids.append(id);
    return ids;
}

// The API client the reports go through, talking to `server` (made the program's
// while it lives).
class ReportService
{
public:
    explicit ReportService(StandInServer& server)
        : m_api(std::make_unique<ApiV5Manager>(server.url(QStringLiteral("/api/v5/")), nullptr))
    {
        installReportRoutes(server);
        m_previous = Globals::apiManager;
        Globals::apiManager = m_api.get();
    }
    ~ReportService() { Globals::apiManager = m_previous; }

private:
    std::unique_ptr<ApiV5Manager> m_api;
    ApiV5Manager* m_previous = nullptr;
};

} // namespace pgr::test
