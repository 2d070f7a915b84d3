// The editor's slots in the windowed program: the view check against the frame's frustum and key repeat
// while editing, the geometry rebuild after an edit, the world point under the crosshair,
// the edit cursor and the selection count of the frame.
#include "engine/edit/selection.h"
#include "engine/core/lifecycle.h"
#include "engine/edit/editcursor.h"
#include "engine/render/framehooks.h"
#include "engine/render/camera.h"
#include "engine/render/culling.h"
#include "engine/render/geombuild.h"
#include "engine/render/geomchunk.h"
#include "engine/render/geomhooks.h"
#include "engine/client/mainloop.h"

namespace
{
bool outsidefrustum(const fvec3 &centre, float radius) { return spherevisibility(radius, centre) == culloutside; }
int cellcount() { return selcellcount; }
fvec3 crosshairpoint() { return worldpos; }
// chunks for the regions the edit left without, and material quads for the chunks that are new
void buildchanged()
{
    int first = allchunks.length();
    buildgeomchunks();
    geomhook.prepmaterialquads(first, allchunks.length());
    geomhook.resetoffscreenfx();
    refreshallchunkbounds(true);
}
} // namespace
// the texture browser's slots (texturebrowser.cpp)
void installtexturebrowser();
namespace
{
// filled at start-up ("init: gl: effects"), not at static initialisation, whose order across files is open
void installeditview()
{
    edithook.outsideview = outsidefrustum;
    edithook.keyrepeat = togglekeyrepeat;
    edithook.buildchanged = buildchanged;
    edithook.crosshairpoint = crosshairpoint;
    framehook.updateeditcursor = updateeditcursor;
    framehook.selectioncellcount = cellcount;
    installtexturebrowser();
}
struct editviewinstaller
{
    editviewinstaller() { addlistener(lifeloadeffects, "editview", installeditview); }
} installer;
} // namespace
