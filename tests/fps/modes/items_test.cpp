// The server's item list: the first report of a map, grants with their caps, respawn times.
#include "matchhelpers.h"

namespace
{
// Turns index and type pairs into one item report and adds the -1 that ends the list, so callers
// write just the pairs: { 0, 8, 1, 14 } means item 0 of type 8 and item 1 of type 14.
netmessage items(std::initializer_list<int> pairs)
{
    netmessage m = makemsg(msgmapitems, pairs);
    m.i(-1);
    return m;
}
} // namespace

TEST(items, onlythefirstreportcounts)
{
    smallmatch m;
    m.send(0, { items({ 0, 8, 1, 14 }) });
    // The first report cleared itemlistpending, so this longer one from another player changes
    // neither the count nor the types.
    m.send(1, { items({ 0, 9, 1, 9, 2, 9 }) });
    ASSERT_EQ(m.net.server.serveritems.count, 2);
    EXPECT_EQ(m.net.server.serveritems[0].type, 8);
    EXPECT_EQ(m.net.server.serveritems[1].type, 14);
    EXPECT_FALSE(m.net.server.itemlistpending);
}

TEST(items, gapsfilledbythenextreportedtype)
{
    smallmatch m;
    // Index 3 makes entries 0 to 3 with type 9, then index 7 makes entries 4 to 7 with type 14.
    // The entries in between exist so that indices line up with the map, but they are not present
    // and cannot be taken.
    m.send(0, { items({ 3, 9, 7, 14 }) });
    const growarray<serveritem> &list = m.net.server.serveritems;
    ASSERT_EQ(list.count, 8);
    for(int i = 0; i < 8; i++)
    {
        EXPECT_EQ(list[i].type, i <= 3 ? 9 : 14) << i;
        EXPECT_EQ(list[i].present, i == 3 || i == 7) << i;
    }
}

TEST(items, reportsoutsidethelimitsskipped)
{
    smallmatch m;
    // Read pair by pair: index 2 creates entries 0 to 2 of type 8, the two huge indices are
    // skipped, and types 7 and 19 fall just outside the pick-up range of 8 to 18. The last pair
    // marks entry 1 present, yet that entry keeps type 8 from when it was created, not 12.
    m.send(0, { items({ 2, 8, maxserveritems, 8, 2000000000, 9, 1, 7, 0, 19, 1, 12 }) });
    const growarray<serveritem> &list = m.net.server.serveritems;
    ASSERT_EQ(list.count, 3) << "huge indices and non-pick-up types leave no trace";
    EXPECT_TRUE(list[2].present);
    EXPECT_EQ(list[1].type, 8) << "an entry keeps the type it was made with";
    EXPECT_TRUE(list[1].present);
    EXPECT_FALSE(list[0].present);
    EXPECT_TRUE(m.net.connected(m.cn[0]));
}

TEST(items, spectatorreportignored)
{
    smallmatch m;
    // A spectator's report must leave the list pending, so that a player who is in the match can
    // still supply it.
    m[0]->state = statespectator;
    m.send(0, { items({ 0, 8 }), makemsg(msgchat, {}, { "after" }) });
    EXPECT_TRUE(m.net.server.serveritems.empty());
    EXPECT_TRUE(m.net.server.itemlistpending);
}

TEST(items, quadfirstappearsafterfortyseconds)
{
    smallmatch m;
    m.send(0, { items({ 0, 18 }) });
    // The first delay is drawn in whole seconds from 40 to 79. No frame runs between the match
    // start and this report, which is why the countdown can be compared with gamemillis directly
    // further down.
    int countdown = m.net.server.serveritems[0].countdown;
    EXPECT_GE(countdown, 40000);
    EXPECT_LE(countdown, 79000);
    EXPECT_EQ(countdown % 1000, 0);
    EXPECT_FALSE(m.net.server.serveritems[0].present);
    int warnedat = -1, appearedat = -1;
    // 80 seconds of frames outlast the longest countdown of 79000. The messages stay in the inbox,
    // so the first frame that finds one gives its time to within 100 ms.
    for(int t = 0; t < 80000 && appearedat < 0; t += 100)
    {
        m.net.tick(100);
        if(warnedat < 0 && !m.got(0, msgpowerupwarning).empty()) warnedat = m.net.server.gamemillis;
        if(!m.got(0, msgitemappears).empty()) appearedat = m.net.server.gamemillis;
    }
    ASSERT_GT(appearedat, 0);
    EXPECT_GE(appearedat, countdown);
    EXPECT_LT(appearedat, countdown + 100);
    // Both moments fall on whole seconds and the frames are 100 ms long, so the two are rounded
    // alike and the difference is exact.
    EXPECT_EQ(appearedat - warnedat, 10000);
    EXPECT_EQ(m.got(0, msgpowerupwarning).size(), 1u);
    // The warning carries the item's type, not its index in the list, which is 0 here.
    EXPECT_EQ(m.got(0, msgpowerupwarning)[0].ints[0], 18);
    EXPECT_TRUE(m.net.server.serveritems[0].present);
}

