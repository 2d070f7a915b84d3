// Helpers of the map generators: boxes of the world made empty and entities placed, with the
// engine's own world code.
#pragma once
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "engine/edit/lightbake.h"

struct box
{
    int x0, y0, z0, x1, y1, z1;
};

// makes a box of the world empty, in cubes of the step (32 unless the box needs finer ones)
inline void carve(const box &b, int step = 32)
{
    for(int x = b.x0; x < b.x1; x += step)
        for(int y = b.y0; y < b.y1; y += step)
            for(int z = b.z0; z < b.z1; z += step)
            {
                octcube &c = findcube(x, y, z, step);
                setcellfaces(c, faceempty);
            }
}
// the room slots of the playable maps (their settings add them after the default map settings' 0..7)
enum
{
    slotstone = 8,
    slotplanks,
    slotplaster,
    slotblocks,
    slottrim,
    slotceilingtiles,
    roomslotcount
};
// how a room is dressed: the slots of its floor, walls, ceiling and the skirting along the walls'
// foot (-1 keeps the default slot of that face)
struct roomlook
{
    int floor, walls, ceiling, trim;
};

// sets the texture of the face of the solid cell (size step) at a point that looks along orient
inline void paintface(int x, int y, int z, int step, int orient, int slot)
{
    if(slot < 0 || x < 0 || y < 0 || z < 0 || x >= worldspan || y >= worldspan || z >= worldspan) return;
    octcube &c = findcube(x, y, z, step);
    if(!iscellempty(c)) c.texture[orient] = uint16_t(slot);
}
// dresses the faces around a carved box: the floor below it, the ceiling above it, the four walls in
// cells of 32 and a skirting band 8 high at their foot
inline void paintroom(const box &b, const roomlook &look)
{
    const int step = 32, band = 8;
    for(int x = b.x0; x < b.x1; x += step)
        for(int y = b.y0; y < b.y1; y += step)
        {
            paintface(x, y, b.z0 - step, step, 5, look.floor);
            paintface(x, y, b.z1, step, 4, look.ceiling);
        }
    for(int pass = 0; pass < 2; pass++)
    {
        int s = pass ? band : step, slot = pass ? look.trim : look.walls, z1 = pass ? b.z0 + band : b.z1;
        if(slot < 0) continue;
        for(int z = b.z0; z < z1; z += s)
        {
            for(int y = b.y0; y < b.y1; y += s)
            {
                paintface(b.x0 - s, y, z, s, 1, slot);
                paintface(b.x1, y, z, s, 0, slot);
            }
            for(int x = b.x0; x < b.x1; x += s)
            {
                paintface(x, b.y0 - s, z, s, 3, slot);
                paintface(x, b.y1, z, s, 2, slot);
            }
        }
    }
}
// the settings lines that add the room slots, in their order
#define ROOMSLOTS                                                                                                                \
    "setshader bumpworld\ntexture 0 \"textures/stone.png\"\ntexture n \"textures/stone_n.png\"\ntexture s "                      \
    "\"textures/stone_s.png\"\n"                                                                                                 \
    "setshader stdworld\ntexture 0 \"textures/planks.png\"\ntexture 0 \"textures/plaster.png\"\n"                                \
    "texture 0 \"textures/blocks.png\"\ntexture 0 \"textures/trim.png\"\ntexture 0 \"textures/tiles.png\"\n"
// what the light baker must know of the slots the playable maps use: the flagstones' shader lights
// them with normal-mapped lightmaps (shader type 1)
inline const bakeslotinfo *roomslotinfo()
{
    static bakeslotinfo slots[roomslotcount] = {};
    slots[slotstone].shadertype = 1;
    return slots;
}

// an entity of a type with its values at a point, appended to the entity list
inline worldentity *place(float x, float y, float z, int type, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0)
{
    worldentity *e = newentity(false, fvec3(x, y, z), type, a1, a2, a3, a4);
    entitylist().append(e);
    return e;
}

// writes the built world as a map file with the settings a load gives a header that leaves them 0,
// so that a loaded map saves the same bytes; a fresh header keeps these from the map before, so
// they are cleared again afterwards
inline bool writebuiltmap(const char *path)
{
    worldheader.bumperror = 3;
    worldheader.lerpangle = 44;
    worldheader.lerpsubdiv = 2;
    worldheader.lerpsubdivsize = 4;
    bool written = writemapfile(path, false);
    worldheader.bumperror = worldheader.lerpangle = worldheader.lerpsubdiv = worldheader.lerpsubdivsize = 0;
    return written;
}
