// Installs the shader system into the program's start-up stage "init: gl: effects" and the shader
// steps of the GL reset. Only the program links this file: the renderer's tests call the shader
// functions directly.
#include "engine/client/clientstages.h"
#include "engine/render/shader.h"

static void loadeffects() { loadstdshaders(); }

static struct shaderstages
{
    shaderstages()
    {
        clientstage.loadeffects = loadeffects;
        clientstage.releaseshaders = releaseshaders;
        clientstage.restoreshaders = recompileshaders;
    }
} shaderstaged;
