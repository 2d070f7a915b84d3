// A dedicated fps server built from the engine's server code and the fps module, for the system
// tests, on a port of their choosing (-P<port>, so parallel runs never meet); takes the program's options.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <enet/enet.h>
#include "common/fixedstring.h"
#include "engine/core/gamemodule.h"
#include "engine/net/serverhost.h"
#include "fps/server.h"

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    for(int i = 1; i < argc; i++)
    {
        if(!strcmp(argv[i], "-d")) continue;
        if(!strncmp(argv[i], "-P", 2))
        {
            fpsgameport = atoi(argv[i] + 2);
            continue;
        }
        if(!parseserveroption(argv[i])) deferredoptions.add() = duplicatetext(argv[i]);
    }
    if(enet_initialize() < 0)
    {
        puts("could not initialise enet");
        return 1;
    }
    return rundedicatedserver();
}
