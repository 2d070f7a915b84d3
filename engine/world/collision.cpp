// Body against cells, clip shapes, map models and other bodies.
#include "engine/world/collision.h"
#include "engine/world/bodies.h"
#include "engine/world/octree.h"
#include "engine/world/faces.h"
#include "engine/world/clipplanes.h"
#include "engine/world/entities.h"
#include "engine/world/triggers.h"
#include "engine/world/maphooks.h"
#include "engine/core/clocks.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

bool hitinside = false;
physbody *hitbody = nullptr;
fvec3 hitwall;
float hitdepth = -1e10f;

static bool defaultmodelshape(int modelindex, mapmodelshape &out)
{
    out = mapmodelshape();
    return maphook.mapmodelbounds(modelindex, out.centre, out.halfextents);
}
static physbody *nocamera() { return nullptr; }
static constexpr physhooks physhookdefaults = { defaultmodelshape, nocamera };
physhooks physhook = physhookdefaults;
static int physhookwired = wiretable("physhook", &physhook, &physhookdefaults, sizeof(physhook), physhookwiring,
                                     { WIRINGSLOT(physhooks, mapmodelshapeof), WIRINGSLOT(physhooks, viewcamera) });
void resetphyshooks() { physhook = { defaultmodelshape, nocamera }; }

// ---- clip-shape ring ----

static const int clipcachesize = 1024;
static clipplaneset clipcache[clipcachesize];
static int clipcursor = 0;

void resetclipcache()
{
    for(int i = 0; i < clipcachesize; i++)
    {
        if(clipcache[i].owner && clipcache[i].owner->ext && clipcache[i].owner->ext->clipplanes == &clipcache[i])
            clipcache[i].owner->ext->clipplanes = nullptr;
        clipcache[i].owner = nullptr;
    }
    clipcursor = 0;
}

clipplaneset &cachedclipshape(octcube &c, int x, int y, int z, int size)
{
    if(c.ext && c.ext->clipplanes && c.ext->clipplanes->owner == &c) return *c.ext->clipplanes;
    if(clipcursor >= clipcachesize) clipcursor = 0;
    cubeextra *e = ensurecubeextra(c);
    clipplaneset &set = clipcache[clipcursor++];
    buildclipplanes(c, x, y, z, size, set);
    set.owner = &c;
    e->clipplanes = &set;
    return set;
}

// ---- shape tests ----

static inline bool kindpasses(const physbody *b)
{
    return b->bodyrole == bodymovable || b->bodyrole == bodycamera || b->bodyrole == bodybouncer;
}
static inline bool kindwalks(const physbody *b)
{
    return b->bodyrole == bodyplayer || b->bodyrole == bodyai || b->bodyrole == bodymovable;
}
// a clip volume that stops this body as a solid block, whatever the leaf's shape (a noclip leaf
// lets every body through and is the caller's to answer)
static inline bool clipsolid(const physbody *b, uint8_t mat)
{
    switch(mat & matclipmask)
    {
        case matclip: return kindwalks(b) || (mat & matvolume) == matglass;
        case mataiclip: return b->bodyrole == bodyai;
    }
    return false;
}
// the whole-unit box a test looks at round the body
static inline void bodybox(const physbody *b, int bmin[3], int bsize[3])
{
    const fvec3 &p = b->pos;
    bmin[0] = int(p.x - b->radius);
    bmin[1] = int(p.y - b->radius);
    bmin[2] = int(p.z - b->eyelevel);
    int r = 2 * int(b->radius) + 2;
    bsize[0] = bsize[1] = r;
    bsize[2] = int(b->eyelevel + b->headroom) + 2;
}

static inline __attribute__((always_inline)) bool boxtest(physbody *body, const fvec3 &dir, const fvec3 &centre, float halfx,
                                                          float halfy, float above, float below, uint8_t visiblemask, bool solid)
{
    if(solid && !visiblemask) return true;
    hitdepth = -1e10f;
    float hx = body->shape == shapeellipse ? body->radius : body->boxhalfx;
    float hy = body->shape == shapeellipse ? body->radius : body->boxhalfy;
    fvec3 s = body->pos - centre;
    float dx = fabsf(s.x) - (halfx + hx), dy = fabsf(s.y) - (halfy + hy);
    float dz = fabsf(s.z) - (s.z > 0 ? above + body->eyelevel : below + body->headroom);
    if(dx > 0 || dy > 0 || dz > 0) return true;
    // a still body is asked about last: a moving one, the usual case, is decided by its motion alone
    float height = body->eyelevel + body->headroom;
    if(dx > dy && dx > dz)
    {
        if(s.x < 0 ? (visiblemask & 0x01) && ((dir.x > 0 && (kindpasses(body) || dx > -hx)) || dir.iszero())
                   : (visiblemask & 0x02) && ((dir.x < 0 && (kindpasses(body) || dx > -hx)) || dir.iszero()))
        {
            hitwall = fvec3(s.x < 0 ? -1.0f : 1.0f, 0, 0);
            hitdepth = dx;
            return false;
        }
    }
    else if(dy > dz)
    {
        if(s.y < 0 ? (visiblemask & 0x04) && ((dir.y > 0 && (kindpasses(body) || dy > -hy)) || dir.iszero())
                   : (visiblemask & 0x08) && ((dir.y < 0 && (kindpasses(body) || dy > -hy)) || dir.iszero()))
        {
            hitwall = fvec3(0, s.y < 0 ? -1.0f : 1.0f, 0);
            hitdepth = dy;
            return false;
        }
    }
    else if(s.z < 0)
    {
        if((visiblemask & 0x10) && ((dir.z > 0 && (kindpasses(body) || dz >= -height / 4 + body->floormargin)) || dir.iszero()))
        {
            hitwall = fvec3(0, 0, -1);
            hitdepth = dz;
            return false;
        }
    }
    else if((visiblemask & 0x20) && ((dir.z < 0 && (kindpasses(body) || dz >= -height / 3 + body->floormargin)) || dir.iszero()))
    {
        hitwall = fvec3(0, 0, 1);
        hitdepth = dz;
        return false;
    }
    if(solid) hitinside = true;
    hitwall = fvec3();
    return solid;
}

bool boxoverlaptest(physbody *body, const fvec3 &dir, const fvec3 &centre, float halfx, float halfy, float above, float below,
                    uint8_t visiblemask, bool solid)
{
    return boxtest(body, dir, centre, halfx, halfy, above, below, visiblemask, solid);
}

