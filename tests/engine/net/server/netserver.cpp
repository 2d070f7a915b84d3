// The dedicated server of the network tests: the engine's server code with the netecho module.
// Server options as the real program takes them; other arguments go to the module (-P<port>).
#include "engine/net/serverhost.h"
#include "engine/core/gamemodule.h"
#include "common/fixedstring.h"
#include <cstdio>
#include <enet/enet.h>

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    servermodulename.copy("netecho");
    for(int i = 1; i < argc; i++)
        if(!parseserveroption(argv[i])) deferredoptions.add() = duplicatetext(argv[i]);
    if(enet_initialize() < 0)
    {
        puts("could not initialise enet");
        return 1;
    }
    return rundedicatedserver();
}
