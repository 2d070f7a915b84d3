// Collision against cells, materials and bodies; bouncers, settling and platforms.
#include <gtest/gtest.h>
#include "tests/engine/world/physics/physicstesting.h"
#include "engine/world/placement.h"
#include "engine/world/raycast.h"
#include "engine/world/entities.h"
#include "engine/world/clipplanes.h"
#include "engine/world/maphooks.h"
#include "engine/core/clocks.h"
#include <cmath>
#include <cstring>
#include <random>

namespace
{
struct collision : groundworld
{
};
} // namespace

TEST_F(collision, openairandsolidfaces)
{
    physbody b;
    b.pos = fvec3(512, 512, 200);
    EXPECT_TRUE(collisiontest(&b, fvec3(), 0, true));
    EXPECT_EQ(hitwall, fvec3());
    EXPECT_FALSE(hitinside);
    // sunk 2 units into the ground: the top face is the wall
    b.pos = fvec3(512, 512, 62 + b.eyelevel);
    EXPECT_FALSE(collisiontest(&b, fvec3(), 0, true));
    EXPECT_EQ(hitwall, fvec3(0, 0, 1));
    // a box body touching a box exactly collides; a hair away is apart
    physbody box;
    box.shape = shapebox;
    box.pos = fvec3(100 - 10 - box.boxhalfx, 100, 100);
    EXPECT_FALSE(boxoverlaptest(&box, fvec3(1, 0, 0), fvec3(100, 100, 100), 10, 10, 10, 10, 0xFF, true));
    EXPECT_EQ(hitwall, fvec3(-1, 0, 0));
    box.pos.x -= 0.01f;
    EXPECT_TRUE(boxoverlaptest(&box, fvec3(1, 0, 0), fvec3(100, 100, 100), 10, 10, 10, 10, 0xFF, true));
    // moving up out of the face does not collide with it
    b.pos.z = 63.5f + b.eyelevel;
    EXPECT_TRUE(collisiontest(&b, fvec3(0, 0, 1), 0, true));
}

TEST_F(collision, clipmaterials)
{
    materialbox(448, 448, 64, 512, 512, 128, 64, matclip);
    materialbox(512, 448, 64, 576, 512, 128, 64, matnoclip);
    struct
    {
        fvec3 pos;
        bodykind kind;
        bool free;
    } cases[] = {
        { { 480, 480, 100 }, bodyplayer, false },
        { { 480, 480, 100 }, bodyai, false },
        { { 480, 480, 100 }, bodycamera, true },
        { { 544, 480, 100 }, bodyplayer, true },
    };
    for(auto &c : cases)
    {
        physbody b;
        b.bodyrole = c.kind;
        b.pos = c.pos;
        EXPECT_EQ(collisiontest(&b, fvec3(), 0, false), c.free) << int(c.kind) << " " << c.pos.x;
    }
    // a noclip cell around solid rock: the rock itself never collides
    newphysworld(10);
    solidbox(448, 448, 0, 512, 512, 64, 64);
    materialbox(448, 448, 0, 512, 512, 64, 64, matnoclip);
    physbody b;
    b.pos = fvec3(480, 480, 30);
    EXPECT_TRUE(collisiontest(&b, fvec3(), 0, false));
}

TEST_F(collision, bodiesagainstbodies)
{
    dynbody *a = bodyat(512, 512, 64);
    dynbody *b = bodyat(515, 512, 64);
    invalidatedynents();
    EXPECT_FALSE(collisiontest(a, fvec3(1, 0, 0), 0, true));
    EXPECT_EQ(hitbody, b);
    EXPECT_TRUE(collisiontest(a, fvec3(1, 0, 0), 0, false));
    // a camera passes, a dead body is never hit
    a->bodyrole = bodycamera;
    EXPECT_TRUE(collisiontest(a, fvec3(1, 0, 0), 0, true));
    a->bodyrole = bodyplayer;
    b->lifestate = bodydead;
    invalidatedynents();
    EXPECT_TRUE(collisiontest(a, fvec3(1, 0, 0), 0, true));
    // boxes: a computer-driven box resting on another records it
    b->lifestate = bodyalive;
    a->shape = b->shape = shapebox;
    a->bodyrole = bodyai;
    a->pos = fvec3(512, 512, b->pos.z + b->headroom + a->eyelevel - 0.5f);
    invalidatedynents();
    EXPECT_FALSE(collisiontest(a, fvec3(0, 0, -1), 0, true));
    EXPECT_EQ(hitwall, fvec3(0, 0, 1));
    EXPECT_EQ(a->standingon, b);
}

