// Building and walking the map-model triangle tree.
#include "engine/world/bih.h"
#include "engine/core/wiring.h"
#include "engine/world/collision.h"
#include "engine/world/entities.h"
#include "engine/world/raycast.h"
#include "engine/world/triggers.h"
#include "engine/core/console.h"
#include <cmath>
#include <cstdlib>
#include <algorithm>

static bool nomask(texrecord *, bihalphamask &) { return false; }
bool (*bihskinmask)(texrecord *skin, bihalphamask &out) = nomask;
// the client only: the dedicated server builds no collision tree of a model
static int bihskinmaskwired = wirepointer("bihskinmask", &bihskinmask, nomask, wiredclient);

// secondtris points into tris and is not freed on its own.
bihtree::~bihtree()
{
    delete[] nodes;
    delete[] tris;
}

// Both helpers read b and c as corners, so they are valid only until buildbihtree turns these into
// edges.
static inline float trimin(const bihtriangle &t, int k) { return std::min(t.a[k], std::min(t.b[k], t.c[k])); }
static inline float trimax(const bihtriangle &t, int k) { return std::max(t.a[k], std::max(t.b[k], t.c[k])); }

namespace
{
// a pending subtree of the build: the node that points at it patches its child word
struct bihwork
{
    // first and count select a range of the shared index array; parent is a node index, or -1 for
    // the root, which has no child word to patch.
    int first, count, level, parent;
    bool rightside;
};
} // namespace

// Needs at least two triangles. Both sides of a split get at least one, and a single triangle is
// stored in the parent's child word, so each pending subtree again holds two or more. Only indices
// are reordered; tree.tris keeps its order.
void bihsplit(bihtree &tree, growarray<bihnode> &nodes, uint16_t *indices, int count, int level)
{
    // iterative pre-order build: the left subtree's node directly follows its parent, the right one
    // follows the whole left subtree; deep lopsided models cannot exhaust the call stack
    growarray<bihwork> work;
    work.append({ 0, count, level, -1, false });
    while(work.count)
    {
        bihwork w = work.items[--work.count];
        uint16_t *idx = indices + w.first;
        int n = w.count;
        if(w.level > tree.maxdepth) tree.maxdepth = w.level;
        fvec3 lo(1e16f, 1e16f, 1e16f), hi(-1e16f, -1e16f, -1e16f);
        for(int i = 0; i < n; i++)
        {
            const bihtriangle &t = tree.tris[idx[i]];
            for(int k = 0; k < 3; k++)
            {
                lo[k] = std::min(lo[k], trimin(t, k));
                hi[k] = std::max(hi[k], trimax(t, k));
            }
        }
        // The root's bounds are those of the whole model, which bihwalk clips the ray against
        // before it reads a node.
        if(w.level == 1)
        {
            tree.bbmin = lo;
            tree.bbmax = hi;
        }
        fvec3 ext = hi - lo;
        // Picks the longest axis; z wins a tie with x, and y has to be strictly longer than the
        // winner.
        int axis = ext.x > ext.z ? 0 : 2;
        if(ext.y > ext[axis]) axis = 1;
        float split = (lo[axis] + hi[axis]) / 2;
        int left = 0, right = n;
        float leftmax = -32768, rightmin = 32767;
        while(left < right)
        {
            const bihtriangle &t = tree.tris[idx[left]];
            float tmin = trimin(t, axis), tmax = trimax(t, axis);
            // A triangle goes to the side it reaches further into: with split 10, one spanning 4
            // to 12 goes left and one spanning 8 to 12 goes right. After a swap left stays put,
            // because the triangle swapped in has not been looked at yet.
            if(std::max(split - tmin, 0.0f) > std::max(tmax - split, 0.0f))
            {
                leftmax = std::max(leftmax, tmax);
                left++;
            }
            else
            {
                rightmin = std::min(rightmin, tmin);
                std::swap(idx[left], idx[--right]);
            }
        }
        // The midpoint put everything on one side, which would repeat without end for identical
        // triangles. Sorting by lower edge and halving always leaves both sides filled, for
        // example 2 and 3 of 5.
        if(!left || left == n)
        {
            std::sort(idx, idx + n,
                      [&](uint16_t a, uint16_t b) { return trimin(tree.tris[a], axis) < trimin(tree.tris[b], axis); });
            left = n / 2;
            // The bounds gathered above belong to the failed partition, so they start afresh.
            leftmax = -32768;
            rightmin = 32767;
            for(int i = 0; i < left; i++) leftmax = std::max(leftmax, trimax(tree.tris[idx[i]], axis));
            for(int i = left; i < n; i++) rightmin = std::min(rightmin, trimin(tree.tris[idx[i]], axis));
        }
        int self = nodes.count;
        bihnode &node = nodes.add();
        // Rounding goes outwards so that no triangle sticks out of its child's bound: 12.3 is
        // stored as 13, and 4.7 as 4 on the right side.
        node.leftmax = int16_t(ceilf(leftmax));
        node.rightmin = int16_t(floorf(rightmin));
        if(w.parent >= 0)
        {
            // The parent was written before this node had an index, so its child bits were left 0.
            // The masks keep the axis in left and the left-is-a-triangle flag in right.
            bihnode &p = nodes.items[w.parent];
            if(w.rightside) p.right = uint16_t((p.right & 0x4000) | self);
            else p.left = uint16_t((p.left & 0xC000) | self);
        }
        bihnode &me = nodes.items[self];
        bool lefttri = left == 1, righttri = n - left == 1;
        // With axis 1 and triangle 5 alone on the left, left is 0x4005; with triangle 7 alone on
        // the right as well, right is 0xC007.
        me.left = uint16_t((axis << 14) | (lefttri ? idx[0] : 0));
        me.right = uint16_t((lefttri ? 0x4000 : 0) | (righttri ? 0x8000 | idx[left] : 0));
        // the left side is taken next so its node gets the next index
        if(!righttri) work.append({ w.first + left, n - left, w.level + 1, self, true });
        if(!lefttri) work.append({ w.first, left, w.level + 1, self, false });
    }
}

