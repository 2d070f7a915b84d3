// The server's combat, item and match-flow messages against packets built with the shared codec:
// what each does to the players, the map's items, the console and the sounds and effects asked for.
#include <climits>
#include <cmath>
#include "engine/core/clocks.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/world/entities.h"
#include "tests/fps/client/fpsclienttesting.h"

namespace
{
struct playmessagetest : clienttest
{
    fpsactor *other = nullptr;
    void SetUp() override
    {
        clienttest::SetUp();
        cl->localactor->clientnum = 0;
        cl->localactor->name.copy("me");
        other = cl->clientbynumber(1);
        other->name.copy("them");
        other->pos = fvec3(100, 0, 0);
    }
    worldentity *addentity(int type)
    {
        worldentity *e = cl->entities.createentity();
        e->type = type;
        cl->entities.ents.append(e);
        return e;
    }
    void TearDown() override
    {
        for(worldentity *e : cl->entities.ents) delete e;
        cl->entities.ents.clear();
        clienttest::TearDown();
    }
};
} // namespace

TEST_F(playmessagetest, damage_reports_by_target_and_actor)
{
    fpsactor *me = cl->localactor;
    // 25 to the local player with no roll: roll of 50 either way, blend, compass and the pain sound
    read(packet({ makemsg(msgdamagereport, { 0, 1, 25, 0, 75 }) }));
    EXPECT_EQ(me->health, 75);
    EXPECT_EQ(fabsf(me->roll), 50);
    EXPECT_EQ(hooked().blends, std::vector<int>{ 25 });
    EXPECT_EQ(hooked().compasses, std::vector<int>{ 25 });
    EXPECT_TRUE(hooked().heard(22));
    EXPECT_TRUE(hooked().labels.empty());
    EXPECT_EQ(hooked().burstcount(3), 2);

    // the local player's own hit: only the numbers and the hit time change
    installhookrecorder();
    cl->framemillis = 1234;
    read(packet({ makemsg(msgdamagereport, { 1, 0, 30, 5, 70 }) }));
    EXPECT_EQ(other->health, 70);
    EXPECT_EQ(other->armour, 5);
    EXPECT_EQ(cl->lasthit, 1234);
    EXPECT_TRUE(hooked().sounds.empty() && hooked().bursts.empty() && hooked().labels.empty());

    // a dead target: numbers only
    other->lifestate = bodydead;
    cl->lasthit = 0;
    fpsactor *third = cl->clientbynumber(2);
    read(packet({ makemsg(msgdamagereport, { 1, 2, 30, 0, 40 }) }));
    EXPECT_EQ(other->health, 40);
    EXPECT_EQ(cl->lasthit, 0);
    EXPECT_TRUE(hooked().sounds.empty());

    // a hit between two others: blood, the number over the target and a pain cry from it
    other->lifestate = bodyalive;
    read(packet({ makemsg(msgdamagereport, { 1, 2, 40, 0, 20 }) }));
    ASSERT_EQ(hooked().labels.size(), 1u);
    EXPECT_EQ(hooked().labels[0].text, "@40");
    EXPECT_EQ(hooked().labels[0].kind, 8);
    ASSERT_EQ(hooked().sounds.size(), 1u);
    EXPECT_GE(hooked().sounds[0].number, 17);
    EXPECT_LE(hooked().sounds[0].number, 21);
    EXPECT_TRUE(hooked().sounds[0].positioned);

    // an unknown actor drops the report
    read(packet({ makemsg(msgdamagereport, { 1, 9, 10, 0, 1 }) }));
    EXPECT_EQ(other->health, 20);
    (void)third;
}

