// Remote motion: the channel-0 reader, the lifesequence parity, the push out of the local player and
// the smoothing of corrections below smoothdist; and the start map.
#include "tests/support/scratchfolder.h"
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "common/files.h"
#include "engine/core/clocks.h"
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"
#include "engine/world/physics.h"
#include "engine/world/placement.h"
#include "tests/fps/client/fpsclienttesting.h"

// Encodes motions with the client's own writer, feeds them to its motion-channel reader and checks
// where the remote body is placed, shown and turned. remote() must run first so that the reader
// has a body to move; motion() then builds the bytes. Most cases park the local player at 900 on
// all axes so that the push-out cannot disturb the positions under test. The smoothing and lag
// cases set framemillis by hand, because both are measured from it. The last case builds, saves
// and reloads the start map, then lets the player fall under physics.
bool buildstartmap();

namespace
{
struct motiontest : clienttest
{
    // a motion of client cn at pos with yaw, sent by a body of that life parity
    std::vector<unsigned char> motion(int cn, const fvec3 &pos, float yaw = 0, int life = 0)
    {
        fpsactor d;
        d.clientnum = cn;
        d.pos = pos;
        d.yaw = yaw;
        d.lifesequence = life;
        d.contact = contactfloor;
        unsigned char out[100];
        bytecursor q(out, sizeof(out));
        fpsclientcom::writemotion(q, d);
        // q.position is the count of bytes written, so the unused tail of the buffer stays out of
        // the packet.
        return std::vector<unsigned char>(out, out + q.position);
    }
    // pos and physpos start equal so that no correction is pending. The body is used unchecked, so
    // cn must be a number clientbynumber has a body for.
    fpsactor *remote(int cn, const fvec3 &pos)
    {
        fpsactor *d = cl->clientbynumber(cn);
        d->pos = d->physpos = pos;
        return d;
    }
};
} // namespace

TEST_F(motiontest, a_motion_places_a_known_body)
{
    cl->localactor->pos = fvec3(900, 900, 900);
    fpsactor *d = remote(1, fvec3(0, 0, 0));
    read(motion(1, fvec3(100, 50, 20), 45), channelmotion);
    EXPECT_FLOAT_EQ(d->pos.x, 100);
    EXPECT_FLOAT_EQ(d->pos.y, 50);
    EXPECT_FLOAT_EQ(d->yaw, 45);
    EXPECT_EQ(d->smoothstart, 0); // a new body is never smoothed
    // motions of unknown clients are read over
    read(join({ motion(7, fvec3(1, 1, 1)), motion(1, fvec3(110, 50, 20)) }), channelmotion);
    // The unknown client's motion comes first in the packet, so the reader has to consume exactly
    // its fields to find client 1's motion behind it.
    EXPECT_FALSE(printed("illegal network message"));
}

TEST_F(motiontest, a_motion_cut_by_the_packets_end_moves_nobody)
{
    cl->localactor->pos = fvec3(900, 900, 900);
    fpsactor *d = remote(1, fvec3(300, 200, 100));
    float yaw = d->yaw;
    std::vector<unsigned char> whole = motion(1, fvec3(100, 50, 20), 45);
    // cut inside the position, and just before the last field
    for(size_t keep : { (size_t)4, whole.size() - 1 })
    {
        // Even a single missing byte must leave the body alone, so nothing may be applied until
        // the whole motion has been read.
        std::vector<unsigned char> cut(whole.begin(), whole.begin() + keep);
        read(cut, channelmotion);
        EXPECT_EQ(d->pos, fvec3(300, 200, 100)) << keep;
        EXPECT_FLOAT_EQ(d->yaw, yaw) << keep;
    }
    EXPECT_FALSE(printed("illegal network message"));
}

TEST_F(motiontest, motions_of_an_earlier_life_are_ignored)
{
    cl->localactor->pos = fvec3(900, 900, 900);
    fpsactor *d = remote(1, fvec3(10, 10, 10));
    d->lifesequence = 1;
    // The sender's life 0 is even and the body's life 1 is odd, so the motion is dropped.
    read(motion(1, fvec3(200, 200, 200), 0, 0), channelmotion);
    EXPECT_FLOAT_EQ(d->pos.x, 10);
    // 3 and 1 are both odd: the parity alone decides, so this passes though the numbers differ.
    read(motion(1, fvec3(200, 200, 200), 0, 3), channelmotion);
    EXPECT_FLOAT_EQ(d->pos.x, 200);
}

