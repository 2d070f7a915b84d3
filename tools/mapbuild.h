// Helpers of the map generators: boxes of the world made empty and entities placed, with the
// engine's own world code.
#pragma once
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"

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
