/*
 * Decides which geometry chunks are drawn and in which order. A frustum of five planes plus the
 * fog distance classifies cells; cullgeomchunks sorts the chunks of the main view into
 * visiblechunks, and the water pass then reuses their states and distances to build
 * reflectedchunks, so the main walk has to come first. mirrorfrustumplanes and
 * restorefrustumplanes enclose that pass. Occlusion queries come from two alternating sets, and
 * boxhiddenbychunks uses the chunk results to reject other boxes.
 */
#include "engine/render/culling.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include "engine/core/ident.h"
#include "engine/render/camera.h"
#include "engine/render/geomchunk.h"
#include "engine/world/bodies.h"
#include "engine/world/octree.h"
#include "engine/world/pvs.h"

viewfrustum frustum;
// Stays at the main camera during a mirrored pass, so distances in both lists are measured from
// the same point.
fvec3 frustumeye;
float frustumyaw = 0, frustumpitch = 0;
// Holds one saved frustum: a second mirrorfrustumplanes before the restore would overwrite the
// main view's planes.
static frustumplane savedplanes[5];

static const float degtorad = 0.017453292f, quarterturn = 1.570796325f;

int oqfrags = registerintvar("oqfrags", 0, 8, 64, &oqfrags, nullptr, 0);
int oqreflect = registerintvar("oqreflect", 0, 4, 64, &oqreflect, nullptr, 0);

// the normal for a heading a and an elevation e
static fvec3 planenormal(float a, float e) { return fvec3(sinf(a) * cosf(e), -cosf(a) * cosf(e), sinf(e)); }

// Sums the positive and the negative parts of each normal, so a cube needs one dot product per
// plane. The normal (0.6, -0.8, 0) gives 0.6 and -0.8: a cube of side 10 reaches from 8 below to 6
// above its origin's distance. Must be run again whenever the planes change.
void planeextents()
{
    for(int i = 0; i < 5; i++)
    {
        frustum.negextent[i] = frustum.posextent[i] = 0;
        for(int k = 0; k < 3; k++)
        {
            float c = frustum.planes[i].n[k];
            if(c > 0) frustum.posextent[i] += c;
            else frustum.negextent[i] += c;
        }
    }
}

void setviewfrustum(float yaw, float pitch, const fvec3 &eye, float minyaw, float maxyaw, float minpitch, float maxpitch)
{
    float y = yaw * degtorad, x = pitch * degtorad, h = frustum.halfyaw, v = frustum.halfpitch;
    // Normals point into the view, a quarter turn from the edge they bound. With a 45 degree half
    // angle and a minimum yaw of -10 degrees, the first one lies 80 degrees from the heading.
    // Taking the smaller angle means the limits can narrow the view but not widen it.
    fvec3 n[5] = { planenormal(y + quarterturn - std::min(-minyaw, h), x), planenormal(y - quarterturn + std::min(maxyaw, h), x),
                   planenormal(y, x + quarterturn - std::min(-minpitch, v)),
                   planenormal(y, x - quarterturn + std::min(maxpitch, v)), planenormal(y, x) };
    for(int i = 0; i < 5; i++)
    {
        frustum.planes[i].n = n[i];
        frustum.planes[i].d = -n[i].dot(eye);
    }
    frustum.fogdistance = (float)fog;
    planeextents();
}

int spherevisibility(float r, const fvec3 &c)
{
    bool crossing = false;
    float t = 0;
    for(int i = 0; i < 5; i++)
    {
        t = frustum.planes[i].n.dot(c) + frustum.planes[i].d;
        if(t < -r) return culloutside;
        if(t < r) crossing = true;
    }
    // t still holds the distance to the last plane, which faces along the view, so it is the depth
    // of the centre. The view plane must therefore stay last. With fog at 1000 and radius 10,
    // depth 1020 is fogged and 1005 is crossing.
    t -= frustum.fogdistance;
    if(t > r) return cullfogged;
    if(t > -r) crossing = true;
    return crossing ? cullcrossing : cullinside;
}

