// Key-frame meshes (md2, md3, obj): every frame holds a copy of every vertex position and normal,
// and every tag one transform per frame. Drawing a group lives with the model drawing code.
#pragma once
#include "engine/model/animation.h"

struct framevertex
{
    fvec3 norm, pos;
};
struct meshtexcoord
{
    float u, v;
};
struct meshtriangle
{
    uint16_t vert[3];
};
struct meshtangent
{
    fvec3 tangent;
    float bitangentsign;
};
struct meshtag
{
    char *name;
    fmatrix3x4 transform;
};

// a mesh's triangles into the collision lists (no-clip meshes in the second), moved by m; pos gives
// the corners' positions and tc their texture coordinates; only skins with alpha let the tree test
// transparency
template <class P, class T, class S>
void addcollisiontriangles(collisionlists &out, bool noclip, const meshtriangle *tris, int numtris, const P *pos, const T *tc,
                           S *skin, const fmatrix3x4 &m)
{
    growarray<bihtriangle> &list = out.lists[noclip ? 1 : 0];
    for(int i = 0; i < numtris; i++)
    {
        const meshtriangle &t = tris[i];
        bihtriangle &b = list.add();
        b.a = m.transform(pos[t.vert[0]].pos);
        b.b = m.transform(pos[t.vert[1]].pos);
        b.c = m.transform(pos[t.vert[2]].pos);
        for(int k = 0; k < 3; k++)
        {
            b.tc[2 * k] = tc[t.vert[k]].u;
            b.tc[2 * k + 1] = tc[t.vert[k]].v;
        }
        b.skin = skin && skin->bpp == 32 ? skin : nullptr;
    }
}

// the most vertices one key-frame mesh addresses with its 16-bit indices
enum
{
    maxmeshvertices = 65535
};

// unit tangents and bitangent signs of a mesh's vertices from the triangles' texture-coordinate
// gradients; positions and normals are read stride bytes apart, texture coordinates tcstride apart
void computetangents(int numverts, const meshtriangle *tris, int numtris, const fvec3 *pos, const fvec3 *norm, int stride,
                     const meshtexcoord *tc, int tcstride, meshtangent *out);

// one of a group's interpolated vertex buffers: a client copy or a GL buffer, and the pose it holds
struct vertbufferslot
{
    unsigned char *verts = nullptr;
    unsigned buffer = 0;
    partpose pose;
    int lastused = 0;
    bool inuse() const { return verts || buffer; }
};

struct vertmodel : animmodel
{
    struct vertmesh : mesh
    {
        framevertex *verts = nullptr;    // numverts x frames, frame-major
        meshtexcoord *tcverts = nullptr; // numverts
        meshtangent *tangents = nullptr; // numverts x frames or none
        meshtriangle *tris = nullptr;
        int numverts = 0, numtris = 0;
        int voffset = 0, eoffset = 0, elen = 0; // places in the group's buffers (drawing)
        uint16_t minvert = 0, maxvert = 0;

        ~vertmesh() override;
        mesh *newemptymesh() override { return new vertmesh; }
        mesh *clonemesh() override;
        void rescalemesh(const fvec3 &offset, float scale) override;
        void meshbounds(int frame, fvec3 &bbmin, fvec3 &bbmax, const fmatrix3x4 &m) override;
        void collecttris(int frame, texrecord *skin, collisionlists &out, const fmatrix3x4 &m) override;
        // the frame count of the owning group
        int frames() const;
        // every triangle index lies below the vertex count
        bool indicesvalid() const;
        // the tangents of every frame, from the triangles' texture-coordinate gradients
        void buildtangents();
    };

    struct vertmeshgroup : meshgroup
    {
        int numframes = 0;
        meshtag *tags = nullptr; // numtags x frames, frame-major; names only in frame 0
        int numtags = 0;
        // drawing: the layout built for, the buffered vertex count, the shared client arrays and the
        // GL index buffer; slots hold the interpolated vertices (slot 0 alone for static groups)
        bool builtnormals = false, builttangents = false;
        int vertsize = 0, bufferedverts = 0;
        unsigned char *clientverts = nullptr;
        uint16_t *clientindices = nullptr;
        unsigned indexbuffer = 0;
        vertbufferslot slots[16]; // vertbufferslotcount

        ~vertmeshgroup() override;
        int tagindex(const char *tag) override;
        void composetagmatrix(int frame, int tag, const fmatrix3x4 &in, fmatrix3x4 &out) override;
        int framecount() override { return numframes; }
        meshgroup *newemptygroup() override { return new vertmeshgroup; }
        meshgroup *clonegroup() override;
        void rescaletags(const fvec3 &offset, float scale) override;
        // drops the built buffers and client arrays: the next draw builds them again
        void releasegroupgl() override;
    };

    explicit vertmodel(const char *name_) : animmodel(name_) {}
};
