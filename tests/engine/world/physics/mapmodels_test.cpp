// Map models linked into the octree: bodies collide with their boxes, rays test their triangles.
#include <gtest/gtest.h>
#include "tests/engine/world/physics/physicstesting.h"
#include "engine/world/bih.h"
#include "engine/world/raycast.h"
#include "engine/world/entities.h"
#include "engine/world/maphooks.h"
#include "engine/world/triggers.h"
#include <cmath>

namespace
{
bool crate(int index, fvec3 &centre, fvec3 &radius)
{
    if(index != 0) return false;
    centre = fvec3(0, 0, 8);
    radius = fvec3(8, 8, 8);
    return true;
}

bihtree *cratetree = nullptr;
bool crateshape(int index, mapmodelshape &out)
{
    out = mapmodelshape();
    if(!crate(index, out.centre, out.halfextents)) return false;
    out.tree = cratetree;
    return true;
}

struct mapmodels : groundworld
{
    void SetUp() override
    {
        groundworld::SetUp();
        maphook.mapmodelbounds = crate;
        worldentity *e = new worldentity;
        e->type = entmapmodel;
        e->position = fvec3(512, 512, 64);
        entitylist().append(e);
        setentinoctree(1, 0);
    }
    void TearDown() override
    {
        setentinoctree(0, 0);
        releaseallentities();
        dropphysgame();
        resetphyshooks();
    }
};
} // namespace

TEST_F(mapmodels, bodieswalkintoamodelsbox)
{
    dynbody *b = bodyat(450, 512, 64);
    runframes(100);
    b->yaw = 90;
    b->forwardmove = 1;
    runframes(1500);
    EXPECT_NEAR(b->pos.x, 512 - 8 - b->radius, 0.2f);
    EXPECT_NEAR(b->pos.y, 512, 0.01f);
}

TEST_F(mapmodels, triggeredmodelsopen)
{
    worldentity &e = *entitylist().items[0];
    int kind = -1;
    for(int k = 1; k < 16; k++)
        if(triggerflags[k] & trigsolid)
        {
            kind = k;
            break;
        }
    ASSERT_GE(kind, 0);
    e.attrib3 = int16_t(kind);
    physbody b;
    b.pos = fvec3(512 - 8 - 2, 512, 64 + b.eyelevel);
    EXPECT_FALSE(collisiontest(&b, fvec3(1, 0, 0), 0, false));
    e.trigstate = trigopen;
    EXPECT_TRUE(collisiontest(&b, fvec3(1, 0, 0), 0, false));
}

TEST_F(mapmodels, raysbytreeandbybox)
{
    // without a tree the model is invisible to tree rays, and editor rays see its box
    fvec3 o(400, 512, 70), d(1, 0, 0);
    EXPECT_GT(octreeraycast(o, d, 0, raytestents | raymodeltrees), 200);
    float box = octreeraycast(o, d, 0, raytestents | rayentboxes);
    EXPECT_NEAR(box, 512 - 9 - 400, 1.01f);
    EXPECT_EQ(rayhitentity, 0);
    // a tree of one upright triangle at x = -2 in model space
    growarray<bihtriangle> l, none;
    bihtriangle t{};
    t.a = fvec3(-2, -20, 0);
    t.b = fvec3(-2, 20, 0);
    t.c = fvec3(-2, 0, 30);
    l.append(t);
    bihtree tree;
    ASSERT_TRUE(buildbihtree(tree, l, none));
    cratetree = &tree;
    physhook.mapmodelshapeof = crateshape;
    // yaw 0 turns the model half round: the triangle stands at x = +2 in the world
    float f = octreeraycast(o, d, 0, raytestents | raymodeltrees);
    EXPECT_NEAR(f, 512 + 2 - 400, 0.01f);
    EXPECT_EQ(rayhitentity, 0);
    EXPECT_EQ(rayhitorient, 0);
    EXPECT_NEAR(shadowraydist(o, d, 0, raytestents), 114, 0.01f);
    // a wall in front of the model is the nearer occluder even though the model is linked high up
    solidbox(448, 448, 64, 456, 576, 128, 8);
    EXPECT_NEAR(shadowraydist(o, d, 0, raytestents), 48, 0.2f);
    EXPECT_NEAR(octreeraycast(o, d, 0, raytestents | raymodeltrees), 48, 0.2f);
    cratetree = nullptr;
}

TEST_F(mapmodels, spectatorsflythroughwalls)
{
    solidbox(576, 448, 64, 640, 576, 256, 64);
    dynbody *b = bodyat(500, 512, 100);
    b->lifestate = bodyspectator;
    b->yaw = 90;
    b->forwardmove = 1;
    runframes(2000);
    EXPECT_GT(b->pos.x, 640);
    EXPECT_EQ(b->contact, contactfloat);
    // the local player's flying speed follows floatspeed
    extern int floatspeed;
    float x = b->pos.x;
    b->velocity = fvec3();
    floatspeed = 50;
    runframes(1000);
    float slow = b->pos.x - x;
    floatspeed = 100;
    EXPECT_LT(slow, 60);
    EXPECT_GT(slow, 30);
}