int cellvisibility(const int o[3], int s)
{
    fvec3 p((float)o[0], (float)o[1], (float)o[2]);
    bool crossing = false;
    float t = 0;
    for(int i = 0; i < 5; i++)
    {
        t = frustum.planes[i].n.dot(p) + frustum.planes[i].d;
        // Compares the corner farthest along the normal: if even that one is behind the plane, the
        // cube is outside. The next test takes the nearest corner. With extents 0.6 and -0.8 and
        // side 10, t = -7 is outside and t = 5 is crossing.
        if(t < -s * frustum.posextent[i]) return culloutside;
        if(t < -s * frustum.negextent[i]) crossing = true;
    }
    t -= frustum.fogdistance;
    if(t > -s * frustum.negextent[4]) return cullfogged;
    if(t > -s * frustum.posextent[4]) crossing = true;
    return crossing ? cullcrossing : cullinside;
}

int distancebucket(float distance, int span)
{
    // Splits the span into 64 steps: for a span of 4096, distance 100 falls in bucket 1. Distances
    // beyond the span, possible along a diagonal, go to bucket 63.
    int b = (int)(distance * 64.0f / span);
    return b < 0 ? 0 : (b > 63 ? 63 : b);
}

void mirrorfrustumplanes(float z, float minyaw, float maxyaw, float minpitch, float maxpitch)
{
    for(int i = 0; i < 5; i++) savedplanes[i] = frustum.planes[i];
    // A negative z keeps the eye where it is and just narrows the angles; otherwise the view is
    // mirrored at height z.
    if(z < 0)
    {
        setviewfrustum(frustumyaw, frustumpitch, frustumeye, minyaw, maxyaw, minpitch, maxpitch);
        return;
    }
    fvec3 eye = frustumeye;
    // An eye at height 30 over a plane at 10 moves to -10. The pitch changes sign with it, so the
    // pitch limits are negated and trade places: -5 to 20 becomes -20 to 5.
    eye.z = z - (frustumeye.z - z);
    setviewfrustum(frustumyaw, -frustumpitch, eye, minyaw, maxyaw, -maxpitch, -minpitch);
}

void restorefrustumplanes()
{
    for(int i = 0; i < 5; i++) frustum.planes[i] = savedplanes[i];
    // The extents are not saved with the planes and would otherwise still describe the mirrored
    // view.
    planeextents();
}

// ---- occlusion queries ----

querypool queries;
bool occlusionqueries = false;

static uint32_t noquerycreate() { return 0; }
static void noquerydestroy(uint32_t) {}
static bool noqueryavailable(uint32_t) { return true; }
// Without a real backend a query reports more samples than the thresholds can reach, so nothing
// counts as occluded.
static int noqueryresult(uint32_t) { return INT32_MAX; }
static constexpr queryhooks queryhookdefaults = { noquerycreate, noquerydestroy, noqueryavailable, noqueryresult };
queryhooks queryhook = queryhookdefaults;
static int queryhookwired = wiretable("queryhook", &queryhook, &queryhookdefaults, sizeof(queryhook), queryhookwiring,
                                      { WIRINGSLOT(queryhooks, create), WIRINGSLOT(queryhooks, destroy),
                                        WIRINGSLOT(queryhooks, available), WIRINGSLOT(queryhooks, result) });

// Reuses the set's GL queries and creates a new one only when they are used up. Returns null once
// the set is full, so callers must cope without a query.
queryslot *acquirequery(const void *owner)
{
    queryset &set = queries.sets[queries.current];
    if(set.used >= set.created)
    {
        if(set.created >= querysetsize) return nullptr;
        set.slots[set.created++].glquery = queryhook.create();
    }
    queryslot *q = &set.slots[set.used++];
    q->owner = owner;
    // Marks the result as not yet fetched; queryoccluded reads it once and then answers from the
    // stored count.
    q->samples = -1;
    return q;
}

bool queryoccluded(queryslot *q, bool nowait)
{
    if(q->samples < 0)
    {
        // A result that is not ready counts as visible, which costs some drawing but hides nothing
        // wrongly.
        if(nowait && !queryhook.available(q->glquery)) return false;
        q->samples = queryhook.result(q->glquery);
    }
    int threshold = reflecting || reflectside ? oqreflect : oqfrags;
    // With a threshold of 8, 7 samples are occluded and 8 are not; a threshold of 0 makes nothing
    // occluded.
    return (unsigned)q->samples < (unsigned)threshold;
}

