// What the geometry builder asks of the rest of the renderer and of the effects: texture-slot facts,
// the render path, the shadow-map light, environment maps, material quads, query owners and offscreen
// effects. The builder itself is headless; the windowed renderer and the effects install these slots.
// Each default gives the least correct answer without the higher layer (no shader, no layers but the
// primary, no environment maps, no material quads).
#pragma once
#include "engine/core/wiring.h"
#include <cstdint>
#include "common/growarray.h"

struct octcube;
struct materialquad;

// the facts of one texture slot the builder needs
struct geomslotinfo
{
    const void *shader; // the slot's shader record (compared by address only), null for none
    int shaderflags;    // its type flags: 1 normal-mapped lightmaps, 2 environment-mapped
    int paramcount;     // the slot's shader-parameter overrides
    int layermask;      // bit k: the slot has a layer of texlayerkind k (7 the environment layer)
    bool autograss;     // its faces may grow grass
};

struct geomhooks
{
    // the slot of an index, without loading its textures
    geomslotinfo (*slotinfo)(int slot);
    // loads the layer textures of a used slot (full rebuild with its load flag)
    void (*loadslot)(int slot);
    // 0 fixed-function, else the shader paths
    int (*renderpath)();
    // the shadow-map light direction (x, y horizontal unit * 0.7071068, z 1); recomputed by updateshadowdir
    void (*shadowdir)(float dir[3]);
    void (*updateshadowdir)();
    // environment-map id of a cell face (2, the sky map, when there are no entries)
    uint16_t (*faceenvmapid)(int o, int x, int y, int z, int size);
    void (*setupenvmaps)();
    void (*generateenvmaps)();
    // material faces of a leaf with a material: appends quads, may set clip and vis bits (glass)
    void (*cubematerialquads)(octcube &cell, int x, int y, int z, int size, growarray<materialquad> &quads, uint8_t &vis,
                              uint8_t &clip);
    // merges a region's quads in place, returns the new count
    int (*mergematerialquads)(materialquad *quads, int count);
    // prepares the quads of chunks first .. last - 1 (0, 0: all)
    void (*prepmaterialquads)(int first, int last);
    // occlusion queries forget the chunks about to go; offscreen effects start again
    void (*forgetqueryowners)();
    void (*resetoffscreenfx)();
};
extern geomhooks geomhook;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
inline constexpr wiringneeds geomhookwiring = { wiredclient, nullptr, "" };
void resetgeomhooks();
