// Visibility: the view frustum with its sphere and cell-region tests, the chunk walks that list the
// visible geometry chunks near to far through 64 distance buckets, the box test of regions already
// known to be hidden, the mirrored frustum of the water passes, and the occlusion-query pool shared by
// the world, map-model and water passes. Plain arithmetic: GL query objects go through queryhook.
#pragma once
#include "engine/core/wiring.h"
#include <cstdint>
#include "common/geom.h"

// what a sphere, a cell region or a chunk is to the view; chunks hidden by the PVS add 4
enum viewcullstate : uint8_t
{
    cullinside = 0,
    cullcrossing = 1,
    cullfogged = 2,
    culloutside = 3,
    cullpvsinside = 4,
    cullpvscrossing = 5,
    cullpvsfogged = 6
};
// a chunk's occlusion: visible, geometry hidden, box hidden by a query, hidden with its parent
enum chunkocclusion : uint8_t
{
    occvisible = 0,
    occgeomhidden = 1,
    occqueryhidden = 2,
    occparenthidden = 3
};

struct frustumplane
{
    fvec3 n;
    float d;
};
struct viewfrustum
{
    frustumplane planes[5];           // 0..3 the sides, 4 through the eye along the view (distance ahead)
    float negextent[5], posextent[5]; // sums of the non-positive and positive normal components
    float fogdistance = 0;
    float halfyaw = 0, halfpitch = 0; // half fields of view in radians, kept for the water passes
};
extern viewfrustum frustum;

// rebuilds the planes from a view (degrees) and limits (radians); stores the fog distance
void setviewfrustum(float yaw, float pitch, const fvec3 &eye, float minyaw, float maxyaw, float minpitch, float maxpitch);
// recomputes the extents of the planes
void planeextents();
// the class 0..3 of a sphere and of an integer cell region (origin, edge)
int spherevisibility(float radius, const fvec3 &centre);
int cellvisibility(const int origin[3], int edge);
// the distance bucket of a distance in a world of that edge
int distancebucket(float distance, int span);
// around a water pass: the frustum mirrored at height z (z < 0: only the limits), then the saved planes
void mirrorfrustumplanes(float z, float minyaw, float maxyaw, float minpitch, float maxpitch);
void restorefrustumplanes();
// the view's eye and angles the mirrored frustum starts from (set by the main-view cull)
extern fvec3 frustumeye;
extern float frustumyaw, frustumpitch;

// ---- occlusion queries ----
struct queryslot
{
    const void *owner; // what the query belongs to; null once its set was reused
    uint32_t glquery;  // GL query object
    int32_t samples;   // -1 until read
};
enum
{
    querysetsize = 2048
};
struct queryset
{
    int used = 0, created = 0;
    queryslot slots[querysetsize];
};
struct querypool
{
    queryset sets[2];
    int current = 0;
};
extern querypool queries;

// the GL side of queries; defaults make no objects and report every query as all samples passing
struct queryhooks
{
    uint32_t (*create)();
    void (*destroy)(uint32_t id);
    // whether the result is there without waiting
    bool (*available)(uint32_t id);
    // the samples passed (waits for the result)
    int (*result)(uint32_t id);
};
extern queryhooks queryhook;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
inline constexpr wiringneeds queryhookwiring = { wiredclient, nullptr, "" };

// settings (reflectdist is the water effects')
extern int oqfrags, oqreflect, reflectdist;
// the driver has occlusion queries (set by the GL side)
extern bool occlusionqueries;

// takes the next slot of the current set for owner; null when 2048 are in use
queryslot *acquirequery(const void *owner);
// true when fewer samples than the threshold passed; with nowait an unfinished query counts as visible
bool queryoccluded(queryslot *q, bool nowait);
// slots in use this frame
int querycount();
// the other set becomes current and its slots free
void flipqueryset();
// no slot has an owner any more (after a rebuild)
void forgetqueryowners();
// every GL query object goes (GL reset)
void deleteallqueries();

// the main view's frustum from the view body with these fields of view (degrees); the first step of
// the main-view cull
void setmainviewfrustum(float fovx, float fovy);

// ---- the chunk walks ----
struct geomchunk;
extern geomchunk *visiblechunks;   // near to far through the buckets
extern geomchunk *reflectedchunks; // the water pass's list
// main-view culling from the view body (fields of view in degrees)
void cullgeomchunks(float fovx, float fovy);
// a water pass: lists the chunks of list (state s0 given to the top) into reflectedchunks
void cullreflectedchunks(geomchunk *const *list, int count, int s0);
// the camera's distance to a box (0 inside)
float boxdistance(const fvec3 &eye, const int bmin[3], const int bmax[3]);
// everything that could be drawn in the box (origin, size) is known to be invisible
bool boxhiddenbychunks(const int origin[3], const int size[3]);
// the four corners of each face of a box turned towards eye, in drawing order; returns the corner
// count (a multiple of 4) written to out (at most 12 corners of three ints)
int queryboxcorners(const int origin[3], const int size[3], const fvec3 &eye, int out[12][3]);
