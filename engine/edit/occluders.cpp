/*
 * Builds a tree of solid boxes from the octree, then flags the parts of it that one view cell
 * cannot see. buildoccludertree has to run first, and castoccluders then works on the worker's own
 * nodes. It walks down to the solid boxes and passes their faces strip by strip to caststrip,
 * which grows a blocking rectangle, has makeshadow turn it into a shadow volume and sends that
 * down the tree from the root. The flags feed back into later casts: hidden nodes count as solid
 * while rectangles grow, and they are no longer cast themselves. Point queries share a path cached
 * in the worker, which resetlookup must set up before the first query.
 */
#include "engine/edit/occluders.h"
#include "engine/world/octree.h"
#include "engine/core/ident.h"
#include <algorithm>

growarray<occludernode> occludertree;
// Limits how many units a rectangle may grow along each axis in caststrip, and how far it is
// followed in depth. Larger values find bigger blockers at the cost of more lookups per strip.
int maxpvsblocker = registerintvar("maxpvsblocker", 1, 512, 65536, &maxpvsblocker, nullptr, 0);
std::atomic<bool> pvsaborted(false);

namespace
{
// Start and end nibble are both 15 here, so isoccluder rejects the node by its ordinary end >
// start test. An extent byte of 0xFF is also what combine and mergechildren test for.
const occludernode nooccluder = { { 0xFF, 0xFF, 0xFF }, 0, 0 };

bool isoccluder(const uint8_t extent[3])
{
    for(int k = 0; k < 3; k++)
        if((extent[k] >> 4) <= (extent[k] & 0xF)) return false;
    return true;
}

// the extent of a leaf cell of edge e from its face words
occludernode leafoccluder(const octcube &c, int e)
{
    occludernode n = nooccluder;
    if(iscellempty(c)) return n;
    for(int a = 0; a < 3; a++)
    {
        uint32_t w = c.faces[a];
        if(w == facesolid)
        {
            n.extent[a] = 0x80;
            continue;
        }
        int start = 0, end = 8;
        for(int b = 0; b < 4; b++)
        {
            uint8_t edge = (w >> (8 * b)) & 0xFF;
            start = std::max(start, edge & 0xF);
            end = std::min(end, edge >> 4);
        }
        // below an edge of 8 the eighths are not whole units: keep the whole units inside the slab
        if(e < 8)
        {
            // With e = 4, d is 2, so a slab from 1 to 7 shrinks to 2 to 6, which is units 1 to 3
            // of the cell. With e = 2, d is 4 and the same slab becomes 4 to 4, which the test
            // below turns into no occluder.
            int d = 8 / e;
            start = (start + d - 1) / d * d;
            end = end / d * d;
        }
        if(end <= start) return nooccluder;
        n.extent[a] = uint8_t(end << 4 | start);
    }
    return n;
}

// joins a lower part l and an upper part u along axis a; false when they make no single box
bool combine(const occludernode &l, const occludernode &u, int a, occludernode &out)
{
    bool hasl = l.extent[a] != 0xFF, hasu = u.extent[a] != 0xFF;
    if(!hasl && !hasu)
    {
        out = nooccluder;
        return true;
    }
    if(!hasl)
    {
        out = u;
        // The mask 0xEE clears the low bit of each nibble, so the shift cannot carry a bit from
        // the end into the start. A full upper part 0x80 becomes 0x40 + 0x44 = 0x84, from 4 to 8
        // of the parent.
        out.extent[a] = uint8_t(((u.extent[a] & 0xEE) >> 1) + 0x44);
        return true;
    }
    if(!hasu)
    {
        out = l;
        out.extent[a] = uint8_t((l.extent[a] & 0xEE) >> 1);
        return true;
    }
    for(int k = 0; k < 3; k++)
        if(k != a && l.extent[k] != u.extent[k]) return false;
    // The lower part must end at 8 and the upper part start at 0, or a gap would lie between them.
    // For l = 0x82 and u = 0x60 the joined byte is 0x70 | 0x01 = 0x71, from 1 to 7 of the parent.
    if((l.extent[a] & 0xF0) != 0x80 || (u.extent[a] & 0x0F) != 0) return false;
    out = l;
    out.extent[a] = uint8_t((((u.extent[a] & 0xE0) >> 1) + 0x40) | ((l.extent[a] & 0x0E) >> 1));
    return true;
}

// merges 8 leaf children into one extent
bool mergechildren(const occludernode *c, occludernode &out)
{
    for(int i = 0; i < 8; i++)
    {
        if(c[i].extent[0] == 0xFF) continue;
        // An odd eighth of a child would be half an eighth of the parent, which a nibble cannot
        // hold, so one odd start or end stops the merge.
        for(int k = 0; k < 3; k++)
            if(c[i].extent[k] & 0x11) return false;
    }
    occludernode r[4], s[2];
    // The child index has x in bit 0, y in bit 1 and z in bit 2. Pairs 4 apart therefore join
    // along z, then the results along y and last along x.
    for(int k = 0; k < 4; k++)
        if(!combine(c[k], c[k + 4], 2, r[k])) return false;
    if(!combine(r[0], r[2], 1, s[0]) || !combine(r[1], r[3], 1, s[1])) return false;
    return combine(s[0], s[1], 0, out);
}

void childcorner(int i, const int c[3], int e, int out[3])
{
    out[0] = c[0] + e * (i & 1);
    out[1] = c[1] + e * ((i >> 1) & 1);
    out[2] = c[2] + e * ((i >> 2) & 1);
}

void buildoccluders(const octcube *cells, int parent, const int corner[3], int e)
{
    int first = occludertree.count;
    // The eight siblings are appended before any recursion because a node stores just the index of
    // its first child. The root already sits at index 0, so first is at least 1 and 0 can stand
    // for a leaf.
    for(int i = 0; i < 8; i++) occludertree.append(cells[i].children ? nooccluder : leafoccluder(cells[i], e));
    for(int i = 0; i < 8; i++)
    {
        if(!cells[i].children) continue;
        int c[3];
        childcorner(i, corner, e, c);
        buildoccluders(cells[i].children, first + i, c, e / 2);
    }
    bool leaves = true;
    for(int i = 0; i < 8; i++)
        if(occludertree[first + i].children) leaves = false;
    occludernode merged;
    if(leaves && mergechildren(&occludertree[first], merged))
    {
        occludertree[parent].extent[0] = merged.extent[0];
        occludertree[parent].extent[1] = merged.extent[1];
        occludertree[parent].extent[2] = merged.extent[2];
        // Dropping everything from first on is right only because all eight are leaves at this
        // point: nodes appended below them were already cut off by their own merges, so the
        // siblings are the last entries in the array.
        occludertree.setcount(first);
    }
    else occludertree[parent].children = first;
}

// ---- casting ----

void resetlookup(pvsworker &w)
{
    w.lookuplevel = worldspanbits;
    w.lookuppath[worldspanbits] = &w.nodes[0];
    w.lookupcorner[0] = w.lookupcorner[1] = w.lookupcorner[2] = 0;
}

// the deepest node holding p, stopping at a leaf or a hidden node; null outside the world
occludernode *lookup(pvsworker &w, const int p[3])
{
    // The highest bit in which p differs from the cached corner tells how far to climb. With
    // corner 64 at level 5 and p at 100, 64 ^ 100 = 36 still has a bit at 5, so the search
    // restarts at level 6, whose node spans 64 to 127. Negative coordinates become huge as
    // unsigned and are rejected with those past the world's edge.
    unsigned diff = unsigned(w.lookupcorner[0] ^ p[0]) | unsigned(w.lookupcorner[1] ^ p[1]) | unsigned(w.lookupcorner[2] ^ p[2]);
    if(diff >= unsigned(worldspan)) return nullptr;
    int level = w.lookuplevel;
    while(diff >> level) level++;
    occludernode *n = w.lookuppath[level];
    while(n->children && !(n->state & occluderhidden))
    {
        level--;
        int i = ((p[0] >> level) & 1) | (((p[1] >> level) & 1) << 1) | (((p[2] >> level) & 1) << 2);
        n = &w.nodes[n->children + i];
        w.lookuppath[level] = n;
    }
    w.lookuplevel = level;
    for(int k = 0; k < 3; k++) w.lookupcorner[k] = p[k] & ~((1 << level) - 1);
    return n;
}

// the solid region holding p (a hidden node counts as solid); false when p is not solid
bool solidregion(pvsworker &w, const int p[3], int lo[3], int hi[3])
{
    occludernode *n = lookup(w, p);
    if(!n) return false;
    int e = 1 << w.lookuplevel;
    if(n->state & occluderhidden)
    {
        for(int k = 0; k < 3; k++)
        {
            lo[k] = w.lookupcorner[k];
            hi[k] = w.lookupcorner[k] + e;
        }
        return true;
    }
    if(!occluderbox(*n, w.lookupcorner, e, lo, hi)) return false;
    for(int k = 0; k < 3; k++)
        if(p[k] < lo[k] || p[k] >= hi[k]) return false;
    return true;
}

// the line through base along axis a over [from, to] is solid; next gives the step along axis s to the
// next line worth checking: toward lower values (dir -1) or higher (dir +1)
bool solidline(pvsworker &w, const int base[3], int a, int from, int to, int s, int dir, int &next)
{
    next = dir > 0 ? INT32_MAX : INT32_MIN;
    int p[3] = { base[0], base[1], base[2] }, lo[3], hi[3];
    // Hops from one solid region to the next, so the cost depends on the number of regions and not
    // on the length. Both ends of the range are tested.
    for(int r = from; r <= to; r = hi[a])
    {
        p[a] = r;
        if(!solidregion(w, p, lo, hi)) return false;
        // Keeps the smallest step over the regions crossed. The lines skipped by it still lie in
        // these same regions, so they are known to be solid. At p[s] = 10 with regions reaching up
        // to 16 and 12, next is 2 for dir +1.
        next = dir > 0 ? std::min(next, hi[s] - p[s]) : std::max(next, lo[s] - p[s] - 1);
    }
    return true;
}

int64_t planevalue(const shaftplane &pl, const int box[6], const uint8_t corner[2])
{
    return pl.a * box[corner[0]] + pl.b * box[corner[1]] + pl.d;
}

// The near corner gives the least value over the box. If even that is positive for one plane, no
// point of the box is in the shadow.
bool outsideplanes(const shadowvolume &s, const int box[6])
{
    for(int i = 0; i < s.planecount; i++)
        if(planevalue(s.planes[i], box, s.planes[i].near) > 0) return true;
    return false;
}

// The far corner gives the greatest value, so a value of 0 or less there puts the whole box on the
// inner side of that plane.
bool insideplanes(const shadowvolume &s, const int box[6])
{
    for(int i = 0; i < s.planecount; i++)
        if(planevalue(s.planes[i], box, s.planes[i].far) > 0) return false;
    return true;
}

bool insidebounds(const shadowvolume &s, const int box[6])
{
    for(int k = 0; k < 3; k++)
        if(box[k] < s.bounds[k] || box[k + 3] > s.bounds[k + 3]) return false;
    return true;
}

// an occluder leaf whose solid box lies in the shadow is consumed: it is not cast again
void consumeleaf(const shadowvolume &s, occludernode &n, const int corner[3], int edge)
{
    int lo[3], hi[3];
    if(!occluderbox(n, corner, edge, lo, hi)) return;
    int box[6] = { lo[0], lo[1], lo[2], hi[0], hi[1], hi[2] };
    // The leaf is not flagged hidden, because the open part of its cell may still be in view. Its
    // box just stops being a caster.
    if(insidebounds(s, box) && insideplanes(s, box)) n.state |= occluderconsumed;
}

// V is the view cell and O the occluder, both as min and max corners. Each face of O is classed by
// whether O reaches beyond the cell on that side, which decides how the shadow is bounded there.
// Side planes then run through the edges where a beyond face meets an inside face.
void makeshadow(const int V[6], const int O[6], shadowvolume &s)
{
    enum
    {
        inside = 0,
        beyond = 1,
        coplanar = 2
    };
    int face[6];
    for(int k = 0; k < 3; k++)
    {
        if(O[k] < V[k])
        {
            // Where the occluder reaches past the cell the shadow widens with distance, so this
            // side has no fixed bound and is left to the planes.
            s.bounds[k] = 0;
            face[k] = beyond;
        }
        else if(O[k] == V[k])
        {
            s.bounds[k] = O[k];
            face[k] = coplanar;
        }
        else
        {
            // The bound starts one unit within the occluder, so a box that begins at the same face
            // is not put in its own shadow.
            s.bounds[k] = O[k] + 1;
            face[k] = inside;
        }
        if(V[k + 3] < O[k + 3])
        {
            s.bounds[k + 3] = 65535;
            face[k + 3] = beyond;
        }
        else if(O[k + 3] < V[k + 3])
        {
            s.bounds[k + 3] = O[k + 3] - 1;
            face[k + 3] = inside;
        }
        else
        {
            s.bounds[k + 3] = O[k + 3];
            face[k + 3] = coplanar;
        }
    }
    s.planecount = 0;
    for(int i = 0; i < 6; i++)
        for(int j = i + 1; j < 6; j++)
        {
            // Opposite faces share no edge, and a face level with the cell's is already described
            // exactly by its bound.
            if(j == i + 3 || face[i] == coplanar || face[j] == coplanar) continue;
            if((face[i] == beyond) == (face[j] == beyond)) continue;
            if(s.planecount >= 8) continue;
            shaftplane &p = s.planes[s.planecount++];
            int64_t a, b;
            // The signs put the shadow on the side where the value is 0 or less: a is negative
            // when face i is a min face and positive when it is a max face. The plane passes
            // through the matching edges of V and O. With V x = 0, y = 16 and O x = 64, y = 0 for
            // the min faces, a = -16, b = -64 and d = 1024, which gives 0 at both edges and -1024
            // at x = 128, y = 0.
            if(i < 3)
            {
                if(V[j] >= O[j])
                {
                    a = O[j] - V[j];
                    b = V[i] - O[i];
                }
                else
                {
                    a = V[j] - O[j];
                    b = O[i] - V[i];
                }
            }
            else
            {
                if(V[j] >= O[j])
                {
                    a = V[j] - O[j];
                    b = O[i] - V[i];
                }
                else
                {
                    a = O[j] - V[j];
                    b = V[i] - O[i];
                }
            }
            p.a = a;
            p.b = b;
            p.d = -(a * V[i] + b * V[j]);
            p.u = uint8_t(i % 3);
            p.v = uint8_t(j % 3);
            // A positive coefficient gives its least value at the box's min side and a negative
            // one at its max side. The far corner is the opposite choice on both axes.
            p.near[0] = uint8_t(a >= 0 ? p.u : p.u + 3);
            p.near[1] = uint8_t(b < 0 ? p.v + 3 : p.v);
            p.far[0] = uint8_t(a >= 0 ? p.u + 3 : p.u);
            p.far[1] = uint8_t(b < 0 ? p.v : p.v + 3);
        }
}

// Does for the root what shadownode does below it, with the world as the box.
void applyshadow(pvsworker &w, const shadowvolume &s)
{
    occludernode &root = w.nodes[0];
    if(root.state & occluderhidden) return;
    for(int k = 0; k < 3; k++)
        if(s.bounds[k] > worldspan) return;
    int world[6] = { 0, 0, 0, worldspan, worldspan, worldspan };
    if(outsideplanes(s, world)) return;
    bool whole = true;
    for(int k = 0; k < 3; k++)
        if(s.bounds[k] != 0 || s.bounds[k + 3] < worldspan) whole = false;
    if(whole && insideplanes(s, world))
    {
        hidesubtree(w, 0);
        return;
    }
    int origin[3] = { 0, 0, 0 };
    if(!root.children)
    {
        consumeleaf(s, root, origin, worldspan);
        return;
    }
    int half = worldspan / 2, first = root.children;
    bool all = true;
    for(int i = 0; i < 8; i++)
    {
        int c[3];
        childcorner(i, origin, half, c);
        shadownode(w, s, first + i, c, half);
        if(!(w.nodes[first + i].state & occluderhidden)) all = false;
    }
    if(all) w.nodes[0].state |= occluderhidden;
}

// the occluder box O of one strip of face f of B; false when the node's work ends (O holds B)
bool caststrip(pvsworker &w, const int B[6], int f, int &q0)
{
    const int D = f >> 1, side = f & 1, R = axisrow[D], Q = axiscol[D];
    const int layer = side ? B[D + 3] - 1 : B[D];
    const uint16_t *V = w.cellbox;
    int p[3], lo3[3], hi3[3];
    p[D] = layer;

    // stage 1: along R on row q0
    resetlookup(w);
    int lo = B[R], hi = B[R + 3] - 1, mid = (lo + hi) / 2;
    bool growlo = true, growhi = true;
    p[Q] = q0;
    while((growlo || growhi) && hi - lo < maxpvsblocker)
    {
        // Each end moves to the first unit not yet known to be solid, so after the loop lo and hi
        // can lie one unit outside the solid run.
        if(growlo)
        {
            p[R] = lo;
            if(solidregion(w, p, lo3, hi3)) lo = lo3[R] - 1;
            else growlo = false;
        }
        if(growhi)
        {
            p[R] = hi;
            if(solidregion(w, p, lo3, hi3)) hi = hi3[R];
            else growhi = false;
        }
    }
    // Both ends are pulled halfway back to the middle, which returns them to checked units and
    // gives up length for a better chance of solid rows beside it. With B from 0 to 31, mid is 15.
    // If growth ended at -1 and 96, the strip becomes 7 to 55.
    lo = mid + (lo - mid) / 2;
    hi = mid + (hi - mid) / 2;
    // A strip that falls within B is widened to all of B's width, which is solid anyway.
    if(B[R] <= lo && hi < B[R + 3])
    {
        lo = B[R];
        hi = B[R + 3] - 1;
    }

    // stage 2: along Q by whole rows over lo..hi
    resetlookup(w);
    int qlo = q0, qhi = q0;
    // Over exactly B's width, B's own rows need no test, so growth starts at its borders and one
    // strip can cover the whole face.
    if(lo == B[R] && hi == B[R + 3] - 1)
    {
        qlo = B[Q];
        qhi = B[Q + 3] - 1;
    }
    int steplo = -1, stephi = 1;
    bool failedlo = false, failedhi = false;
    growlo = growhi = true;
    while((growlo || growhi) && qhi - qlo < maxpvsblocker)
    {
        int next;
        if(growlo)
        {
            qlo += steplo;
            p[Q] = qlo;
            if(solidline(w, p, R, lo, hi, Q, -1, next)) steplo = next;
            else
            {
                growlo = false;
                failedlo = true;
            }
        }
        if(growhi)
        {
            qhi += stephi;
            p[Q] = qhi;
            if(solidline(w, p, R, lo, hi, Q, 1, next)) stephi = next;
            else
            {
                growhi = false;
                failedhi = true;
            }
        }
    }
    // A failed end stands on the row that was not solid. An end stopped by the limit stands on a
    // tested row and stays.
    if(failedlo) qlo++;
    if(failedhi) qhi--;

    // stage 3: along R by whole columns over qlo..qhi
    resetlookup(w);
    int rlo = lo, rhi = hi;
    // While the rows stay within B, its columns are solid over that range and are taken without a
    // test.
    if(B[Q] <= qlo && qhi < B[Q + 3])
    {
        rlo = std::min(rlo, B[R]);
        rhi = std::max(rhi, B[R + 3] - 1);
    }
    failedlo = failedhi = false;
    growlo = growhi = true;
    while((growlo || growhi) && rhi - rlo < maxpvsblocker)
    {
        int next;
        if(growlo)
        {
            p[R] = --rlo;
            if(!solidline(w, p, Q, qlo, qhi, R, -1, next))
            {
                growlo = false;
                failedlo = true;
            }
        }
        if(growhi)
        {
            p[R] = ++rhi;
            if(!solidline(w, p, Q, qlo, qhi, R, 1, next))
            {
                growhi = false;
                failedhi = true;
            }
        }
    }
    if(failedlo) rlo++;
    if(failedhi) rhi--;

    int O[6];
    O[D] = layer;
    O[D + 3] = layer + 1;
    O[R] = rlo;
    O[R + 3] = rhi + 1;
    O[Q] = qlo;
    O[Q + 3] = qhi + 1;

    // depth extension away from the view cell, along the edges the cell reaches past
    if(!(O[D] < V[D + 3] && V[D] < O[D + 3]))
    {
        int dir = V[D] >= O[D + 3] ? -1 : 1;
        int deepest = dir < 0 ? 0 : 65534, limit = maxpvsblocker, used = 0;
        resetlookup(w);
        for(int edge = 0; edge < 4; edge++)
        {
            int axis = edge < 2 ? Q : R, along = edge < 2 ? R : Q, high = edge & 1;
            // An edge matters only if the cell extends past it. The other edges are not followed,
            // and with none in use O stays one unit thick.
            if(high ? !(O[axis + 3] < V[axis + 3]) : !(V[axis] < O[axis])) continue;
            used++;
            int at = high ? O[axis + 3] - 1 : O[axis];
            int t = layer, step = dir;
            while((t - layer) * dir < limit)
            {
                t += step;
                int next, line[3];
                line[D] = t;
                line[axis] = at;
                if(solidline(w, line, along, O[along], O[along + 3] - 1, D, dir, next)) step = next;
                else
                {
                    // Later edges need not go deeper than the first failure, as the shallowest
                    // edge decides the common depth. Stepping back by one unit returns to the last
                    // solid line.
                    limit = std::min(limit, (t - layer) * dir);
                    t -= dir;
                    break;
                }
            }
            deepest = dir < 0 ? std::max(deepest, t) : std::min(deepest, t);
        }
        if(used)
        {
            if(dir < 0) O[D] = deepest;
            else O[D + 3] = deepest + 1;
        }
    }

    bool covered = false;
    // A box within one already cast for this cell would hide nothing new, so the costly walk
    // through the tree is skipped. The list is a ring of 32 whose oldest entry is overwritten.
    for(int i = 0; i < w.recentcount && !covered; i++)
    {
        const uint16_t *r = w.recent[i];
        covered = true;
        for(int k = 0; k < 3; k++)
            if(r[k] > O[k] || O[k + 3] > r[k + 3]) covered = false;
    }
    if(!covered)
    {
        int cell[6] = { V[0], V[1], V[2], V[3], V[4], V[5] };
        shadowvolume s;
        makeshadow(cell, O, s);
        applyshadow(w, s);
        for(int k = 0; k < 6; k++) w.recent[w.recentnext][k] = uint16_t(O[k]);
        w.recentnext = (w.recentnext + 1) % 32;
        w.recentcount = std::min(w.recentcount + 1, 32);
    }
    // Once O holds the whole of B, B has been cast as part of something at least as large, so its
    // other strips and faces are dropped.
    bool holds = true;
    for(int k = 0; k < 3; k++)
        if(O[k] > B[k] || B[k + 3] > O[k + 3]) holds = false;
    if(holds) return false;
    q0 = qhi + 1;
    return true;
}
} // namespace

