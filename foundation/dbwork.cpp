#include "foundation/dbwork.h"

#include "foundation/dbconfig.h"

#include <QCoreApplication>
#include <QMap>

namespace pgr {

namespace {
// By a number of their own, in the order they began: one that goes while others
// stop may leave its address to a new one.
QMap<quint64, DbWork*>& dbWorks()
{
    static QMap<quint64, DbWork*> works;
    return works;
}
quint64 dbWorkNumber()
{
    static quint64 last = 0;
    return ++last;
}
} // namespace

DbGeneration::DbGeneration() : m_generation(DbConfig::getInstance()->generation()) {}

bool DbGeneration::current() const
{
    return m_generation == DbConfig::getInstance()->generation();
}

bool DbGeneration::processEvents() const
{
    QCoreApplication::processEvents();
    return current();
}

DbWork::DbWork(Kind kind, std::function<void()> onClose) : m_kind(kind), m_onClose(std::move(onClose))
{
    static const bool installed = [] {
        DbConfig::getInstance()->addBeforeCloseHandler(&DbWork::databaseCloses);
        return true;
    }();
    Q_UNUSED(installed);
    m_number = dbWorkNumber();
    dbWorks().insert(m_number, this);
}

DbWork::~DbWork()
{
    dbWorks().remove(m_number);
}

bool DbWork::downloadsRunning()
{
    for (const DbWork* work : std::as_const(dbWorks())) {
        if (work->m_kind == Download && work->current())
            return true;
    }
    return false;
}

void DbWork::databaseCloses()
{
    // Taken first: a work that stops may end itself and others, or start new ones.
    const QList<quint64> numbers = dbWorks().keys();
    for (const quint64 number : numbers) {
        DbWork* work = dbWorks().value(number);
        if (!work || work->m_closed)
            continue;
        work->m_closed = true;
        // A copy: the work may be destroyed while it stops.
        const std::function<void()> onClose = work->m_onClose;
        if (onClose)
            onClose();
    }
}

} // namespace pgr
