/*
 * Smooths lighting normals across neighbouring faces and spreads them over a face's lumels. A walk
 * of the octree records plane normals at exposed, textured face corners in a hash keyed by exact
 * position, and stops early when the bake is aborted. Lookups then average the records close
 * enough in angle to a given face. The second half projects a face's corners onto lumel axes and
 * walks its left and right edges upwards, giving a normal and a step for a row. The hash must be
 * filled before lookups and is not cleared by a new pass, so it has to be reset between bakes or
 * old records would be counted again.
 */
#include "engine/edit/normals.h"
#include "engine/edit/lightbake.h"
#include "engine/world/octree.h"
#include "engine/world/faces.h"
#include "engine/world/clipplanes.h"
#include "engine/world/mapfile.h"
#include "engine/core/ident.h"
#include "common/growarray.h"
#include <cmath>
#include <cstring>

namespace
{
void lerpanglechanged() { worldheader.lerpangle = uint8_t(lerpangle & 0xFF); }

struct hashednormal
{
    // Index into records of the next normal at the same position, -1 at the end. An index stays
    // valid even if the array's storage moves as it grows.
    int next;
    fvec3 normal;
};
struct normalhashnode
{
    int first;
    int x8, y8, z8;
    normalhashnode *next;
};
enum
{
    normalbuckets = 65536,
    normalchunk = 64
};
struct normalnodechunk
{
    normalhashnode nodes[normalchunk];
    normalnodechunk *previous;
};

normalhashnode *buckets[normalbuckets];
normalnodechunk *chunks = nullptr;
// Unused nodes of the allocated chunks. They point into chunk memory, so they must be dropped
// together with the chunks.
normalhashnode *freenodes = nullptr;
int nodecount = 0;
growarray<hashednormal> records;

float normalthreshold = 0;
int normalsprogresscount = 0;

// Eighths of a unit over the whole world: with origin 5000 the block base is 4096, so corner 16
// gives 4096 * 8 + 16 = 32784. A corner at 32768 in block 0 and one at 0 in the next block get the
// same key, which lets faces meet across block borders.
void positionkey(const int origin[3], const uint16_t corner[3], int key[3])
{
    for(int a = 0; a < 3; a++) key[a] = (origin[a] & ~4095) * 8 + corner[a];
}

normalhashnode *findnode(const int key[3])
{
    for(normalhashnode *n = buckets[(key[0] ^ key[1] ^ key[2]) & (normalbuckets - 1)]; n; n = n->next)
        if(n->x8 == key[0] && n->y8 == key[1] && n->z8 == key[2]) return n;
    return nullptr;
}

void hashfacenormal(const int key[3], const fvec3 &normal)
{
    normalhashnode *n = findnode(key);
    if(!n)
    {
        if(!freenodes)
        {
            normalnodechunk *c = new normalnodechunk;
            c->previous = chunks;
            chunks = c;
            for(int i = normalchunk - 1; i >= 0; i--)
            {
                c->nodes[i].first = -1;
                c->nodes[i].next = freenodes;
                freenodes = &c->nodes[i];
            }
        }
        n = freenodes;
        freenodes = n->next;
        n->x8 = key[0];
        n->y8 = key[1];
        n->z8 = key[2];
        normalhashnode *&head = buckets[(key[0] ^ key[1] ^ key[2]) & (normalbuckets - 1)];
        n->next = head;
        head = n;
        nodecount++;
    }
    // Equal normals are not merged, so several coplanar faces at a point weigh more in the mean.
    hashednormal &r = records.add();
    r.next = n->first;
    r.normal = normal;
    n->first = records.count - 1;
}

// the bake's poll during the pass: false when it must stop
bool normalspoll()
{
    if(!lighttimerflag.load(std::memory_order_relaxed)) return true;
    if(lightabortflag) return false;
    // The divisor stays at least 1 when no cube arrays are counted.
    int arrays = cubearraycount > 0 ? cubearraycount : 1;
    drawbakeprogress(float(normalsprogresscount) / arrays, "computing normals...");
    checklightabort();
    return !lightabortflag;
}

fvec3 planenormal(const float p[4]) { return fvec3(p[0], p[1], p[2]); }

bool gathercellnormals(octcube &c, const int origin[3], int size)
{
    if(!normalspoll()) return false;
    if(c.children)
    {
        normalsprogresscount++;
        for(int i = 0; i < 8; i++)
        {
            int o[3] = { origin[0] + (i & 1) * size / 2, origin[1] + ((i >> 1) & 1) * size / 2,
                         origin[2] + ((i >> 2) & 1) * size / 2 };
            if(!gathercellnormals(c.children[i], o, size / 2)) return false;
        }
        return true;
    }
    if(iscellempty(c)) return true;
    uint16_t corners[8][3];
    bool visible[6];
    uint8_t mask = exposedfacecorners(c, origin[0], origin[1], origin[2], size, corners, visible);
    // Corners outside the mask stay zero; the others become world units, the block base plus
    // eighths.
    float fcorners[8][3] = {};
    for(int i = 0; i < 8; i++)
        if(mask & (1 << i))
            for(int a = 0; a < 3; a++) fcorners[i][a] = float(origin[a] & ~4095) + corners[i][a] / 8.0f;
    for(int o = 0; o < 6; o++)
    {
        if(!visible[o]) continue;
        if(!normalspoll()) return false;
        if(!c.texture[o]) continue;
        float planes[2][4];
        int count = planesforface(c, o, fcorners, planes);
        if(!count) continue;
        int sub = 0;
        // Points along a long edge let the corners of smaller neighbouring cells find this face's
        // normal. With lerpsubdiv 2 and lerpsubdivsize 4, a cell of 8 starts at 4 parts, but 8 / 4
        // = 2 is too short, so it ends with 2.
        if(lerpsubdiv > 0 && size > lerpsubdivsize)
        {
            sub = 1 << lerpsubdiv;
            while(sub > 1 && size / sub < lerpsubdivsize) sub /= 2;
        }
        fvec3 n[4];
        if(count == 1) n[0] = n[1] = n[2] = n[3] = planenormal(planes[0]);
        else
        {
            // Corners 0 and 2 belong to both triangles and take the mean; corners 1 and 3 keep
            // their own triangle's plane normal.
            fvec3 avg = (planenormal(planes[0]) + planenormal(planes[1])).normalize();
            n[0] = avg;
            n[1] = planenormal(planes[0]);
            n[2] = avg;
            n[3] = planenormal(planes[1]);
        }
        int idx[4];
        for(int k = 0; k < 4; k++) idx[k] = facecornerindex(c, o, k);
        for(int k = 0; k < 4; k++)
        {
            const uint16_t *a = corners[idx[k]], *b = corners[idx[(k + 1) & 3]];
            // A corner equal to the next one is skipped, so a collapsed edge records its point
            // once.
            if(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) continue;
            int key[3];
            positionkey(origin, a, key);
            hashfacenormal(key, n[k]);
            if(sub <= 1) continue;
            int step[3];
            // Integer division truncates: 30 eighths in 4 parts steps by 7, giving points at 7, 14
            // and 21.
            for(int i = 0; i < 3; i++) step[i] = (int(b[i]) - int(a[i])) / sub;
            // A zero step would record the start corner again for each part.
            if(!step[0] && !step[1] && !step[2]) continue;
            const fvec3 &nk = n[k], &nk1 = n[(k + 1) & 3];
            for(int j = 1; j < sub; j++)
            {
                int p[3];
                for(int i = 0; i < 3; i++) p[i] = key[i] + j * step[i];
                fvec3 nj = count == 1 ? nk : (nk + (nk1 - nk) * (float(j) / sub)).normalize();
                hashfacenormal(p, nj);
            }
        }
    }
    return true;
}
} // namespace

