// Geometry chunks: the drawable geometry of one octree region, packed into vertex and index buffers
// that many chunks share. A chunk's children are the chunks made earlier for sub-regions of its
// region, so the chunks form a tree that mirrors the octree; a cell that owns a chunk points to it
// through its cubeextra's geometry field.
//
// Positions are in eighths of a world unit. No chunk crosses a 4096-unit block, so short positions
// are relative to that block; indices are 16-bit, so one shared vertex buffer holds at most 65536
// vertices. Without buffer objects (headless, or no VBO extension) every buffer is a client copy and
// the chunk's data fields hold addresses into it; with them they hold byte offsets into GL buffers.
//
// This unit does no GL itself: buffer objects are made through geombufferhook (installed by the
// windowed renderer), so the whole build runs headless.
#pragma once
#include "engine/core/wiring.h"
#include <cstdint>
#include <climits>
#include "common/growarray.h"
#include "engine/render/materialquad.h"

struct cubeentlinks;
struct facesurface;
struct queryslot;

// groups world triangles: a slot, a lightmap texture (index into lightmaptextures, 0..5 built in) and
// an environment-map id (0 none, 1 the slot's own layer, 2 the sky map, 3 and up envmap entries)
struct elementkey
{
    uint16_t texture, lightmap, envmap;
    bool operator==(const elementkey &o) const { return texture == o.texture && lightmap == o.lightmap && envmap == o.envmap; }
};

// one triangle batch of a chunk. Its indices lie in the index buffer as list 0 to list 5 back to
// back: list k holds faces of dimension k/2; odd lists the triangles facing the shadow-map light
struct elementset
{
    uint16_t texture, lightmap, envmap;
    uint16_t length[6];  // cumulative end of list k, counted from the set's first index
    uint16_t minvert[6]; // lowest vertex index of list k (65535 for an empty list)
    uint16_t maxvert[6]; // highest vertex index of list k (0 for an empty list)
    elementkey key() const { return { texture, lightmap, envmap }; }
    int first(int k) const { return k ? length[k - 1] : 0; }
};

// a face that may grow grass (its slot has an autograss texture)
struct grasstri
{
    uint16_t v[4][3]; // corners in local eighths
    const facesurface *surface;
    uint16_t texture;
};

struct geomchunk
{
    geomchunk *parentchunk = nullptr;                          // enclosing chunk; null at the top
    growarray<geomchunk *> subchunks;                          // chunks of sub-regions (not owned)
    geomchunk *nextvisible = nullptr;                          // the renderer's visible list
    geomchunk *nextreflected = nullptr;                        // the renderer's reflected list
    uintptr_t vertexdata = 0;                                  // client copy of the vertex buffer (no buffer objects), else 0
    uint16_t vertexoffset = 0;                                 // first vertex in the shared vertex buffer; added to every index
    uintptr_t indexdata = 0;                                   // byte offset in the index buffer, or client address
    uintptr_t skydata = 0;                                     // byte offset in the sky buffer, or client address
    uint32_t vertexbuffer = 0, indexbuffer = 0, skybuffer = 0; // shared buffer ids, 0 none
    uint16_t minvert = 0, maxvert = 0;                         // vertexoffset .. vertexoffset + vertexcount - 1
    elementset *elementsets = nullptr;                         // in drawing order
    materialquad *matsurfaces = nullptr;                       // copy of the region's material quads
    int vertexcount = 0;
    int trianglecount = 0; // textured triangles, sky not counted
    int elementsetcount = 0;
    int layermask = 0;        // bit k: a set's slot has a layer of kind k
    int skycount = 0;         // indices of world-boundary sky faces
    int explicitskycount = 0; // indices of faces of slot 0
    int skyfaces = 0;         // bits 0..5 sky faces by side, bit 7 they lie on the bounds
    int skyclip = INT_MAX;    // world z of the lowest sky vertex
    int matsurfacecount = 0;
    int distance = 0;   // camera distance, set by culling
    double skyarea = 0; // boundary sky area in square units
    int regionorigin[3] = { 0, 0, 0 };
    int regionsize = 0;
    int geommin[3], geommax[3];     // box of the vertices
    int shadowmin[3], shadowmax[3]; // box of the triangles facing the shadow light
    int matmin[3], matmax[3];       // box of water, lava and glass quads
    int boundsmin[3], boundsmax[3]; // overall box; boundsmin[0] < 0: out of date
    uint8_t cullstate = 3;          // viewcullstate of the current view
    uint8_t occlusion = 0;
    queryslot *query = nullptr, *reflectquery = nullptr;
    // the last water reflection's query, kept for the next reflection at the same height, which
    // reads its answer without waiting; hidden by that answer in the current reflection
    queryslot *reflectanswer = nullptr;
    float reflectanswerz = 0;
    bool reflecthidden = false;
    growarray<cubeentlinks *> *mapmodels = nullptr; // cells of the region with map models
    growarray<grasstri> *grasstris = nullptr;
    void *grasscache = nullptr; // made by the grass effect; freed through geombufferhook
    int mergeflags = 0;         // bit 0 merged faces filed, 1 merged into another record, 2 emitted here
    uint32_t dynlightmask = 0;
    int inshadowmap = 0;
};