TEST_F(collision, clipcachereusesitsrecords)
{
    // a sloped cell: corner heights lowered on one side
    octcube &c = findcube(512, 512, 64, 8);
    setcellfaces(c, facesolid);
    c.edges[8] = c.edges[9] = 0x40; // z edges at x low: top at half height
    markworldchanged();
    clipplaneset &s1 = cachedclipshape(c, 512, 512, 64, 8);
    EXPECT_EQ(s1.owner, &c);
    EXPECT_EQ(&cachedclipshape(c, 512, 512, 64, 8), &s1);
    unlinkclipcache(c);
    EXPECT_EQ(c.ext->clipplanes, nullptr);
    EXPECT_EQ(s1.owner, nullptr);
}

TEST_F(collision, bouncers)
{
    // head-on into the floor at elasticity 0.6: 60% of the speed, reversed
    physbody b;
    b.bodyrole = bodybouncer;
    b.radius = b.eyelevel = b.headroom = 1;
    b.pos = fvec3(512, 512, 65.5f);
    b.velocity = fvec3(0, 0, -100);
    bouncestep(&b, 0.01f, 0.6f, 0.5f);
    EXPECT_NEAR(b.velocity.z, 0.6f * (100 + 2), 0.5f);
    EXPECT_EQ(b.contact, contactbounce);
    // inside a wall it cannot move on its first step: true
    physbody w;
    w.bodyrole = bodybouncer;
    w.radius = w.eyelevel = w.headroom = 1;
    w.velocity = fvec3(10, 0, 0);
    newphysworld(10);
    solidbox(504, 504, 24, 520, 520, 40, 8);
    w.pos = fvec3(510, 510, 30);
    EXPECT_TRUE(bouncestep(&w, 0.01f, 0.6f, 0.5f));
    EXPECT_EQ(w.pos, fvec3(510, 510, 30));
}

TEST_F(collision, settling)
{
    worldentity e;
    e.position = fvec3(300, 300, 200);
    EXPECT_TRUE(settleentity(e));
    EXPECT_NEAR(e.position.z, 64 + 4, 0.2f);
    // over a bottomless hole nothing changes
    newphysworld(10);
    worldentity h;
    h.position = fvec3(300, 300, 200);
    EXPECT_FALSE(settleentity(h));
    EXPECT_EQ(h.position, fvec3(300, 300, 200));
}

TEST_F(collision, settlingfromsolid)
{
    // an entity buried in a block above the floor stays where it is: it is not dropped through the
    // block onto the floor below, nor out of the bottom of a world with no floor
    solidbox(288, 288, 192, 320, 320, 224, 8);
    worldentity e;
    e.position = fvec3(300, 300, 200);
    EXPECT_FALSE(settleentity(e));
    EXPECT_EQ(e.position, fvec3(300, 300, 200));
    newphysworld(10);
    solidbox(288, 288, 192, 320, 320, 224, 8);
    worldentity h;
    h.position = fvec3(300, 300, 200);
    EXPECT_FALSE(settleentity(h));
    EXPECT_EQ(h.position, fvec3(300, 300, 200));
    // on top of the block it lands on the block
    worldentity t;
    t.position = fvec3(300, 300, 260);
    EXPECT_TRUE(settleentity(t));
    EXPECT_NEAR(t.position.z, 224 + 4, 0.2f);
}

namespace
{
dynbody *platformat(float x, float y, float z)
{
    dynbody *p = bodyat(x, y, z);
    p->shape = shapebox;
    p->bodyrole = bodymovable;
    p->boxhalfx = p->boxhalfy = p->radius = 16;
    p->eyelevel = p->headroom = 4;
    p->pos = p->physpos = fvec3(x, y, z + 4);
    return p;
}
} // namespace

