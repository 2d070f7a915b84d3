// Water without a window: the liquid colours and their clamp, the wave and its grid steps, the shader
// and depth-tint choices, the texture size, and claiming reflection slots.
#include <gtest/gtest.h>
#include <cstring>
#include "engine/core/ident.h"
#include "engine/fx/materials.h"
#include "engine/fx/watergeom.h"
#include "engine/fx/watersettings.h"
#include "engine/fx/waterslots.h"
#include "engine/render/camera.h"
#include "engine/world/mapfile.h"

namespace
{
void expectcolour(void (*query)(uint8_t[3]), int r, int g, int b, const char *what)
{
    uint8_t c[3];
    query(c);
    EXPECT_EQ(c[0], r) << what;
    EXPECT_EQ(c[1], g) << what;
    EXPECT_EQ(c[2], b) << what;
}

struct waterfixture : ::testing::Test
{
    void SetUp() override
    {
        memset(&worldheader, 0, sizeof(worldheader));
        waterlod = 1;
        watersubdiv = 2;
        waterfog = 150;
        reflectsize = 8;
        waterreflect = waterrefract = waterenvmap = waterfade = 1;
        resetwaterslothooks();
        clearreflectionslots();
        for(reflectionslot &s : reflectionslots)
        {
            s.lastused = 0;
            s.surfaces.clear();
        }
    }
    void TearDown() override { memset(&worldheader, 0, sizeof(worldheader)); }
};
} // namespace

TEST_F(waterfixture, liquid_colours_default_fall_back_and_clamp)
{
    expectcolour(currentwatercolour, 20, 70, 80, "unset water");
    expectcolour(currentlavacolour, 255, 64, 0, "unset lava");
    expectcolour(currentwaterfallcolour, 20, 70, 80, "unset waterfall");
    setliquidcolour(worldheader.watercolour, 10, 20, 30);
    expectcolour(currentwaterfallcolour, 10, 20, 30, "waterfall from the water");
    setliquidcolour(worldheader.waterfallcolour, 0, 0, 1);
    expectcolour(currentwaterfallcolour, 0, 0, 1, "waterfall set");
    setliquidcolour(worldheader.watercolour, 0, 0, 0);
    expectcolour(currentwatercolour, 20, 70, 80, "water reset");
    // each argument clamped, not cut to its low byte
    setliquidcolour(worldheader.lavacolour, 256, 64, -5);
    expectcolour(currentlavacolour, 255, 64, 0, "lava clamped");
    setliquidcolour(worldheader.lavacolour, 300, 0, 0);
    expectcolour(currentlavacolour, 255, 0, 0, "300");
}

TEST_F(waterfixture, grid_steps_by_distance)
{
    struct row
    {
        const char *name;
        int x, y, z, size;
        fvec3 camera;
        uint32_t step;
    };
    const row rows[] = {
        { "100 above", 0, 0, 64, 64, fvec3(10, 10, 164), 8 },
        { "600 from a 512 square's centre", 0, 0, 64, 512, fvec3(256 + 600, 256, 64 + 256), 32 },
        // close to a large square the finest level holds: waves, not one flat cell
        { "close to a 1024 square", 0, 0, 64, 1024, fvec3(1100, 512, 600), 4 },
        { "inside, at the surface", 0, 0, 64, 256, fvec3(100, 100, 64), 4 },
        { "far beyond every level", 0, 0, 64, 8, fvec3(1e6f, 0, 64), 0xFFFFFFFFu },
    };
    for(const row &r : rows) EXPECT_EQ(watersubdivstep(r.x, r.y, r.z, r.size, r.camera), r.step) << r.name;
}

TEST_F(waterfixture, waves_meet_on_square_borders)
{
    wavesquare a = { 0, 0, 64, 64, 64 }, b = { 64, 0, 128, 64, 64 };
    for(float t : { 0.0f, 1.7f, 42.0f })
        for(int y = 0; y <= 64; y += 4)
        {
            float s, c, s2, c2;
            float ha = waveheight(a, 64, float(y), 100, t, s, c), hb = waveheight(b, 64, float(y), 100, t, s2, c2);
            EXPECT_FLOAT_EQ(ha, hb);
            if(t == 0) { EXPECT_FLOAT_EQ(ha, 100 - 1.1f); }
        }
    // inside the square the wave moves the surface
    float s, c;
    EXPECT_GT(fabsf(waveheight(a, 32, 32, 100, 0, s, c) - (100 - 1.1f)), 0.05f);
    EXPECT_FLOAT_EQ(wavetime(2, true, 4000), 2);
    EXPECT_FLOAT_EQ(wavetime(1, true, 600), 1);
    EXPECT_FLOAT_EQ(wavetime(1, false, 600), 2);
}

