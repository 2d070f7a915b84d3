/*
 * Decides which faces of octree leaf cells can be seen by setting each face polygon against what
 * lies across the cell side, and reads corner positions, triangle folds, texture slots and trimmed
 * rectangles from the same cell edges. The visibility test looks up the neighbour first: a leaf at
 * least as large is compared polygon to polygon, while a finer subtree is descended and must cover
 * the face piece by piece. Lookups answer through the shared lastfoundcube, so its origin and size
 * must be used before the next lookup. Exposed-side masks are cached in the cell extension under
 * worldstamp and recomputed once the stamp moves on.
 */
#include "engine/world/faces.h"
#include "engine/world/octree.h"

namespace
{
struct facepoint
{
    int u, v;
};

bool samepoint(const facepoint &a, const facepoint &b) { return a.u == b.u && a.v == b.v; }

// the four corners of face o in face coordinates, clockwise (reversed for a negative face)
void buildfacepolygon(const octcube &c, int o, const int p[3], int size, bool unitcorners, facepoint out[4])
{
    int d = o >> 1, ca = axiscol[d], ra = axisrow[d];
    // Masking keeps coordinates inside the 4096 block, whose far edge is 8 * 4096 = 32768 and so
    // still fits the 16-bit fields of facerect.
    int ubase = 8 * (p[ca] & 4095), vbase = 8 * (p[ra] & 4095);
    for(int k = 0; k < 4; k++)
    {
        int corner = facevertorder[o][k], off[3];
        if(unitcorners)
            for(int a = 0; a < 3; a++) off[a] = cornerpos[corner][a];
        else cornervertex(cornerpos[corner], c, off);
        // Odd orientations keep the table order and even ones are filled from the back, so
        // insidepolygon meets the same winding on both sides of an axis.
        facepoint &f = out[(o & 1) ? k : 3 - k];
        // Offsets run 0..8 across the cell, so offset times size is already in eighths of a unit:
        // offset 3 in a cell of size 4 gives 12, which is 1.5 units.
        f.u = off[ca] * size + ubase;
        f.v = off[ra] * size + vbase;
    }
}

// Counts the sides whose ends differ. Two merged neighbouring corners still leave a triangle with
// 3; below 3 the shape is a line or a point and cannot cover anything.
int nondegenerateedges(const facepoint poly[4])
{
    int n = 0;
    for(int i = 0; i < 4; i++)
        if(!samepoint(poly[i], poly[(i + 1) & 3])) n++;
    return n;
}

// inside or on a clockwise polygon: every proper edge has the point on its right or on it
bool insidepolygon(const facepoint poly[4], const facepoint &q)
{
    for(int i = 0; i < 4; i++)
    {
        const facepoint &a = poly[i], &b = poly[(i + 1) & 3];
        // A side of no length has no direction to test against. If all four were skipped every
        // point would pass, which is why the callers count the proper sides first.
        if(samepoint(a, b)) continue;
        // Cross product of the side with the point's offset. For the side (0,0) to (0,8), point
        // (4,4) gives -32 and is inside, (-1,4) gives 8 and is outside. The products are taken in
        // 64 bits because their difference can pass the int range.
        long long side = (long long)(b.u - a.u) * (q.v - a.v) - (long long)(b.v - a.v) * (q.u - a.u);
        if(side > 0) return false;
    }
    return true;
}

// Testing the points alone is enough because the covering polygon is taken as convex: if it holds
// the points, it holds everything spanned between them.
bool polygoncovers(const facepoint poly[4], const facepoint *pts, int n)
{
    if(nondegenerateedges(poly) < 3) return false;
    for(int i = 0; i < n; i++)
        if(!insidepolygon(poly, pts[i])) return false;
    return true;
}

// At most 24 points can arise: 4 corners of the face, 4 crossings for each of its 4 sides, and 4
// corners of the square.
const int maxclippoints = 32;

// the points of F inside the square [ub, ub + s8] x [vb, vb + s8] (a point set, not an ordered polygon)
int clipfacetosquare(const facepoint f[4], int ub, int vb, int s8, facepoint out[maxclippoints])
{
    int n = 0;
    auto add = [&](int u, int v)
    {
        if(n < maxclippoints)
        {
            out[n].u = u;
            out[n].v = v;
            n++;
        }
    };
    for(int i = 1; i <= 4; i++)
    {
        const facepoint &a = f[i - 1], &b = f[i & 3];
        if(samepoint(a, b)) continue;
        bool onu = a.u == ub || a.u == ub + s8, onv = a.v == vb || a.v == vb + s8;
        // A face corner lying exactly on a corner of the square is left to the last step, which
        // adds the square's corners. Counting it twice could lift a mere touch to the 3 points
        // callers take for a real overlap.
        if(a.u >= ub && a.u <= ub + s8 && a.v >= vb && a.v <= vb + s8 && !(onu && onv)) add(a.u, a.v);
        for(int side = 0; side < 2; side++)
        {
            int line = vb + side * s8;
            if((a.v < line && b.v > line) || (a.v > line && b.v < line))
            {
                int u = a.u - ub + ((line - a.v) * (b.u - a.u)) / (b.v - a.v);
                if(u > 0 && u < s8) add(u + ub, line);
            }
        }
        for(int side = 0; side < 2; side++)
        {
            int line = ub + side * s8;
            if((a.u < line && b.u > line) || (a.u > line && b.u < line))
            {
                int v = a.v - vb + ((line - a.u) * (b.v - a.v)) / (b.u - a.u);
                if(v > 0 && v < s8) add(line, v + vb);
            }
        }
    }
    if(nondegenerateedges(f) >= 3)
    {
        const facepoint sq[4] = { { ub, vb }, { ub + s8, vb }, { ub + s8, vb + s8 }, { ub, vb + s8 } };
        for(int i = 0; i < 4; i++)
            if(insidepolygon(f, sq[i])) add(sq[i].u, sq[i].v);
    }
    return n;
}

bool hidesliquid(uint8_t vmat, uint8_t material, uint8_t matmask)
{
    // water against lava is no waterfall: the lava's face shows there, seen through the water
    return (material & matmask) == vmat || ((vmat == matwater || vmat == matlava) && (material & matvolume) == matglass) ||
           (vmat == matwater && (material & matvolume) == matlava);
}

// whether child i of the cell at q lies against its side o; then the child's origin (edge half) in cq
static bool childonside(int i, int o, const int q[3], int half, int cq[3])
{
    // Bit d of the child number tells its half along axis d. For o = 3, axis 1 and the high side,
    // children 2, 3, 6 and 7 pass.
    if(((i >> (o >> 1)) & 1) != (o & 1)) return false;
    for(int k = 0; k < 3; k++) cq[k] = q[k] + ((i >> k) & 1) * half;
    return true;
}

// whether the subtree n (facing orientation o) covers the polygon F
bool faceoccluded(const octcube &n, int o, const int q[3], int size, uint8_t vmat, uint8_t nmat, uint8_t matmask,
                  const facepoint f[4])
{
    int d = o >> 1;
    if(n.children)
    {
        int half = size / 2;
        for(int i = 0; i < 8; i++)
        {
            int cq[3];
            // One child that leaves its part of the face open is enough to make the whole face
            // visible.
            if(childonside(i, o, q, half, cq) && !faceoccluded(n.children[i], o, cq, half, vmat, nmat, matmask, f)) return false;
        }
        return true;
    }
    int ca = axiscol[d], ra = axisrow[d];
    int ub = 8 * (q[ca] & 4095), vb = 8 * (q[ra] & 4095), s8 = 8 * size;
    facepoint pts[maxclippoints];
    // This comes before the solid test so that a neighbour of the wanted material counts as open
    // even when its geometry is solid. It hides the face just where the two do not overlap.
    if(nmat && n.ext && (n.ext->material & matmask) == nmat) return clipfacetosquare(f, ub, vb, s8, pts) < 3;
    if(isentirelysolid(n)) return true;
    if(vmat && n.ext && hidesliquid(vmat, n.ext->material, matmask)) return true;
    bool touching = faceonboundary(n, o);
    if(touching && packfaceedges(n, o) == facesolid) return true;
    int np = clipfacetosquare(f, ub, vb, s8, pts);
    // Fewer than 3 points means the leaf shares no area with the face, so it has nothing to cover
    // and must not veto its siblings.
    if(np < 3) return true;
    if(iscellempty(n) || !touching) return false;
    facepoint g[4];
    buildfacepolygon(n, o, q, size, false, g);
    return polygoncovers(g, pts, np);
}
} // namespace