static float radiustoward(float angle, float yaw, float halfx, float halfy)
{
    float a = angle - (yaw + 90) * 0.017453292f;
    float cx = cosf(a) * halfx, sy = sinf(a) * halfy;
    return sqrtf(cx * cx + sy * sy);
}

// the gap between two ellipses dx, dy apart along the line joining their centres. A body's tests
// within one substep ask again for the same pairs at the same spots (only the height differs), so
// recent answers are kept, keyed by the exact bits of every input.
namespace
{
struct ellipsegapentry
{
    uint32_t key[8];
    float gap;
    bool used;
};
ellipsegapentry ellipsegaps[16];
} // namespace

static float ellipsegap(float dx, float dy, float yaw1, float halfx1, float halfy1, float yaw2, float halfx2, float halfy2)
{
    const uint32_t key[8] = { floatbits(dx),     floatbits(dy),   floatbits(yaw1),   floatbits(halfx1),
                              floatbits(halfy1), floatbits(yaw2), floatbits(halfx2), floatbits(halfy2) };
    ellipsegapentry &e = ellipsegaps[((key[0] * 0x9E3779B1u) ^ key[1]) * 0x85EBCA6Bu >> 28];
    uint32_t differ = 0;
    for(int i = 0; i < 8; i++) differ |= e.key[i] ^ key[i];
    if(e.used && !differ) return e.gap;
    float a = atan2f(dy, dx);
    float gap = sqrtf(dx * dx + dy * dy) - radiustoward(a, yaw1, halfx1, halfy1) - radiustoward(a, yaw2, halfx2, halfy2);
    memcpy(e.key, key, sizeof(key));
    e.gap = gap;
    e.used = true;
    return gap;
}

static inline __attribute__((always_inline)) bool ellipsetest(physbody *body, const fvec3 &dir, const fvec3 &centre, float yaw,
                                                              float halfx, float halfy, float above, float below)
{
    float abovegap = (body->pos.z - body->eyelevel) - (centre.z + above);
    float belowgap = (centre.z - below) - (body->pos.z + body->headroom);
    if(abovegap >= 0 || belowgap >= 0) return true;
    float dx = centre.x - body->pos.x, dy = centre.y - body->pos.y;
    // a radius toward the other body is at most the larger half-extent (rounding adds far less than the
    // allowance): centres farther apart than both together leave a gap whatever the angles, as long as
    // the angles are numbers
    float reach = std::max(fabsf(body->boxhalfx), fabsf(body->boxhalfy)) + std::max(fabsf(halfx), fabsf(halfy));
    bool angled = std::isfinite(body->yaw) && std::isfinite(yaw);
    float apart = sqrtf(dx * dx + dy * dy);
    if(angled && apart > reach * 1.0001f) return true;
    bool lower = body->pos.z < centre.z;
    float v = lower ? belowgap : abovegap;
    // likewise each radius is at least the smaller half-extent, so the gap lies between two bounds
    // (widened far past any rounding); when both fall below zero on one side of v, the exact gap
    // decides nothing. Finite halves well short of overflow keep the rounding that small.
    int side = 0;
    if(angled && reach < 1e15f && std::isfinite(body->boxhalfx + body->boxhalfy + halfx + halfy))
    {
        float inner = std::min(fabsf(body->boxhalfx), fabsf(body->boxhalfy)) + std::min(fabsf(halfx), fabsf(halfy));
        float slack = reach * 0.00001f + 1e-20f;
        float most = apart - inner + slack, least = apart - reach - slack;
        if(least >= 0) return true;
        if(most < 0)
        {
            if(least > v) side = 1;
            else if(most <= v) side = -1;
        }
    }
    if(!side)
    {
        float dist = ellipsegap(dx, dy, body->yaw, body->boxhalfx, body->boxhalfy, yaw, halfx, halfy);
        if(dist >= 0) return true;
        side = dist > v ? 1 : -1;
    }
    if(side > 0)
    {
        hitwall = fvec3();
        if(dir.iszero() || dir.x * dx + dir.y * dy > 0)
        {
            if(dx != 0 || dy != 0) hitwall = fvec3(-dx, -dy, 0).normalize();
        }
        return false;
    }
    bool still = dir.iszero();
    float height = body->eyelevel + body->headroom;
    if(!lower)
    {
        if(still || (dir.z < 0 && (kindpasses(body) || abovegap >= -height / 3 + body->floormargin)))
        {
            hitwall = fvec3(0, 0, 1);
            return false;
        }
    }
    else if(still || (dir.z > 0 && (kindpasses(body) || belowgap >= -height / 4 + body->floormargin)))
    {
        hitwall = fvec3(0, 0, -1);
        return false;
    }
    hitinside = true;
    return true;
}

bool ellipseoverlaptest(physbody *body, const fvec3 &dir, const fvec3 &centre, float yaw, float halfx, float halfy, float above,
                        float below)
{
    return ellipsetest(body, dir, centre, yaw, halfx, halfy, above, below);
}

// ---- cells ----

static inline float planeextent(const float *n, float ex, float ey, float ez)
{
    float a = ex * n[0], b = ey * n[1], c = ez * n[2];
    return sqrtf(a * a + b * b + c * c);
}

