// One frame of the 3D view and its overlays in a fixed pass order, and the three scene renderers that
// reuse those passes for another view: the glare scene, a water reflection or refraction, and one face
// of an environment map. Parts drawn by others are reached through framehook (framehooks.h).
#pragma once
#include "common/geom.h"

// cleared after geometry changes: the next frame without framebuffer objects skips its offscreen passes
extern bool offscreenfxready;

// the frame at the window size; the main loop's clientstage.renderframe
void renderframe(int width, int height);
// the glare target's content
void drawglarescene();
// the scene for a water plane at z (z < 0: a surface without a plane, waterfalls)
void renderreflectscene(float z, bool refract, bool clear);
// one zede-map face from origin with the face record's mirroring
struct envcubeface
{
    unsigned char flipx, flipy, swapxy;
};
void renderenvcubeface(int size, const fvec3 &origin, float yaw, float pitch, const envcubeface &face);
// the game's objects, marking gameobjectsdrawn outside the shadow-map pass
void gameobjectspass();
// clears offscreenfxready (after geometry rebuilds and map edits)
void resetoffscreenfx();
// the liquid the camera is in, its blend and the material above (step 4 of the frame)
void cameraliquid(const fvec3 &pos, int &fogmat, int &abovemat, float &blend, float &liquidtop);
// while set the shadow-map target draws its content (game objects do not count as drawn)
extern bool inshadowpass;
