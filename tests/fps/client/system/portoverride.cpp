// Test builds of the program only: the fps game port from QM_TEST_GAMEPORT, so that system tests run
// their own server and client on a free port instead of the shared default one.
#include <cstdlib>
#include "fps/server.h"

static struct portoverride
{
    portoverride()
    {
        const char *port = getenv("QM_TEST_GAMEPORT");
        if(port && atoi(port) > 0 && atoi(port) < 65535) fpsgameport = atoi(port);
    }
} portoverridden;