bool cellcollide(physbody *body, const fvec3 &dir, float cutoff, octcube &c, int x, int y, int z, int size, bool solid)
{
    bool entirely = isentirelysolid(c);
    if(solid || entirely)
    {
        // exposed sides are computed here when the geometry builder has not run (headless worlds)
        uint8_t mask = entirely ? exposedsidesof(c, x, y, z, size) : 0xFF;
        float s = size / 2.0f;
        return boxoverlaptest(body, dir, fvec3(x + s, y + s, z + s), s, s, s, s, mask, true);
    }
    uint8_t visible = exposedsidesof(c, x, y, z, size);
    clipplaneset &p = cachedclipshape(c, x, y, z, size);
    fvec3 centre(p.centre[0], p.centre[1], p.centre[2]);
    const float *half = p.halfextent;
    if(boxoverlaptest(body, dir, centre, half[0], half[1], half[2], half[2], visible, p.planecount == 0)) return true;
    if(!p.planecount) return false;

    float r = body->radius, zr = (body->headroom + body->eyelevel) / 2;
    float b[3] = { body->pos.x, body->pos.y, body->pos.z + zr - body->eyelevel };
    float ext[3] = { r, r, zr };
    if(!hitwall.iszero())
    {
        int a = hitwall.x != 0 ? 0 : (hitwall.y != 0 ? 1 : 2);
        float fb[3] = { b[0], b[1], b[2] }, fe[3] = { ext[0], ext[1], ext[2] };
        fe[a] = 0;
        fb[a] = hitwall[a] * half[a] + p.centre[a];
        for(int i = 0; i < p.planecount; i++)
        {
            const float *n = p.planes[i];
            if(n[0] * hitwall.x + n[1] * hitwall.y + n[2] * hitwall.z == 0) continue;
            if(planeextent(n, fe[0], fe[1], fe[2]) <= n[0] * fb[0] + n[1] * fb[1] + n[2] * fb[2] + n[3])
            {
                hitwall = fvec3();
                hitdepth = -1e10f;
                break;
            }
        }
    }
    float best = hitdepth;
    bool moving = !dir.iszero();
    float dirlen = dir.magnitude();
    for(int i = 0; i < p.planecount; i++)
    {
        const float *n = p.planes[i];
        float dist = n[0] * b[0] + n[1] * b[1] + n[2] * b[2] + n[3] - planeextent(n, r, r, zr);
        if(dist > 0) return true;
        if(dist <= best) continue;
        if(moving)
        {
            if(n[0] * dir.x + n[1] * dir.y + n[2] * dir.z >= -cutoff * dirlen) continue;
            if(kindwalks(body))
            {
                float threshold = 0;
                if(n[2] * dir.z < 0) threshold = body->floormargin - (body->eyelevel + body->headroom) / (dir.z < 0 ? 3 : 4);
                else if(n[0] * dir.x < 0 || n[1] * dir.y < 0) threshold = -r;
                if(dist < threshold) continue;
            }
        }
        bool skip = false;
        for(int a = 0; a < 3 && !skip; a++)
        {
            if(n[a] == 0) continue;
            float beyond = (n[a] > 0 ? b[a] - p.centre[a] : p.centre[a] - b[a]) + half[a] - ext[a];
            if(beyond < dist)
            {
                float fb[3] = { b[0], b[1], b[2] }, fe[3] = { ext[0], ext[1], ext[2] };
                fb[a] = n[a] > 0 ? p.centre[a] - half[a] : p.centre[a] + half[a];
                fe[a] = 0;
                if(planeextent(n, fe[0], fe[1], fe[2]) <= n[0] * fb[0] + n[1] * fb[1] + n[2] * fb[2] + n[3]) skip = true;
            }
        }
        if(skip) continue;
        best = dist;
        hitwall = fvec3(n[0], n[1], n[2]);
    }
    if(hitwall.iszero())
    {
        hitinside = true;
        return true;
    }
    return false;
}

// ---- map models ----

static bool modeltakespart(const worldentity &e)
{
    if(e.attrib3 == 0 || e.attrib3 == 15) return true;
    if(e.trigstate == trigopen || e.trigstate == triggone) return false;
    if(!(triggerflags[e.attrib3 & 15] & trigsolid)) return false;
    return e.trigstate != trigopening || gametime - e.lasttrigger < 500;
}

void mapmodelcollidebox(const mapmodelshape &m, fvec3 &centre, fvec3 &half)
{
    centre = m.centre;
    half = m.halfextents;
    if(m.collideradius > 0)
    {
        half.x = half.y = m.collideradius;
        centre.x = centre.y = 0;
    }
    if(m.collideheight > 0)
    {
        half.z = m.collideheight / 2;
        centre.z = m.collideheight / 2;
    }
}

bool mapmodelhit(physbody *body, const fvec3 &dir, const growarray<int> &mapmodels)
{
    growarray<worldentity *> &ents = entitylist();
    for(int i = 0; i < mapmodels.count; i++)
    {
        int idx = mapmodels.items[i];
        if(idx < 0 || idx >= ents.count || !ents.items[idx]) continue;
        worldentity &e = *ents.items[idx];
        if(!modeltakespart(e)) continue;
        mapmodelshape m;
        if(!physhook.mapmodelshapeof(e.attrib2, m) || !m.collide) continue;
        fvec3 centre, half;
        mapmodelcollidebox(m, centre, half);
        bool free;
        if(m.ellipse && body->shape == shapeellipse)
        {
            int yaw = e.attrib1 - ((e.attrib1 + 7) % 15) + 7;
            free = ellipseoverlaptest(body, dir, centre + e.position, float(yaw), half.x, half.y, half.z, half.z);
        }
        else
        {
            turnboundsbyyaw(centre, half, e.attrib1);
            free = boxoverlaptest(body, dir, centre + e.position, half.x, half.y, half.z, half.z, 0xFF, true);
        }
        if(!free) return false;
    }
    return true;
}

static inline bool testlinkedmodels(physbody *body, const fvec3 &dir, octcube &c)
{
    if(!c.ext || !c.ext->entitylinks || !c.ext->entitylinks->mapmodels.count) return true;
    return mapmodelhit(body, dir, c.ext->entitylinks->mapmodels);
}

static bool leafcollide(physbody *body, const fvec3 &dir, float cutoff, octcube &c, int x, int y, int z, int size);

// ---- the stepping body's neighbourhood ----
//
// While one body moves through the substeps of a physics step, nothing else changes: no cell, no
// material, no model link and no other body. Its tests then share two short lists, gathered once:
// the cells of a region round its box that can stop some body (in the walk's order), and the bodies
// near it. A test inside the region filters these instead of walking the octree and the grid lists;
// cells and bodies left out could not have stopped it and have no effect on the results.

