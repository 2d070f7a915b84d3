// Test-only switch of a test program: with QM_TEST_FAILFBO in the environment no framebuffer object is
// ever complete, so every render target is marked unusable and its effect goes without it.
#include <cstdlib>
#include <cstring>
#include "engine/render/glcaps.h"

static void *(*realprocaddress)(const char *) = nullptr;
static GLenum APIENTRY incomplete(GLenum) { return GL_FRAMEBUFFER_UNSUPPORTED_EXT; }
static void *failingprocaddress(const char *name)
{
    if(!strcmp(name, "glCheckFramebufferStatusEXT")) return (void *)incomplete;
    return realprocaddress(name);
}
static struct failfbo
{
    failfbo()
    {
        if(!getenv("QM_TEST_FAILFBO")) return;
        realprocaddress = glprobe.procaddress;
        glprobe.procaddress = failingprocaddress;
    }
} failing;