TEST(items, respawnfollowstheplayercount)
{
    // One player count from each band: up to two, three or four, and five or more. Types 8 and 14
    // come back faster as the match fills, while type 16 keeps its 20 seconds.
    for(int players : { 2, 3, 5 })
    {
        smallmatch m(0, players);
        EXPECT_EQ(itemrespawndelay(m.net.server, 8), players <= 2 ? 16000 : players <= 4 ? 12000 : 8000) << players;
        EXPECT_EQ(itemrespawndelay(m.net.server, 14), players <= 2 ? 20000 : players <= 4 ? 15000 : 10000) << players;
        EXPECT_EQ(itemrespawndelay(m.net.server, 16), 20000);
        EXPECT_EQ(itemrespawndelay(m.net.server, 3), 0);
        m.send(0, { items({ 0, 8 }) });
        // Starting from zero makes the ammunition after the grab equal to what a single pick-up
        // grants.
        m[0]->combat.ammo[gunshotgun] = 0;
        m.send(0, { makemsg(msgitemgrab, { 0 }) });
        // A grab is queued when its packet arrives and applied by the next frame, so nothing is
        // taken before this tick.
        m.net.tick(10);
        ASSERT_EQ(m.got(1, msgitemtaken).size(), 1u) << players;
        EXPECT_EQ(m[0]->combat.ammo[gunshotgun], 10);
        int wait = players <= 2 ? 16000 : players <= 4 ? 12000 : 8000;
        // The frame that applied the grab counts towards the delay. For 16000 that is 10 + 15980 =
        // 15990, still too early, and the next 10 ms reach 16000 exactly.
        m.net.tick(wait - 20);
        EXPECT_TRUE(m.got(1, msgitemappears).empty()) << players;
        m.net.tick(10);
        EXPECT_EQ(m.got(1, msgitemappears).size(), 1u) << players;
    }
    // In single player the delay is INT_MAX, so a taken item does not come back in any real match.
    smallmatch sp(modesp, 1);
    EXPECT_EQ(itemrespawndelay(sp.net.server, 8), INT_MAX);
}

TEST(items, whocantakewhat)
{
    combatstate cs;
    applyspawnloadout(cs, 0);
    EXPECT_FALSE(canpickup(cs, 14)) << "full health";
    cs.health = 90;
    EXPECT_TRUE(canpickup(cs, 14));
    takepickup(cs, 14);
    EXPECT_EQ(cs.health, 100);
    EXPECT_TRUE(canpickup(cs, 15));
    // Type 15 raises the maximum and the current health together, but the maximum stops at 1000:
    // 995 gains just 5 while health goes from 100 to 110. At that maximum the item is refused even
    // though health is far below it.
    cs.maxhealth = 995;
    takepickup(cs, 15);
    EXPECT_EQ(cs.maxhealth, 1000);
    EXPECT_EQ(cs.health, 110);
    EXPECT_FALSE(canpickup(cs, 15));
    // Yellow armour at 100 blocks the green type 16. One point less is enough to allow it, and the
    // pick-up then replaces both the kind and the amount, so 99 yellow becomes 100 green.
    cs.armourkind = armouryellow;
    cs.armour = 100;
    EXPECT_FALSE(canpickup(cs, 16));
    cs.armour = 99;
    EXPECT_TRUE(canpickup(cs, 16));
    takepickup(cs, 16);
    EXPECT_EQ(cs.armour, 100);
    EXPECT_EQ(cs.armourkind, armourgreen);
    EXPECT_FALSE(canpickup(cs, 16));
    EXPECT_TRUE(canpickup(cs, 17));
    cs.ammo[gunpistol] = 120;
    EXPECT_FALSE(canpickup(cs, 13));
    // Quad time adds up but is cut at 30000, and at that cap another one is refused.
    cs.quadleft = 25000;
    takepickup(cs, 18);
    EXPECT_EQ(cs.quadleft, 30000);
    EXPECT_FALSE(canpickup(cs, 18));
    // Types 7 and 19 are the neighbours of the valid range on either side.
    EXPECT_FALSE(canpickup(cs, 7));
    EXPECT_FALSE(canpickup(cs, 19));
}

