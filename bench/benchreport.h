// The clock and the report line the benchmarks share: each figure is printed as ours, the reference
// measured in the same run, and their ratio.
#pragma once
#include <chrono>
#include <cstdio>

// seconds on the steady clock
inline double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline void report(const char *what, double ours, double reference, const char *unit)
{
    printf("%-44s ours %14.1f  reference %14.1f  ratio %6.3f  (%s)\n", what, ours, reference,
           reference > 0 ? ours / reference : 0.0, unit);
}
