// The soft explosions' arithmetic without GL: the nearest-explosions list, a sphere's screen
// footprint added to a render target's dirty box and tiles, the explosion shaders' soft parameters,
// and the growth an explosion has reached.
#pragma once
#include "common/geom.h"
#include "engine/render/targetmath.h"

// the kinds of depth-effect target format: 16-bit or floating point, 8-bit spreading the depth over
// three channels, 8-bit holding the depths relative to up to four explosions
enum depthfxformat
{
    depthfxhigh,
    depthfxspread,
    depthfxranges
};

// inserts (item, depth) into the lists sorted by rising depth holding n (at most 4) entries; a depth
// beyond four nearer ones is dropped; returns the new count
int insertnearest(const void *items[4], float depths[4], int n, const void *item, float depth);

// the screen range (-1..1 units) of a sphere at eye position e (z negative in front) of radius r,
// k = 1 / tan(fovy / 2); false when it lies wholly off the screen
bool spherescreenbounds(const fvec3 &e, float r, float k, float aspect, float lo[2], float hi[2]);
// adds that range to the dirty box and its tiles (widened by 4 x blursize texels of a vw x vh view);
// false, changing nothing, for a sphere off the screen
bool addspherebounds(dirtyarea &d, int blursize, int vw, int vh, const fvec3 &e, float r, float k, float aspect);

// the soft parameters of one ball: (scale, offset, zscale) and the 8-bit channel weights
struct softparams
{
    float scale, offset, zscale;
    float select[4];
};
// format: the target's kind; B depthfxblend, F depthfxfpscale, S depthfxscale, bias depthfxbias;
// diameter: 2.5 x (size + growth); range: the ball's index among the nearest explosions (-1 none)
// and its depth
softparams explosionsoftparams(depthfxformat format, int B, int F, int S, int bias, float diameter, int range, float rangedepth);

// the growth fraction the ball has reached: 1 for fade 0, 1 / fade for fades 1..5, else age / fade
float explosiongrowth(int fade, int birth, int now);
