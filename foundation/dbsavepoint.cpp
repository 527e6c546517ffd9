/*
 * Runs savepoint statements on the shared connection and remembers in m_open whether one is still
 * to be ended. Before ending it, the code asks SQLite whether a transaction is still open. A
 * savepoint that failed to start leaves m_open false, so later calls send no SQL.
 */
#include "foundation/dbsavepoint.h"

#include "foundation/dbconfig.h"
#include "foundation/foundationlog.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

namespace pgr {

DbSavepoint::DbSavepoint(const QString& name, Nesting nesting) : m_name(name)
{
    if (nesting == Nesting::NestsOnly && !DbConfig::getInstance()->inTransaction()) {
        qCWarning(lcFoundation).noquote() << "the savepoint" << m_name << "has no transaction to nest in";
        return;
    }
    m_open = exec(QStringLiteral("SAVEPOINT ") + m_name);
}

DbSavepoint::~DbSavepoint()
{
    if (m_open)
        rollback();
}

bool DbSavepoint::exec(const QString& statement) const
{
    QSqlQuery query(DbConfig::getInstance()->getDb());
    if (query.exec(statement))
        return true;
    qCWarning(lcFoundation).noquote() << statement << "failed:" << query.lastError().text();
    return false;
}

bool DbSavepoint::holds() const
{
    return m_open && DbConfig::getInstance()->inTransaction();
}

bool DbSavepoint::release()
{
    if (!m_open)
        return false;
    if (!holds()) {
        qCWarning(lcFoundation).noquote()
            << "the transaction of the savepoint" << m_name << "ended before it (the database rolled it back)";
        m_open = false;
        return false;
    }
    // On failure m_open stays set, so the destructor still rolls back.
    if (!exec(QStringLiteral("RELEASE SAVEPOINT ") + m_name))
        return false;
    m_open = false;
    return true;
}

void DbSavepoint::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    // Rolled back already with its whole transaction.
    if (!DbConfig::getInstance()->inTransaction())
        return;
    // ROLLBACK TO undoes the writes but leaves the savepoint on SQLite's stack; RELEASE then
    // removes it, ending the transaction if the savepoint began it.
    exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name);
    exec(QStringLiteral("RELEASE SAVEPOINT ") + m_name);
}

} // namespace pgr