TEST(items, twograbsinoneframe)
{
    smallmatch m;
    m.send(0, { items({ 0, 9 }) });
    m.send(0, { makemsg(msgitemgrab, { 0 }) });
    // Player 0's grab was queued first and wins, so the same item is gone for player 1 within the
    // same frame. Index 5 lies past the list and -1 before it; both must be ignored without any
    // reply.
    m.send(1, { makemsg(msgitemgrab, { 0 }), makemsg(msgitemgrab, { 5 }), makemsg(msgitemgrab, { -1 }) });
    m.net.tick(10);
    auto taken = m.got(1, msgitemtaken);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].ints[0], 0);
    EXPECT_EQ(taken[0].ints[1], m.cn[0]);
}

// with its own copy of the map the server knows where items lie: a remote grab from afar is refused
TEST(items, grabsfromafarrefusedwhenthemapfileagrees)
{
    // The item lies at x 500 and just the player's x varies, so feetx - 500 is the distance: 0,
    // 110 and 400 units.
    const struct
    {
        const char *what;
        float feetx;
        int reportedtype;
        bool taken;
    } cases[] = {
        { "standing on it", 500, 8, true },
        { "just inside the reach", 500 + 110, 8, true },
        { "across the hall", 900, 8, false },
        { "a report that differs from the file turns the check off", 900, 9, true },
    };
    for(const auto &c : cases)
    {
        smallmatch m;
        mapentityspot spot = { fvec3(500, 500, 512), 8 };
        m.net.server.itemspots.setcount(0);
        m.net.server.itemspots.append(spot);
        // The flag has to be set before the report is sent, because the comparison made on that
        // report is what can turn the check off again.
        m.net.server.checkitemspots = true;
        m.send(0, { items({ 0, c.reportedtype }) });
        // Both weapons are emptied so that full ammunition cannot be the reason for a refusal,
        // whichever type the case reports.
        m[0]->combat.ammo[gunshotgun] = 0;
        m[0]->combat.ammo[gunchaingun] = 0;
        m.moveto(0, c.feetx, 500, 512);
        m.send(0, { makemsg(msgitemgrab, { 0 }) });
        m.net.tick(10);
        EXPECT_EQ(m.got(1, msgitemtaken).size(), c.taken ? 1u : 0u) << c.what;
    }
    // the in-process client is not checked: its world is the map
    smallmatch local(0, 1);
    // This client never sends a position, yet its grab must succeed. The result is read from the
    // inbox of the remote player, who was already in the match.
    int me = local.net.connectlocal();
    local.net.packet(me, upmsgs({ makemsg(msgclienthello, {}, { "me", "" }) }));
    local.confirm(me);
    local.net.server.itemspots.setcount(0);
    local.net.server.itemspots.append(mapentityspot{ fvec3(500, 500, 512), 8 });
    local.net.server.checkitemspots = true;
    local.net.packet(me, upmsgs({ items({ 0, 8 }) }));
    rec(local.net, me)->combat.ammo[gunshotgun] = 0;
    local.net.packet(me, upmsgs({ makemsg(msgitemgrab, { 0 }) }));
    local.net.tick(10);
    EXPECT_EQ(local.net.received(local.cn[0], msgitemtaken).size(), 1u);
}

