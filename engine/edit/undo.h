// Undo and redo of cell edits: snapshots of the cells a selection covers, grouped by their realmillis
// stamp, in two lists bounded together by undomegs; and the cell blocks and deep cell copies that the
// snapshots, copy and paste share.
#pragma once
#include <cstdint>
#include "engine/edit/selection.h"

struct octcube;
struct entundorecord;

// a box of cells copied out of the world: the header, then size x*y*z cell roots in visiting order
struct cubeblock
{
    int origin[3], size[3], grid, orient;
    int cellcount() const { return size[0] * size[1] * size[2]; }
    octcube *cells() { return (octcube *)(this + 1); }
};
// a block with sel's box and that many empty cells; freeblock releases every cell first
cubeblock *allocblock(const cubeselection &sel);
void freeblock(cubeblock *b);
// deep copy: children, face words, textures and a non-zero material; nothing else
void copycell(const octcube &src, octcube &dst);
// the world cell at position (x row, y column, z layer) of a selection or block; lookupsize grid splits the
// world down to the grid, -grid finds the existing cell; null when the position lies outside the world
octcube *selectedcell(const cubeselection &sel, int x, int y, int z, int lookupsize);
// every cell position of a selection in visiting order: layer, column, row
#define loopselection(sel, x, y, z)                                                                                              \
    for(int z = 0; z < (sel).size[orientdim((sel).orient)]; z++)                                                                 \
        for(int y = 0; y < (sel).size[colaxis(orientdim((sel).orient))]; y++)                                                    \
            for(int x = 0; x < (sel).size[rowaxis(orientdim((sel).orient))]; x++)

// one undo or redo step
struct undoentry
{
    undoentry *prev, *next;
    int size;            // accounted bytes
    int timestamp;       // realmillis when it entered its list
    int entitycount;     // entity records; 0 for a cell entry
    entundorecord *ents; // entity records, or
    cubeblock *block;    // the cells as they were and
    int *gridmap;        // the edge of the world cell found at each position
};
struct undolistpair
{
    undoentry *first, *last;
};
extern undolistpair undolist, redolist;
extern int totalundos, undomegs;

// what the entity editor installs for entity entries (null: such entries are skipped)
extern void (*applyundoents)(undoentry *entry);
extern undoentry *(*restoreundoents)(undoentry *entry);

// a cell entry of the selection's box, not entered in any list
undoentry *newundocube(const cubeselection &sel);
// puts an entry's cells (or entities) back into the world
void pasteundo(undoentry *entry);
void freeundo(undoentry *entry);
// snapshot of the selection into the undo list (nothing while connected to a remote server)
void snapshotundo(const cubeselection &sel);
// an entry the entity editor built: stamped, appended and trimmed like a snapshot
void pushundoentry(undoentry *entry);
// frees the oldest undo entries until the total fits, then every redo entry
void trimundos(int limit);
void clearundos();
