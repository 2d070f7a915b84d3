// Water arithmetic without GL: the wave of liquid tops, the grid step of a square by its distance,
// the shader a water slot is drawn with, the depth tint and the size of the water textures.
#pragma once
#include <cstdint>
#include "common/geom.h"

// a square of the wave grid: corner and size
struct wavesquare
{
    int x0, y0, x1, y1, size;
};
// how far a wave rises above and sinks below the level its top is drawn at
const float waveamplitude = 0.8f;
// the wave at (x, y) of the square at time t: the drawn height z' = z + 0.8 sin a - 1.1 (on the
// square's border a = t, so squares of any step meet without cracks); c gets cos a, s sin a
float waveheight(const wavesquare &q, float x, float y, float z, float t, float &s, float &c);
// a water wave's drawn height h (of a top at z) kept 0.6 off the eye on the far side from the
// camera: the surface is drawn as seen from the camera's side of its level z - 1.1, so a crest
// rising over an eye above the level (or a trough sinking under one below it) would be seen from
// the other side with the textures of this one
float wavebesideeye(float h, float z, float eyez);
// the wave's time for a material (1 water, 2 lava) on a path
float wavetime(int material, bool shaders, int gametime);
// the grid step of the square at (x, y, z) of size S seen from camera; 0xFFFFFFFF: no subdivision
uint32_t watersubdivstep(int x, int y, int z, int size, const fvec3 &camera);

// the shaders of a slot above and below the surface (null: none); reflect and refract: the settings,
// off when the water has no render targets
struct watershaders
{
    const char *above, *below;
};
watershaders choosewatershaders(bool glaring, bool envmapmode, bool hasfbo, bool reflect, bool refract);
// the depth tint D of a surface depth; above: the camera is above the slot's level
float waterdepthtint(int depth, bool above, bool reflectorenv);
// the edge of the water textures: 1 << reflectsize, halved to fit a window without framebuffer objects
int watertexturesize(bool hasfbo, int width, int height);
// environment-map mode: waterenvmap on, waterreflect off, zede maps supported
bool waterenvmapmode(bool hascubemap);
