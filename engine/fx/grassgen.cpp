/*
 * Turns a chunk's grass faces into a flat list of records, and later turns a record into the quads
 * of its blades. generategrass writes a slot record whenever the texture changes and splits each
 * face into two triangles; scangrasstriangle walks the lattice over them and appends an optional
 * header and the samples. The order of the records carries meaning, since samples belong to the
 * last slot record and header before them. A chunk owns its cache, and a non-null pointer marks it
 * as built. makegrassblade derives a blade from the record's address, its number and the settings,
 * so a blade looks alike from frame to frame without being stored.
 */
#include "engine/fx/grass.h"
#include <algorithm>
#include <cmath>
#include "engine/core/clocks.h"
#include "engine/core/ident.h"
#include "engine/render/geomchunk.h"
#include "engine/world/lightmaps.h"
#include "engine/world/mapfile.h"

// Defines the variable and registers its address under the same name; the numbers are the lowest,
// default and highest value.
#define GRASSVAR(name, lo, def, hi, hook, flags) int name = registerintvar(#name, lo, def, hi, &name, hook, flags)
GRASSVAR(grass, 0, 0, 1, nullptr, identpersist);
GRASSVAR(grassdist, 0, 500, 10000, nullptr, identpersist);
GRASSVAR(grasssamples, 0, 50, 10000, nullptr, identpersist);
// The lattice spacing is built into the cached points, so a change has to discard them.
GRASSVAR(grassgrid, 1, 6, 32, cleargrasscaches, 0);
GRASSVAR(grasswidth, 1, 6, 64, nullptr, 0);
GRASSVAR(grassheight, 1, 8, 64, nullptr, 0);
GRASSVAR(grasslod, 0, 25, 1000, nullptr, identpersist);
GRASSVAR(grasslodz, 0, 150, 10000, nullptr, identpersist);
GRASSVAR(grasstaper, 0, 200, 10000, nullptr, identpersist);
GRASSVAR(grassanimdist, 0, 500, 10000, nullptr, identpersist);
GRASSVAR(grassrand, 0, 30, 90, nullptr, 0);
GRASSVAR(grassbillboard, 0, 1, 100, nullptr, identpersist);
GRASSVAR(grassbbcorrect, 0, 1, 1, nullptr, identpersist);
GRASSVAR(grassblend, 0, 0, 100, nullptr, 0);
GRASSVAR(grasstest, 0, 0, 3, nullptr, 0);
GRASSVAR(grassfalloff, 0, 100, 1000, nullptr, identpersist);

int grasscachesbuilt = 0;

static grasscache *cacheof(geomchunk *c) { return (grasscache *)c->grasscache; }

static void addgrasssample(geomchunk *c, const fvec3 &p, float u, float v, const lightmapatlas *page)
{
    grasssample s;
    // The offset keeps 14 bits, which leaves the top two clear to mark a plain sample.
    s.x = uint16_t(int(p.x - c->regionorigin[0]) & grassoffsetmask);
    s.y = int16_t(p.y - c->regionorigin[1]);
    // Quarter units: a height of 10.5 above the origin is stored as 42.
    s.z = int16_t((p.z - c->regionorigin[2]) * 4);
    if(page && page->texels)
    {
        // Coordinates are cut to 0..511 before they index the page, as a point on a face's edge
        // may round past the last texel.
        int tu = u >= 511 ? 511 : int(u), tv = v >= 511 ? 511 : int(v);
        if(tu < 0) tu = 0;
        if(tv < 0) tv = 0;
        const uint8_t *t = page->texels + (size_t(tv) * lightmapsize + tu) * 3;
        s.colour[0] = t[0];
        s.colour[1] = t[1];
        s.colour[2] = t[2];
    }
    else s.colour[0] = s.colour[1] = s.colour[2] = worldheader.ambient;
    cacheof(c)->append(s);
}

