// What the md5 fuzz targets do with a group the readers accepted: preparation, bounds, collision
// triangles, tangents, a copy, both vertex layouts, and poses skinned on the CPU, which must all
// stay inside the group's and the skeleton's arrays.
#pragma once
#include "engine/model/skelmodel.h"
#include "engine/model/modelconfig.h"
#include "engine/world/bih.h"
#include <initializer_list>

// withmesh false leaves out what depends on the meshes alone (bounds, the collision triangles and
// their tree), for a target whose input is only the animation. False when the skeleton was refused.
inline bool exerciseskelgroup(skelmodel::skelmeshgroup *g, bool withmesh = true)
{
    skeleton *s = g->skel;
    if(!prepareskeleton(s)) return false;
    fmatrix3x4 m;
    fvec3 lo(1e16f, 1e16f, 1e16f), hi(-1e16f, -1e16f, -1e16f);
    collisionlists tris;
    for(int i = 0; i < g->meshes.count; i++)
    {
        if(withmesh)
        {
            g->meshes[i]->meshbounds(0, lo, hi, m);
            g->meshes[i]->collecttris(0, nullptr, tris, m);
        }
        g->skelmeshat(i)->buildtangents();
    }
    if(withmesh)
    {
        bihtree tree;
        buildbihtree(tree, tris.lists[0], tris.lists[1]);
    }
    // every way of skinning for a small group; a larger one takes one of them, picked by its size,
    // so that a few hundred vertices do not cost the run four times over
    long long verts = 0;
    for(int i = 0; i < g->meshes.count; i++) verts += g->skelmeshat(i)->numverts;
    int picked = verts <= 64 ? -1 : int(verts & 3);
    for(bool matrices : { false, true })
        for(bool gpu : { false, true })
        {
            if(picked >= 0 && picked != int(matrices) * 2 + int(gpu)) continue;
            s->usegpuskel = gpu && s->numframes > 0;
            s->usematskel = matrices;
            assignsetindices(g, 80);
            growarray<unsigned char> verts;
            growarray<uint16_t> indices;
            if(!buildskelvertexlists(g, true, true, verts, indices) || s->numframes <= 0 || gpu) continue;
            skinlimits lim;
            partpose p[maxanimparts];
            p[0].frame2 = s->numframes - 1;
            p[0].t = 0.5f;
            p[0].prevframe1 = s->numframes / 2;
            p[0].weight = 0.5f;
            clearposecache(s);
            matskel = matrices;
            int k = posebones(s, p, 20, fvec3(0, -1, 0), lim);
            blendsetpose bp;
            if(g->interpsetcount) computesettransforms(g, bp, s->posecache[k]);
            skinvertices(g, verts.items, s->posecache[k], &bp, true, true);
            delete[] bp.quats;
            delete[] bp.matrices;
        }
    clearposecache(s);
    animmodel::meshgroup *copy = g->clonegroup();
    copy->rescaletags(fvec3(1, 2, 3), 0.5f);
    delete copy;
    return true;
}
