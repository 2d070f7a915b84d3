// Dynamic lights: their growth and fade, the fixed-function path storing nothing, the visible list's
// limit and order, the chunk's packed mask and the shader values of its lights.
#include <gtest/gtest.h>
#include "engine/core/clocks.h"
#include "engine/fx/dynlights.h"
#include "engine/render/camera.h"
#include "engine/render/culling.h"
#include "engine/render/geomchunk.h"
#include "engine/render/geomhooks.h"
#include "tests/engine/world/physics/physicstesting.h"

namespace
{
int shaderpath() { return 2; }
physbody eye;
physbody *eyesubject() { return &eye; }

// a 1024 world with a floor below z = 64, the camera above it looking along +y, shaders on
struct lightworld : groundworld
{
    void SetUp() override
    {
        groundworld::SetUp();
        resetgeomhooks();
        geomhook.renderpath = shaderpath;
        cleardynlights();
        gametime = 1000;
        maxdynlights = 3;
        dynlightdist = 1024;
        eye = physbody();
        eye.pos = fvec3(512, 100, 80);
        eye.yaw = 180;
        eye.pitch = 0;
        camerasubject = eyesubject;
        viewcamera = &eye;
        setmainviewfrustum(100, 80);
    }
    void TearDown() override
    {
        cleardynlights();
        viewcamera = nullptr;
        resetgeomhooks();
        groundworld::TearDown();
    }
};

const fvec3 white(1, 1, 1), grey(0.25f, 0.25f, 0.25f);
} // namespace

TEST_F(lightworld, radius_and_colour_through_a_life)
{
    struct row
    {
        int flags;
        int age;
        float radius;
    };
    // fade 100, peak 50, radius 64, initial radius 16
    const row rows[] = { { 0, 0, 16 },
                         { 0, 25, 40 },
                         { 0, 50, 64 },
                         { 0, 149, 64 },
                         { dynlightshrink, 100, 32 },
                         { dynlightshrink, 50, 64 },
                         { dynlightgrow, 75, 40 } };
    for(const row &r : rows)
    {
        cleardynlights();
        gametime = 1000;
        spawndynlight(fvec3(512, 200, 70), 64, white, 100, 50, r.flags, 16, grey);
        ASSERT_EQ(dynlights.length(), 1);
        gametime = 1000 + r.age;
        agedynlights();
        EXPECT_NEAR(dynlights[0].curradius, r.radius, 1e-3f) << "flags " << r.flags << " age " << r.age;
    }
    // the colour blends from the initial colour during the peak, then fades to nothing
    cleardynlights();
    gametime = 1000;
    spawndynlight(fvec3(512, 200, 70), 64, white, 100, 50, 0, 16, grey);
    const float expect[][2] = { { 25, 0.625f }, { 50, 1 }, { 100, 0.5f }, { 140, 0.1f } };
    for(const auto &e : expect)
    {
        gametime = 1000 + int(e[0]);
        agedynlights();
        EXPECT_NEAR(dynlights[0].curcolour.x, e[1], 0.002f) << "age " << e[0];
    }
    // past its expiry the light is dropped
    gametime = 1150;
    agedynlights();
    EXPECT_TRUE(dynlights.empty());
}

TEST_F(lightworld, multiples_of_a_256th_move_off)
{
    spawndynlight(fvec3(512, 200, 70), 64, fvec3(0.5f, 0.3f, 0), 1000, 0, dynlightflat, 0, fvec3());
    agedynlights();
    EXPECT_FLOAT_EQ(dynlights[0].curcolour.x, 0.501f);
    EXPECT_FLOAT_EQ(dynlights[0].curcolour.y, 0.3f);
    EXPECT_FLOAT_EQ(dynlights[0].curcolour.z, 0.001f);
}

TEST_F(lightworld, spawning_order_path_zero_and_distance)
{
    spawndynlight(fvec3(512, 200, 70), 10, white, 200, 0, 0, 0, white);
    spawndynlight(fvec3(512, 210, 70), 20, white, 100, 0, 0, 0, white);
    spawndynlight(fvec3(512, 220, 70), 30, white, 100, 0, 0, 0, white);
    ASSERT_EQ(dynlights.length(), 3);
    // rising expiry, equal expiries in spawn order
    EXPECT_EQ(dynlights[0].radius, 20);
    EXPECT_EQ(dynlights[1].radius, 30);
    EXPECT_EQ(dynlights[2].radius, 10);
    // too far from the camera, or no shaders: nothing stored
    spawndynlight(fvec3(512, 1023, 1000), 10, white, 100, 0, 0, 0, white);
    geomhook.renderpath = [] { return 0; };
    spawndynlight(fvec3(512, 200, 70), 10, white, 100, 0, 0, 0, white);
    EXPECT_EQ(dynlights.length(), 3);
}