// For a corner at 64, edge 32 and extent byte 0x62 the box runs from 64 + 32 * 2 / 8 = 72 to 64 +
// 32 * 6 / 8 = 88. For small edges the division is exact because leafoccluder has rounded the
// extents to whole units.
bool occluderbox(const occludernode &n, const int c[3], int e, int lo[3], int hi[3])
{
    if(!isoccluder(n.extent)) return false;
    for(int k = 0; k < 3; k++)
    {
        lo[k] = c[k] + e * (n.extent[k] & 0xF) / 8;
        hi[k] = c[k] + e * (n.extent[k] >> 4) / 8;
    }
    return true;
}

void buildoccludertree()
{
    occludertree.setcount(0);
    // The root has to take index 0 before any children are appended. Without an octree it remains
    // as a single leaf with no occluder.
    occludertree.append(nooccluder);
    if(!octroot) return;
    int origin[3] = { 0, 0, 0 };
    buildoccluders(octroot, 0, origin, worldspan / 2);
}

// Flags are set on the descendants too, because castoccluders may be halfway through this subtree
// when it gets hidden and checks just the flag of the node it enters next.
void hidesubtree(pvsworker &w, int node)
{
    occludernode &n = w.nodes[node];
    if(n.children)
        for(int i = 0; i < 8; i++) hidesubtree(w, n.children + i);
    else if(isoccluder(n.extent)) n.state |= occluderconsumed;
    n.state |= occluderhidden;
}

