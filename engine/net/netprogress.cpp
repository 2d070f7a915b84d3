#include "engine/net/netprogress.h"

static void nodraw(float, const char *) {}
static bool noescape() { return false; }
netwaithooks netwait = { nodraw, noescape };

bool showwaitprogress(int elapsed, int limit, const char *text)
{
    float progress = elapsed / float(limit);
    netwait.drawprogress(progress < 1 ? progress : 1, text);
    return netwait.escapepressed();
}

static void noguicall(g3d_gui *) {}
static bool tabnotfull(g3d_gui *) { return false; }
netbrowserhooks netbrowser = { noguicall, noguicall, tabnotfull, noguicall };
