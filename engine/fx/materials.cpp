/*
 * Turns the exposed material sides of octree cells into flat rectangles, reduces their number,
 * adds per-surface data and puts them in drawing order. cubematerialquads makes square quads from
 * a leaf, mergematerialquads sorts and joins them in place, and prepmaterialquads later writes
 * light, depth, flags and environment map into the quads stored in the chunks. For a view,
 * gathermaterialquads then picks quads from the chunk lists and sorts pointers far to near. The
 * steps share the record's conventions: bit 0x80 of material marks a side only the overlay shows,
 * and orient >> 1 is the axis the face looks along.
 */
#include "engine/fx/materials.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "engine/core/ident.h"
#include "engine/edit/lightsampling.h"
#include "engine/render/envmapmath.h"
#include "engine/render/geomchunk.h"
#include "engine/render/geomhooks.h"
#include "engine/render/geomrebuild.h"
#include "engine/world/entities.h"
#include "engine/world/faces.h"
#include "engine/world/octree.h"
#include "engine/world/raycast.h"
#include "engine/world/bodies.h"
#include "engine/render/camera.h"
#include "engine/render/culling.h"

// The two settings with this callback, optmats and vertwater, change what mergematerialquads
// produces, so a new value only shows once the geometry has been built again.
static void rebuildaftermerge() { rebuildgeometry(false); }
int optmats = registerintvar("optmats", 0, 1, 1, &optmats, rebuildaftermerge, 0);
int showmat = registerintvar("showmat", 0, 1, 1, &showmat, nullptr, identpersist);
int glassenv = registerintvar("glassenv", 0, 1, 1, &glassenv, nullptr, identpersist);
int waterfallenv = registerintvar("waterfallenv", 0, 1, 1, &waterfallenv, nullptr, identpersist);
int vertwater = registerintvar("vertwater", 0, 1, 1, &vertwater, rebuildaftermerge, identpersist);

static bool nocubemap() { return false; }
static void nocaustics() {}
// With these defaults the table can be called before a renderer fills it; glass then gets
// environment map 0 in prepmaterialquads.
static constexpr materialhooks materialhookdefaults = { nocubemap, nocaustics };
materialhooks materialhook = materialhookdefaults;
static int materialhookwired =
    wiretable("materialhook", &materialhook, &materialhookdefaults, sizeof(materialhook), materialhookwiring,
              { WIRINGSLOT(materialhooks, hascubemap), WIRINGSLOT(materialhooks, preparecaustics) });
void resetmaterialhooks() { materialhook = { nocubemap, nocaustics }; }

// the row axis U and column axis V of a face dimension
static inline int uaxis(int d) { return axiscol[d]; }
// The code below relies on this mapping: for a face looking along z (d 2) U is y and V is x, for d
// 0 U is z and V is y, for d 1 U is x and V is z.
static inline int vaxis(int d) { return axisrow[d]; }

// ---- making quads ----

static bool overlayonly(int code, int o)
{
    // Orientation 4 is the bottom of a liquid, the one liquid side that is not drawn. Glass is
    // drawn on all sides; other materials exist only for the overlay.
    if(code == matwater || code == matlava) return o == 4;
    return code != matglass;
}

void cubematerialquads(octcube &c, int x, int y, int z, int size, growarray<materialquad> &quads, uint8_t &vis, uint8_t &clip)
{
    // A leaf without an extension record has no material to look at. For the rest, each side tries
    // the three groups in order and keeps the first one that is exposed there.
    if(!c.ext) return;
    static const uint8_t groups[3] = { matvolume, matclipmask, matdeath };
    uint8_t mat = c.ext->material;
    for(int o = 0; o < 6; o++)
    {
        for(uint8_t mask : groups)
        {
            uint8_t code = mat & mask;
            if(!code || !faceexposed(c, o, x, y, z, size, code, 0, mask)) continue;
            int d = o >> 1;
            int origin[3] = { x, y, z };
            // An odd orientation is the far side of the cell on its axis, so its plane lies at
            // origin + size; an even one stays at the origin.
            if(o & 1) origin[d] += size;
            // a cell larger than a quad can hold gives several quads
            int step = std::min(size, int(maxquadside));
            for(int du = 0; du < size; du += step)
                for(int dv = 0; dv < size; dv += step)
                {
                    materialquad q;
                    memset((void *)&q, 0, sizeof(q));
                    memcpy(q.o, origin, sizeof(origin));
                    q.o[uaxis(d)] += du;
                    q.o[vaxis(d)] += dv;
                    // Extents are 16 bits wide. A cell of 65536 is cut with step 32768 into four
                    // quads, while a cell of 32768 or less gives one.
                    q.usize = q.vsize = uint16_t(step);
                    q.material = uint8_t(code | (overlayonly(code, o) ? 0x80 : 0));
                    q.orient = uint8_t(o);
                    quads.append(q);
                }
            if(code == matglass)
            {
                // Glass is reported to the caller as a visible and clipping side as well as a
                // quad, one bit per orientation.
                vis |= 1 << o;
                clip |= 1 << o;
            }
            // One side yields quads for one material at most, so a volume hides a clip material of
            // the same cell on that side.
            break;
        }
    }
}

