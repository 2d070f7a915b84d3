// Queued shots, explosions, self-kills and the damage, armour, deaths and frags they lead to.
#include "matchhelpers.h"

TEST(actions, pistolkillsinfourshots)
{
    smallmatch m;
    int b = m.cn[1];
    for(int k = 0; k < 4; k++)
    {
        // The shots lie 500 ms apart by the client's clock, and the match clock moves on by the
        // same 500, so each is applied before the next is sent. Four hits of 25 use up the health
        // of 100.
        m.send(0, { shotmsg(1000 + 500 * k, gunpistol, { { b, 1, 1 } }) });
        m.net.tick(500);
    }
    auto reports = m.got(1, msgdamagereport);
    ASSERT_EQ(reports.size(), 4u);
    const int health[] = { 75, 50, 25, 0 };
    for(int k = 0; k < 4; k++)
    {
        // The report names the victim, then the shooter, then the damage; the fifth field is the
        // health left.
        EXPECT_EQ(reports[k].ints[0], b);
        EXPECT_EQ(reports[k].ints[1], m.cn[0]);
        EXPECT_EQ(reports[k].ints[2], 25);
        EXPECT_EQ(reports[k].ints[4], health[k]);
    }
    auto kills = m.got(0, msgkillnotice);
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_EQ(kills[0].ints[0], b);
    EXPECT_EQ(kills[0].ints[1], m.cn[0]);
    EXPECT_EQ(kills[0].ints[2], 1);
    EXPECT_EQ(m[1]->state, statedead);
    EXPECT_EQ(m[1]->deaths, 1);
    EXPECT_EQ(m[0]->combat.ammo[gunpistol], 36);
    EXPECT_EQ(m[0]->damagedealt, 100);
    EXPECT_FLOAT_EQ(m[0]->effectiveness, 1.0f);
    // the victim sees the shots, the shooter does not; the knock-back goes to the victim only
    EXPECT_EQ(m.got(1, msgshotvisual).size(), 4u);
    EXPECT_TRUE(m.got(0, msgshotvisual).empty());
    EXPECT_EQ(m.got(1, msgknockback).size(), 4u);
    EXPECT_TRUE(m.got(0, msgknockback).empty());
    EXPECT_EQ(m.got(1, msgknockback)[0].ints[2], 100);
}

TEST(actions, futureshotwaitsforthegameclock)
{
    smallmatch m;
    int b = m.cn[1];
    m.send(0, { shotmsg(1000, gunpistol, { { b, 1, 1 } }) }); // syncs: applies at the next frame
    m.net.tick(10);
    ASSERT_EQ(m.got(1, msgdamagereport).size(), 1u);
    // 800 ms later by the client's clock, while the weapon still waits: timed ahead of the match clock
    m.send(0, { shotmsg(1800, gunpistol, { { b, 1, 1 } }), makemsg(msgselfkill) });
    m.net.tick(100);
    EXPECT_EQ(m.got(1, msgdamagereport).size(), 1u);
    // The shot, its hit and the self-kill take one entry each. The queue is worked through in
    // order, so a later action cannot overtake a waiting shot.
    EXPECT_EQ(m[0]->actions.count, 3) << "the self-kill waits behind the shot and its hit";
    // 100 + 700 reaches the 800 ms between the two shots, so the second is due and the self-kill
    // follows it.
    m.net.tick(700);
    EXPECT_EQ(m.got(1, msgdamagereport).size(), 2u);
    EXPECT_EQ(m[0]->actions.count, 0);
    EXPECT_EQ(m[0]->state, statedead);
}

TEST(actions, shotbeforethelastappliedisdropped)
{
    smallmatch m;
    int b = m.cn[1];
    m.send(0, { shotmsg(1000, gunpistol, { { b, 1, 1 } }) });
    m.net.tick(10);
    // timed 600 ms after the first, then one timed 100 ms before that
    m.send(0, { shotmsg(1600, gunpistol, { { b, 1, 1 } }), shotmsg(1500, gunpistol, { { b, 1, 1 } }) });
    m.net.tick(1000);
    // The first shot and the one timed 1600. The one timed 1500 lies before the last applied and
    // does no damage; the empty queue shows that it was removed, not left waiting.
    EXPECT_EQ(m.got(1, msgdamagereport).size(), 2u);
    EXPECT_EQ(m[0]->actions.count, 0);
}