int querycount() { return queries.sets[queries.current].used; }

void flipqueryset()
{
    // The set filled before the flip keeps its owners and results until the next flip, so they can
    // be read while new queries are issued from the other one.
    queries.current = 1 - queries.current;
    queryset &set = queries.sets[queries.current];
    for(int i = 0; i < set.used; i++) set.slots[i].owner = nullptr;
    set.used = 0;
}

void forgetqueryowners()
{
    // Goes up to created rather than used, in both sets, so no slot keeps a pointer to an owner
    // that is going away. The GL queries remain.
    for(queryset &set : queries.sets)
        for(int i = 0; i < set.created; i++) set.slots[i].owner = nullptr;
}

void deleteallqueries()
{
    for(queryset &set : queries.sets)
    {
        for(int i = 0; i < set.created; i++)
        {
            queryhook.destroy(set.slots[i].glquery);
            set.slots[i].owner = nullptr;
        }
        // With created at 0, acquirequery makes new GL queries instead of handing out destroyed
        // ones.
        set.created = set.used = 0;
    }
}

void setmainviewfrustum(float fovx, float fovy)
{
    frustum.halfyaw = fovx * 0.5f * degtorad;
    frustum.halfpitch = fovy * 0.5f * degtorad;
    physbody *v = viewbody();
    if(v)
    {
        frustumeye = v->pos;
        frustumyaw = v->yaw;
        frustumpitch = v->pitch;
    }
    const float pi = 3.14159265f;
    // Limits of half a turn leave the field of view as the only bound. Without a view body the
    // previous eye and angles are used.
    setviewfrustum(frustumyaw, frustumpitch, frustumeye, -pi, pi, -pi, pi);
}

// ---- the chunk walks ----

// the water effects' setting: the farthest chunk of a water pass without occlusion queries
int reflectdist = registerintvar("reflectdist", 0, 2000, 10000, &reflectdist, nullptr, identpersist);

// The lists link through separate fields, nextvisible and nextreflected, so a chunk can be in both
// at once.
geomchunk *visiblechunks = nullptr, *reflectedchunks = nullptr;
static geomchunk *buckets[64];

float boxdistance(const fvec3 &eye, const int bmin[3], const int bmax[3])
{
    float sum = 0;
    for(int i = 0; i < 3; i++)
    {
        // Zero on an axis where the eye lies between the box's sides, so an eye inside the box
        // gets 0; gaps of 3, 0 and 4 give 5.
        float gap = eye[i] < bmin[i] ? bmin[i] - eye[i] : (eye[i] > bmax[i] ? eye[i] - bmax[i] : 0);
        sum += gap * gap;
    }
    return sqrtf(sum);
}

static void addvisiblechunk(geomchunk *c)
{
    float d = boxdistance(frustumeye, c->boundsmin, c->boundsmax);
    c->distance = (int)d;
    // The bucket shortens the search, and insertion keeps it sorted. Chunks at equal distance stay
    // in the order they were added.
    geomchunk **at = &buckets[distancebucket(d, worldspan)];
    while(*at && (*at)->distance <= c->distance) at = &(*at)->nextvisible;
    c->nextvisible = *at;
    *at = c;
}

static void cullchunktree(const growarray<geomchunk *> &list, bool forceprevious)
{
    for(int i = 0; i < list.count; i++)
    {
        geomchunk *c = list[i];
        // A hidden parent's children were not walked, so their stored state is out of date;
        // forceprevious makes them count as hidden too.
        int previous = forceprevious ? (int)culloutside : (int)c->cullstate;
        c->cullstate = cellvisibility(c->regionorigin, c->regionsize);
        if(c->cullstate == culloutside) continue;
        int size[3] = { c->regionsize, c->regionsize, c->regionsize };
        if(pvsoccluded(c->regionorigin, size))
        {
            // Adding 4 records that the PVS hides the chunk and keeps the frustum result, which
            // the reflection walk reads.
            c->cullstate += 4;
            continue;
        }
        addvisiblechunk(c);
        if(c->subchunks.count) cullchunktree(c->subchunks, previous > 2);
        // The chunk was hidden last time, so its old query says nothing about this view. It starts
        // afresh from the PVS test of its geometry box.
        if(previous > 2)
        {
            int extent[3] = { c->geommax[0] - c->geommin[0], c->geommax[1] - c->geommin[1], c->geommax[2] - c->geommin[2] };
            c->occlusion = !c->elementsetcount || pvsoccluded(c->geommin, extent) ? occgeomhidden : occvisible;
            c->query = nullptr;
        }
    }
}

