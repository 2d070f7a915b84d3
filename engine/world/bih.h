// Map-model collision tree: a bounding interval hierarchy over a model's triangles in model space,
// built once per model, walked by rays against map models.
#pragma once
#include <cstdint>
#include "common/geom.h"
#include "common/growarray.h"

struct worldentity;
struct texrecord; // renderer: a texture; alphamask/width/height read through bihalphamask

// four 16-bit words; see bihsplit for the child encoding
struct bihnode
{
    int16_t leftmax;  // largest coordinate of the left child along the axis, rounded up
    int16_t rightmin; // smallest coordinate of the right child, rounded down
    uint16_t left;    // bits 0..13 child, bits 14..15 split axis
    uint16_t right;   // bits 0..13 child, bit 14 left is a triangle, bit 15 right is a triangle
};

// one triangle; after the build b and c hold the edges b - a and c - a
struct bihtriangle
{
    fvec3 a, b, c;
    float tc[6];     // u, v at a, b and c
    texrecord *skin; // null for none
};

struct bihtree
{
    int32_t maxdepth = 0;
    int32_t nodecount = 0;
    bihnode *nodes = nullptr;
    int32_t tricount = 0;
    bihtriangle *tris = nullptr;
    bihtriangle *secondtris = nullptr; // first triangle of the second list (end when none)
    fvec3 bbmin, bbmax;

    bihtree() {}
    ~bihtree();
    bihtree(const bihtree &) = delete;
    bihtree &operator=(const bihtree &) = delete;
};

// largest triangle count the 14-bit indices address
const int bihmaxtris = 16383;

// fills the tree from the model's two lists; false (with a console message, tree left empty) when the
// model has more triangles than the node format addresses or coordinates beyond its 16-bit bounds
bool buildbihtree(bihtree &tree, const growarray<bihtriangle> &first, const growarray<bihtriangle> &second);
// the recursive build step
void bihsplit(bihtree &tree, growarray<bihnode> &nodes, uint16_t *indices, int count, int level);
// one triangle (edges form) against the ray; dist written on a hit
bool bihtrianglehit(const bihtriangle &t, const fvec3 &o, const fvec3 &d, float maxdist, int mode, float &dist,
                    const bihtriangle *secondstart);
bool bihwalk(const bihtree &tree, const fvec3 &o, const fvec3 &d, float maxdist, float &dist, int mode);
// a ray against a linked map model's triangles; max 0 means 1e16
bool mapmodelrayhit(const worldentity &e, const fvec3 &o, const fvec3 &d, float maxdist, int mode, float &dist);

// the alpha mask of a skin (bit per texel, rows padded to bytes); the renderer installs it, the
// default has none so every skinned hit stands
struct bihalphamask
{
    const uint8_t *mask;
    int width, height;
};
extern bool (*bihskinmask)(texrecord *skin, bihalphamask &out);
// frees the shared walk stack (exit, tests)
void releasebihstack();