TEST_F(collision, platformridersofriders)
{
    dynbody *p = platformat(512, 512, 300);
    dynbody *q = bodyat(512, 512, 308);
    dynbody *r = bodyat(512, 512, 308 + 15);
    invalidatedynents();
    ASSERT_TRUE(shiftplatform(p, fvec3(0, -6, 0)));
    EXPECT_FLOAT_EQ(q->pos.y, 506);
    EXPECT_FLOAT_EQ(r->pos.y, 506);
}

TEST_F(collision, platformstuckriders)
{
    // a ceiling just above the rider's head
    solidbox(448, 448, 328, 576, 576, 336, 8);
    dynbody *p = platformat(512, 512, 300);
    dynbody *q = bodyat(512, 512, 308);
    invalidatedynents();
    // up: the rider would hit the ceiling, so nothing moves
    EXPECT_FALSE(shiftplatform(p, fvec3(0, 0, 6)));
    EXPECT_FLOAT_EQ(p->pos.z, 304);
    EXPECT_FLOAT_EQ(q->pos.z, 308 + q->eyelevel);
    // down the rider comes along; a rider whose own move collides stays behind
    EXPECT_TRUE(shiftplatform(p, fvec3(0, 0, -2)));
    EXPECT_FLOAT_EQ(q->pos.z, 306 + q->eyelevel);
    solidbox(512 + 8, 448, 304, 576, 576, 328, 8); // a wall beside the rider
    q->pos = q->physpos = fvec3(512 + 8 - q->radius - 0.5f, 512, 306 + q->eyelevel);
    invalidatedynents();
    EXPECT_TRUE(shiftplatform(p, fvec3(2, 0, 0)));
    EXPECT_FLOAT_EQ(p->pos.x, 514);
    EXPECT_FLOAT_EQ(q->pos.x, 512 + 8 - q->radius - 0.5f);
}

TEST_F(collision, wildpositionsanddirections)
{
    // positions and rays from bad data neither crash nor walk the whole world
    dynbody *b = bodyat(512, 512, 64);
    invalidatedynents();
    float bad[] = { NAN, INFINITY, -INFINITY, 3e30f };
    for(float v : bad)
    {
        b->pos = fvec3(v, 512, 80);
        EXPECT_FALSE(collisiontest(b, fvec3(1, 0, 0), 0, true)) << v;
        EXPECT_FALSE(bodynearpoint(fvec3(v, v, v), 10)) << v;
        float d = octreeraycast(fvec3(v, 100, 100), fvec3(1, 0, 0), 0, 0);
        EXPECT_EQ(d, -1) << v;
        EXPECT_EQ(octreeraycast(fvec3(100, 100, 100), fvec3(v, 0, 0), 50, 0), 50) << v;
        EXPECT_EQ(shadowraydist(fvec3(100, 100, v), fvec3(0, 0, 1), 0, 0), -1) << v;
    }
    b->pos = fvec3(512, 512, 80);
    fvec3 p(NAN, 5, 5);
    EXPECT_FALSE(settletofloor(p, 1, 4));
}

TEST_F(collision, mapunitslots)
{
    dynbody *p = bodyat(100, 120, 64);
    invalidatedynents();
    fvec3 feet;
    float r = 0;
    ASSERT_TRUE(maphook.localplayerfeet(feet, r));
    EXPECT_EQ(feet, fvec3(100, 120, 64));
    EXPECT_FLOAT_EQ(r, p->radius);
    EXPECT_TRUE(maphook.bodynearpoint(fvec3(100, 125, 78), 2));
    EXPECT_FALSE(maphook.bodynearpoint(fvec3(100, 125, 70), 2));
    p->lifestate = bodydead;
    EXPECT_FALSE(maphook.localplayerfeet(feet, r));
    // the spawn slot puts the body's feet on the spot and finds it free
    p->lifestate = bodyalive;
    EXPECT_TRUE(maphook.placebody(p, fvec3(300, 300, 64), 90, true, false));
    EXPECT_EQ(p->pos, fvec3(300, 300, 64 + p->eyelevel));
    EXPECT_EQ(p->yaw, 90);
}

