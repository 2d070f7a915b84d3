// Feeds decompressed ".kgz" images to the importer's reader: whatever the bytes, it refuses them or
// yields a grid whose conversion stays inside the square array; small accepted grids are converted.
#include "engine/world/importtesk.h"
#include "engine/core/console.h"
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if(!freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    teskmap m;
    if(parseteskmap(data, size, "fuzz", m) && m.side <= 16)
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