// the server's copy of the map can be older than the players' map: the check holds only while the report
// and the copy list the same items, both ways, and a grab that comes before the motion that brought the
// player to the item is tried again at that motion
TEST(items, anoutdatedcopyneverrefuseshonestgrabs)
{
    const struct
    {
        const char *what;
        int mode;
        std::vector<mapentityspot> copy;
        std::vector<int> report;
        int grabbed, grabtype;
        bool taken;
    } cases[] = {
        { "the players' map lost an item the copy has",
          0,
          { { fvec3(500, 500, 512), 8 }, { fvec3(500, 500, 512), 9 }, { fvec3(500, 500, 512), 10 } },
          { 0, 8, 2, 10 },
          0,
          8,
          true },
        { "the copy has one more item at its end",
          0,
          { { fvec3(500, 500, 512), 8 }, { fvec3(500, 500, 512), 9 } },
          { 0, 8 },
          0,
          8,
          true },
        { "both list the same items: the check holds",
          0,
          { { fvec3(500, 500, 512), 8 }, { fvec3(500, 500, 512), 9 } },
          { 0, 8, 1, 9 },
          0,
          8,
          false },
        { "the capture modes list no ammunition: the check holds",
          modecapture,
          { { fvec3(500, 500, 512), 8 }, { fvec3(500, 500, 512), 14 } },
          { 1, 14 },
          1,
          14,
          false },
    };
    // Every grab here is made 400 units from the item, so it succeeds only if the report switched
    // the check off. An item missing from either list does that, except ammunition in a capture
    // mode, where the report leaves it out by rule.
    for(const auto &c : cases)
    {
        smallmatch m(c.mode);
        m.net.server.itemspots.setcount(0);
        for(const mapentityspot &spot : c.copy) m.net.server.itemspots.append(spot);
        m.net.server.checkitemspots = true;
        std::vector<int> report = c.report;
        report.push_back(-1);
        netmessage list = makemsg(msgmapitems);
        for(int v : report) list.i(v);
        m.send(0, { list });
        // Low ammunition and health make both type 8 and type 14 acceptable, leaving distance as
        // the one thing that can refuse the grab.
        m[0]->combat.ammo[gunshotgun] = 0;
        m[0]->combat.health = 50;
        m.moveto(0, 900, 500, 512);
        m.send(0, { makemsg(msgitemgrab, { c.grabbed }) });
        m.net.tick(10);
        EXPECT_EQ(m.got(1, msgitemtaken).size(), c.taken ? 1u : 0u) << c.what;
    }

    // the grab before the motion: taken at the motion that stands on the item; a grab from afar is tried
    // once only, so motion elsewhere and then onto the item takes nothing
    for(bool nearnext : { true, false })
    {
        smallmatch m;
        m.net.server.itemspots.setcount(0);
        m.net.server.itemspots.append(mapentityspot{ fvec3(500, 500, 512), 8 });
        m.net.server.checkitemspots = true;
        m.send(0, { items({ 0, 8 }) });
        m[0]->combat.ammo[gunshotgun] = 0;
        m.moveto(0, 900, 500, 512);
        m.send(0, { makemsg(msgitemgrab, { 0 }) });
        m.net.tick(10);
        EXPECT_TRUE(m.got(1, msgitemtaken).empty());
        // This step to 905 uses up the single retry of the remembered grab, so reaching the item
        // afterwards takes nothing. Without it, the move to 500 is the next motion and the retry
        // succeeds.
        if(!nearnext) m.moveto(0, 905, 500, 512);
        m.moveto(0, 500, 500, 512);
        m.net.tick(10);
        EXPECT_EQ(m.got(1, msgitemtaken).size(), nearnext ? 1u : 0u) << nearnext;
    }
}

TEST(items, deadgrabbersgraceperiod)
{
    for(int dead : { 300, 301 })
    {
        smallmatch m;
        m.send(0, { items({ 0, 9 }) });
        m.net.tick(1000);
        m[0]->state = statedead;
        m[0]->lastdeath = m.net.server.gamemillis;
        // The grab is applied one frame later, so dead - 1 plus 1 gives exactly 300 or 301 ms
        // since death. The grace period includes 300.
        m.net.tick(dead - 1);
        m.send(0, { makemsg(msgitemgrab, { 0 }) });
        m.net.tick(1);
        EXPECT_EQ(m.got(0, msgitemtaken).size(), dead <= 300 ? 1u : 0u) << dead;
    }
}

TEST(items, blankmapemptiesthelist)
{
    smallmatch m(modecoopedit, 1);
    m.send(0, { items({ 0, 9 }) });
    ASSERT_EQ(m.net.server.serveritems.count, 1);
    // A blank map has no items to report, so the list is emptied without being opened for a new
    // report.
    m.send(0, { makemsg(msgblankmap, { 10 }) });
    EXPECT_TRUE(m.net.server.serveritems.empty());
    EXPECT_FALSE(m.net.server.itemlistpending);
}
