// The collector of one region and the fill of its chunk; see geomcollector.h.
#include "engine/render/geomcollector.h"
#include "engine/render/geomhooks.h"
#include "engine/world/lightmaps.h"
#include <cmath>
#include <cstring>
#include <vector>
#include <algorithm>

// Gathers one region's geometry in a single global collector and packs it into a chunk. Vertices
// are shared through a hash table and triangle indices are kept in nodes by slot, lightmap and
// environment map. optimisetexturebatches then puts the non-empty keys in draw order and lets sets
// without a lightmap borrow one that has an unlit texel, after which fillgeomchunk copies the
// result into the chunk and the pending buffers. Because the state is global, only one region can
// be collected at a time, with resetcollector called before the next.
geomcollector collector = []
{
    geomcollector c;
    memset(c.vhash, -1, sizeof(c.vhash));
    memset(c.keys, 0, sizeof(c.keys));
    c.freenodes = nullptr;
    c.nodecount = 0;
    c.tricount = 0;
    c.skyfaces = 0;
    c.skyclip = INT_MAX;
    return c;
}();
chunkbuildstate buildstate = { 0, { 0, 0, 0 }, { 0, 0, 0 }, 0, 0 };

namespace
{
// Only the position is hashed. That lets findvertex match a vertex whatever its lightmap
// coordinates, and lets moveunlit change coordinates in place without moving the vertex to another
// bucket.
uint32_t vertexbucket(const buildvertex &v)
{
    const uint8_t bytes[6] = {
        uint8_t(v.x), uint8_t(v.x >> 8), uint8_t(v.y), uint8_t(v.y >> 8), uint8_t(v.z), uint8_t(v.z >> 8)
    };
    uint32_t h = 5381;
    for(uint8_t b : bytes) h = (h * 33) ^ b;
    return h & (collectorhashsize - 1);
}
// The environment map is left out, so keys differing only in it share a bucket and are told apart
// by the full comparison in findelementnode.
int keybucket(const elementkey &k) { return (k.texture + k.lightmap * 9741) & (keytablesize - 1); }

bool samevertex(const buildvertex &a, const buildvertex &b, bool withuv)
{
    if(a.x != b.x || a.y != b.y || a.z != b.z || a.nx != b.nx || a.ny != b.ny || a.nz != b.nz) return false;
    return !withuv || (a.u == b.u && a.v == b.v);
}

// the index of a vertex equal to v, -1 when none
int findvertex(const buildvertex &v)
{
    // Coordinates 0, 0 stand for none: such a vertex accepts any stored one with the same position
    // and normal. A vertex with coordinates needs an exact match and does not take a stored one at
    // 0, 0.
    bool withuv = v.u || v.v;
    for(int i = collector.vhash[vertexbucket(v)]; i >= 0; i = collector.chain[i])
        if(samevertex(collector.verts[i], v, withuv)) return i;
    return -1;
}

// Counts indices, three to a triangle, over all six lists.
int settotal(const elementnode &n)
{
    int t = 0;
    for(const growarray<uint16_t> &l : n.lists) t += l.length();
    return t;
}

const lightmaptex *lightmaprecord(int id) { return lightmaptextures.inrange(id) ? &lightmaptextures[id] : nullptr; }
} // namespace

void resetcollector()
{
    geomcollector &c = collector;
    memset(c.vhash, -1, sizeof(c.vhash));
    c.verts.clear();
    c.chain.clear();
    for(int b = 0; b < keytablesize; b++)
    {
        for(elementnode *n = c.keys[b], *next; n; n = next)
        {
            next = n->next;
            // The lists must give up their memory before the node is recycled, because
            // findelementnode zeroes a reused node and would lose the pointers. The node blocks
            // themselves are kept for the next region.
            for(growarray<uint16_t> &l : n->lists) l.release();
            n->next = c.freenodes;
            c.freenodes = n;
        }
        c.keys[b] = nullptr;
    }
    c.nodecount = 0;
    c.sortedkeys.clear();
    c.grass.clear();
    c.matquads.clear();
    c.mapmodels.clear();
    c.skyindices.clear();
    c.explicitskyindices.clear();
    c.tricount = 0;
    c.skyfaces = 0;
    c.skyclip = INT_MAX;
}

