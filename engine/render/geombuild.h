// The build walk: turns the octree into geometry chunks. One walk decides which cells get a chunk
// of their own (a few hundred filled cells each, never crossing a 4096 block); for each such cell a
// second walk collects its region (faces, material quads, map-model links, world-boundary sky and
// merged faces) into the collector and newgeomchunk turns it into a chunk. A cell that owns a chunk
// keeps it, so after an edit only the regions whose chunks went are built again. The walk also keeps
// the visibility masks of cells with children.
#pragma once
#include <cstdint>
#include "common/growarray.h"
#include "engine/world/octree.h"

struct facesurface;

// a merged face filed by the level whose aligned block holds it
struct mergedface
{
    uint8_t orient;
    uint16_t texture, envmap;
    uint16_t v[4][3]; // local eighths
    const facesurface *surface;
    const uint8_t *normals; // 4 corners of 3 bytes
    int tjoint;
};
extern growarray<mergedface> mergedlevels[13];

// settings: a cell becomes a chunk above vacubemax filled cells, or with vacubemin at an edge of at
// least vacubesize
extern int vacubemax, vacubesize, vacubemin;

// masks of a cell with children, kept in its texture storage: clipmask (byte 0), vismask (byte 1),
// childvismasks (bytes 2..9)
inline uint8_t &cellclipmask(octcube &c) { return ((uint8_t *)c.texture)[0]; }
inline uint8_t &cellvismask(octcube &c) { return ((uint8_t *)c.texture)[1]; }
inline uint8_t &childvismask(octcube &c, int i) { return ((uint8_t *)c.texture)[2 + i]; }

void buildgeomchunks();
int updatechunks(octcube *cells, int x, int y, int z, int size, int level);
void buildchunk(octcube &c, int x, int y, int z, int size, int level);
void collectsubtree(octcube &c, int x, int y, int z, int size, int level, uint8_t &vis, uint8_t &clip);
void refreshcellmasks(octcube &c, uint8_t &vis, uint8_t &clip);
// the world-boundary sides of a cell that its own faces do not close, in orientation order
int boundaryfaces(const octcube &c, int x, int y, int z, int size, int orients[6]);
void collectboundarysky(const octcube &c, const int origin[3], int size);
void emitboundarysky(const int origin[3], int size);
void collectmergedfaces(octcube &c, const int origin[3], int size, int minlevel);
void recollectmergedfaces(octcube &c, const int origin[3], int size, int level, int minlevel);
void emitmergedfaces(int level);
void computegeombounds(int x, int y, int z, int size, int bmin[3], int bmax[3]);
// the slot-dependent environment-map id of a face (0 when its shader takes none)
uint16_t faceenvmap(int slot, int o, int x, int y, int z, int size);

// progress counter shared by the walk and the t-joint search
extern int geomprogress;
void geomprogressstep(const char *text);