TEST(actions, deadshootersgraceperiod)
{
    // Both sides of the limit: a shot applied 300 ms after the death still counts, at 301 ms it no
    // longer does.
    for(int dead : { 300, 301 })
    {
        smallmatch m;
        int b = m.cn[1];
        m.net.tick(1000);
        m[0]->state = statedead;
        m[0]->lastdeath = m.net.server.gamemillis;
        // One millisecond short of the age under test; the tick after the send supplies it. As the
        // client's first shot, the one timed 5000 sets its clock and applies at the next frame.
        m.net.tick(dead - 1);
        m.send(0, { shotmsg(5000, gunpistol, { { b, 1, 1 } }) });
        m.net.tick(1);
        EXPECT_EQ(m.got(1, msgdamagereport).size(), dead <= 300 ? 1u : 0u) << dead;
    }
}

TEST(actions, ammunitionandthefist)
{
    smallmatch m;
    int b = m.cn[1];
    m[0]->combat.ammo[gunpistol] = 0;
    m.send(0, { shotmsg(1000, gunpistol, { { b, 1, 1 } }) });
    m.net.tick(10);
    EXPECT_TRUE(m.got(1, msgdamagereport).empty()) << "no ammunition, no shot";
    m.send(0, { shotmsg(2000, gunfist, { { b, 1, 1 } }) });
    m.net.tick(10);
    ASSERT_EQ(m.got(1, msgdamagereport).size(), 1u);
    EXPECT_EQ(m.got(1, msgdamagereport)[0].ints[2], 50);
    // The fist hits for 50 and uses up nothing: its count is still 1 after the blow.
    EXPECT_EQ(m[0]->combat.ammo[gunfist], 1);
}

TEST(actions, shotgunrayslimit)
{
    smallmatch m(0, 3);
    m[0]->combat.ammo[gunshotgun] = 5;
    // One shot has 20 rays. The first hit takes 12 of them, for 12 * 10 = 120 damage; the second
    // would bring the sum to 22 and is skipped whole, not cut down to 8.
    m.send(0, { shotmsg(1000, gunshotgun, { { m.cn[1], 1, 12 }, { m.cn[2], 1, 10 } }) });
    m.net.tick(10);
    auto reports = m.got(1, msgdamagereport);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].ints[0], m.cn[1]);
    EXPECT_EQ(reports[0].ints[2], 120);
    // The full 20 * 10 that the shot could have done, not the 120 that landed.
    EXPECT_EQ(m[0]->shotdamage, 200);
}

TEST(actions, stalelifesequenceandmissingtargetskiponlythathit)
{
    smallmatch m(0, 3);
    m[0]->combat.ammo[gunshotgun] = 5;
    // The first hit names life 7 of a player who is in life 1, the second a client that does not
    // exist. Each is passed over by itself, and the valid third still lands.
    m.send(0, { shotmsg(1000, gunshotgun, { { m.cn[1], 7, 5 }, { 99, 1, 5 }, { m.cn[2], 1, 5 } }) });
    m.net.tick(10);
    auto reports = m.got(0, msgdamagereport);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].ints[0], m.cn[2]);
}

TEST(actions, projectilesexplodeonce)
{
    smallmatch m;
    int b = m.cn[1];
    m[0]->combat.ammo[gunrocket] = 15;
    m.send(0, { shotmsg(1000, gunrocket, {}) });
    m.net.tick(10);
    // Both explosions name 1000, the shot that launched the rocket. The first one takes it out of
    // flight, so the second finds nothing.
    m.send(0, { blastmsg(1100, gunrocket, 1000, { { b, 1, 0 } }), blastmsg(1200, gunrocket, 1000, { { b, 1, 0 } }) });
    m.net.tick(1000);
    auto reports = m.got(1, msgdamagereport);
    ASSERT_EQ(reports.size(), 1u) << "the second explosion of one rocket does nothing";
    EXPECT_EQ(reports[0].ints[2], 120);
    // nine rockets in flight: the first eight ids are forgotten
    projectileset set;
    for(int id = 1; id <= 9; id++) set.add(id);
    // The set has room for eight. The ninth id empties it and starts over, hence a count of 1 and
    // not 8.
    EXPECT_EQ(set.count, 1);
    for(int id = 1; id <= 8; id++) EXPECT_FALSE(set.remove(id));
    EXPECT_TRUE(set.remove(9));
}

