// Installs the particles into the program: after the standard shaders at "init: gl: effects", the
// frame's particle pass, the map effects tick, the map reset and the GL reset.
#include "engine/client/clientstages.h"
#include "engine/fx/particles.h"
#include "engine/render/framehooks.h"
#include "engine/world/maphooks.h"

static void (*otherloadeffects)() = nullptr;
static void (*otherreleasegl)() = nullptr;
static void (*othermapreset)() = nullptr;

static void loadparticleeffects()
{
    if(otherloadeffects) otherloadeffects();
    framehook.drawparticles = drawparticles;
    setupparticles();
}
static void releaseparticles()
{
    releaseparticlegl();
    if(otherreleasegl) otherreleasegl();
}
static void resetparticles()
{
    clearallparticles();
    if(othermapreset) othermapreset();
}

static struct particlestages
{
    particlestages()
    {
        pointparticleview();
        otherloadeffects = clientstage.loadeffects;
        clientstage.loadeffects = loadparticleeffects;
        otherreleasegl = clientstage.releasegl;
        clientstage.releasegl = releaseparticles;
        othermapreset = maphook.resetmapstate;
        maphook.resetmapstate = resetparticles;
        clientstage.tickmapeffects = tickmapeffects;
    }
} particlestaged;
