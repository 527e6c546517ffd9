#pragma once

#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <memory>

class QThread;

namespace analytics {

// The SQLite queue in which usage events wait for their upload: the file
// "andb.sqlite" of a user's folder, its connection, its numbered schema steps, an
// integrity check that sets a damaged file aside and starts a new one, and the
// switch to another user's file at sign-in and sign-out. The rows themselves are
// EventRow's.
//
// A connection belongs to the thread that registered it. The store registers its
// connection ("analytics") on the thread that first asks for it; the thread that
// used it during start-up hands it over (handOver()) before the analytics thread
// takes the store, which then registers its own.
class AnalyticsDb
{
public:
    static AnalyticsDb* getInstance();
    ~AnalyticsDb();
    AnalyticsDb(const AnalyticsDb&) = delete;
    AnalyticsDb& operator=(const AnalyticsDb&) = delete;

    // The store's connection, opened (with its schema steps) when it is not yet.
    QSqlDatabase getDb();
    // The connection to the queue file at `path`: the store's own for an empty path
    // or the path in use, else a fresh "temp_analytics" connection whose schema steps
    // have run. Handed out open or not.
    QSqlDatabase getDbAtPath(const QString& path);
    // The queue file in use: "andb.sqlite" of the user open when the store was made, else
    // of "anonymous" until setDbPath() or pointDbToUser() names another.
    const QString& getDbPath() const;

    // Points the store at "andb.sqlite" of the user's folder, or at a queue file.
    void pointDbToUser(const QString& userName);
    void setDbPath(const QString& path);

    bool openAndMigrateDb();
    bool openDbAtPath(QSqlDatabase db, const QString& path);
    // Opens the store's connection on the path in use, without schema work.
    bool open();
    // The schema run on `db` from its recorded version (table "migrations"); `newFile`
    // says that the file did not exist before it was opened.
    bool migrateDb(bool newFile, QSqlDatabase db, const QStringList& steps = schemaSteps());
    static const QStringList& schemaSteps();

    bool beginTransaction();
    bool endTransaction();

    // Saves arriving together share one commit: beginSaveGroup() opens a transaction
    // on the store's connection unless one is open, commitSaves() ends it (false, and
    // the group rolled back, when the commit fails).
    void beginSaveGroup();
    bool commitSaves();
    bool hasPendingSaves() const { return m_saveGroupOpen; }
    // The insert of a new event row on the store's connection, prepared once per
    // opening of the file (each prepared anew cost more than the insert itself); its
    // values are bound by name: ":CATEGORY", ":EVENT", ":PAYLOAD", ":CREATED" (by
    // position, Qt writes each placeholder's name anew at every bind).
    QSqlQuery& insertStatement();

    bool isDbCorrupted();
    // Sets the damaged file aside ("andb.sqlite.damaged", with its journal) and
    // starts a new one.
    bool resetDb();
    void healthCheck();
    QStringList getDbErrors() const { return m_errors; }
    static bool exists(const QString& path);
    // SQLite's companions of a database file ("-journal", "-wal", "-shm"): they go
    // wherever the file goes.
    static const QStringList& companionSuffixes();

    // Closes and forgets the connections the calling thread registered, so that the
    // next thread to use the store registers its own.
    void handOver();
    // Closes the "temp_analytics" connection when it is open on `path` (before its
    // file is deleted).
    void closeDbAtPath(const QString& path);

private:
    AnalyticsDb();
    // The store's connection for the calling thread, registered when needed.
    QSqlDatabase connection();
    void closeConnection();
    // Frees the rows that an earlier run locked and never acknowledged, the first
    // time this run opens the file.
    void freeForeignLocks(QSqlDatabase db, const QString& path);
    bool moveDamagedFileAside();

    mutable QString m_path; // empty until getDbPath() or setDbPath() fills it
    QStringList m_errors;
    QThread* m_owner = nullptr;     // the thread that registered "analytics"
    QThread* m_tempOwner = nullptr; // the thread that registered "temp_analytics"
    QString m_tempPath;
    bool m_schemaRun = false; // the store's open connection has had its schema steps
    bool m_saveGroupOpen = false;
    std::unique_ptr<QSqlQuery> m_insert;
    QSet<QString> m_freedFiles;
};

} // namespace analytics
