// Installs the shader system into the program's start-up stage "init: gl: effects", the shader
// steps of the GL reset and the frame's post-process step. Only the program links this file: the
// renderer's tests call the shader functions directly.
#include "engine/client/clientstages.h"
#include "engine/render/framehooks.h"
#include "engine/render/postprocess.h"
#include "engine/render/shader.h"

// the frame's table is filled here rather than at static initialisation, whose order across files is open
static void (*othereffects)() = nullptr;
static void loadeffects()
{
    if(othereffects) othereffects();
    framehook.fullscreenshaderpass = fullscreenshaderpass;
    loadstdshaders();
}

static struct shaderstages
{
    shaderstages()
    {
        othereffects = clientstage.loadeffects;
        clientstage.loadeffects = loadeffects;
        clientstage.releaseshaders = releaseshaders;
        clientstage.restoreshaders = recompileshaders;
    }
} shaderstaged;