TEST_F(collision, steppingtestsmatchthewalk)
{
    // the lists a stepping body's tests filter, and the places where its tests are known to be free,
    // give what the walk from the root and the grid give a body that is not stepping, bit for bit
    std::mt19937 rng(7);
    for(int i = 0; i < 120; i++)
    {
        int size = 4 << (rng() % 3), x = int(rng() % (200 / size)) * size + 400, y = int(rng() % (200 / size)) * size + 400;
        solidbox(x, y, 64, x + size, y + size, 64 + size * int(1 + rng() % 2), size);
    }
    materialbox(520, 520, 64, 528, 528, 72, 8, matclip);
    octcube &slope = findcube(456, 560, 64, 8);
    setcellfaces(slope, facesolid);
    slope.edges[8] = slope.edges[9] = 0x40;
    markworldchanged();
    for(int i = 0; i < 40; i++) bodyat(400 + float(rng() % 200), 400 + float(rng() % 200), 64 + float(rng() % 3) * 8);
    invalidatedynents();
    auto unit = [&]() { return float(int(rng() % 2001) - 1000) / 1000; };
    const fvec3 dirs[] = { fvec3(), fvec3(0, 0, -1), fvec3(0, 0, 1), fvec3(1, 0, 0), fvec3(0.6f, -0.8f, 0) };
    const float cutoffs[] = { 0, physslopez, physfloorz };
    int compared = 0, free = 0;
    for(int walk = 0; walk < 90; walk++)
    {
        // the stepping body is none of the game's, so that its twin meets the same bodies
        dynbody body, twin;
        body.bodyrole = twin.bodyrole = walk % 5 == 4 ? bodyai : bodyplayer;
        const float radii[] = { 4.1f, 1.5f, 0.4f };
        body.radius = twin.radius = radii[walk % 3];
        // every third walks on the ground, as a body on its feet does
        bool walking = walk % 2 == 0;
        float ground = 64 + float(walking ? 4 * (rng() % 5) : rng() % 24);
        body.pos = fvec3(400 + float(rng() % 200), 400 + float(rng() % 200), ground + body.eyelevel + (walking ? 0.05f : 0));
        ASSERT_TRUE(beginbodysteps(&body));
        for(int step = 0; step < 200; step++)
        {
            float reach = rng() % 16 ? 0.15f : 3;
            fvec3 place = body.pos;
            if(step % 2 == 0) body.pos += fvec3(unit(), unit(), walking ? 0 : unit()) * reach;
            // a probe just below the last place, as a body looks for its floor
            else body.pos.z -= 0.1f;
            const fvec3 &dir = step % 2 ? dirs[1] : dirs[rng() % 5];
            float cutoff = cutoffs[rng() % 3];
            bool testbodies = rng() % 4 != 0;
            bool knownfree = testsfreeat(&body, body.pos, 0);
            body.standingon = twin.standingon = nullptr;
            bool got = collisiontest(&body, dir, cutoff, testbodies);
            bool gotinside = hitinside;
            physbody *gotbody = hitbody;
            fvec3 gotwall = hitwall;
            float gotdepth = hitdepth;
            twin.pos = body.pos;
            bool want = collisiontest(&twin, dir, cutoff, testbodies);
            ASSERT_EQ(got, want) << walk << " " << step;
            ASSERT_EQ(gotinside, hitinside) << walk << " " << step;
            ASSERT_EQ(gotbody, hitbody) << walk << " " << step;
            ASSERT_EQ(memcmp(&gotwall, &hitwall, sizeof(fvec3)), 0) << walk << " " << step;
            ASSERT_EQ(memcmp(&gotdepth, &hitdepth, sizeof(float)), 0) << walk << " " << step;
            ASSERT_EQ(body.standingon, twin.standingon) << walk << " " << step;
            if(step % 2) body.pos = place;
            if(knownfree)
            {
                ASSERT_TRUE(want && !hitinside && !hitbody && hitwall.iszero() && hitdepth == -1e10f) << walk << " " << step;
                free++;
            }
            compared++;
        }
        endbodysteps();
    }
    EXPECT_EQ(compared, 90 * 200);
    // the free places were met often enough to have been checked
    EXPECT_GT(free, 1000);
}
