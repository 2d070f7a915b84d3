/*
 * Keeps the editor's selection and edit mode consistent as commands and script variables change
 * them. Setting dragging, moving, hmapedit or gridpower runs a callback that copies cursor state
 * into the selection, refuses the change or cancels the selection. Mode switches, grid changes and
 * resets all go through cubecancel, which also forces a new undo snapshot. Whatever needs a window
 * or a player is asked through edithook, whose defaults let the same code run headless.
 */
#include "engine/edit/selection.h"
#include "engine/world/maphooks.h"
#include "engine/world/octree.h"
#include "engine/world/entities.h"
#include "engine/world/bodies.h"
#include "engine/world/placement.h"
#include "engine/core/gamemodule.h"
#include "engine/core/keys.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/core/console.h"
#include <cstdlib>

cubeselection editselection = {}, undoselection = {};
bool selectionactive = false;
// A negative cursorcorner means there is no cursor cell to start a drag from.
int cursorface = 0, cursorcell[3] = { 0, 0, 0 }, cursorcorner[3] = { -1, -1, -1 };
int dragstartcell[3] = { 0, 0, 0 }, dragstartcorner[3] = { 0, 0, 0 };
int gridstep = 8, selcellcount = 0;
int heightmapface = 0;
bool heightmapfacevalid = false;

namespace
{
// Never reports the selection as out of view, so without a window editguard refuses on edit mode
// alone.
bool noview(const fvec3 &, float) { return false; }
physbody *noplayer() { return activegameclient ? (physbody *)activegameclient->dynentbyindex(0) : nullptr; }
void norepeat(bool) {}
void maplighting() { maphook.refreshlighting(); }
void nobuild() {}
fvec3 playerpoint()
{
    physbody *p = noplayer();
    return p ? p->pos : fvec3();
}
int noslots() { return 0; }
const edithooks defaultedithooks = { noview, noplayer, norepeat, maplighting, nobuild, playerpoint, noslots, playerpoint };

void draggingchanged();
void movingchanged();
void hmapeditchanged() { heightmapface = editselection.orient; }
bool editingnow() { return ineditmode; }
// The comma expression installs the hook during static initialisation; the stored 0 has no use of
// its own.
int keyhookinstalled = (keyhook.editing = editingnow, 0);
} // namespace

edithooks edithook = defaultedithooks;
static int edithookwired =
    wiretable("edithook", &edithook, &defaultedithooks, sizeof(edithook), edithookwiring,
              { WIRINGSLOT(edithooks, outsideview), WIRINGSLOT(edithooks, localplayer), WIRINGSLOT(edithooks, keyrepeat),
                WIRINGSLOT(edithooks, refreshlighting), WIRINGSLOT(edithooks, buildchanged),
                WIRINGSLOT(edithooks, crosshairpoint), WIRINGSLOT(edithooks, slotcount), WIRINGSLOT(edithooks, menuorigin) });
void resetedithooks() { edithook = defaultedithooks; }

int dragging = registerintvar("dragging", 0, 0, 1, &dragging, draggingchanged, 0);
int moving = registerintvar("moving", 0, 0, 1, &moving, movingchanged, 0);
// The default power 3 agrees with gridstep's initial 8 (1 << 3).
int gridpower = registerintvar("gridpower", 0, 3, 12, &gridpower, updategridstep, 0);
int passthroughsel = registerintvar("passthroughsel", 0, 0, 1, &passthroughsel, nullptr, 0);
// The range is empty (minimum 1, maximum 0); switcheditmode writes the value directly.
int editingvar = registerintvar("editing", 1, 0, 0, &editingvar, nullptr, 0);
int selectcorners = registerintvar("selectcorners", 0, 0, 1, &selectcorners, nullptr, 0);
int hmapedit = registerintvar("hmapedit", 0, 0, 1, &hmapedit, hmapeditchanged, 0);
int gridlookup = registerintvar("gridlookup", 0, 0, 1, &gridlookup, nullptr, 0);
int passthroughcube = registerintvar("passthroughcube", 0, 1, 1, &passthroughcube, nullptr, 0);
int selectionsurf = registerintvar("selectionsurf", 0, 0, 1, &selectionsurf, nullptr, 0);

// The corner fields are not compared, so two different corner picks on one box count as the same.
// An orient of -1, as forcenextundo sets, matches no real face.
bool samebox(const cubeselection &a, const cubeselection &b)
{
    for(int i = 0; i < 3; i++)
        if(a.origin[i] != b.origin[i] || a.size[i] != b.size[i]) return false;
    return a.grid == b.grid && a.orient == b.orient;
}

