// Face geometry of leaves and merged faces; see facegeometry.h.
#include "engine/render/facegeometry.h"
#include "engine/render/geomcollector.h"
#include "engine/render/geombuild.h"
#include "engine/render/geomrebuild.h"
#include "engine/render/geomhooks.h"
#include "engine/world/octree.h"
#include "engine/world/faces.h"
#include "engine/world/clipplanes.h"
#include "engine/world/lightmaps.h"
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <algorithm>

namespace
{
// the lightmap texture of a surface's page when the page can be drawn, else -1
int usablelightmaptex(const facesurface *surface)
{
    // Ids below lightmapfirstid do not stand for pages, so they must be turned away before the
    // subtraction.
    if(nolights || !surface || surface->lmid < lightmapfirstid) return -1;
    int page = surface->lmid - lightmapfirstid;
    if(!lightmappages.inrange(page)) return -1;
    const lightmapatlas &p = lightmappages[page];
    // A bump colour page is of use only with its direction page directly after it in the list.
    bool usable = p.kind == lmplain ||
                  (p.kind == lmbumpcolour && lightmappages.inrange(page + 1) && lightmappages[page + 1].kind == lmbumpdir);
    if(!usable || !lightmaptextures.inrange(p.tex) || lightmaptextures[p.tex].w <= 0 || lightmaptextures[p.tex].h <= 0) return -1;
    return p.tex;
}

// the collector's target list of one triangle, and the list that takes sky faces
struct facetarget
{
    growarray<uint16_t> *lists[2]; // triangle 0, triangle 1
    elementnode *node;             // null for explicit sky
    bool full = false;
};

// appends one triangle; false once the face must stop (its list, or its set, is full)
bool emittriangle(facetarget &t, int tri, int a, int b, int c)
{
    growarray<uint16_t> &l = *t.lists[tri];
    // A list of 65532 indices may still take three, which makes 65535, the largest 16-bit count.
    if(l.length() > 65532) return false;
    if(t.node)
    {
        // The lists of one set together have the same limit. Explicit sky has no set, so it is
        // bound by its own list alone and is left out of the triangle count.
        int total = 0;
        for(const growarray<uint16_t> &s : t.node->lists) total += s.length();
        if(total > 65532) return false;
    }
    l.append(uint16_t(a));
    l.append(uint16_t(b));
    l.append(uint16_t(c));
    if(t.node) collector.tricount++;
    return true;
}

// the vertex of t-joint record r on the edge from corner a to corner b
int tjointvertex(const buildvertex &a, const buildvertex &b, const tjointrecord &r)
{
    int pa[3] = { a.x, a.y, a.z }, pb[3] = { b.x, b.y, b.z }, d[3];
    for(int k = 0; k < 3; k++) d[k] = pb[k] - pa[k];
    // The edge is measured along its longest axis, and ties go to the later one: (8, 8, 0) is
    // measured along y.
    int m = 0;
    for(int k = 1; k < 3; k++)
        if(abs(d[k]) >= abs(d[m])) m = k;
    // A positive direction gives the same steps whichever way the face runs along the edge, so
    // neighbours compute the same position.
    if(d[m] < 0)
        for(int k = 0; k < 3; k++) d[k] = -d[k];
    // Equal corners have no direction, and the divisions below would divide by zero.
    if(!d[m]) return -1;
    reduceedgedirection(d);
    // The record's offset counts steps from the axis origin, not from corner a. For x from 64 to
    // 96 with a reduced step of 1, t0 is 64 and t1 is 96; offset 72 gives x = 72 and f = 0.25.
    // With the corners exchanged f is 0.75, so the blend still runs from a to b.
    int t0 = pa[m] / d[m], t1 = pb[m] / d[m];
    if(t0 == t1) return -1;
    buildvertex v;
    v.x = uint16_t(pa[0] - t0 * d[0] + r.offset * d[0]);
    v.y = uint16_t(pa[1] - t0 * d[1] + r.offset * d[1]);
    v.z = uint16_t(pa[2] - t0 * d[2] + r.offset * d[2]);
    float f = float(int(r.offset) - t0) / float(t1 - t0);
    v.u = int16_t(a.u + (b.u - a.u) * f);
    v.v = int16_t(a.v + (b.v - a.v) * f);
    v.nx = uint8_t(a.nx + (b.nx - a.nx) * f);
    v.ny = uint8_t(a.ny + (b.ny - a.ny) * f);
    v.nz = uint8_t(a.nz + (b.nz - a.nz) * f);
    return findoraddvertex(v);
}
} // namespace

