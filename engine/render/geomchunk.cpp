// Geometry chunks and the shared buffers they pack into; see geomchunk.h.
#include "engine/render/geomchunk.h"
#include "engine/render/geomcollector.h"
#include "engine/render/geombuild.h"
#include "engine/render/geomrebuild.h"
#include "engine/render/geomhooks.h"
#include "engine/world/octree.h"
#include "engine/world/entities.h"
#include "engine/core/ident.h"
#include "engine/core/console.h"
#include <cstring>
#include <algorithm>

// Makes, registers and destroys geometry chunks and packs their vertices and indices into shared
// buffers. newgeomchunk has the collected region sorted and filled; filling queues bytes by buffer
// kind through appendtobuffer, and flushbuffers later turns each queue into one buffer whose id
// goes to the chunks queued for it. Each such chunk holds one use of the buffer, which
// freegeomchunk gives back through releasebuffer. Until a flush a chunk has no buffer ids and its
// index and sky data fields are plain byte offsets, so the last queued chunks need a flush before
// they can be read back.
growarray<geomchunk *> allchunks, topchunks;
int chunkcount = 0, worldtris = 0, worldverts = 0;
int explicitskytotal = 0;
double skyareatotal = 0;

int floatvtx = 0, vbosize = 32768, printvbo = 0, nolights = 0;
namespace
{
// Both settings shape buffers that already exist: floatvtx sets the byte layout of a vertex and
// vbosize limits how many chunks share a buffer, so a change rebuilds the geometry.
void rebuildnoload() { rebuildgeometry(false); }
int floatvtxreg = registerintvar("floatvtx", 0, 0, 1, &floatvtx, rebuildnoload, 0);
int vbosizereg = registerintvar("vbosize", 0, 32768, 65536, &vbosize, rebuildnoload, 0);
int printvboreg = registerintvar("printvbo", 0, 0, 1, &printvbo, nullptr, 0);
// lightmaps off is a build-time choice of the renderer: read-only here (minimum above maximum)
int nolightsreg = registerintvar("nolights", 1, 0, 0, &nolights, nullptr, 0);

bool nousebuffers() { return false; }
uint32_t nocreatebuffer(int, const void *, int) { return 0; }
void nodeletebuffer(uint32_t) {}
bool noreadbuffer(uint32_t, int, uintptr_t, int, void *) { return false; }
void nofreegrasscache(void *) {}
} // namespace

static constexpr geombufferhooks geombufferhookdefaults = { nousebuffers, nocreatebuffer, nodeletebuffer, noreadbuffer,
                                                            nofreegrasscache };
geombufferhooks geombufferhook = geombufferhookdefaults;
static int geombufferhookwired =
    wiretable("geombufferhook", &geombufferhook, &geombufferhookdefaults, sizeof(geombufferhook), geombufferhookwiring,
              { WIRINGSLOT(geombufferhooks, usebuffers), WIRINGSLOT(geombufferhooks, createbuffer),
                WIRINGSLOT(geombufferhooks, deletebuffer), WIRINGSLOT(geombufferhooks, readbuffer),
                WIRINGSLOT(geombufferhooks, freegrasscache) });
void resetgeombufferhooks() { geombufferhook = { nousebuffers, nocreatebuffer, nodeletebuffer, noreadbuffer, nofreegrasscache }; }

int geomrenderpath() { return geomhook.renderpath(); }

// The sum of what writeworldvertices writes: 12 bytes of float or 8 of short position, 4 of
// lightmap coordinates, 4 of normal. Shaders with short positions give 8 + 4 + 4 = 16. The two
// functions must change together, or vertex offsets miss their vertices.
int worldvertexsize()
{
    if(geomrenderpath()) return floatvtx ? 20 : 16;
    if(floatvtx) return nolights ? 12 : 16;
    return nolights ? 8 : 12;
}

