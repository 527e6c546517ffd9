#include "foundation/dbconfig.h"

#include "foundation/foundationlog.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/schema.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace pgr {

DbConfig* DbConfig::getInstance()
{
    static DbConfig instance;
    return &instance;
}

DbConfig::DbConfig() : m_baseDir(QString())
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(QSqlDatabase::defaultConnection));
}

DbConfig::~DbConfig()
{
    if (m_db.isOpen())
        m_db.close();
}

void DbConfig::addBeforeCloseHandler(std::function<void()> handler)
{
    m_beforeClose.push_back(std::move(handler));
}

void DbConfig::runBeforeClose()
{
    if (!m_db.isOpen())
        return;
    for (const auto& handler : m_beforeClose)
        handler();
}

void DbConfig::close()
{
    runBeforeClose();
    if (m_db.isOpen())
        m_db.close();
}

bool DbConfig::open(QString user)
{
    if (!ResourceManager::isValidUserName(user)) {
        qCWarning(lcFoundation) << "refused to open the database of an empty user name";
        return false;
    }
    close();
    m_baseDir = QDir(ResourceManager().getPagoraUserHome(user).absolutePath());
    return open();
}

bool DbConfig::open()
{
    if (Globals::dvdMode) {
        ResourceManager().createCDSourceFolder();
        return openCD();
    }
    const QString path = m_baseDir.absoluteFilePath(databaseFileName());
    qCDebug(lcFoundation) << "opening " << path;
    const bool existed = QFile::exists(path);
    m_db.setDatabaseName(path);
    if (!m_db.open()) {
        qCDebug(lcFoundation) << "coud not open database:" << m_db.lastError().text();
        return false;
    }
    if (!existed) {
        // The database holds the user's session and work: owner only.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return migrateDb();
}

bool DbConfig::openCD()
{
    m_baseDir = QDir(ResourceManager().getPagoraUserHome(QStringLiteral("anonymous")).absolutePath());
    qCDebug(lcFoundation) << m_baseDir.absoluteFilePath(databaseFileName());
    m_db.setDatabaseName(QStringLiteral(":memory:"));
    if (!m_db.open()) {
        qCDebug(lcFoundation) << "coud not open database:" << m_db.lastError().text();
        return false;
    }
    return migrateDb();
}

bool DbConfig::reset()
{
    close();
    const QString path = m_baseDir.absoluteFilePath(databaseFileName());
    if (QFile::exists(path)) {
        // Keep the broken file: it is the user's data, and may still be rescued.
        const QString aside = path + QStringLiteral(".broken-")
                              + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
        if (QFile::rename(path, aside))
            qCWarning(lcFoundation) << "moved the broken database aside to" << aside;
        else {
            qCWarning(lcFoundation) << "cannot move the broken database" << path << "aside; the database is not reset";
            return false;
        }
    }
    return open();
}

void DbConfig::beginTransaction()
{
    m_db.transaction();
}

void DbConfig::endTransaction()
{
    m_db.commit();
}

int DbConfig::getDbVersion()
{
    QSqlQuery query(m_db);
    const QString insertZero = QStringLiteral("INSERT INTO ZVERSION (VERSION) VALUES (0);");
    if (query.exec(QStringLiteral("SELECT VERSION FROM ZVERSION"))) {
        int version = -1;
        bool read = false;
        while (query.next()) {
            version = query.value(0).toInt();
            read = true;
        }
        if (read)
            return version;
        QSqlQuery insert(m_db);
        if (insert.exec(insertZero))
            return 0;
        qCDebug(lcFoundation) << "cannot create database version table (" << insert.lastError().text() << ")";
        return -1;
    }
    qCDebug(lcFoundation) << "initializing database";
    QSqlQuery create(m_db);
    if (create.exec(QStringLiteral("CREATE TABLE ZVERSION (VERSION INTEGER);")) && create.exec(insertZero))
        return 0;
    qCDebug(lcFoundation) << "cannot create database version table (" << create.lastError().text() << ")";
    return -1;
}

bool DbConfig::performNthMigration(int n, const QString& sql)
{
    qCDebug(lcFoundation) << "executing migration " << n;
    // Each step and its version update stand or fall together: a failure rolls
    // both back, so the stored version always names the last step that is in
    // the database and the next open retries exactly the failed step.
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SAVEPOINT pgr_schema_step"))) {
        qCDebug(lcFoundation) << "migration " << n << " could not start (" << query.lastError().text() << ")";
        return false;
    }
    auto rollback = [this] {
        QSqlQuery undo(m_db);
        undo.exec(QStringLiteral("ROLLBACK TO pgr_schema_step"));
        undo.exec(QStringLiteral("RELEASE pgr_schema_step"));
    };
    if (!query.exec(sql)) {
        qCDebug(lcFoundation) << "migration " << n << " got an error (" << query.lastError().text() << ") " << sql;
        rollback();
        return false;
    }
    if (!query.exec(QStringLiteral("UPDATE ZVERSION SET VERSION=%1;").arg(n))) {
        qCDebug(lcFoundation) << "migration " << n << " could not update database version (" << query.lastError().text()
                              << ")";
        rollback();
        return false;
    }
    return query.exec(QStringLiteral("RELEASE pgr_schema_step"));
}

bool DbConfig::migrateDb()
{
    const QStringList& steps = schemaSteps();
    const int target = int(steps.size()) - 1;
    // A new database gets its version table and every step in one transaction:
    // one write to disk instead of one per statement. Each step still stands or
    // falls alone (its savepoint), and what went through is committed.
    beginTransaction();
    const int version = getDbVersion();
    if (version < 0) {
        m_db.rollback();
        return false;
    }
    if (version == target) {
        endTransaction();
        return true;
    }
    qCDebug(lcFoundation) << "starting database migration from version " << version << " to version " << target
                          << " ...";
    if (version > target) {
        endTransaction();
        return true;
    }
    const QString replacement = version == 0 ? QStringLiteral("false") : QStringLiteral("true");
    for (int n = version + 1; n <= target; ++n) {
        QString sql = steps.at(n);
        sql.replace(QLatin1String(kMigrationPlaceholder), replacement);
        if (!performNthMigration(n, sql)) {
            endTransaction();
            return false;
        }
    }
    endTransaction();
    return true;
}

} // namespace pgr