bool faceexposed(const octcube &c, int o, int x, int y, int z, int size, uint8_t mat, uint8_t nmat, uint8_t matmask,
                 const cellpath *path)
{
    uint32_t e = packfaceedges(c, o);
    bool touching = faceonboundary(c, o);
    if(!mat)
    {
        // A face drawn back from the cell side has space in front of it inside its own cell, so
        // the neighbour cannot hide it.
        if(!touching) return true;
        if(facecollapsed(e)) return false;
    }
    else if(e == facesolid && touching) return false;

    int p[3] = { x, y, z };
    int np[3] = { x, y, z };
    np[o >> 1] += (o & 1) ? size : -size;
    const octcube &n = path ? findcubenear(*path, np[0], np[1], np[2], -size) : findcube(np[0], np[1], np[2], -size);
    if(&n == &c) return false;
    int no = o ^ 1, nsize = lastfoundcube[3];
    // The neighbour is split finer than this cell, so no single leaf can decide and the face is
    // checked against the whole subtree. Its facing side is no, the opposite of o.
    if(n.children || nsize < size)
    {
        for(int a = 0; a < 3; a++) lastfoundcube[a] &= 4095;
        facepoint f[4];
        buildfacepolygon(c, o, p, size, mat != 0, f);
        return !faceoccluded(n, no, lastfoundcube, nsize, mat, nmat, matmask, f);
    }
    if(nmat && n.ext && (n.ext->material & matmask) == nmat) return true;
    if(isentirelysolid(n)) return false;
    if(mat && n.ext && hidesliquid(mat, n.ext->material, matmask)) return false;
    if(iscellempty(n)) return true;
    if(!faceonboundary(n, no)) return true;
    if(packfaceedges(n, no) == facesolid) return false;
    for(int a = 0; a < 3; a++) lastfoundcube[a] &= 4095;
    facepoint g[4], f[4];
    buildfacepolygon(n, no, lastfoundcube, nsize, false, g);
    buildfacepolygon(c, o, p, size, mat != 0, f);
    // No clipping is needed here: the neighbour is a leaf at least as large as this cell, so the
    // face lies wholly within its side and the four corners can be tested directly.
    return !polygoncovers(g, f, 4);
}

