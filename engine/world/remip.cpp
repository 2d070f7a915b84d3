/*
 * Simplifies the octree from the leaves up, then joins coplanar faces of small cells into larger
 * rectangles. remipoctants drives both: remipcube turns eight children into one leaf when a trial
 * split of that leaf gives the same cells back, and on the finished tree mergeallfaces groups
 * exposed rectangular faces by plane and texture. flushgroups joins each group and stores the
 * results on the cells. The ancestor paths, counters and group table are static, so one pass has
 * to finish before the next starts.
 */
#include "engine/world/remip.h"
#include "engine/core/progress.h"
#include "engine/world/octree.h"
#include "engine/world/worldhooks.h"
#include "engine/core/ident.h"
#include "common/growarray.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

int mipvis = 0, minface = 1, maxmerge = 6;
static int mipvisreg = registerintvar("mipvis", 0, 0, 1, &mipvis, nullptr, 0);
static int minfacereg = registerintvar("minface", 0, 1, 1, &minface, nullptr, 0);
static int maxmergereg = registerintvar("maxmerge", 0, 6, 12, &maxmerge, nullptr, 0);

static void cellbits(int i, int out[3])
{
    out[0] = i & 1;
    out[1] = (i >> 1) & 1;
    out[2] = (i >> 2) & 1;
}

// ---- remipping ----

static int remipcounter = 1, remiptotal = 1;
// the arrays from the root down to the one being remipped
static cellpath remippath;

// Looks at the four children on side o and returns the first texture met twice, else the first
// nonzero one, else the parent's own. Textures 5, 7, 7, 5 give 7, because its repeat comes first.
// Zero is not recorded, so it cannot win by repeating.
uint16_t pickfacetexture(const octcube &parent, int o)
{
    int d = o >> 1, side = o & 1;
    uint16_t recorded[4];
    bool have[4] = { false, false, false, false };
    for(int r = 0; r < 2; r++)
        for(int c = 0; c < 2; c++)
        {
            // Bit d of a child index is its side along the face's axis. For o = 3 that is bit 1,
            // so k ^ 2 is the child behind, used when the front one is empty.
            int k = (side << d) | (c << axiscol[d]) | (r << axisrow[d]);
            const octcube *ch = &parent.children[k];
            if(iscellempty(*ch))
            {
                ch = &parent.children[k ^ (1 << d)];
                if(iscellempty(*ch)) continue;
            }
            uint16_t t = ch->texture[o];
            for(int j = 0; j < 4; j++)
                if(have[j] && recorded[j] == t) return t;
            if(t)
            {
                recorded[2 * r + c] = t;
                have[2 * r + c] = true;
            }
        }
    for(int j = 0; j < 4; j++)
        if(have[j]) return recorded[j];
    return parent.texture[o];
}

// Each corner comes from the child there, or from a nearby one if that is empty, rescaled to the
// parent. A 5 in an upper child becomes (5 + 8) / 2 = 6, losing the half; remipcube catches such
// losses by splitting the result again.
void edgesfromchildren(octcube &parent)
{
    setcellfaces(parent, faceempty);
    static const int tryorder[7] = { 1, 2, 4, 3, 5, 6, 7 };
    for(int i = 0; i < 8; i++)
    {
        int j = i;
        if(iscellempty(parent.children[j]))
        {
            j = -1;
            for(int k = 0; k < 7; k++)
                if(!iscellempty(parent.children[i ^ tryorder[k]]))
                {
                    j = i ^ tryorder[k];
                    break;
                }
            if(j < 0) continue;
        }
        int corner[3] = { (i & 1) * 8, ((i >> 1) & 1) * 8, ((i >> 2) & 1) * 8 }, v[3], jb[3];
        cornervertex(corner, parent.children[j], v);
        cellbits(j, jb);
        for(int a = 0; a < 3; a++) v[a] = (v[a] + (jb[a] ? 8 : 0)) / 2;
        setcornervertex(corner, parent, v);
    }
    for(int o = 0; o < 6; o++) parent.texture[o] = pickfacetexture(parent, o);
}

