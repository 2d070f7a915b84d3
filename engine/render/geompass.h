// Geometry batching and texture-unit state of the world passes: the chunks' element sets are queued
// as batches sorted by the GL state they need (vertex buffer, dynamic lights, shader, texture,
// lightmap, environment map) and drawn run by run, changing only what differs from the pass state.
// Also the fixed-function unit layouts (lightmap, diffuse, glow, water-fog ramp, caustics), the
// texture-coordinate generation of a slot, the per-chunk vertex origin, caustics and the fog ramp.
#pragma once
#include <cstdint>
#include "common/growarray.h"
#include "engine/render/batchmath.h"
#include "engine/render/glheaders.h"

struct geomchunk;
struct elementset;
struct texslot;
struct shaderrecord;

// the kind of drawing asked of a chunk
enum geompasskind
{
    passlit = 0,
    passunlit = 1,
    passdepth = 2,
    passglow = 3,
    passcaustics = 4,
    passwaterfog = 5
};

struct geompassstate
{
    bool colourmask = true, depthmask = true;
    bool glowing = false, deferredglow = false;
    bool glowready = false; // the glow unit's planes and combine are set up (at its first glowing slot)
    GLuint vbuf = 0;
    bool vbufset = false; // vbuf holds a chunk's buffer (none is a valid client-copy id)
    float fogplane = -1;
    int diffuseunit = 0, lightmapunit = 1, glowunit = -1, fogunit = -1, causticsunit = -1;
    float colour[4] = { 1, 1, 1, 1 };
    float glowcolour[3] = { 1, 1, 1 };
    GLuint boundtextures[8] = { 0 };
    texslot *slot = nullptr;
    float texgensscale = 0, texgensoffset = 0, texgentscale = 0, texgentoffset = 0;
    int texgenaxis = -1;
    bool texgenonglow = false;
    int visibledynlights = 0;
    uint32_t dynlightmask = 0;
};

// one queued element set
struct geombatch
{
    const elementset *set;
    texslot *slot;
    uintptr_t indexposition;
    geomchunk *chunk;
    int next;  // next batch head in sorted order, -1 at the end
    int batch; // next record of the same batch, -1 at the end
};

extern int chunkorigin[3];
// forgets the origin (the next chunk sets it again)
void forgetchunkorigin();
bool setchunkorigin(const geomchunk *chunk, bool adjustshadow);
void bindchunkarrays(geompassstate &state, int kind, geomchunk *chunk);
void updatewaterfogplane(geompassstate &state, int kind);
// queues count sets from first (null: all the chunk's sets from its index data)
void queuechunkbatches(geomchunk *chunk, const elementset *first = nullptr, int count = 0, uintptr_t position = 0);
bool batchesqueued();
void flushbatches(geompassstate &state, int kind);
void selectbatchshader(geompassstate &state, shaderrecord *s, texslot *slot, bool shadowed);
void setuptexgen(geompassstate &state, texslot *slot, int k);
void enabletexgen(int count);
void disabletexgen(int count);
void setupglowunit(geompassstate &state, int kind, texslot *slot);
void setupgeompass(geompassstate &state, float causticsblend, bool fogpass);
void cleanupgeompass(geompassstate &state);
void setupcaustics(int unit, float blend, float *colour);
void preparecaustics();
GLuint makefogramptex();
// the GL objects of caustics and the fog ramp go (GL reset)
void releasegeompassresources();
// the chunk's vertex layout stride and the offsets of its lightmap coordinates and normals
int chunkvertexstride();
// draws all a chunk's triangles (statistics counted)
void drawchunktriangles(geomchunk *chunk);