TEST_F(playmessagetest, hostile_damage_and_knockback_values_stay_bounded)
{
    fpsactor *me = cl->localactor;
    // a huge damage: the blood burst is capped and nothing overflows
    read(packet({ makemsg(msgdamagereport, { 1, 0, 1 << 30, 0, 1 }), makemsg(msgdamagereport, { 0, 1, INT_MIN, 0, 1 }) }));
    EXPECT_LE(hooked().burstcount(3), 100);
    EXPECT_TRUE(std::isfinite(me->roll));
    // knock-back of 50 at weight 100 from a rocket along x: 40, doubled
    read(packet({ makemsg(msgknockback, { gunrocket, 50, 100, 0, 0 }) }));
    EXPECT_FLOAT_EQ(me->velocity.x, 80);
    me->velocity = fvec3();
    read(packet({ makemsg(msgknockback, { gunrifle, 50, 0, 100, 0 }) }));
    EXPECT_FLOAT_EQ(me->velocity.y, 40);
    me->velocity = fvec3();
    read(packet({ makemsg(msgknockback, { gunrocket, INT_MAX, INT_MAX, INT_MIN, INT_MAX }) }));
    for(int k = 0; k < 3; k++)
    {
        EXPECT_TRUE(std::isfinite(me->velocity[k]));
        EXPECT_LE(fabsf(me->velocity[k]), 10000);
    }
}

TEST_F(playmessagetest, shot_visuals_clamp_the_shown_weapon)
{
    cl->framemillis = 500;
    struct
    {
        int gun;
        int selected;
        int missiles;
        bool sound;
    } cases[] = {
        { gunslimeball, gunpistol, 1, true }, // a monster weapon keeps its effect
        { gunrifle, gunrifle, 0, true },
        { 5000, gunpistol, 0, false }, // outside the table: nothing shown
        { -7, gunfist, 0, false },
    };
    for(auto &c : cases)
    {
        installhookrecorder();
        cl->weapons.clear();
        other->ammo[gunrifle] = 3;
        read(packet({ makemsg(msgshotvisual, { 1, c.gun, 0, 0, 16, 1600, 0, 16 }) }));
        EXPECT_EQ(other->selectedweapon, c.selected) << c.gun;
        EXPECT_EQ(other->weaponwait, weapontable[c.selected].attackdelay) << c.gun;
        EXPECT_EQ(other->lastaction, 500);
        EXPECT_EQ(cl->weapons.missiles.length(), c.missiles) << c.gun;
        EXPECT_EQ(!hooked().sounds.empty(), c.sound) << c.gun;
        EXPECT_EQ(other->ammo[gunrifle], c.gun == gunrifle ? 2 : 3);
    }
    // the rifle shot of another player leaves its 3-unit hole
    installhookrecorder();
    read(packet({ makemsg(msgshotvisual, { 1, gunrifle, 0, 0, 16, 1600, 0, 16 }) }));
    ASSERT_EQ(hooked().decals.size(), 1u);
    EXPECT_EQ(hooked().decals[0].radius, 3);
}

TEST_F(playmessagetest, kill_notices_and_deaths)
{
    other->lifestate = bodyalive;
    read(packet({ makemsg(msgkillnotice, { 0, 1, 5 }) }));
    EXPECT_EQ(other->frags, 5);
    EXPECT_TRUE(printed("\f2you got fragged by them"));
    ASSERT_EQ(hooked().labels.size(), 1u);
    EXPECT_EQ(hooked().labels[0].text, "@5");
    // in a ctf mode no frag number floats
    installhookrecorder();
    cl->activemode = modectf;
    fpsactor *third = cl->clientbynumber(2);
    third->name.copy("x");
    third->team.copy("good");
    other->team.copy("evil");
    read(packet({ makemsg(msgkillnotice, { 2, 1, 6 }) }));
    EXPECT_TRUE(hooked().labels.empty());
    EXPECT_TRUE(printed("\f2them fragged x"));
    // the local player marked dead sees the scores
    cl->localactor->lifestate = bodyalive;
    read(packet({ makemsg(msgmarkdead, { 0 }) }));
    EXPECT_EQ(cl->localactor->lifestate, bodydead);
    EXPECT_TRUE(cl->scoreboardshown);
}