// Children go first, so a collapse below can make one possible here. It needs eight leaves of one
// material whose edges come back exactly from the trial split, and matching textures on exposed
// faces. On success c itself has become the leaf.
bool remipcube(octcube &c, const int p[3], int half)
{
    if(c.ext)
    {
        c.ext->mergedfaces = 0;
        clearcellmerges(c);
    }
    if(!c.children)
    {
        // A leaf wider than 4096 is split and walked on; the size test after the loop keeps it
        // from collapsing again.
        if(2 * half <= 4096) return true;
        splitcube(c, true, true);
    }
    else
    {
        int before = remipcounter++;
        if(before % 2048 == 1) drawprogress(float(remipcounter) / float(remiptotal), "remipping...");
    }
    uint8_t mat = cellmaterial(c.children[0]);
    bool all = true;
    remippath.push(c.children, p, 2 * half);
    for(int i = 0; i < 8; i++)
    {
        int b[3], cp[3];
        cellbits(i, b);
        for(int a = 0; a < 3; a++) cp[a] = p[a] + b[a] * half;
        // No early exit: the remaining subtrees still have to be simplified after one child has
        // failed.
        if(!remipcube(c.children[i], cp, half / 2)) all = false;
    }
    setcellfaces(c, facesolid);
    for(int o = 0; o < 6; o++) c.texture[o] = pickfacetexture(c, o);
    if(!all || 2 * half > 4096)
    {
        remippath.pop();
        return false;
    }

    octcube t = c;
    t.ext = nullptr; // the copy must never touch the cell's own extension
    // eight wholly solid (or empty) children make a parent of that shape, whose split gives eight
    // such children again: the corner walk and the trial split would only confirm it, and in a world
    // of solid rock they were most of a remip's time
    bool allsolid = true, allempty = true;
    for(int i = 0; i < 8; i++)
    {
        allsolid = allsolid && isentirelysolid(c.children[i]);
        allempty = allempty && iscellempty(c.children[i]);
    }
    uint32_t like = allsolid ? facesolid : faceempty;
    octcube *k = nullptr;
    bool perfect = true;
    if(allsolid || allempty)
    {
        // the textures are already what edgesfromchildren picks
        setcellfaces(t, like);
        t.children = nullptr;
    }
    else
    {
        // t still shares c's child array here, and this call reads it. Clearing the pointer
        // afterwards makes t a leaf, so the trial split gives it an array of its own, k.
        edgesfromchildren(t);
        t.children = nullptr;
        perfect = splitcube(t, false, false);
        k = t.children;
    }
    const uint32_t likefaces[3] = { like, like, like };
    bool ok = perfect;
    uint8_t visible[6] = { 0, 0, 0, 0, 0, 0 };
    for(int i = 0; ok && i < 8; i++)
    {
        octcube &ch = c.children[i];
        const uint32_t *kf = k ? k[i].faces : likefaces;
        if(ch.faces[0] != kf[0] || ch.faces[1] != kf[1] || ch.faces[2] != kf[2] || cellmaterial(ch) != mat)
        {
            ok = false;
            break;
        }
        if(iscellempty(ch)) continue;
        int b[3], cp[3];
        cellbits(i, b);
        for(int a = 0; a < 3; a++) cp[a] = p[a] + b[a] * half;
        for(int o = 0; o < 6 && ok; o++)
        {
            // a face with the parent's texture merges whether it shows or not: only mipvis needs to know,
            // and the neighbour lookup is most of a remip's time in a world of like cells
            if(!mipvis && ch.texture[o] == t.texture[o]) continue;
            if(!faceexposed(ch, o, cp[0], cp[1], cp[2], half, 0, 0, 7, &remippath)) continue;
            if(ch.texture[o] != t.texture[o]) ok = false;
            else visible[o] |= 1 << i;
        }
    }
    if(ok && mipvis)
        for(int o = 0; o < 6; o++)
        {
            // m is the set of children on side o; for o = 0 these are 0, 2, 4 and 6, so m = 0x55.
            // Visible bits 0x05 refuse the collapse, while 0 or 0x55 pass.
            int d = o >> 1, m = 0;
            for(int i = 0; i < 8; i++)
                if(((i >> d) & 1) == (o & 1)) m |= 1 << i;
            int v = visible[o] & m;
            if(v && v != m)
            {
                ok = false;
                break;
            }
        }
    // The path must let go of the child array before releasecube discards it. The trial array is
    // freed whether the collapse succeeds or not.
    remippath.pop();
    freecubearray(k);
    if(!ok) return false;
    releasecube(c);
    memcpy(c.edges, t.edges, sizeof(c.edges));
    if(mat) ensurecubeextra(c)->material = mat;
    worldhook.setbrightsurfaces(c);
    return true;
}