namespace
{
struct regioncell
{
    int origin[3], end[3]; // the cell's box: origin, origin + size
    octcube *cell;
    int size;
    bool models;      // the cell's linked map models (tested before its contents or children)
    uint8_t material; // a leaf's material, clip class and all
    bool entirely;    // a leaf entirely solid
    bool empty;       // a leaf without volume
    bool sidesknown;  // sides holds the exposed sides (filled on first need)
    bool boxready;    // a solid leaf with its sides known: the box test with them, whatever the body
    uint8_t sides;
    float half; // size / 2 and the centre, as the box test takes them
    float centre[3];
};
struct stepneighbourhood
{
    physbody *body = nullptr;
    // no region is an empty one, that holds no box
    int regionmin[3] = { INT_MAX, INT_MAX, INT_MAX }, regionmax[3] = { INT_MIN, INT_MIN, INT_MIN };
    growarray<regioncell> cells;
    float window[2][2] = { { 1, 0 }, { 1, 0 } }; // empty while there is no list: no place lies inside
    uint32_t gridchanges;
    growarray<physbody *> near;
    materialleaf leaf; // the leaf of the body's last material lookup
    // positions at which a test of the body is certainly free: inside the region and the near
    // window, apart from every cell and near body by more than any rounding. Empty while unknown;
    // nothing but the position of the body changes within the span
    float freelo[3] = { 1, 1, 1 }, freehi[3] = { 0, 0, 0 };
    // positions at which the body's test stops at the top of one entirely solid leaf below it (the
    // floor it stands on): every cell before it in the list lies apart, the box test of the leaf reaches
    // its top face, and the bodies are never asked. Empty while unknown
    float floorlo[3] = { 1, 1, 1 }, floorhi[3] = { 0, 0, 0 };
    const regioncell *floorcell = nullptr;
};
stepneighbourhood stepping;
const int regionmargin[3] = { 2, 2, 5 };
const float bodymargin = 4;
void buildfreebox();
void buildfloorbox();

inline bool haslinkedmodels(const octcube &c) { return c.ext && c.ext->entitylinks && c.ext->entitylinks->mapmodels.count; }
// leafcollide returns true for such a leaf (of this material) whatever the body
inline bool leafpassesall(const octcube &c, uint8_t mat)
{
    uint8_t clip = mat & matclipmask;
    return clip == matnoclip || (clip == 0 && iscellempty(c));
}

// a record's cell and box
inline void placecell(regioncell &r, octcube &c, int x, int y, int z, int size)
{
    r.origin[0] = x;
    r.origin[1] = y;
    r.origin[2] = z;
    for(int a = 0; a < 3; a++) r.end[a] = r.origin[a] + size;
    r.cell = &c;
    r.size = size;
}

// the record of a cell's linked map models (rare: built whole)
void appendmodelcell(growarray<regioncell> &out, octcube &c, int x, int y, int z, int size)
{
    regioncell r = {};
    placecell(r, c, x, y, z, size);
    r.models = true;
    out.append(r);
}

// the order of subtreecollide: each overlapped child, its models, then its leaf or its children.
// Only the children the region overlaps are visited, and a record is written only for a cell kept
void gatherregion(growarray<regioncell> &out, octcube *cells, int ox, int oy, int oz, int childsize, const int rmin[3],
                  const int rmax[3])
{
    unsigned mask = 0xFF;
    if(rmin[2] >= oz + childsize) mask &= 0xF0;
    else if(rmax[2] <= oz + childsize) mask &= 0x0F;
    if(rmin[1] >= oy + childsize) mask &= 0xCC;
    else if(rmax[1] <= oy + childsize) mask &= 0x33;
    if(rmin[0] >= ox + childsize) mask &= 0xAA;
    else if(rmax[0] <= ox + childsize) mask &= 0x55;
    for(; mask; mask &= mask - 1)
    {
        int i = __builtin_ctz(mask);
        octcube &c = cells[i];
        const cubeextra *e = c.ext;
        uint8_t mat = e ? e->material : 0;
        // most leaves let every body through: the cell's place is worked out only for the others
        if(!c.children && !(e && e->entitylinks) && leafpassesall(c, mat)) continue;
        int x = ox + (i & 1 ? childsize : 0), y = oy + (i & 2 ? childsize : 0), z = oz + (i & 4 ? childsize : 0);
        if(e && e->entitylinks && e->entitylinks->mapmodels.count) appendmodelcell(out, c, x, y, z, childsize);
        if(c.children)
        {
            gatherregion(out, c.children, x, y, z, childsize / 2, rmin, rmax);
            continue;
        }
        if(leafpassesall(c, mat) || !out.growone()) continue;
        regioncell &r = out.items[out.count++];
        placecell(r, c, x, y, z, childsize);
        r.models = false;
        r.material = mat;
        r.entirely = isentirelysolid(c);
        r.empty = iscellempty(c);
        r.sidesknown = false;
        r.boxready = false;
        r.sides = 0;
        r.half = childsize / 2.0f;
        for(int a = 0; a < 3; a++) r.centre[a] = r.origin[a] + r.half;
    }
}

// gathers the region round a box inside the world
void gatherregionround(const int bmin[3], const int bmax[3])
{
    int *rmin = stepping.regionmin, *rmax = stepping.regionmax;
    for(int a = 0; a < 3; a++)
    {
        rmin[a] = std::max(0, bmin[a] - regionmargin[a]);
        rmax[a] = std::min(worldspan - 1, bmax[a] + regionmargin[a]);
    }
    stepping.cells.count = 0;
    // down to the deepest cell holding the whole region: on the way only linked models are gathered,
    // as the full walk from the root meets them. The region's first and last units share every bit
    // above the highest one they differ in, and those bits pick the children on the way
    int spread = (rmin[0] ^ (rmax[0] - 1)) | (rmin[1] ^ (rmax[1] - 1)) | (rmin[2] ^ (rmax[2] - 1));
    octcube *cells = octroot;
    int childsize = worldspan >> 1;
    for(; childsize > spread; childsize >>= 1)
    {
        int i = ((rmin[0] & childsize) ? 1 : 0) | ((rmin[1] & childsize) ? 2 : 0) | ((rmin[2] & childsize) ? 4 : 0);
        octcube &c = cells[i];
        if(!c.children) break;
        if(haslinkedmodels(c))
            appendmodelcell(stepping.cells, c, rmin[0] & -childsize, rmin[1] & -childsize, rmin[2] & -childsize, childsize);
        cells = c.children;
    }
    int parent = 2 * childsize;
    gatherregion(stepping.cells, cells, rmin[0] & -parent, rmin[1] & -parent, rmin[2] & -parent, childsize, rmin, rmax);
    buildfreebox();
    buildfloorbox();
}

static inline __attribute__((always_inline)) bool regionboxtest(physbody *body, const fvec3 &dir, const regioncell &r,
                                                                uint8_t mask)
{
    return boxtest(body, dir, fvec3(r.centre[0], r.centre[1], r.centre[2]), r.half, r.half, r.half, r.half, mask, true);
}
// the rare roads of a region leaf apart, so that the usual one calls nothing
__attribute__((noinline)) bool regionshapecollide(physbody *body, const fvec3 &dir, float cutoff, regioncell &r)
{
    return cellcollide(body, dir, cutoff, *r.cell, r.origin[0], r.origin[1], r.origin[2], r.size, false);
}
void knowsides(regioncell &r)
{
    r.sides = exposedsidesof(*r.cell, r.origin[0], r.origin[1], r.origin[2], r.size);
    r.sidesknown = true;
    // an entirely solid leaf lets no body through empty, and solid or not it is tested as a box
    r.boxready = !r.empty && (r.material & matclipmask) != matnoclip;
}
__attribute__((noinline)) bool regionsidescollide(physbody *body, const fvec3 &dir, regioncell &r)
{
    knowsides(r);
    return regionboxtest(body, dir, r, r.sides);
}

inline __attribute__((always_inline)) bool regionleafcollide(physbody *body, const fvec3 &dir, float cutoff, regioncell &r)
{
    if(r.boxready) return regionboxtest(body, dir, r, r.sides);
    // leafcollide with what the gather read of the cell
    if((r.material & matclipmask) == matnoclip) return true;
    bool solid = clipsolid(body, r.material);
    if(!solid && r.empty) return true;
    if(!solid && !r.entirely) return regionshapecollide(body, dir, cutoff, r);
    uint8_t mask = 0xFF;
    if(r.entirely)
    {
        if(!r.sidesknown) return regionsidescollide(body, dir, r);
        mask = r.sides;
    }
    return regionboxtest(body, dir, r, mask);
}

// both in line in the test: the call of a leaf test cost as much as the usual box test itself
inline __attribute__((always_inline)) bool regioncollide(physbody *body, const fvec3 &dir, float cutoff, const int bmin[3],
                                                         const int bmax[3])
{
    // nothing a cell's test calls gathers the region anew
    regioncell *r = stepping.cells.items, *end = r + stepping.cells.count;
    for(; r < end; r++)
    {
        if(bmin[2] >= r->end[2] || bmax[2] <= r->origin[2] || bmin[0] >= r->end[0] || bmax[0] <= r->origin[0] ||
           bmin[1] >= r->end[1] || bmax[1] <= r->origin[1])
            continue;
        if(r->models)
        {
            if(!mapmodelhit(body, dir, r->cell->ext->entitylinks->mapmodels)) return false;
        }
        else if(!regionleafcollide(body, dir, cutoff, *r)) return false;
    }
    return true;
}

// the bodies whose squares may come within reach while the body stays near where they were gathered
void gathernearbodies(physbody *body, int x0, int x1, int y0, int y1)
{
    stepping.near.count = 0;
    // neither the fills nor the appends move a body or touch a grid list once filled
    float bx = body->pos.x, by = body->pos.y, br = body->radius;
    auto take = [&](physbody *o)
    {
        if(o == body) return;
        float reach = br + o->radius + bodymargin;
        if(fabsf(o->pos.x - bx) > reach || fabsf(o->pos.y - by) > reach) return;
        stepping.near.append(o);
    };
    // every cell of the range is read below, so filling them together changes no list
    if(x1 > x0 || y1 > y0) fillbodygrid(x0, x1, y0, y1);
    for(int x = x0; x <= x1; x++)
        for(int y = y0; y <= y1; y++)
        {
            growarray<physbody *> &list = bodygridcell(x, y);
            physbody *const *items = list.items;
            int i = 0, n = list.count;
            // four a round, as the fill
            for(; i + 3 < n; i += 4)
            {
                take(items[i]);
                take(items[i + 1]);
                take(items[i + 2]);
                take(items[i + 3]);
            }
            for(; i < n; i++) take(items[i]);
        }
    // the list holds while the body keeps within half the margin and inside the same grid cells
    // (a little short of their edges, for rounding), and no grid list changes
    int size = 1 << dynentsize;
    float r = body->radius, centre[2] = { body->pos.x, body->pos.y };
    int first[2] = { x0, y0 }, last[2] = { x1, y1 };
    for(int a = 0; a < 2; a++)
    {
        float lo = std::max(first[a] * float(size) + r, last[a] * float(size) - r);
        float hi = std::min((first[a] + 1) * float(size) + r, (last[a] + 1) * float(size) - r);
        lo = std::max(std::max(lo, r), centre[a] - bodymargin / 2) + 0.01f;
        hi = std::min(std::min(hi, worldspan - 1 - r), centre[a] + bodymargin / 2) - 0.01f;
        stepping.window[a][0] = lo;
        stepping.window[a][1] = hi;
    }
    stepping.gridchanges = bodygridchanges;
    buildfreebox();
}

inline bool nearbodiesfresh(const physbody *body)
{
    return bodygridchanges == stepping.gridchanges && body->pos.x >= stepping.window[0][0] &&
           body->pos.x <= stepping.window[0][1] && body->pos.y >= stepping.window[1][0] && body->pos.y <= stepping.window[1][1];
}

inline void forgetfreebox()
{
    for(int a = 0; a < 3; a++)
    {
        stepping.freelo[a] = 1;
        stepping.freehi[a] = 0;
    }
}
inline void forgetfloorbox()
{
    for(int a = 0; a < 3; a++)
    {
        stepping.floorlo[a] = 1;
        stepping.floorhi[a] = 0;
    }
    stepping.floorcell = nullptr;
}

// the place x, y, z lies in the closed box lo..hi (a NaN lies nowhere)
inline bool boxholds(const float lo[3], const float hi[3], float x, float y, float z)
{
    return x >= lo[0] && x <= hi[0] && y >= lo[1] && y <= hi[1] && z >= lo[2] && z <= hi[2];
}

// cuts the box flo..fhi so that it keeps clear of the closed box of positions lo..hi, on the side that
// leaves most room round the body's place p; false when p itself lies in lo..hi
bool keepclear(float flo[3], float fhi[3], const float lo[3], const float hi[3], const float p[3], int axes)
{
    for(int a = 0; a < axes; a++)
        if(hi[a] < flo[a] || lo[a] > fhi[a]) return true;
    int best = -1;
    bool above = false;
    float room = -1;
    for(int a = 0; a < axes; a++)
    {
        if(p[a] < lo[a] && lo[a] - p[a] > room)
        {
            best = a;
            above = false;
            room = lo[a] - p[a];
        }
        if(p[a] > hi[a] && p[a] - hi[a] > room)
        {
            best = a;
            above = true;
            room = p[a] - hi[a];
        }
    }
    if(best < 0) return false;
    if(above) flo[best] = hi[best];
    else fhi[best] = lo[best];
    return true;
}

// the body's places lo..hi at which the test of the cell may not be decided at once as free
void reachedfrom(const regioncell &c, const int extent[3], const float below[3], const float above[3], float slack, float lo[3],
                 float hi[3])
{
    // an entirely solid leaf, or an empty one of a clip material, is tested as its own box
    bool boxed = !c.models && (c.entirely || c.empty);
    for(int a = 0; a < 3; a++)
    {
        if(boxed)
        {
            // a box test is decided at once while the boxes are apart
            lo[a] = float(c.origin[a]) - above[a] - slack;
            hi[a] = float(c.end[a]) + below[a] + slack;
        }
        else
        {
            // anything else is left out of the test while the test's box does not reach it
            lo[a] = float(c.origin[a] - extent[a] + 1) + below[a] - slack;
            hi[a] = float(c.end[a]) + below[a] + slack;
        }
    }
}

// the body's extents, the test box's extents in whole units and the rounding allowance; false for
// extents no test can be sure of
bool bodyextents(const physbody *body, float below[3], float above[3], int extent[3], float &slack)
{
    float r = body->radius, eye = body->eyelevel, head = body->headroom, span = float(worldspan);
    if(!(r >= 0 && r < span && eye >= 0 && eye < span && head >= 0 && head < span)) return false;
    below[0] = below[1] = above[0] = above[1] = r;
    below[2] = eye;
    above[2] = head;
    extent[0] = extent[1] = 2 * int(r) + 2;
    extent[2] = int(eye + head) + 2;
    // far more than the rounding of any sum of two places in the world
    slack = span * (1.0f / 1048576);
    return true;
}

// the places p at which the test's box keeps inside the region:
// int(p - below) >= rmin and int(p - below) + extent <= rmax
void regionplaces(const float below[3], const int extent[3], float slack, float lo[3], float hi[3])
{
    for(int a = 0; a < 3; a++)
    {
        lo[a] = float(stepping.regionmin[a]) + below[a] + slack;
        hi[a] = float(stepping.regionmax[a] - extent[a] + 1) + below[a] - slack;
    }
}

// The floor box of the stepping body (see stepneighbourhood), found for a place just below it
void buildfloorbox()
{
    forgetfloorbox();
    physbody *body = stepping.body;
    float below[3], above[3], slack;
    int extent[3];
    if(!body || body->shape != shapeellipse || stepping.regionmin[0] > stepping.regionmax[0] ||
       !bodyextents(body, below, above, extent, slack))
        return;
    float *flo = stepping.floorlo, *fhi = stepping.floorhi;
    regionplaces(below, extent, slack, flo, fhi);
    float at[3] = { body->pos.x, body->pos.y, body->pos.z - 0.1f };
    for(int i = 0; i < stepping.cells.count; i++)
    {
        regioncell &c = stepping.cells.items[i];
        if(!c.models && c.entirely)
        {
            if(!c.sidesknown) knowsides(c);
            // the leaf's top lies within reach below the place: it is the floor
            float top = float(c.end[2]);
            if((c.sides & 0x20) && at[2] - below[2] < top && at[2] - below[2] > top - 1 && at[0] > c.origin[0] &&
               at[0] < c.end[0] && at[1] > c.origin[1] && at[1] < c.end[1])
            {
                // admitted wherever the box lets the body be
                for(int a = 0; a < 3; a++)
                {
                    flo[a] = std::max(flo[a], float(c.origin[a] - extent[a] + 1) + below[a] + slack);
                    fhi[a] = std::min(fhi[a], float(c.end[a]) + below[a] - slack);
                }
                // above the leaf's middle and sunk into it by less than one unit, so that dz is below 0
                // and above -1
                flo[2] = std::max(flo[2], std::max(c.centre[2], top - 1 + below[2]) + slack);
                fhi[2] = std::min(fhi[2], top + below[2] - slack);
                // inside it sideways by more than it is sunk: dx and dy below dz, the top face decides
                for(int a = 0; a < 2; a++)
                {
                    float inner = c.half + below[a] - 1;
                    flo[a] = std::max(flo[a], c.centre[a] - inner + slack);
                    fhi[a] = std::min(fhi[a], c.centre[a] + inner - slack);
                }
                if(!boxholds(flo, fhi, at[0], at[1], at[2])) break;
                stepping.floorcell = &c;
                return;
            }
        }
        float lo[3], hi[3];
        reachedfrom(c, extent, below, above, slack, lo, hi);
        if(!keepclear(flo, fhi, lo, hi, at, 3)) break;
    }
    forgetfloorbox();
}

// The free box of the stepping body: positions inside the region and the near window at which every
// cell and near body of the lists lies apart from the body by more than any rounding, so that a test
// there is free and changes no result. A box body's cells are tested with its own half-extents, so
// only an ellipse body gets one; a body touching anything gets none.
void buildfreebox()
{
    forgetfreebox();
    physbody *body = stepping.body;
    float below[3], above[3], slack;
    int extent[3];
    if(!body || body->shape != shapeellipse || stepping.window[0][0] > stepping.window[0][1] ||
       stepping.window[1][0] > stepping.window[1][1] || stepping.regionmin[0] > stepping.regionmax[0] ||
       !bodyextents(body, below, above, extent, slack))
        return;
    const fvec3 &p = body->pos;
    float at[3] = { p.x, p.y, p.z };
    float *flo = stepping.freelo, *fhi = stepping.freehi;
    regionplaces(below, extent, slack, flo, fhi);
    for(int a = 0; a < 2; a++)
    {
        flo[a] = std::max(flo[a], stepping.window[a][0]);
        fhi[a] = std::min(fhi[a], stepping.window[a][1]);
    }
    if(!boxholds(flo, fhi, at[0], at[1], at[2]))
    {
        forgetfreebox();
        return;
    }
    for(int i = 0; i < stepping.cells.count; i++)
    {
        float lo[3], hi[3];
        reachedfrom(stepping.cells.items[i], extent, below, above, slack, lo, hi);
        if(!keepclear(flo, fhi, lo, hi, at, 3))
        {
            forgetfreebox();
            return;
        }
    }
    // a near body out of reach passes at once
    for(int i = 0; i < stepping.near.count; i++)
    {
        const physbody *o = stepping.near.items[i];
        float reach = body->radius + o->radius;
        if(!(reach < float(worldspan)))
        {
            forgetfreebox();
            return;
        }
        float lo[2] = { o->pos.x - reach - slack, o->pos.y - reach - slack };
        float hi[2] = { o->pos.x + reach + slack, o->pos.y + reach + slack };
        if(!keepclear(flo, fhi, lo, hi, at, 2))
        {
            forgetfreebox();
            return;
        }
    }
}

// the test of the stepping body where it is now stops at the top of its floor box's leaf, as that
// leaf's box test would: false when the direction lets the top face pass, and the full test decides
inline bool floorboxhit(const physbody *body, const fvec3 &dir)
{
    const fvec3 &p = body->pos;
    if(body != stepping.body || !boxholds(stepping.floorlo, stepping.floorhi, p.x, p.y, p.z)) return false;
    const regioncell &c = *stepping.floorcell;
    float dz = fabsf(p.z - c.centre[2]) - (c.half + body->eyelevel);
    float height = body->eyelevel + body->headroom;
    if(!((dir.z < 0 && (kindpasses(body) || dz >= -height / 3 + body->floormargin)) || dir.iszero())) return false;
    hitwall = fvec3(0, 0, 1);
    hitdepth = dz;
    return true;
}

// a test of the stepping body where it is now is free and changes no result
inline bool infreebox(const physbody *body, bool testbodies)
{
    const fvec3 &p = body->pos;
    return body == stepping.body && boxholds(stepping.freelo, stepping.freehi, p.x, p.y, p.z) &&
           (!testbodies || bodygridchanges == stepping.gridchanges);
}
} // namespace

