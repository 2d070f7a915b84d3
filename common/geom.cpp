/*
 * Solves three line tests by projecting onto a plane normal, a ray direction or one box axis at a
 * time. The two ray tests add to dist rather than set it, so the caller must initialise it.
 */
#include "common/geom.h"

int segmentcrossplane(const fvec3 &start, const fvec3 &end, const fvec3 &point, const fvec3 &normal, fvec3 &hit)
{
    fvec3 d = end - start;
    // From z 10 to 0 against a plane at z 4 with normal up, den is -10, num is -6 and t is 0.6.
    float den = d.dot(normal), num = (point - start).dot(normal);
    if(fabsf(den) < 1e-6f) return num == 0 ? planecontains : planeparallel;
    float t = num / den;
    hit = start + d * t;
    if(t < 0) return planebefore;
    if(t > 1) return planebeyond;
    return planecrossed;
}

bool raysphere(const fvec3 &centre, float radius, const fvec3 &origin, const fvec3 &dir, float &dist)
{
    fvec3 tocentre = centre - origin;
    // v is the distance to the point nearest the centre, and v * v + w the squared half chord. A
    // centre 10 ahead with radius 2 gives 100 - 96 = 4, so entry is at 10 - 2 = 8.
    float v = dir.dot(tocentre), w = radius * radius - tocentre.squaredlen();
    if(w < 0 && v * v + w < 0) return false;
    dist += v - sqrtf(v * v + w);
    return true;
}

bool rayboxface(const fvec3 &corner, const fvec3 &size, const fvec3 &origin, const fvec3 &dir, float &dist, int &face)
{
    for(int axis = 0; axis < 3; axis++)
    {
        if(dir[axis] == 0) continue;
        bool positive = dir[axis] > 0;
        float plane = positive ? corner[axis] : corner[axis] + size[axis];
        float t = (plane - origin[axis]) / dir[axis];
        fvec3 p = origin + dir * t;
        int a = (axis + 1) % 3, b = (axis + 2) % 3;
        if(p[a] >= corner[a] && p[a] <= corner[a] + size[a] && p[b] >= corner[b] && p[b] <= corner[b] + size[b])
        {
            face = 2 * axis + (positive ? 0 : 1);
            dist += t;
            return true;
        }
    }
    face = 5;
    return false;
}