void cullgeomchunks(float fovx, float fovy)
{
    for(geomchunk *&b : buckets) b = nullptr;
    setmainviewfrustum(fovx, fovy);
    cullchunktree(topchunks, false);
    // the buckets joined in order
    geomchunk **tail = &visiblechunks;
    // Lower buckets hold nearer chunks, so joining them in order gives one list from near to far.
    for(geomchunk *b : buckets)
    {
        *tail = b;
        while(*tail) tail = &(*tail)->nextvisible;
    }
    *tail = nullptr;
}

static void cullreflectedlist(const growarray<geomchunk *> &list, int s0);
static void cullreflectedone(geomchunk *c, int s0, bool doquery)
{
    // The main walk did not enter the children of a hidden chunk, so they take over its state
    // here.
    if(s0 > 2) c->cullstate = s0;
    int state = c->cullstate;
    // Drops fogged chunks and those whose top is not above the water plane, which have nothing to
    // reflect.
    if(state == cullfogged || state == cullpvsfogged || reflectz >= c->regionorigin[2] + c->regionsize) return;
    // Tests against the current planes, so mirrorfrustumplanes must have run.
    int mirrored = cellvisibility(c->regionorigin, c->regionsize);
    if(mirrored == cullfogged || mirrored == culloutside) return;
    bool list = true;
    // Fully inside the main view, the occlusion result decides: above occgeomhidden the whole
    // branch is dropped, at occgeomhidden just the chunk itself while its children are still
    // tried. Chunks hidden in the main view got no distance there, so it is computed now.
    if(state == cullinside)
    {
        if(c->occlusion > occgeomhidden) return;
        if(c->occlusion == occgeomhidden) list = false;
    }
    else if(state == cullpvsinside) return;
    else if(state > 2) c->distance = (int)boxdistance(frustumeye, c->boundsmin, c->boundsmax);
    if(list)
    {
        // Without queries to reject far chunks, distance limits the pass, and the return skips the
        // children too.
        if(!doquery && c->distance > reflectdist) return;
        c->reflectquery = nullptr;
        geomchunk **at = &reflectedchunks;
        while(*at && (*at)->distance < c->distance) at = &(*at)->nextreflected;
        c->nextreflected = *at;
        *at = c;
    }
    if(c->subchunks.count) cullreflectedlist(c->subchunks, state);
}
static void cullreflectedlist(const growarray<geomchunk *> &list, int s0)
{
    bool doquery = occlusionqueries && oqfrags && oqreflect;
    for(int i = 0; i < list.count; i++) cullreflectedone(list[i], s0, doquery);
}

// Adds to reflectedchunks without emptying it, so the list has to be cleared before a new pass.
void cullreflectedchunks(geomchunk *const *list, int count, int s0)
{
    bool doquery = occlusionqueries && oqfrags && oqreflect;
    for(int i = 0; i < count; i++) cullreflectedone(list[i], s0, doquery);
}

// a chunk of a cell that is known invisible
static bool chunkhides(const geomchunk *g) { return g->cullstate > 1 || g->occlusion > 1; }

