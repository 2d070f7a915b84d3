// Body records, the body grid, interpolation, the angle helpers and the movement key commands.
#include <gtest/gtest.h>
#include "tests/engine/world/physics/physicstesting.h"
#include "engine/world/movement.h"
#include "engine/core/clocks.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include <cmath>

namespace
{
// Checks body defaults, the body grid, interpolation, angle helpers, key handling and debug output
// by setting state directly and reading it back. Tests on this fixture start from a new world and
// game state and drop the game afterwards; the pure angle tests need neither. Bodies made by
// bodyat reach the grid through invalidatedynents or gridlinkdynent, and the grid is filled when a
// cell is asked for. Settings such as physinterp, maxroll and dynentsize are globals, so a test
// that changes one puts it back at its end.
struct bodies : ::testing::Test
{
    void SetUp() override
    {
        newphysworld(10);
        usephysgame();
    }
    void TearDown() override { dropphysgame(); }
};
} // namespace

TEST_F(bodies, initialvalues)
{
    dynbody b;
    EXPECT_EQ(b.yaw, 270);
    EXPECT_EQ(b.topspeed, 100);
    EXPECT_FLOAT_EQ(b.radius, 4.1f);
    EXPECT_EQ(b.eyelevel, 14);
    EXPECT_EQ(b.headroom, 1);
    // The normal points straight up although the contact is contactfall, so the normal alone does
    // not tell that a body stands on something.
    EXPECT_EQ(b.floornormal, fvec3(0, 0, 1));
    EXPECT_EQ(b.inmotion, 1);
    EXPECT_EQ(b.contact, contactfall);
    EXPECT_EQ(b.shape, shapeellipse);
    EXPECT_EQ(b.lifestate, bodyalive);
    EXPECT_EQ(b.standingon, nullptr);
}

TEST_F(bodies, gridcellsandborders)
{
    // cells of 128: a body touching a border exactly is not listed across it
    dynbody *a = bodyat(128 - 4.1f, 64, 0);
    // Sits in the middle of cell (0, 0), so the count of 1 below shows that dead bodies are left
    // out.
    dynbody *dead = bodyat(64, 64, 0);
    dead->lifestate = bodydead;
    invalidatedynents();
    growarray<physbody *> &left = bodygridcell(0, 0);
    ASSERT_EQ(left.count, 1);
    EXPECT_EQ(left.items[0], a);
    EXPECT_EQ(bodygridcell(1, 0).count, 0);
    // moving across the border links it into the valid slot
    a->pos.x = 130;
    // Cell (1, 0) was read just before and is valid but empty, so the link has to add to that list
    // without a refill. At x = 130 with radius 4.1 the body spans 125.9 to 134.1.
    gridlinkdynent(a);
    EXPECT_EQ(bodygridcell(1, 0).count, 1);
    EXPECT_TRUE(bodynearpoint(fvec3(140, 64, 14), 10));
    EXPECT_FALSE(bodynearpoint(fvec3(400, 400, 14), 10));
}

TEST_F(bodies, collidingslotsrefill)
{
    // cells 32 apart share a slot: asking for one after the other refills it, answers stay right
    newphysworld(13);
    dynbody *a = bodyat(64, 64, 0);            // cell (0, 0)
    // x is 64 + 4096 = 4160, the middle of column 32, which is why this test replaces the
    // fixture's world by a larger one.
    dynbody *b = bodyat(64 + 32 * 128, 64, 0); // cell (32, 0)
    invalidatedynents();
    EXPECT_EQ(bodygridcell(0, 0).items[0], a);
    EXPECT_EQ(bodygridcell(32, 0).items[0], b);
    EXPECT_EQ(bodygridcell(32, 0).count, 1);
    // Going back to the first cell forces a second refill. A list returned earlier should not be
    // kept across a request for a cell that shares its slot.
    EXPECT_EQ(bodygridcell(0, 0).items[0], a);
    EXPECT_EQ(bodygridcell(0, 0).count, 1);
}

