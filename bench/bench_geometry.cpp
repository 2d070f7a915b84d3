// The world-geometry build on a large generated map (a random-walk terrain of 8-unit columns over a
// 1024 x 1024 area of a 4096-unit world, with walls of 4-unit steps): the full rebuild (t-joint search,
// build walk, chunk fill) as cells per second, and the vertex bytes it stores per face. The reference of
// the first is a plain walk over the same octree in the same run (visiting every cell and testing it);
// the reference of the second is a face stored as four unshared vertices of the same layout.
#include "bench/benchreport.h"
#include "engine/render/geomchunk.h"
#include "engine/render/geomrebuild.h"
#include "engine/world/octree.h"
#include "engine/world/worldhooks.h"
#include <random>
#include <vector>

namespace
{
const int span = 4096, area = 1024, column = 8;

void makeworld()
{
    freecubearray(octroot);
    worldspanbits = 12;
    worldspan = span;
    octroot = alloccubes(faceempty);
    std::mt19937 rng(7);
    int n = area / column;
    std::vector<int> h(n * n);
    for(int y = 0; y < n; y++)
        for(int x = 0; x < n; x++)
        {
            int base = x ? h[y * n + x - 1] : (y ? h[(y - 1) * n] : 64);
            if(x && y) base = (base + h[(y - 1) * n + x]) / 2;
            int v = base + int(rng() % 5) - 2;
            h[y * n + x] = v < 1 ? 1 : (v > 200 ? 200 : v);
        }
    for(int y = 0; y < n; y++)
        for(int x = 0; x < n; x++)
        {
            int top = h[y * n + x] * 4;
            for(int z = 0; z < top; z += 4) setcellfaces(findcube(1024 + x * column, 1024 + y * column, 1024 + z, 4), facesolid);
        }
    markworldchanged();
}

long walkcells(octcube *cells)
{
    long n = 0;
    for(int i = 0; i < 8; i++)
    {
        n++;
        if(cells[i].children) n += walkcells(cells[i].children);
        else if(!iscellempty(cells[i]) && isentirelysolid(cells[i])) n += 0;
    }
    return n;
}

volatile long sink;
} // namespace

int main()
{
    makeworld();
    installgeometryhooks();
    long cells = walkcells(octroot);
    double t0 = now();
    int walks = 0;
    do {
        sink = walkcells(octroot);
        walks++;
    } while(now() - t0 < 0.5);
    double walkrate = cells * double(walks) / (now() - t0);
    double t1 = now();
    int builds = 0;
    do {
        rebuildgeometry(false);
        builds++;
    } while(now() - t1 < 2.0);
    double buildrate = cells * double(builds) / (now() - t1);
    printf("%ld cells, %d chunks, %d triangles, %d vertices\n", cells, chunkcount, worldtris, worldverts);
    report("geometry build, cells per second", buildrate, walkrate, "cells/s");
    double faces = worldtris / 2.0, bytes = double(worldverts) * worldvertexsize();
    report("vertex bytes per face", bytes / faces, 4.0 * worldvertexsize(), "bytes");
    freeallchunks();
    freecubearray(octroot);
    octroot = nullptr;
    return 0;
}
