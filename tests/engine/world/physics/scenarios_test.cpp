// Scenario tests: bodies moving through small worlds built in the test.
#include <gtest/gtest.h>
#include "tests/engine/world/physics/physicstesting.h"
#include "engine/world/placement.h"
#include "engine/world/faces.h"
#include "engine/core/clocks.h"
#include "engine/core/ident.h"
#include <cmath>

namespace
{
// Drives bodies through small worlds by running frames and then checking position, contact state
// and the events collected in physgame. bodyat takes the height of the feet while pos holds the
// eye, so floor checks subtract eyelevel, and runframes takes milliseconds. Tests that need other
// geometry add boxes to the fixture's world or start a new one, and those that edit cells directly
// call markworldchanged before a body meets them. The clock test uses no fixture and sets the
// stepping globals by hand.
struct scenario : groundworld
{
};
} // namespace

TEST_F(scenario, standingstaysonthefloor)
{
    dynbody *b = bodyat(512, 512, 64);
    runframes(500);
    EXPECT_EQ(b->contact, contactfloor);
    EXPECT_EQ(b->inmotion, 0);
    EXPECT_NEAR(b->pos.z, 64 + b->eyelevel, 0.2f);
    EXPECT_FLOAT_EQ(b->pos.x, 512);
    EXPECT_FLOAT_EQ(b->pos.y, 512);
    EXPECT_TRUE(physgame.events.empty());
}

TEST_F(scenario, solidcellsstopbodieswithoutbuiltgeometry)
{
    // nothing has filled the exposed sides: collision computes them itself
    octcube &c = findcube(512, 512, 32, 64);
    // A cell without ext has no built sides, and one whose stamp differs from worldstamp has sides
    // from another state of the world. Either way the landing below cannot have used ready-made
    // faces.
    EXPECT_TRUE(!c.ext || c.ext->sidesstamp != worldstamp);
    dynbody *b = bodyat(512, 512, 70);
    runframes(1000);
    EXPECT_EQ(b->contact, contactfloor);
    EXPECT_NEAR(b->pos.z - b->eyelevel, 64, 0.2f);
}

TEST_F(scenario, walkingforward)
{
    dynbody *b = bodyat(200, 512, 64);
    // The body settles first, so the distance measured below comes from walking alone.
    runframes(100);
    b->yaw = 90; // faces +x
    b->forwardmove = 1;
    runframes(1000);
    // forward alone on a floor runs at 1.3 times the top speed once friction has caught up
    EXPECT_GT(b->pos.x - 200, 110);
    // A steady 130 units a second would cover exactly 130 in these 1000 ms. Starting from rest
    // costs part of that, so the distance must fall short of it.
    EXPECT_LT(b->pos.x - 200, 130);
    EXPECT_NEAR(b->pos.y, 512, 0.01f);
    EXPECT_NEAR(b->pos.z - b->eyelevel, 64, 0.2f);
    EXPECT_EQ(b->contact, contactfloor);
    EXPECT_NEAR(b->velocity.x, 130, 1);
}

TEST_F(scenario, climbsafourunitstep)
{
    // The slab starts at x 256 with its top at 68, so a walker coming from x 200 meets a rise of 4
    // units.
    solidbox(256, 0, 64, 1024, 1024, 68, 4);
    dynbody *b = bodyat(200, 512, 64);
    runframes(100);
    b->yaw = 90;
    b->forwardmove = 1;
    runframes(1000);
    EXPECT_GT(b->pos.x, 280);
    EXPECT_NEAR(b->pos.z - b->eyelevel, 68, 0.3f);
    // The comparison relies on the order of the contact states: standing on a slope or anything
    // ranked above it passes.
    EXPECT_GE(b->contact, contactslope);
}

TEST_F(scenario, abodyintheairstepsfromthegroundbelowit)
{
    // a ledge 4.25 above the feet of a body falling the last 0.75 units to the floor beside it: the
    // ground under the body is flat, so it may step 4.1 (a slanted wall would allow radius + 0.1)
    solidbox(256, 480, 64, 320, 544, 68, 4);
    // The second layer brings the top to 69, which is 64.75 + 4.25 and so just out of reach of a
    // 4.1 step from the feet. Measured from the floor at 64 the ledge is 5 high.
    solidbox(256, 480, 68, 320, 544, 69, 1);
    dynbody *b = bodyat(256 - 4.1f - 0.2f, 512, 64.75f);
    b->yaw = 90;
    b->forwardmove = 1;
    b->velocity = fvec3(100, 0, 0);
    // The rule under test concerns a body in the air, so the fall state must hold before the first
    // frame runs.
    ASSERT_EQ(b->contact, contactfall);
    runframes(300);
    EXPECT_LT(b->pos.x, 256) << "stays in front of the ledge";
    EXPECT_NEAR(b->pos.z - b->eyelevel, 64, 0.2f) << "lands on the floor instead of climbing";
}

