// Calls from the world into higher layers (renderer, lightmapper, entities, client, game module).
// Each slot starts as a do-nothing default; the owning layer installs its function at start-up. The
// lightmaps' and the entities' cell slots are the world's own: installed at static initialisation, in
// every program, so that a cell split, collapsed or freed before any lit map has loaded gets the bright
// surfaces or loses its records.
#pragma once
#include "engine/core/wiring.h"
#include <cstdint>

struct octcube;
struct geomchunk;

struct worldhooks
{
    // a cell's geometry chunk is destroyed (releasecube, dropcubemerges); reparent hands its sub-chunks up
    void (*freegeomchunk)(geomchunk *chunk, bool reparent);
    // the merge flags of a chunk (bit 0 merged faces filed, bit 1 faces merged into another record)
    int (*chunkmergeflags)(const geomchunk *chunk);
    // the full world-geometry rebuild after remipping; load also reloads textures and environment maps
    void (*rebuildgeometry)(bool load);
    // lightmap surfaces of a cell: free its own records (or drop the shared bright set), free its normals
    void (*releasesurfaces)(octcube &cell);
    void (*releasenormals)(octcube &cell);
    // points the cell at the shared bright surfaces (new children, collapsed cells, dropped merges)
    void (*setbrightsurfaces)(octcube &cell);
    // unlinks every entity linked into the cell and frees its link lists
    void (*freecubeentlinks)(octcube &cell);
    // an edit was applied locally and goes to the game module (remip: operation 9, arguments 0, 0, 0)
    void (*editperformed)(int operation, int arg1, int arg2, int arg3);
};

// the installed slots; every slot is always callable
extern worldhooks worldhook;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
// (the dedicated server builds no geometry: it loads no map)
inline constexpr wiringneeds worldhookwiring = { wiredeverywhere, nullptr, "", "freegeomchunk chunkmergeflags rebuildgeometry" };
// puts every slot the higher layers fill back to its default (tests); the world's own cell slots (the
// lightmaps' surfaces, the entities' links) stay, as they are from start-up on
void resetworldhooks();
