// Script executor speed: one loop of arithmetic, alias calls with arguments, list and text commands,
// run by our executor and, written the same way, by tclsh in the same run.
#include "engine/core/script.h"
#include "engine/core/ident.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <time.h>

// Times one loop in two script languages: the in-process executor evaluates its text directly,
// while tclsh runs an equivalent script from a temporary file as a child process. Both sides are
// measured in CPU seconds, and each hands back its final total as text. The main routine keeps the
// lowest time of up to five rounds, takes tclsh's start-up off its side, and compares the totals
// to show that both did the same work.
static const char *ourloop = "add3 = [result (+ (+ $arg1 $arg2) $arg3)]\n"
                             "total = 0\n"
                             "loop i %d [\n"
                             "    m = (mod (* $i 7) 13)\n"
                             "    total = (add3 $total $m 1)\n"
                             "    s = (concat a $i b)\n"
                             "    n = (listlen $s)\n"
                             "    w = (at $s 1)\n"
                             "    t = (strreplace $s a x)\n"
                             "    if (< $m 6) [total = (+ $total $n)] [total = (- $total 1)]\n"
                             "]\n";

// This is a printf format too, so the doubled percent reaches tclsh as a single modulo sign. Both
// scripts must stay in step: for i = 0, m is 0 and total goes 0, 1, then 4 (three list items
// added); for i = 1, m is 7 and total goes to 12, then 11.
static const char *tclloop = "proc add3 {a b c} { return [expr {$a + $b + $c}] }\n"
                             "proc run {count} {\n"
                             "    set total 0\n"
                             "    for {set i 0} {$i < $count} {incr i} {\n"
                             "        set m [expr {($i * 7) %% 13}]\n"
                             "        set total [add3 $total $m 1]\n"
                             "        set s [concat a $i b]\n"
                             "        set n [llength $s]\n"
                             "        set w [lindex $s 1]\n"
                             "        set t [string map {a x} $s]\n"
                             "        if {$m < 6} { set total [expr {$total + $n}] } else { set total [expr {$total - 1}] }\n"
                             "    }\n"
                             "    return $total\n"
                             "}\n"
                             "set start [clock microseconds]\n"
                             "set total [run %d]\n"
                             "puts \"[expr {[clock microseconds] - $start}] $total\"\n";

static double childcpuseconds()
{
    // Children count here only once they have ended and been waited for.
    rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

static double cpuseconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// CPU seconds of one tclsh running the loop (start-up included); negative when tclsh is missing
static double runtcl(int count, std::string &total)
{
    // A writable array, because mkstemp replaces the X's in place.
    char path[] = "/tmp/qm_bench_script_XXXXXX";
    int fd = mkstemp(path);
    if(fd < 0) return -1;
    FILE *f = fdopen(fd, "w");
    fprintf(f, tclloop, count);
    // Flushes the script to disk before tclsh opens it, and closes fd as well.
    fclose(f);
    std::string cmd = std::string("tclsh ") + path + " 2>/dev/null";
    double before = childcpuseconds();
    FILE *p = popen(cmd.c_str(), "r");
    double secs = -1;
    if(p)
    {
        long long micros = 0;
        char buf[64] = "";
        // With no tclsh the pipe yields nothing, so both fields fail to parse and secs stays -1.
        bool ran = fscanf(p, "%lld %63s", &micros, buf) == 2;
        // Waits for the child, which must come before the second CPU reading or its time would be
        // missed.
        pclose(p);
        if(ran)
        {
            secs = childcpuseconds() - before;
            total = buf;
        }
    }
    remove(path);
    return secs;
}

static double runours(int count, std::string &total)
{
    char text[1024];
    snprintf(text, sizeof(text), ourloop, count);
    double start = cpuseconds();
    // The returned text is the caller's to free.
    delete[] evalscript(text);
    double end = cpuseconds();
    total = aliasvalue("total");
    return end - start;
}

int main(int argc, char **argv)
{
    int count = argc > 1 ? atoi(argv[1]) : 200000;
    std::string ourtotal, tcltotal;
    // CPU time, best of five each: the machine is shared; tclsh's start-up is measured alone and taken off
    double ours = 1e30, tcl = 1e30, tclstart = 1e30;
    std::string ignored;
    for(int i = 0; i < 5; i++)
    {
        double t = runours(count, ourtotal);
        if(t < ours) ours = t;
        t = runtcl(count, tcltotal);
        if(t < 0)
        {
            tcl = -1;
            break;
        }
        if(t < tcl) tcl = t;
        // A count of 0 skips the loop body, leaving process start and script parsing.
        t = runtcl(0, ignored);
        if(t >= 0 && t < tclstart) tclstart = t;
    }
    // With 0.50 s and 0.02 s this leaves 0.48 s; the guard keeps the ratio's divisor positive.
    if(tcl > 0 && tclstart < tcl) tcl -= tclstart;
    if(tcl < 0)
    {
        printf("script loop x%d: ours %.3f s, tclsh not available\n", count, ours);
        return 0;
    }
    if(ourtotal != tcltotal) printf("warning: totals differ (ours %s, tcl %s)\n", ourtotal.c_str(), tcltotal.c_str());
    printf("script loop x%d (arithmetic, alias calls, lists, text): ours %.3f s, tclsh %.3f s, ratio %.2f\n", count, ours, tcl,
           ours / tcl);
    return 0;
}
