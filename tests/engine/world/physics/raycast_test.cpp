// Ray casts into small worlds and the ray tests against single bodies.
#include <gtest/gtest.h>
#include "tests/engine/world/physics/physicstesting.h"
#include "engine/world/raycast.h"
#include "engine/world/placement.h"
#include "engine/world/entities.h"
#include <cmath>

namespace
{
struct raycast : groundworld
{
    void SetUp() override
    {
        groundworld::SetUp();
        solidbox(640, 0, 64, 704, 1024, 256, 64); // a wall across x
    }
};
} // namespace

TEST_F(raycast, axisalignedraysnevermisstheirwalls)
{
    // two zero components each: the walk steps on the third axis alone
    struct
    {
        fvec3 from, dir;
        float want;
    } cases[] = {
        { { 500, 500, 100 }, { 1, 0, 0 }, 140 },        { { 500, 500, 100 }, { 0, 0, -1 }, 36 },
        { { 800, 500, 100 }, { -1, 0, 0 }, 96 },        { { 500, 500, 100 }, { 0, 1, 0 }, 524 }, // leaves the world at y = 1024
        { { 800, 512, 100 }, { -1, -1.2e-8f, 0 }, 96 }, // on a cell face with a tiny component off it
        { { 800, 512, 100 }, { -1, 1.2e-8f, 0 }, 96 },  { { 500, 512, 100 }, { 1, -1.2e-8f, 0 }, 140 },
    };
    for(auto &c : cases)
    {
        float d = octreeraycast(c.from, c.dir, 0, 0);
        EXPECT_TRUE(std::isfinite(d));
        EXPECT_NEAR(d, c.want, 0.25f) << c.dir.x << " " << c.dir.y << " " << c.dir.z;
    }
}

TEST_F(raycast, hitnormalsandmaximum)
{
    fvec3 hit;
    float d = raycasthitpos(fvec3(500, 500, 100), fvec3(1, 0, 0), hit, 0, 0);
    EXPECT_NEAR(d, 140, 0.25f);
    EXPECT_EQ(rayhitnormal, fvec3(-1, 0, 0));
    EXPECT_NEAR(hit.x, 640, 0.25f);
    // a maximum short of the wall ends the cast near it (one step of overshoot at most)
    d = octreeraycast(fvec3(500, 500, 100), fvec3(1, 0, 0), 50, 0);
    EXPECT_GE(d, 50);
    EXPECT_LE(d, 141);
    // the hit position of a cast with a maximum lies no further than it, whatever the step crossed
    // (a sight line's end point: a melee weapon's range is measured to it)
    d = raycasthitpos(fvec3(500, 500, 100), fvec3(1, 0, 0), hit, 50, 0);
    EXPECT_FLOAT_EQ(d, 50);
    EXPECT_FLOAT_EQ(hit.x, 550);
    fvec3 aim;
    EXPECT_TRUE(clearsightline(fvec3(500, 500, 100), fvec3(530, 500, 100), aim));
    EXPECT_EQ(aim, fvec3(530, 500, 100));
}

TEST_F(raycast, raysfromoutsidetheworld)
{
    // pointing away: -1 unbounded, the maximum otherwise
    EXPECT_EQ(octreeraycast(fvec3(-10, 500, 100), fvec3(-1, 0, 0), 0, 0), -1);
    EXPECT_EQ(octreeraycast(fvec3(-10, 500, 100), fvec3(-1, 0, 0), 77, 0), 77);
    // parallel to the world's side outside it
    EXPECT_EQ(octreeraycast(fvec3(-10, 500, 100), fvec3(0, 1, 0), 0, 0), -1);
    // coming in from outside reaches the wall
    float d = octreeraycast(fvec3(-10, 500, 100), fvec3(1, 0, 0), 0, 0);
    EXPECT_NEAR(d, 650, 0.5f);
    // from above the world straight down onto the ground
    d = octreeraycast(fvec3(500, 500, 2000), fvec3(0, 0, -1), 0, 0);
    EXPECT_NEAR(d, 1936, 0.5f);
    EXPECT_EQ(octreeraycast(fvec3(500, 500, 100), fvec3(0, 0, 0), 0, 0), 0);
}

TEST_F(raycast, startinginsiderock)
{
    // without 0x20 the starting cell stops the ray at once; with it the ray passes through
    EXPECT_EQ(octreeraycast(fvec3(500, 500, 30), fvec3(0, 0, 1), 0, 0), 0);
    float d = octreeraycast(fvec3(500, 500, 30), fvec3(0, 0, 1), 0, raynozero);
    EXPECT_GT(d, 0);
}

