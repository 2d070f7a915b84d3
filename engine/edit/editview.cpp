// The editor's slots in the windowed program: the view check against the frame's frustum and key repeat
// while editing, the geometry rebuild after an edit.
#include "engine/edit/selection.h"
#include "engine/render/culling.h"
#include "engine/render/geombuild.h"
#include "engine/render/geomchunk.h"
#include "engine/render/geomhooks.h"
#include "engine/client/mainloop.h"

namespace
{
bool outsidefrustum(const fvec3 &centre, float radius) { return spherevisibility(radius, centre) == culloutside; }
// chunks for the regions the edit left without, and material quads for the chunks that are new
void buildchanged()
{
    int first = allchunks.length();
    buildgeomchunks();
    geomhook.prepmaterialquads(first, allchunks.length());
    geomhook.resetoffscreenfx();
    refreshallchunkbounds(true);
}
struct editviewinstaller
{
    editviewinstaller()
    {
        edithook.outsideview = outsidefrustum;
        edithook.keyrepeat = togglekeyrepeat;
        edithook.buildchanged = buildchanged;
    }
} installer;
}