void writeworldvertices(const buildvertex *verts, int n, uint8_t *dest, const int blockoffset[3])
{
    bool shaders = geomrenderpath() != 0, lights = shaders || !nolights;
    for(int i = 0; i < n; i++)
    {
        const buildvertex &v = verts[i];
        if(floatvtx)
        {
            float p[3] = { float(v.x + blockoffset[0]), float(v.y + blockoffset[1]), float(v.z + blockoffset[2]) };
            memcpy(dest, p, sizeof(p));
            dest += sizeof(p);
        }
        else
        {
            // A block spans 4096 * 8 = 32768 eighths, and its far edge, 32768, does not fit a
            // signed short. The shift maps 0..32768 to -32768..0; the fourth short pads the
            // position to 8 bytes.
            int16_t p[4] = { int16_t(int(v.x) - 32768), int16_t(int(v.y) - 32768), int16_t(int(v.z) - 32768), 0 };
            memcpy(dest, p, sizeof(p));
            dest += sizeof(p);
        }
        if(lights)
        {
            int16_t uv[2] = { v.u, v.v };
            memcpy(dest, uv, sizeof(uv));
            dest += sizeof(uv);
        }
        if(shaders)
        {
            dest[0] = v.nx;
            dest[1] = v.ny;
            dest[2] = v.nz;
            dest[3] = 0;
            dest += 4;
        }
    }
}

// ---- shared buffers ----
namespace
{
struct pendingbuffer
{
    growarray<uint8_t> data;
    growarray<geomchunk *> chunks;
    int count = 0;
};
pendingbuffer pending[3];
growarray<sharedbuffer *> buffertable[1024];
uint32_t nextclientid = 1;

growarray<sharedbuffer *> &bufferbucket(uint32_t id) { return buffertable[id & 1023]; }
} // namespace

sharedbuffer *findbuffer(uint32_t id)
{
    growarray<sharedbuffer *> &b = bufferbucket(id);
    for(sharedbuffer *s : b)
        if(s->id == id) return s;
    return nullptr;
}

void resetbufferids() { nextclientid = 1; }

int sharedbuffercount()
{
    int n = 0;
    for(const growarray<sharedbuffer *> &b : buffertable) n += b.length();
    return n;
}

// Counts elements while the data is kept in bytes, so chunk offsets can be taken from pendingcount
// before the call. All appends of a kind between two flushes must use the same element size. The
// caller fills the returned space before the next append, which may move the array.
uint8_t *appendtobuffer(geomchunk *chunk, int kind, int count, int elementsize)
{
    pendingbuffer &p = pending[kind];
    p.count += count;
    p.chunks.append(chunk);
    return p.data.extend(count * elementsize);
}

int pendingcount(int kind) { return pending[kind].count; }
geomchunk *firstpendingchunk(int kind) { return pending[kind].chunks.empty() ? nullptr : pending[kind].chunks[0]; }

uint32_t createbuffer(int kind, const uint8_t *data, int length, geomchunk **chunks, int n)
{
    bool gl = geombufferhook.usebuffers();
    uint32_t id;
    uint8_t *copy = nullptr;
    if(gl) id = geombufferhook.createbuffer(kind, data, length);
    else
    {
        // Id 0 means no buffer in a chunk, so the counter skips it when it wraps.
        if(!nextclientid) nextclientid = 1;
        id = nextclientid++;
        // An empty buffer still gets one byte: releasebuffer takes a null data pointer to mean a
        // GL buffer and would otherwise call the hook for it.
        copy = new uint8_t[length > 0 ? length : 1];
        if(length > 0) memcpy(copy, data, length);
    }
    sharedbuffer *s = new sharedbuffer{ n, copy, id, kind, length };
    bufferbucket(id).append(s);
    if(printvbo) consolemsg(linekinddebug, "vbo %d: type %d, size %d, %d uses", int(id), kind, length, n);
    for(int i = 0; i < n; i++)
    {
        geomchunk *c = chunks[i];
        switch(kind)
        {
            case buffervertices:
                c->vertexbuffer = id;
                if(copy) c->vertexdata += uintptr_t(copy);
                break;
            case bufferindices:
                c->indexbuffer = id;
                // Until now indexdata was a byte offset into the queue; adding the copy's address
                // makes it a pointer. A chunk queued after 300 indices goes from 600 to copy +
                // 600. With GL buffers it stays 600.
                if(copy) c->indexdata += uintptr_t(copy);
                break;
            case buffersky:
                c->skybuffer = id;
                if(copy) c->skydata += uintptr_t(copy);
                break;
        }
    }
    return id;
}

void flushbuffers(int kind)
{
    if(kind < 0)
    {
        for(int k = 0; k < 3; k++) flushbuffers(k);
        return;
    }
    pendingbuffer &p = pending[kind];
    if(!p.data.empty()) createbuffer(kind, p.data.items, p.data.length(), p.chunks.items, p.chunks.length());
    p.data.clear();
    p.chunks.clear();
    p.count = 0;
}