TEST_F(scenario, slidesalongawall)
{
    solidbox(256, 0, 64, 320, 1024, 256, 64);
    dynbody *b = bodyat(230, 300, 64);
    runframes(100);
    b->yaw = 45; // toward +x and -y... dirfromangles: (sin 45, -cos 45)
    b->forwardmove = 1;
    runframes(1000);
    // stopped by the wall on x, still moving along it on y
    EXPECT_LE(b->pos.x, 256 - b->radius + 0.01f);
    EXPECT_GT(b->pos.x, 256 - b->radius - 1);
    // At 130 units a second and 45 degrees the share along the wall is about 92, so 60 leaves room
    // for gaining speed and for the contact with the wall.
    EXPECT_LT(b->pos.y, 300 - 60);
    EXPECT_NEAR(b->velocity.x, 0, 1);
    EXPECT_LT(b->velocity.y, -60);
}

TEST_F(scenario, jumpsonce)
{
    dynbody *b = bodyat(512, 512, 64);
    runframes(200);
    b->jumprequest = 1;
    float top = 0;
    // Height is sampled every 10 ms because the body is back on the floor by the end, where a
    // single check would miss the peak.
    for(int i = 0; i < 100; i++)
    {
        runframes(10);
        top = fmaxf(top, b->pos.z - b->eyelevel - 64);
    }
    // One event means the request caused one jump and that coming down from about 20 units was too
    // short to count as a landing.
    ASSERT_EQ(physgame.events.size(), 1u);
    EXPECT_EQ(physgame.events[0].floorlevel, 1);
    EXPECT_EQ(physgame.events[0].velz, 125);
    EXPECT_EQ(b->jumprequest, 0);
    // air friction eats the jump speed as gravity does: the peak is about 20 units
    EXPECT_GT(top, 18);
    EXPECT_LT(top, 22);
    EXPECT_EQ(b->contact, contactfloor);
}

TEST_F(scenario, longfalllandsshortonedoesnot)
{
    struct
    {
        float height;
        int landings;
    } cases[] = { { 100, 1 }, { 30, 0 } };
    for(auto &c : cases)
    {
        usephysgame();
        dynbody *b = bodyat(512, 512, 64 + c.height);
        runframes(2000);
        // The arguments are the floor change and the water change, so -1 with 0 selects landings.
        // Jumps carry floor level 1 instead.
        EXPECT_EQ(countevents(-1, 0), c.landings) << c.height;
        EXPECT_EQ(b->contact, contactfloor) << c.height;
        EXPECT_EQ(b->airtime, 0);
    }
}

TEST_F(scenario, waterentryandexit)
{
    materialbox(448, 448, 64, 576, 576, 128, 64, matwater);
    dynbody *b = bodyat(512, 512, 100);
    runframes(500);
    // The feet start at 100, already under the surface at 128, so the entry comes from the body's
    // liquid state changing and not from a fall through the surface.
    EXPECT_EQ(countevents(0, -1), 1);
    EXPECT_EQ(b->inliquid, matwater);
    ASSERT_FALSE(physgame.events.empty());
    EXPECT_EQ(physgame.events.back().material, matwater);
    // out onto dry ground
    b->pos = b->physpos = fvec3(300, 300, 64 + b->eyelevel);
    runframes(50);
    EXPECT_EQ(countevents(0, 1), 1);
    EXPECT_EQ(b->inliquid, 0);
}

