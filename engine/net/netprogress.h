// The network layer's waits on the progress service (engine/core/progress.h), and the hooks it calls
// upward into the windowed client: the list and tab calls of the server-browser window. The defaults
// never report a full tab, which is right for a dedicated server and tests.
#pragma once
#include "engine/core/wiring.h"

struct g3d_gui;

// a wait's progress screen, elapsed of limit ms (a full bar past it); true when Escape was pressed;
// called every 250 ms at most
bool showwaitprogress(int elapsed, int limit, const char *text);

// the GUI calls listservergui needs around the game module's column slots; gui is the g3d_gui
// the server menu passes through, handed on untouched
struct netbrowserhooks
{
    void (*openlist)(g3d_gui *gui);
    void (*closelist)(g3d_gui *gui);
    // true when the current tab has no room for another row
    bool (*tabisfull)(g3d_gui *gui);
    // starts a new tab for the next page of servers
    void (*newtab)(g3d_gui *gui);
};
extern netbrowserhooks netbrowser;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
// (the dedicated server shows no server list)
inline constexpr wiringneeds netbrowserwiring = { wiredclient, nullptr, "" };
