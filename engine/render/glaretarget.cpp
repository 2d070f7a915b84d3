// The glare pass's render target: the glowing scene (drawglarescene) blurred, installed into the
// frame's table at "init: gl: effects".
#include "engine/core/lifecycle.h"
#include "engine/render/framehooks.h"
#include "engine/render/renderframe.h"
#include "engine/render/rendertarget.h"

namespace
{
struct glaretexture : rendertarget
{
    bool rendercontent() override
    {
        drawglarescene();
        return true;
    }
};
glaretexture glaretarget;

// The one size is passed as both width and height, which keeps the target square.
void updateglare(int size, int radius, float sigma) { updatetarget(glaretarget, size, size, radius, sigma); }
unsigned glaretex(int &w, int &h, bool &rect)
{
    w = glaretarget.vieww;
    h = glaretarget.viewh;
    rect = glaretarget.target == GL_TEXTURE_RECTANGLE_ARB;
    // An unusable target gives texture 0, yet w, h and rect have already been written, so a caller
    // must test the returned name before it relies on them.
    return glaretarget.unusable ? 0 : glaretarget.rendertex;
}
void releaseglare() { releasetarget(glaretarget); }

void installglare()
{
    framehook.updateglaretarget = updateglare;
    framehook.glaretexture = glaretex;
    framehook.releaseglaretarget = releaseglare;
}
// The constructor runs during static initialisation and just registers listeners; the frame's
// table is filled later, when lifeloadeffects is raised.
struct installer
{
    installer()
    {
        addlistener(lifeloadeffects, "glare", installglare);
        addlistener(lifereleasegl, "glare", releaseglare);
    }
} installed;
} // namespace