// Returns -1 when the collector is full, which callers must check before using it as an index.
// chain runs parallel to verts: a new vertex links to the old head of its bucket and becomes the
// head.
int findoraddvertex(const buildvertex &v)
{
    int i = findvertex(v);
    if(i >= 0) return i;
    if(collector.verts.length() >= maxcollectorverts) return -1;
    uint32_t b = vertexbucket(v);
    collector.verts.append(v);
    collector.chain.append(collector.vhash[b]);
    collector.vhash[b] = collector.verts.length() - 1;
    return collector.verts.length() - 1;
}

elementnode *findelementnode(const elementkey &k, bool create)
{
    int b = keybucket(k);
    for(elementnode *n = collector.keys[b]; n; n = n->next)
        if(n->key == k) return n;
    if(!create) return nullptr;
    if(!collector.freenodes)
    {
        elementnode *block = (elementnode *)calloc(64, sizeof(elementnode));
        collector.nodeblocks.append(block);
        for(int i = 0; i < 64; i++)
        {
            block[i].next = collector.freenodes;
            collector.freenodes = &block[i];
        }
    }
    elementnode *n = collector.freenodes;
    collector.freenodes = n->next;
    memset((void *)n, 0, sizeof(*n));
    n->key = k;
    n->next = collector.keys[b];
    collector.keys[b] = n;
    collector.nodecount++;
    return n;
}

// Gives 0 only for equal keys, as the sort needs. On the shader path slots are grouped by shader
// and parameter count before slot number. Within a slot lightmap 0 sorts first, so an ambient set
// comes ahead of the slot's lit sets.
int elementkeyorder(const elementkey &a, const elementkey &b)
{
    if(a.texture == b.texture)
    {
        if(a.lightmap != b.lightmap) return a.lightmap < b.lightmap ? -1 : 1;
        if(a.envmap != b.envmap) return a.envmap < b.envmap ? -1 : 1;
        return 0;
    }
    if(geomrenderpath())
    {
        geomslotinfo sa = geomhook.slotinfo(a.texture), sb = geomhook.slotinfo(b.texture);
        if(sa.shader != sb.shader) return uintptr_t(sa.shader) < uintptr_t(sb.shader) ? -1 : 1;
        if(sa.paramcount != sb.paramcount) return sa.paramcount < sb.paramcount ? -1 : 1;
    }
    return a.texture < b.texture ? -1 : 1;
}

namespace
{
void removekey(growarray<elementkey> &keys, const elementkey &k)
{
    for(int i = keys.length() - 1; i >= 0; i--)
        if(keys[i] == k) keys.remove(i);
}

void insertsorted(growarray<elementkey> &keys, const elementkey &k)
{
    int at = 0;
    while(at < keys.length() && elementkeyorder(keys[at], k) <= 0) at++;
    keys.insert(at, k);
}

// gives every vertex of n's lists the unlit texel's coordinates (uv); false, changing nothing, when
// the collector has no room for the copies this needs
bool moveunlit(elementnode &n, int16_t u, int16_t v)
{
    // The first pass only counts the copies needed, so a refusal leaves nothing half changed. Each
    // index counts once however many triangles use it. The count may come out too high but not too
    // low, so findoraddvertex cannot return -1 in the second pass.
    std::vector<uint8_t> counted(collector.verts.length(), 0);
    int needed = 0;
    for(growarray<uint16_t> &l : n.lists)
        for(uint16_t idx : l)
        {
            const buildvertex &vt = collector.verts[idx];
            if((!vt.u && !vt.v) || (vt.u == u && vt.v == v) || counted[idx]) continue;
            counted[idx] = 1;
            buildvertex copy = vt;
            copy.u = u;
            copy.v = v;
            if(findvertex(copy) < 0) needed++;
        }
    if(collector.verts.length() + needed > maxcollectorverts) return false;
    for(growarray<uint16_t> &l : n.lists)
        for(uint16_t &idx : l)
        {
            buildvertex vt = collector.verts[idx];
            if(!vt.u && !vt.v)
            {
                // A vertex without coordinates is changed in place, for every set that shares it.
                // A set moved later to a different texel finds coordinates already there and gets
                // a copy instead.
                collector.verts[idx].u = u;
                collector.verts[idx].v = v;
                continue;
            }
            if(vt.u == u && vt.v == v) continue;
            vt.u = u;
            vt.v = v;
            idx = uint16_t(findoraddvertex(vt));
        }
    return true;
}
} // namespace