void releasebuffer(uint32_t id)
{
    growarray<sharedbuffer *> &b = bufferbucket(id);
    for(int i = 0; i < b.length(); i++)
    {
        sharedbuffer *s = b[i];
        if(s->id != id) continue;
        if(s->uses <= 0) return;
        if(--s->uses > 0) return;
        if(s->data) delete[] s->data;
        else geombufferhook.deletebuffer(id);
        delete s;
        b.removeunordered(i);
        return;
    }
}

// ---- chunks ----
geomchunk *newgeomchunk(int x, int y, int z, int size)
{
    // Sorting must come first, because fillgeomchunk walks the sorted keys and reads the merge
    // decisions made here. The region origin must also be set before the fill, which derives the
    // 4096 block from it.
    optimisetexturebatches();
    geomchunk *c = new geomchunk;
    c->skyarea = buildstate.skyarea;
    c->regionorigin[0] = x;
    c->regionorigin[1] = y;
    c->regionorigin[2] = z;
    c->regionsize = size;
    c->skyfaces = collector.skyfaces;
    // The collector's height is relative to the 4096 block, so the block's base is added: z 5000
    // and a height of 300 give 4396. INT_MAX, meaning no sky, is kept apart because the sum would
    // overflow.
    c->skyclip = collector.skyclip == INT_MAX ? INT_MAX : collector.skyclip + (z & ~4095);
    for(int k = 0; k < 3; k++) c->boundsmin[k] = c->boundsmax[k] = -1;
    fillgeomchunk(c);
    worldverts += c->vertexcount;
    worldtris += c->trianglecount;
    chunkcount++;
    allchunks.append(c);
    return c;
}

static void removechunkfrom(growarray<geomchunk *> &list, geomchunk *c)
{
    int i = list.find(c);
    if(i >= 0) list.remove(i);
}

// With reparent, the children move up to c's parent. Without it, neighbours keep their pointers to
// c, so that form suits only the removal of whole subtrees or of everything. Bytes already queued
// for c stay in the pending data, since the offsets of later chunks count them; only its claim on
// the coming buffer goes.
void freegeomchunk(geomchunk *c, bool reparent)
{
    if(!c) return;
    worldverts -= c->vertexcount;
    worldtris -= c->trianglecount;
    chunkcount--;
    removechunkfrom(allchunks, c);
    if(!c->parentchunk) removechunkfrom(topchunks, c);
    if(reparent)
    {
        geomchunk *parent = c->parentchunk;
        if(parent) removechunkfrom(parent->subchunks, c);
        for(geomchunk *child : c->subchunks)
        {
            child->parentchunk = parent;
            if(parent) parent->subchunks.append(child);
        }
    }
    // chunks still pending in a build take no buffer id later
    for(pendingbuffer &p : pending)
        for(int i = p.chunks.length() - 1; i >= 0; i--)
            if(p.chunks[i] == c) p.chunks.remove(i);
    if(c->vertexbuffer) releasebuffer(c->vertexbuffer);
    if(c->indexbuffer) releasebuffer(c->indexbuffer);
    if(c->skybuffer) releasebuffer(c->skybuffer);
    delete[] c->elementsets;
    delete[] c->matsurfaces;
    delete c->mapmodels;
    delete c->grasstris;
    if(c->grasscache) geombufferhook.freegrasscache(c->grasscache);
    delete c;
}

void freesubtreechunks(octcube *cells)
{
    for(int i = 0; i < 8; i++)
    {
        octcube &c = cells[i];
        if(c.ext)
        {
            // Parents go before their children here, so a child's parentchunk may already be
            // freed; with reparent false, freegeomchunk only tests that pointer for null and never
            // follows it.
            if(c.ext->geometry) freegeomchunk(c.ext->geometry, false);
            c.ext->geometry = nullptr;
            c.ext->tjoint = -1;
        }
        if(c.children) freesubtreechunks(c.children);
    }
}

void freeallchunks()
{
    // The cells are walked first so that none keeps a pointer to a freed chunk; the loop after it
    // takes the chunks no cell owns and ends because each call shortens allchunks.
    if(octroot) freesubtreechunks(octroot);
    while(!allchunks.empty()) freegeomchunk(allchunks.last(), false);
    topchunks.clear();
    for(int k = 0; k < 3; k++)
    {
        pending[k].data.clear();
        pending[k].chunks.clear();
        pending[k].count = 0;
    }
}