void remipoctants(bool report)
{
    if(report) worldhook.editperformed(9, 0, 0, 0);
    remipcounter = 1;
    remiptotal = cubearraycount > 0 ? cubearraycount : 1;
    const int rootorigin[3] = { 0, 0, 0 };
    remippath.push(octroot, rootorigin, worldspan);
    for(int i = 0; i < 8; i++)
    {
        int b[3], p[3];
        cellbits(i, b);
        for(int a = 0; a < 3; a++) p[a] = b[a] * (worldspan / 2);
        remipcube(octroot[i], p, worldspan / 4);
    }
    remippath.pop();
    markworldchanged();
    mergeworldfaces();
    if(!report) worldhook.rebuildgeometry(false);
}

static void remipcmd()
{
    remipoctants(true);
    worldhook.rebuildgeometry(false);
}
static int remipreg = registercommand("remip", remipcmd, "");

// ---- merge groups: spans keyed by orientation, texture and integer plane ----

namespace
{
// Faces can join only if all of this is equal. facemergespan gives integer planes with reduced
// normals, so faces of one plane can share a key although their cells differ in size.
struct mergekey
{
    uint8_t orient;
    uint16_t texture;
    int normal[3];
    int offset;
    bool operator==(const mergekey &k) const
    {
        return orient == k.orient && texture == k.texture && normal[0] == k.normal[0] && normal[1] == k.normal[1] &&
               normal[2] == k.normal[2] && offset == k.offset;
    }
};

struct mergenode
{
    mergekey key;
    growarray<facespan> spans;
    mergenode *next;
};

struct mergechunk
{
    mergenode nodes[64];
    mergechunk *prev;
};

// Has to stay a power of two, as mergebucket masks with mergebuckets - 1.
const int mergebuckets = 1024;
mergenode *buckets[mergebuckets];
mergechunk *chunks = nullptr;
mergenode *freenodes = nullptr;
int groupcount = 0;

unsigned mergebucket(const mergekey &k)
{
    return unsigned(k.texture ^ k.normal[0] ^ k.normal[1] ^ k.normal[2] ^ k.offset ^ k.orient) & (mergebuckets - 1);
}

// Finds the key's span list or starts an empty one. The reference is valid only until flushgroups,
// which deletes the nodes.
growarray<facespan> &findgroup(const mergekey &k)
{
    unsigned b = mergebucket(k);
    for(mergenode *n = buckets[b]; n; n = n->next)
        if(n->key == k) return n->spans;
    if(!freenodes)
    {
        mergechunk *c = new mergechunk;
        c->prev = chunks;
        chunks = c;
        for(int i = 63; i >= 0; i--)
        {
            c->nodes[i].next = freenodes;
            freenodes = &c->nodes[i];
        }
    }
    mergenode *n = freenodes;
    freenodes = n->next;
    n->key = k;
    n->spans.clear();
    n->next = buckets[b];
    buckets[b] = n;
    groupcount++;
    return n->spans;
}

void flushgroups()
{
    for(int b = 0; b < mergebuckets; b++)
    {
        for(mergenode *n = buckets[b]; n; n = n->next)
        {
            int o = n->key.orient;
            int count = coalescefacespans(o, n->spans.items, n->spans.count);
            for(int i = 0; i < count; i++)
            {
                facespan &s = n->spans[i];
                // The flag is set on faces that were joined or that minface shrank; an untouched
                // face needs no record. An absorbed cell keeps the flag but gets no record from
                // this group.
                if(s.cell && s.cell->ext && (s.cell->ext->mergedfaces & (1 << o))) addfacemerge(*s.cell, o, s.rect);
            }
            n->spans.release();
        }
        buckets[b] = nullptr;
    }
    while(chunks)
    {
        mergechunk *c = chunks;
        chunks = c->prev;
        delete c;
    }
    freenodes = nullptr;
    groupcount = 0;
}

int mergecounter = 0;
} // namespace

