// Feeds decompressed ".kgz" images to the importer's reader: whatever the bytes, it refuses them or
// yields a grid whose conversion stays inside the square array; small accepted grids are converted.
#include "engine/world/importtesk.h"
#include "engine/core/console.h"
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include <algorithm>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if(!freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

// at most the cells the conversion fills (the open squares' box and a ring around it, from below the
// lowest floor to above the highest ceiling), counted before smoothing, which only lowers slopes
static long filledcells(const teskmap &m)
{
    int sx = m.side, lx = -1, sy = m.side, ly = -1, low = 128, high = -128;
    for(int y = 0; y < m.side; y++)
        for(int x = 0; x < m.side; x++)
        {
            const teskquare &q = m.squares[x + y * m.side];
            if(!q.type) continue;
            sx = std::min(sx, x);
            lx = std::max(lx, x);
            sy = std::min(sy, y);
            ly = std::max(ly, y);
            low = std::min(low, q.floor - (q.type == 2 ? q.vdelta / 4 : 0));
            high = std::max(high, q.ceil + (q.type == 3 ? q.vdelta / 4 : 0));
        }
    return lx < 0 ? 0 : long(lx - sx + 3) * (ly - sy + 3) * (high - low + 3);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    teskmap m;
    // every input is read; the conversion, whose cost grows with the cells it fills, takes maps of up
    // to 1,024 of them: room for every kind of square and slope side by side (the seeds fill 60-180)
    if(parseteskmap(data, size, "fuzz", m) && m.side <= 16 && filledcells(m) <= 1024)
    {
        // each entity but a light is settled on the floor by the physics, a unit at a time, and one
        // that never lands walks the whole height of the world: two entities reach every kind's
        // conversion and settling, more only lengthen the run
        if(m.entities.length() > 2) m.entities.setcount(2);
        importteskremip = 1; // remips along the way too
        convertteskmap(m, "fuzz", "fuzz");
        emptyworld();
    }
    // the run frees what it made: a run that keeps memory is checked for leaks, which costs more
    clearconsolelines();
    return 0;
}
