#include "foundation/dbconfig.h"

#include "foundation/asidejournal.h"
#include "foundation/foundationlog.h"
#include "foundation/globals.h"
#include "foundation/preparedstatements.h"
#include "foundation/resourcemanager.h"
#include "foundation/schema.h"
#include "foundation/schemarunner.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QSqlError>
#include <QSqlDriver>
#include <QSqlQuery>

#include <utility>

#include <sqlite3.h>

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
    ReusedQuery::forgetAll();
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
    // The handlers run with the database still open, for work begun on it to stop
    // there; what started on it is no longer current.
    ++m_generation;
    // A copy: a handler may register another.
    const std::vector<std::function<void()>> handlers = m_beforeClose;
    for (const auto& handler : handlers)
        handler();
}

void DbConfig::close()
{
    runBeforeClose();
    if (m_transactionDepth > 0) {
        // A transaction still open goes with its connection: what it holds is
        // committed first, as its end would have done.
        qCWarning(lcFoundation) << "closing the database inside a transaction";
        m_transactionDepth = 0;
        if (std::exchange(m_ownsTransaction, false) && !m_db.commit())
            qCWarning(lcFoundation) << "cannot commit a transaction:" << m_db.lastError().text();
    }
    ReusedQuery::forgetAll();
    if (m_db.isOpen())
        m_db.close();
}

bool DbConfig::open(QString user)
{
    if (!ResourceManager::isValidUserName(user)) {
        qCWarning(lcFoundation) << "refused to open the database of an empty user name or one too long for a folder";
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
    if (!migrateDb())
        return false;
    // What an operation cut short (an import, a cloud load, an unpacking) left in
    // this user's folder is settled before anything reads the folder or the records.
    AsideJournal::recoverAll(m_baseDir.absolutePath());
    return true;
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
        const QString aside = path + QStringLiteral(".broken-") +
                              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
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
    if (m_transactionDepth++ > 0)
        return;
    m_ownsTransaction = m_db.transaction();
    if (!m_ownsTransaction)
        qCWarning(lcFoundation) << "cannot begin a transaction:" << m_db.lastError().text();
}

bool DbConfig::inTransaction() const
{
    if (!m_db.isOpen() || !m_db.driver())
        return false;
    const QVariant handle = m_db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    return connection && sqlite3_get_autocommit(connection) == 0;
}

bool DbConfig::endTransaction()
{
    if (m_transactionDepth == 0) {
        qCWarning(lcFoundation) << "a transaction ended that was never begun";
        return true;
    }
    if (--m_transactionDepth > 0)
        return true;
    if (std::exchange(m_ownsTransaction, false) && !m_db.commit()) {
        qCWarning(lcFoundation) << "cannot commit a transaction:" << m_db.lastError().text();
        return false;
    }
    return true;
}

namespace {

const SchemaVersionTable kVersionTable{QStringLiteral("ZVERSION"), QStringLiteral("VERSION")};

} // namespace

int DbConfig::getDbVersion()
{
    return readSchemaVersion(m_db, kVersionTable, lcFoundation());
}

bool DbConfig::performNthMigration(int n, const QString& sql)
{
    const bool ok = runSchemaStep(m_db, kVersionTable, n, sql, lcFoundation());
    ReusedQuery::forgetAll();
    return ok;
}

bool DbConfig::migrateDb()
{
    SchemaPlan plan;
    // The gate steps ask whether the database existed before this run.
    plan.statement = [](const QString& step, int version) {
        QString sql = step;
        sql.replace(QLatin1String(kMigrationPlaceholder),
                    version == 0 ? QStringLiteral("false") : QStringLiteral("true"));
        return sql;
    };
    const bool ok = migrateSchema(m_db, kVersionTable, schemaSteps(), lcFoundation(), plan);
    // Statements kept for reuse never outlive a change of the schema.
    ReusedQuery::forgetAll();
    return ok;
}

} // namespace pgr
