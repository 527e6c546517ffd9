#pragma once
// Waiting in a benchmark without taking the processor from the work it measures: the
// event loop sleeps until something happens. A loop that polls for events would share
// the processor with the program's render thread when the benchmark runs on one core.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace bench {

// Runs the event loop, sleeping between events, until `done()` holds (true) or `timeoutMs`
// milliseconds passed (false).
template <typename Done> bool waitUntil(Done done, int timeoutMs)
{
    QElapsedTimer limit;
    limit.start();
    QTimer tick; // wakes the sleeping loop now and then to look at the time limit
    tick.start(50);
    while (!done()) {
        if (limit.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace bench