TEST_F(playmessagetest, round_over_lines)
{
    struct
    {
        int mode, winner;
        const char *line;
    } cases[] = {
        { modetacticsarena, 0, "you are the last man standing!" },
        { modetacticsarena, 1, "them is the last man standing" },
        { modetacticsclanarena, 1, "team evil has won the round" },
        { modetacticsarena, -1, "everyone died!" },
        { modetacticsarena, 7, "everyone died!" },
    };
    other->team.copy("evil");
    for(auto &c : cases)
    {
        clearconsolelines();
        cl->activemode = c.mode;
        read(packet({ makemsg(msgroundover, { c.winner }) }));
        EXPECT_TRUE(printed("arena round is over! next round in 5 seconds..."));
        EXPECT_TRUE(printed(c.line)) << c.line;
    }
}

TEST_F(playmessagetest, items_appear_are_taken_and_listed)
{
    fpsactor *me = cl->localactor;
    worldentity *boost = addentity(15);
    worldentity *quad = addentity(18);
    // appearing: present, sound 13 and its label
    read(packet({ makemsg(msgitemappears, { 0 }), makemsg(msgitemappears, { 9999 }), makemsg(msgitemappears, { -1 }) }));
    EXPECT_TRUE(boost->spawned);
    EXPECT_TRUE(hooked().heard(13));
    ASSERT_EQ(hooked().labels.size(), 1u);
    EXPECT_EQ(hooked().labels[0].text, "MH");
    // a health boost taken at 95 of 100
    me->health = 95;
    read(packet({ makemsg(msgitemtaken, { 0, 0 }), makemsg(msgitemtaken, { 9999, 0 }) }));
    EXPECT_FALSE(boost->spawned);
    EXPECT_EQ(me->maxhealth, 110);
    EXPECT_EQ(me->health, 105);
    EXPECT_TRUE(printed("\f2you have a permanent +10 health bonus! (110)"));
    EXPECT_TRUE(hooked().heard(55));
    // quad by another player: effect on its state, its label over it, no line for us
    read(packet({ makemsg(msgitemtaken, { 1, 1 }) }));
    EXPECT_EQ(other->quadleft, 20000);
    EXPECT_FALSE(printed("you got the quad"));
    (void)quad;
    // power-up warnings
    read(packet({ makemsg(msgpowerupwarning, { 18 }), makemsg(msgpowerupwarning, { 15 }), makemsg(msgpowerupwarning, { 3 }) }));
    EXPECT_TRUE(printed("\f2quad damage will spawn in 10 seconds!"));
    EXPECT_TRUE(printed("\f2+10 health will spawn in 10 seconds!"));
    EXPECT_TRUE(hooked().heard(58) && hooked().heard(56));
    // a list without a map change before it in the packet changes nothing
    boost->spawned = false;
    read(packet({ makemsg(msgmapitems, { 0, 15, -1 }) }));
    EXPECT_FALSE(boost->spawned);
    // a list that stops short (overread) sets only what it held
    read(std::vector<unsigned char>{ msgmapitems, 0, 15, 1 });
    EXPECT_FALSE(quad->spawned);
}

