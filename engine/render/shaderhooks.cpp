// Installs the shader system into the program's start-up stage "init: gl: effects", the shader
// steps of the GL reset and the frame's post-process step. Only the program links this file: the
// renderer's tests call the shader functions directly.
#include "engine/core/lifecycle.h"
#include "engine/render/framehooks.h"
#include "engine/render/postprocess.h"
#include "engine/render/shader.h"

// the frame's table is filled here rather than at static initialisation, whose order across files is open
static void loadeffects()
{
    framehook.fullscreenshaderpass = fullscreenshaderpass;
    loadstdshaders();
}

static struct shaderstages
{
    shaderstages()
    {
        addlistener(lifeloadeffects, "shaders", loadeffects);
        addlistener(lifereleasegl, "shaders", releaseshaders);
        addlistener(liferestoregl, "shaders", recompileshaders);
    }
} shaderstaged;