// The old tree is dropped before any check, so a refused model leaves an empty tree, which bihwalk
// answers with no hit. An empty model is a success with the same result.
bool buildbihtree(bihtree &tree, const growarray<bihtriangle> &first, const growarray<bihtriangle> &second)
{
    delete[] tree.nodes;
    delete[] tree.tris;
    tree.nodes = nullptr;
    tree.tris = nullptr;
    tree.nodecount = tree.tricount = tree.maxdepth = 0;
    tree.secondtris = nullptr;
    tree.bbmin = tree.bbmax = fvec3();
    long n = long(first.count) + second.count;
    if(n <= 0) return true;
    if(n > bihmaxtris)
    {
        consolemsg(linekindwarning, "model has too many triangles for its collision tree (%ld, at most %d)", n, bihmaxtris);
        return false;
    }
    for(int l = 0; l < 2; l++)
    {
        const growarray<bihtriangle> &list = l ? second : first;
        for(int i = 0; i < list.count; i++)
        {
            const bihtriangle &t = list.items[i];
            for(int k = 0; k < 3; k++)
            {
                const float v[3] = { t.a[k], t.b[k], t.c[k] };
                // Within this range the rounded bounds fit int16_t. All corners are checked before
                // anything is allocated.
                for(float f : v)
                    if(!std::isfinite(f) || f < -32767 || f > 32767)
                    {
                        consolemsg(linekindwarning, "model coordinates do not fit its collision tree");
                        return false;
                    }
            }
        }
    }
    tree.tricount = int(n);
    tree.tris = new bihtriangle[n];
    for(int i = 0; i < first.count; i++) tree.tris[i] = first.items[i];
    for(int i = 0; i < second.count; i++) tree.tris[first.count + i] = second.items[i];
    // The second list sits behind the first, so comparing a triangle's address with this pointer
    // tells which list it came from. With an empty second list it points past the end.
    tree.secondtris = tree.tris + first.count;
    if(n == 1)
    {
        // one triangle: no nodes, the walk tests it directly
        const bihtriangle &t = tree.tris[0];
        for(int k = 0; k < 3; k++)
        {
            tree.bbmin[k] = trimin(t, k);
            tree.bbmax[k] = trimax(t, k);
        }
        tree.maxdepth = 1;
    }
    else
    {
        uint16_t *indices = new uint16_t[n];
        for(int i = 0; i < n; i++) indices[i] = uint16_t(i);
        growarray<bihnode> nodes;
        bihsplit(tree, nodes, indices, int(n), 1);
        delete[] indices;
        tree.nodecount = nodes.count;
        tree.nodes = new bihnode[nodes.count];
        for(int i = 0; i < nodes.count; i++) tree.nodes[i] = nodes.items[i];
    }
    // Has to be last: the bounds of the build need real corners, while bihtrianglehit expects
    // edges.
    for(int i = 0; i < n; i++)
    {
        bihtriangle &t = tree.tris[i];
        t.b -= t.a;
        t.c -= t.a;
    }
    return true;
}

