// The fps client's map entities: names, old-map conversions, edits sent to the server, and the local
// player's touches of items, teleporters, jump pads and respawn points in a world built here.
#include "tests/fps/client/fpsclienttesting.h"

namespace
{
struct entitytest : worldclienttest
{
    // stands the local player's feet on a point
    void standat(const fvec3 &feet)
    {
        me->pos = feet;
        me->pos.z += me->eyelevel;
    }
};
} // namespace

TEST_F(entitytest, names_clearances_and_old_map_types)
{
    EXPECT_STREQ(cl->entities.entitykindname(15), "healthboost");
    EXPECT_STREQ(cl->entities.entitykindname(30), "flag");
    EXPECT_STREQ(cl->entities.entitykindname(35), "");
    EXPECT_STREQ(entitymodelfolder(11), "ammo/rrounds");
    EXPECT_EQ(entitymodelfolder(20), nullptr);
    worldentity *e = add(2, fvec3());
    EXPECT_EQ(cl->entities.dropclearance(e), 0);
    e->type = 8;
    EXPECT_EQ(cl->entities.dropclearance(e), 4);
    struct
    {
        int version, type, converted;
    } cases[] = { { 10, 8, 10 }, { 10, 6, 6 }, { 12, 8, 9 }, { 11, 7, 7 }, { 27, 8, 8 } };
    for(auto &c : cases)
    {
        worldheader.version = c.version;
        e->type = c.type;
        cl->entities.loadentityextra(e, nullptr);
        EXPECT_EQ(e->type, c.converted) << c.version << " " << c.type;
    }
    worldheader.version = 27;
}

TEST_F(entitytest, edits_are_sent_and_new_entities_take_the_view_yaw)
{
    add(16, fvec3(10.5f, 20.25f, 30), 1, 2, 3);
    cl->entities.entitychanged(0);
    cl->entities.entitychanged(7);
    auto q = queued(msgentitychange);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].ints[1], 168);
    EXPECT_EQ(q[0].ints[2], 324);
    EXPECT_EQ(q[0].ints[4], 16);
    me->yaw = 123.7f;
    worldentity *box = add(26, fvec3(), 5, 6, 7);
    cl->entities.normaliseentity(box);
    EXPECT_EQ(box->attrib1, 123);
    EXPECT_EQ(box->attrib2, 5);
    EXPECT_EQ(box->attrib3, 6);
    EXPECT_EQ(box->attrib4, 7);
    // the exit trigger ends the level
    worldentity *exitent = add(2, fvec3(), 0, 0, 29);
    cl->entities.entitytriggered(exitent);
    EXPECT_TRUE(printed("\f2you reached the exit!"));
    EXPECT_EQ(queued(msgendlevel).size(), 1u);
}

TEST_F(entitytest, items_are_asked_for_once_and_only_when_usable)
{
    worldentity *health = add(14, fvec3(700, 500, 600));
    worldentity *boost = add(15, fvec3(700, 500, 600));
    health->spawned = boost->spawned = true;
    standat(fvec3(705, 500, 600));
    me->health = me->maxhealth = 100;
    cl->entities.touchentities();
    auto grabs = queued(msgitemgrab);
    ASSERT_EQ(grabs.size(), 1u); // full health: only the boost
    EXPECT_EQ(grabs[0].ints[0], 1);
    EXPECT_TRUE(health->spawned);
    EXPECT_FALSE(boost->spawned);
    cl->entities.touchentities();
    EXPECT_EQ(queued(msgitemgrab).size(), 1u);
    // 12 units away is out of reach
    me->health = 50;
    standat(fvec3(712, 500, 600));
    cl->entities.touchentities();
    EXPECT_EQ(queued(msgitemgrab).size(), 1u);
}

TEST_F(entitytest, teleports_jump_pads_and_respawn_points)
{
    add(19, fvec3(700, 500, 600), 4);
    add(20, fvec3(300, 300, 520), 90, 4);
    standat(fvec3(700, 500, 600));
    cl->entities.touchentities();
    EXPECT_NEAR(me->pos.x, 300, 10);
    EXPECT_EQ(me->yaw, 90);
    EXPECT_TRUE(hooked().heard(14));
    // within 500 ms a second teleport does nothing; a tag without destination warns
    worldentity *lost = add(19, fvec3(100, 100, 600), 9);
    standat(fvec3(100, 100, 600));
    cl->framemillis += 499;
    cl->entities.touchentities();
    EXPECT_FALSE(printed("no teleport destination"));
    cl->framemillis += 1;
    cl->entities.touchentities();
    EXPECT_TRUE(printed("no teleport destination for tag 9"));
    EXPECT_NEAR(me->pos.x, 100, 0.01f);
    lost->type = 0;
    // a jump pad (100, 0, 0) launches straight up at 1250
    add(23, fvec3(800, 800, 600), 100);
    standat(fvec3(800, 800, 600));
    me->velocity = fvec3(5, 5, 5);
    cl->entities.touchentities();
    EXPECT_FLOAT_EQ(me->velocity.z, 1250);
    EXPECT_FLOAT_EQ(me->velocity.x, 0);
    EXPECT_TRUE(hooked().heard(50));
    // a respawn point is set once
    int index = cl->entities.ents.length();
    add(25, fvec3(900, 900, 600));
    standat(fvec3(900, 900, 600));
    cl->entities.touchentities();
    cl->entities.touchentities();
    EXPECT_EQ(cl->checkpointent, index);
    int lines = 0;
    for(const consoleentry &e : consolelines)
        if(strstr(e.text, "respawn point set!")) lines++;
    EXPECT_EQ(lines, 1);
}