TEST_F(motiontest, other_types_on_the_motion_channel_are_an_error)
{
    read(packet({ makemsg(msgservertext, {}, { "x" }) }), channelmotion);
    EXPECT_TRUE(printed("illegal network message (type)"));
}

TEST_F(motiontest, small_corrections_are_smoothed_large_ones_applied_at_once)
{
    cl->localactor->pos = fvec3(900, 900, 900);
    cl->framemillis = 1000;
    fpsactor *d = remote(1, fvec3(100, 100, 100));
    d->smoothstart = 0; // it has moved before
    // The limit is exclusive: 31.5 units are still smoothed, exactly 32 are not.
    struct
    {
        float jump;
        bool smoothed;
    } cases[] = { { 10, true }, { 31.5f, true }, { 32, false }, { 40, false } };
    for(auto &c : cases)
    {
        // A smoothed case leaves pos and physpos apart, so both go back before the next jump.
        d->pos = d->physpos = fvec3(100, 100, 100);
        d->smoothstart = 0;
        read(motion(1, fvec3(100 + c.jump, 100, 100)), channelmotion);
        if(c.smoothed)
        {
            // The shown position holds while physpos takes the new one. interpdelta is old minus
            // new, 100 - 110 = -10 for the first case, so physpos plus the delta gives the old
            // place.
            EXPECT_FLOAT_EQ(d->pos.x, 100) << c.jump;
            EXPECT_FLOAT_EQ(d->physpos.x, 100 + c.jump) << c.jump;
            EXPECT_NEAR(d->interpdelta.x, -c.jump, 1e-4) << c.jump;
            EXPECT_EQ(d->smoothstart, 1000) << c.jump;
        }
        else
        {
            EXPECT_FLOAT_EQ(d->pos.x, 100 + c.jump) << c.jump;
            EXPECT_EQ(d->smoothstart, 0) << c.jump;
        }
    }
    // smoothing off entirely
    cl->smoothmove = 0;
    d->pos = fvec3(100, 100, 100);
    // A jump of 5 is well inside the smoothed range above, so it is smoothmove being 0 that
    // applies it at once.
    read(motion(1, fvec3(105, 100, 100)), channelmotion);
    EXPECT_FLOAT_EQ(d->pos.x, 105);
}

TEST_F(motiontest, the_yaw_correction_takes_the_short_way)
{
    cl->localactor->pos = fvec3(900, 900, 900);
    cl->framemillis = 500;
    fpsactor *d = remote(1, fvec3(100, 100, 100));
    d->smoothstart = 0;
    d->yaw = 350;
    read(motion(1, fvec3(101, 100, 100), 10), channelmotion);
    // Old minus new is 350 - 10 = 340, which wraps by a full turn to -20. The shown yaw stays 350,
    // since 10 - 20 = -10 is the same heading.
    EXPECT_FLOAT_EQ(d->smoothyawdelta, -20);
    EXPECT_FLOAT_EQ(d->yaw, 350);
}

TEST_F(motiontest, a_smoothed_body_reaches_its_target_after_smoothmove)
{
    cl->localactor->pos = fvec3(900, 900, 900);
    cl->framemillis = 1000;
    fpsactor *d = remote(1, fvec3(100, 100, 100));
    d->smoothstart = 0;
    d->lastupdate = 990;
    read(motion(1, fvec3(110, 100, 100)), channelmotion);
    ASSERT_EQ(d->smoothstart, 1000);
    // no physics step this frame: the body stays where physics has it, the delta fades
    physicssteps = 0;
    cl->framemillis = 1030;
    d->lastupdate = 1000;
    cl->moveremoteplayer(d);
    // 30 of 75 ms leave 0.6 of the 10-unit delta, so x is 110 - 6 = 104; at 75 ms nothing of it is
    // left.
    EXPECT_NEAR(d->pos.x, 110 - 10 * (1 - 30.0f / 75), 1e-3);
    cl->framemillis = 1075;
    cl->moveremoteplayer(d);
    EXPECT_NEAR(d->pos.x, 110, 1e-3);
}