void optimisetexturebatches()
{
    geomcollector &c = collector;
    growarray<elementkey> ambient;
    c.sortedkeys.clear();
    // 1. ambient sets, and ambient sets folded into a lit set of the same slot and environment map
    for(int b = 0; b < keytablesize; b++)
        for(elementnode *n = c.keys[b]; n; n = n->next)
        {
            // A merge above 0 marks an ambient set already folded into a lit one, -1 an ambient
            // set listed on its own, and 0 one not yet visited. Empty sets are not listed, so they
            // make no batch.
            if(n->merge > 0 || !settotal(*n)) continue;
            if(!n->key.lightmap)
            {
                ambient.append(n->key);
                n->merge = -1;
            }
            else if(n->key.lightmap > 5)
            {
                const lightmaptex *lm = lightmaprecord(n->key.lightmap);
                if(lm && lm->unlitx >= 0)
                {
                    elementnode *a = findelementnode({ n->key.texture, 0, n->key.envmap }, false);
                    if(a && a->merge <= 0)
                    {
                        // The bucket order decides whether the ambient set was visited before its
                        // lit set. If not, it is noted here and skipped when its turn comes; if
                        // so, its key is already in the draw list and is taken out. The first lit
                        // set with an unlit texel wins.
                        if(a->merge == 0) ambient.append(a->key);
                        else removekey(c.sortedkeys, a->key);
                        a->merge = n->key.lightmap;
                    }
                }
            }
            c.sortedkeys.append(n->key);
        }
    // 2. draw order
    std::stable_sort(c.sortedkeys.begin(), c.sortedkeys.end(),
                     [](const elementkey &a, const elementkey &b) { return elementkeyorder(a, b) < 0; });
    // 3. ambient sets of shaded slots take the nearest lightmap of the kind their shader needs
    int current[2] = { 0, 0 }, first[2] = { 0, 0 }, firstpos[2] = { -1, -1 };
    // Ambient sets take the last lightmap of their kind passed in draw order; if that one has no
    // unlit texel they take none here. With shaded slots of one kind in the order ambient A,
    // lightmap 7, ambient B, lightmap 9, all with unlit texels, B takes 7 here and A takes 7 in
    // step 4.
    for(int i = 0; i < c.sortedkeys.length(); i++)
    {
        const elementkey &k = c.sortedkeys[i];
        if(k.lightmap > 5)
        {
            const lightmaptex *lm = lightmaprecord(k.lightmap);
            int kind = lm ? lm->kind : 0;
            if(kind < 0 || kind > 1) continue;
            current[kind] = lm && lm->unlitx >= 0 ? k.lightmap : 0;
            if(!first[kind] && current[kind])
            {
                first[kind] = current[kind];
                firstpos[kind] = i;
            }
        }
        else if(!k.lightmap)
        {
            geomslotinfo s = geomhook.slotinfo(k.texture);
            if(!s.shader) continue;
            int kind = s.shaderflags & 1;
            if(!current[kind]) continue;
            elementnode *n = findelementnode(k, true);
            if(n->merge < 1) n->merge = current[kind];
        }
    }
    // 4. those before the first such lightmap take the first one
    if(first[0] || first[1])
    {
        int end = std::max(firstpos[0], firstpos[1]);
        for(int i = 0; i < end; i++)
        {
            const elementkey &k = c.sortedkeys[i];
            if(k.lightmap) continue;
            geomslotinfo s = geomhook.slotinfo(k.texture);
            if(!s.shader) continue;
            int kind = s.shaderflags & 1;
            if(first[kind]) findelementnode(k, true)->merge = first[kind];
        }
    }
    // 5. vertices of moved sets sample the unlit texel; folded sets join their lit set
    for(const elementkey &k : ambient)
    {
        elementnode *n = findelementnode(k, false);
        if(!n || n->merge < 1) continue;
        int m = n->merge;
        const lightmaptex *lm = lightmaprecord(m);
        if(!lm || lm->w <= 0 || lm->h <= 0)
        {
            n->merge = -1;
            continue;
        }
        // Aims at the texel's centre, with 32767 standing for the full width. Texel 10 of a 512
        // wide lightmap gives 10.5 * 32767 / 512 = 671.98, rounded up to 672. The result is at
        // least 1, so it cannot be mistaken for 0, 0.
        int16_t u = int16_t(ceilf(float((lm->unlitx + 0.5f) * 32767.0f / lm->w)));
        int16_t v = int16_t(ceilf(float((lm->unlity + 0.5f) * 32767.0f / lm->h)));
        elementnode *t = findelementnode({ k.texture, uint16_t(m), k.envmap }, false);
        // a set that cannot take the triangles without passing 16 bits, or a collector too full for
        // the vertex copies, stays an ambient set of its own
        bool fits = !t || settotal(*t) + settotal(*n) <= 65535;
        // The limit is that of elementset's 16-bit lengths. It is tested first, so moveunlit
        // changes no vertices for a set that will not fit.
        if(!fits || !moveunlit(*n, u, v))
        {
            // Step 1 kept a folded set's key out of the draw list, so it has to be put back or its
            // triangles would not be drawn. Sets given a lightmap in steps 3 and 4 are still
            // listed.
            bool folded = t != nullptr;
            n->merge = -1;
            if(folded) insertsorted(c.sortedkeys, k);
            continue;
        }
        if(t)
            for(int l = 0; l < 6; l++)
            {
                t->lists[l].appendrange(n->lists[l].items, n->lists[l].length());
                n->lists[l].clear();
            }
    }
    // 6. material quads
    if(!c.matquads.empty()) c.matquads.setcount(geomhook.mergematerialquads(c.matquads.items, c.matquads.length()));
}

