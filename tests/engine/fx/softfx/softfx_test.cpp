// The soft explosions' arithmetic: which explosions the depth effect keeps, the screen footprint a
// ball adds to the depth target's dirty box and tiles, and the shaders' soft parameters.
#include <gtest/gtest.h>
#include "engine/fx/depthfxmath.h"

// five explosions at depths 50, 10, 40, 30, 20 keep the four nearest in rising order
TEST(softfx, nearest_four)
{
    const void *items[4] = {};
    float depths[4] = {};
    int n = 0;
    const int ids[5] = { 1, 2, 3, 4, 5 };
    const float at[5] = { 50, 10, 40, 30, 20 };
    for(int i = 0; i < 5; i++) n = insertnearest(items, depths, n, &ids[i], at[i]);
    EXPECT_EQ(n, 4);
    const float want[4] = { 10, 20, 30, 40 };
    const int wantid[4] = { 2, 5, 4, 3 };
    for(int i = 0; i < 4; i++)
    {
        EXPECT_EQ(depths[i], want[i]) << i;
        EXPECT_EQ(items[i], &ids[wantid[i] - 1]) << i;
    }
    // a fifth farther than all four is dropped
    EXPECT_EQ(insertnearest(items, depths, n, &ids[0], 60), 4);
    EXPECT_EQ(depths[3], 40);
}

// a sphere holding the eye keeps the whole screen and sets every tile; one left of the view returns
// false and changes nothing; one ahead covers a middle part
TEST(softfx, sphere_bounds)
{
    const float k = 1 / tanf(45 * 0.017453292f), aspect = 4.0f / 3;
    dirtyarea d;
    EXPECT_TRUE(addspherebounds(d, 1, 128, 128, fvec3(0, 0, -2), 10, k, aspect));
    EXPECT_FLOAT_EQ(d.box[0], -1);
    EXPECT_FLOAT_EQ(d.box[1], -1);
    EXPECT_FLOAT_EQ(d.box[2], 1);
    EXPECT_FLOAT_EQ(d.box[3], 1);
    for(int y = 0; y < 32; y++) EXPECT_EQ(d.tiles[y], 0xFFFFFFFFu) << y;
    EXPECT_EQ(d.tiles[32], 0u);

    dirtyarea left;
    EXPECT_FALSE(addspherebounds(left, 1, 128, 128, fvec3(-500, 0, -100), 10, k, aspect));
    EXPECT_TRUE(left.empty());
    for(uint32_t t : left.tiles) EXPECT_EQ(t, 0u);

    dirtyarea ahead;
    EXPECT_TRUE(addspherebounds(ahead, 0, 128, 128, fvec3(0, 0, -100), 10, k, aspect));
    EXPECT_NEAR(ahead.box[0], -0.075f, 0.002f);
    EXPECT_NEAR(ahead.box[2], 0.075f, 0.002f);
    EXPECT_NEAR(ahead.box[1], -0.1f, 0.002f);
    EXPECT_NEAR(ahead.box[3], 0.1f, 0.002f);
    EXPECT_EQ(ahead.tiles[16], 0x00030000u | 0x0000C000u);
    EXPECT_EQ(ahead.tiles[0], 0u);
}

// the soft parameters by target kind: a ball below depthfxblend, or one not among the nearest on an
// 8-bit target, gets (0, -1, 0) and no channel
TEST(softfx, parameter_table)
{
    struct row
    {
        const char *what;
        depthfxformat f;
        float diameter;
        int range;
        float depth;
        softparams want;
    };
    const int B = 16, F = 4096, S = 64, bias = 1;
    const row rows[] = {
        { "high", depthfxhigh, 20, -1, 0, { 1.0f / B, 0, float(F) / B, { 0, 0, 0, 0 } } },
        { "high small", depthfxhigh, 10, -1, 0, { 0, -1, 0, { 0, 0, 0, 0 } } },
        { "spread", depthfxspread, 20, -1, 0, { 1.0f / B, 0, 0, { float(F) / B, F / (256.0f * B), F / (65536.0f * B), 0 } } },
        { "spread small", depthfxspread, 15.9f, -1, 0, { 0, -1, 0, { 0, 0, 0, 0 } } },
        { "range 2", depthfxranges, 40, 2, 100, { 1.0f / B, (bias - 100.0f) / B, 0, { 0, 0, float(S) / B, 0 } } },
        { "not nearest", depthfxranges, 40, -1, 0, { 0, -1, 0, { 0, 0, 0, 0 } } },
    };
    for(const row &r : rows)
    {
        softparams p = explosionsoftparams(r.f, B, F, S, bias, r.diameter, r.range, r.depth);
        EXPECT_FLOAT_EQ(p.scale, r.want.scale) << r.what;
        EXPECT_FLOAT_EQ(p.offset, r.want.offset) << r.what;
        EXPECT_FLOAT_EQ(p.zscale, r.want.zscale) << r.what;
        for(int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(p.select[i], r.want.select[i]) << r.what << " " << i;
    }
    EXPECT_EQ(explosiongrowth(0, 0, 100), 1);
    EXPECT_FLOAT_EQ(explosiongrowth(4, 0, 100), 0.25f);
    EXPECT_FLOAT_EQ(explosiongrowth(1000, 500, 750), 0.25f);
}
