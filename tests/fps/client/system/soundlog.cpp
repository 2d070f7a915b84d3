// Test builds of the program only: every game sound the fps client asks for is also printed as
// "sound requested: <number>", so that a system test sees which sounds a game event brought.
#include <cstdio>
#include "engine/client/clientstages.h"
#include "tests/support/servicefake.h"

namespace
{
struct soundlogger : forwardservices
{
    using forwardservices::forwardservices;
    void emitsound(int n, const fvec3 *pos) override
    {
        printf("sound requested: %d\n", n);
        fflush(stdout);
        target->emitsound(n, pos);
    }
};

void (*othermakeworld)() = nullptr;

// at "init: world", after the effects stage installed the game's services, they are wrapped
void wrapservices()
{
    if(othermakeworld) othermakeworld();
    static soundlogger logger(&gameservices());
    setgameservices(&logger);
}

struct soundlogstage
{
    soundlogstage()
    {
        othermakeworld = clientstage.makeemptyworld;
        clientstage.makeemptyworld = wrapservices;
    }
} soundlogstaged;
} // namespace