int lerpangle = registerintvar("lerpangle", 0, 44, 180, &lerpangle, lerpanglechanged, 0);
int lerpsubdiv = registerintvar("lerpsubdiv", 0, 2, 4, &lerpsubdiv, nullptr, 0);
int lerpsubdivsize = registerintvar("lerpsubdivsize", 4, 4, 128, &lerpsubdivsize, nullptr, 0);

void computesmoothnormals()
{
    if(!lerpangle || !octroot) return;
    // The small margin keeps normals exactly at the limit angle from failing through rounding. At
    // 44 degrees the cosine is about 0.7193, so faces 45 degrees apart (0.7071) stay unsmoothed.
    normalthreshold = cosf(lerpangle * 0.017453292f) - 0.00001f;
    normalsprogresscount = 1;
    int half = worldspan / 2;
    for(int i = 0; i < 8; i++)
    {
        int o[3] = { (i & 1) * half, ((i >> 1) & 1) * half, ((i >> 2) & 1) * half };
        if(!gathercellnormals(octroot[i], o, half)) break;
    }
}

void resetnormalhash()
{
    // The chunks own the nodes, so the buckets and the free list must be cleared too or they would
    // point at deleted memory.
    if(nodecount)
    {
        memset(buckets, 0, sizeof(buckets));
        while(chunks)
        {
            normalnodechunk *p = chunks->previous;
            delete chunks;
            chunks = p;
        }
        nodecount = 0;
        freenodes = nullptr;
    }
    records.setcount(0);
}

