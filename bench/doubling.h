#pragma once
// One input measured at size N and at size 2N, one right after the other in each round:
// the figure of the 2N runs beside the N runs (processor time), with the median of the
// paired ratios. A reader linear in its input doubles its time; one whose work grows
// with the square of its input quadruples it.

#include "benchstats.h"

#include <functional>

#include <time.h>

namespace bench {

namespace detail {

inline double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The processor time spent in untimed() so far, which milliseconds() leaves out.
inline double& untimedSpent()
{
    static double spent = 0;
    return spent;
}

} // namespace detail

// The processor time of the calling thread spent in `work`, in ms, less what `work`
// spent in untimed(): the readers work on the thread that calls them, and a machine
// busy with other work stretches the wall clock of a run several times over, not its
// work.
inline double milliseconds(const std::function<void()>& work)
{
    const double untimedBefore = detail::untimedSpent();
    const double before = detail::threadMilliseconds();
    work();
    const double after = detail::threadMilliseconds();
    return after - before - (detail::untimedSpent() - untimedBefore);
}

// Runs `work` (a look at a read's answer, say) without counting it in the time of the
// read that runs it; returns what `work` returns.
template <typename Work> auto untimed(Work work)
{
    struct Leave
    {
        double start = detail::threadMilliseconds();
        ~Leave() { detail::untimedSpent() += detail::threadMilliseconds() - start; }
    } leave;
    return work();
}

// Checks a read's answer, untimed: `right()` says whether it is right, `what` (a printf
// format) what it should have been.
template <typename Right, typename... Args> bool verify(Right right, const char* what, Args... args)
{
    const bool ok = untimed(right);
    if constexpr (sizeof...(Args) == 0)
        check(ok, "%s", what);
    else
        check(ok, what, args...);
    return ok;
}

// `prepare` (not timed) makes the input of a size, `read` reads it and checks its answer
// (verify()).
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
    print("%s: N = %d %.2f ms, 2N %.2f ms, ratio %.2f\n", name, n, median(single), median(twice), ratio);
    figure(name, median(twice), median(single), ratioAtMost(aim), ratio);
}

} // namespace bench
