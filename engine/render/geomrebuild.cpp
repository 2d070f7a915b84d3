// T-joints, the full rebuild and the geometry settings; see geomrebuild.h.
#include "engine/render/geomrebuild.h"
#include "engine/core/progress.h"
#include "engine/render/geombuild.h"
#include "engine/render/geomchunk.h"
#include "engine/render/geomhooks.h"
#include "engine/world/octree.h"
#include "engine/world/faces.h"
#include "engine/world/remip.h"
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"
#include "engine/world/worldhooks.h"
#include "engine/world/maphooks.h"
#include "engine/core/ident.h"
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <unordered_map>
#include <vector>

// The chains of all cells live in this one array and link by index, so growth of the array does no
// harm, while clearing it invalidates every chain head.
growarray<tjointrecord> tjoints;
int filltjoints = 1, lodsize = 32, loddistance = 2000;

namespace
{
void rebuildnoload() { rebuildgeometry(false); }
// The registered range ends at 128, so the cast to a byte loses nothing. A change is only noted in
// the map header and starts no rebuild.
void storelodsize() { worldheader.lodsize = uint8_t(lodsize); }
void recalc() { rebuildgeometry(true); }
int filltjointsreg = registerintvar("filltjoints", 0, 1, 1, &filltjoints, rebuildnoload, identpersist);
int lodsizereg = registerintvar("lodsize", 0, 32, 128, &lodsize, storelodsize, 0);
int loddistancereg = registerintvar("loddistance", 0, 2000, 100000, &loddistance, nullptr, 0);
int recalcreg = registercommand("recalc", recalc, "");

// A free end is one that no touching record on the line already accounts for, and only free ends
// make t-joints. A duplicate edge has been filed twice with the same span; it gets no t-joints
// itself, but its ends can still split others.
enum
{
    edgefreestart = 1,
    edgefreeend = 2,
    edgereversed = 4,
    edgeduplicate = 8
};

// One face edge as a span of its line, from t0 to t0 + length, counted in steps of the line's
// direction. The cell pointer must stay valid until the sweep is over, since the joints are filed
// through it.
struct edgerecord
{
    octcube *cell;
    int next;
    int t0;
    uint16_t length;
    uint8_t edge, flags;
};

// All records that lie on one infinite line. A position t stands for the point p0 + t * d, and m
// is the axis where d is largest. The linked list from first and the sorted vector hold the same
// records in the same order, so an insertion has to update both.
struct edgeline
{
    int first;
    std::vector<int> sorted; // the same records in list order, for finding a place by its start
    int maxlength;           // the longest record: nothing starting further before a point reaches it
    int d[3], p0[3];
    int m;
    edgeline *next;
};

growarray<edgerecord> edges;
// lines by bucket (the sweep goes bucket by bucket); the bucket hash is weak (many lines of one
// direction share a bucket), so lines are found through a map keyed by direction and point
edgeline *lines[8192];
struct linekey
{
    int v[6];
    bool operator==(const linekey &o) const { return !memcmp(v, o.v, sizeof(v)); }
};
struct linekeyhash
{
    size_t operator()(const linekey &k) const
    {
        uint64_t h = 1469598103934665603ull;
        for(int x : k.v) h = (h ^ uint32_t(x)) * 1099511628211ull;
        return size_t(h);
    }
};
std::unordered_map<linekey, edgeline *, linekeyhash> linemap;
growarray<edgeline *> lineblocks;
int linesused = 0;

// Lines are handed out from blocks of 64 that never move, so the map and the buckets can keep
// plain pointers. The plain fields come uninitialised and addedge must fill them all.
edgeline *newline()
{
    if(linesused % 64 == 0) lineblocks.append(new edgeline[64]);
    return &lineblocks.last()[linesused++ % 64];
}

void clearlines()
{
    for(edgeline *b : lineblocks) delete[] b;
    lineblocks.clear();
    linesused = 0;
    memset(lines, 0, sizeof(lines));
    linemap.clear();
    edges.clear();
}

// Files position t of the line as a joint on the cell of record e, keeping the chain ordered by
// edge number and then along the direction in which the face runs through that edge.
void addtjoint(const edgeline &line, const edgerecord &e, int t)
{
    int m = line.m;
    tjointrecord r;
    r.next = -1;
    // The mask keeps the position within a block of 4096 units, which is 32768 eighths. With a
    // step of 1, a major coordinate of 33000 is stored as 232.
    r.offset = uint16_t(((line.d[m] * t + line.p0[m]) & 32767) / line.d[m]);
    r.edge = e.edge;
    int idx = tjoints.length();
    // The record is appended before the chain is walked, because link may point into the array and
    // growth would leave it dangling.
    tjoints.append(r);
    cubeextra *x = ensurecubeextra(*e.cell);
    bool reversed = (e.flags & edgereversed) != 0;
    int *link = &x->tjoint;
    while(*link >= 0 && tjoints.inrange(*link))
    {
        const tjointrecord &o = tjoints[*link];
        // A reversed edge was flipped when it was filed, so its face meets the larger offsets
        // first and the order turns round.
        bool before = r.edge < o.edge || (r.edge == o.edge && (reversed ? r.offset > o.offset : r.offset < o.offset));
        if(before) break;
        link = &tjoints[*link].next;
    }
    tjoints[idx].next = *link;
    *link = idx;
}

// Sweeps the records in order of their start, keeping those that may still overlap later ones.
// With p covering 0 to 64 and q covering 32 to 96, all ends free, p is split at 32 and q at 64.
// Ends that merely coincide make no joint, since the comparisons are strict.
void findlinetjoints(int first, const edgeline &line)
{
    growarray<int> active;
    active.append(first);
    for(int qi = edges[first].next; qi >= 0; qi = edges[qi].next)
    {
        const edgerecord q = edges[qi];
        // Going backwards lets a finished record be removed without skipping another.
        for(int a = active.length() - 1; a >= 0; a--)
        {
            const edgerecord p = edges[active[a]];
            // Later records start no earlier than q, so one that ends at or before q's start can
            // meet none of them.
            if(p.t0 + p.length <= q.t0)
            {
                active.remove(a);
                continue;
            }
            if(!(p.flags & edgeduplicate))
            {
                if((q.flags & edgefreestart) && p.t0 < q.t0) addtjoint(line, p, q.t0);
                if((q.flags & edgefreeend) && p.t0 < q.t0 + q.length && q.t0 + q.length < p.t0 + p.length)
                    addtjoint(line, p, q.t0 + q.length);
            }
            if(!(q.flags & edgeduplicate))
            {
                if((p.flags & edgefreestart) && q.t0 < p.t0 && p.t0 < q.t0 + q.length) addtjoint(line, q, p.t0);
                if((p.flags & edgefreeend) && q.t0 < p.t0 + p.length && p.t0 + p.length < q.t0 + q.length)
                    addtjoint(line, q, p.t0 + p.length);
            }
        }
        active.append(qi);
    }
}

// files one face edge (absolute eighths) on its line
void addedge(octcube &c, int edgeid, const int from[3], const int to[3])
{
    int start[3], end[3], d[3];
    memcpy(start, from, sizeof(start));
    memcpy(end, to, sizeof(end));
    for(int k = 0; k < 3; k++) d[k] = end[k] - start[k];
    // Corners that have been pushed together give an edge without length, which has no direction
    // to file it under.
    if(!d[0] && !d[1] && !d[2]) return;
    // Picks the longest axis, ties going to the higher one. It is nonzero here, so the divisions
    // below are valid, and making it positive gives both directions of travel the same line.
    int m = abs(d[0]) > abs(d[1]) ? 0 : 1;
    if(abs(d[2]) >= abs(d[m])) m = 2;
    bool reversed = d[m] < 0;
    if(reversed)
    {
        for(int k = 0; k < 3; k++)
        {
            d[k] = -d[k];
            std::swap(start[k], end[k]);
        }
    }
    reduceedgedirection(d);
    // Moving the start back by whole steps gives edges of one line a common base point. A start of
    // (70, 35, 0) with direction (2, 1, 0) gives t0 = 35 and p0 = (0, 0, 0).
    int t0 = start[m] / d[m], p0[3];
    for(int k = 0; k < 3; k++) p0[k] = start[k] - t0 * d[k];
    // Both ends begin as free, 3 being the two free bits and 7 adding the reversed bit. The edge
    // number runs from 0 to 23.
    edgerecord r = { &c, -1, t0, uint16_t(end[m] / d[m] - t0), uint8_t(edgeid), uint8_t(reversed ? 7 : 3) };
    int len = r.length, idx = edges.length();
    unsigned bucket = unsigned(d[0] ^ d[1] ^ p0[1] ^ d[2] ^ p0[0] ^ p0[2]) & 8191;
    linekey key = { { d[0], d[1], d[2], p0[0], p0[1], p0[2] } };
    auto found = linemap.find(key);
    edgeline *line = found == linemap.end() ? nullptr : found->second;
    if(!line)
    {
        line = newline();
        linemap[key] = line;
        memcpy(line->d, d, sizeof(d));
        memcpy(line->p0, p0, sizeof(p0));
        line->m = m;
        line->first = idx;
        line->sorted.assign(1, idx);
        line->maxlength = len;
        line->next = lines[bucket];
        lines[bucket] = line;
        edges.append(r);
        return;
    }
    // the list is sorted by start, equal starts in the order they came: the new record goes after every
    // record starting at or before it. Of those, only the ones that reach its start can drop it, mark
    // it a duplicate or end where it starts; they start at most the longest length before it
    std::vector<int> &sorted = line->sorted;
    // The two searches pass their arguments in opposite order, upper_bound giving the value first
    // and lower_bound the element, hence two comparisons.
    auto startbelow = [](int i, int t) { return edges[i].t0 < t; };
    auto startabove = [](int t, int i) { return t < edges[i].t0; };
    size_t at = std::upper_bound(sorted.begin(), sorted.end(), t0, startabove) - sorted.begin();
    // With a longest record of 64 and a start of 100, nothing starting before 36 can reach the new
    // record.
    size_t reach = std::lower_bound(sorted.begin(), sorted.begin() + at, t0 - line->maxlength, startbelow) - sorted.begin();
    for(size_t k = reach; k < at; k++)
    {
        edgerecord &o = edges[sorted[k]];
        if(o.flags & edgeduplicate)
        {
            // A new edge lying wholly within a duplicate is dropped, which also covers a third
            // copy of the same span.
            if(t0 + len <= o.t0 + o.length) return;
        }
        else if(o.t0 == t0 && o.length == len)
        {
            o.flags |= edgeduplicate;
            return;
        }
        // Where two records touch, the one filed later gives up its end there. Spans 0 to 32 and
        // 32 to 64 thus put one joint at 32 on an edge from 0 to 64, whichever came first.
        if(o.t0 + o.length == t0) r.flags &= ~edgefreestart;
    }
    if(at < sorted.size())
    {
        size_t after = std::lower_bound(sorted.begin() + at, sorted.end(), t0 + len, startbelow) - sorted.begin();
        if(after < sorted.size() && edges[sorted[after]].t0 == t0 + len) r.flags &= ~edgefreeend;
    }
    int prev = at ? sorted[at - 1] : -1;
    // The link is written before the append, as growing edges could move the record it points
    // into.
    int *link = prev >= 0 ? &edges[prev].next : &line->first;
    r.next = *link;
    *link = idx;
    sorted.insert(sorted.begin() + at, idx);
    line->maxlength = std::max(line->maxlength, len);
    edges.append(r);
}
} // namespace

