// What the model-reader fuzz targets do with a group a reader accepted: bounds, collision
// triangles, tangents, a copy and rescaling, which must all stay inside the group's arrays.
#pragma once
#include "engine/model/vertbuffers.h"
#include "engine/world/bih.h"

inline void exercisemeshgroup(vertmodel::vertmeshgroup *g)
{
    fmatrix3x4 m;
    fvec3 lo(1e16f, 1e16f, 1e16f), hi(-1e16f, -1e16f, -1e16f);
    collisionlists tris;
    for(int f = 0; f < g->numframes && f < 4; f++)
        for(int i = 0; i < g->meshes.count; i++)
        {
            g->meshes[i]->meshbounds(f, lo, hi, m);
            g->meshes[i]->collecttris(f, nullptr, tris, m);
        }
    bihtree tree;
    buildbihtree(tree, tris.lists[0], tris.lists[1]);
    for(int f = 0; f < g->numframes && f < 4; f++)
        for(int t = 0; t < g->numtags; t++)
        {
            fmatrix3x4 out;
            g->composetagmatrix(f, t, m, out);
        }
    // tangents walk every frame: only for groups of modest size, to keep runs fast
    for(int i = 0; i < g->meshes.count; i++)
    {
        vertmodel::vertmesh *mesh = (vertmodel::vertmesh *)g->meshes[i];
        if((long long)mesh->numverts * g->numframes < 100000) mesh->buildtangents();
    }
    // the drawing's vertex lists, an interpolated frame into them, and a tag
    growarray<unsigned char> verts;
    growarray<uint16_t> indices;
    int count;
    if(maxbufferedvertices(g) * (long long)g->numframes < 100000 && buildvertexlists(g, true, true, verts, indices, count) &&
       g->numframes >= 2)
    {
        partpose p;
        p.frame2 = g->numframes - 1;
        p.t = 0.5f;
        for(int i = 0; i < g->meshes.count; i++)
        {
            vertmodel::vertmesh *mesh = (vertmodel::vertmesh *)g->meshes[i];
            interpolatemesh(mesh, p, true, true, verts.items + mesh->voffset * 48);
        }
    }
    float tag[16];
    if(g->numtags) interpolatetag(g, g->numtags - 1, partpose(), tag);
    animmodel::meshgroup *copy = g->clonegroup();
    copy->rescaletags(fvec3(1, 2, 3), 0.5f);
    for(int i = 0; i < copy->meshes.count; i++) copy->meshes[i]->rescalemesh(fvec3(1, 2, 3), 0.5f);
    delete copy;
}
