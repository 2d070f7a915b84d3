// T-joints, the full rebuild of the world geometry and the geometry settings. Before the build walk
// the t-joint search finds every point where a face corner lies inside another face's edge and files
// it on the cell whose edge passes through it; the face builder splits that edge there.
#pragma once
#include <cstdint>
#include "common/growarray.h"

// one t-joint on a face edge; a cell's chain starts at its cubeextra's tjoint
struct tjointrecord
{
    int next;        // -1 end
    uint16_t offset; // along the edge's major axis within its 4096 block, in line steps
    uint8_t edge;    // 4 * orientation + edge number
};
extern growarray<tjointrecord> tjoints;

extern int filltjoints, lodsize, loddistance;

struct octcube;
// the t-joint search over 8 cells of edge size, and its steps
void findtjoints(octcube *cells, int x, int y, int z, int size);
void collectcelledges(octcube &c, int x, int y, int z, int size);
// divides an edge direction by the largest factor its components share in the way edges of one line agree
void reduceedgedirection(int d[3]);
// the whole search: chains emptied, edges collected, every line swept
void fixalltjoints();

// the full rebuild; load also loads the used slots' textures and makes the environment maps
void rebuildgeometry(bool load);
// installs the world's and the map's geometry hooks (called at start-up; tests after resetting hooks)
void installgeometryhooks();
