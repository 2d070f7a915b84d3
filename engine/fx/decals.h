// Decals: scorch spots, blood splats and bullet holes laid onto the world's faces. placedecal cuts the
// faces around a point to the decal's square (an octree walk over the geometry builder's face masks,
// each face clipped in its own plane) and stores the triangles in the ring of one bank per kind; the
// oldest decals make room, so the rings never allocate after setupdecalbanks. agedecals fades the
// vertex colours by age and drops expired decals. Everything here is without GL: the drawing is in
// decalsgl.cpp.
#pragma once
#include <cstdint>
#include "common/geom.h"

struct octcube;
struct texrecord;

enum decalkind
{
    decalscorch = 0,
    decalblood = 1,
    decalbullet = 2,
    decalkinds = 3
};
// bank flags: four quarter images chosen by the caller, random rotation, multiply, overbright, additive
enum
{
    decalsubimage = 1,
    decalrotate = 2,
    decalmultiply = 4,
    decaloverbright = 8,
    decaladditive = 0x10
};

// one vertex as GL reads it: position, texture coordinates, colour and alpha
struct decalvertex
{
    float pos[3];
    float u, v;
    uint8_t colour[4];
};
static_assert(sizeof(decalvertex) == 24, "decal vertices are 24 bytes");

struct decalrecord
{
    int millis; // placement gametime
    uint8_t colour[3];
    uint16_t startvert, endvert;
};

struct decalbank
{
    const char *texpath;
    int flags, fadeintime, fadeouttime, timetolive; // timetolive -1: decalfade
    texrecord *tex;
    decalrecord *decals;
    int maxdecals, startdecal, enddecal;
    decalvertex *verts;
    int maxverts, startvert, endvert, availverts;
    // the placement in progress
    int bbmin[3], bbsize[3];
    fvec3 centre, normal, tangent, bitangent;
    float radius, offsetu, offsetv;
    uint8_t colour[3];
    int placestart; // the ring's end when the placement began
};
extern decalbank decalbanks[decalkinds];

extern int maxdecaltris, decalfade, dbgdec, decals, maxdecaldistance;
// where decals are measured from (the camera); set by the drawing side
extern fvec3 (*decalcamera)();
// fades of overbright decals are grey (a, a, a) instead of alpha only: the fixed-function path
// without texture combiners; set by the drawing side
extern bool decalgreyfade;

// draw calls of the latest decal pass (a wrapped ring draws in two)
extern int decaldrawcalls;
// sizes every bank's rings for maxdecaltris (losing their decals); the drawing side also loads textures
void setupdecalbanks();
// empties every bank (world reset)
void wipedecals();
// adds a decal of a kind around centre on faces facing normal; colour r, g, b; subimage 0..3
void placedecal(int kind, const fvec3 &centre, const fvec3 &normal, float radius, const uint8_t colour[3], int subimage);
// drops expired decals of a bank and writes the fades of those fading in or out at gametime
void agedecals(decalbank &b);
// triangles of the bank's live vertices (counted around the ring)
int decaltriangles(const decalbank &b);

// the walk over 8 cells at origin with edge size; masks: the parent's per-child visible masks, or
// null at the root; done: orientations already clipped higher up
void gatherdecaltris(decalbank &b, octcube *cells, const int origin[3], int size, const uint8_t *masks, uint8_t done);
// clips face o of a cell (its 8 corner positions) into the bank; flat: one plane for the whole face
void clipdecalface(decalbank &b, const octcube &c, int o, const fvec3 corners[8], bool flat);