uint8_t exposedfacecorners(const octcube &c, int x, int y, int z, int size, uint16_t corners[8][3], bool visible[6])
{
    int faces = 0;
    for(int o = 0; o < 6; o++)
    {
        visible[o] = faceexposed(c, o, x, y, z, size, 0, 0, 7);
        if(visible[o]) faces |= 1 << o;
    }
    // The table is indexed by the set of visible faces; faces 0 and 2 give 1 | 4 = 5. Entries of
    // corners outside the returned mask are left unwritten.
    uint8_t mask = facecornermask[faces];
    for(int i = 0; i < 8; i++)
        if(mask & (1 << i)) cornerposfixed(c, x, y, z, size, corners[i], i, false);
    return mask;
}

static void corneroffsets(const octcube &c, int corner, bool unitcorners, int k[3])
{
    if(unitcorners || isentirelysolid(c))
        for(int a = 0; a < 3; a++) k[a] = cornerpos[corner][a];
    else cornervertex(cornerpos[corner], c, k);
}

void cornerposfixed(const octcube &c, int x, int y, int z, int size, uint16_t out[3], int corner, bool unitcorners)
{
    int k[3], p[3] = { x, y, z };
    corneroffsets(c, corner, unitcorners, k);
    for(int a = 0; a < 3; a++)
    {
        // Both branches give k * size. Sizes below 8 divide because size / 8 would be 0: size 4
        // and k = 8 give 64 / 2 = 32 eighths.
        int v = size < 8 ? (k[a] * 8) / (8 / size) : (k[a] * 8) * (size / 8);
        out[a] = uint16_t(v + 8 * (p[a] & 4095));
    }
}

