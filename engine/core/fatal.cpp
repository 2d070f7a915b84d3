#include "engine/core/fatal.h"
#include "engine/core/wiring.h"
#include "common/fixedstring.h"
#include <cstdio>
#include <cstdlib>

static void nofatalhook(const char *) {}
void (*fatalhook)(const char *message) = nofatalhook;
// the client only: the dedicated server has no window to show the error in, and prints it
static int fatalhookwired = wirepointer("fatalhook", &fatalhook, nofatalhook, wiredclient);

void fatalerror(const char *fmt, ...)
{
    static int calls = 0;
    calls++;
    if(calls <= 2)
    {
        fixedstring message;
        va_list args;
        va_start(args, fmt);
        fixedformatv(message, fmt, args);
        va_end(args);
        fputs(message.text, stdout);
        fputc('\n', stdout);
        fflush(stdout);
        if(calls == 1)
        {
            fatalhook(message.text);
            exit(1);
        }
    }
    // nested: a hook or an exit handler failed again; leave without running them twice
    fflush(nullptr);
    _Exit(1);
}
