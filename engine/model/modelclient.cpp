// The client's side of the models: skins come from the texture table once GL is up (a dedicated
// server has none and keeps the headless records), shaders from the shader table, and the models
// take their steps in the GL reset and at shutdown.
#include "engine/model/model.h"
#include "engine/core/lifecycle.h"
#include "engine/model/modelhooks.h"
#include "engine/model/mapmodels.h"
#include "engine/model/modeldraw.h"
#include "engine/model/modelbatch.h"
#include "engine/model/modelinstance.h"
#include "engine/edit/lightsampling.h"
#include "engine/fx/dynlights.h"
#include "engine/render/cubemaps.h"
#include "engine/render/framehooks.h"
#include "engine/render/glcaps.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/world/entities.h"

namespace
{
texrecord *clienttexture(const char *path, int clamp, bool mipmap, bool msg)
{
    if(!fallbacktexture) return headlesstexture(path, clamp, mipmap, msg);
    return texturebyname(path, clamp, mipmap, msg);
}
texrecord *clientfallback() { return fallbacktexture ? fallbacktexture : headlessfallbacktexture(); }
// mdlenvmap and the per-format envmap commands: the named cube map from the texture table, with its
// message when it cannot be loaded; none before GL is up
texrecord *clientenvmap(const char *name) { return fallbacktexture ? loadenvcubemap(name, true, true) : nullptr; }

void shutdownmodels() { freeallmodels(); }
void releasemodelgl()
{
    resetmodelgl();
    forgetmodellightsetup();
    releasenomaskstexture();
}

void deletemodelbuffers(int count, const unsigned *names)
{
    if(glfn.deletebuffers) glfn.deletebuffers(count, names);
}

// one map-model instance of a table row, in the entity's light
void drawmapmodel(worldentity *e, int index, int animcode, const fvec3 &pos, float yaw, float pitch, int flags, int basetime)
{
    mapmodelentry *row = mapmodelat(index);
    if(!row || !row->name[0]) return;
    if(!row->loaded && !acquiremodel(row->name, index)) return;
    instancelight light;
    if(e)
    {
        light.colour = e->lightcolour;
        light.direction = e->lightdir;
    }
    drawmodelinstance(&light, row->name, animcode, pos, yaw, pitch, flags, nullptr, nullptr, basetime, 0);
}

// an open batch is drawn before a model it holds goes away
void flushopenbatch()
{
    if(modelbatchcount >= 0) flushmodelbatches();
}

void bakedlight(const fvec3 &p, fvec3 &colour, fvec3 &direction, float minimum)
{
    sumlightat(p, colour, direction, nullptr, minimum);
}

struct installer
{
    installer()
    {
        modelhook.texture = clienttexture;
        modelhook.fallbacktexture = clientfallback;
        modelhook.envmap = clientenvmap;
        // skins and mdlshader name their shaders from the shader table
        modelhook.findshader = findshader;
        modelhook.deletebuffers = deletemodelbuffers;
        installmodeldrawing();
        framehook.drawmapmodel = drawmapmodel;
        framehook.openmodelbatch = openmodelbatch;
        framehook.attachmodelquery = attachmodelquery;
        framehook.flushmodelquery = flushmodelquery;
        framehook.flushmodelbatches = flushmodelbatches;
        modelhook.flushbatch = flushopenbatch;
        modelhook.sumlightat = bakedlight;
        modelhook.sumdynlightsat = sumdynlightsat;
        addlistener(lifeshutdown, "models", shutdownmodels);
        addlistener(lifereleasegl, "models", releasemodelgl);
    }
} install;
} // namespace
