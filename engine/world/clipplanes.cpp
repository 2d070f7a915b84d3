/*
 * Turns a leaf into a convex solid: a box round its eight corners, cut by planes from the exposed
 * faces that do not lie on the cell's boundary. Building takes the corner positions first, then
 * splits each such face into two triangles and keeps a plane for each that adds one. The inside
 * test reads the finished record, and the convexity check runs both on a throwaway one.
 */
#include "engine/world/clipplanes.h"
#include "engine/world/faces.h"
#include "engine/world/octree.h"
#include <cmath>

void buildclipplanes(const octcube &c, int x, int y, int z, int size, clipplaneset &set)
{
    bool visible[6];
    for(int o = 0; o < 6; o++) visible[o] = faceexposed(c, o, x, y, z, size, 0, 0, 7);
    int p[3] = { x, y, z };
    float corners[8][3];
    float lo[3], hi[3];
    for(int a = 0; a < 3; a++)
    {
        lo[a] = float(p[a] + size);
        hi[a] = float(p[a]);
    }
    for(int i = 0; i < 8; i++)
    {
        uint16_t f[3];
        cornerposfixed(c, x, y, z, size, f, i, false);
        for(int a = 0; a < 3; a++)
        {
            // The 16-bit corner counts eighths of a unit within a 4096 block, so the block's base
            // is added back: at 5000, 7232 / 8 + 4096.
            corners[i][a] = float(f[a]) / 8.0f + float(p[a] & ~4095);
            if(corners[i][a] < lo[a]) lo[a] = corners[i][a];
            if(corners[i][a] > hi[a]) hi[a] = corners[i][a];
        }
    }
    for(int a = 0; a < 3; a++)
    {
        set.halfextent[a] = (hi[a] - lo[a]) / 2;
        set.centre[a] = lo[a] + set.halfextent[a];
    }
    set.planecount = 0;
    for(int o = 0; o < 6; o++)
        if(visible[o] && !faceonboundary(c, o)) set.planecount += planesforface(c, o, corners, &set.planes[set.planecount]);
}

static bool samecorner(const float *a, const float *b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// the plane of a triangle; false when its corners are collinear
static bool triangleplane(const float *a, const float *b, const float *c, float plane[4])
{
    float e1[3] = { b[0] - a[0], b[1] - a[1], b[2] - a[2] }, e2[3] = { c[0] - a[0], c[1] - a[1], c[2] - a[2] };
    float n[3] = { e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0] };
    float len = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if(!(len > 0)) return false;
    for(int k = 0; k < 3; k++) plane[k] = n[k] / len;
    plane[3] = -(plane[0] * a[0] + plane[1] * a[1] + plane[2] * a[2]);
    return true;
}

int planesforface(const octcube &c, int o, const float corners[8][3], float planes[2][4])
{
    const float *p[4];
    for(int k = 0; k < 4; k++) p[k] = corners[facecornerindex(c, o, k)];
    // Both triangles share the edge p[0] to p[2]; when it collapses neither has any area.
    if(samecorner(p[0], p[2])) return 0;
    int count = 0;
    if(!samecorner(p[0], p[1]) && !samecorner(p[1], p[2]) && triangleplane(p[0], p[1], p[2], planes[count])) count++;
    // A sign of 0 lets the first plane stand for the whole face, but only if that triangle gave
    // one; otherwise the second is still tried and fills slot 0.
    if(!samecorner(p[0], p[3]) && !samecorner(p[2], p[3]) && !(count && faceconvexsign(c, o) == 0) &&
       triangleplane(p[0], p[2], p[3], planes[count]))
        count++;
    return count;
}

bool insideclipshape(const clipplaneset &set, const float p[3])
{
    for(int a = 0; a < 3; a++)
        if(p[a] < set.centre[a] - set.halfextent[a] || p[a] > set.centre[a] + set.halfextent[a]) return false;
    for(int i = 0; i < set.planecount; i++)
    {
        const float *pl = set.planes[i];
        // The allowance keeps corners that lie on their own plane from failing through rounding.
        if(pl[0] * p[0] + pl[1] * p[1] + pl[2] * p[2] + pl[3] > 0.001f) return false;
    }
    return true;
}

bool shapeisconvex(const octcube &c)
{
    clipplaneset set;
    buildclipplanes(c, 0, 0, 0, 256, set);
    for(int i = 0; i < 8; i++)
    {
        uint16_t f[3];
        cornerposfixed(c, 0, 0, 0, 256, f, i, false);
        float p[3] = { f[0] * 0.125f, f[1] * 0.125f, f[2] * 0.125f };
        if(!insideclipshape(set, p)) return false;
    }
    return true;
}

void unlinkclipcache(octcube &c)
{
    if(!c.ext || !c.ext->clipplanes) return;
    // The ring may have handed this record to another cell since, whose ownership must survive.
    if(c.ext->clipplanes->owner == &c) c.ext->clipplanes->owner = nullptr;
    c.ext->clipplanes = nullptr;
}