TEST_F(raycast, floordistance)
{
    fvec3 n(9, 9, 9);
    EXPECT_EQ(floordistance(fvec3(500, 500, -5), n, 0, 0), -1);
    EXPECT_EQ(n, fvec3(9, 9, 9));
    float d = floordistance(fvec3(500, 500, 80), n, 0, 0);
    EXPECT_NEAR(d, 16, 0.25f);
    EXPECT_EQ(n, fvec3(0, 0, 1));
}

TEST_F(raycast, clearsightline)
{
    fvec3 out;
    EXPECT_TRUE(clearsightline(fvec3(100, 500, 100), fvec3(500, 500, 120), out));
    // the walk stops at the first cell border past the target, on the line
    fvec3 line = (fvec3(500, 500, 120) - fvec3(100, 500, 100)).normalize();
    EXPECT_GE((out - fvec3(100, 500, 100)).dot(line), fvec3(500, 500, 120).dist(fvec3(100, 500, 100)) - 0.01f);
    EXPECT_NEAR((out - fvec3(100, 500, 100)).cross(line).magnitude(), 0, 0.01f);
    EXPECT_FALSE(clearsightline(fvec3(500, 500, 100), fvec3(800, 500, 100), out));
    EXPECT_NEAR(out.x, 640, 0.25f);
}

TEST_F(raycast, glassandmaterials)
{
    materialbox(320, 448, 64, 384, 576, 128, 64, matglass);
    EXPECT_NEAR(octreeraycast(fvec3(300, 500, 100), fvec3(1, 0, 0), 0, 0), 340, 0.25f);
    EXPECT_NEAR(octreeraycast(fvec3(300, 500, 100), fvec3(1, 0, 0), 0, rayglass), 20, 0.25f);
    EXPECT_NEAR(octreeraycast(fvec3(300, 500, 100), fvec3(1, 0, 0), 0, raymaterials), 20, 0.25f);
}

TEST_F(raycast, editorpickreportsonlythenearestentity)
{
    growarray<worldentity *> &ents = entitylist();
    worldentity *e = new worldentity;
    e->type = entlight;
    e->position = fvec3(400, 500, 100);
    ents.append(e);
    setentinoctree(1, 0);
    fvec3 hit;
    int face = -1, ent = -1;
    editorraypick(fvec3(300, 500, 100), fvec3(1, 0, 0), hit, 0, raytestents | rayentboxes, 0, face, ent);
    EXPECT_EQ(ent, 0);
    EXPECT_EQ(face, 0);
    // from behind the wall the wall is nearer
    editorraypick(fvec3(500, 500, 100), fvec3(1, 0, 0), hit, 0, raytestents | rayentboxes, 0, face, ent);
    EXPECT_EQ(ent, -1);
    setentinoctree(0, 0);
    releaseallentities();
}

TEST_F(raycast, shadowrays)
{
    EXPECT_NEAR(shadowraydist(fvec3(500, 500, 100), fvec3(1, 0, 0), 0, 0), 140, 0.25f);
    // reaching the maximum answers the distance reached, which may pass it by one step
    float d = shadowraydist(fvec3(500, 500, 100), fvec3(0, 1, 0), 200, 0);
    EXPECT_GE(d, 200);
    EXPECT_LE(d, 524);
    EXPECT_EQ(shadowraydist(fvec3(-5, 500, 100), fvec3(-1, 0, 0), 0, 0), -1);
}

TEST(bodyrays, segmentsandboxes)
{
    physbody b;
    b.pos = fvec3(10, 10, 20);
    EXPECT_TRUE(segmenthitsent(&b, fvec3(0, 10, 18), fvec3(20, 10, 18)));
    EXPECT_FALSE(segmenthitsent(&b, fvec3(0, 20, 18), fvec3(20, 20, 18)));
    // the box edges count (inclusive)
    EXPECT_TRUE(segmenthitsent(&b, fvec3(0, 10, 6), fvec3(20, 10, 6)));
    EXPECT_FALSE(segmenthitsent(&b, fvec3(0, 10, 5.9f), fvec3(20, 10, 5.9f)));
    physbody m;
    m.pos = fvec3(12, 10, 20);
    raytoentbox(&m, fvec3(1, 0, 0), &b, 0);
    EXPECT_NEAR(m.pos.x, 10 + 8.2f, 1e-4f);
    physbody far;
    far.pos = fvec3(50, 10, 20);
    raytoentbox(&far, fvec3(1, 0, 0), &b, 0);
    EXPECT_EQ(far.pos.x, 50);
}