void fillgeomchunk(geomchunk *chunk)
{
    geomcollector &c = collector;
    chunk->vertexcount = c.verts.length();
    // This count serves the index limit test below; once there are element sets it is replaced by
    // what they hold.
    chunk->trianglecount = c.tricount;
    chunk->vertexoffset = 0;
    chunk->minvert = 0;
    chunk->maxvert = uint16_t(chunk->vertexcount - 1);
    chunk->vertexdata = 0;
    chunk->vertexbuffer = 0;
    int skytotal = c.skyindices.length() + c.explicitskyindices.length();
    if(chunk->vertexcount)
    {
        // sharing rules: one shared buffer per 4096 block and within the 16-bit limits
        geomchunk *firstpending = firstpendingchunk(buffervertices);
        if(firstpending)
        {
            bool otherblock = false;
            for(int k = 0; k < 3; k++)
                if((firstpending->regionorigin[k] & ~4095) != (chunk->regionorigin[k] & ~4095)) otherblock = true;
            if(otherblock) flushbuffers(-1);
        }
        // Tested before vertexoffset is read, since a flush sets it back to 0. With vbosize 32768,
        // 30000 pending vertices and 4000 new ones make 34000, so the pending ones are flushed.
        // All kinds go together, and a chunk larger than vbosize gets a vertex buffer it starts at
        // 0.
        if(pendingcount(buffervertices) + chunk->vertexcount > vbosize ||
           pendingcount(bufferindices) + 3 * chunk->trianglecount > 65535 || pendingcount(buffersky) + skytotal > 65535)
            flushbuffers(-1);
        chunk->vertexoffset = uint16_t(pendingcount(buffervertices));
        int vsize = worldvertexsize();
        uint8_t *dest = appendtobuffer(chunk, buffervertices, chunk->vertexcount, vsize);
        int blockoffset[3];
        for(int k = 0; k < 3; k++) blockoffset[k] = (chunk->regionorigin[k] & ~4095) * 8;
        writeworldvertices(c.verts.items, chunk->vertexcount, dest, blockoffset);
        chunk->minvert = uint16_t(chunk->minvert + chunk->vertexoffset);
        chunk->maxvert = uint16_t(chunk->maxvert + chunk->vertexoffset);
    }
    // material quads
    chunk->matsurfacecount = c.matquads.length();
    chunk->matsurfaces = nullptr;
    if(chunk->matsurfacecount)
    {
        chunk->matsurfaces = new materialquad[chunk->matsurfacecount];
        memcpy((void *)chunk->matsurfaces, (const void *)c.matquads.items, sizeof(materialquad) * chunk->matsurfacecount);
    }
    // sky: boundary sky then explicit sky
    chunk->skybuffer = 0;
    chunk->skycount = c.skyindices.length();
    chunk->explicitskycount = c.explicitskyindices.length();
    chunk->skydata = 0;
    if(skytotal)
    {
        // The offset is read before the append raises the count; 300 pending indices give byte
        // 600. createbuffer adds the copy's address when there are no GL buffers. The indices need
        // vertexoffset, so the vertices must be queued first.
        chunk->skydata = uintptr_t(pendingcount(buffersky)) * 2;
        uint16_t *sky = (uint16_t *)appendtobuffer(chunk, buffersky, skytotal, 2);
        int n = 0;
        for(uint16_t i : c.skyindices) sky[n++] = uint16_t(i + chunk->vertexoffset);
        for(uint16_t i : c.explicitskyindices) sky[n++] = uint16_t(i + chunk->vertexoffset);
    }
    // element sets in sorted order, each with its six lists
    chunk->elementsetcount = c.sortedkeys.length();
    chunk->indexbuffer = 0;
    chunk->indexdata = 0;
    chunk->elementsets = nullptr;
    chunk->layermask = 0;
    if(chunk->elementsetcount)
    {
        chunk->elementsets = new elementset[chunk->elementsetcount];
        chunk->indexdata = uintptr_t(pendingcount(bufferindices)) * 2;
        int total = 0;
        for(const elementkey &k : c.sortedkeys)
            if(elementnode *n = findelementnode(k, false)) total += settotal(*n);
        uint16_t *out = total ? (uint16_t *)appendtobuffer(chunk, bufferindices, total, 2) : nullptr;
        for(int s = 0; s < chunk->elementsetcount; s++)
        {
            const elementkey &k = c.sortedkeys[s];
            elementnode *n = findelementnode(k, true);
            elementset &e = chunk->elementsets[s];
            e.texture = k.texture;
            // A set that borrowed a lightmap without being folded keeps its own batch, and only
            // here does the borrowed id replace its lightmap 0.
            e.lightmap = n->merge > 0 ? uint16_t(n->merge) : k.lightmap;
            e.envmap = k.envmap;
            int written = 0;
            for(int l = 0; l < 6; l++)
            {
                uint16_t lo = 0xFFFF, hi = 0;
                for(uint16_t idx : n->lists[l])
                {
                    uint16_t i = uint16_t(idx + chunk->vertexoffset);
                    *out++ = i;
                    lo = std::min(lo, i);
                    hi = std::max(hi, i);
                }
                written += n->lists[l].length();
                // Lengths are running ends, not sizes: lists of 6, 0, 3, 0, 0, 0 indices give 6,
                // 6, 9, 9, 9, 9, and elementset::first reads the start of a list from the one
                // before.
                e.length[l] = uint16_t(written);
                e.minvert[l] = lo;
                e.maxvert[l] = hi;
            }
            chunk->layermask |= geomhook.slotinfo(k.texture).layermask;
        }
        // the triangle count follows what the sets hold (folded sets moved their triangles)
        chunk->trianglecount = total / 3;
    }
    // grass moves over; map-model links are copied
    if(!c.grass.empty())
    {
        chunk->grasstris = new growarray<grasstri>;
        *chunk->grasstris = c.grass;
        c.grass.release();
    }
    if(!c.mapmodels.empty())
    {
        // Only pointers are copied, and refreshchunkbounds follows them later, so the links must
        // outlive the chunk or be dropped with it.
        chunk->mapmodels = new growarray<cubeentlinks *>;
        chunk->mapmodels->growto(std::max(8, c.mapmodels.length()));
        chunk->mapmodels->appendrange(c.mapmodels.items, c.mapmodels.length());
    }
}
