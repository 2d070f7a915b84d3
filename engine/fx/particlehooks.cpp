// Installs the particles into the program: after the standard shaders at "init: gl: effects", the
// frame's particle pass, the map effects tick, the map reset and the GL reset.
#include "engine/client/clientstages.h"
#include "engine/core/lifecycle.h"
#include "engine/fx/particles.h"
#include "engine/render/framehooks.h"

static void loadparticleeffects()
{
    framehook.drawparticles = drawparticles;
    setupparticles();
}
static void releaseparticles() { releaseparticlegl(); }
static void resetparticles() { clearallparticles(); }

static struct particlestages
{
    particlestages()
    {
        pointparticleview();
        addlistener(lifeloadeffects, "particles", loadparticleeffects);
        addlistener(lifereleasegl, "particles", releaseparticles);
        addlistener(lifemapreset, "particles", resetparticles);
        clientstage.tickmapeffects = tickmapeffects;
    }
} particlestaged;