// Divides by the smallest nonzero component if it divides the others, then halves while all are
// even. (64, 32, 0) becomes (2, 1, 0), and (12, 8, 0), where 8 does not divide 12, becomes (3, 2,
// 0). A zero vector is left alone.
void reduceedgedirection(int d[3])
{
    int s = 0, axis = -1;
    for(int k = 0; k < 3; k++)
    {
        if(!d[k]) continue;
        if(axis < 0 || abs(d[k]) < s)
        {
            s = abs(d[k]);
            axis = k;
        }
    }
    if(axis < 0) return;
    if(d[axisrow[axis]] % s == 0 && d[axiscol[axis]] % s == 0)
        for(int k = 0; k < 3; k++) d[k] /= s;
    while(!(d[0] & 1) && !(d[1] & 1) && !(d[2] & 1) && (d[0] || d[1] || d[2]))
        for(int k = 0; k < 3; k++) d[k] /= 2;
}

void collectcelledges(octcube &c, int x, int y, int z, int size)
{
    int merge = 0;
    for(int o = 0; o < 6; o++)
    {
        bool hasmerge = c.ext && (c.ext->mergeorigins & (1 << o));
        // The merge index counts the origin bits passed so far, so it must advance even for a face
        // that is then skipped as hidden.
        int mergeindex = hasmerge ? merge++ : -1;
        if(!faceexposed(c, o, x, y, z, size, 0, 0, 7)) continue;
        int corners[4][3];
        if(!c.ext || !(c.ext->mergedfaces & (1 << o)))
        {
            bool solid = isentirelysolid(c);
            for(int k = 0; k < 4; k++)
            {
                int corner = facecornerindex(c, o, k), off[3];
                if(solid) memcpy(off, cornerpos[corner], sizeof(off));
                else cornervertex(cornerpos[corner], c, off);
                int p[3] = { x, y, z };
                // Offsets are eighths of the cell: at 64 with size 32, an offset of 8 gives 512 +
                // 256 = 768, eight times 96.
                for(int a = 0; a < 3; a++) corners[k][a] = 8 * p[a] + size * off[a];
            }
        }
        else if(hasmerge && c.ext->merges)
        {
            int origin[3] = { x, y, z };
            uint16_t v[4][3];
            facespanbounds(c, o, origin, size, c.ext->merges[mergeindex], v, nullptr);
            // The merged bounds are relative to the 4096 block, so the block's origin is added to
            // make them absolute.
            for(int k = 0; k < 4; k++)
                for(int a = 0; a < 3; a++) corners[k][a] = v[k][a] + 8 * (origin[a] & ~4095);
        }
        else continue;
        for(int e = 0; e < 4; e++) addedge(c, 4 * o + e, corners[e], corners[(e + 1) & 3]);
    }
}