int visiblematerialface(const octcube &c, int o, int x, int y, int z, int size, uint8_t mask)
{
    // This repeats the choice made by overlayonly for a single side and mask; the two must agree,
    // or faces counted here would differ from the quads that are made.
    uint8_t code = cellmaterial(c) & mask;
    if(!code || !faceexposed(c, o, x, y, z, size, code, 0, mask)) return 0;
    if(code == matglass) return 1;
    if(code == matwater || code == matlava) return o == 4 ? 2 : 1;
    return 2;
}

// ---- merging ----

// material ascending (overlay-only last), orientation descending, plane coordinate ascending
static bool quadplanebefore(const materialquad &a, const materialquad &b)
{
    // These are the same three keys that sameplane compares, so quads of one plane end up side by
    // side, which the scan in mergematerialquads needs.
    if(a.material != b.material) return a.material < b.material;
    if(a.orient != b.orient) return a.orient > b.orient;
    int d = a.orient >> 1;
    return a.o[d] < b.o[d];
}

static bool sameplane(const materialquad &a, const materialquad &b)
{
    return a.material == b.material && a.orient == b.orient && a.o[a.orient >> 1] == b.o[b.orient >> 1];
}

// the greedy rectangle merge of one plane's quads (sorted here); appends the result to out
static void greedymerge(materialquad *group, int n, growarray<materialquad> &out)
{
    int d = group[0].orient >> 1, U = uaxis(d), V = vaxis(d);
    // Ordering by the far V edge, then by U, brings quads of a row in from left to right. The left
    // neighbour of a quad is then the last one in out.
    std::sort(group, group + n,
              [&](const materialquad &a, const materialquad &b)
              {
                  int ea = a.o[V] + a.vsize, eb = b.o[V] + b.vsize;
                  if(ea != eb) return ea < eb;
                  return a.o[U] < b.o[U];
              });
    // out already holds the results of earlier planes. Nothing below this index may be merged or
    // removed here.
    int first = out.length();
    for(int i = 0; i < n; i++)
    {
        materialquad s = group[i];
        bool rowabsorbed = false;
        for(;;)
        {
            int found = -1;
            // Neither kind of join moves the far V edge of s, so quads are appended with rising
            // far edges and the backward scan can stop at the first one that ends before s begins.
            for(int k = out.length() - 1; k >= first && out[k].o[V] + out[k].vsize >= s.o[V]; k--)
            {
                const materialquad &e = out[k];
                // Both must cover the same U span, or the union would not be a rectangle, and the
                // summed side must still fit a quad.
                if(e.o[V] + e.vsize == s.o[V] && e.o[U] == s.o[U] && e.usize == s.usize && e.vsize + s.vsize <= maxquadside)
                {
                    found = k;
                    break;
                }
            }
            if(found >= 0)
            {
                // Four 16 x 16 quads in a 2 x 2 block show the steps: the first two join into 32 x
                // 16, the third finds no partner of its width, the fourth joins the third into a
                // second 32 x 16, and the next turn of the loop stacks that on the first as 32 x
                // 32.
                s.o[V] = out[found].o[V];
                s.vsize = uint16_t(s.vsize + out[found].vsize);
                out.remove(found);
                if(out.length() == first) break;
            }
            else if(rowabsorbed) break;
            // Without this test out.last() could return a quad of an earlier plane, or read an
            // empty array.
            if(out.length() == first) break;
            const materialquad &l = out.last();
            if(l.o[V] == s.o[V] && l.vsize == s.vsize && l.o[U] + l.usize == s.o[U] && l.usize + s.usize <= maxquadside)
            {
                s.o[U] = l.o[U];
                s.usize = uint16_t(s.usize + l.usize);
                out.remove(out.length() - 1);
                rowabsorbed = true;
                if(out.length() == first) break;
            }
            else break;
        }
        out.append(s);
    }
}

