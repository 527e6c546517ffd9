#pragma once
// One input measured at size N and at size 2N, one right after the other in each round:
// the figure of the 2N runs beside the N runs (processor time), with the median of the
// paired ratios. A reader linear in its input doubles its time; one whose work grows
// with the square of its input quadruples it.

#include "benchstats.h"

#include <cstdio>
#include <functional>

#include <time.h>

namespace bench {

// The processor time of the calling thread spent in `work`, in ms: the readers work on
// the thread that calls them, and a machine busy with other work stretches the wall
// clock of a run several times over, not its work.
inline double milliseconds(const std::function<void()>& work)
{
    timespec before{};
    timespec after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    return double(after.tv_sec - before.tv_sec) * 1e3 + double(after.tv_nsec - before.tv_nsec) / 1e6;
}

// `prepare` (not timed) makes the input of a size, `read` reads it.
inline void measure(
    const char* name, int rounds, int n, const std::function<void(int)>& read,
    const std::function<void(int)>& prepare = [](int) {}, double aim = 2.5)
{
    prepare(n);
    read(n); // warm-up
    QList<double> single;
    QList<double> twice;
    for (int round = 0; round < rounds; ++round) {
        prepare(n);
        single.append(milliseconds([&] { read(n); }));
        prepare(2 * n);
        twice.append(milliseconds([&] { read(2 * n); }));
    }
    const double ratio = medianRatio(twice, single);
    std::printf("%s: N = %d %.2f ms, 2N %.2f ms, ratio %.2f\n", name, n, median(single), median(twice), ratio);
    figure(name, median(twice), median(single), ratioAtMost(aim), ratio);
}

} // namespace bench