static inline __attribute__((always_inline)) bool pairtest(physbody *body, physbody *other, const fvec3 &dir, float extradepth)
{
    if(body->shape == shapeellipse && other->shape == shapeellipse)
        return ellipsetest(body, dir, other->pos, other->yaw, other->boxhalfx, other->boxhalfy, other->headroom,
                           other->eyelevel + extradepth);
    float hx = other->boxhalfx, hy = other->boxhalfy;
    if(body->shape == shapebox && other->shape == shapeellipse) hx = hy = other->radius;
    return boxoverlaptest(body, dir, other->pos, hx, hy, other->headroom, other->eyelevel + extradepth, 0xFF, true);
}

// false when the other body within reach stops the body (noted as hitbody, and what it stands on)
static inline bool otherbodypasses(physbody *body, physbody *o, const fvec3 &dir)
{
    float reach = body->radius + o->radius;
    if(fabsf(o->pos.x - body->pos.x) > reach || fabsf(o->pos.y - body->pos.y) > reach) return true;
    if(pairtest(body, o, dir, 0)) return true;
    hitbody = o;
    if((body->bodyrole == bodyai || body->bodyrole == bodymovable) && hitwall.z > 0) body->standingon = o;
    return false;
}

static inline bool nearbodieshit(physbody *body, const fvec3 &dir)
{
    for(int i = 0; i < stepping.near.count; i++)
        if(!otherbodypasses(body, stepping.near.items[i], dir)) return false;
    return true;
}

