// Installs dynamic lights, material surfaces, grass and water into the frame's and the geometry builder's
// tables at the start-up stage "init: gl: effects".
#include "engine/core/lifecycle.h"
#include "engine/fx/dynlights.h"
#include "engine/fx/grass.h"
#include "engine/fx/materialdraw.h"
#include "engine/fx/materials.h"
#include "engine/fx/waterslots.h"
#include "engine/fx/watertargets.h"
#include "engine/render/geomchunk.h"
#include "engine/render/geomhooks.h"
#include "engine/render/geompass.h"
#include "engine/render/glcaps.h"
#include "engine/render/framehooks.h"
#include "engine/render/shaderparams.h"

namespace
{
// Fills a local array through dynlightparams, queues each entry it reported as a shader parameter,
// and hands back the light count, which is separate from the parameter count n.
int bindchunklights(geomchunk *chunk, const int origin[3])
{
    // Room for three parameters per light at the maximum number of lights; dynlightparams must
    // stay within that.
    dynlightparam params[3 * maxchunkdynlights];
    int lights = 0, n = dynlightparams(chunk, origin, params, lights);
    for(int i = 0; i < n; i++) queueshaderenvv(params[i].name, params[i].pixel, params[i].index, params[i].value);
    return lights;
}

void loadeffects()
{
    framehook.agedynlights = agedynlights;
    framehook.collectvisiblelights = collectvisiblelights;
    framehook.assignvalights = assignvalights;
    framehook.bindvalights = bindchunklights;
    framehook.drawmaterialquads = drawmaterialquads;
    framehook.drawgrasspass = drawgrasspass;
    geombufferhook.freegrasscache = freegrasscache;
    geomhook.cubematerialquads = cubematerialquads;
    geomhook.mergematerialquads = mergematerialquads;
    geomhook.prepmaterialquads = prepmaterialquads;
    // The lambda reads glhascubemap at each call, so a value set after this stage still counts;
    // copying it here would freeze it.
    materialhook.hascubemap = [] { return glhascubemap; };
    materialhook.preparecaustics = preparecaustics;
    framehook.gatherwatersurfaces = gatherwatersurfaces;
    framehook.drawreflectiontargets = drawreflectiontargets;
    framehook.drawwatersurfaces = drawwatersurfaces;
    // Also read at call time rather than copied once.
    framehook.reflectionslots = [] { return claimedslots; };
    drawlavatophook = drawlavasurface;
    installwatertargets();
}

// the water's textures go with the GL context and with the map
void releasewater() { freewaterbuffers(); }
void resetwater() { freewaterbuffers(); }
struct installer
{
    // Runs during static initialisation and only registers callbacks; the tables are filled later,
    // when the stage is reached.
    installer()
    {
        addlistener(lifeloadeffects, "surfaces", loadeffects);
        addlistener(lifereleasegl, "surfaces", releasewater);
        addlistener(lifemapreset, "surfaces", resetwater);
    }
} installed;
} // namespace