void squaremergeinsert(squarenode &node, int u, int v, int side)
{
    // The square covers the whole node. Children are left in place; the caller sees full == 15 and
    // frees them. Squares must be aligned, with sides that are powers of two, for the halving to
    // reach them exactly.
    if(side >= node.size)
    {
        node.full = 15;
        return;
    }
    int half = node.size / 2;
    // For a node at (0, 0) of size 1024, a square at u 512, v 0 falls in quarter 1, and one at u
    // 0, v 512 in quarter 2.
    int i = (u >= node.u + half ? 1 : 0) + (v >= node.v + half ? 2 : 0);
    if(side == half) node.full |= 1 << i;
    else if(!(node.full & (1 << i)))
    {
        squarenode *&c = node.child[i];
        if(!c)
        {
            c = new squarenode;
            c->u = node.u + (i & 1 ? half : 0);
            c->v = node.v + (i & 2 ? half : 0);
            c->size = half;
            c->full = 0;
            memset(c->child, 0, sizeof(c->child));
        }
        squaremergeinsert(*c, u, v, side);
    }
    // Completed children shrink to a bit, and because each level does this on the way back,
    // completion climbs the tree. Four squares of 64 take a 128 child through full 1, 3, 7 and 15;
    // it is then deleted and its bit set in the 256 node.
    for(int k = 0; k < 4; k++)
        if(node.child[k] && node.child[k]->full == 15)
        {
            squaremergeclear(*node.child[k]);
            delete node.child[k];
            node.child[k] = nullptr;
            node.full |= 1 << k;
        }
}

// one square quad, cut into pieces that fit the 16-bit extents
static void emitsquare(const materialquad &proto, int u, int v, int side, growarray<materialquad> &out)
{
    int d = proto.orient >> 1, step = std::min(side, int(maxquadside));
    for(int du = 0; du < side; du += step)
        for(int dv = 0; dv < side; dv += step)
        {
            materialquad q = proto;
            q.o[uaxis(d)] = u + du;
            q.o[vaxis(d)] = v + dv;
            q.usize = q.vsize = uint16_t(step);
            out.append(q);
        }
}

void squaremergeemit(const squarenode &node, const materialquad &proto, growarray<materialquad> &out)
{
    // A fully covered node becomes one large square, whatever its children hold.
    if(node.full == 15)
    {
        emitsquare(proto, node.u, node.v, node.size, out);
        return;
    }
    int half = node.size / 2;
    for(int i = 0; i < 4; i++)
        if(node.full & (1 << i)) emitsquare(proto, node.u + (i & 1 ? half : 0), node.v + (i & 2 ? half : 0), half, out);
    for(int i = 0; i < 4; i++)
        if(node.child[i]) squaremergeemit(*node.child[i], proto, out);
}

void squaremergeclear(squarenode &node)
{
    // Pointers are nulled after the delete, so clearing the same node again is harmless. full
    // keeps its value.
    for(squarenode *&c : node.child)
        if(c)
        {
            squaremergeclear(*c);
            delete c;
            c = nullptr;
        }
}

