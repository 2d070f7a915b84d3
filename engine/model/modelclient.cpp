// The client's side of the models: skins come from the texture table once GL is up (a dedicated
// server has none and keeps the headless records), shaders from the shader table, and the models
// take their steps in the GL reset and at shutdown.
#include "engine/model/model.h"
#include "engine/model/modelhooks.h"
#include "engine/client/clientstages.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/render/shader.h"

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
    if(otherreleasegl) otherreleasegl();
}

struct installer
{
    installer()
    {
        modelhook.texture = clienttexture;
        modelhook.fallbacktexture = clientfallback;
        // skins and mdlshader name their shaders from the shader table
        modelhook.findshader = findshader;
        modelhook.findshader = findshader;
        othershutdown = clientstage.shutdown;
        clientstage.shutdown = shutdownmodels;
        otherreleasegl = clientstage.releasegl;
        clientstage.releasegl = releasemodelgl;
    }
} install;
}