// Solves for the hit as a + u * b + v * c. With edges (4, 0, 0) and (0, 4, 0) at the origin, a ray
// from (1, 1, 5) along (0, 0, -1) has det 16, u and v 0.25 and distance 5. Distances count in
// lengths of d.
bool bihtrianglehit(const bihtriangle &t, const fvec3 &o, const fvec3 &d, float maxdist, int mode, float &dist,
                    const bihtriangle *secondstart)
{
    fvec3 p = d.cross(t.c);
    float det = p.dot(t.b);
    // The ray is parallel to the triangle or the triangle has no area. A negative det is kept, so
    // both faces can be hit.
    if(det == 0) return false;
    fvec3 t0 = o - t.a;
    float u = p.dot(t0) / det;
    if(u < 0 || u > 1) return false;
    fvec3 q = t0.cross(t.b);
    float v = d.dot(q) / det;
    if(v < 0 || u + v > 1) return false;
    float f = t.c.dot(q) / det;
    if(f < 0 || f > maxdist) return false;
    // Triangles of the second list stop only rays with rayshadow set; a null secondstart turns
    // this rule off.
    if(!(mode & rayshadow) && secondstart && &t >= secondstart) return false;
    if(t.skin && raymodehas(mode, raytestents | raymodeltrees | rayalphaskins))
    {
        bihalphamask m;
        // Without a usable mask the hit stands. Otherwise u and v, the weights of corners b and c,
        // also interpolate the texture coordinates.
        if(bihskinmask(t.skin, m) && m.mask && m.width > 0 && m.height > 0)
        {
            float s = t.tc[0] + u * (t.tc[2] - t.tc[0]) + v * (t.tc[4] - t.tc[0]);
            float tt = t.tc[1] + u * (t.tc[3] - t.tc[1]) + v * (t.tc[5] - t.tc[1]);
            int x = int(s * m.width), y = int(tt * m.height);
            // Coordinates outside the image take the edge texel instead of repeating: s of 1 at
            // width 64 gives 64, clamped to 63.
            x = std::max(0, std::min(m.width - 1, x));
            y = std::max(0, std::min(m.height - 1, y));
            // The lowest bit is the leftmost texel. At width 20 a row takes 3 bytes, and x 10 is
            // bit 2 of the row's second byte. A clear bit lets the ray through.
            if(!(m.mask[y * ((m.width + 7) / 8) + x / 8] & (1 << (x & 7)))) return false;
        }
    }
    dist = f;
    return true;
}

namespace
{
// A far subtree put off for later, with the stretch of the ray that lies in it.
struct bihstackentry
{
    int node;
    float tmin, tmax;
};
// Shared by all walks and emptied at the start of each, which keeps its memory for reuse. A walk
// must therefore not be started from within another, such as from bihskinmask.
growarray<bihstackentry> bihstack;
} // namespace
void releasebihstack() { bihstack.release(); }