// ---- bodies ----

bool bodypaircollide(physbody *body, physbody *other, const fvec3 &dir, float extradepth)
{
    return pairtest(body, other, dir, extradepth);
}

// the near list gathered anew, or the grid lists for a body that is not stepping
static __attribute__((noinline)) bool gridbodieshit(physbody *body, const fvec3 &dir)
{
    int x0, x1, y0, y1;
    bodycellrange(body->pos.x, body->radius, x0, x1);
    bodycellrange(body->pos.y, body->radius, y0, y1);
    if(body == stepping.body)
    {
        gathernearbodies(body, x0, x1, y0, y1);
        return nearbodieshit(body, dir);
    }
    for(int x = x0; x <= x1; x++)
        for(int y = y0; y <= y1; y++)
        {
            growarray<physbody *> &list = bodygridcell(x, y);
            for(int i = 0; i < list.count; i++)
                if(list.items[i] != body && !otherbodypasses(body, list.items[i], dir)) return false;
        }
    return true;
}

static inline __attribute__((always_inline)) bool bodiestest(physbody *body, const fvec3 &dir)
{
    if(body->bodyrole == bodycamera || body->lifestate != bodyalive) return true;
    if(body == stepping.body && nearbodiesfresh(body)) return nearbodieshit(body, dir);
    return gridbodieshit(body, dir);
}