void cornerposfloat(const octcube &c, int x, int y, int z, int size, float out[3], int corner, bool unitcorners)
{
    int k[3], p[3] = { x, y, z };
    corneroffsets(c, corner, unitcorners, k);
    for(int a = 0; a < 3; a++) out[a] = float(k[a]) * (float(size) * 0.125f) + float(p[a]);
}

int faceconvexsign(const octcube &c, int o)
{
    if(faceisflat(c, o)) return 0;
    int q[4][3];
    for(int i = 0; i < 4; i++) cornervertex(cornerpos[facevertorder[o][i]], c, q[i]);
    int e1[3], e2[3];
    for(int a = 0; a < 3; a++)
    {
        e1[a] = q[1][a] - q[0][a];
        e2[a] = q[2][a] - q[0][a];
    }
    int n[3] = { e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0] };
    // Compares corner 3 with the plane through corners 0, 1 and 2. If those lie at height 8 with n
    // = (0, 0, 64) and corner 3 at height 6, a is 512 and b is 384, so the result is 1. Equal
    // values mean the four corners share a plane.
    int a = n[0] * q[0][0] + n[1] * q[0][1] + n[2] * q[0][2];
    int b = n[0] * q[3][0] + n[1] * q[3][1] + n[2] * q[3][2];
    return b > a ? -1 : (b < a ? 1 : 0);
}

int facecornerindex(const octcube &c, int o, int i)
{
    // Starting one corner later makes the split along corners 0-2 of the new order run along 1-3
    // of the old one, so the fold points outward.
    return faceconvexsign(c, o) < 0 ? facevertorder[o][(i + 1) & 3] : facevertorder[o][i];
}

int texslotorient(const octcube &c, int o)
{
    if(!faceonboundary(c, o)) return o;
    for(int pair = 0; pair < 2; pair++)
    {
        int e = faceedgeindex[o][2 * pair], e2 = faceedgeindex[o][2 * pair + 1];
        uint8_t a = c.edges[e], b = c.edges[e2];
        int ea = e >> 2;
        // Both edges of a pair squeezed to the same end leave the face no width, so it borrows the
        // slot of the face that slopes up to it. On axis 1, edges 4 to 7, 0x88 gives slot 2 and
        // 0x00 gives slot 3.
        if(a == 0x88 && b == 0x88) return 2 * ea;
        if(a == 0x00 && b == 0x00) return 2 * ea + 1;
    }
    return o;
}

facerect invertedrect(const facerect &r)
{
    facerect v;
    v.ulow = r.uhigh;
    v.uhigh = r.ulow;
    v.vlow = r.vhigh;
    v.vhigh = r.vlow;
    return v;
}

static int imax(int a, int b) { return a > b ? a : b; }
static int imin(int a, int b) { return a < b ? a : b; }

void clipfacerange(const octcube &n, int o, const int q[3], int size, const facerect &r, facerect &visible)
{
    int d = o >> 1;
    if(n.children)
    {
        int half = size / 2;
        for(int i = 0; i < 8; i++)
        {
            int cq[3];
            if(childonside(i, o, q, half, cq)) clipfacerange(n.children[i], o, cq, half, r, visible);
        }
        return;
    }
    int ca = axiscol[d], ra = axisrow[d];
    int ub = 8 * (q[ca] & 4095), vb = 8 * (q[ra] & 4095), s8 = 8 * size;
    int u0 = imax(r.ulow, ub), u1 = imin(r.uhigh, ub + s8);
    int v0 = imax(r.vlow, vb), v1 = imin(r.vhigh, vb + s8);
    // a leaf beside the rectangle leaves nothing of it uncovered
    if(u0 >= u1 || v0 >= v1) return;
    if(!iscellempty(n) && faceonboundary(n, o))
    {
        uint8_t t = n.edges[faceedgepairs[o][0]], w = n.edges[faceedgepairs[o][1]];
        uint8_t g = n.edges[faceedgepairs[o][2]], h = n.edges[faceedgepairs[o][3]];
        // a..b by cv..dv is the largest upright rectangle sure to be covered: the higher of the
        // two lows and the lower of the two highs on each axis. Slanted parts beyond it count as
        // open.
        int a = imax(r.ulow, ub + size * imax(edgelow(g), edgelow(h)));
        int b = imin(r.uhigh, ub + size * imin(edgehigh(g), edgehigh(h)));
        int cv = imax(r.vlow, vb + size * imax(edgelow(t), edgelow(w)));
        int dv = imin(r.vhigh, vb + size * imin(edgehigh(t), edgehigh(w)));
        // Trimming works when the covered part spans the overlap fully in one direction and
        // touches an end in the other. With an overlap of 0..64 and cover of 0..40, 40..64 stays
        // visible; cover in the middle trims nothing, as the rest is no single rectangle.
        if(dv - cv == v1 - v0)
        {
            if(b - a == u1 - u0) return;
            if(u0 == a) u0 = b;
            if(u1 == b) u1 = a;
        }
        else if(b - a == u1 - u0)
        {
            if(v0 == cv) v0 = dv;
            if(v1 == dv) v1 = cv;
        }
    }
    if(u0 >= u1 || v0 >= v1) return;
    visible.ulow = uint16_t(imin(visible.ulow, u0));
    visible.uhigh = uint16_t(imax(visible.uhigh, u1));
    visible.vlow = uint16_t(imin(visible.vlow, v0));
    visible.vhigh = uint16_t(imax(visible.vhigh, v1));
}

