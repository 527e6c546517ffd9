#include "analytics/analyticsdb.h"

#include "analytics/analyticslog.h"
#include "analytics/analyticsmanager.h"
#include "analytics/queueworker.h"
#include "foundation/resourcemanager.h"
#include "foundation/schemarunner.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

namespace analytics {

namespace {

const QString storeConnectionName = QStringLiteral("analytics");
const QString tempConnectionName = QStringLiteral("temp_analytics");
const QString queueFileName = QStringLiteral("andb.sqlite");
const pgr::SchemaVersionTable versionTable{QStringLiteral("migrations"), QStringLiteral("version")};

QString userQueuePath(const QString& userName)
{
    return pgr::ResourceManager().getPagoraUserHome(userName).absoluteFilePath(queueFileName);
}

// Closes and unregisters a connection. No handle of it may be alive elsewhere.
void dropConnection(const QString& name)
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

AnalyticsDb* AnalyticsDb::getInstance()
{
    static AnalyticsDb* store = new AnalyticsDb();
    return store;
}

AnalyticsDb::AnalyticsDb()
{
    try {
        m_path = pgr::ResourceManager().getPagoraCurrentUserHome().absoluteFilePath(queueFileName);
    } catch (const QString&) {
        // No user database is open yet: the queue of "anonymous" until one is, worked
        // out when first needed (getDbPath()).
    }
}

const QString& AnalyticsDb::getDbPath() const
{
    // A store pointed at another file before its first use makes no folder for
    // "anonymous".
    if (m_path.isEmpty())
        m_path = userQueuePath(QStringLiteral("anonymous"));
    return m_path;
}

AnalyticsDb::~AnalyticsDb()
{
    handOver();
}

const QStringList& AnalyticsDb::companionSuffixes()
{
    static const QStringList suffixes{QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};
    return suffixes;
}

const QStringList& AnalyticsDb::schemaSteps()
{
    static const QStringList steps{
        QStringLiteral("CREATE TABLE eventqueue (_id INTEGER PRIMARY KEY,category TEXT,event TEXT,payload "
                       "TEXT,created_at LONG);"),
        QStringLiteral("CREATE INDEX IDX_EVENT_CATEGORY ON eventqueue ( category )"),
        QStringLiteral("ALTER TABLE eventqueue ADD COLUMN locked_for_dispatch TEXT")};
    return steps;
}

QSqlDatabase AnalyticsDb::connection()
{
    QThread* current = QThread::currentThread();
    if (m_owner != current) {
        if (m_owner && QSqlDatabase::contains(storeConnectionName)) {
            // The thread that used the store before did not hand it over: its
            // connection cannot serve this thread, so it goes.
            qCWarning(pgr::lcAnalytics) << "analytics queue connection taken over from another thread";
            QSqlDatabase::removeDatabase(storeConnectionName);
        }
        m_insert.reset(); // it belonged to the other thread's connection, now gone
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), storeConnectionName);
        m_owner = current;
        m_schemaRun = false;
        m_saveGroupOpen = false;
    }
    return QSqlDatabase::database(storeConnectionName, false);
}

void AnalyticsDb::closeConnection()
{
    if (m_owner != QThread::currentThread())
        return;
    commitSaves();
    m_insert.reset();
    QSqlDatabase db = QSqlDatabase::database(storeConnectionName, false);
    if (db.isOpen())
        db.close();
    m_schemaRun = false;
}

void AnalyticsDb::handOver()
{
    if (m_owner == QThread::currentThread()) {
        commitSaves();
        m_insert.reset();
        dropConnection(storeConnectionName);
        m_owner = nullptr;
        m_schemaRun = false;
    }
    if (m_tempOwner == QThread::currentThread()) {
        dropConnection(tempConnectionName);
        m_tempOwner = nullptr;
        m_tempPath.clear();
    }
}

void AnalyticsDb::closeDbAtPath(const QString& path)
{
    if (m_tempOwner == QThread::currentThread() && !path.isEmpty() &&
        QFileInfo(m_tempPath).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) {
        dropConnection(tempConnectionName);
        m_tempOwner = nullptr;
        m_tempPath.clear();
    }
}