// the quadtree union of one plane's aligned squares
static void squaremerge(const materialquad *group, int n, growarray<materialquad> &out)
{
    int d = group[0].orient >> 1, U = uaxis(d), V = vaxis(d);
    int W = worldspan, H = W / 2;
    // F plays the part of squarenode::full for the whole world, one bit per world quarter, with
    // roots as the four children.
    int F = 0;
    squarenode *roots[4] = {};
    for(int i = 0; i < n; i++)
    {
        const materialquad &q = group[i];
        // usize stands for both sides, so this only works on the square quads from
        // cubematerialquads, not on rectangles from greedymerge.
        int s = q.usize, u = q.o[U], v = q.o[V];
        int quadrant = (u >= H ? 1 : 0) + (v >= H ? 2 : 0);
        if(s >= W) F = 15;
        else if(s == H) F |= 1 << quadrant;
        else if(!(F & (1 << quadrant)))
        {
            squarenode *&r = roots[quadrant];
            if(!r)
            {
                r = new squarenode;
                r->u = quadrant & 1 ? H : 0;
                r->v = quadrant & 2 ? H : 0;
                r->size = H;
                r->full = 0;
                memset(r->child, 0, sizeof(r->child));
            }
            squaremergeinsert(*r, u, v, s);
        }
        for(int k = 0; k < 4; k++)
            if(roots[k] && roots[k]->full == 15)
            {
                squaremergeclear(*roots[k]);
                delete roots[k];
                roots[k] = nullptr;
                F |= 1 << k;
            }
        if(F == 15) break;
    }
    if(F == 15) emitsquare(group[0], 0, 0, W, out);
    else
    {
        for(int k = 0; k < 4; k++)
            if(F & (1 << k)) emitsquare(group[0], k & 1 ? H : 0, k & 2 ? H : 0, H, out);
        // A quarter whose bit is set has already been emitted as one square, so its tree is
        // skipped even if it still exists.
        for(int k = 0; k < 4; k++)
            if(roots[k] && !(F & (1 << k))) squaremergeemit(*roots[k], group[0], out);
    }
    // Trees can remain on each path to this point, also after the early break, so they are freed
    // here in one place.
    for(squarenode *r : roots)
        if(r)
        {
            squaremergeclear(*r);
            delete r;
        }
}

int mergematerialquads(materialquad *quads, int count)
{
    // The sort happens even with optmats off, so the material and plane order holds for unmerged
    // quads too.
    std::sort(quads, quads + count, quadplanebefore);
    if(!optmats) return count;
    growarray<materialquad> out, group;
    for(int start = 0; start < count;)
    {
        int end = start + 1;
        while(end < count && sameplane(quads[start], quads[end])) end++;
        group.clear();
        group.appendrange(quads + start, end - start);
        const materialquad &q = quads[start];
        // With vertwater on, liquid tops must stay square and aligned, so they go through the
        // quadtree and not the greedy merge, which makes oblongs. The exact comparison leaves out
        // quads with the overlay bit.
        bool liquidtop = (q.material == matwater || q.material == matlava) && q.orient == 5 && vertwater;
        // Fewer than four squares can never fill a larger one, so they are passed through without
        // building a tree.
        if(liquidtop && group.length() < 4) out.appendrange(group.items, group.length());
        else if(liquidtop) squaremerge(group.items, group.length(), out);
        else greedymerge(group.items, group.length(), out);
        start = end;
    }
    // merging never makes more quads than it was given
    int n = std::min(out.length(), count);
    // Only the first n entries are valid afterwards; the caller must go on with the returned
    // count.
    memcpy((void *)quads, (const void *)out.items, sizeof(materialquad) * n);
    out.release();
    group.release();
    return n;
}

// ---- preparing ----

int unionfindroot(growarray<unionfindentry> &forest, int index)
{
    // The first loop finds the root, the second points each entry on the way at it. With the chain
    // 3 -> 2 -> 1, asking for 3 leaves both 3 and 2 directly under 1.
    int root = index;
    while(forest[root].parent >= 0) root = forest[root].parent;
    while(forest[index].parent >= 0)
    {
        int next = forest[index].parent;
        forest[index].parent = root;
        index = next;
    }
    return root;
}