void wholeface(cubeselection &sel)
{
    int d = orientdim(sel.orient);
    sel.cx = sel.cy = 0;
    // Lengths are in half cells: 3 cells along the row axis give 6.
    sel.cxs = 2 * sel.size[rowaxis(d)];
    sel.cys = 2 * sel.size[colaxis(d)];
}

namespace
{
void draggingchanged()
{
    if(!dragging || cursorcorner[0] < 0) return;
    for(int i = 0; i < 3; i++)
    {
        dragstartcell[i] = cursorcell[i];
        dragstartcorner[i] = cursorcorner[i];
    }
    // The drag fixes the grid here, and updategridstep leaves gridstep alone until dragging ends.
    editselection.grid = gridstep;
    editselection.orient = cursorface;
}

void movingchanged()
{
    if(!moving) return;
    const cubeselection &s = editselection;
    for(int i = 0; i < 3; i++)
    {
        // The added 1 makes the inclusive comparison work for cell corners. With origin 64, size 2
        // and grid 8, cells 64 and 72 pass, while 56 (57) and 80 (81) cancel the move.
        int p = cursorcell[i] + 1;
        if(p < s.origin[i] || p > s.origin[i] + s.size[i] * s.grid)
        {
            moving = 0;
            return;
        }
    }
    selectionactive = false;
}
} // namespace

void updategridstep()
{
    // A drag in progress measures in the current step, so a new gridpower takes no effect on
    // gridstep during it.
    if(dragging) return;
    gridstep = 1 << gridpower;
    // Keeps the step below the world's edge: in a world of span 4096, power 12 gives 2048.
    if(gridstep >= worldspan) gridstep = worldspan / 2;
    cancelsel();
}

void cubecancel()
{
    // Plain assignments, so the variables' change callbacks do not run.
    passthroughsel = hmapedit = dragging = moving = 0;
    selectionactive = false;
    // Without this, selecting the same box again could pass for a continuation of the earlier
    // edit.
    forcenextundo();
}

void cancelsel()
{
    cubecancel();
    entcancel();
}

bool editguard(bool skipview)
{
    if(!ineditmode)
    {
        consolemsg(linekinderror, "operation only allowed in edit mode");
        return true;
    }
    // Selected entities lift the view test, since the cell box is then not what the command is
    // judged by.
    if(!skipview && !entselection.count)
    {
        const cubeselection &s = editselection;
        fvec3 centre, half;
        for(int i = 0; i < 3; i++) half[i] = s.size[i] * s.grid * 0.5f;
        centre = fvec3(s.origin[0] + half[0], s.origin[1] + half[1], s.origin[2] + half[2]);
        // The radius is the largest half extent: 4 by 2 by 2 cells of grid 8 have halves 16, 8, 8
        // and radius 16.
        float radius = half[0] > half[1] ? half[0] : half[1];
        if(half[2] > radius) radius = half[2];
        if(edithook.outsideview(centre, radius))
        {
            consolemsg(linekinderror, "selection not in view");
            return true;
        }
    }
    return false;
}

void switcheditmode(bool quiet)
{
    physbody *player = edithook.localplayer();
    // A body in any other state refuses the switch, in both directions.
    if(player && player->lifestate != bodyalive && player->lifestate != bodydead && player->lifestate != bodyediting) return;
    if(ineditmode)
    {
        ineditmode = false;
        if(player)
        {
            // Gives back the state stored on entry. The position is lowered by the eye level
            // before placeinworld gets the body.
            player->lifestate = player->savedstate;
            player->pos.z -= player->eyelevel;
            placeinworld(player, false);
        }
    }
    else
    {
        // Permission is asked on entry only, and before any state changes, so a refusal leaves
        // everything as it was.
        if(activeclientcom && !activeclientcom->editswitchpermitted()) return;
        ineditmode = true;
        if(activegameclient) activegameclient->clearplaystate();
        if(player)
        {
            // Must be saved before the next line overwrites it, as leaving restores from it.
            player->savedstate = player->lifestate;
            player->lifestate = bodyediting;
        }
    }
    cubecancel();
    entcancel();
    edithook.keyrepeat(ineditmode);
    entediting = editingvar = ineditmode ? 1 : 0;
    if(intvarvalue("fullbright")) edithook.refreshlighting();
    if(!quiet && activeclientcom) activeclientcom->editmodeswitched();
}

