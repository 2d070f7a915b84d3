// The clock and the report line the benchmarks share: each figure is printed as ours, the reference
// measured in the same run, and their ratio.
#pragma once
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// seconds on the steady clock
inline double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

inline void report(const char *what, double ours, double reference, const char *unit)
{
    printf("%-44s ours %14.1f  reference %14.1f  ratio %6.3f  (%s)\n", what, ours, reference,
           reference > 0 ? ours / reference : 0.0, unit);
}

// while one lives, standard output goes nowhere: the engine's console lines of a benchmark's set-up
// (map scripts naming commands a headless program lacks, models it never loads) stay out of its report
struct quietstdout
{
    int saved = -1;
    quietstdout()
    {
        fflush(stdout);
        int sink = open("/dev/null", O_WRONLY);
        if(sink < 0) return;
        saved = dup(1);
        if(saved >= 0) dup2(sink, 1);
        close(sink);
    }
    ~quietstdout()
    {
        if(saved < 0) return;
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
    quietstdout(const quietstdout &) = delete;
    quietstdout &operator=(const quietstdout &) = delete;
};
