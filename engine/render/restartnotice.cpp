/*
 * Passes a setting's change on to the dialog hook unless start-up is still at or above the
 * caller's level.
 */
#include "engine/render/restartnotice.h"

int loadstage = 2;

static void noadd(const char *, int) {}
static void noclear(int) {}
static constexpr restartnoticehooks restartnoticehookdefaults = { noadd, noclear };
restartnoticehooks restartnoticehook = restartnoticehookdefaults;
static int restartnoticehookwired = wiretable(
    "restartnoticehook", &restartnoticehook, &restartnoticehookdefaults, sizeof(restartnoticehook), restartnoticehookwiring,
    { WIRINGSLOT(restartnoticehooks, addpendingchange), WIRINGSLOT(restartnoticehooks, clearpendingchanges) });

bool queuerestartnotice(const char *description, int level, int mask)
{
    // Level 1 stays silent while the saved configuration runs (1 >= 1); level 2 already reports
    // then.
    if(loadstage >= level) return false;
    restartnoticehook.addpendingchange(description, mask);
    return true;
}
