// Installs dynamic lights, material surfaces and grass into the frame's and the geometry builder's
// tables at the start-up stage "init: gl: effects".
#include "engine/client/clientstages.h"
#include "engine/fx/dynlights.h"
#include "engine/render/framehooks.h"
#include "engine/render/shaderparams.h"

namespace
{
int bindchunklights(geomchunk *chunk, const int origin[3])
{
    dynlightparam params[3 * maxchunkdynlights];
    int lights = 0, n = dynlightparams(chunk, origin, params, lights);
    for(int i = 0; i < n; i++) queueshaderenvv(params[i].name, params[i].pixel, params[i].index, params[i].value);
    return lights;
}

void (*othereffects)() = nullptr;
void loadeffects()
{
    if(othereffects) othereffects();
    framehook.agedynlights = agedynlights;
    framehook.collectvisiblelights = collectvisiblelights;
    framehook.assignvalights = assignvalights;
    framehook.bindvalights = bindchunklights;
}
struct installer
{
    installer()
    {
        othereffects = clientstage.loadeffects;
        clientstage.loadeffects = loadeffects;
    }
} installed;
}
