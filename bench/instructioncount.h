#pragma once
// Instruction counts of a benchmark's measured parts. On a loaded machine times move a
// lot between runs; the instructions a part executes do not. Run the benchmark under
//     valgrind --tool=callgrind --collect-atstart=no bench/bench_x 3
// and each counted part is collected alone and written as its own dump, named after the
// part ("callgrind.out.<pid>.<n>", "Trigger: Client Request: <name>"). Outside callgrind
// (or without its header) a counted part costs nothing.

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define PGR_BENCH_HAS_CALLGRIND 1
#endif

namespace bench {

// Collects the instructions of its scope into a dump called `name`.
class CountedPart
{
public:
    explicit CountedPart(const char* name) : partName(name)
    {
#ifdef PGR_BENCH_HAS_CALLGRIND
        CALLGRIND_ZERO_STATS;
        CALLGRIND_TOGGLE_COLLECT;
#endif
    }
    ~CountedPart()
    {
        finish();
    }
    // Ends the part before its scope does.
    void finish()
    {
        if (!partName)
            return;
#ifdef PGR_BENCH_HAS_CALLGRIND
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(partName);
#endif
        partName = nullptr;
    }
    CountedPart(const CountedPart&) = delete;
    CountedPart& operator=(const CountedPart&) = delete;

private:
    const char* partName;
};

} // namespace bench
