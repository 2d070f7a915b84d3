// Water reflection slots: every upward water surface at one height shares one pair of textures (a
// reflection of the world above, a refraction of the world below). Sixteen slots keyed by height are
// claimed by the visible surfaces of each frame, least recently used first; waterfalls share one more
// record holding a refraction only. The bookkeeping here calls no GL: textures are made through
// waterslothook by the windowed water code (watertargets.cpp), which also renders and binds them.
#pragma once
#include "engine/core/wiring.h"
#include <cstdint>
#include "common/growarray.h"
#include "engine/render/materialquad.h"

struct queryslot;

struct reflectionslot
{
    unsigned reflecttex = 0, refracttex = 0; // GL textures, 0 none
    int height = -1;                         // the water height served; -1 free
    int depth = 0;                           // the deepest surface this frame
    int lastrendered = 0, lastused = 0;      // realmillis of the last render and claim
    float texmatrix[16] = {};                // world to texture (projective)
    queryslot *query = nullptr;
    growarray<materialquad *> surfaces; // this frame's surfaces (pointers into the chunks)
};
enum
{
    reflectionslotcount = 16,
    waterfallheight = 2147483647
};
extern reflectionslot reflectionslots[reflectionslotcount], waterfallslot;
// slots claimed this frame (statistics "rp"), the stamp of the latest gathering
extern int claimedslots, gatherstamp;

// what claiming asks of the windowed side: a new water texture (refraction kind or not); 0 none
struct waterslothooks
{
    unsigned (*alloctexture)(bool refraction);
    // water targets are made at all (not with nowater, nor while framebuffers fail)
    bool (*targets)();
};
extern waterslothooks waterslothook;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
inline constexpr wiringneeds waterslothookwiring = { wiredclient, nullptr, "" };
void resetwaterslothooks();

// puts an upward surface into the slot of its height (claiming one when needed) at time now
void assignreflectionslot(materialquad *q, int now);
// puts a waterfall surface into the waterfall slot
void addwaterfallsurface(materialquad *q, int now);
// the slot of a height, null when none
reflectionslot *findreflectionslot(int height);
// the screen area of a slot's surfaces for a pass into its texture of the given size: with the
// camera's view-projection and projection matrices, the pixel rectangle (x, y, width, height) of the
// target (offset into the window's top-right corner of winw x winh without framebuffers) and, with
// reflectvfc, the four view angles (minimum and maximum yaw, then pitch) narrowing the culling to it;
// the answer says whether the area is smaller than the whole view (false: the rectangle and angles
// are left alone, as when every corner is behind the camera). The area covers the water as it is
// drawn (tops lowered, with waves), widened by reach: how far, as a share of the texture, the
// drawing's lookups stray from the surface's own place (the shader paths' ripples)
bool reflectionscissor(const reflectionslot &s, int size, const float mvp[16], const float proj[16], bool fbo, int winw, int winh,
                       float reach, int rect[4], float angles[4]);
// every slot free and without textures (the windowed side deletes the GL objects first)
void clearreflectionslots();