void shadownode(pvsworker &w, const shadowvolume &s, int node, const int corner[3], int edge)
{
    occludernode &n = w.nodes[node];
    if(n.state & occluderhidden) return;
    int box[6] = { corner[0], corner[1], corner[2], corner[0] + edge, corner[1] + edge, corner[2] + edge };
    // The bounds are inclusive, so a box that merely touches them goes on to the finer tests.
    for(int k = 0; k < 3; k++)
        if(s.bounds[k + 3] < box[k] || box[k + 3] < s.bounds[k]) return;
    if(outsideplanes(s, box)) return;
    if(insidebounds(s, box) && insideplanes(s, box))
    {
        hidesubtree(w, node);
        return;
    }
    if(!n.children)
    {
        consumeleaf(s, n, corner, edge);
        return;
    }
    int half = edge / 2, first = n.children;
    bool all = true;
    for(int i = 0; i < 8; i++)
    {
        int c[3];
        childcorner(i, corner, half, c);
        shadownode(w, s, first + i, c, half);
        if(!(w.nodes[first + i].state & occluderhidden)) all = false;
    }
    // Children hidden by earlier shadows count as well, so several shadows can together hide a
    // node that none of them covers alone. Callers further up repeat this test as the recursion
    // returns.
    if(all) w.nodes[node].state |= occluderhidden;
}