namespace
{
// Working data for one water top. Its index in tops is also its index in the forest, so the two
// arrays must grow together.
struct watertop
{
    materialquad *quad;
    const worldentity *light;
    double depthsum, area;
};

bool touching(const materialquad &t, const materialquad &q)
{
    // Holds for horizontal faces only, where vsize runs along x and usize along y. The overlap
    // tests are strict, so tops that meet at a corner are not connected.
    bool alongx = t.o[0] + t.vsize == q.o[0] || q.o[0] + q.vsize == t.o[0];
    bool overlapy = t.o[1] < q.o[1] + q.usize && q.o[1] < t.o[1] + t.usize;
    bool alongy = t.o[1] + t.usize == q.o[1] || q.o[1] + q.usize == t.o[1];
    bool overlapx = t.o[0] < q.o[0] + q.vsize && q.o[0] < t.o[0] + t.vsize;
    return (alongx && overlapy) || (alongy && overlapx);
}

bool insideworld(const int p[3])
{
    for(int k = 0; k < 3; k++)
        if(p[k] < 0 || p[k] >= worldspan) return false;
    return true;
}

// the fall flags of a water or lava side face
uint8_t fallflags(const materialquad &q)
{
    // Only side faces may come here: d is 0 or 1, and h = d ^ 1 is the other horizontal axis. w is
    // the width along h, t the height.
    int o = q.orient, d = o >> 1, h = d ^ 1;
    int w = d == 0 ? q.vsize : q.usize, t = d == 0 ? q.usize : q.vsize;
    uint8_t flags = 0;
    int p[3] = { q.o[0], q.o[1], q.o[2] };
    // The first walk samples one unit in front of the face and one unit below its foot, looking
    // for liquid that carries the fall on.
    p[d] = q.o[d] + (o & 1 ? 1 : -1);
    p[2] = q.o[2] - 1;
    for(int a = q.o[h]; a < q.o[h] + w;)
    {
        p[h] = a;
        if(!insideworld(p)) break;
        octcube &c = findcube(p[0], p[1], p[2], 0);
        int m = cellmaterial(c) & matvolume;
        if(m == matwater || m == matlava)
        {
            flags |= fallcontinuesbelow;
            break;
        }
        // lastfoundcube holds the origin and size of the cell just found, so the walk jumps to
        // that cell's far edge and visits each cell along the width once.
        a = lastfoundcube[h] + lastfoundcube[3];
    }
    // The second walk samples behind the face, one unit under its top edge, to see whether the
    // liquid there has an exposed top.
    p[d] = q.o[d] + (o & 1 ? -1 : 1);
    p[2] = q.o[2] + t - 1;
    for(int a = q.o[h]; a < q.o[h] + w;)
    {
        p[h] = a;
        if(!insideworld(p)) break;
        octcube &c = findcube(p[0], p[1], p[2], 0);
        // The cell is copied before faceexposed runs, so that the step at the end of the loop uses
        // this cell even if that call looks up others.
        int co[3] = { lastfoundcube[0], lastfoundcube[1], lastfoundcube[2] }, cs = lastfoundcube[3];
        uint8_t v = cellmaterial(c) & matvolume;
        if(v && faceexposed(c, 5, co[0], co[1], co[2], cs, v, 0, matvolume))
        {
            flags |= fallhasexposedtop;
            break;
        }
        a = co[h] + cs;
    }
    return flags;
}
} // namespace