TEST_F(playmessagetest, minutes_left_and_the_single_player_score)
{
    read(packet({ makemsg(msgminutesleft, { 1 }) }));
    EXPECT_TRUE(printed("\f2time remaining: 1 minute"));
    read(packet({ makemsg(msgminutesleft, { 5 }) }));
    EXPECT_TRUE(printed("\f2time remaining: 5 minutes"));

    fpsactor *me = cl->localactor;
    cl->activemode = modesp;
    cl->currentmap.copy("scoremap");
    realmillis = 100000;
    cl->mapstartreal = 5000;
    me->deaths = 2;
    cl->monsters.remaining = 3;
    cl->monsters.skill = 3;
    me->damagedealt = 80;
    me->damagefired = 100;
    me->attacking = true;
    definealias("bestscore_scoremap", duplicatetext("300"));
    read(packet({ makemsg(msgminutesleft, { 0 }) }));
    EXPECT_TRUE(cl->inintermission);
    EXPECT_FALSE(me->attacking);
    EXPECT_TRUE(cl->scoreboardshown);
    EXPECT_TRUE(printed("\f2player total damage dealt: 80, damage wasted: 20, accuracy(%): 80"));
    EXPECT_TRUE(printed("\f2time taken: 95 seconds"));
    EXPECT_TRUE(printed("\f2time penalty for 2 deaths (1 minute each): 120 seconds"));
    EXPECT_TRUE(printed("\f2time penalty for 3 monsters remaining (10 seconds each): 30 seconds"));
    EXPECT_TRUE(printed("\f2time penalty for lower skill level (20 seconds each): 140 seconds"));
    EXPECT_TRUE(printed("\f2time penalty for missed shots (1 second each %): 20 seconds"));
    EXPECT_TRUE(printed("\f2TOTAL SCORE (time + time penalties): 405 seconds (best so far: 300 seconds)"));
    EXPECT_STREQ(aliasvalue("bestscore_scoremap"), "300");
    // a worse stored score gives way
    definealias("bestscore_scoremap", duplicatetext("500"));
    read(packet({ makemsg(msgminutesleft, { 0 }) }));
    EXPECT_STREQ(aliasvalue("bestscore_scoremap"), "405");
}

TEST_F(playmessagetest, next_map_alias_by_mode)
{
    struct
    {
        int mode;
        const char *alias, *next;
    } cases[] = {
        { modectf, "nextmap_ctf_here", "flagmap" },
        { modecapture, "nextmap_capture_here", "basemap" },
        { modeffa, "nextmap_here", "plainmap" },
    };
    cl->currentmap.copy("here");
    for(auto &c : cases)
    {
        cl->clientcom.sendqueue.clear();
        cl->activemode = cl->pendingmode = c.mode;
        definealias(c.alias, duplicatetext(c.next));
        read(packet({ makemsg(msgchoosenextmap) }));
        auto q = queued(msgloadmap);
        ASSERT_EQ(q.size(), 1u);
        EXPECT_STREQ(q[0].text(0), c.next);
        EXPECT_EQ(q[0].ints[0], c.mode);
    }
    // no alias: the same map again
    cl->clientcom.sendqueue.clear();
    cl->currentmap.copy("lonely");
    read(packet({ makemsg(msgchoosenextmap) }));
    auto q = queued(msgloadmap);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_STREQ(q[0].text(0), "lonely");
}

TEST_F(playmessagetest, map_change_sets_the_items_present_by_mode)
{
    worldentity *shells = addentity(8), *armour = addentity(16), *boost = addentity(15), *quad = addentity(18);
    struct
    {
        int mode, items;
        bool shells, armour, boost, quad;
    } cases[] = {
        { modeffa, 1, true, true, false, false },   { modecapture, 1, false, true, false, false },   // ammunition keeps its state
        { modesp, 1, true, true, true, true },      { modeinstagib, 1, false, false, false, false }, // no items in insta modes
        { modeffa, 0, false, false, false, false }, // the server lists them itself
    };
    for(auto &c : cases)
    {
        for(worldentity *e : cl->entities.ents) e->spawned = false;
        read(packet({ makemsg(msgloadmap, { c.mode, c.items }, { "nosuchmap" }) }));
        EXPECT_EQ(shells->spawned, c.shells) << c.mode;
        EXPECT_EQ(armour->spawned, c.armour) << c.mode;
        EXPECT_EQ(boost->spawned, c.boost) << c.mode;
        EXPECT_EQ(quad->spawned, c.quad) << c.mode;
    }
    // the welcome's list right after the map change sets the named items present
    for(worldentity *e : cl->entities.ents) e->spawned = false;
    read(packet({ makemsg(msgloadmap, { modeffa, 0 }, { "nosuchmap" }), makemsg(msgmapitems, { 3, 18, 9999, 8, -1 }) }));
    EXPECT_TRUE(quad->spawned);
    EXPECT_FALSE(shells->spawned);
}