// a header before a triangle's points when the triangle is large enough for a group test
static int addgrassgroup(geomchunk *c, const fvec3 p[3])
{
    fvec3 centre = (p[0] + p[1] + p[2]) / 3;
    float r = centre.dist(p[0]);
    for(int k = 1; k < 3; k++) r = std::min(r, centre.dist(p[k]));
    // With grassgrid 6, a triangle with r below 12 gets no header, and its samples are tested one
    // by one.
    if(2 * grassgrid > r) return 0;
    grasssample h;
    h.x = uint16_t(grassheaderbit | (int(centre.x - c->regionorigin[0]) & grassoffsetmask));
    h.y = int16_t(centre.y - c->regionorigin[1]);
    h.z = int16_t((centre.z - c->regionorigin[2]) * 4);
    h.group.radius = uint16_t(r + grasswidth);
    // scangrasstriangle fills in the count once the samples are written.
    h.group.count = 0;
    cacheof(c)->append(h);
    return 1;
}

namespace
{
struct edgepoint
{
    float x, z, u, v;
};
} // namespace

// Scans the triangle row by row in y, interpolating height and lightmap position first along the
// edges and then along the row. The chunk's cache must already exist.
void scangrasstriangle(geomchunk *chunk, const fvec3 p[3], const float uv[3][2], const lightmapatlas *page)
{
    float g = float(grassgrid);
    float ymin = std::min(p[0].y, std::min(p[1].y, p[2].y)), ymax = std::max(p[0].y, std::max(p[1].y, p[2].y));
    // degenerate in the horizontal plane: no lattice point lies inside
    float area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
    if(fabsf(area) < 1e-6f) return;
    grasscache &cache = *cacheof(chunk);
    // header is an index, not a pointer, so it stays valid if appending moves the records.
    int header = -1, points = 0;
    // Rows lie at multiples of g in world coordinates, so the lattices of neighbouring triangles
    // line up. The first lies strictly above ymin: 12 and 13 both give 18 with g = 6. A row on the
    // lower edge is thus left to the triangle below.
    for(float y = (floorf(ymin / g) + 1) * g; y <= ymax; y += g)
    {
        // the row meets the edges at real positions: the leftmost and rightmost meeting points bound it
        edgepoint lo = { 1e30f, 0, 0, 0 }, hi = { -1e30f, 0, 0, 0 };
        for(int e = 0; e < 3; e++)
        {
            const fvec3 &a = p[e], &b = p[(e + 1) % 3];
            // A level edge would divide by zero below; its end points are found through the other
            // two edges.
            if(a.y == b.y || y < std::min(a.y, b.y) || y > std::max(a.y, b.y)) continue;
            float t = (y - a.y) / (b.y - a.y);
            const float *ua = uv[e], *ub = uv[(e + 1) % 3];
            edgepoint q = { a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t, ua[0] + (ub[0] - ua[0]) * t,
                            ua[1] + (ub[1] - ua[1]) * t };
            if(q.x < lo.x) lo = q;
            if(q.x > hi.x) hi = q;
        }
        if(lo.x > hi.x) continue;
        // Steps to the next multiple of g: 13 gives 18. The line after keeps a row that is a
        // single point already on the lattice.
        float first = lo.x + g - fmodf(lo.x, g);
        if(lo.x == hi.x && fmodf(lo.x, g) == 0) first = lo.x;
        for(float x = first; x <= hi.x; x += g)
        {
            // The header waits for the first point, so a triangle that covers no lattice point
            // leaves no record.
            if(header < 0 && points == 0)
            {
                if(addgrassgroup(chunk, p)) header = cache.length() - 1;
            }
            float t = hi.x > lo.x ? (x - lo.x) / (hi.x - lo.x) : 0;
            addgrasssample(chunk, fvec3(x, y, lo.z + (hi.z - lo.z) * t), lo.u + (hi.u - lo.u) * t, lo.v + (hi.v - lo.v) * t,
                           page);
            points++;
            // The count has 16 bits, so the scan stops at the largest number it can hold.
            if(header >= 0 && points >= 65535)
            {
                cache[header].group.count = uint16_t(points);
                return;
            }
        }
    }
    if(header >= 0) cache[header].group.count = uint16_t(points);
}

