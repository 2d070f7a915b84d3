// Restart notices: a setting that only takes effect after a graphics or sound reset offers that
// reset in the apply-changes dialog, unless start-up is still reading it.
#pragma once
#include "engine/core/wiring.h"

// 2 while the command line (and a -r file) is processed, 1 while the saved configuration runs, else 0
extern int loadstage;

enum changekind
{
    changegraphics = 1,
    changesound = 2
};

// when loadstage < level: adds a pending change (description, changekind mask) and returns true
bool queuerestartnotice(const char *description, int level, int mask);

// the apply-changes dialog that collects the pending changes; installed by the interface layer
struct restartnoticehooks
{
    void (*addpendingchange)(const char *description, int mask);
    // drops the pending changes of these kinds (a reset is running)
    void (*clearpendingchanges)(int mask);
};
extern restartnoticehooks restartnoticehook;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
inline constexpr wiringneeds restartnoticehookwiring = { wiredclient, nullptr, "" };