bool bodieshit(physbody *body, const fvec3 &dir) { return bodiestest(body, dir); }

// ---- the walk ----

static bool leafcollide(physbody *body, const fvec3 &dir, float cutoff, octcube &c, int x, int y, int z, int size)
{
    uint8_t mat = cellmaterial(c);
    if((mat & matclipmask) == matnoclip) return true;
    bool solid = clipsolid(body, mat);
    if(!solid && iscellempty(c)) return true;
    return cellcollide(body, dir, cutoff, c, x, y, z, size, solid);
}

bool subtreecollide(physbody *body, const fvec3 &dir, float cutoff, const int boxmin[3], const int boxsize[3], octcube *cells,
                    const int origin[3], int childsize)
{
    int mask = 0xFF;
    int split[3] = { origin[0] + childsize, origin[1] + childsize, origin[2] + childsize };
    if(boxmin[2] >= split[2]) mask &= 0xF0;
    else if(boxmin[2] + boxsize[2] <= split[2]) mask &= 0x0F;
    if(boxmin[1] >= split[1]) mask &= 0xCC;
    else if(boxmin[1] + boxsize[1] <= split[1]) mask &= 0x33;
    if(boxmin[0] >= split[0]) mask &= 0xAA;
    else if(boxmin[0] + boxsize[0] <= split[0]) mask &= 0x55;
    for(int i = 0; i < 8; i++)
    {
        if(!(mask & (1 << i))) continue;
        octcube &c = cells[i];
        int co[3] = { origin[0] + (i & 1) * childsize, origin[1] + ((i >> 1) & 1) * childsize,
                      origin[2] + ((i >> 2) & 1) * childsize };
        if(!testlinkedmodels(body, dir, c)) return false;
        if(c.children)
        {
            if(!subtreecollide(body, dir, cutoff, boxmin, boxsize, c.children, co, childsize / 2)) return false;
        }
        else if(!leafcollide(body, dir, cutoff, c, co[0], co[1], co[2], childsize)) return false;
    }
    return true;
}