void generategrass(geomchunk *chunk)
{
    // Even an empty cache counts as built, so a chunk without lattice points isn't scanned again
    // each frame.
    if(chunk->grasscache || !chunk->grasstris) return;
    grasscache *cache = new grasscache;
    chunk->grasscache = cache;
    grasscachesbuilt++;
    // Rounds down to a multiple of 4096, the base of the face corners, which count in eighths of a
    // unit. For an origin of 5120 the base is 4096, and a stored 8192 gives 4096 + 1024 = 5120.
    int block[3] = { chunk->regionorigin[0] & ~4095, chunk->regionorigin[1] & ~4095, chunk->regionorigin[2] & ~4095 };
    int lastslot = -1;
    for(const grasstri &t : *chunk->grasstris)
    {
        // Faces in a row with the same texture share one slot record, which saves texture changes
        // when drawing.
        if(t.texture != lastslot)
        {
            grasssample s;
            s.x = grassslotbit;
            s.y = s.z = 0;
            s.slot = t.texture;
            cache->append(s);
            lastslot = t.texture;
        }
        fvec3 corner[4];
        float uv[4][2];
        for(int k = 0; k < 4; k++)
        {
            corner[k] = fvec3(block[0] + t.v[k][0] / 8.0f, block[1] + t.v[k][1] / 8.0f, block[2] + t.v[k][2] / 8.0f);
            uv[k][0] = uv[k][1] = 0;
            if(t.surface)
            {
                // The bytes 0 and 255 land on the centres of the surface's first and last texel:
                // with w = 8 they give x + 0.5 and x + 7.5.
                uv[k][0] = t.surface->x + t.surface->texcoords[2 * k] / 255.0f * (t.surface->w - 1) + 0.5f;
                uv[k][1] = t.surface->y + t.surface->texcoords[2 * k + 1] / 255.0f * (t.surface->h - 1) + 0.5f;
            }
        }
        const lightmapatlas *page = nullptr;
        // An id outside the loaded pages leaves page null, and the samples then take the ambient
        // light.
        if(t.surface && t.surface->lmid >= lightmapfirstid && t.surface->lmid - lightmapfirstid < lightmappages.length())
            page = &lightmappages[t.surface->lmid - lightmapfirstid];
        // The two triangles share the edge between corners 2 and 0, and ua and ub must follow the
        // same order. If corner 3 repeats one of those two, the second triangle has no area and is
        // dropped by the scan.
        const fvec3 a[3] = { corner[1], corner[2], corner[0] }, b[3] = { corner[2], corner[0], corner[3] };
        const float ua[3][2] = { { uv[1][0], uv[1][1] }, { uv[2][0], uv[2][1] }, { uv[0][0], uv[0][1] } };
        const float ub[3][2] = { { uv[2][0], uv[2][1] }, { uv[0][0], uv[0][1] }, { uv[3][0], uv[3][1] } };
        scangrasstriangle(chunk, a, ua, page);
        scangrasstriangle(chunk, b, ub, page);
    }
}

// The caller must clear its own pointer afterwards, as cleargrasscaches does, or the chunk would
// still count as built.
void freegrasscache(void *cache)
{
    grasscache *c = (grasscache *)cache;
    c->release();
    delete c;
}

void cleargrasscaches()
{
    for(geomchunk *c : allchunks)
        if(c->grasscache)
        {
            freegrasscache(c->grasscache);
            c->grasscache = nullptr;
        }
}

// The products wrap modulo 2^32, and the shift keeps the upper half, 0 to 65535. makegrassblade
// uses the four values for the turn, the sway of the two tops and the texture offset.
void grassrandoms(uint32_t s, int i, uint32_t r[4])
{
    uint32_t u = uint32_t(i);
    r[0] = (s * (u + 1) * 1103515245u + 12345u) >> 16;
    r[1] = (s * (157645035u * u - 865327877u) + 12345u) >> 16;
    r[2] = (s * 1103515245u * (11 * u + 11) + 12345u) >> 16;
    r[3] = (s * 1103515245u * (13 * u + 13) + 12345u) >> 16;
}