void prepmaterialquads(int first, int last)
{
    if(!last) last = allchunks.length();
    growarray<watertop> tops;
    growarray<unionfindentry> forest;
    uint32_t used = 0;
    for(int ci = first; ci < last && ci < allchunks.length(); ci++)
    {
        geomchunk *chunk = allchunks[ci];
        for(int i = 0; i < chunk->matsurfacecount; i++)
        {
            materialquad &q = chunk->matsurfaces[i];
            if(q.material == matwater && q.orient == 5)
            {
                int n = tops.length();
                q.depth = int16_t(n);
                forest.append({ 0, -1 });
                for(int k = 0; k < n; k++)
                {
                    const materialquad &t = *tops[k].quad;
                    // Only earlier tops are compared, which covers each pair once. Tops at
                    // different heights never join.
                    if(t.o[2] != q.o[2] || !touching(t, q)) continue;
                    int a = unionfindroot(forest, k), b = unionfindroot(forest, n);
                    if(a == b) continue;
                    // The shallower tree goes under the deeper one to keep paths short; the level
                    // grows only when two equal trees meet.
                    if(forest[a].level < forest[b].level) forest[a].parent = b;
                    else if(forest[b].level < forest[a].level) forest[b].parent = a;
                    else
                    {
                        forest[a].parent = b;
                        forest[b].level++;
                    }
                }
                fvec3 centre(float(q.o[0] + q.vsize / 2), float(q.o[1] + q.usize / 2), q.o[2] - 1.1f);
                watertop top;
                top.quad = &q;
                top.light = strongestlightat(centre, fvec3(0, 0, 1));
                float depth = octreeraycast(centre, fvec3(0, 0, -1), 10000, rayglass);
                top.area = double(q.vsize) * q.usize;
                // Depth is one ray straight down from the centre, weighted by area so that large
                // tops count for more in the group's average.
                top.depthsum = double(depth) * top.area;
                q.light = (void *)top.light;
                tops.append(top);
            }
            else if((q.material == matwater || q.material == matlava) && q.orient < 4) q.flags = fallflags(q);
            else if(q.material == matglass)
            {
                int d = q.orient >> 1;
                fvec3 c(float(q.o[0]), float(q.o[1]), float(q.o[2]));
                // Moves from the quad's corner to its centre, the point for which the nearest
                // environment map is looked up.
                c[vaxis(d)] += q.vsize / 2;
                c[uaxis(d)] += q.usize / 2;
                q.envmap = materialhook.hascubemap() ? nearestenvmapid(c) : 0;
            }
            // The & 31 drops the overlay bit, so quads that are not drawn count as well.
            if(q.material & matvolume) used |= 1u << (q.material & 31);
        }
    }
    for(int i = 0; i < tops.length(); i++)
    {
        int r = unionfindroot(forest, i);
        if(r == i) continue;
        watertop &t = tops[i], &root = tops[r];
        if(t.light)
        {
            // A light whose attrib1 is 0 beats the others; among the rest the largest wins. From
            // 100, 300 and 0 the group gets the one with 0.
            if(!t.light->attrib1) root.light = t.light;
            else if(!root.light || (root.light->attrib1 && root.light->attrib1 < t.light->attrib1)) root.light = t.light;
        }
        root.depthsum += t.depthsum;
        root.area += t.area;
    }
    // This needs its own pass, because a root's light and sums are complete only after all members
    // have been added.
    for(int j = 0; j < tops.length(); j++)
    {
        const watertop &root = tops[unionfindroot(forest, j)];
        tops[j].quad->light = (void *)root.light;
        // Tops of 64 x 64 with depth 10 and 32 x 32 with depth 50 give (40960 + 51200) / 5120 = 18
        // for both.
        tops[j].quad->depth = int16_t(int(root.depthsum / root.area));
    }
    tops.release();
    forest.release();
    if(used & (1u << matwater))
    {
        materialhook.preparecaustics();
        geomhook.loadslot(-matwater);
    }
    if(used & (1u << matlava)) geomhook.loadslot(-matlava);
}

// ---- drawing order ----

quadsortview makequadsortview(const int origin[3], const float dir[3])
{
    quadsortview v;
    memcpy(v.origin, origin, sizeof(v.origin));
    float a[3] = { fabsf(dir[0]), fabsf(dir[1]), fabsf(dir[2]) };
    int *x = v.axes;
    x[0] = 0;
    x[1] = 1;
    x[2] = 2;
    // Three conditional swaps put the axis with the largest component first. For (0.2, 0.9, -0.4)
    // the order becomes y, z, x.
    if(a[2] > a[1]) std::swap(x[1], x[2]);
    if(a[x[1]] > a[x[0]]) std::swap(x[0], x[1]);
    if(a[x[2]] > a[x[1]]) std::swap(x[1], x[2]);
    return v;
}

// the quad's span along axis k
static void quadspan(const materialquad &q, int k, int &lo, int &hi)
{
    int d = q.orient >> 1;
    // Along its own face axis a quad is flat, so lo equals hi there.
    lo = q.o[k];
    hi = lo + (k == uaxis(d) ? q.usize : (k == vaxis(d) ? q.vsize : 0));
}

