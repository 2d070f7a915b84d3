/*
 * Sorts the program's arguments into those the engine takes, those the server hook accepts, and
 * the rest, which are kept as copies. parsecommandline first scans for a width and a height, then
 * hands each argument in turn to parseengineoption, which reads the value directly after the
 * option letter. Arguments act in order, so a script run by -r can overwrite settings made before
 * it and be overridden by those after it.
 */
#include "engine/client/options.h"
#include "engine/core/wiring.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "common/files.h"
#include "engine/client/videosettings.h"
#include "engine/core/gamemodule.h"
#include "engine/core/script.h"
#include "engine/render/restartnotice.h"

startoptions startoption;

static bool nooption(const char *) { return false; }
bool (*serveroptionhook)(const char *arg) = nooption;
static int serveroptionhookwired = wirepointer("serveroptionhook", &serveroptionhook, nooption, wiredclient);

bool parseengineoption(const char *arg, bool haswidth, bool hasheight)
{
    if(arg[0] != '-' || !arg[1]) return false;
    const char *value = arg + 2;
    switch(arg[1])
    {
        case 'a': fsaa = atoi(value); return true;
        case 'b': colorbits = atoi(value); return true;
        case 'd': startoption.dedicated = true; return true;
        case 'f':
        {
            int n = atoi(value);
            // atoi gives 0 for missing or non-numeric text too, so a bare -f turns shaders off
            // just as -f0 does. -f1 to -f3 store precision 0 to 2, and -f7 also stores 2.
            if(!n)
            {
                shaders = 0;
                shaderprecision = 0;
            }
            else
            {
                // the precision variable holds 0..2: a larger request gets the best precision
                shaders = 1;
                shaderprecision = n - 1 < 0 ? 0 : (n - 1 > 2 ? 2 : n - 1);
            }
            return true;
        }
        case 'h':
            scr_h = atoi(value);
            if(scr_h < 200) scr_h = 200;
            // Without a -w the width follows at 4:3 from the clamped height: -h600 gives 800 by
            // 600, -h100 gives 266 by 200.
            if(!haswidth) scr_w = scr_h * 4 / 3;
            return true;
        case 'k':
            printf("Adding package directory: %s\n", value);
            addsearchfolder(value);
            return true;
        case 'l':
        {
            fixedstring map(value);
            cleanpath(map.text);
            // The prefix is found anywhere in the path, so "mods/packages/base/a" becomes
            // "base/a".
            const char *packages = strstr(map.text, cleanpathcopy("packages/"));
            startoption.startmap.copy(packages ? packages + strlen("packages/") : map.text);
            return true;
        }
        case 'q':
            printf("Using home directory: %s\n", value);
            usehomefolder(value);
            return true;
        case 'r':
            runscriptfile(value[0] ? value : "init.cfg");
            startoption.writeinitconfig = true;
            return true;
        case 's': stencilbits = atoi(value); return true;
        case 't': fullscreen = atoi(value); return true;
        case 'v': vsync = atoi(value); return true;
        case 'w':
            scr_w = atoi(value);
            if(scr_w < 320) scr_w = 320;
            if(!hasheight) scr_h = scr_w * 3 / 4;
            return true;
        // Only the pointer is kept, so the argument's text has to outlive start-up, as argv does.
        case 'x': startoption.connectscript = value; return true;
        case 'z': depthbits = atoi(value); return true;
        default: return false;
    }
}

void parsecommandline(int argc, char **argv)
{
    loadstage = 2;
    bool haswidth = false, hasheight = false;
    for(int i = 1; i < argc; i++)
    {
        if(!strncmp(argv[i], "-w", 2)) haswidth = true;
        if(!strncmp(argv[i], "-h", 2)) hasheight = true;
    }
    for(int i = 1; i < argc; i++)
    {
        const char *arg = argv[i];
        if(parseengineoption(arg, haswidth, hasheight)) continue;
        if(arg[0] == '-' && serveroptionhook(arg)) continue;
        // Copied because shutdown frees this list with deletearrays.
        deferredoptions.append(duplicatetext(arg));
    }
}
