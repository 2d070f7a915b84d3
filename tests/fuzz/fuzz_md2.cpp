// Feeds bytes to the md2 reader: whatever they hold, it must refuse them or build a group whose
// every index lies inside its arrays, so that bounds, collision triangles, copies and rescaling of
// the group stay inside them too.
#include "engine/model/md2.h"
#include "engine/world/bih.h"
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if(!freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    md2::md2meshgroup *g = new md2::md2meshgroup;
    if(parsemd2(g, data, size, "fuzz"))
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
        animmodel::meshgroup *copy = g->clonegroup();
        copy->rescaletags(fvec3(1, 2, 3), 0.5f);
        for(int i = 0; i < copy->meshes.count; i++) copy->meshes[i]->rescalemesh(fvec3(1, 2, 3), 0.5f);
        delete copy;
    }
    delete g;
    return 0;
}
