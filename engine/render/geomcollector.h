// The collector: the working record of one octree region while its geometry is built. The face
// builder adds shared vertices and triangles sorted by element key; when the region is done,
// optimisetexturebatches folds geometry without a lightmap of its own into lit sets and sorts the
// sets, and fillgeomchunk moves everything into the new chunk and the shared buffers. The walk
// (geombuild.h) empties it before the next region.
#pragma once
#include <cstdint>
#include <climits>
#include "common/growarray.h"
#include "engine/render/geomchunk.h"
#include "engine/render/materialquad.h"

struct cubeentlinks;

// a distinct vertex of the region: position in eighths relative to the region's 4096 block
struct buildvertex
{
    uint16_t x, y, z;
    int16_t u, v;       // lightmap coordinate, 0..32767 of the lightmap texture
    uint8_t nx, ny, nz; // normal, 128 zero
};

enum
{
    collectorhashsize = 8192,
    keytablesize = 1024,
    maxcollectorverts = 65535
};

// the triangles of one element key in six lists
struct elementnode
{
    elementkey key;
    growarray<uint16_t> lists[6];
    int merge; // 0 untouched, -1 ambient set kept apart, > 0 the lightmap it folds into
    elementnode *next;
};

struct geomcollector
{
    int vhash[collectorhashsize];
    growarray<buildvertex> verts;
    growarray<int> chain;
    elementnode *keys[keytablesize];
    growarray<elementnode *> nodeblocks; // blocks of 64
    elementnode *freenodes;
    int nodecount;
    growarray<elementkey> sortedkeys;
    growarray<grasstri> grass;
    growarray<materialquad> matquads;
    growarray<cubeentlinks *> mapmodels;
    growarray<uint16_t> skyindices, explicitskyindices;
    int tricount;
    int skyfaces;
    int skyclip;
};
extern geomcollector collector;

// running values of one chunk build outside the collector
struct chunkbuildstate
{
    double skyarea;
    uint16_t shadowmin[3], shadowmax[3]; // local eighths
    int mergelevel;
    int mergeflags;
};
extern chunkbuildstate buildstate;

// empties the collector (all hash heads -1, lists emptied, nodes back to the pool)
void resetcollector();
// the index of an equal vertex, or of the new one; -1 when the collector is full
int findoraddvertex(const buildvertex &v);
// the key's node, made when create is set; null when absent
elementnode *findelementnode(const elementkey &k, bool create);
// draw order of keys: equal slots by lightmap then envmap; else on the fixed-function path by slot,
// with shaders by shader, shader parameter count, slot
int elementkeyorder(const elementkey &a, const elementkey &b);
// folds ambient sets into lit sets, sorts the keys, merges the material quads
void optimisetexturebatches();
// fills a new chunk from the collector (vertices, sets, sky, material quads, grass, map models)
void fillgeomchunk(geomchunk *chunk);
