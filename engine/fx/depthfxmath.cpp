/*
 * Turns explosion sizes and positions into what the depth target and its shaders need, touching
 * neither GL nor globals. A sphere becomes a screen range through spherescreenbounds, which
 * addspherebounds widens for the blur and merges into a dirty area. The depth list kept by
 * insertnearest supplies the range and depth that explosionsoftparams takes for the relative
 * encoding.
 */
#include "engine/fx/depthfxmath.h"
#include <algorithm>
#include <cmath>

// Equal depths keep their order of arrival. With four entries 10, 20, 30, 40, a new 25 moves 30 to
// the last place and pushes 40 out.
int insertnearest(const void *items[4], float depths[4], int n, const void *item, float depth)
{
    int at = 0;
    while(at < n && depths[at] <= depth) at++;
    if(at >= 4) return n;
    for(int i = std::min(n, 3); i > at; i--)
    {
        items[i] = items[i - 1];
        depths[i] = depths[i - 1];
    }
    items[at] = item;
    depths[at] = depth;
    return std::min(n + 1, 4);
}

// Finds, for each axis, the two planes through the eye that touch the sphere, and where they cross
// the screen. At e = (0, 0, -5) and r = 3, n is -0.8 and 0.8 and nz is -0.6, which gives bounds of
// -0.75 and 0.75 times the scale.
bool spherescreenbounds(const fvec3 &e, float r, float k, float aspect, float lo[2], float hi[2])
{
    const float axis[2] = { e.x, e.y }, scale[2] = { k / aspect, k };
    float ez = e.z;
    for(int i = 0; i < 2; i++)
    {
        lo[i] = -1;
        hi[i] = 1;
        float a = axis[i], d = a * a + ez * ez, q = ez * ez * (a * a + ez * ez - r * r);
        // The eye is within the sphere's circle on this axis, so no tangent exists and the full
        // -1..1 stays. Past this test ez and d cannot be zero.
        if(q <= 0) continue;
        float root = sqrtf(q);
        for(float sign : { -1.0f, 1.0f })
        {
            float n = (r * a + sign * root) / d;
            if(n == 0) continue;
            float nz = (r - a * n) / ez, pz = (a * a + ez * ez - r * r) / (ez - a * nz / n);
            // A tangent point behind the eye bounds nothing visible.
            if(pz >= 0) continue;
            float s = scale[i] * nz / n;
            if(a > -pz * nz / n) lo[i] = s;
            else if(a < -pz * nz / n) hi[i] = s;
        }
    }
    return !(lo[0] >= 1 || lo[1] >= 1 || hi[0] <= -1 || hi[1] <= -1);
}

bool addspherebounds(dirtyarea &d, int blursize, int vw, int vh, const fvec3 &e, float r, float k, float aspect)
{
    float lo[2], hi[2];
    if(!spherescreenbounds(e, r, k, aspect, lo, hi)) return false;
    d.box[0] = std::min(d.box[0], std::max(lo[0], -1.0f));
    d.box[1] = std::min(d.box[1], std::max(lo[1], -1.0f));
    d.box[2] = std::max(d.box[2], std::min(hi[0], 1.0f));
    d.box[3] = std::max(d.box[3], std::min(hi[1], 1.0f));
    float mx = 4.0f * blursize / vw, my = 4.0f * blursize / vh;
    // Truncates to one of 32 tiles, 0 in the middle becoming 16, and clamps so that the widened
    // range stays inside the grid and the shifts below stay valid.
    auto tile = [](float u) { return std::clamp((int)((u + 1) * 16), 0, 31); };
    int x0 = tile(lo[0] - mx), x1 = tile(hi[0] + mx), y0 = tile(lo[1] - my), y1 = tile(hi[1] + my);
    uint32_t bits = (x1 == 31 ? ~0u : ((1u << (x1 + 1)) - 1)) & ~((1u << x0) - 1);
    for(int y = y0; y <= y1; y++) d.tiles[y] |= bits;
    return true;
}

softparams explosionsoftparams(depthfxformat format, int B, int F, int S, int bias, float diameter, int range, float rangedepth)
{
    // A scale of 0 with offset -1 marks a ball without soft fading; it is what remains when a
    // case's test fails.
    softparams p = { 0, -1, 0, { 0, 0, 0, 0 } };
    switch(format)
    {
        case depthfxhigh:
            if(diameter >= B)
            {
                p.scale = 1.0f / B;
                p.offset = 0;
                p.zscale = float(F) / B;
            }
            break;
        case depthfxspread:
            if(diameter >= B)
            {
                p.scale = 1.0f / B;
                p.offset = 0;
                // Each further channel weighs 256 times less: F 4096 and B 16 give 256, 1 and
                // 1/256.
                p.select[0] = float(F) / B;
                p.select[1] = float(F) / (256.0f * B);
                p.select[2] = float(F) / (65536.0f * B);
            }
            break;
        case depthfxranges:
            if(range >= 0 && range < 4)
            {
                p.scale = 1.0f / B;
                // With bias 1, depth 80 and B 16 the offset is -79 / 16 = -4.9375, and S 64 gives
                // this ball's channel the weight 4.
                p.offset = (bias - rangedepth) / B;
                p.select[range] = float(S) / B;
            }
            break;
    }
    return p;
}

float explosiongrowth(int fade, int birth, int now)
{
    if(fade <= 0) return 1;
    if(fade <= 5) return 1.0f / fade;
    return float(now - birth) / fade;
}
