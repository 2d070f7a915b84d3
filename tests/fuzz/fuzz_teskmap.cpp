// Feeds decompressed ".kgz" images to the importer's reader: whatever the bytes, it refuses them or
// yields a grid whose conversion stays inside the square array; small accepted grids are converted.
#include "engine/world/importtesk.h"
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
        importteskremip = 1; // remips along the way too
        convertteskmap(m, "fuzz", "fuzz");
        emptyworld();
    }
    return 0;
}
