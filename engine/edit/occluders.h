// The occluder tree and occluder casting of PVS generation. The occluder tree is a compact copy of
// the octree: each node tells how large a solid box its zede holds, and eight leaf children that
// together make one box are merged into their parent. Every view cell works on a private copy held
// by a pvsworker: solid faces are grown sideways into large blocking rectangles, and every node that
// lies wholly in the shadow shaft between the view cell and such a rectangle is flagged hidden.
// All coordinates are 16-bit: the generator refuses worlds larger than 32768.
#pragma once
#include <atomic>
#include <cstdint>
#include "common/growarray.h"

#include <thread>

struct octcube;

enum
{
    occluderconsumed = 1,
    occluderhidden = 2
};

struct occludernode
{
    uint8_t extent[3]; // per axis: high nibble end, low nibble start in eighths of the edge; 0xFF x3 no occluder
    uint8_t state;     // per view cell: occluderhidden, occluderconsumed (its box is in another's shadow)
    int32_t children;  // index of the first of 8 consecutive children, 0 for a leaf
};

// node 0 is the root (edge worldspan); emptied at the end of every run
extern growarray<occludernode> occludertree;

// a shadow shaft's side plane a*P[u] + b*P[v] + d, inside where <= 0; near and far name the box corner
// values (0..2 min x, y, z, 3..5 max) that give the least and the greatest value
struct shaftplane
{
    int64_t a, b, d;
    uint8_t u, v;
    uint8_t near[2], far[2];
};

// the shadow of one occluder: inclusive bounds and up to 8 side planes
struct shadowvolume
{
    int bounds[6];
    shaftplane planes[8];
    int planecount;
};

// one PVS generation thread's working state (also used on the main thread)
struct pvsworker
{
    std::thread *thread = nullptr; // none in single-threaded runs
    growarray<occludernode> nodes; // private copy of the occluder tree
    uint16_t cellbox[6];           // the view cell: min x, y, z, max x, y, z (exclusive)
    occludernode *lookuppath[32];  // level L: the node of edge 2^L on the last lookup's path
    int lookuplevel = 0;
    int lookupcorner[3] = { 0, 0, 0 };
    int recentnext = 0, recentcount = 0;
    uint16_t recent[32][6];    // the occluder boxes cast most recently for this cell
    growarray<uint8_t> output; // the encoded node bytes of the cell
    uint32_t watermask = 0;    // bit i: water plane i hidden
    int watermaskbytes = 0;
};

extern int maxpvsblocker;
// set when Escape aborts a run: casting stops at the next node
extern std::atomic<bool> pvsaborted;

// the solid box of a node at corner c with edge e, on each axis; false when it is no occluder
bool occluderbox(const occludernode &n, const int c[3], int e, int lo[3], int hi[3]);
// builds the occluder tree from octroot
void buildoccludertree();
// flags the worker's nodes hidden from its cellbox: the node at corner with edge
void castoccluders(pvsworker &w, int node, const int corner[3], int edge);
// applies one shadow to the node's subtree
void shadownode(pvsworker &w, const shadowvolume &s, int node, const int corner[3], int edge);
void hidesubtree(pvsworker &w, int node);