TEST_F(motiontest, a_body_overlapping_the_local_player_is_pushed_out)
{
    cl->smoothmove = 0;
    cl->localactor->pos = fvec3(100, 100, 100);
    fpsactor *d = remote(1, fvec3(0, 0, 0));
    read(motion(1, fvec3(103, 101, 100)), channelmotion);
    float r = cl->localactor->radius + d->radius;
    // The offset is 3 along x and 1 along y. The body leaves along x until the radii just touch,
    // and y keeps its 101.
    EXPECT_NEAR(d->pos.x, 100 + r, 1e-3);
    EXPECT_NEAR(d->pos.y, 101, 1e-3);
    // a spectating local player pushes nobody
    cl->localactor->lifestate = bodyspectator;
    read(motion(1, fvec3(103, 101, 100)), channelmotion);
    EXPECT_NEAR(d->pos.x, 103, 1e-3);
}

TEST_F(motiontest, silent_bodies_become_lagged_and_the_next_motion_revives_them)
{
    cl->localactor->pos = fvec3(900, 900, 900);
    fpsactor *d = remote(1, fvec3(100, 100, 100));
    d->lastupdate = 1000;
    cl->framemillis = 2001;
    cl->moveremoteplayer(d);
    EXPECT_EQ(d->lifestate, bodylagged);
    read(motion(1, fvec3(100, 100, 100)), channelmotion);
    EXPECT_EQ(d->lifestate, bodyalive);
    EXPECT_EQ(d->lastupdate, 2001);
}

TEST_F(motiontest, the_start_map_has_closed_rooms_with_player_starts)
{
    std::string folder = makeexitscratchfolder("fpsclient");
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(usehomefolder(folder.c_str()));
    installplacementhook(); // the program links it whole; a test binary must ask for it
    savebak = 0;
    ASSERT_TRUE(buildstartmap());
    ASSERT_TRUE(writemapfile("base/metl4", false));
    ASSERT_TRUE(readmapfile("metl4", nullptr));
    int starts = 0;
    for(worldentity *e : ::entitylist())
        if(e && e->type == entplayerstart) starts++;
    EXPECT_EQ(starts, 8);
    EXPECT_STREQ(cl->currentmap.text, "metl4");
    // the committed map reads the same way from the source tree
    usehomefolder("");
    std::string committed = std::string(QM_SOURCE_DIR) + "/";
    ASSERT_TRUE(addsearchfolder(committed.c_str()));
    std::string home = std::string(folder) + "/packages/base/metl4.ogz";
    // The copy written above is removed so that the second read has to find the map through the
    // search folder.
    unlink(home.c_str());
    ASSERT_TRUE(readmapfile("metl4", nullptr));
    starts = 0;
    for(worldentity *e : ::entitylist())
        if(e && e->type == entplayerstart) starts++;
    EXPECT_EQ(starts, 8);
    // the local player starts on a floor inside the rooms and stays there under gravity
    fpsactor *me = cl->localactor;
    EXPECT_GE(me->pos.x, 256);
    EXPECT_LE(me->pos.x, 768);
    EXPECT_GE(me->pos.y, 256);
    EXPECT_LE(me->pos.y, 512);
    resetphysicsclock();
    for(int frame = 0; frame < 100; frame++)
    {
        // 100 frames of 20 ms give the fall two seconds to end.
        gametime = 1000 + frame * 20;
        gamestep = 20;
        stepphysicsclock();
        advancephysent(me, 10, true);
    }
    // on the hall's floor (256) or the upper room's (320)
    float feet = me->pos.z - me->eyelevel;
    EXPECT_TRUE(fabsf(feet - 256) < 1.0f || fabsf(feet - 320) < 1.0f) << feet;
    EXPECT_GE(me->contact, contactslope);
    // The search folders and the world outlive the fixture, so they are emptied for the tests that
    // follow.
    clearsearchfolders();
    emptyworld();
}
