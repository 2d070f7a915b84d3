#include <gtest/gtest.h>
#include "engine/core/ident.h"
#include "engine/render/shadowmath.h"
#include "engine/world/entities.h"

namespace
{
struct shadowtest : ::testing::Test
{
    void SetUp() override
    {
        shadowmaplightdir = fvec3(0, 0.7071068f, 1);
        shadowmapcasters = 0;
    }
    // a camera at (512, 512, 300) looking along yaw 0, the default square (R 96, H 32, D 256) of 512 texels
    shadowview view(int blursize = 0)
    {
        shadowview v;
        setupshadowview(v, fvec3(512, 512, 300), 0, 0, 96, 32, 256, 512, 512);
        v.blursize = blursize;
        return v;
    }
};
} // namespace

// shadowmapangle 90 gives (-0.7071068, 0, 1); the estimate points from the models to the lights
TEST_F(shadowtest, light_direction)
{
    fvec3 d = shadowdirofangle(90);
    EXPECT_NEAR(d.x, -0.7071068f, 1e-6);
    EXPECT_NEAR(d.y, 0, 1e-6);
    EXPECT_EQ(d.z, 1);
    const float lights[] = { 100, 0 }, models[] = { 0, 0, 0, 0 };
    ASSERT_TRUE(estimatedshadowdir(lights, 1, models, 2, d));
    EXPECT_NEAR(d.x, 0.7071068f, 1e-6);
    EXPECT_FALSE(estimatedshadowdir(lights, 0, models, 2, d)) << "no infinite lights keeps the direction";
}

// 0x804020 gives (0.5019608, 0.2509804, 0.1254902); 200 gives 0.7843137 in every channel; 0 takes the map's light
TEST_F(shadowtest, ambient_colour)
{
    const unsigned char black[3] = { 0, 0, 0 }, sky[3] = { 100, 0, 0 };
    float c[3];
    shadowambientcolour(0x804020, 0, black, c);
    EXPECT_NEAR(c[0], 0.5019608f, 1e-6);
    EXPECT_NEAR(c[1], 0.2509804f, 1e-6);
    EXPECT_NEAR(c[2], 0.1254902f, 1e-6);
    shadowambientcolour(200, 0, black, c);
    for(float v : c) EXPECT_NEAR(v, 0.7843137f, 1e-6);
    shadowambientcolour(0, 10, black, c);
    EXPECT_NEAR(c[0], 25 / 255.0f, 1e-6);
    shadowambientcolour(0, 40, sky, c);
    EXPECT_NEAR(c[0], (0.4f * 40 + 0.6f * 100) / 255, 1e-6);
    EXPECT_NEAR(c[1], 40 / 255.0f, 1e-6);
}

// a caster far outside the square (x1 >= 1) registers nothing; one inside grows the dirty box and tiles
TEST_F(shadowtest, casters)
{
    shadowview v = view();
    dirtyarea d;
    EXPECT_FALSE(notecaster(v, d, fvec3(512 + 400, 512, 300), 8, 16));
    EXPECT_EQ(shadowmapcasters, 0);
    EXPECT_TRUE(d.empty());
    ASSERT_TRUE(notecaster(v, d, fvec3(512, 420, 290), 8, 16));
    EXPECT_EQ(shadowmapcasters, 1);
    EXPECT_FALSE(d.empty());
    int rows = 0;
    for(int y = 0; y < 32; y++)
        if(d.tiles[y]) rows++;
    EXPECT_GT(rows, 0);
    EXPECT_LE(rows, 8) << "a caster a fifth of the square high marks a quarter of the rows";
    EXPECT_TRUE(shadowcasts(v, fvec3(512, 420, 290), 8));
    EXPECT_FALSE(shadowcasts(v, fvec3(512, 560, 1000), 8));
}

// after a blur of radius 1 a caster's tiles reach 4 texels further on each side than its rectangle (2 before)
TEST_F(shadowtest, caster_margin_after_blur)
{
    // a caster whose rectangle ends just inside a tile edge: the margin decides whether the next tile is marked
    auto tilesof = [&](int blursize)
    {
        shadowview v = view(blursize);
        dirtyarea d;
        shadowmapcasters = 0;
        float rect[4];
        fvec3 c(512, 420, 290);
        shadowmaprect(v, c, 8, 16, rect);
        // move the caster so that its right edge sits 3 texels (3 * 2 / 512 map units) left of a tile edge
        float edge = (floorf((rect[2] + 1) * 16) + 1) / 16 - 1, shift = (edge - 3 * 2.0f / 512 - rect[2]) * 96;
        c.x += shift;
        notecaster(v, d, c, 8, 16);
        shadowmaprect(v, c, 8, 16, rect);
        int tile = (int)floorf((rect[2] + 1) * 16);
        return (d.tiles[(int)floorf((rect[1] + rect[3] + 2) * 8)] >> (tile + 1)) & 1;
    };
    EXPECT_EQ(tilesof(0), 0u) << "2 texels do not reach the next tile";
    EXPECT_EQ(tilesof(1), 1u) << "4 texels do";
}

namespace
{
struct shadowdirtest : ::testing::Test
{
    void TearDown() override
    {
        entitylist().deleteobjects();
        assignintvar("shadowmapangle", 0, true);
    }
    void add(int type, float x, float y, int attrib1 = 0)
    {
        worldentity *e = createworldentity();
        e->type = type;
        e->position = fvec3(x, y, 0);
        e->attrib1 = attrib1;
        entitylist().append(e);
    }
    void expectdir(float x, float y, const char *what)
    {
        EXPECT_NEAR(shadowmaplightdir.x, x, 1e-6) << what;
        EXPECT_NEAR(shadowmaplightdir.y, y, 1e-6) << what;
        EXPECT_EQ(shadowmaplightdir.z, 1) << what;
    }
};
} // namespace

TEST_F(shadowdirtest, angle_zero_and_maps_without_sun_lights_take_the_default)
{
    assignintvar("shadowmapangle", 90, true);
    expectdir(-0.7071068f, 0, "angle 90");
    assignintvar("shadowmapangle", 0, true);
    expectdir(0, 0.7071068f, "angle 0");

    // a map whose sun is east of its models
    add(entlight, 100, 0);
    add(entmapmodel, 0, 0);
    estimateshadowdir();
    expectdir(0.7071068f, 0, "estimated from the sun light");
    // the next map has only a point light: the previous map's sun does not shine in it
    entitylist().deleteobjects();
    add(entlight, 100, 0, 64);
    add(entmapmodel, 0, 0);
    estimateshadowdir();
    expectdir(0, 0.7071068f, "no sun light");
    // a set angle wins over the map's lights
    assignintvar("shadowmapangle", 180, true);
    add(entlight, 100, 0);
    estimateshadowdir();
    expectdir(0, -0.7071068f, "angle 180");
}
