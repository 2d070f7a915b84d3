// The client's side of the models: skins come from the texture table once GL is up (a dedicated
// server has none and keeps the headless records), shaders from the shader table, and the models
// take their steps in the GL reset and at shutdown.
#include "engine/model/model.h"
#include "engine/model/modelhooks.h"
#include "engine/client/clientstages.h"
#include "engine/model/mapmodels.h"
#include "engine/model/modeldraw.h"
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

void (*othershutdown)() = nullptr;
void shutdownmodels()
{
    freeallmodels();
    if(othershutdown) othershutdown();
}
void (*otherreleasegl)() = nullptr;
void releasemodelgl()
{
    resetmodelgl();
    forgetmodellightsetup();
    if(otherreleasegl) otherreleasegl();
}

void deletemodelbuffers(int count, const unsigned *names)
{
    if(glfn.deletebuffers) glfn.deletebuffers(count, names);
}

// one map-model instance: the row's model in a batch of its own, in the entity's light
void drawmapmodel(worldentity *e, int index, int animcode, const fvec3 &pos, float yaw, float pitch, int, int basetime)
{
    mapmodelentry *row = mapmodelat(index);
    if(!row) return;
    model *m = row->loaded ? row->loaded : acquiremodel(row->name, index);
    if(!m) return;
    fvec3 colour = e ? e->lightcolour : fvec3(1, 1, 1), dir = e ? e->lightdir : fvec3(0, 0, 1);
    m->beginbatchdraw();
    m->drawposed(animcode, 0, basetime, pos, yaw, pitch, nullptr, nullptr, colour, dir);
    m->endbatchdraw();
}

struct installer
{
    installer()
    {
        modelhook.texture = clienttexture;
        modelhook.fallbacktexture = clientfallback;
        // skins and mdlshader name their shaders from the shader table
        modelhook.findshader = findshader;
        modelhook.deletebuffers = deletemodelbuffers;
        installmodeldrawing();
        framehook.drawmapmodel = drawmapmodel;
        othershutdown = clientstage.shutdown;
        clientstage.shutdown = shutdownmodels;
        otherreleasegl = clientstage.releasegl;
        clientstage.releasegl = releasemodelgl;
    }
} install;
}
