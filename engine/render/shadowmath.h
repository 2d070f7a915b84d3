// Shadow-map arithmetic without GL: the light direction, the colour of fully shadowed areas, the map
// square's plane coordinates of a caster, caster registration into the target's dirty box and tiles,
// and whether a sphere or a chunk box reaches the map.
#pragma once
#include "common/geom.h"
#include "engine/render/targetmath.h"

// the light direction: (dx, dy) of length 0.7071068, dz 1
extern fvec3 shadowmaplightdir;
extern int shadowmapcasters; // casters registered in the current shadow pass

extern int shadowmapangle; // degrees; 0: the direction is guessed from the map

// the direction of an angle in degrees (shadowmapangle)
fvec3 shadowdirofangle(int degrees);
// with shadowmapangle 0, the direction from the map's sun lights and models, or the default when the
// map has no sun light (at every geometry rebuild); the change hook of shadowmapangle
void estimateshadowdir();
void setshadowangle();
// the direction from the lights with attrib1 0 towards the average of the models and game entities;
// false when either kind is missing or they coincide
bool estimatedshadowdir(const float *lightxy, int lights, const float *otherxy, int others, fvec3 &dir);
// the colour of fully shadowed areas from shadowmapambient, or the map's ambient and sky light
void shadowambientcolour(int setting, int ambient, const unsigned char skylight[3], float out[3]);

// what the last render of the map fixed: the camera, the light, the square and the snap
struct shadowview
{
    fvec3 o;           // camera position
    float yaw, pitch;  // degrees
    float lx, ly;      // the light's horizontal offset turned into the camera's frame
    float sx, sy;      // texel snap
    fvec3 origin;      // the projection centre
    int radius, depth; // R and D
    int vieww, viewh;
    int blursize; // the target's stored blur radius
};
// the light's turned offset and snap for a camera (steps 2 to 6 of a render)
void setupshadowview(shadowview &v, const fvec3 &o, float yaw, float pitch, int radius, int height, int depth, int vieww,
                     int viewh);
// the map-square rectangle (x1, y1, x2, y2 in -1..1 units) of a vertical segment c +- h widened by r
void shadowmaprect(const shadowview &v, const fvec3 &c, float r, float h, float rect[4]);
// whether a sphere may cast into the map
bool shadowcasts(const shadowview &v, const fvec3 &c, float r);
// registers a caster into the dirty area; false when it lies outside the map
bool notecaster(const shadowview &v, dirtyarea &d, const fvec3 &c, float r, float h);
// whether a box (integer corners) can receive the registered shadows
bool boxinshadowmap(const shadowview &v, const dirtyarea &d, const int mn[3], const int mx[3], bool tiles);
