#include "engine/client/programstart.h"
#include <SDL.h>
#include <cstdio>
#include <enet/enet.h>
#include "engine/client/options.h"
#include "engine/core/fatal.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include "engine/net/serverhost.h"

void startstage(const char *name)
{
    printf("%s\n", name);
    fflush(stdout);
}

void installstarthooks() { serveroptionhook = parseserveroption; }

void initsdlandnet(bool dedicated)
{
    startstage("init: sdl");
    // a dedicated server has no window and no sound: without a display SDL would take over the terminal;
    // the client handles its fatal signals itself (ownfatalsignals), so SDL installs no handler of its own
    Uint32 subsystems = dedicated ? SDL_INIT_TIMER | SDL_INIT_NOPARACHUTE
                                  : SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE;
    if(SDL_Init(subsystems) < 0) fatalerror("Unable to initialize SDL: %s", SDL_GetError());
    startstage("init: enet");
    if(enet_initialize() < 0) fatalerror("Unable to initialise network module");
}

int rundedicatedprogram()
{
    initsdlandnet(true);
    int status = rundedicatedserver();
    // freed as quit frees it, so that a leak check of the server's exit sees only what was lost
    clearidents();
    deferredoptions.deletearrays();
    SDL_Quit();
    return status;
}

int dedicatedmain(int argc, char **argv)
{
    installstarthooks();
    parsecommandline(argc, argv);
    startoption.dedicated = true;
    return rundedicatedprogram();
}
