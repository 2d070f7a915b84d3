/*
 * Does the sums behind render targets: their size, their blur kernel and the parts that need work.
 * A dirtyarea gathers what was drawn, as a box and as tile bits; dirtyclipbox turns the box into
 * pixels and tilequads turns the bits into few rectangles. The functions keep no state between
 * calls.
 */
#include "engine/render/targetmath.h"
#include <algorithm>
#include <cmath>
#include <cstring>

void fittargetsize(const targetfit &fit, int w, int h, int &tw, int &th, int &vw, int &vh)
{
    tw = std::min(w, fit.hwtexsize);
    th = std::min(h, fit.hwtexsize);
    if(fit.rectangle)
    {
        // A rectangle texture need not be a power of two, so it is cut to the screen directly.
        tw = std::min(tw, fit.screenw);
        th = std::min(th, fit.screenh);
    }
    else if(fit.screensized)
    {
        while(fit.screenw < tw * 3 / 4 && tw > 1) tw /= 2;
        while(fit.screenh < th * 3 / 4 && th > 1) th /= 2;
        // The texture is halved while the screen is smaller than three quarters of it, and the
        // view is then cut to what fits. For a request of 1024, a screen of 800 keeps 1024 with a
        // view of 800, while 640 gives 512 for both.
        vw = std::min(fit.screenw, tw);
        vh = std::min(fit.screenh, th);
        return;
    }
    else if(!fit.framebuffers)
    {
        while(tw > fit.screenw && tw > 1) tw /= 2;
        while(th > fit.screenh && th > 1) th /= 2;
    }
    vw = tw;
    vh = th;
}

void computeblurweights(int radius, float sigmascale, float weights[8], float offsets[8])
{
    // Any other radius leaves both arrays as they were.
    if(radius < 1 || radius > 7) return;
    float sigma = 2 * radius * sigmascale;
    weights[0] = 1 / sigma;
    float total = 1 / sigma, p = 0;
    for(int i = 0; i < radius; i++)
    {
        float a = (float)(exp(-(double)(2 * i) * (2 * i) / (2.0 * sigma * sigma)) / sigma);
        float b = (float)(exp(-(double)(2 * i + 1) * (2 * i + 1) / (2.0 * sigma * sigma)) / sigma);
        float w = a + b;
        weights[i + 1] = w;
        // One bilinear fetch at this point, b / w of the way between two texels, returns them in
        // the ratio a to b and so replaces two fetches. Radius 1 and scale 1 give sigma 2, a 0.5,
        // b 0.441 and an offset of 1.469.
        float q = (2 * i + 1) + b / w;
        offsets[i + 1] = q - p;
        p = q;
        // Counted twice, as each tap is used on both sides of the centre. In the same example the
        // final weights are 0.210 and 0.395, and 0.210 + 2 * 0.395 = 1.
        total += 2 * w;
    }
    for(int i = 0; i <= radius; i++) weights[i] /= total;
    for(int i = radius + 1; i < 8; i++) weights[i] = offsets[i] = 0;
}

void dirtyarea::reset()
{
    // Inverted on purpose: it counts as empty, and growing it by min and max works from the first
    // entry.
    box[0] = box[1] = 1;
    box[2] = box[3] = -1;
    memset(tiles, 0, sizeof(tiles));
}

bool dirtyclipbox(const dirtyarea &d, int vw, int vh, int tw, int th, int margin, int &x, int &y, int &w, int &h)
{
    if(d.empty())
    {
        // If the view is smaller than the texture, an empty area yields the whole view instead.
        if(vw >= tw && vh >= th) return false;
        x = y = 0;
        w = vw;
        h = vh;
        return true;
    }
    // A box from -0.5 to 0.5 in a view of 256 with margin 4 gives x = 64 - 4 = 60 and w = 196 - 60
    // = 136.
    x = std::max(0, (int)floorf((d.box[0] + 1) / 2 * vw) - margin);
    y = std::max(0, (int)floorf((d.box[1] + 1) / 2 * vh) - margin);
    w = std::min((int)ceilf((d.box[2] + 1) / 2 * vw) + margin, vw) - x;
    h = std::min((int)ceilf((d.box[3] + 1) / 2 * vh) + margin, vh) - y;
    return true;
}

int tilequads(const uint32_t tiles[33], tilequad *out, int max)
{
    uint32_t rows[33];
    // The bits are cleared as they are used up, so this works on a copy.
    memcpy(rows, tiles, sizeof(rows));
    rows[32] = 0;
    int n = 0;
    for(int y = 0; y < 32; y++)
    {
        while(rows[y] && n < max)
        {
            // The loop condition guarantees a set bit, without which __builtin_ctz is undefined.
            int x0 = __builtin_ctz(rows[y]), x1 = x0;
            while(x1 < 31 && (rows[y] >> (x1 + 1) & 1)) x1++;
            // The run is followed upwards through the rows that contain all of it, and other bits
            // there wait for a later quad. Rows 0110 and 0111 give columns 1 to 2 over two rows,
            // then column 0 in the second row.
            uint32_t run = (x1 == 31 ? ~0u : ((1u << (x1 + 1)) - 1)) & ~((1u << x0) - 1);
            int count = 0;
            while(y + count < 32 && (rows[y + count] & run) == run) rows[y + count++] &= ~run;
            out[n++] = { x0, x1, y, count };
        }
    }
    return n;
}
