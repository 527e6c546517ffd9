#include "cloud/cloudsavepoint.h"

#include "cloud/cloudlog.h"
#include "foundation/dbconfig.h"

#include <QSqlError>
#include <QSqlQuery>

namespace pgr::cloud {

Savepoint::Savepoint(const QString& name) : m_name(name)
{
    m_open = exec(QStringLiteral("SAVEPOINT ") + m_name);
}

Savepoint::~Savepoint()
{
    if (m_open)
        rollback();
}

bool Savepoint::exec(const QString& statement) const
{
    QSqlQuery query(DbConfig::getInstance()->getDb());
    if (query.exec(statement))
        return true;
    qCWarning(lcCloud).noquote() << statement << "failed:" << query.lastError().text();
    return false;
}

bool Savepoint::release()
{
    if (!m_open)
        return false;
    if (!exec(QStringLiteral("RELEASE SAVEPOINT ") + m_name))
        return false;
    m_open = false;
    return true;
}

void Savepoint::rollback()
{
    if (!m_open)
        return;
    exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name);
    exec(QStringLiteral("RELEASE SAVEPOINT ") + m_name);
    m_open = false;
}

MemoryJournals::MemoryJournals()
{
    QSqlQuery query(DbConfig::getInstance()->getDb());
    if (!query.exec(QStringLiteral("PRAGMA temp_store")) || !query.next())
        return;
    const int previous = query.value(0).toInt();
    constexpr int kMemory = 2;
    if (previous == kMemory || !query.exec(QStringLiteral("PRAGMA temp_store = MEMORY")))
        return;
    m_previous = previous;
}

MemoryJournals::~MemoryJournals()
{
    if (m_previous < 0)
        return;
    QSqlQuery query(DbConfig::getInstance()->getDb());
    if (!query.exec(QStringLiteral("PRAGMA temp_store = ") + QString::number(m_previous)))
        qCWarning(lcCloud).noquote() << "the temporary storage setting could not be restored:"
                                     << query.lastError().text();
}

} // namespace pgr::cloud
