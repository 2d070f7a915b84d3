// Render-target arithmetic without GL: sizing a target to the hardware and the screen, the blur weights,
// the clip boxes of the dirty box, and the runs of dirty tiles drawn as quads.
#pragma once
#include <cstdint>

// the texture size (tw, th) and rendered view (vw, vh) of a w x h request
struct targetfit
{
    bool rectangle, screensized, framebuffers;
    int hwtexsize, screenw, screenh;
};
void fittargetsize(const targetfit &fit, int w, int h, int &tw, int &th, int &vw, int &vh);

// the separable Gaussian blur of radius 1..7 and sigma scale as bilinear taps: weights[0..7] and
// offsets[1..7], the distance of each tap from the one before (offsets[0] is left as it was)
void computeblurweights(int radius, float sigmascale, float weights[8], float offsets[8]);

// the dirty area of a target: a box in -1..1 (empty when x1 >= x2 or y1 >= y2) and 32 rows of 32 tile
// bits from the bottom (word 32 stays 0)
struct dirtyarea
{
    float box[4] = { 1, 1, -1, -1 };
    uint32_t tiles[33] = {};
    bool empty() const { return box[0] >= box[2] || box[1] >= box[3]; }
    void reset();
};
// the pixel box of the dirty box in a view of vw x vh, widened by margin pixels; false when empty and
// the view covers the whole texture
bool dirtyclipbox(const dirtyarea &d, int vw, int vh, int tw, int th, int margin, int &x, int &y, int &w, int &h);

// one quad over tile columns x0..x1 and rows y0 .. y0 + rows - 1
struct tilequad
{
    int x0, x1, y0, rows;
};
// the dirty tiles as runs merged over the rows they share; returns the count written (at most max)
int tilequads(const uint32_t tiles[33], tilequad *out, int max);