int shadowfacemask(const uint16_t c[4][3])
{
    auto same = [](const uint16_t *a, const uint16_t *b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; };
    // Both triangles share the diagonal from corner 0 to corner 2, so when these meet neither has
    // an area.
    if(same(c[0], c[2])) return 0;
    float light[3];
    geomhook.shadowdir(light);
    auto faces = [&](const uint16_t *p0, const uint16_t *p1, const uint16_t *p2)
    {
        float e1[3], e2[3];
        for(int k = 0; k < 3; k++)
        {
            e1[k] = (p1[k] - p0[k]) / 8.0f;
            e2[k] = (p2[k] - p0[k]) / 8.0f;
        }
        float n[3] = { e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0] };
        return n[0] * light[0] + n[1] * light[1] + n[2] * light[2] > 0;
    };
    int mask = 0;
    // Bit 0 stands for triangle 0, 1, 2 and bit 1 for triangle 0, 2, 3. A triangle with two equal
    // corners leaves its bit clear.
    if(!same(c[1], c[0]) && !same(c[1], c[2]) && faces(c[0], c[1], c[2])) mask |= 1;
    if(!same(c[3], c[0]) && !same(c[3], c[2]) && faces(c[0], c[2], c[3])) mask |= 2;
    auto widen = [](const uint16_t *p)
    {
        for(int k = 0; k < 3; k++)
        {
            buildstate.shadowmin[k] = std::min(buildstate.shadowmin[k], p[k]);
            buildstate.shadowmax[k] = std::max(buildstate.shadowmax[k], p[k]);
        }
    };
    // Only triangles whose bit is set widen the shadow bounds, so the other half of a bent face
    // does not enlarge them.
    if(mask & 1)
    {
        widen(c[0]);
        widen(c[1]);
        widen(c[2]);
    }
    if(mask & 2)
    {
        widen(c[0]);
        widen(c[2]);
        widen(c[3]);
    }
    return mask;
}

// Splits the face into two triangles and adds them to the sky list for slot 0, or else to the
// element set of its slot, lightmap and environment map. An early return stops the face but leaves
// what was already added.
void addfacegeometry(int o, const uint16_t c[4][3], int slot, const facesurface *surface, const uint8_t *normals, int tjoint,
                     uint16_t envmap)
{
    int path = geomrenderpath();
    int shadowmask = slot && path ? shadowfacemask(c) : 0;
    int lmtex = usablelightmaptex(surface);
    const lightmapatlas *page = lmtex >= 0 ? &lightmappages[surface->lmid - lightmapfirstid] : nullptr;
    int index[4];
    buildvertex corner[4];
    for(int k = 0; k < 4; k++)
    {
        buildvertex &v = corner[k];
        v.x = c[k][0];
        v.y = c[k][1];
        v.z = c[k][2];
        v.u = v.v = 0;
        if(page)
        {
            const lightmaptex &t = lightmaptextures[lmtex];
            // Texture coordinate bytes 0 to 255 span w - 1 texels, the half moves to a texel
            // centre, and 32767 stands for the full texture width. With w = 9, an origin of 16,
            // byte 255 and a width of 512, 24.5 texels become 1568.
            v.u = int16_t(ceilf(((surface->w - 1) * (surface->texcoords[2 * k] / 255.0f) + (surface->x + page->offsetx) + 0.5f) *
                                32767.0f / t.w));
            v.v = int16_t(
                ceilf(((surface->h - 1) * (surface->texcoords[2 * k + 1] / 255.0f) + (surface->y + page->offsety) + 0.5f) *
                      32767.0f / t.h));
        }
        // Without normals, or on path 0, each corner gets the same constant, so corners do not
        // differ by an unused normal.
        if(normals && path)
        {
            v.nx = normals[3 * k];
            v.ny = normals[3 * k + 1];
            v.nz = normals[3 * k + 2];
        }
        else v.nx = v.ny = v.nz = 128;
        index[k] = findoraddvertex(v);
        // All four corners must have a vertex before the first triangle is added.
        if(index[k] < 0) return;
    }
    facetarget target;
    if(!slot)
    {
        // Corners are in eighths of a unit: z = 1000 lowers skyclip to at most 125.
        for(int k = 0; k < 4; k++) collector.skyclip = std::min(collector.skyclip, int(c[k][2]) / 8);
        // Sets the bits of the five other orientations; o = 4 gives 0x2F.
        collector.skyfaces |= 0x3F & ~(1 << o);
        target.lists[0] = target.lists[1] = &collector.explicitskyindices;
        target.node = nullptr;
    }
    else
    {
        int lm = 0;
        // An lmid up to 5 is used as the key itself. Otherwise the page's texture is the key, so
        // pages packed in one texture can share a set; an unusable page gives 0.
        if(surface && surface->lmid <= 5) lm = surface->lmid;
        else if(lmtex >= 0) lm = lmtex;
        elementnode *n = findelementnode({ uint16_t(slot), uint16_t(lm), envmap }, true);
        target.node = n;
        // Each axis has two lists, the second for triangles with their shadow bit set. For o = 3,
        // triangle 1 with its bit set goes to list 3.
        for(int t = 0; t < 2; t++) target.lists[t] = &n->lists[2 * (o >> 1) + ((shadowmask >> t) & 1)];
    }
    static const int tricorners[2][3] = { { 0, 1, 2 }, { 2, 3, 0 } };
    // One pass over the chain serves both triangles, which needs records sorted by rising edge
    // number. Face o owns edges 4 * o to 4 * o + 3, in corner order.
    int pos = tjoint;
    for(int tri = 0; tri < 2; tri++)
    {
        int a = tricorners[tri][0], b = tricorners[tri][1], cc = tricorners[tri][2];
        // The records of a skipped triangle are passed over by the next search for a higher edge.
        if(index[a] == index[b] || index[b] == index[cc] || index[a] == index[cc]) continue;
        int e1 = 4 * o + 2 * tri, e2 = e1 + 1;
        // P is the tip of the fan, Q the last vertex reached on the edge and R the vertex that
        // closes the last triangle.
        int P = index[cc], Q = index[a], R = index[b];
        // edge a to b, then edge b to c: fans around the t-joint vertices in chain order
        for(int pass = 0; pass < 2; pass++)
        {
            int e = pass ? e2 : e1;
            while(pos >= 0 && tjoints.inrange(pos) && tjoints[pos].edge < e) pos = tjoints[pos].next;
            if(pos < 0 || !tjoints.inrange(pos) || tjoints[pos].edge != e) continue;
            // The tip moves to the last vertex on the first edge, so the second fan fills just the
            // part still open. With m on a to b and n on b to c the triangles are (c, a, m), (m,
            // b, n) and (m, n, c).
            if(pass)
            {
                R = P;
                P = Q;
                Q = index[b];
            }
            const buildvertex &from = pass ? corner[b] : corner[a], &to = pass ? corner[cc] : corner[b];
            for(; pos >= 0 && tjoints.inrange(pos) && tjoints[pos].edge == e; pos = tjoints[pos].next)
            {
                int nv = tjointvertex(from, to, tjoints[pos]);
                if(nv < 0) return;
                // A joint that falls on the tip or on the last vertex would give a triangle
                // without area.
                if(nv == P || nv == Q) continue;
                if(!emittriangle(target, tri, P, Q, nv)) return;
                Q = nv;
            }
        }
        if(!emittriangle(target, tri, P, Q, R)) return;
    }
}