// what the shared-buffer bookkeeping asks of the GL side; the defaults make client copies only
struct geombufferhooks
{
    // true when buffers are GL buffer objects
    bool (*usebuffers)();
    // a new GL buffer of that kind (0 vertices: array target, 1 and 2: element array) holding data
    uint32_t (*createbuffer)(int kind, const void *data, int length);
    void (*deletebuffer)(uint32_t id);
    // copies length bytes at offset of a GL buffer of that kind into out; false when it cannot
    bool (*readbuffer)(uint32_t id, int kind, uintptr_t offset, int length, void *out);
    // frees a chunk's grass cache (the grass effect's)
    void (*freegrasscache)(void *cache);
};
extern geombufferhooks geombufferhook;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
inline constexpr wiringneeds geombufferhookwiring = { wiredclient, nullptr, "" };
void resetgeombufferhooks();

enum bufferkind
{
    buffervertices = 0,
    bufferindices = 1,
    buffersky = 2
};

// a shared buffer: uses left, client copy (without buffer objects), id
struct sharedbuffer
{
    int uses;
    uint8_t *data;
    uint32_t id;
    int kind, length;
};

// chunk lists and totals (HUD statistics "va", "wtr", "wvt")
extern growarray<geomchunk *> allchunks; // creation order
extern growarray<geomchunk *> topchunks; // chunks without parent, refilled by each build walk
extern int chunkcount, worldtris, worldverts;
extern int explicitskytotal;
extern double skyareatotal;

// settings
extern int floatvtx, vbosize, printvbo;
extern int nolights; // read-only: lightmaps off (worldvertex without lightmap coordinates)

// bytes of one worldvertex in the current layout (renderpath, floatvtx, nolights)
int worldvertexsize();
// the render path the layout follows (0 fixed-function); read through geomslothook
int geomrenderpath();

struct buildvertex;
// writes n collector vertices in the current layout; blockoffset is (region origin AND NOT 4095) * 8
void writeworldvertices(const buildvertex *verts, int n, uint8_t *dest, const int blockoffset[3]);

// makes the chunk of a region from the collector and registers it (geomcollector.h finishes and fills it)
geomchunk *newgeomchunk(int x, int y, int z, int size);
// destroys a chunk; reparent hands its children to its parent and leaves the parent's subchunks
void freegeomchunk(geomchunk *chunk, bool reparent);
// destroys the chunks of 8 cells and their subtrees (no reparenting), clearing geometry and t-joints
struct octcube;
void freesubtreechunks(octcube *cells);
// the overall box of a chunk from its geometry, materials, children and map models; without force a
// known box is kept
void refreshchunkbounds(geomchunk *chunk, bool force);
void refreshallchunkbounds(bool force);
// the chunk's indices (3 per triangle, still with vertexoffset) and its vertices (from vertexoffset);
// both new[] arrays owned by the caller; false without vertex or index buffer
bool readbackchunk(const geomchunk *chunk, uint16_t *&indices, uint8_t *&vertices);

// shared buffers
// reserves count elements of the kind for the chunk; returns where the caller writes them
uint8_t *appendtobuffer(geomchunk *chunk, int kind, int count, int elementsize);
// turns pending data into a shared buffer; kind -1 flushes 0, 1, 2 in order
void flushbuffers(int kind);
// the pending element count of a kind, and the first chunk pending for vertices (null when none)
int pendingcount(int kind);
geomchunk *firstpendingchunk(int kind);
uint32_t createbuffer(int kind, const uint8_t *data, int length, geomchunk **chunks, int n);
void releasebuffer(uint32_t id);
// the record of a buffer id, null when none
sharedbuffer *findbuffer(uint32_t id);
// shared buffers alive
int sharedbuffercount();
// the next client-copy id (tests start counting again from 1)
void resetbufferids();

// destroys every chunk and buffer (world teardown, GL reset)
void freeallchunks();
