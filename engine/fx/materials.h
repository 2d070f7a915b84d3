// Material surfaces: where a cell's material (water, lava, glass, the clip volumes, death) meets a
// different one, flat rectangles (materialquad) are made while the geometry builder collects a region,
// merged into fewer, larger ones, and prepared after a build with their per-surface data: connected
// water tops with their light and average depth, the flags of liquid falls, the environment map of
// glass. Also the back-to-front order in which the surfaces are drawn. No GL here: drawing is
// materialdraw.cpp.
#pragma once
#include "engine/core/wiring.h"
#include <cstdint>
#include "common/growarray.h"
#include "engine/render/materialquad.h"

struct octcube;
struct geomchunk;

// settings: merge quads (a change rebuilds the geometry), the editor's overlay, environment-mapped
// glass and waterfalls, subdivided liquid tops
extern int optmats, showmat, glassenv, waterfallenv, vertwater;

// the largest side a quad stores: merged rectangles and squares are cut into pieces of at most this
enum
{
    maxquadside = 32768
};

// flags of liquid side faces (surface data)
enum
{
    fallcontinuesbelow = 1,
    fallhasexposedtop = 2
};

// what preparing surfaces asks of the windowed renderer; defaults: no zede maps, no caustics
struct materialhooks
{
    bool (*hascubemap)();
    // the caustics textures, loaded once when a map has water
    void (*preparecaustics)();
};
extern materialhooks materialhook;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
inline constexpr wiringneeds materialhookwiring = { wiredclient, nullptr, "" };
void resetmaterialhooks();

// the material faces of a leaf (it has a cubeextra); glass sets bit o of both masks
void cubematerialquads(octcube &c, int x, int y, int z, int size, growarray<materialquad> &quads, uint8_t &vis, uint8_t &clip);
// 0 no face, 1 a drawn surface, 2 shown only by the overlay
int visiblematerialface(const octcube &c, int o, int x, int y, int z, int size, uint8_t mask);
// sorts and merges a region's quads in place; the new count
int mergematerialquads(materialquad *quads, int count);
// groups, depths, lights, fall flags and glass maps of chunks first .. last - 1 (last 0: all chunks)
void prepmaterialquads(int first, int last);

// aligned squares merged through a quadtree: the root covers [u, u + size) x [v, v + size)
struct squarenode
{
    int u, v, size;
    uint8_t full; // bit (u half) + 2 (v half): that quarter is covered
    squarenode *child[4];
};
// records the aligned square at (u, v) of that side in the node
void squaremergeinsert(squarenode &node, int u, int v, int side);
// appends the node's squares as quads like proto (its material, orientation and plane coordinate)
void squaremergeemit(const squarenode &node, const materialquad &proto, growarray<materialquad> &out);
// frees the node's children (the caller owns the node)
void squaremergeclear(squarenode &node);

// a disjoint-set forest entry: rank and parent (-1 a root)
struct unionfindentry
{
    int level, parent;
};
// the root of index, compressing the path
int unionfindroot(growarray<unionfindentry> &forest, int index);

// the back-to-front order of the drawing: the sort origin and the axes by the view's direction
struct quadsortview
{
    int origin[3];
    int axes[3];
};
// the view of a camera position and view direction (absolute components decide the axis order)
quadsortview makequadsortview(const int origin[3], const float dir[3]);
// -1 a first, 1 a later, 0 undecided; not a strict weak order
int comparequaddepth(const quadsortview &view, const materialquad &a, const materialquad &b);
// sorts far to near where answers agree; stays in bounds whatever the answers
void sortquadsbydepth(const quadsortview &view, materialquad **list, int count);

// the visible chunks' quads of this view (the reflected list in a reflection), sorted far to near:
// every quad in edit mode with showmat (none in the glare scene), else the drawn surfaces without
// water tops (lava only in the glare scene); the count. The list's storage is reused from call to call
int gathermaterialquads(growarray<materialquad *> &list);

// the quad's corner k (0..3) in drawing order, moved by offset along its face axis
void materialquadcorner(const materialquad &q, int k, float offset, float out[3]);