// Records are compared with facenormal, not with each other, so two faces sharing a corner can get
// different results. For (0,0,1), a record (0,0.6,0.8) passes at 44 degrees with dot 0.8 and
// (1,0,0) is left out. facenormal must have unit length, as the dot product is compared with a
// cosine.
fvec3 smoothednormalat(const int origin[3], const uint16_t corner[3], const fvec3 &facenormal)
{
    int key[3];
    positionkey(origin, corner, key);
    const normalhashnode *n = nodecount ? findnode(key) : nullptr;
    if(!n || n->first < 0) return facenormal;
    fvec3 sum;
    int found = 0;
    for(int i = n->first; i >= 0; i = records[i].next)
    {
        const fvec3 &r = records[i].normal;
        if(r.dot(facenormal) < normalthreshold) continue;
        sum += r;
        found++;
    }
    if(found > 1) return sum.normalize();
    return found ? sum : facenormal;
}

int normalhashpositions() { return nodecount; }

int normalsrecordedat(const int origin[3], const uint16_t corner[3])
{
    int key[3];
    positionkey(origin, corner, key);
    const normalhashnode *n = nodecount ? findnode(key) : nullptr;
    int found = 0;
    for(int i = n ? n->first : -1; i >= 0; i = records[i].next) found++;
    return found;
}

void projectfacecorners(const fvec3 &origin, const fvec3 *p, const fvec3 *n, const fvec3 &uaxis, const fvec3 &vaxis,
                        cornerprojection *out, int &count)
{
    // Dividing by the squared length yields lumel counts: with an axis of length 4, a point 8
    // units along it gives 32 / 16 = 2.
    float ul = uaxis.squaredlen(), vl = vaxis.squaredlen();
    int total = count, written = 0;
    for(int j = 0; j < total; j++)
    {
        if(j > 0 && p[j] == p[j - 1] && n[j] == n[j - 1]) continue;
        // The last corner is also checked against the first, since the outline is closed. Equal
        // positions with different normals are kept.
        if(j == total - 1 && j > 0 && p[j] == p[0] && n[j] == n[0]) continue;
        cornerprojection &c = out[written++];
        c.normal = n[j];
        c.u = (p[j] - origin).dot(uaxis) / ul;
        c.v = (p[j] - origin).dot(vaxis) / vl;
    }
    count = written;
}

