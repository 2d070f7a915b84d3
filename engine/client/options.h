// The program's command line: engine options are stored straight into their settings (no range
// checks, no change hooks); server options go to the server's parser; the rest waits in
// deferredoptions for the game module.
#pragma once
#include "common/fixedstring.h"

struct startoptions
{
    bool dedicated = false;              // -d
    bool writeinitconfig = false;        // -r was given: "init.cfg" is written at quit
    fixedstring startmap;                // -l, cleaned, without a leading "packages/" part
    const char *connectscript = nullptr; // -x: run once the local connection is made
};
extern startoptions startoption;

// offered every option the engine does not take; the default takes none
extern bool (*serveroptionhook)(const char *arg);

// reads every argument in order (loadstage is 2 throughout)
void parsecommandline(int argc, char **argv);
// one argument; haswidth / hasheight: whether any argument of the command line begins with -w / -h.
// false when the engine does not take it
bool parseengineoption(const char *arg, bool haswidth, bool hasheight);
