// Test builds of the program only: every game sound the fps client asks for is also printed as
// "sound requested: <number>", so that a system test sees which sounds a game event brought.
#include <cstdio>
#include "engine/client/clientstages.h"
#include "fps/client.h"

static void (*playsound)(int, const fvec3 *) = nullptr;
static void (*othermakeworld)() = nullptr;

static void loggedsound(int n, const fvec3 *pos)
{
    printf("sound requested: %d\n", n);
    fflush(stdout);
    if(playsound) playsound(n, pos);
}

// at "init: world", after the effects stage filled the game's sound slot, the slot is wrapped
static void wrapsoundslot()
{
    if(othermakeworld) othermakeworld();
    if(fpsclienthook.emitsound != loggedsound)
    {
        playsound = fpsclienthook.emitsound;
        fpsclienthook.emitsound = loggedsound;
    }
}

static struct soundlogstage
{
    soundlogstage()
    {
        othermakeworld = clientstage.makeemptyworld;
        clientstage.makeemptyworld = wrapsoundslot;
    }
} soundlogstaged;