static void widenbox(int bmin[3], int bmax[3], const int omin[3], const int omax[3])
{
    for(int k = 0; k < 3; k++)
    {
        bmin[k] = std::min(bmin[k], omin[k]);
        bmax[k] = std::max(bmax[k], omax[k]);
    }
}

// Starts from the chunk's own geometry and material boxes and widens over children, which are
// refreshed first, and map models. Bit 7 of skyfaces is worked out again only when the box is.
void refreshchunkbounds(geomchunk *c, bool force)
{
    if(!force && c->boundsmin[0] >= 0) return;
    memcpy(c->boundsmin, c->geommin, sizeof(c->boundsmin));
    memcpy(c->boundsmax, c->geommax, sizeof(c->boundsmax));
    widenbox(c->boundsmin, c->boundsmax, c->matmin, c->matmax);
    for(geomchunk *child : c->subchunks)
    {
        refreshchunkbounds(child, force);
        widenbox(c->boundsmin, c->boundsmax, child->boundsmin, child->boundsmax);
    }
    if(c->mapmodels)
        for(cubeentlinks *l : *c->mapmodels) widenbox(c->boundsmin, c->boundsmax, l->bbmin, l->bbmax);
    if(!c->skyfaces) return;
    c->skyfaces |= 0x80;
    if(!c->skycount) return;
    for(int a = 0; a < 3; a++)
    {
        // Bit 7 survives only if the box already encloses every sky side. Bits 2a and 2a + 1 are
        // the low and high side on axis a. For a region at 0 of size 512 with only bit 5 set, the
        // box must reach 512 on z and cover 0..512 on both x and y.
        if(!(c->skyfaces & (3 << (2 * a)))) continue;
        int lo = c->regionorigin[a], hi = lo + c->regionsize;
        bool ok = true;
        if((c->skyfaces & (1 << (2 * a))) && lo < c->boundsmin[a]) ok = false;
        if(ok && (c->skyfaces & (2 << (2 * a))) && hi > c->boundsmax[a]) ok = false;
        for(int b = 0; ok && b < 3; b++)
        {
            if(b == a) continue;
            int blo = c->regionorigin[b], bhi = blo + c->regionsize;
            if(blo < c->boundsmin[b] || bhi > c->boundsmax[b]) ok = false;
        }
        if(!ok)
        {
            c->skyfaces &= ~0x80;
            return;
        }
    }
}

void refreshallchunkbounds(bool force)
{
    for(geomchunk *c : topchunks) refreshchunkbounds(c, force);
}

bool readbackchunk(const geomchunk *c, uint16_t *&indices, uint8_t *&vertices)
{
    indices = nullptr;
    vertices = nullptr;
    if(!c->vertexbuffer || !c->indexbuffer) return false;
    int vsize = worldvertexsize(), ilen = c->trianglecount * 3 * 2, vlen = c->vertexcount * vsize;
    indices = new uint16_t[c->trianglecount * 3 + 1];
    vertices = new uint8_t[vlen + 1];
    bool ok;
    if(geombufferhook.usebuffers())
        ok = geombufferhook.readbuffer(c->indexbuffer, bufferindices, c->indexdata, ilen, indices) &&
             geombufferhook.readbuffer(c->vertexbuffer, buffervertices, uintptr_t(c->vertexoffset) * vsize, vlen, vertices);
    else
    {
        // indexdata is an address here, so the copy's base is taken off to get an offset; vertices
        // are found by vertexoffset, 100 vertices of 12 bytes being byte 1200. Both ranges are
        // checked against the buffer lengths before copying.
        sharedbuffer *ib = findbuffer(c->indexbuffer), *vb = findbuffer(c->vertexbuffer);
        uintptr_t ioff = ib && ib->data ? c->indexdata - uintptr_t(ib->data) : 0;
        uintptr_t voff = uintptr_t(c->vertexoffset) * vsize;
        ok = ib && vb && ib->data && vb->data && ioff + ilen <= uintptr_t(ib->length) && voff + vlen <= uintptr_t(vb->length);
        if(ok)
        {
            memcpy(indices, ib->data + ioff, ilen);
            memcpy(vertices, vb->data + voff, vlen);
        }
    }
    if(!ok)
    {
        delete[] indices;
        delete[] vertices;
        indices = nullptr;
        vertices = nullptr;
    }
    return ok;
}