static void flagmerged(octcube *c, int o)
{
    if(c) ensurecubeextra(*c)->mergedfaces |= 1 << o;
}

// Coordinates are eighths of a unit within a 4096-unit block, so for cells up to that size they
// stay within 32768 and fit 16 bits. A cell of size 16 at 4112 has base 8 * 16 = 128 and its far
// side at 8 * 16 + 128 = 256.
bool facemergespan(octcube &c, int o, const int p[3], int size, int normal[3], int &offset, facespan &span)
{
    const uint8_t *fe = faceedgeindex[o];
    uint8_t e0 = c.edges[fe[0]], e1 = c.edges[fe[1]], e2 = c.edges[fe[2]], e3 = c.edges[fe[3]];
    if(e0 != e1 || e2 != e3 || edgelow(e0) == edgehigh(e0) || edgelow(e2) == edgehigh(e2) || faceconvexsign(c, o)) return false;
    int d = o >> 1, ca = axiscol[d], ra = axisrow[d];
    int q[4][3];
    for(int k = 0; k < 4; k++) cornervertex(cornerpos[facevertorder[o][k]], c, q[k]);
    int ub = 8 * (p[ca] & 4095), vb = 8 * (p[ra] & 4095);
    int ul = INT32_MAX, uh = INT32_MIN, vl = INT32_MAX, vh = INT32_MIN;
    for(int k = 0; k < 4; k++)
    {
        int u = q[k][ca] * size + ub, v = q[k][ra] * size + vb;
        ul = std::min(ul, u);
        uh = std::max(uh, u);
        vl = std::min(vl, v);
        vh = std::max(vh, v);
    }
    span.cell = &c;
    span.rect.ulow = uint16_t(ul);
    span.rect.uhigh = uint16_t(uh);
    span.rect.vlow = uint16_t(vl);
    span.rect.vhigh = uint16_t(vh);

    int a[3], b[3];
    for(int k = 0; k < 3; k++)
    {
        a[k] = q[1][k] - q[0][k];
        b[k] = q[2][k] - q[0][k];
    }
    int n[3] = { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] };
    // a face without area has no plane to merge on (and would halve forever below)
    if(!n[0] && !n[1] && !n[2]) return false;
    // Dividing by the smallest nonzero part takes (64, 0, 128) to (1, 0, 2). Where it does not
    // divide the others, the halving below still takes (4, 0, 6) to (2, 0, 3). m is positive, so
    // the direction is kept.
    int m = 0, mk = -1;
    for(int k = 0; k < 3; k++)
        if(n[k] && (mk < 0 || abs(n[k]) < m))
        {
            m = abs(n[k]);
            mk = k;
        }
    if(!(n[axisrow[mk]] % m) && !(n[axiscol[mk]] % m))
        for(int k = 0; k < 3; k++) n[k] /= m;
    while(!(n[0] & 1) && !(n[1] & 1) && !(n[2] & 1))
        for(int k = 0; k < 3; k++) n[k] /= 2;
    // The plane is normal . x + offset = 0 in the same eighths: normal (0, 0, 1) with a corner at
    // height 384 gives offset -384.
    int off = 0;
    for(int k = 0; k < 3; k++) off += n[k] * (q[3][k] * size + 8 * (p[k] & 4095));
    for(int k = 0; k < 3; k++) normal[k] = n[k];
    offset = -off;

    if(minface && faceonboundary(c, o))
    {
        int np[3] = { p[0], p[1], p[2] };
        np[d] += (o & 1) ? size : -size;
        const octcube &nb = findcube(np[0], np[1], np[2], -size);
        int nq[3] = { lastfoundcube[0], lastfoundcube[1], lastfoundcube[2] };
        facerect visible = invertedrect(span.rect);
        clipfacerange(nb, o ^ 1, nq, lastfoundcube[3], span.rect, visible);
        facerect old = span.rect;
        span.rect.ulow = std::max(span.rect.ulow, visible.ulow);
        span.rect.uhigh = std::min(span.rect.uhigh, visible.uhigh);
        span.rect.vlow = std::max(span.rect.vlow, visible.vlow);
        span.rect.vhigh = std::min(span.rect.vhigh, visible.vhigh);
        // A shrunk face needs a record even if nothing joins it, and this flag makes the later
        // steps store one.
        if(old.ulow != span.rect.ulow || old.uhigh != span.rect.uhigh || old.vlow != span.rect.vlow ||
           old.vhigh != span.rect.vhigh)
            flagmerged(&c, o);
    }
    return true;
}