TEST_F(bodies, dynentsizechangeemptiesthegrid)
{
    dynbody *a = bodyat(64, 64, 0);
    invalidatedynents();
    EXPECT_EQ(bodygridcell(0, 0).count, 1);
    physgame.bodies.clear();
    // without invalidation the stale list is still served; the setting's hook invalidates
    EXPECT_EQ(bodygridcell(0, 0).count, 1);
    assignintvar("dynentsize", 8, true);
    EXPECT_EQ(bodygridcell(0, 0).count, 0);
    // Back to 7, which gives the cells of 128 (1 << 7) that the other grid tests count on.
    assignintvar("dynentsize", 7, true);
    // The body was taken out of physgame.bodies above, so the test frees it, after the grid has
    // been emptied of it.
    delete a;
}

TEST(bodyangles, turnboundsbyyaw)
{
    // A yaw of 180 is the unturned pose, and up to 7 degrees off still snaps to it. 188 is too far
    // from a quarter turn, so the centre moves to the axis and both half sizes become the larger
    // reach, 2 + 5 = 7 against 1 + 4 = 5. Height is unchanged.
    struct
    {
        int yaw;
        fvec3 centre, half, wantcentre, wanthalf;
    } cases[] = {
        { 173, { 1, 2, 3 }, { 4, 5, 6 }, { 1, 2, 3 }, { 4, 5, 6 } }, { 187, { 1, 2, 3 }, { 4, 5, 6 }, { 1, 2, 3 }, { 4, 5, 6 } },
        { 0, { 1, 2, 3 }, { 4, 5, 6 }, { -1, -2, 3 }, { 4, 5, 6 } }, { 270, { 1, 2, 3 }, { 4, 5, 6 }, { -2, 1, 3 }, { 5, 4, 6 } },
        { 90, { 1, 2, 3 }, { 4, 5, 6 }, { 2, -1, 3 }, { 5, 4, 6 } }, { 188, { 1, 2, 3 }, { 4, 5, 6 }, { 0, 0, 3 }, { 7, 7, 6 } },
    };
    for(auto &c : cases)
    {
        // Work on copies, because the call changes both vectors in place.
        fvec3 centre = c.centre, half = c.half;
        turnboundsbyyaw(centre, half, c.yaw);
        EXPECT_EQ(centre, c.wantcentre) << c.yaw;
        EXPECT_EQ(half, c.wanthalf) << c.yaw;
    }
}

TEST(bodyangles, directions)
{
    fvec3 d;
    dirfromangles(0, 0, 1, 0, d);
    EXPECT_NEAR(d.x, 0, 1e-6f);
    EXPECT_NEAR(d.y, -1, 1e-6f);
    EXPECT_EQ(d.z, 0);
    dirfromangles(90, 0, 1, 0, d);
    EXPECT_NEAR(d.x, 1, 1e-6f);
    EXPECT_NEAR(d.y, 0, 1e-6f);
    dirfromangles(90, 0, 1, 1, d); // diagonal: not normalised
    EXPECT_NEAR(d.magnitude(), sqrtf(2), 1e-5f);
    float yaw, pitch;
    for(float y : { 10.0f, 90.0f, 200.0f, 300.0f })
    {
        dirfromangles(y, 30, 1, 0, d);
        anglesfromdir(d, yaw, pitch);
        // The yaw may come back negative, so it is brought into 0..360 first: -60 becomes 300.
        EXPECT_NEAR(fmodf(yaw + 360, 360), y, 1e-3f);
        EXPECT_NEAR(pitch, 30, 1e-3f);
    }
}

