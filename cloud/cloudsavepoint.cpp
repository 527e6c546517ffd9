/*
 * Switches the database connection's temp_store to memory for an object's lifetime; the destructor
 * puts back only what the constructor changed.
 */
#include "cloud/cloudsavepoint.h"

#include "cloud/cloudlog.h"
#include "foundation/dbconfig.h"

#include <QSqlError>
#include <QSqlQuery>

namespace pgr::cloud {

MemoryJournals::MemoryJournals()
{
    QSqlQuery query(DbConfig::getInstance()->getDb());
    if (!query.exec(QStringLiteral("PRAGMA temp_store")) || !query.next())
        return;
    const int previous = query.value(0).toInt();
    constexpr int kMemory = 2;
    if (previous == kMemory || !query.exec(QStringLiteral("PRAGMA temp_store = MEMORY")))
        return;
    // Set only once the switch has succeeded, so each early return leaves -1 and the destructor
    // does nothing.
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