namespace
{
// leaves under the half-open box lo..hi
int countleaves(const octcube *cells, const int origin[3], int size, const int lo[3], const int hi[3])
{
    int n = 0;
    for(int i = 0; i < 8; i++)
    {
        int o[3] = { origin[0] + (i & 1 ? size : 0), origin[1] + (i & 2 ? size : 0), origin[2] + (i & 4 ? size : 0) };
        bool overlap = true;
        // The test is half-open: a cube spanning 0 to 8 does not touch a box starting at 8.
        for(int k = 0; k < 3 && overlap; k++) overlap = o[k] < hi[k] && o[k] + size > lo[k];
        if(!overlap) continue;
        // A leaf counts once however small the part inside the box, so a box within one large leaf
        // gives 1.
        if(cells[i].children) n += countleaves(cells[i].children, o, size / 2, lo, hi);
        else n++;
    }
    return n;
}
} // namespace

int countselectedcells(const cubeselection &sel)
{
    if(!octroot) return 0;
    int lo[3], hi[3], origin[3] = { 0, 0, 0 };
    for(int i = 0; i < 3; i++)
    {
        lo[i] = sel.origin[i];
        hi[i] = sel.origin[i] + sel.size[i] * sel.grid;
    }
    // The root array holds the eight top cubes, each half the world's span.
    return countleaves(octroot, origin, worldspan / 2, lo, hi);
}

void resetselection()
{
    cancelsel();
    editselection = cubeselection();
    forcenextundo();
}

namespace
{
void edittogglecmd() { switcheditmode(false); }
void havesel() { setresultint(selectionactive ? selcellcount : 0); }

void reorient()
{
    editselection.orient = cursorface;
    // The row and column axes depend on the face, so the old corner fields would measure along the
    // wrong axes.
    wholeface(editselection);
}

void selextend()
{
    if(editguard(true)) return;
    cubeselection &s = editselection;
    for(int i = 0; i < 3; i++)
    {
        if(cursorcell[i] < s.origin[i])
        {
            // Uses the old origin, so it must come before the move. With origin 64, grid 8 and
            // cursor 40, 3 cells are added and the high end stays in place.
            s.size[i] += (s.origin[i] - cursorcell[i]) / s.grid;
            s.origin[i] = cursorcell[i];
        }
        else if(cursorcell[i] >= s.origin[i] + s.size[i] * s.grid) s.size[i] = (cursorcell[i] - s.origin[i]) / s.grid + 1;
    }
}

void pushsel(int *dir)
{
    // The view test is skipped during a move, when the box may be carried out of sight.
    if(editguard(moving != 0)) return;
    int d = orientdim(cursorface);
    // Odd faces reverse the sign: with dir 1, face 4 moves the box up z by one grid step and face
    // 5 moves it down.
    int step = orientside(cursorface) ? -*dir : *dir;
    editselection.origin[d] += step * editselection.grid;
    if(selectionsurf == 1)
    {
        physbody *p = edithook.localplayer();
        // The player travels the same distance, keeping its place relative to the box.
        if(p) p->pos[d] += step * editselection.grid;
    }
}
} // namespace

COMMANDCLASS(cmd_edittoggle, "edittoggle", edittogglecmd, "")
COMMANDCLASS(cmd_havesel, "havesel", havesel, "")
static int cancelselreg = registercommand("cancelsel", cancelsel, "");
static int cubecancelreg = registercommand("cubecancel", cubecancel, "");
static int entcancelreg = registercommand("entcancel", entcancel, "");
static int reorientreg = registercommand("reorient", reorient, "");
static int selextendreg = registercommand("selextend", selextend, "");
static int pushselreg = registercommand("pushsel", pushsel, "i");

void rayaxisplanehit(const fvec3 &anchor, const fvec3 &ray, int axis, float plane, fvec3 &handle, fvec3 &result, bool first)
{
    physbody *p = edithook.localplayer();
    fvec3 from = p ? p->pos : fvec3(0, 0, 0);
    if(ray[axis] == 0) return;
    // Ray lengths until the plane is reached: from height 100 to plane 0 with a ray z of -0.5, t
    // is 200.
    float t = (plane - from[axis]) / ray[axis];
    result = from + ray * t;
    // The first call stores how far the hit lies from the anchor, so its result is the anchor
    // itself. Later calls must pass the same handle back, and the grabbed point then follows the
    // ray without a jump.
    if(first) handle = result - anchor;
    result -= handle;
}