// Clips the ray to the model's box, then goes down the tree near child first, narrowing the
// stretch tmin..tmax on the way. dist is written only when something is hit.
bool bihwalk(const bihtree &tree, const fvec3 &o, const fvec3 &d, float maxdist, float &dist, int mode)
{
    if(!tree.tricount) return false;
    if(!tree.nodecount) return bihtrianglehit(tree.tris[0], o, d, maxdist, mode, dist, tree.secondtris);
    float inv[3];
    bool neg[3];
    float entry = -1e30f, exit = 1e30f;
    for(int k = 0; k < 3; k++)
    {
        // A negative direction meets the right child first. Zero counts as negative too, which
        // only fixes an order, as the parallel case below decides each child by position.
        neg[k] = d[k] <= 0;
        if(d[k] == 0)
        {
            // a ray parallel to the planes of this axis: inside the slab or not at all
            inv[k] = 1e16f;
            if(o[k] < tree.bbmin[k] || o[k] > tree.bbmax[k]) return false;
            continue;
        }
        inv[k] = 1 / d[k];
        float t1 = (tree.bbmin[k] - o[k]) * inv[k], t2 = (tree.bbmax[k] - o[k]) * inv[k];
        entry = std::max(entry, std::min(t1, t2));
        exit = std::min(exit, std::max(t1, t2));
    }
    // flat models (entry equal to exit) and triangles on a child's bound are reached: the bounds are inclusive
    if(entry > maxdist || entry > exit) return false;
    exit = std::min(exit, maxdist);
    bihstack.count = 0;
    int node = 0;
    float tmin = entry, tmax = exit;
    const bihtriangle *second = tree.secondtris;
    // every hit lowers the limit, so a far triangle tested before the near subtree cannot hide a nearer one
    float best = maxdist;
    bool found = false;
    auto test = [&](int index)
    {
        float f;
        if(bihtrianglehit(tree.tris[index], o, d, best, mode, f, second))
        {
            best = f;
            found = true;
        }
    };
    for(;;)
    {
        const bihnode &n = tree.nodes[node];
        int k = n.left >> 14;
        int leftchild = n.left & 0x3FFF, rightchild = n.right & 0x3FFF;
        bool lefttri = (n.right & 0x4000) != 0, righttri = (n.right & 0x8000) != 0;
        bool nearright = neg[k];
        int nearchild = nearright ? rightchild : leftchild, farchild = nearright ? leftchild : rightchild;
        bool neartri = nearright ? righttri : lefttri, fartri = nearright ? lefttri : righttri;
        float nearb, farb;
        if(d[k] == 0)
        {
            // The ray never crosses this axis's planes, so each child is either open for its whole
            // length or closed. The huge values make the comparisons below come out that way.
            bool leftin = o[k] <= n.leftmax, rightin = o[k] >= n.rightmin;
            bool nearin = nearright ? rightin : leftin, farin = nearright ? leftin : rightin;
            nearb = nearin ? 1e30f : -1e30f;
            farb = farin ? -1e30f : 1e30f;
        }
        else
        {
            // nearb is where the ray leaves the near child and farb where it enters the far one.
            // From 0 in positive direction with leftmax 12 and rightmin 8, both children have to
            // be searched between 8 and 12.
            nearb = ((nearright ? n.rightmin : n.leftmax) - o[k]) * inv[k];
            farb = ((nearright ? n.leftmax : n.rightmin) - o[k]) * inv[k];
        }
        bool popnow = false;
        if(tmin > nearb)
        {
            // The stretch lies in the gap between the children: with leftmax 5 and rightmin 8, a
            // ray from 0 covering only 6 to 7 meets neither.
            if(tmax < farb) popnow = true;
            else if(fartri)
            {
                test(farchild);
                popnow = true;
            }
            else
            {
                node = farchild;
                tmin = std::max(tmin, farb);
                continue;
            }
        }
        else if(!neartri)
        {
            // The far side is dealt with before tmax is cut to the near child's end, since it
            // needs the full stretch.
            if(tmax >= farb)
            {
                if(fartri) test(farchild);
                else bihstack.append({ farchild, std::max(tmin, farb), tmax });
            }
            node = nearchild;
            tmax = std::min(tmax, nearb);
            continue;
        }
        else
        {
            test(nearchild);
            if(tmax < farb) popnow = true;
            else if(fartri)
            {
                test(farchild);
                popnow = true;
            }
            else
            {
                node = farchild;
                tmin = std::max(tmin, farb);
                continue;
            }
        }
        if(popnow)
        {
            for(;;)
            {
                if(!bihstack.count)
                {
                    if(found) dist = best;
                    return found;
                }
                bihstackentry &e = bihstack.items[--bihstack.count];
                // A subtree that begins behind the best hit cannot improve on it and is dropped
                // unvisited.
                if(e.tmin > best) continue;
                node = e.node;
                tmin = e.tmin;
                tmax = e.tmax;
                break;
            }
        }
    }
}

// Filters the model by the ray's mode, then moves the ray into model space, where the tree was
// built. d should have unit length, so that maxdist and dist mean the same with and without the
// turn.
bool mapmodelrayhit(const worldentity &e, const fvec3 &o, const fvec3 &d, float maxdist, int mode, float &dist)
{
    mapmodelshape m;
    if(!physhook.mapmodelshapeof(e.attrib2, m)) return false;
    if(mode & rayshadow)
    {
        // Shadow rays need a model with the shadow flag and a trigger type that is neither solid
        // nor vanishing; the mask keeps the table index within 0 to 15.
        if(!m.shadow || (triggerflags[e.attrib3 & 15] & (trigsolid | trigvanishes))) return false;
    }
    else if(!raymodehas(mode, raytestents | rayentboxes) && !m.collide) return false;
    if(!m.tree) return false;
    if(maxdist == 0) maxdist = 1e16f;
    fvec3 mo = o - e.position, md = d;
    int yaw = e.attrib1;
    // For yaws from 0 up this snaps to the nearest multiple of 15 and turns the other way, with a
    // half turn added: yaw 50 becomes 45 and angle -225.
    int angle = -180 - (yaw - ((yaw + 7) % 15) + 7);
    if(angle != 0)
    {
        float c = cosf(angle * 0.017453292f), s = sinf(angle * 0.017453292f);
        // Start and a second point on the ray are turned about the z axis, and their difference is
        // the new direction; heights do not change.
        fvec3 end = mo + d;
        fvec3 ro(mo.x * c - mo.y * s, mo.y * c + mo.x * s, mo.z);
        fvec3 re(end.x * c - end.y * s, end.y * c + end.x * s, end.z);
        md = (re - ro).normalize();
        mo = ro;
    }
    return bihwalk(*m.tree, mo, md, maxdist, dist, mode);
}