void findtjoints(octcube *cells, int x, int y, int z, int size)
{
    geomprogressstep("fixing t-joints...");
    for(int i = 0; i < 8; i++)
    {
        octcube &c = cells[i];
        int o[3] = { x + (i & 1) * size, y + ((i >> 1) & 1) * size, z + ((i >> 2) & 1) * size };
        // Old chain heads index the cleared array, so they are reset on every cell, including
        // parents and empty ones.
        if(c.ext) c.ext->tjoint = -1;
        if(c.children) findtjoints(c.children, o[0], o[1], o[2], size / 2);
        else if(!iscellempty(c)) collectcelledges(c, o[0], o[1], o[2], size);
    }
}

// Collection must finish for the whole world before the sweep, because an edge can be split by a
// cell visited much later. The line storage is needed only in between.
void fixalltjoints()
{
    tjoints.clear();
    if(!filltjoints || !octroot) return;
    clearlines();
    geomprogress = 0;
    findtjoints(octroot, 0, 0, 0, worldspan / 2);
    for(int b = 0; b < 8192; b++)
        for(edgeline *l = lines[b]; l; l = l->next) findlinetjoints(l->first, *l);
    clearlines();
}

// Does nothing without a world. The old chunks go first, and entities and t-joints are ready
// before the chunks are built. Textures can be loaded only afterwards, when the element sets tell
// which slots are used, and environment maps are generated last.
void rebuildgeometry(bool load)
{
    if(!octroot) return;
    drawprogress(0, "clearing VBOs...");
    freesubtreechunks(octroot);
    geomhook.forgetqueryowners();
    if(load) geomhook.setupenvmaps();
    geomhook.updateshadowdir();
    linkallentities();
    fixalltjoints();
    buildgeomchunks();
    if(load)
        for(geomchunk *c : allchunks)
            for(int s = 0; s < c->elementsetcount; s++) geomhook.loadslot(c->elementsets[s].texture);
    geomhook.prepmaterialquads(0, 0);
    geomhook.resetoffscreenfx();
    for(geomchunk *c : topchunks) refreshchunkbounds(c, true);
    if(load) geomhook.generateenvmaps();
}

