/*
 * Tests how light is sampled at a point: the summed colour and direction, spotlight cones, the
 * choice of the strongest light, and the colours that entities take from it. Most tests place
 * lights in the empty world made by the fixture, where no geometry casts shadows, so expected
 * values follow from positions and radii alone. Tests that move a light directly or switch a
 * setting then check that cached columns or entity colours follow.
 */
#include "engine/core/script.h"
#include "engine/edit/selection.h"
#include "tests/engine/edit/light/lighttesting.h"
#include "engine/edit/lightbake.h"
#include "engine/edit/lightsampling.h"
#include "engine/world/lightmaps.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "tests/engine/core/script/scripttesting.h"
#include <cmath>

namespace
{
struct samplingtest : lightfixture
{
    void SetUp() override
    {
        lightfixture::SetUp();
        addlightmappage(lmplain); // sampling answers white while no page exists
    }
};
} // namespace

TEST_F(samplingtest, no_light_and_black_sky_give_the_minimum)
{
    fvec3 colour, dir;
    // A map model gives no light, so the result has to be the same whether or not it is passed as
    // the entity to ignore.
    worldentity *e = newentity(false, fvec3(100, 100, 100), entmapmodel, 0, 0, 0, 0);
    entitylist().append(e);
    for(const worldentity *ignore : { (const worldentity *)nullptr, (const worldentity *)e })
    {
        sumlightat(fvec3(100, 100, 100), colour, dir, ignore, 0.3f);
        // The two shares of the minimum, 0.225 and 0.075, add up to 0.3 again.
        for(int c = 0; c < 3; c++) EXPECT_FLOAT_EQ(colour[c], 0.3f * 0.75f + 0.3f * 0.25f);
        EXPECT_EQ(dir, fvec3(0, 0, 1));
    }
}

TEST_F(samplingtest, colour_is_capped_and_direction_follows_the_lights)
{
    // Eight white lights add up to far more than the cap of 1.5. They stand at x 100 to 107, 100
    // units above the point, so their mean direction leans only about 0.035 from vertical.
    for(int i = 0; i < 8; i++) addlight(fvec3(100 + i, 100, 200), 0, 255, 255, 255);
    // colour (255, 0, 255) adds light but no direction: the integer product is 0
    addlight(fvec3(300, 100, 100), 0, 255, 0, 255);
    fvec3 colour, dir;
    sumlightat(fvec3(100, 100, 100), colour, dir, nullptr, 0.1f);
    for(int c = 0; c < 3; c++) EXPECT_FLOAT_EQ(colour[c], 1.5f);
    // Had the light at x = 300 pulled as hard as a white one, the directions would sum to about
    // (1.28, 0, 8), putting z near 0.987 and failing this check.
    EXPECT_GT(dir.z, 0.99f);
    EXPECT_NEAR(dir.magnitude(), 1, 1e-5f);
}

TEST_F(samplingtest, spotlight_cone_is_clamped)
{
    worldentity *l = addlight(fvec3(100, 100, 200), 0, 255, 255, 255);
    worldentity *s = newentity(false, fvec3(100, 100, 100), entspotlight, 0, 0, 0, 0);
    entitylist().append(s);
    // The pair is linked both ways. The spotlight stands 100 units below its light, so the cone
    // points straight down.
    l->attached = s;
    s->attached = l;
    struct
    {
        int angle;
        float degrees;
        bool lit;
    } cases[] = {
        { 0, 0.5f, true }, { 0, 1.5f, false }, // 0 counts as a 1-degree cone
        { 120, 85, true }, { 120, 95, false }, // above 90 counts as 90
        { 30, 20, true },  { 30, 40, false },
    };
    for(auto &t : cases)
    {
        s->attrib1 = int16_t(t.angle);
        float a = t.degrees * 0.017453292f;
        // A point 50 units from the light, tilted by a away from straight down, which matches the
        // distance passed below. For 20 degrees it is about (117.1, 100, 153.0), inside the
        // 30-degree cone.
        fvec3 p = l->position + fvec3(sinf(a), 0, -cosf(a)) * 50;
        float atten;
        EXPECT_EQ(lightattenuation(*l, p, 50, atten), t.lit) << t.angle << " at " << t.degrees;
    }
}