namespace
{
void setedgestep(float v, const cornerprojection *c, edgewalker &w)
{
    const cornerprojection &lo = c[w.lower], &up = c[w.upper];
    // An edge less than one row tall gets a constant normal and u, which also avoids dividing by a
    // zero or tiny height.
    if(lo.v + 1 > up.v)
    {
        w.normalstep = fvec3();
        w.normal = lo.normal == up.normal ? lo.normal : (lo.normal + up.normal).normalize();
        w.ustep = 0;
        w.u = lo.u;
        return;
    }
    float dv = up.v - lo.v;
    w.ustep = (up.u - lo.u) / dv;
    // Starts at row v rather than at the corner: from u 2, v 0 to u 6, v 8 the step is 0.5, so row
    // 2 starts at u 3.
    w.u = lo.u + w.ustep * (v - lo.v);
    w.normalstep = (up.normal - lo.normal) / dv;
    w.normal = lo.normal + w.normalstep * (v - lo.v);
}
} // namespace

void startedgewalk(const cornerprojection *c, int count, edgewalker &left, edgewalker &right)
{
    int lowest = 0, second = -1;
    for(int i = 1; i < count; i++)
    {
        if(c[i].v < c[lowest].v)
        {
            second = lowest;
            lowest = i;
        }
        else if(second < 0 || c[i].v < c[second].v) second = i;
    }
    if(second < 0) second = lowest;
    // Lowest corners in different rows mean a single bottom point, where both sides start. In the
    // same row they form a bottom edge, and the one with the smaller u goes left.
    if(int(c[lowest].v) < int(c[second].v)) left.lower = right.lower = lowest;
    else if(c[second].u > c[lowest].u)
    {
        left.lower = lowest;
        right.lower = second;
    }
    else if(c[lowest].u > c[second].u)
    {
        left.lower = second;
        right.lower = lowest;
    }
    else
    {
        left.lower = lowest;
        right.lower = second;
    }
    // The left side climbs through falling indices and the right through rising ones, both
    // wrapping round, so the corner order must match that direction.
    left.upper = left.lower > 0 ? left.lower - 1 : count - 1;
    right.upper = right.lower < count - 1 ? right.lower + 1 : 0;
    setedgestep(0, c, left);
    setedgestep(0, c, right);
}

// Call once per row with v rising by 1 from 0, because the walkers advance by one row at the end
// of each call.
void rownormal(float v, const cornerprojection *c, int count, edgewalker &left, edgewalker &right, fvec3 &normal, fvec3 &step)
{
    if(v >= c[left.upper].v)
    {
        int next = left.upper > 0 ? left.upper - 1 : count - 1;
        // Moves on only if the next corner is higher; at the top the walker keeps its last edge.
        if(c[next].v > c[left.upper].v)
        {
            left.lower = left.upper;
            left.upper = next;
            setedgestep(v, c, left);
        }
    }
    if(v >= c[right.upper].v)
    {
        int next = right.upper < count - 1 ? right.upper + 1 : 0;
        if(c[next].v > c[right.upper].v)
        {
            right.lower = right.upper;
            right.upper = next;
            setedgestep(v, c, right);
        }
    }
    if(left.u + 1 > right.u)
    {
        step = fvec3();
        normal = (left.normal + right.normal).normalize();
    }
    else
    {
        // Copies are normalized so that the walkers' own normals stay linear for the additions
        // below.
        fvec3 a = fvec3(left.normal).normalize(), b = fvec3(right.normal).normalize();
        step = (b - a) / (right.u - left.u);
        // Extrapolates back from the left edge to u = 0: with edges at u 2 and 10, step is (b - a)
        // / 8 and the result is a minus two steps, normalized.
        normal = (a - step * left.u).normalize();
    }
    left.normal += left.normalstep;
    left.u += left.ustep;
    right.normal += right.normalstep;
    right.u += right.ustep;
}
