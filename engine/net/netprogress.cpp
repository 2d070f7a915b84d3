/*
 * Draws the progress of a network wait and polls Escape, and holds the server-browser hooks, which
 * do nothing until a client fills them.
 */
#include "engine/net/netprogress.h"
#include "engine/core/progress.h"

bool showwaitprogress(int elapsed, int limit, const char *text)
{
    // Dividing as float keeps the fraction: 750 of 3000 ms gives 0.25, where integers would give
    // 0.
    float progress = elapsed / float(limit);
    drawprogress(progress < 1 ? progress : 1, text);
    return activeprogress().escapepressed();
}

static void noguicall(g3d_gui *) {}
static bool tabnotfull(g3d_gui *) { return false; }
static constexpr netbrowserhooks netbrowserdefaults = { noguicall, noguicall, tabnotfull, noguicall };
netbrowserhooks netbrowser = netbrowserdefaults;
static int netbrowserwired = wiretable("netbrowser", &netbrowser, &netbrowserdefaults, sizeof(netbrowser), netbrowserwiring,
                                       { WIRINGSLOT(netbrowserhooks, openlist), WIRINGSLOT(netbrowserhooks, closelist),
                                         WIRINGSLOT(netbrowserhooks, tabisfull), WIRINGSLOT(netbrowserhooks, newtab) });