TEST_F(samplingtest, strongest_light_and_the_light_cache)
{
    worldentity *a = addlight(fvec3(100, 100, 150), 100, 255, 0, 0);
    worldentity *b = addlight(fvec3(100, 100, 150), 100, 0, 255, 0);
    addlight(fvec3(100, 100, 50), 0, 255, 255, 255); // below: behind the upward facing
    EXPECT_EQ(strongestlightat(fvec3(100, 100, 100), fvec3(0, 0, 1)), a) << "equal attenuation: the first wins";
    // Now b is 20 units from the sampled point and a still 50, so with equal radii b is attenuated
    // less and wins despite coming later in the list.
    b->position.z = 120;
    // The position was changed directly on the entity, so the cache has to be told.
    invalidatelightcache(1);
    EXPECT_EQ(strongestlightat(fvec3(100, 100, 100), fvec3(0, 0, 1)), b);
    // radius 0 lights are listed in every column; far lights of a radius only near them
    EXPECT_EQ(lightcachecell(900, 900).count, 1);
    EXPECT_EQ(lightcachecell(100, 100).count, 3);
    // The setting is a power of two: 10 makes columns 1024 units wide, the width of this world,
    // and 6 makes them 64. No explicit invalidation follows, so changing the setting must itself
    // refresh the cache.
    assignintvar("lightcachesize", 10, true);
    EXPECT_EQ(lightcachecell(900, 900).count, 3) << "one column now covers the whole world";
    // a point outside the world (an entity placed from a camera beyond its edge) has a column too;
    // its key is negative and hashes without overflowing a shift
    assignintvar("lightcachesize", 6, true);
    // Only the light of radius 0 is listed this far out, as in the column at (900, 900).
    EXPECT_EQ(lightcachecell(-100, 50).count, 1);
    EXPECT_EQ(lightcachecell(50, -3000).count, 1);
}

TEST_F(samplingtest, skylight_command)
{
    // Hexadecimal input is accepted and read back as decimal, 0x40 as 64; a single value, as in
    // the second call, sets all three channels.
    runcaptured("skylight 0x40 0 255");
    EXPECT_EQ(evalresult("skylight"), "64 0 255");
    runcaptured("skylight 100");
    EXPECT_EQ(evalresult("skylight"), "100 100 100");
}

// with fullbright on, entering edit mode lights the world fullbright and leaving it lights it again
TEST_F(samplingtest, an_edit_switch_with_fullbright_relights_the_world)
{
    addlight(fvec3(100, 100, 150), 0, 255, 128, 0);
    worldentity *e = newentity(false, fvec3(100, 100, 100), entplayerstart, 0, 0, 0, 0);
    entitylist().append(e);
    // Gives the entity its normal colour first, with green at 128 / 255, so the checks below can
    // tell a relit entity from one that was never lit.
    refreshlighting();
    runscript("fullbright 1");
    ASSERT_NEAR(e->lightcolour.y, 128 / 255.0f, 1e-5f) << "fullbright waits for edit mode";
    switcheditmode(false);
    ASSERT_TRUE(ineditmode);
    EXPECT_EQ(e->lightcolour, fvec3(1, 1, 1));
    EXPECT_EQ(lightmapsfullbright, 1);
    // The fullbright setting is still 1 here, so normal light returns because edit mode ends, not
    // because the setting changed.
    switcheditmode(false);
    EXPECT_FALSE(ineditmode);
    EXPECT_NEAR(e->lightcolour.y, 128 / 255.0f, 1e-5f);
    EXPECT_EQ(lightmapsfullbright, 0);
    runscript("fullbright 0");
}

TEST_F(samplingtest, refresh_shades_entities_and_clear_whitens_them)
{
    addlight(fvec3(100, 100, 150), 0, 255, 128, 0);
    worldentity *e = newentity(false, fvec3(100, 100, 100), entplayerstart, 0, 0, 0, 0);
    entitylist().append(e);
    refreshlighting();
    EXPECT_EQ(lightmapsfullbright, 0);
    EXPECT_FLOAT_EQ(e->lightcolour.x, 1);
    EXPECT_NEAR(e->lightcolour.y, 128 / 255.0f, 1e-5f);
    // Clearing does more than drop the computed colour: it sets the fullbright flag and turns the
    // entity white, undoing the green of about 0.502 checked just above.
    clearlighting();
    EXPECT_EQ(lightmapsfullbright, 1);
    EXPECT_EQ(e->lightcolour, fvec3(1, 1, 1));
}
