// The cell edit operations of the map editor: face pushes, textures, materials, mirroring, rotation,
// deletion and texture replacement, the geometry invalidation after an edit, and the check that a remote
// peer's edit is sound before it is replayed. A local operation reports itself to the game module first
// (editop codes); a replay calls the same operation with the sender's selection and local false.
#pragma once
#include "engine/edit/selection.h"

enum editop
{
    editopface = 0,
    editoptex = 1,
    editopmat = 2,
    editopflip = 3,
    editopcopy = 4,
    editoppaste = 5,
    editoprotate = 6,
    editopreplace = 7,
    editopdelcube = 8,
    editopremip = 9,
    editopcount = 10
};

extern int allfaces, invalidcubeguard;
extern int reptex, lasttex;
extern cubeselection repsel;
extern bool haschanged;

// largest cell count of a selection a remote peer may send
const int maxremoteselcells = 1 << 20;
// true when a peer's edit may be replayed: the selection lies inside the world on a power-of-two grid with
// a bounded cell count and sound face and corner fields, and the arguments fit the operation
bool remoteeditvalid(const cubeselection &sel, int op, int arg1, int arg2);
// the same check against a world of edge span (a server that never loads the map checks the largest)
bool remoteeditfits(const cubeselection &sel, int op, int arg1, int arg2, int span);

// the cell selection is empty (the edit cursor is on an entity): cell commands do nothing
bool noselectedcells();
// tells the game module of a local edit
void reportedit(cubeselection &sel, int op, int arg1, int arg2, int arg3);

void editfaceop(int dir, int mode, cubeselection &sel, bool local);
void edittexop(int texture, int allfaces, cubeselection &sel, bool local);
void editmatop(int material, cubeselection &sel, bool local);
void flipop(cubeselection &sel, bool local);
void rotateop(int cw, cubeselection &sel, bool local);
void delcubeop(cubeselection &sel, bool local);
void replacetexop(int oldtexture, int newtexture, cubeselection &sel, bool local);

// the geometry of the block's area is stale; commit rebuilds at once
void changed(const cubeselection &block, bool commit);
void commitchanges();
// snapshots editselection unless it is the box of the last snapshot (or empty)
void makeundo();
// the full rebuild after replace (tests stub it)
// not in the wiring check (engine/core/wiring.h): its default is the engine's own rebuild
extern void (*rebuildworldgeometry)();
