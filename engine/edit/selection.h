// The map editor's edit mode and cell selection: the selection record, its one local instance, the cursor
// state the frame's edit cursor fills, the selection commands and the guard every editing command calls
// first. Headless: the view check and the local player reach the windowed layers through edithook.
#pragma once
#include "engine/core/wiring.h"
#include "common/geom.h"

struct physbody;

// a box of grid cells with the face it was picked on and a corner sub-selection of that face
struct cubeselection
{
    int corner;    // corner of the cursor cell nearest the mouse: bit 0 far row half, bit 1 far column half
    int cx, cxs;   // corner sub-selection along the row axis: start bit and length in half cells
    int cy, cys;   // the same along the column axis
    int origin[3]; // low corner in world units, a multiple of grid
    int size[3];   // extent in cells (0 0 0: nothing)
    int grid;      // cell edge, a power of two
    int orient;    // the selected face 0..5
};
static_assert(sizeof(cubeselection) == 13 * 4, "cubeselection is 13 ints");

// the face of a selection as the cell operations walk it
inline int orientdim(int o) { return o >> 1; }
inline int orientside(int o) { return o & 1; }
inline int rowaxis(int d) { return (d + 1) % 3; }
inline int colaxis(int d) { return (d + 2) % 3; }
// the same box (origin, size, grid, orient) as another selection
bool samebox(const cubeselection &a, const cubeselection &b);
// whole-face corner fields for the face orient
void wholeface(cubeselection &sel);

// editor state (main thread only)
extern cubeselection editselection, undoselection;
extern bool selectionactive;
extern int cursorface, cursorcell[3], cursorcorner[3], dragstartcell[3], dragstartcorner[3];
extern int gridstep, selcellcount;
extern int heightmapface;
extern bool heightmapfacevalid;
extern int dragging, moving, gridpower, passthroughsel, editingvar, selectcorners, hmapedit, gridlookup, passthroughcube,
    selectionsurf;

// what the editor asks of the windowed layers; the defaults answer as a headless world would
struct edithooks
{
    // the sphere lies wholly outside the view frustum
    bool (*outsideview)(const fvec3 &centre, float radius);
    // the local player (null: none)
    physbody *(*localplayer)();
    // key repeat on while editing
    void (*keyrepeat)(bool on);
    // lighting re-derived after an edit-mode switch when fullbright is on (default: maphook's)
    void (*refreshlighting)();
    // after an edit (entities relinked): chunks for every region that has none, material quads for the
    // new chunks, offscreen effects and chunk bounds refreshed; headless there is no geometry to build
    void (*buildchanged)();
    // the world point under the crosshair (headless: the local player's position, or the origin)
    fvec3 (*crosshairpoint)();
    // the number of defined texture slots (headless: none)
    int (*slotcount)();
    // where a new window in the world stands (headless: the crosshair point)
    fvec3 (*menuorigin)();
};
extern edithooks edithook;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
// the default player is the game's body 0 and the default re-lighting the lighting layer's (through maphook)
inline constexpr wiringneeds edithookwiring = { wiredclient, nullptr, "localplayer refreshlighting" };
void resetedithooks();

// true (refuse) outside edit mode or, without skipview and with no entity selected, when the selection lies
// wholly outside the view; prints why
bool editguard(bool skipview);
// the next edit takes a new undo snapshot
inline void forcenextundo() { undoselection.orient = -1; }
// enters or leaves edit mode; quiet: the game is not told
void switcheditmode(bool quiet);
// recomputes gridstep from gridpower (below worldspan) and cancels the selection
void updategridstep();
// cancelsel without clearing the entity selection
void cubecancel();
void cancelsel();
// leaf cells of the world the box of sel touches
int countselectedcells(const cubeselection &sel);
// selection back to its initial state (map reset)
void resetselection();
// the ray from the local player along ray meets the plane where axis has coordinate plane; with first
// the handle becomes hit - anchor; result = hit - handle; nothing is written for a parallel ray
void rayaxisplanehit(const fvec3 &anchor, const fvec3 &ray, int axis, float plane, fvec3 &handle, fvec3 &result, bool first);