QSqlDatabase AnalyticsDb::getDb()
{
    QSqlDatabase db = connection();
    if (!db.isOpen() || !m_schemaRun)
        openAndMigrateDb();
    return db;
}

QSqlDatabase AnalyticsDb::getDbAtPath(const QString& path)
{
    if (path.isEmpty() || QFileInfo(path).absoluteFilePath() == QFileInfo(getDbPath()).absoluteFilePath())
        return getDb();
    // Registered anew at each call; one made by another thread is only forgotten.
    if (m_tempOwner && m_tempOwner != QThread::currentThread())
        QSqlDatabase::removeDatabase(tempConnectionName);
    else
        dropConnection(tempConnectionName);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), tempConnectionName);
    m_tempOwner = QThread::currentThread();
    m_tempPath = path;
    openDbAtPath(db, path);
    return db;
}

void AnalyticsDb::pointDbToUser(const QString& userName)
{
    setDbPath(userQueuePath(userName));
}

void AnalyticsDb::setDbPath(const QString& path)
{
    closeConnection();
    m_path = QFileInfo(path).absoluteFilePath();
    openAndMigrateDb();
}

bool AnalyticsDb::openAndMigrateDb()
{
    const bool ok = openDbAtPath(connection(), getDbPath());
    m_schemaRun = true;
    return ok;
}

bool AnalyticsDb::openDbAtPath(QSqlDatabase db, const QString& path)
{
    if (db.connectionName() == storeConnectionName)
        m_insert.reset();
    if (db.isOpen()) {
        if (db.connectionName() == storeConnectionName)
            commitSaves();
        db.close();
    }
    const bool newFile = !exists(path);
    qCDebug(pgr::lcAnalytics) << "opening analytics db at" << path;
    db.setDatabaseName(path);
    if (!db.open()) {
        qCDebug(pgr::lcAnalytics) << "coud not open database:" << db.lastError().text();
        return false;
    }
    qCDebug(pgr::lcAnalytics) << "db is open";
    const bool migrated = migrateDb(newFile, db);
    if (migrated)
        freeForeignLocks(db, path);
    return migrated;
}

bool AnalyticsDb::open()
{
    QSqlDatabase db = connection();
    m_insert.reset();
    if (db.isOpen())
        closeConnection();
    db.setDatabaseName(getDbPath());
    m_schemaRun = false;
    return db.open();
}

bool AnalyticsDb::migrateDb(bool newFile, QSqlDatabase db, const QStringList& steps)
{
    pgr::SchemaPlan plan;
    // After the step the file records, the next one; a version table just made (0)
    // in a file that existed before means a queue older than the table: it has the
    // table and its index, and lacks only the lock column.
    plan.firstStep = [newFile](int version) { return version == 0 ? (newFile ? 0 : 2) : version + 1; };
    return pgr::migrateSchema(db, versionTable, steps, pgr::lcAnalytics(), plan);
}

void AnalyticsDb::freeForeignLocks(QSqlDatabase db, const QString& path)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    if (m_freedFiles.contains(file))
        return;
    m_freedFiles.insert(file);
    // A run that was stopped before its batch was answered left its rows locked
    // under its own lock id, which no later run would ever free: they would wait
    // for ever. They go back to the queue (the service may get them twice).
    QSqlQuery query(db);
    query.prepare(QStringLiteral("UPDATE eventqueue SET locked_for_dispatch = NULL "
                                 "WHERE locked_for_dispatch IS NOT NULL AND locked_for_dispatch != :UUID;"));
    query.bindValue(QStringLiteral(":UUID"), QueueWorker::processLockId());
    if (!query.exec()) {
        qCWarning(pgr::lcAnalytics) << "cannot free the rows of earlier runs in" << file << query.lastError().text();
        return;
    }
    if (query.numRowsAffected() > 0)
        qCInfo(pgr::lcAnalytics) << "freed" << query.numRowsAffected() << "rows locked by an earlier run in" << file;
}

