/*
 * Times a scope for the log, and pauses a caller while a nested event loop goes on delivering
 * events.
 */
#include "foundation/timeit.h"

#include "foundation/foundationlog.h"

#include <QDebug>
#include <QEventLoop>
#include <QTimer>

TimeIt::TimeIt(const QString& name) : m_name(name)
{
    m_timer.start();
}

TimeIt::~TimeIt()
{
    qCDebug(lcFoundation) << m_name << ":" << m_timer.elapsed() << "ms";
}

void delay(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