void addgrassface(int o, const uint16_t v[4][3], const facesurface *surface, int slot)
{
    // Orientation 4, the low z side, gets no grass.
    if(o == 4 || !geomhook.slotinfo(slot).autograss) return;
    grasstri &g = collector.grass.add();
    memcpy(g.v, v, sizeof(g.v));
    // Only the pointer is kept, so the cell's surfaces must stay in place while the grass list is
    // in use.
    g.surface = surface;
    g.texture = uint16_t(slot);
}

// Bits are only added to vis and clip, so the caller sets their starting values. vis takes exposed
// sides with a nonzero slot, and clip takes solid sides on the cell's boundary.
void collectcellfaces(octcube &c, int x, int y, int z, int size, uint8_t &vis, uint8_t &clip)
{
    unlinkclipcache(c);
    // The position carries over from side to side, which works because both the sides and the
    // chain's edges go upwards.
    int pos = c.ext ? c.ext->tjoint : -1;
    uint8_t sides = 0;
    for(int o = 0; o < 6; o++)
    {
        bool boundary = faceonboundary(c, o);
        if(faceexposed(c, o, x, y, z, size, 0, 0, 7))
        {
            int slot = c.texture[o];
            if(slot) vis |= 1 << o;
            cubeextra *e = ensurecubeextra(c);
            if(boundary)
            {
                sides |= 1 << o;
                if(slot && packfaceedges(c, o) == facesolid) clip |= 1 << o;
            }
            // A side that is part of a merged face has set its mask bits by now but adds no
            // triangles or grass here, as it would otherwise be drawn twice.
            if(e->mergedfaces & (1 << o)) continue;
            uint16_t v[4][3];
            for(int k = 0; k < 4; k++) cornerposfixed(c, x, y, z, size, v[k], facecornerindex(c, o, k), false);
            uint16_t envmap = faceenvmap(slot, o, x, y, z, size);
            while(pos >= 0 && tjoints.inrange(pos) && tjoints[pos].edge < 4 * o) pos = tjoints[pos].next;
            // Dividing the edge by 4 gives its side: edge 9 belongs to side 2. A record of a later
            // side stays for that side.
            int first = pos >= 0 && tjoints.inrange(pos) && tjoints[pos].edge / 4 == o ? pos : -1;
            const facesurface *surface = e->surfaces ? &e->surfaces[o] : nullptr;
            const uint8_t *normals = e->normals ? e->normals->normals[o][0] : nullptr;
            addfacegeometry(o, v, slot, surface, normals, first, envmap);
            addgrassface(o, v, surface, slot);
        }
        else if(boundary)
        {
            // A boundary side that failed the first test may still count as exposed under the
            // noclip material test. Its clip bit depends on its solid shape alone, whatever the
            // slot.
            if(faceexposed(c, o, x, y, z, size, 0, matnoclip, matclipmask)) sides |= 1 << o;
            if(packfaceedges(c, o) == facesolid) clip |= 1 << o;
        }
    }
    storeexposedsides(c, sides);
}