// coalescefacespans depends on this order: its finished spans stay sorted by vhigh, which lets the
// search for a strip below stop early.
static bool spanorder(const facespan &x, const facespan &y)
{
    if(x.rect.vhigh != y.rect.vhigh) return x.rect.vhigh < y.rect.vhigh;
    return x.rect.ulow < y.rect.ulow;
}

// list[0..n) holds finished spans while x, a copy of the next one, grows. Take four squares of
// side 8 in a 16 by 16 block: the lower two join into a strip, the upper two do the same, and the
// upper strip then takes in the lower. The result keeps the cell of the last square. n never
// passes i, so no unread span is overwritten.
int coalescefacespans(int o, facespan *list, int count)
{
    std::sort(list, list + count, spanorder);
    int n = 0;
    for(int i = 0; i < count; i++)
    {
        facespan x = list[i];
        bool merged = false;
        for(;;)
        {
            bool vertical = false;
            for(int j = n - 1; j >= 0; j--)
            {
                facespan &y = list[j];
                if(y.rect.vhigh < x.rect.vlow) break;
                if(y.rect.vhigh == x.rect.vlow && y.rect.ulow == x.rect.ulow && y.rect.uhigh == x.rect.uhigh)
                {
                    flagmerged(y.cell, o);
                    flagmerged(x.cell, o);
                    x.rect.vlow = y.rect.vlow;
                    memmove((void *)&list[j], (const void *)&list[j + 1], sizeof(facespan) * (n - j - 1));
                    n--;
                    vertical = true;
                    break;
                }
            }
            // A sideways join widens x, which may now match a strip below, so that search runs
            // once more; if it finds nothing, x is finished.
            if(!vertical && merged) break;
            if(!n) break;
            facespan &l = list[n - 1];
            if(l.rect.vlow == x.rect.vlow && l.rect.vhigh == x.rect.vhigh && l.rect.uhigh == x.rect.ulow)
            {
                flagmerged(l.cell, o);
                flagmerged(x.cell, o);
                x.rect.ulow = l.rect.ulow;
                n--;
                merged = true;
            }
            else break;
        }
        list[n++] = x;
    }
    return n;
}

