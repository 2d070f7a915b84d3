// The lightmap of one face: the lights that reach it, the size and axes of its lumel block with the
// face's texture coordinates into it, and the colour (and for normal-mapped faces the light
// direction) of every lumel from shadow-tested samples, sky visibility, anti-aliasing and blurring.
// The block is left in currentlumels for placement.
#pragma once
#include <cstdint>
#include "common/geom.h"
#include "common/growarray.h"

struct worldentity;
struct edgewalker;
struct cornerprojection;

// lightmapquality's settings (not script variables)
extern int shadowrays, aalevel, mapmodelshadows;
// the face being baked: its orientation and texture rotation (kind, w, h live in currentlumels)
extern int lumelorient, lumelrotation;
// the light lists of the face: flat face or first triangle, second triangle
extern growarray<const worldentity *> facelights1, facelights2;

// fills both lists; true when anything beyond ambient reaches the face
bool gatherfacelights(int x, int y, int z, int size, const fvec3 corners[4], const fvec3 normals[4], const fvec3 *second);
// lays out the block and generates it; false when the face needs no lightmap or the bake was aborted
bool setupsurfacelightmap(int planes, const fvec3 planenormals[2], const fvec3 corners[4], const fvec3 normals[4],
                          const fvec3 *second, uint8_t texcoords[8]);
// the samples of rows y1..y2 of one band, lit by that band's own light list; the band ending at the
// block's last row also finishes the block
bool generatelumels(float lpu, int y1, int y2, const fvec3 &origin, const cornerprojection *corners, int count,
                    const fvec3 &ustep, const fvec3 &vstep, const growarray<const worldentity *> &lights);
// the sky's share at p (17 directions in front of n); out per channel ambient..max(ambient, sky)
void skylightsample(const fvec3 &p, const fvec3 &n, float tolerance, uint8_t out[3], int level, const worldentity *ignore);
// whether sample 0 of the lumel or of a neighbour is above ambient
bool needsantialias(const float *sample, int stride, int rowstride);
// blurs a w x h RGB block in place with radius 1 or 2
void blurlumels(uint8_t *block, int w, int h, int radius);

// the ray flags of the shadow rays at a map-model level 0..2
int shadowrayflags(int level);
// lumels laid out by setupsurfacelightmap since start-up (before uniform blocks collapse)
extern long long lumelsgenerated;
// a recorder of every shadow ray the lumel generator casts (the benchmark's reference); null: none
// not in the wiring check (engine/core/wiring.h): the benchmark's instrument, none in the program
extern void (*shadowrayrecorder)(const fvec3 &origin, const fvec3 &dir, float max, int flags);
