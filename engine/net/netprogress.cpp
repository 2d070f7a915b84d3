#include "engine/net/netprogress.h"

static void nodraw(float, const char *) {}
static bool noescape() { return false; }
netwaithooks netwait = { nodraw, noescape };

static void noguicall(g3d_gui *) {}
static bool tabnotfull(g3d_gui *) { return false; }
netbrowserhooks netbrowser = { noguicall, noguicall, tabnotfull, noguicall };
