// Installs the particles into the program: after the standard shaders at "init: gl: effects", the
// frame's particle pass, the map effects tick, the map reset and the GL reset.
#include "engine/client/clientstages.h"
#include "engine/fx/particles.h"
#include "engine/fx/watersettings.h"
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

// the fountain style sprays in the map's water colour
static int mapwatercolour()
{
    uint8_t c[3];
    currentwatercolour(c);
    return c[0] << 16 | c[1] << 8 | c[2];
}

static struct particlestages
{
    particlestages()
    {
        particlehook.watercolour = mapwatercolour;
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
