// The fps client's sound, particle, decal and light slots filled with the engine's own (linked by the program only).
#include <algorithm>
#include "engine/core/lifecycle.h"
#include "engine/client/sound.h"
#include "engine/fx/decals.h"
#include "engine/fx/dynlights.h"
#include "engine/fx/particles.h"
#include "fps/client.h"


static void fillparticleslots()
{
    fpsclienthook.emitsound = [](int n, const fvec3 *pos) { emitsound(n, pos); };
    fpsclienthook.spawntextlabel = [](const fvec3 &pos, const char *text, int kind, int fade) { spawntextlabel(pos, text, kind, fade); };
    fpsclienthook.dropownedparticles = [](physbody *owner) { dropownedparticles(owner); };
    fpsclienthook.burst = [](int kind, int count, int fade, const fvec3 &pos) { spawnburst(kind, count, fade, pos); };
    fpsclienthook.throttledburst = throttledburst;
    fpsclienthook.streak = [](const fvec3 &from, const fvec3 &to, int fade, int kind) { spawnstreak(from, to, fade, kind); };
    fpsclienthook.alongline = [](int kind, const fvec3 &from, const fvec3 &to, int fade) { spawnalongline(kind, fade, from, to); };
    fpsclienthook.explosion = spawnexplosion;
    fpsclienthook.meter = [](const fvec3 &pos, float value, int kind, int fade) { spawnprogressbar(pos, value, kind, fade); };
    fpsclienthook.light = spawndynlight;
    fpsclienthook.decal = [](int kind, const fvec3 &pos, const fvec3 &normal, float radius, const fvec3 &colour)
    {
        const uint8_t c[3] = { (uint8_t)std::clamp(colour.x, 0.0f, 255.0f), (uint8_t)std::clamp(colour.y, 0.0f, 255.0f),
                               (uint8_t)std::clamp(colour.z, 0.0f, 255.0f) };
        placedecal(kind, pos, normal, radius, c, 0);
    };
}

// the hooks are filled once the program runs, not at static initialisation, whose order is open
static struct fpseffectstages
{
    fpseffectstages()
    {
        addlistener(lifeloadeffects, "fpseffects", fillparticleslots);
    }
} fpseffectsstaged;