static bool boxhiddenincells(const int bo[3], const int bs[3], const octcube *cells, const int o[3], int s)
{
    for(int i = 0; i < 8; i++)
    {
        int co[3] = { o[0] + (i & 1 ? s : 0), o[1] + (i & 2 ? s : 0), o[2] + (i & 4 ? s : 0) };
        bool overlaps = true;
        // Cells are half open: a box that merely touches a cell's face does not overlap it.
        for(int k = 0; k < 3; k++)
            if(bo[k] >= co[k] + s || bo[k] + bs[k] <= co[k]) overlaps = false;
        if(!overlaps) continue;
        const octcube &c = cells[i];
        const geomchunk *g = c.ext ? c.ext->geometry : nullptr;
        if(g)
        {
            if(g->cullstate > 1) continue;
            bool within = true;
            for(int k = 0; k < 3; k++)
                if(bo[k] < g->boundsmin[k] || bo[k] + bs[k] > g->boundsmax[k]) within = false;
            // The occlusion result speaks for the chunk's bounds, so it hides the box only if the
            // box lies entirely within them.
            if(g->occlusion > 1 && within) continue;
        }
        // A leaf that nothing hides is enough to make the box count as visible.
        if(!c.children) return false;
        if(!boxhiddenincells(bo, bs, c.children, co, s / 2)) return false;
    }
    return true;
}

bool boxhiddenbychunks(const int bo[3], const int bs[3])
{
    if(!octroot) return false;
    int diff = 0;
    for(int k = 0; k < 3; k++)
    {
        if(bo[k] < 0 || bs[k] < 0) return false;
        // The highest bit in which the two corners differ gives the smallest cell around the box.
        // For 100 to 120 the difference is 28, whose top bit is 16: the box crosses a boundary of
        // 16 but fits one cell of 32.
        diff |= bo[k] ^ (bo[k] + bs[k]);
    }
    if(diff >> worldspanbits) return false;
    for(int k = 0; k < 3; k++)
        if((bo[k] + bs[k]) >> worldspanbits) return false;
    int scale = worldspanbits - 1;
    static const int zero[3] = { 0, 0, 0 };
    if(diff & (1 << scale)) return boxhiddenincells(bo, bs, octroot, zero, worldspan / 2);
    auto octant = [&](int sc) { return ((bo[0] >> sc) & 1) | (((bo[1] >> sc) & 1) << 1) | (((bo[2] >> sc) & 1) << 2); };
    const octcube *c = &octroot[octant(scale)];
    for(;;)
    {
        const geomchunk *g = c->ext ? c->ext->geometry : nullptr;
        if(g && chunkhides(g)) return true;
        if(!c->children) return false;
        // the origin of c: the bits of bo above its size
        int o[3];
        // At scale 5, an origin of 100 gives 96.
        for(int k = 0; k < 3; k++) o[k] = bo[k] & ~((1 << scale) - 1);
        scale--;
        // Once the box crosses the middle of this cell it no longer fits one child, and the
        // children it touches are tested separately.
        if(diff & (1 << scale)) return boxhiddenincells(bo, bs, c->children, o, 1 << scale);
        c = &c->children[octant(scale)];
    }
}

// Writes the faces turned towards the eye as quads and returns the corner count. For a box with
// positive sides the eye can be beyond one side per axis at most, so 12 corners suffice; an eye
// inside gives 0.
int queryboxcorners(const int bo[3], const int bs[3], const fvec3 &eye, int out[12][3])
{
    static const int facecorners[6][4] = { { 2, 1, 6, 5 }, { 3, 4, 7, 0 }, { 4, 5, 6, 7 },
                                           { 1, 2, 3, 0 }, { 6, 1, 0, 7 }, { 5, 4, 3, 2 } };
    static const int cornerbits[8][3] = { { 1, 1, 0 }, { 0, 1, 0 }, { 0, 1, 1 }, { 1, 1, 1 },
                                          { 1, 0, 1 }, { 0, 0, 1 }, { 0, 0, 0 }, { 1, 0, 0 } };
    int n = 0;
    for(int f = 0; f < 6; f++)
    {
        int a = f / 2;
        // Even faces are the low side of their axis. For a box from 0 to 10 and an eye at -5, the
        // low face is kept and the high one skipped.
        if(f % 2 == 0 ? eye[a] > bo[a] : eye[a] < bo[a] + bs[a]) continue;
        for(int k = 0; k < 4; k++, n++)
            for(int j = 0; j < 3; j++) out[n][j] = bo[j] + (cornerbits[facecorners[f][k]][j] ? bs[j] : 0);
    }
    return n;
}