bool AnalyticsDb::beginTransaction()
{
    return getDb().transaction();
}

bool AnalyticsDb::endTransaction()
{
    return getDb().commit();
}

void AnalyticsDb::beginSaveGroup()
{
    if (m_saveGroupOpen)
        return;
    QSqlDatabase db = getDb();
    m_saveGroupOpen = db.isOpen() && db.transaction();
}

bool AnalyticsDb::commitSaves()
{
    if (!m_saveGroupOpen || m_owner != QThread::currentThread())
        return true;
    m_saveGroupOpen = false;
    QSqlDatabase db = QSqlDatabase::database(storeConnectionName, false);
    if (db.commit())
        return true;
    qCWarning(pgr::lcAnalytics) << "cannot commit the saved events:" << db.lastError().text();
    db.rollback();
    return false;
}

QSqlQuery& AnalyticsDb::insertStatement()
{
    // Made on the store's open connection and dropped whenever it closes: while it
    // exists, the connection is open on the file in use.
    if (!m_insert || m_owner != QThread::currentThread()) {
        m_insert = std::make_unique<QSqlQuery>(getDb());
        m_insert->prepare(QStringLiteral("INSERT INTO eventqueue (category,event,payload,created_at) VALUES "
                                         "(:CATEGORY,:EVENT,:PAYLOAD,:CREATED)"));
    }
    return *m_insert;
}

bool AnalyticsDb::isDbCorrupted()
{
    open();
    QSqlQuery query(connection());
    if (query.exec(QStringLiteral("pragma integrity_check;"))) {
        while (query.next()) {
            const QString text = query.value(0).toString();
            if (text == QLatin1String("ok"))
                return false;
            m_errors.append(text);
        }
    }
    if (m_errors.isEmpty())
        m_errors.append(QStringLiteral("Couldn't run integrity_check"));
    return true;
}

bool AnalyticsDb::moveDamagedFileAside()
{
    // One damaged copy is kept, for a look at what went wrong: the latest.
    const QString& path = getDbPath();
    const QString damaged = path + QStringLiteral(".damaged");
    QFile::remove(damaged);
    for (const QString& suffix : companionSuffixes())
        QFile::remove(damaged + suffix);
    if (exists(path) && !QFile::rename(path, damaged))
        return false;
    // The journal goes with its file: left beside the new one, SQLite would roll it
    // into the new file.
    for (const QString& suffix : companionSuffixes()) {
        if (exists(path + suffix) && !QFile::rename(path + suffix, damaged + suffix) && !QFile::remove(path + suffix))
            return false;
    }
    return true;
}

bool AnalyticsDb::resetDb()
{
    closeConnection();
    if (!moveDamagedFileAside()) {
        const QString text = QStringLiteral("db reset operation failed: unable to delete db file");
        qCWarning(pgr::lcAnalytics).noquote() << text << getDbPath();
        m_errors.append(text);
        return false;
    }
    if (!openAndMigrateDb()) {
        const QString text = QStringLiteral("db reset operation failed: could not open database");
        qCInfo(pgr::lcAnalytics).noquote() << text;
        m_errors.append(text);
        return false;
    }
    return true;
}

void AnalyticsDb::healthCheck()
{
    commitSaves();
    if (!isDbCorrupted())
        return;
    if (resetDb()) {
        qCInfo(pgr::lcAnalytics) << "db reset operation successfully completed";
    } else {
        m_errors.append(QStringLiteral("Unable to reset analytics db file"));
        AnalyticsManager::getInstance()->setEnabled(false);
    }
    QueueWorker::getInstance()->sendDbErrorEmail(m_errors.join(QStringLiteral("; ")),
                                                 QStringLiteral("ALARM! DB ISSUES FOUND"));
    m_errors.clear();
}

bool AnalyticsDb::exists(const QString& path)
{
    return QFileInfo::exists(path);
}

} // namespace analytics