TEST_F(lightworld, visible_list_nearest_first_and_at_most_63)
{
    // 70 lights touching the floor ahead, nearer ones spawned later; one in the air touches nothing
    for(int i = 0; i < 70; i++) spawndynlight(fvec3(400 + 3 * i, 800 - 5 * i, 66), 8, white, 100, 0, 0, 0, white);
    spawndynlight(fvec3(512, 300, 400), 8, white, 100, 0, 0, 0, white);
    agedynlights();
    collectvisiblelights();
    ASSERT_EQ(visibledynlights.length(), maxvisibledynlights);
    for(int i = 1; i < visibledynlights.length(); i++)
        EXPECT_LE(visibledynlights[i - 1]->distance, visibledynlights[i]->distance);
    for(dynlightrec *l : visibledynlights) EXPECT_LT(l->origin.z, 100);
    maxdynlights = 0;
    collectvisiblelights();
    EXPECT_TRUE(visibledynlights.empty());
}

TEST_F(lightworld, chunk_packs_the_three_nearest_and_their_values)
{
    for(int i = 0; i < 5; i++) spawndynlight(fvec3(500 + 4 * i, 400 - 40 * i, 66), 30, white, 100, 0, 0, 0, white);
    agedynlights();
    collectvisiblelights();
    ASSERT_EQ(visibledynlights.length(), 5);
    geomchunk c;
    const int lo[3] = { 0, 0, 0 }, hi[3] = { 1024, 1024, 64 };
    memcpy(c.geommin, lo, sizeof(lo));
    memcpy(c.geommax, hi, sizeof(hi));
    assignvalights(&c);
    EXPECT_EQ(c.dynlightmask, 1u | 2u << 6 | 3u << 12);
    // the nearest light is the last spawned, at y = 240
    EXPECT_FLOAT_EQ(visibledynlights[0]->origin.y, 240);

    dynlightparam params[15];
    int lights = 0;
    const int origin[3] = { 0, 0, 0 };
    int n = dynlightparams(&c, origin, params, lights);
    EXPECT_EQ(lights, 3);
    ASSERT_EQ(n, 8);
    EXPECT_STREQ(params[0].name, "dynlight0pos");
    EXPECT_FALSE(params[0].pixel);
    EXPECT_EQ(params[0].index, 10);
    EXPECT_FLOAT_EQ(params[0].value[1], -240.0f / 30);
    EXPECT_FLOAT_EQ(params[0].value[3], 0.125f / 30);
    EXPECT_STREQ(params[1].name, "dynlight0color");
    EXPECT_TRUE(params[1].pixel);
    EXPECT_EQ(params[1].index, 10);
    // the second light's pixel value is relative to the first's (equal radii: k = 1)
    EXPECT_STREQ(params[3].name, "dynlight1pos");
    EXPECT_TRUE(params[3].pixel);
    EXPECT_EQ(params[3].index, 0);
    EXPECT_FLOAT_EQ(params[3].value[3], 1);
    EXPECT_NEAR(params[3].value[1], (-280.0f + 240.0f) / 30, 1e-5f);

    // a chunk far from every light gets no mask and no values
    geomchunk far;
    const int flo[3] = { 0, 900, 0 }, fhi[3] = { 100, 1000, 64 };
    memcpy(far.geommin, flo, sizeof(flo));
    memcpy(far.geommax, fhi, sizeof(fhi));
    assignvalights(&far);
    EXPECT_EQ(far.dynlightmask, 0u);
    EXPECT_EQ(dynlightparams(&far, origin, params, lights), 0);
}

TEST_F(lightworld, light_summed_at_a_point)
{
    spawndynlight(fvec3(512, 200, 70), 40, fvec3(1, 0.5f, 0), 1000, 0, dynlightflat, 0, fvec3());
    spawndynlight(fvec3(512, 300, 70), 10, white, 1000, 0, dynlightflat, 0, fvec3());
    agedynlights();
    fvec3 colour(0.1f, 0.1f, 0.1f), dir(0, 0, 1);
    sumdynlightsat(fvec3(512, 210, 70), colour, dir);
    EXPECT_NEAR(colour.x, 0.1f + 0.75f, 1e-3f);
    EXPECT_NEAR(colour.y, 0.1f + 0.375f, 1e-3f);
    EXPECT_EQ(dir, fvec3(0, 0, 1));
}