TEST_F(scenario, platformcarriesitsrider)
{
    dynbody *p = bodyat(512, 512, 300);
    p->shape = shapebox;
    p->bodyrole = bodymovable;
    p->boxhalfx = p->boxhalfy = p->radius = 16;
    p->eyelevel = 4;
    p->headroom = 4;
    // bodyat placed the eye using the default eyelevel, so the position is set again for the new
    // one. The box now spans z 300 to 308, 4 below and 4 above its centre, and the rider's feet at
    // 308 rest exactly on top.
    p->pos = p->physpos = fvec3(512, 512, 304);
    dynbody *q = bodyat(512, 512, 308);
    dynbody *far = bodyat(700, 700, 64);
    invalidatedynents();
    ASSERT_TRUE(shiftplatform(p, fvec3(5, 0, 0)));
    EXPECT_FLOAT_EQ(p->pos.x, 517);
    EXPECT_FLOAT_EQ(q->pos.x, 517);
    EXPECT_FLOAT_EQ(q->physpos.x, 517);
    EXPECT_FLOAT_EQ(far->pos.x, 700);
    ASSERT_TRUE(shiftplatform(p, fvec3(0, 0, 3)));
    EXPECT_FLOAT_EQ(p->pos.z, 307);
    EXPECT_FLOAT_EQ(q->pos.z, 308 + q->eyelevel + 3);
}

TEST_F(scenario, placeinworldwithnofreespot)
{
    // a checkerboard of 8-unit cells: every solid cell shows all its faces and no body fits anywhere
    newphysworld(9);
    for(int x = 0; x < 512; x += 8)
        for(int y = 0; y < 512; y += 8)
            for(int z = 0; z < 512; z += 8)
                if(((x ^ y ^ z) >> 3) & 1) setcellfaces(findcube(x, y, z, 8), facesolid);
    markworldchanged();
    dynbody *b = bodyat(0, 0, 0);
    b->pos = fvec3(250, 250, 250);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(placeinworld(b, false));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("can't find entity spawn spot! (250.0, 250.0, 264.0)"), std::string::npos) << out;
    // A failed search still moves the body: it ends at the requested spot raised by 14, the same
    // lift a successful placement gets in open air.
    EXPECT_EQ(b->pos, fvec3(250, 250, 264));
    EXPECT_EQ(b->physpos, b->pos);
}

TEST_F(scenario, placeinworldfindsopenair)
{
    dynbody *b = bodyat(0, 0, 0);
    // The height given here is the floor's, not the eye's; placement adds 14 and puts the eye at
    // 78.
    b->pos = fvec3(512, 512, 64);
    EXPECT_TRUE(placeinworld(b, false));
    EXPECT_EQ(b->pos, fvec3(512, 512, 78));
}

TEST(physicsclock, substepsbygamespeed)
{
    // The registered variable refers to this address, and the loop changes the speed by writing to
    // it directly, so it has to outlive the test body.
    static int speed = 100;
    registerintvar("gamespeed", 10, 100, 1000, &speed, nullptr, 0);
    struct
    {
        // ahead is how far the physics time runs past the end of the frame. At speed 100 a 12 ms
        // frame needs three steps of 5, which make 15, so it is 3 ahead; at 50 six steps of 2 fit
        // exactly.
        int speed, steplen, steps, ahead;
    } cases[] = { { 30, 1, 12, 0 }, { 50, 2, 6, 0 }, { 100, 5, 3, 3 }, { 200, 5, 3, 3 } };
    for(auto &c : cases)
    {
        speed = c.speed;
        // Without the reset, the 3 ms gained in one case would shorten the work of the next.
        resetphysicsclock();
        gametime = 0;
        gamestep = 12;
        stepphysicsclock();
        EXPECT_EQ(physicsstep, c.steplen) << c.speed;
        EXPECT_EQ(physicssteps, c.steps) << c.speed;
        EXPECT_EQ(physicstime - (gametime + gamestep), c.ahead) << c.speed;
    }
    speed = 100;
    gamestep = 0;
}

TEST_F(scenario, swimmingkeepsthebodyup)
{
    // a deep pool: water from the ground up to z = 256
    materialbox(384, 384, 64, 640, 640, 256, 64, matwater);
    dynbody *sinker = bodyat(450, 450, 150);
    dynbody *swimmer = bodyat(560, 560, 150);
    // A level pitch keeps forward swimming horizontal, so the swimmer cannot hold its height
    // merely by aiming upward.
    swimmer->pitch = 0;
    runframes(200);
    float s0 = sinker->pos.z, w0 = swimmer->pos.z;
    // Yaw 0 heads toward -y. Even at 130 units a second the swimmer would end near y 430, still
    // inside the pool, whose edge is at 384.
    swimmer->yaw = 0;
    swimmer->forwardmove = 1;
    runframes(1000);
    // the still body sinks slowly, the swimming one does not sink
    EXPECT_LT(sinker->pos.z, s0 - 1);
    EXPECT_GT(sinker->pos.z, s0 - 60);
    EXPECT_NEAR(swimmer->pos.z, w0, 1);
    EXPECT_EQ(sinker->inliquid, matwater);
}