TEST(actions, blastdistanceandselfdamage)
{
    // The damage fits a factor of 1 - distance / 60: 120 * 20 / 60 = 40 for the rocket at 40, 75 *
    // 40 / 60 = 50 for the grenade at 20. Past 40 there is no hit, marked -1. A player's own
    // rocket does half, 60; an own grenade does its full 75.
    struct
    {
        int gun, distance;
        bool self;
        int damage;
    } cases[] = {
        { gunrocket, 0, false, 120 }, { gunrocket, 40, false, 40 }, { gunrocket, 41, false, -1 },
        { gunrocket, 0, true, 60 },   { gungrenade, 0, true, 75 },  { gungrenade, 20, false, 50 },
    };
    for(auto &c : cases)
    {
        smallmatch m;
        m[0]->combat.ammo[c.gun] = 10;
        // Health well above the largest damage keeps both players alive in each case.
        m[0]->combat.health = m[0]->combat.maxhealth = 500;
        m[1]->combat.health = m[1]->combat.maxhealth = 500;
        int target = c.self ? m.cn[0] : m.cn[1];
        m.send(0, { shotmsg(1000, c.gun, {}) });
        m.net.tick(10);
        m.send(0, { blastmsg(1010, c.gun, 1000, { { target, 1, c.distance } }) });
        m.net.tick(1000);
        auto reports = m.got(0, msgdamagereport);
        if(c.damage < 0)
        {
            EXPECT_TRUE(reports.empty()) << c.distance;
            continue;
        }
        ASSERT_EQ(reports.size(), 1u) << c.gun << " " << c.distance;
        EXPECT_NEAR(reports[0].ints[2], c.damage, 1) << c.gun << " " << c.distance << " " << c.self;
    }
}

TEST(actions, blasthitsonetargetonce)
{
    smallmatch m;
    m[0]->combat.ammo[gungrenade] = 10;
    m.send(0, { shotmsg(1000, gungrenade, {}) });
    m.net.tick(10);
    // One explosion lists the same player twice, at different distances; just one report may come
    // of it.
    m.send(0, { blastmsg(1010, gungrenade, 1000, { { m.cn[1], 1, 10 }, { m.cn[1], 1, 0 } }) });
    m.net.tick(1000);
    EXPECT_EQ(m.got(0, msgdamagereport).size(), 1u);
}

TEST(actions, armourabsorbs)
{
    // Blue takes a quarter of the damage, green half, yellow three quarters, but no more than is
    // left: in the first row a quarter would be 25 and the armour has 10, so it takes 10 and the
    // health falls by 90 to 110.
    struct
    {
        int kind, armour, damage, absorbed;
    } cases[] = {
        { armourblue, 10, 100, 10 },
        { armourblue, 100, 100, 25 },
        { armourgreen, 100, 100, 50 },
        { armouryellow, 200, 100, 75 },
    };
    for(auto &c : cases)
    {
        smallmatch m;
        playerrecord *t = m[1];
        t->combat.armourkind = c.kind;
        t->combat.armour = c.armour;
        t->combat.health = 200;
        const float dir[3] = { 0, 0, 0 };
        // Called directly, past the action queue, so no weapon or timing rule plays a part.
        applydamage(m.net.server, t, m[0], gunpistol, c.damage, dir);
        EXPECT_EQ(t->combat.armour, c.armour - c.absorbed) << c.kind << " " << c.armour;
        EXPECT_EQ(t->combat.health, 200 - (c.damage - c.absorbed)) << c.kind << " " << c.armour;
        EXPECT_TRUE(m.got(1, msgknockback).empty()) << "no direction, no push";
    }
}

TEST(actions, teamkillcostsafrag)
{
    smallmatch m(modeteamplay, 2);
    m[0]->team.copy("good");
    m[1]->team.copy("good");
    // The victim comes before the killer in the arguments: m[0] is the one who scores here.
    recordkill(m.net.server, m[1], m[0]);
    EXPECT_EQ(m[0]->frags, -1);
    EXPECT_EQ(m[0]->teamkills, 1);
    EXPECT_FLOAT_EQ(m[0]->effectiveness, 0);
    m[1]->team.copy("evil");
    recordkill(m.net.server, m[1], m[0]);
    // The kill of an enemy adds one to the -1 from before; the team kill stays on record.
    EXPECT_EQ(m[0]->frags, 0);
    EXPECT_EQ(m[0]->teamkills, 1);
}

