// Helpers of the geometry tests: a fresh world with the geometry hooks installed and the build's
// settings at their defaults, client-copy buffers counting from 1, and a few world shapes.
#pragma once
#include "engine/render/geomchunk.h"
#include "engine/render/geomcollector.h"
#include "engine/render/geombuild.h"
#include "engine/render/geomrebuild.h"
#include "engine/render/geomhooks.h"
#include "engine/world/octree.h"
#include "engine/world/remip.h"
#include "engine/world/worldhooks.h"
#include "engine/world/maphooks.h"
#include "engine/world/lightmaps.h"
#include "tests/engine/world/octree/worldtesting.h"

inline void resetgeometrysettings()
{
    floatvtx = 0;
    vbosize = 32768;
    printvbo = 0;
    nolights = 0;
    vacubemax = 512;
    vacubesize = 128;
    vacubemin = 128;
    filltjoints = 1;
    mipvis = 0;
    minface = 1;
    maxmerge = 6;
}

// a world of 2^bits whose root cells have that face word; no chunks, no buffers
inline void geomworld(int bits, uint32_t faceword)
{
    freeallchunks();
    freecubearray(octroot);
    resetworldhooks();
    resetmaphooks();
    resetgeomhooks();
    resetgeombufferhooks();
    installgeometryhooks();
    resetgeometrysettings();
    resetbufferids();
    resetcollector();
    tjoints.clear();
    lightmaptextures.clear();
    lightmappages.clear();
    worldspanbits = bits;
    worldspan = 1 << bits;
    octroot = alloccubes(faceword);
    markworldchanged();
}

// a leaf of the given size at a point, made solid or empty
inline octcube &setcell(int x, int y, int z, int size, uint32_t faceword)
{
    octcube &c = findcube(x, y, z, size);
    setcellfaces(c, faceword);
    return c;
}

// the lower half of the world solid: a floor at z = worldspan / 2
inline void halfsolid()
{
    for(int i = 0; i < 4; i++) setcellfaces(octroot[i], facesolid);
    markworldchanged();
}

inline int totaltriangles()
{
    int n = 0;
    for(geomchunk *c : allchunks) n += c->trianglecount;
    return n;
}
