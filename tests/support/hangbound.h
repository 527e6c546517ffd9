#pragma once

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <time.h>

// How long one step of a test may take with a hostile input (a deep text, a long flat
// list): a hang guard with a wide margin, five times wider under the sanitizer, which
// slows the program about that much; never a measure of speed (bench/ measures that).
namespace pgr::test {

// `plain`, or `factor` times it in a build with the address sanitizer.
inline qint64 widerUnderSanitizer(qint64 plain, int factor)
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    return factor * plain;
#endif
#endif
    Q_UNUSED(factor)
    return plain;
}

inline int hangBoundMs(int plainMs = 2000)
{
    return int(widerUnderSanitizer(plainMs, 5));
}

// The processor time the test's process has spent since start(), in ms, for the steps a
// hang bound measures: a machine busy with other work stretches the wall clock of a step
// several times over, not the work the step does. A step that waits without working (a
// FIFO nobody writes) is left to the hang guard of the test's own thread.
class WorkClock
{
public:
    // The process's time, or (CLOCK_THREAD_CPUTIME_ID) the calling thread's alone: the
    // one that runs the event loop, say.
    explicit WorkClock(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) : m_clock(clock) { start(); }
    void start() { m_start = now(); }
    qint64 elapsed() const { return (now() - m_start) / 1000000; }
    qint64 restart()
    {
        const qint64 then = m_start;
        m_start = now();
        return (m_start - then) / 1000000;
    }

private:
    qint64 now() const
    {
        timespec spent{};
        clock_gettime(m_clock, &spent);
        return qint64(spent.tv_sec) * 1000000000 + spent.tv_nsec;
    }

    clockid_t m_clock;
    qint64 m_start = 0;
};

// The most memory one step of a test may take with a hostile input, in MB: a bound with a
// wide margin (four times wider under the sanitizer, whose shadow and quarantine of freed
// memory grow with what the step allocates).
inline qint64 memoryBoundMb(qint64 plainMb = 300)
{
    return widerUnderSanitizer(plainMb, 4);
}

// The peak of the process's resident memory while a step runs, above what it held when
// the step started, in MB: the peak is set back to the present at start() (through
// /proc/self/clear_refs). -1 where the system keeps no such peak.
class StepMemory
{
public:
    StepMemory() { start(); }
    void start()
    {
        FILE* refs = std::fopen("/proc/self/clear_refs", "w");
        if (refs) {
            std::fputs("5", refs);
            std::fclose(refs);
        }
        m_start = statusKb("VmRSS:");
    }
    qint64 peakMb() const
    {
        const qint64 peak = statusKb("VmHWM:");
        return peak < 0 || m_start < 0 ? -1 : (peak - m_start) / 1024;
    }

private:
    static qint64 statusKb(const char* key)
    {
        FILE* status = std::fopen("/proc/self/status", "r");
        if (!status)
            return -1;
        char line[256];
        qint64 kb = -1;
        const size_t length = std::strlen(key);
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, key, length) == 0) {
                kb = std::atoll(line + length);
                break;
            }
        }
        std::fclose(status);
        return kb;
    }

    qint64 m_start = -1;
};

} // namespace pgr::test