bool makegrassblade(const grasssample &s, const fvec3 &P, float D, int i, float f, int n, const fvec3 &sideways, int texwidth,
                    grassbladequad &out)
{
    if(grasstest > 2 || i >= 2 * n) return false;
    uint32_t r[4];
    // The record's address is the seed: it differs between samples and stays put as long as the
    // cache lives.
    grassrandoms(uint32_t(uintptr_t(&s) >> 2), i, r);
    float g = float(grassgrid), w = float(grasswidth);
    bool billboard = n <= grassbillboard;
    fvec3 d;
    if(!billboard) d = i & 1 ? fvec3(1, 0, 0) : fvec3(0, 1, 0);
    else
    {
        // Odd blades are dropped, so a billboard sample draws n blades instead of 2 * n.
        if(i & 1) return false;
        d = fvec3(sideways.x, sideways.y, 0);
        d.normalize();
    }
    // grassrand 0: no turn (and no modulo by zero)
    if(grassrand)
    {
        // With grassrand 30 the turn lies between -30 and 29 degrees.
        float a = float(int(r[0] % uint32_t(2 * grassrand)) - grassrand) * 0.017453292f;
        float c = cosf(a), sn = sinf(a);
        d = fvec3(d.x * c - d.y * sn, d.x * sn + d.y * c, 0);
    }
    if(billboard && grassbbcorrect)
    {
        float M = std::max(fabsf(d.x), fabsf(d.y)), m = std::min(fabsf(d.x), fabsf(d.y));
        // Widens a slanted blade so that its extent along the longer axis stays grasswidth; at 45
        // degrees the factor is about 1.41.
        if(M > 0) w *= sqrtf(m * m / (M * M) + 1);
    }
    fvec3 b0 = P - d * (w / 2);
    // Spreads the n blades of one direction over the cell: with g = 6 and n = 2 the shifts are -3
    // and 0. Before the random turn, odd blades run along x and move in y, even ones the reverse.
    float shift = g * (i / 2) / n - g / 2;
    if(i & 1) b0.y += shift;
    else b0.x += shift;
    fvec3 b1 = b0 + d * w, h(0, 0, grassheight * f), t0 = b0 + h, t1 = b1 + h;
    // Test mode 1 collapses the tops onto one base corner, so the quads are submitted but cover
    // nothing; modes 2 and 3 yield no quad, 2 after the placement and 3 before any work.
    if(grasstest == 1) t0 = t1 = b0;
    if(grasstest == 2) return false;
    if(!grasstest && D < grassanimdist)
    {
        // Only the tops move, by at most a quarter of grassheight per horizontal axis, so the
        // roots stay in place. The position terms make the sway travel across the field, with a
        // period of about 4.2 seconds.
        float tau = gametime * 0.0015f, A = grassheight * 0.25f;
        float s1 = A * sinf((r[1] % 360) * 0.017453292f + b0.x * 0.4f + b0.y * 0.5f + tau);
        t0 += fvec3(s1, s1, s1 / 2);
        float s2 = A * sinf((r[2] % 360) * 0.017453292f + t1.x * 0.55f + t1.y * 0.45f + tau);
        t1 += fvec3(0.4f * s2, 0.4f * s2, 0.2f * s2);
    }
    int W = texwidth > 0 ? texwidth : 1;
    // Starts at a random texel column, so blades show different parts of the texture. A grasswidth
    // of 6 on a texture 256 wide spans 6 * 64 / 256 = 1.5, which relies on the texture repeating
    // sideways.
    float c = float(r[3] % uint32_t(W)) / W, c2 = c + grasswidth * 64.0f / W;
    out.pos[0] = b0;
    out.pos[1] = t0;
    out.pos[2] = t1;
    out.pos[3] = b1;
    out.tc[0][0] = c;
    out.tc[0][1] = 1;
    out.tc[1][0] = c;
    out.tc[1][1] = 0;
    out.tc[2][0] = c2;
    out.tc[2][1] = 0;
    out.tc[3][0] = c2;
    out.tc[3][1] = 1;
    return true;
}