int comparequaddepth(const quadsortview &view, const materialquad &a, const materialquad &b)
{
    for(int i = 0; i < 3; i++)
    {
        int k = view.axes[i], c = view.origin[k];
        int alo, ahi, blo, bhi;
        quadspan(a, k, alo, ahi);
        quadspan(b, k, blo, bhi);
        // Spans that overlap on this axis say nothing about the order, so the next axis decides.
        // Spans that only touch count as separate.
        if(ahi > blo && bhi > alo) continue;
        // A quad whose span holds the camera on this axis is the nearer one and is drawn later.
        if(alo < c && c < ahi) return 1;
        if(blo < c && c < bhi) return -1;
        int anear = std::min(abs(alo - c), abs(ahi - c)), afar = std::max(abs(alo - c), abs(ahi - c));
        int bnear = std::min(abs(blo - c), abs(bhi - c)), bfar = std::max(abs(blo - c), abs(bhi - c));
        // With the camera at 0, a at 100..200 and b at 300..400, a's far end 200 is within b's
        // near end 300, so a is drawn later. Two quads in one plane can get 1 both ways round,
        // which is why the order is not strict.
        if(afar <= bnear) return 1;
        if(anear >= bfar) return -1;
    }
    if(a.material == b.material) return 0;
    return a.material > b.material ? -1 : 1;
}

void sortquadsbydepth(const quadsortview &view, materialquad **list, int count)
{
    // insertion sort: answers need not be consistent, so no sort that relies on a strict order
    for(int i = 1; i < count; i++)
    {
        materialquad *q = list[i];
        int j = i;
        while(j > 0 && comparequaddepth(view, *list[j - 1], *q) > 0)
        {
            list[j] = list[j - 1];
            j--;
        }
        list[j] = q;
    }
}

void materialquadcorner(const materialquad &q, int k, float offset, float out[3])
{
    static const uint8_t corners[6][4][2] = {
        { { 1, 1 }, { 0, 1 }, { 0, 0 }, { 1, 0 } }, { { 1, 1 }, { 1, 0 }, { 0, 0 }, { 0, 1 } },
        { { 1, 1 }, { 0, 1 }, { 0, 0 }, { 1, 0 } }, { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } },
        { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } }, { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } },
    };
    int o = q.orient, d = o >> 1;
    out[0] = float(q.o[0]);
    out[1] = float(q.o[1]);
    out[2] = float(q.o[2]);
    out[uaxis(d)] += corners[o][k][0] * q.usize;
    out[vaxis(d)] += corners[o][k][1] * q.vsize;
    // The offset pushes the face back into its own cell: a top at z 512 with offset 0.1 is placed
    // at 511.9.
    out[d] += o & 1 ? -offset : offset;
}

int gathermaterialquads(growarray<materialquad *> &list)
{
    list.clear();
    physbody *v = viewbody();
    fvec3 cam = v ? v->pos : fvec3();
    int origin[3] = { int(cam.x), int(cam.y), int(cam.z) };
    float yaw = v ? v->yaw : 0, pitch = v ? v->pitch : 0;
    if(reflecting)
    {
        // The reflected view sorts from the mirrored camera: with cam.z 600 and reflectz 512 the
        // origin is at 424, and the pitch turns over with it.
        origin[2] = int(reflectz - (cam.z - reflectz));
        pitch = -pitch;
    }
    fvec3 dir;
    dirfromangles(yaw, pitch, 1, 0, dir);
    const float d[3] = { dir.x, dir.y, dir.z };
    quadsortview view = makequadsortview(origin, d);
    bool overlay = ineditmode && showmat;
    if(overlay && glaring) return 0;
    bool above = reflecting || reflectside > 0;
    for(geomchunk *c = reflecting ? reflectedchunks : visiblechunks; c; c = reflecting ? c->nextreflected : c->nextvisible)
    {
        if(!c->matsurfacecount || c->occlusion > 1) continue;
        // Chunks wholly on the wrong side of the plane are skipped. When above, a region from 0 to
        // 256 is dropped for reflectz 256; otherwise one starting at 256 is.
        if(above ? reflectz >= c->regionorigin[2] + c->regionsize : c->regionorigin[2] >= reflectz) continue;
        for(int i = 0; i < c->matsurfacecount; i++)
        {
            materialquad &q = c->matsurfaces[i];
            if(!overlay)
            {
                if(q.material == matwater && q.orient == 5) continue;
                if(q.material == matwater && reflectside < 0 && reflectz > worldspan) continue;
                // Overlay-only sides are left out here, so they reach the list only when the
                // overlay is on.
                if(q.material & 0x80) continue;
                if(glaring && q.material != matlava) continue;
            }
            list.append(&q);
        }
    }
    sortquadsbydepth(view, list.items, list.length());
    return list.length();
}