// Children are cast before their parent, so the nodes' flags can change during the loop and are
// read again on entry to each child.
void castoccluders(pvsworker &w, int node, const int corner[3], int edge)
{
    if((w.nodes[node].state & (occluderconsumed | occluderhidden)) || pvsaborted.load(std::memory_order_relaxed)) return;
    int lo[3], hi[3];
    if(w.nodes[node].children)
    {
        int half = edge / 2, first = w.nodes[node].children;
        for(int i = 0; i < 8; i++)
        {
            int c[3];
            childcorner(i, corner, half, c);
            castoccluders(w, first + i, c, half);
        }
        // A node hidden on entry has already returned, so this flag can only have been set by
        // casts made among its own children.
        if(!(w.nodes[node].state & occluderhidden)) return;
        // every part became hidden: cast the region as one solid zede
        for(int k = 0; k < 3; k++)
        {
            lo[k] = corner[k];
            hi[k] = corner[k] + edge;
        }
    }
    else if(!occluderbox(w.nodes[node], corner, edge, lo, hi)) return;
    int B[6] = { lo[0], lo[1], lo[2], hi[0], hi[1], hi[2] };
    for(int f = 0; f < 6; f++)
    {
        int D = f >> 1, R = axisrow[D], Q = axiscol[D];
        if(B[R + 3] <= B[R] || B[Q + 3] <= B[Q]) continue;
        // caststrip advances q0 by reference and returns false once the remaining strips and faces
        // are not needed.
        for(int q0 = B[Q]; q0 < B[Q + 3];)
            if(!caststrip(w, B, f, q0)) return;
    }
}