namespace
{
int chunkmergeflags(const geomchunk *c) { return c ? c->mergeflags : 0; }
// The list is made on first use and holds each link once. Neither adding nor removing marks the
// bounds stale; that is a separate hook.
void chunkaddmodels(geomchunk *c, cubeentlinks *l)
{
    if(!c->mapmodels) c->mapmodels = new growarray<cubeentlinks *>;
    if(c->mapmodels->find(l) < 0) c->mapmodels->append(l);
}
void chunkremovemodels(geomchunk *c, cubeentlinks *l)
{
    if(!c->mapmodels) return;
    int i = c->mapmodels->find(l);
    if(i >= 0) c->mapmodels->remove(i);
}
// A negative x minimum serves as the stale mark, as the world begins at 0.
void chunkboundsstale(geomchunk *c) { c->boundsmin[0] = -1; }
bool chunkboundsarestale(geomchunk *c) { return c->boundsmin[0] < 0; }
void refreshbounds(geomchunk *c) { refreshchunkbounds(c, false); }
// The comma expression runs the installer during static initialisation.
int installed = (installgeometryhooks(), 0);
} // namespace

void installgeometryhooks()
{
    worldhook.freegeomchunk = freegeomchunk;
    worldhook.chunkmergeflags = chunkmergeflags;
    worldhook.rebuildgeometry = rebuildgeometry;
    maphook.chunkaddmodels = chunkaddmodels;
    maphook.chunkremovemodels = chunkremovemodels;
    maphook.chunkboundsstale = chunkboundsstale;
    maphook.chunkboundsarestale = chunkboundsarestale;
    maphook.refreshchunkbounds = refreshbounds;
}
