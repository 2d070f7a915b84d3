// Helpers of the map generators: boxes of the world made empty and entities placed, with the
// engine's own world code.
#pragma once
#include "engine/world/entities.h"
#include "engine/world/octree.h"

struct box { int x0, y0, z0, x1, y1, z1; };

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