bool clipfacebyneighbour(int o, const int origin[3], int size, facerect &r)
{
    int np[3] = { origin[0], origin[1], origin[2] };
    np[o >> 1] += (o & 1) ? size : -size;
    const octcube &n = findcube(np[0], np[1], np[2], -size);
    int q[3] = { lastfoundcube[0], lastfoundcube[1], lastfoundcube[2] };
    facerect visible = invertedrect(r);
    clipfacerange(n, o ^ 1, q, lastfoundcube[3], r, visible);
    facerect old = r;
    // If nothing was added, visible is still inverted and r ends up empty: 0..64 becomes low 64,
    // high 0. Otherwise r keeps the bounding box of the open parts, which may include covered
    // spots.
    r.ulow = uint16_t(imax(r.ulow, visible.ulow));
    r.uhigh = uint16_t(imin(r.uhigh, visible.uhigh));
    r.vlow = uint16_t(imax(r.vlow, visible.vlow));
    r.vhigh = uint16_t(imin(r.vhigh, visible.vhigh));
    return old.ulow != r.ulow || old.uhigh != r.uhigh || old.vlow != r.vlow || old.vhigh != r.vhigh;
}

// ---- exposed sides ----

uint8_t computeexposedsides(octcube &c, int x, int y, int z, int size)
{
    uint8_t sides = 0;
    if(!c.children && !iscellempty(c))
        for(int o = 0; o < 6; o++)
        {
            if(!faceonboundary(c, o)) continue;
            // The second test counts a side as exposed when a no-clip neighbour lies behind it,
            // even if that neighbour's geometry hides the face, since such a neighbour does not
            // stop movement.
            if(faceexposed(c, o, x, y, z, size, 0, 0, 7) || faceexposed(c, o, x, y, z, size, 0, matnoclip, matclipmask))
                sides |= 1 << o;
        }
    storeexposedsides(c, sides);
    return sides;
}

uint8_t exposedsidesof(octcube &c, int x, int y, int z, int size)
{
    if(c.ext && c.ext->sidesstamp == worldstamp) return c.ext->exposedsides;
    return computeexposedsides(c, x, y, z, size);
}

void storeexposedsides(octcube &c, uint8_t sides)
{
    cubeextra *e = ensurecubeextra(c);
    e->exposedsides = sides;
    // The stamp must be written together with the mask; exposedsidesof trusts the mask just as
    // long as the two stamps agree.
    e->sidesstamp = worldstamp;
}

static void worldexposedsides(octcube *cells, int x, int y, int z, int size)
{
    for(int i = 0; i < 8; i++)
    {
        int cx = x + (i & 1) * size, cy = y + ((i >> 1) & 1) * size, cz = z + ((i >> 2) & 1) * size;
        octcube &c = cells[i];
        if(c.children) worldexposedsides(c.children, cx, cy, cz, size / 2);
        else if(!iscellempty(c)) computeexposedsides(c, cx, cy, cz, size);
    }
}

// The root array holds the eight halves of the world, so the walk starts with cells of half the
// span.
void computeworldexposedsides() { worldexposedsides(octroot, 0, 0, 0, worldspan / 2); }