// merges has one rectangle per bit of mergeorigins, in bit order. With mergeorigins 0x05 and o = 1
// the new array holds face 0, rect and face 2, and mergeorigins becomes 0x07.
void addfacemerge(octcube &c, int o, const facerect &rect)
{
    cubeextra *e = ensurecubeextra(c);
    int total = 0;
    for(int i = 0; i < 6; i++)
        if((e->mergeorigins & (1 << i)) && i != o) total++;
    facerect *m = new facerect[total + 1];
    // records stay in orientation order; a record o already had is replaced
    for(int i = 0, src = 0, dst = 0; i < 6; i++)
    {
        bool had = e->mergeorigins & (1 << i);
        if(i == o) m[dst++] = rect;
        else if(had) m[dst++] = e->merges[src];
        if(had) src++;
    }
    delete[] e->merges;
    e->merges = m;
    e->mergeorigins |= 1 << o;
}

void clearcellmerges(octcube &c)
{
    if(!c.ext) return;
    c.ext->mergeorigins = 0;
    delete[] c.ext->merges;
    c.ext->merges = nullptr;
}

static int mergedepth = 0;
// the arrays from the root down to the one being merged
static cellpath mergepath;

// q is the low corner of the eight siblings and size the edge of each. With maxmerge 6 the groups
// are flushed after each cell of edge 64, so no joined rectangle crosses such a block.
void mergeallfaces(octcube *cells, const int q[3], int size)
{
    mergedepth++;
    int before = mergecounter++;
    if(!(before % 2048))
        drawprogress(float(mergecounter) / float(cubearraycount > 0 ? cubearraycount : 1), "merging surfaces...");
    bool atblock = (maxmerge < 31 && size == (1 << maxmerge)) || cells == octroot;
    mergepath.push(cells, q, 2 * size);
    for(int i = 0; i < 8; i++)
    {
        int b[3], p[3];
        cellbits(i, b);
        for(int a = 0; a < 3; a++) p[a] = q[a] + b[a] * size;
        octcube &c = cells[i];
        // Old flags have to go before facemergespan runs, as it may set them anew.
        if(c.ext)
        {
            clearcellmerges(c);
            c.ext->mergedfaces = 0;
        }
        if(!c.children && !iscellempty(c))
            for(int o = 0; o < 6; o++)
            {
                int n[3], off;
                facespan s;
                if(!faceexposed(c, o, p[0], p[1], p[2], size, 0, 0, 7, &mergepath) || !facemergespan(c, o, p, size, n, off, s))
                    continue;
                // A cell as large as a merge block is not grouped; its face gets a record only if
                // minface shrank it.
                if(size < (1 << maxmerge) && cells != octroot)
                {
                    mergekey k;
                    k.orient = uint8_t(o);
                    k.texture = c.texture[o];
                    k.normal[0] = n[0];
                    k.normal[1] = n[1];
                    k.normal[2] = n[2];
                    k.offset = off;
                    findgroup(k).append(s);
                }
                else if(c.ext && (c.ext->mergedfaces & (1 << o))) addfacemerge(c, o, s.rect);
            }
        if(c.children) mergeallfaces(c.children, p, size / 2);
        if(atblock && groupcount) flushgroups();
    }
    mergepath.pop();
    // a pass over a subtree smaller than a merge block merges within that subtree: spans must never
    // outlive the pass that collected them
    if(!--mergedepth && groupcount) flushgroups();
}

void mergeworldfaces()
{
    mergecounter = 0;
    int q[3] = { 0, 0, 0 };
    mergeallfaces(octroot, q, worldspan / 2);
}

void dropcubemerges(octcube &c)
{
    if(c.ext)
    {
        cubeextra &e = *c.ext;
        if(e.geometry)
        {
            // A chunk with neither of these two flag bits ends the walk here, leaving this cell's
            // merge data and its children as they are.
            if(!(worldhook.chunkmergeflags(e.geometry) & 3)) return;
            worldhook.freegeomchunk(e.geometry, true);
            e.geometry = nullptr;
        }
        if(e.mergedfaces)
        {
            worldhook.setbrightsurfaces(c);
            e.mergedfaces = 0;
            if(e.merges) clearcellmerges(c);
        }
        if(e.tjoint >= 0) e.tjoint = -1;
    }
    if(c.children)
        for(int i = 0; i < 8; i++) dropcubemerges(c.children[i]);
}

