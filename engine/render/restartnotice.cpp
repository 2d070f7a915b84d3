#include "engine/render/restartnotice.h"

int loadstage = 2;

static void noadd(const char *, int) {}
static void noclear(int) {}
restartnoticehooks restartnoticehook = { noadd, noclear };

bool queuerestartnotice(const char *description, int level, int mask)
{
    if(loadstage >= level) return false;
    restartnoticehook.addpendingchange(description, mask);
    return true;
}
