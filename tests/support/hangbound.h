#pragma once

#include <QtGlobal>

#include <time.h>

// How long one step of a test may take with a hostile input (a deep text, a long flat
// list): a hang guard with a wide margin, five times wider under the sanitizer, which
// slows the program about that much; never a measure of speed (bench/ measures that).
namespace pgr::test {

inline int hangBoundMs(int plainMs = 2000)
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    return 5 * plainMs;
#endif
#endif
    return plainMs;
}

// The processor time the test's process has spent since start(), in ms, for the steps a
// hang bound measures: a machine busy with other work stretches the wall clock of a step
// several times over, not the work the step does. A step that waits without working (a
// FIFO nobody writes) is left to the hang guard of the test's own thread.
class WorkClock
{
public:
    WorkClock() { start(); }
    void start() { m_start = now(); }
    qint64 elapsed() const { return (now() - m_start) / 1000000; }
    qint64 restart()
    {
        const qint64 then = m_start;
        m_start = now();
        return (m_start - then) / 1000000;
    }

private:
    static qint64 now()
    {
        timespec spent{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
        return qint64(spent.tv_sec) * 1000000000 + spent.tv_nsec;
    }

    qint64 m_start = 0;
};

} // namespace pgr::test