TEST(actions, selfkill)
{
    smallmatch m;
    m[0]->state = statedead;
    m.send(0, { makemsg(msgselfkill) });
    m.net.tick(10);
    EXPECT_TRUE(m.got(1, msgkillnotice).empty()) << "a dead player cannot kill itself";
    m[0]->state = statealive;
    // Puts a byte in, so that the empty buffer checked below proves that death clears it.
    m[0]->motionbytes.append(1);
    m.send(0, { makemsg(msgselfkill) });
    m.net.tick(10);
    auto kills = m.got(1, msgkillnotice);
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_EQ(kills[0].ints[0], m.cn[0]);
    EXPECT_EQ(kills[0].ints[1], m.cn[0]);
    // A self-kill costs a frag: from 0 to -1.
    EXPECT_EQ(kills[0].ints[2], -1);
    playerrecord *p = m[0];
    EXPECT_EQ(p->state, statedead);
    // The combat values are reset at death already, not at the next spawn: health is full again
    // while the state is dead.
    EXPECT_EQ(p->combat.health, p->combat.maxhealth);
    EXPECT_EQ(p->combat.ammo[gunpistol], 0);
    EXPECT_EQ(p->lastspawn, -1);
    EXPECT_TRUE(p->motionbytes.empty());
    // and it may ask for a new life
    m.send(0, { makemsg(msgrespawnrequest) });
    // No tick lies between the request and the check: the answer does not wait for a frame as the
    // queued actions do.
    EXPECT_EQ(m.got(0, msgspawnloadout).size(), 1u);
}

TEST(actions, queuelimitandspectators)
{
    smallmatch m;
    m.net.server.minutesleft = 0; // nothing is applied while the match is over
    for(int k = 0; k < 110; k++) m.send(0, { makemsg(msgitemgrab, { k }) });
    // The queue takes entries 0 to 100. Later ones are turned away and nothing older is pushed
    // out, so entry 100 still holds item 100.
    EXPECT_EQ(m[0]->actions.count, 101);
    EXPECT_EQ(m[0]->actions[100].grab.item, 100);
    m[1]->state = statespectator;
    m.send(1, { makemsg(msgselfkill) });
    // A spectator's action does not even enter the queue.
    EXPECT_EQ(m[1]->actions.count, 0);
}

TEST(actions, hitcountsboundedbythepacket)
{
    smallmatch m;
    // a shot claiming a million hits in a short packet: read to its end and the sender dropped
    std::vector<unsigned char> bytes = upmsgs({ shotmsg(1000, gunpistol, {}) });
    // The shot has no hits, so its last byte is the hit count of 0. It is removed and a count of
    // 1000000 put in its place, with just six bytes behind it.
    bytes.pop_back();
    unsigned char buf[8];
    bytecursor c(buf, sizeof(buf));
    writepackedint(c, 1000000);
    bytes.insert(bytes.end(), buf, buf + c.position);
    for(int k = 0; k < 6; k++) bytes.push_back(0);
    m.net.packet(m.cn[0], bytes);
    EXPECT_FALSE(m.net.connected(m.cn[0]));
    EXPECT_EQ(m.net.records[m.cn[0]].dropreason, dropendofpacket);
}

TEST(actions, quadcountsdownandquadruples)
{
    smallmatch m;
    m[0]->combat.quadleft = 1000;
    m.send(0, { shotmsg(1000, gunpistol, { { m.cn[1], 1, 1 } }) });
    m.net.tick(10);
    ASSERT_EQ(m.got(1, msgdamagereport).size(), 1u);
    // 25 * 4 with the quad running.
    EXPECT_EQ(m.got(1, msgdamagereport)[0].ints[2], 100);
    EXPECT_EQ(m[0]->combat.quadleft, 990);
    m.net.tick(2000);
    // 2000 ms pass with 990 left: the counter stops at 0 and does not go negative.
    EXPECT_EQ(m[0]->combat.quadleft, 0);
}
