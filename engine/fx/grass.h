// Grass: faces whose slot has a grass texture grow small textured blades. The first time a chunk
// within reach is drawn, its grass faces become a cache of points on a horizontal lattice with the
// lightmap colour at each point, grouped per triangle (grassgen.cpp, no GL); every frame the visible
// chunks within grassdist draw blades around their points, fewer with distance, turned at random,
// swaying near the camera and shrinking towards the draw distance (grassdraw.cpp).
#pragma once
#include <cstdint>
#include "common/geom.h"
#include "common/growarray.h"

struct geomchunk;
struct lightmapatlas;

extern int grass, grassdist, grasssamples, grassgrid, grasswidth, grassheight, grasslod, grasslodz, grasstaper, grassanimdist,
    grassrand, grassbillboard, grassbbcorrect, grassblend, grasstest, grassfalloff;

// one cache record; the top bits of x tell the kind
enum
{
    grassheaderbit = 0x4000,
    grassslotbit = 0x8000,
    grassoffsetmask = 0x3FFF
};
struct grasssample
{
    uint16_t x; // sample: offset from the chunk origin; header: 0x4000 + offset; slot switch: 0x8000
    int16_t y;  // offset from the chunk origin
    int16_t z;  // (z - origin z) * 4
    union
    {
        uint8_t colour[3]; // sample
        struct
        {
            uint16_t radius, count;
        } group;       // header: the samples that follow
        uint16_t slot; // slot switch
    };
};
typedef growarray<grasssample> grasscache;

// caches built since start-up (each chunk's lattice is built once)
extern int grasscachesbuilt;

// builds the chunk's cache when it has none
void generategrass(geomchunk *chunk);
// the lattice points of one triangle: corners p, their lightmap texel coordinates uv, the page or none
void scangrasstriangle(geomchunk *chunk, const fvec3 p[3], const float uv[3][2], const lightmapatlas *page);
// frees every chunk's cache (grassgrid's hook); they are built again when drawn next
void cleargrasscaches();
// the pass of the frame and of water reflections and refractions (grassdraw.cpp)
void drawgrasspass();
// frees one cache (the chunk's destruction)
void freegrasscache(void *cache);

// the pseudo-random values of blade i of a sample with seed sigma (unsigned 32-bit arithmetic)
void grassrandoms(uint32_t sigma, int i, uint32_t r[4]);

// one blade's quad: base, tops and base again, with texture coordinates
struct grassbladequad
{
    fvec3 pos[4];
    float tc[4][2];
};
// blade i of a sample at point P (camera distance D, height fade f, n blades per cell), turned at random,
// camera-facing along sideways when few blades are drawn, swaying near the camera; false: no quad
bool makegrassblade(const grasssample &s, const fvec3 &P, float D, int i, float f, int n, const fvec3 &sideways, int texwidth,
                    grassbladequad &out);
