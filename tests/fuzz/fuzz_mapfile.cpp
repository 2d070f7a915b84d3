// Feeds decompressed map images to the map reader: whatever the bytes, it must refuse or load
// without reading or writing outside its tables, and leave no half-loaded world behind. Each image
// is read twice: with the engine's own entities, and with the rpg module's (64 name bytes after each
// entity record, whose names spawn objects at the map start).
#include "engine/core/console.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include "engine/world/entities.h"
#include "engine/world/lightmaps.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "engine/world/pvs.h"
#include "rpg/rpgclient.h"
#include <cstdint>
#include <cstdio>

static rpgclient *rpg;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // the reader's console lines would drown the fuzzer's own output
    if(!freopen("/dev/null", "w", stdout)) return 0;
    rpg = new rpgclient;
    // every line enters the console at its front: the shortest console keeps that cheap
    assignintvar("maxcon", intvarlower("maxcon"), true);
    return 0;
}

static void readonce(const uint8_t *data, size_t size)
{
    if(readmapdata(data, size, "fuzz", nullptr))
    {
        // a loaded map answers queries and saves
        int o[3] = { 0, 0, 0 }, s[3] = { 16, 16, 16 };
        locateviewcell(fvec3(1, 1, 1));
        pvsoccluded(o, s);
        locateviewcell(fvec3(worldspan - 1.0f, 3, worldspan / 2.0f));
        pvsoccluded(o, s);
        waterplaneoccluded(-1);
    }
    emptyworld();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // the server's read of the entities alone
    growarray<mapentityspot> spots;
    readmapentityspots(data, size, "fps", spots);
    readonce(data, size);
    activegameclient = rpg;
    activeclientents = rpg->entitiesinterface();
    readonce(data, size);
    activegameclient = nullptr;
    activeclientents = nullptr;
    // the lines and the rpg module's objects go: a run frees what it made (one that keeps memory is
    // checked for leaks, which costs more than the run)
    rpg->objects.resetobjectworld();
    clearconsolelines();
    return 0;
}