// ---- the test ----

bool beginbodysteps(physbody *body)
{
    // the other bodies stand still through the span: its lists hold from step to step
    if(stepping.body == body) return false;
    stepping.body = body;
    regatherbodysteps();
    return true;
}

void regatherbodysteps()
{
    for(int a = 0; a < 3; a++)
    {
        stepping.regionmin[a] = INT_MAX;
        stepping.regionmax[a] = INT_MIN;
    }
    stepping.window[0][0] = stepping.window[1][0] = 1;
    stepping.window[0][1] = stepping.window[1][1] = 0;
    stepping.leaf.size = 0;
    forgetfreebox();
    forgetfloorbox();
}

void endbodysteps()
{
    stepping.body = nullptr;
    regatherbodysteps();
}

uint8_t bodymaterialat(const physbody *body, const float pos[3])
{
    return materialat(pos, body == stepping.body ? &stepping.leaf : nullptr);
}

// a box outside the stepping body's region: a region gathered round it, or the walk from the root
static __attribute__((noinline)) bool walkcollide(physbody *body, const fvec3 &dir, float cutoff, bool testbodies)
{
    int bmin[3], bsize[3];
    bodybox(body, bmin, bsize);
    int half = worldspan >> 1;
    bool inside = true;
    for(int a = 0; a < 3; a++)
        if(unsigned(bmin[a]) >= unsigned(worldspan) || unsigned(bmin[a] + bsize[a]) >= unsigned(worldspan)) inside = false;
    if(inside && body == stepping.body)
    {
        int bmax[3] = { bmin[0] + bsize[0], bmin[1] + bsize[1], bmin[2] + bsize[2] };
        gatherregionround(bmin, bmax);
        if(!regioncollide(body, dir, cutoff, bmin, bmax)) return false;
        return testbodies ? bodieshit(body, dir) : true;
    }
    int zero[3] = { 0, 0, 0 };
    if(!inside ||
       (((bmin[0] ^ (bmin[0] + bsize[0])) | (bmin[1] ^ (bmin[1] + bsize[1])) | (bmin[2] ^ (bmin[2] + bsize[2]))) & half))
    {
        if(!subtreecollide(body, dir, cutoff, bmin, bsize, octroot, zero, half)) return false;
    }
    else
    {
        octcube *cells = octroot;
        int origin[3] = { 0, 0, 0 };
        int size = half;
        for(;;)
        {
            int i = ((bmin[0] & size) ? 1 : 0) | ((bmin[1] & size) ? 2 : 0) | ((bmin[2] & size) ? 4 : 0);
            octcube &c = cells[i];
            for(int a = 0; a < 3; a++)
                if(bmin[a] & size) origin[a] += size;
            if(!testlinkedmodels(body, dir, c)) return false;
            if(!c.children)
            {
                if(!leafcollide(body, dir, cutoff, c, origin[0], origin[1], origin[2], size)) return false;
                break;
            }
            int child = size >> 1;
            if(((bmin[0] ^ (bmin[0] + bsize[0])) | (bmin[1] ^ (bmin[1] + bsize[1])) | (bmin[2] ^ (bmin[2] + bsize[2]))) & child ||
               child == 0)
            {
                if(!subtreecollide(body, dir, cutoff, bmin, bsize, c.children, origin, child)) return false;
                break;
            }
            cells = c.children;
            size = child;
        }
    }
    return testbodies ? bodieshit(body, dir) : true;
}

// the test itself, the results already reset
static __attribute__((noinline)) bool fullcollisiontest(physbody *body, const fvec3 &dir, float cutoff, bool testbodies)
{
    // a wild position (bad network data) is nowhere: it collides, so movers keep their last spot
    const fvec3 &p = body->pos;
    if(!(fabsf(p.x) < 1e9f && fabsf(p.y) < 1e9f && fabsf(p.z) < 1e9f))
    {
        hitinside = true;
        return false;
    }
    if(!octroot) return testbodies ? bodieshit(body, dir) : true;
    int bmin[3], bsize[3];
    bodybox(body, bmin, bsize);
    // the gathered region lies inside the world, and so does any box within it
    int bmax[3] = { bmin[0] + bsize[0], bmin[1] + bsize[1], bmin[2] + bsize[2] };
    const int *rmin = stepping.regionmin, *rmax = stepping.regionmax;
    if(body != stepping.body || bmin[0] < rmin[0] || bmin[1] < rmin[1] || bmin[2] < rmin[2] || bmax[0] > rmax[0] ||
       bmax[1] > rmax[1] || bmax[2] > rmax[2])
        return walkcollide(body, dir, cutoff, testbodies);
    if(!regioncollide(body, dir, cutoff, bmin, bmax)) return false;
    // the body of the region is the stepping one
    if(!testbodies || body->bodyrole == bodycamera || body->lifestate != bodyalive) return true;
    return nearbodiesfresh(body) ? nearbodieshit(body, dir) : gridbodieshit(body, dir);
}

bool testsfreeat(const physbody *body, const fvec3 &p, float drop)
{
    // a box that holds p holds the place below it when it reaches down to the lower height
    float low = p.z - drop;
    if(body != stepping.body || !boxholds(stepping.freelo, stepping.freehi, p.x, p.y, p.z) ||
       !(low >= stepping.freelo[2] && low <= stepping.freehi[2]) || bodygridchanges != stepping.gridchanges)
        return false;
    hitinside = false;
    hitbody = nullptr;
    hitwall = fvec3();
    hitdepth = -1e10f;
    return true;
}

bool collisiontest(physbody *body, const fvec3 &dir, float cutoff, bool testbodies)
{
    hitinside = false;
    hitbody = nullptr;
    hitwall = fvec3();
    hitdepth = -1e10f;
    if(infreebox(body, testbodies)) return true;
    if(floorboxhit(body, dir)) return false;
    return fullcollisiontest(body, dir, cutoff, testbodies);
}