TEST_F(bodies, interpolationpullsback)
{
    physinterp = 1;
    dynbody *b = bodyat(512, 512, 300);
    b->bodyrole = bodycamera; // no gravity: a steady drift
    b->velocity = fvec3(0, 0, 0);
    b->lifestate = bodyediting;
    b->topspeed = 0;
    gametime = 0;
    gamestep = 12;
    // Reads the times set above, so it must follow them. 12 ms take three substeps of 5 ms, which
    // overshoots by 3 ms; that is where the 3/5 below comes from.
    stepphysicsclock();
    ASSERT_EQ(physicssteps, 3);
    b->interpdelta = fvec3();
    b->physpos = b->pos;
    // a manual substep delta of -5 on x: the shown position trails by 3/5 of it
    b->physpos.x = 600;
    b->interpdelta = fvec3(-5, 0, 0);
    interpolatebody(b);
    // The delta points back to the earlier position: 600 + (-5) * 3/5 = 597.
    EXPECT_FLOAT_EQ(b->pos.x, 600 - 3);
    physinterp = 0;
    // physpos was not changed by the first call, so without interpolation the full 600 is shown.
    interpolatebody(b);
    EXPECT_FLOAT_EQ(b->pos.x, 600);
    physinterp = 1;
    gamestep = 0;
}

TEST_F(bodies, movementkeys)
{
    dynbody *p = bodyat(100, 100, 100);
    // forward, backward, release backward: forward again
    runscript("forward"); // not from a key press: the pressed state is 0
    forwardkey(true);
    backwardkey(true);
    // The key pressed last wins while both are held; releasing it falls back to the one still
    // down.
    EXPECT_EQ(p->forwardmove, -1);
    backwardkey(false);
    EXPECT_EQ(p->forwardmove, 1);
    forwardkey(false);
    EXPECT_EQ(p->forwardmove, 0);
    leftkey(true);
    rightkey(true);
    EXPECT_EQ(p->sidemove, -1);
    rightkey(false);
    EXPECT_EQ(p->sidemove, 1);
    leftkey(false);
    EXPECT_EQ(p->sidemove, 0);
    physgame.jumpallowed = false;
    jumpkey(true);
    // A refused press is not remembered: the request appears only after a new press once jumping
    // is allowed.
    EXPECT_EQ(p->jumprequest, 0);
    physgame.jumpallowed = true;
    jumpkey(true);
    EXPECT_EQ(p->jumprequest, 1);
    attackkeycmd(true);
    attackkeycmd(false);
    // Press and release are both passed on to the game, the press first.
    ASSERT_EQ(physgame.attacks.size(), 2u);
    EXPECT_TRUE(physgame.attacks[0]);
    for(const char *name : { "forward", "backward", "left", "right", "jump", "attack", "phystest" })
        EXPECT_TRUE(isidentdefined(name)) << name;
}

TEST_F(bodies, maxrollbindsthestrafe)
{
    solidbox(0, 0, 0, 1024, 1024, 64, 64);
    dynbody *p = bodyat(512, 512, 64);
    runframes(100);
    p->sidemove = 1;
    runframes(500);
    EXPECT_FLOAT_EQ(p->roll, -maxroll);
    int saved = maxroll;
    // sidemove is still 1 here, so the new limit must also pull back roll that was already gained.
    maxroll = 0;
    runframes(100);
    EXPECT_EQ(p->roll, 0);
    maxroll = saved;
}

TEST_F(bodies, phystestprintsbothbodies)
{
    dynbody *p = bodyat(100, 100, 100);
    p->contact = contactfloor;
    // Static, so the lambda can name it without a capture. It keeps its default contact, which is
    // why the camera line prints "fall".
    static dynbody cam;
    physhook.viewcamera = [] { return static_cast<physbody *>(&cam); };
    testing::internal::CaptureStdout();
    phystest();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("PHYS(pl): floor, air 0, floor: (0.000000, 0.000000, 1.000000), vel: (0.000000, 0.000000, 0.000000), g: "
                       "(0.000000, 0.000000, 0.000000)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("PHYS(cam): fall, air 0"), std::string::npos) << out;
    resetphyshooks();
}