TEST_F(waterfixture, shader_and_tint_choices)
{
    watershaders w = choosewatershaders(false, false, true, waterreflect, waterrefract);
    EXPECT_STREQ(w.above, "waterfade");
    EXPECT_STREQ(w.below, "underwaterfade");
    w = choosewatershaders(false, false, false, waterreflect, waterrefract);
    EXPECT_STREQ(w.above, "waterrefract");
    EXPECT_STREQ(w.below, "underwaterrefract");
    // without render targets the surface is drawn plain
    EXPECT_STREQ(choosewatershaders(false, false, true, false, false).above, "water");
    w = choosewatershaders(true, false, true, waterreflect, waterrefract);
    EXPECT_STREQ(w.above, "waterglare");
    EXPECT_EQ(w.below, nullptr);
    waterreflect = 0;
    waterrefract = 0;
    EXPECT_TRUE(waterenvmapmode(true));
    EXPECT_FALSE(waterenvmapmode(false));
    EXPECT_STREQ(choosewatershaders(false, true, true, waterreflect, waterrefract).above, "waterenv");
    waterenvmap = 0;
    EXPECT_STREQ(choosewatershaders(false, false, true, waterreflect, waterrefract).above, "water");
    waterreflect = 1;
    EXPECT_STREQ(choosewatershaders(false, false, true, waterreflect, waterrefract).above, "waterreflect");

    EXPECT_FLOAT_EQ(waterdepthtint(12, true, true), 0.3f);
    EXPECT_FLOAT_EQ(waterdepthtint(12, false, true), 0.6f);
    EXPECT_FLOAT_EQ(waterdepthtint(300, true, true), 0.95f);
    waterfog = 0;
    EXPECT_FLOAT_EQ(waterdepthtint(12, true, true), 1);
}

TEST_F(waterfixture, texture_size_fits_the_window_without_framebuffers)
{
    reflectsize = 10;
    EXPECT_EQ(watertexturesize(false, 640, 480), 256);
    EXPECT_EQ(watertexturesize(true, 640, 480), 1024);
    reflectsize = 8;
    EXPECT_EQ(watertexturesize(false, 640, 480), 256);
}

TEST_F(waterfixture, slots_claimed_by_height_and_the_rest_dropped)
{
    static int made = 0;
    made = 0;
    waterslothook.alloctexture = [](bool) { return unsigned(++made); };
    materialquad q[20];
    memset((void *)q, 0, sizeof(q));
    for(int i = 0; i < 20; i++)
    {
        q[i].o[2] = 64 + 16 * i;
        q[i].depth = int16_t(i);
        q[i].material = 1;
        q[i].orient = 5;
    }
    claimedslots = 0;
    for(int i = 0; i < 20; i++) assignreflectionslot(&q[i], 1000);
    // 16 heights claim the 16 slots, each with a reflection and a refraction; the other 4 are dropped
    EXPECT_EQ(claimedslots, 16);
    EXPECT_EQ(made, 32);
    EXPECT_EQ(findreflectionslot(64 + 16 * 19), nullptr);
    // a second surface of a claimed height joins its slot and raises its depth
    materialquad deeper = q[3];
    deeper.depth = 99;
    assignreflectionslot(&deeper, 1000);
    reflectionslot *s = findreflectionslot(q[3].o[2]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->surfaces.length(), 2);
    EXPECT_EQ(s->depth, 99);
    // next frame the dropped heights take the least recently used slots, keeping their textures
    claimedslots = 0;
    assignreflectionslot(&q[0], 1001);
    assignreflectionslot(&q[19], 1001);
    EXPECT_EQ(claimedslots, 2);
    EXPECT_NE(findreflectionslot(q[19].o[2]), nullptr);
    EXPECT_EQ(made, 32);
    for(reflectionslot &r : reflectionslots) r.surfaces.release();
    clearreflectionslots();
    resetwaterslothooks();
}

