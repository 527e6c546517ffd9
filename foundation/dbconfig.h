#pragma once

#include <QDir>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <vector>

namespace pgr {

// Holder of the one connection (Qt's default connection) to the current user's
// SQLite database "pagora.sqlite". Opening a database brings its schema up to the
// last step; every record and the settings store work on this connection.
class DbConfig
{
public:
    static DbConfig* getInstance();
    ~DbConfig();

    // Opens the database of `user` (closing the current one first) and migrates it.
    bool open(QString user);
    // Opens "pagora.sqlite" in the current base folder and migrates it; in the
    // disc edition the in-memory database of the anonymous user is used instead.
    bool open();
    bool openCD();
    // Moves a broken database aside (never deletes it) and creates a fresh one.
    bool reset();
    // Closes the connection after the pending work of the listeners is flushed.
    void close();

    QDir getBaseDirectory() const { return m_baseDir; }
    // Changes whenever an open connection closes (it is switched to another user,
    // closed or reset): see DbGeneration.
    quint64 generation() const { return m_generation; }
    QSqlDatabase getDb() const { return m_db; }

    // Transactions nest: only the outermost pair opens and commits one. Events
    // run inside long transactions (imports, migrations), and a pair run by one
    // of them must not commit the other's half.
    void beginTransaction();
    // False when the outermost end could not commit (the transaction is then
    // still open, for the caller to roll back).
    bool endTransaction();
    // Whether a transaction is open on the connection (SQLite ends one by itself on
    // some failures: a full disk, an I/O error).
    bool inTransaction() const;

    int getDbVersion();
    bool performNthMigration(int n, const QString& sql);
    bool migrateDb();

    // Called, in order of registration, right before the connection is closed,
    // switched to another user or reset, so that deferred writes land in the
    // database they were meant for.
    void addBeforeCloseHandler(std::function<void()> handler);

    static QString databaseFileName() { return QStringLiteral("pagora.sqlite"); }

private:
    DbConfig();
    DbConfig(const DbConfig&) = delete;
    DbConfig& operator=(const DbConfig&) = delete;

    void runBeforeClose();

    QDir m_baseDir;
    QSqlDatabase m_db;
    std::vector<std::function<void()>> m_beforeClose;
    quint64 m_generation = 0;
    int m_transactionDepth = 0;
    // The outermost begin opened a transaction of its own (none other was open
    // on the connection), which its end commits.
    bool m_ownsTransaction = false;
};

// A transaction of the open database for one scope: begun by the constructor,
// ended by end() or, at the latest, by the destructor (also when an exception
// leaves the scope, so that the nesting stays balanced). A database closed
// meanwhile (events ran inside the scope) took its transaction along: nothing is
// ended then.
class DbTransaction
{
public:
    DbTransaction() : m_generation(DbConfig::getInstance()->generation())
    {
        DbConfig::getInstance()->beginTransaction();
    }
    ~DbTransaction() { end(); }
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;

    // False when the commit failed; see DbConfig::endTransaction().
    bool end()
    {
        if (!m_open)
            return true;
        m_open = false;
        if (DbConfig::getInstance()->generation() != m_generation)
            return true;
        return DbConfig::getInstance()->endTransaction();
    }

private:
    quint64 m_generation;
    bool m_open = true;
};

} // namespace pgr