TEST_F(scenario, deadlycontact)
{
    materialbox(704, 704, 64, 768, 768, 128, 64, matdeath);
    dynbody *a = bodyat(730, 730, 64);
    dynbody *b = bodyat(300, 300, 64);
    runframes(20);
    ASSERT_FALSE(physgame.deadly.empty());
    EXPECT_EQ(physgame.deadly[0], a);
    for(physbody *d : physgame.deadly) EXPECT_NE(d, b);
}

TEST_F(scenario, refreshgroundstateafteranetworkposition)
{
    dynbody *b = bodyat(512, 512, 64);
    b->contact = contactfloor;
    b->airtime = 300;
    // The contact says floor while the air time and normal disagree with it. No frame is run, so
    // the corrections below can only come from refreshgroundstate.
    b->floornormal = fvec3(0, 0, -1);
    refreshgroundstate(b);
    EXPECT_EQ(b->airtime, 0);
    EXPECT_EQ(b->floornormal, fvec3(0, 0, 1));
    EXPECT_EQ(b->pos, fvec3(512, 512, 64 + b->eyelevel));
    b->contact = contactfall;
    b->airtime = 300;
    refreshgroundstate(b);
    // For a falling body the air time is real and has to survive the refresh.
    EXPECT_EQ(b->airtime, 300);
}

TEST_F(scenario, bouncerscometorest)
{
    physbody g;
    g.bodyrole = bodybouncer;
    g.radius = g.eyelevel = g.headroom = 1;
    g.pos = g.physpos = fvec3(512, 512, 120);
    g.velocity = fvec3(50, 0, 0);
    bool anyhit = false;
    for(int t = 0; t < 5000; t += 10)
    {
        gamestep = 10;
        stepphysicsclock();
        anyhit |= advancebouncer(&g, 0.6f, 0.5f);
        // The time advances after the step, because the clock measures the frame from gametime to
        // gametime + gamestep.
        gametime += gamestep;
    }
    EXPECT_FALSE(anyhit);
    EXPECT_EQ(g.contact, contactbounce);
    EXPECT_GE(g.pos.z - g.eyelevel, 63.9f);
    // The bouncer was dropped from 120, so staying under 70 shows that the bounces have lost their
    // height.
    EXPECT_LT(g.pos.z, 70);
    EXPECT_GT(g.pos.x, 520);
}

TEST_F(scenario, rampsareslopes)
{
    // a 45-degree ramp rising along +x over one 64-cell: the top face runs from z 64 to 128
    struct
    {
        uint8_t low, high;
        float wantz;
        contactstate want;
    } cases[] = {
        { 0x00, 0x80, 0.7071f, contactslope }, // 45 degrees
        { 0x40, 0x80, 0.8944f, contactfloor }, // half as steep
    };
    for(auto &c : cases)
    {
        // The ramp cell is edited in place, so each case needs a new world, with the floor slab
        // built again.
        newphysworld(10);
        usephysgame();
        solidbox(0, 0, 0, 1024, 1024, 64, 64);
        octcube &r = findcube(448, 448, 64, 64);
        setcellfaces(r, facesolid);
        // Edges 8 and 10 stand at the low x side and 9 and 11 at the high side. A value of 0x40
        // puts the top at half the cell, so that ramp rises 32 over 64 and its normal has z = 1 /
        // sqrt(1 + 0.25) = 0.8944.
        r.edges[8] = r.edges[10] = c.low;
        r.edges[9] = r.edges[11] = c.high;
        markworldchanged();
        dynbody *b = bodyat(480, 480, 64 + 70);
        runframes(1000);
        EXPECT_EQ(int(b->contact), int(c.want)) << int(c.low);
        EXPECT_NEAR(b->floornormal.z, c.wantz, 0.01f) << int(c.low);
        EXPECT_LT(b->floornormal.x, 0) << int(c.low);
    }
}