// the scissor of a slot's passes, seen by a camera 100 units up looking straight down (90 degrees,
// square): a 20 x 10 surface at 50 fills x 0..0.4 and y 0..0.2 of the view; its pixel rectangle in
// the texture or in the window's top-right corner, and the view angles with reflectvfc
// The camera looks straight down from z 100 with a unit projection, so a point at (x, y, z) lands at
// x / (100 - z), y / (100 - z) in the view and at 128 + 128 times that in a 256 target. The top at z
// 50 covers x 0..20 (vsize) and y 0..10 (usize) and is drawn at 48.9, 51.1 below the camera: x up to
// 20 / 51.1 = 0.3914 (pixel 178.1, so 51 columns from 128), y up to 0.1957 (pixel 153.05, 26 rows).
// With waves it is drawn from 48.1 to 49.7 and looked up half a unit aside on the fixed-function
// path: the nearest level, 50.3 below, gives x -0.5 / 50.3 .. 20.5 / 50.3 (pixels 126.7 .. 180.2)
// and y -0.5 / 50.3 .. 10.5 / 50.3 (126.7 .. 154.7). A reach of 0.02 of the texture widens the flat
// area by 0.04 in the view on each side (pixels 122.88 .. 183.2 and 122.88 .. 158.2). A top stored
// at 100 is drawn 1.1 under the eye, beyond the near plane (1) but before clip z 0 (about 2): it
// fills the view's quarter from the centre on (x and y from 0 past 1).
TEST_F(waterfixture, scissor_and_view_angles_of_a_slot)
{
    const float n = 1, f = 1000;
    float proj[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n), 0 };
    float view[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -100, 1 }, mvp[16];
    multiplymatrices(proj, view, mvp);
    const float flat = 51.1f, crest = 50.3f;
    const float unchanged[4] = { -3, 3, -3, 3 }, inview[4] = { 0, atanf(20 / flat), 0, atanf(10 / flat) },
                waves[4] = { atanf(-0.5f / crest), atanf(20.5f / crest), atanf(-0.5f / crest), atanf(10.5f / crest) },
                rippled[4] = { atanf(-0.04f), atanf(20 / flat + 0.04f), atanf(-0.04f), atanf(10 / flat + 0.04f) },
                undereye[4] = { 0, atanf(1), 0, atanf(1) };
    struct
    {
        const char *what;
        int x, y, z, usize, vsize;
        bool fbo, vfc, waves;
        float reach;
        bool changed;
        int rect[4];
        const float *angles;
    } rows[] = {
        { "in view", 0, 0, 50, 10, 20, true, true, false, 0, true, { 128, 128, 51, 26 }, inview },
        { "in the window's corner", 0, 0, 50, 10, 20, false, false, false, 0, true, { 512, 352, 51, 26 }, unchanged },
        { "with waves", 0, 0, 50, 10, 20, true, true, true, 0, true, { 126, 126, 55, 29 }, waves },
        { "rippled lookups", 0, 0, 50, 10, 20, true, true, false, 0.02f, true, { 122, 122, 62, 37 }, rippled },
        { "just under the eye", 0, 0, 100, 10, 20, true, true, false, 0, true, { 128, 128, 128, 128 }, undereye },
        { "wholly behind the camera", 0, 0, 150, 10, 20, true, true, true, 0, false, { -1, -1, -1, -1 }, unchanged },
        { "larger than the view", -1000, -1000, 50, 2000, 2000, true, true, true, 0.02f, false, { -1, -1, -1, -1 }, unchanged },
    };
    for(const auto &r : rows)
    {
        reflectvfc = r.vfc;
        vertwater = r.waves;
        materialquad q;
        memset((void *)&q, 0, sizeof(q));
        q.o[0] = r.x;
        q.o[1] = r.y;
        q.o[2] = r.z;
        q.usize = uint16_t(r.usize);
        q.vsize = uint16_t(r.vsize);
        q.material = 1;
        q.orient = 5;
        reflectionslot s;
        s.surfaces.append(&q);
        int rect[4] = { -1, -1, -1, -1 };
        float angles[4] = { -3, 3, -3, 3 };
        EXPECT_EQ(reflectionscissor(s, 256, mvp, proj, r.fbo, 640, 480, r.reach, rect, angles), r.changed) << r.what;
        for(int i = 0; i < 4; i++)
        {
            EXPECT_EQ(rect[i], r.rect[i]) << r.what << " " << i;
            EXPECT_NEAR(angles[i], r.angles[i], 1e-4f) << r.what << " " << i;
        }
    }
    reflectvfc = 1;
    vertwater = 1;
}
