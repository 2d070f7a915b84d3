// Calls from the map, entity, trigger and spawn units into higher layers (models, renderer, lighting,
// effects, editor, physics, client). Every slot starts as a do-nothing default that gives the least
// correct answer without the higher layer; the owning layer installs its function at start-up.
#pragma once
#include "engine/core/wiring.h"
#include "common/geom.h"

struct worldentity;
struct geomchunk;
struct cubeentlinks;
struct physbody;

struct maphooks
{
    // models: the frame-0 box (centre, half-extents) of a map-model table row; false when the row has no model
    bool (*mapmodelbounds)(int index, fvec3 &centre, fvec3 &radius);
    // models: 0 no table row of that index, 1 loaded, -1 the row's model cannot be loaded (name filled)
    int (*loadmapmodel)(int index, const char *&name);

    // renderer: a chunk's map-model list gains or loses a cell's link record; bounds become stale
    void (*chunkaddmodels)(geomchunk *chunk, cubeentlinks *links);
    void (*chunkremovemodels)(geomchunk *chunk, cubeentlinks *links);
    void (*chunkboundsstale)(geomchunk *chunk);
    bool (*chunkboundsarestale)(geomchunk *chunk);
    void (*refreshchunkbounds)(geomchunk *chunk);

    // lighting: light cache around a light entity (-1 all), the stored light of a non-light entity
    void (*invalidatelightcache)(int index);
    void (*shadeentity)(worldentity *e, int height);
    // lighting: reset for a new map, re-derivation after a load, direction fix for old maps
    void (*clearlighting)();
    void (*refreshlighting)();
    void (*fixrotatedlightdirs)();

    // client: the loading screen outside the frame (progress screens: engine/core/progress.h); preview is
    // the path of the map's preview image or null, shown when it loads
    void (*loadingscreen)(const char *caption, const char *preview, const char *mapname);
    // game: a new empty map was made; the local player is lifted by its eye height plus 1
    void (*liftplayer)();

    // client: true (with "operation not available in multiplayer" when report is set) while connected
    bool (*multiplayer)(bool report);

    // camera: yaw in degrees and position
    float (*camerayaw)();
    fvec3 (*cameraposition)();

    // physics: some body is within distance of the point
    bool (*bodynearpoint)(const fvec3 &point, float distance);
    // physics: the local player for triggers; false while it is not alive
    bool (*localplayerfeet)(fvec3 &feet, float &radius);
    // physics: put a body at pos (its feet) with that yaw (pitch and roll 0 when posed) and place it into
    // free space; false when no free spot was found
    bool (*placebody)(physbody *body, const fvec3 &pos, float yaw, bool posed, bool stopatbodies);
    // camera: a body was put at a spawn point (after the local player's spawn the view returns to it)
    void (*bodyspawned)(physbody *body);
};

// the installed slots; every slot is always callable
extern maphooks maphook;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
// (the dedicated server loads no map: it holds no world)
inline constexpr wiringneeds maphookwiring = { wiredclient, nullptr, "" };
// puts every slot back to its default (tests)
void resetmaphooks();