// ---- merged-face geometry ----

int facefitlevel(int o, const int p[3], int size, const facerect &rect, const uint16_t vertices[4][3])
{
    int d = o >> 1, ca = axiscol[d], ra = axisrow[d];
    int dmin = vertices[0][d], dmax = vertices[0][d];
    for(int k = 1; k < 4; k++)
    {
        dmin = std::min(dmin, int(vertices[k][d]));
        dmax = std::max(dmax, int(vertices[k][d]));
    }
    // The search starts at the cell's own level. A cell of edge 16 at 48 whose rectangle spans
    // 256..512 fails at level 4 (block 384..512) and fits that axis at level 5 (256..512).
    int i = 0;
    while((1 << i) < size) i++;
    if(i >= 12) return i;
    for(; i <= 11; i++)
    {
        int bsize = 8 << i, base[3];
        for(int a = 0; a < 3; a++) base[a] = (8 * (p[a] & 4095)) & ~(bsize - 1);
        if(base[d] <= dmin && base[d] + bsize >= dmax && base[ca] <= rect.ulow && base[ca] + bsize >= rect.uhigh &&
           base[ra] <= rect.vlow && base[ra] + bsize >= rect.vhigh)
            return i;
    }
    return 12;
}

// Takes the plane from three corners of the cell's own face and solves it at the corners of rect,
// which may lie outside the cell. This works because joined faces share one plane.
void facespanbounds(const octcube &c, int o, const int p[3], int size, const facerect &rect, uint16_t vertices[4][3],
                    float *plane)
{
    int d = o >> 1, ca = axiscol[d], ra = axisrow[d];
    int q[3][3];
    for(int k = 0; k < 3; k++) cornervertex(cornerpos[facecornerindex(c, o, k)], c, q[k]);
    int a[3], b[3];
    for(int k = 0; k < 3; k++)
    {
        a[k] = q[1][k] - q[0][k];
        b[k] = q[2][k] - q[0][k];
    }
    int n[3] = { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] };
    int base[3], off = 0;
    for(int k = 0; k < 3; k++)
    {
        base[k] = 8 * (p[k] & 4095);
        off += n[k] * (q[0][k] * size + base[k]);
    }
    off = -off;
    for(int k = 0; k < 4; k++)
    {
        int corner = facevertorder[o][k];
        int u = cornerpos[corner][ca] ? rect.uhigh : rect.ulow;
        int v = cornerpos[corner][ra] ? rect.vhigh : rect.vlow;
        vertices[k][ca] = uint16_t(u);
        vertices[k][ra] = uint16_t(v);
        // a plane parallel to the face axis has no height there: keep the face flat at its first corner
        vertices[k][d] = uint16_t(n[d] ? -(u * n[ca] + v * n[ra] + off) / n[d] : q[0][d] * size + base[d]);
    }
    if(!plane) return;
    float len = sqrtf(float(n[0]) * n[0] + float(n[1]) * n[1] + float(n[2]) * n[2]);
    // A face without area gets an all-zero plane instead of a division by zero.
    if(!(len > 0))
    {
        plane[0] = plane[1] = plane[2] = plane[3] = 0;
        return;
    }
    for(int k = 0; k < 3; k++) plane[k] = float(n[k]) / len;
    // Turns the block-relative offset into world units. With n = (0, 0, 1), block base 4096 and
    // height 16, off is -128 and plane[3] is (-128 - 32768) / 8 = -4112. The wide types keep world
    // coordinates times n from overflowing an int.
    long long blockdot = 0;
    for(int k = 0; k < 3; k++) blockdot += (long long)n[k] * (p[k] & ~4095);
    plane[3] = float((double(off) - 8.0 * double(blockdot)) / (8.0 * len));
}
