// Capture on the server: conversion, holding scores, base ammunition and regeneration, domination,
// and the base lists a client may report.
#include <functional>
#include "matchhelpers.h"

namespace
{
// players alternately "good" and "evil"; base 0 at (100, 100, 0) serving shotgun shells and
// base 1 at (1000, 1000, 0) serving bullets, reported a second into the match
struct capturematch : smallmatch
{
    // Teams are set before the bases are reported: even indices are good, odd ones evil, so with
    // three players good has 0 and 2. The inboxes are cleared last, so message counts in the cases
    // start from zero.
    explicit capturematch(int mode = modecapture, int players = 3) : smallmatch(mode, players)
    {
        for(int i = 0; i < players; i++) (*this)[i]->team.copy(i & 1 ? "evil" : "good");
        // The list is a count, then type, x, y and z for each base. Coordinates travel in
        // sixteenths of a unit: 1600 is 100 and 16000 is 1000.
        send(0, { makemsg(msgbaselist, { 2, 1, 1600, 1600, 0, 2, 16000, 16000, 0 }) });
        net.tick(1000);
        net.clearinboxes();
    }
    // Returns the server's own record, so a write through it changes the running match.
    capturebase &base(int i) { return net.server.capturemode.bases[i]; }
    // Hands a base to a team at once, with no conversion and no message. With capturetime at 0 the
    // time held counts from here, as in the case that expects one unit in stock 15 s later.
    void own(int i, const char *team)
    {
        base(i).owner.copy(team);
        base(i).capturetime = 0;
    }
    int score(const char *team) { return net.server.capturemode.findscore(team).score; }
    // Ticks one second at a time, so that rules worked out each second run n times; a contested
    // base, for example, is expected to report 3 times in 3 seconds.
    void seconds(int n)
    {
        for(int k = 0; k < n; k++) net.tick(1000);
    }
    // Counts what player 1 has received since the inboxes were last cleared, not since the last
    // call.
    int statuses() { return (int)got(1, msgbasestatus).size(); }
};

// One table row. It names a mode but no player count, so each case runs with the three players
// that capturematch takes by default.
struct capturecase
{
    const char *name;
    int mode;
    std::function<void(capturematch &)> run;
};
} // namespace

TEST(capture, rules)
{
    const capturecase cases[] = {
        { "one player takes a neutral base at the seventh second and scores 1, then 1 every 10 s", modecapture,
          [](capturematch &m)
          {
              // 10 units from the centre of base 0, well inside the radius of 64.
              m.moveto(0, 110, 100, 0);
              EXPECT_STREQ(m.base(0).enemy, "good");
              m.seconds(6);
              // One player converts 15 a second: 6 * 15 = 90 is short of the 100 needed, and the
              // seventh second brings 105.
              EXPECT_EQ(m.base(0).converted, 90);
              EXPECT_TRUE(m.base(0).owner.empty());
              m.seconds(1);
              EXPECT_STREQ(m.base(0).owner, "good");
              EXPECT_EQ(m.base(0).owners, 1);
              // Read from player 1's inbox: the other team hears of the points too.
              auto points = m.got(1, msgteampoints);
              ASSERT_EQ(points.size(), 1u);
              EXPECT_STREQ(points[0].text(0), "good");
              EXPECT_EQ(points[0].ints[0], 1);
              // Nine seconds after the capture the score still stands at 1; the tenth second
              // brings the next point.
              m.seconds(9);
              EXPECT_EQ(m.score("good"), 1);
              m.seconds(1);
              EXPECT_EQ(m.score("good"), 2);
          } },
        { "an enemy base needs 200 to turn neutral, then 100; two players convert twice as fast", modecapture,
          [](capturematch &m)
          {
              // Two players convert 30 a second. Six seconds give 180 of the 200 needed and the
              // seventh 210, so the base turns neutral. Three more give 90 of 100, and the fourth
              // gives the base to good.
              m.own(0, "evil");
              m.moveto(0, 100, 110, 0);
              m.moveto(2, 100, 90, 0);
              EXPECT_EQ(m.base(0).enemies, 2);
              m.seconds(6);
              EXPECT_STREQ(m.base(0).owner, "evil");
              m.seconds(1);
              EXPECT_TRUE(m.base(0).owner.empty());
              // The attackers stay on record as the enemy when the base turns neutral, so they go
              // on converting without having to leave and come back.
              EXPECT_STREQ(m.base(0).enemy, "good");
              m.seconds(3);
              EXPECT_TRUE(m.base(0).owner.empty());
              m.seconds(1);
              EXPECT_STREQ(m.base(0).owner, "good");
              EXPECT_EQ(m.base(0).owners, 2);
          } },
        { "a contested base stands still and still reports every second", modecapture,
          [](capturematch &m)
          {
              m.own(0, "evil");
              m.moveto(1, 100, 100, 0);
              m.moveto(0, 100, 100, 0);
              // Drops the reports sent when the two players walked in, so that the 3 counted below
              // come from the three seconds alone.
              m.net.clearinboxes();
              m.seconds(3);
              EXPECT_EQ(m.base(0).converted, 0);
              EXPECT_EQ(m.statuses(), 3);
          } },
        { "the last converter leaving reports; conversion then falls until the enemy is forgotten", modecapture,
          [](capturematch &m)
          {
              m.moveto(0, 100, 100, 0);
              m.seconds(3);
              m.net.clearinboxes();
              // 300 units from the centre and so out of the base. The report comes with the move
              // itself, before a tick, and the 45 from three seconds at 15 are still there.
              m.moveto(0, 400, 100, 0);
              EXPECT_EQ(m.statuses(), 1);
              EXPECT_EQ(m.base(0).converted, 45);
              // Conversion falls as fast as one player raises it: 45 minus 2 * 15 leaves 15. The
              // next second reaches 0, and then the enemy name is cleared as well.
              m.seconds(2);
              EXPECT_EQ(m.base(0).converted, 15);
              EXPECT_STREQ(m.base(0).enemy, "good");
              m.seconds(1);
              EXPECT_TRUE(m.base(0).enemy.empty());
              EXPECT_EQ(m.base(0).converted, 0);
          } },
        { "a converter killed in the base stops converting", modecapture,
          [](capturematch &m)
          {
              m.moveto(0, 100, 100, 0);
              m.seconds(2);
              m.send(0, { makemsg(msgselfkill) });
              m.net.tick(1);
              // The player has not moved out, so it must be the death that takes it off the count.
              EXPECT_EQ(m.base(0).enemies, 0);
          } },
        { "an owned base stocks a unit every 15 s up to 5; a full refill takes nothing", modecapture,
          [](capturematch &m)
          {
              m.own(0, "good");
              m.seconds(15);
              EXPECT_EQ(m.base(0).ammo, 1);
              // 90 s would add six units to the one in stock, which makes 7, but the stock stops
              // at 5.
              m.seconds(90);
              EXPECT_EQ(m.base(0).ammo, 5);
              m.moveto(0, 100, 100, 0);
              // 30 shells count as full, so the request takes nothing from the base and gets no
              // answer.
              m[0]->combat.ammo[gunshotgun] = 30;
              m.send(0, { makemsg(msgrefillammo) });
              EXPECT_EQ(m.base(0).ammo, 5);
              EXPECT_TRUE(m.got(0, msgrefillammo).empty());
              // With 25 shells there is room: one unit leaves the stock and brings the player back
              // to 30.
              m[0]->combat.ammo[gunshotgun] = 25;
              m.send(0, { makemsg(msgrefillammo) });
              EXPECT_EQ(m.base(0).ammo, 4);
              EXPECT_EQ(m[0]->combat.ammo[gunshotgun], 30);
              auto granted = m.got(0, msgrefillammo);
              ASSERT_EQ(granted.size(), 1u);
              EXPECT_EQ(granted[0].ints[0], gunshotgun);
              // an enemy in the base gets nothing from it
              m.moveto(1, 100, 100, 0);
              // The base still holds 4 units, so it is the player's team and not an empty stock
              // that refuses the refill.
              m[1]->combat.ammo[gunshotgun] = 0;
              m.send(1, { makemsg(msgrefillammo) });
              EXPECT_EQ(m[1]->combat.ammo[gunshotgun], 0);
          } },
        { "in regen capture 95 health becomes 100 in a second, with msgbaseheal", modecaptureregen,
          [](capturematch &m)
          {
              m.own(0, "good");
              m.moveto(0, 100, 100, 0);
              m[0]->combat.health = 95;
              m[0]->combat.ammo[gunshotgun] = 0;
              m.seconds(1);
              EXPECT_EQ(m[0]->combat.health, 100);
              EXPECT_EQ(m[0]->combat.armour, 10);
              EXPECT_EQ(m[0]->combat.ammo[gunshotgun], 2);
              auto heal = m.got(0, msgbaseheal);
              ASSERT_EQ(heal.size(), 1u);
              // The message carries the resulting totals and not the gains: health is sent as 100
              // although just 5 were added. Then come armour, the gun and its ammunition.
              const int want[] = { 100, 10, gunshotgun, 2 };
              for(int k = 0; k < 4; k++) EXPECT_EQ(heal[0].ints[k], want[k]);
              m.send(0, { makemsg(msgrefillammo) }); // no refills outside "capture"
              EXPECT_TRUE(m.got(0, msgrefillammo).empty());
          } },
        { "one team owning every base ends the match with 10000", modeinstacapture,
          [](capturematch &m)
          {
              // The map has two bases, so these two calls give evil all of them, and a tick of 1
              // ms is enough for the server to end the match.
              m.own(0, "evil");
              m.own(1, "evil");
              m.net.tick(1);
              EXPECT_EQ(m.score("evil"), 10000);
              EXPECT_EQ(m.net.server.minutesleft, 0);
              auto points = m.got(0, msgteampoints);
              // Guards the back() below. The last message is checked because points may have been
              // sent before the final 10000.
              ASSERT_FALSE(points.empty());
              EXPECT_EQ(points.back().ints[0], 10000);
          } },
        { "insta capture converts at 30 a second", modeinstacapture,
          [](capturematch &m)
          {
              m.moveto(0, 100, 100, 0);
              // 3 * 30 = 90 is short of 100 and the fourth second brings 120, where plain capture
              // needs seven seconds.
              m.seconds(3);
              EXPECT_TRUE(m.base(0).owner.empty());
              m.seconds(1);
              EXPECT_STREQ(m.base(0).owner, "good");
          } },
        { "a team switch in a base moves the player from one side to the other", modecapture,
          [](capturematch &m)
          {
              m.own(0, "good");
              m.moveto(0, 100, 100, 0);
              EXPECT_EQ(m.base(0).owners, 1);
              // The team changes through the hello message while the player stands still, so the
              // server has to move it between the two counts without a position update.
              m.send(0, { makemsg(msgclienthello, {}, { "p0", "evil" }) });
              EXPECT_EQ(m.base(0).owners, 0);
              EXPECT_STREQ(m.base(0).enemy, "evil");
              EXPECT_EQ(m.base(0).enemies, 1);
          } },
    };
    for(const capturecase &c : cases)
    {
        SCOPED_TRACE(c.name);
        capturematch m(c.mode);
        c.run(m);
    }
}

TEST(capture, basereports)
{
    {
        // groups share the first base's random type; 1..6 name a type; the rest draw one
        smallmatch m(modecapture);
        // Six bases with types -1, -2, -1, -2, 3 and 9. The negative ones are groups, so bases 0
        // and 2 share a type, as do 1 and 3. 3 is taken as it is, and 9 lies outside 1..6 and gets
        // a drawn type.
        m.send(0, { makemsg(msgbaselist, { 6, -1, 0, 0, 0, -2, 0, 0, 0, -1, 0, 0, 0, -2, 0, 0, 0, 3, 0, 0, 0, 9, 0, 0, 0 }) });
        // A reference to the live array, so the count checked after the second report is the
        // server's current one.
        const growarray<capturebase> &b = m.net.server.capturemode.bases;
        ASSERT_EQ(b.count, 6);
        EXPECT_EQ(b[0].ammotype, b[2].ammotype);
        EXPECT_EQ(b[1].ammotype, b[3].ammotype);
        EXPECT_EQ(b[0].ammogroup, -1);
        EXPECT_EQ(b[4].ammotype, 3);
        for(const capturebase &x : b)
        {
            EXPECT_GE(x.ammotype, 1);
            EXPECT_LE(x.ammotype, 6);
        }
        // everyone hears the list; a second report changes nothing
        auto list = m.got(1, msgbaselist);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].ints[0], 6);
        m.send(1, { makemsg(msgbaselist, { 1, 1, 0, 0, 0 }) });
        EXPECT_EQ(b.count, 6);
        // a joiner learns the scores and the bases
        m.net.server.capturemode.findscore("good").score = 3;
        int late = m.net.connect(0x0900007f);
        auto points = m.net.received(late, msgteampoints);
        // Just good has a score here, hence a single points message.
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(points[0].ints[0], 3);
        EXPECT_EQ(m.net.received(late, msgbaselist).size(), 1u);
    }
    {
        // 101 bases keep 100; a player already standing in one is counted when the list arrives
        smallmatch m(modecapture);
        m[0]->team.copy("good");
        // The player takes its place before there are any bases. Base 0 of the list below lies at
        // the origin, so the count has to be made when the list arrives.
        m.moveto(0, 0, 0, 0);
        netmessage list = makemsg(msgbaselist, { 101 });
        // The bases lie 1000 units apart along x, so the player stands in base 0 and in no other.
        for(int k = 0; k < 101; k++) list.i(1).i(16 * 1000 * k).i(0).i(0);
        m.send(1, { list });
        ASSERT_EQ(m.net.server.capturemode.bases.count, 100);
        EXPECT_STREQ(m.net.server.capturemode.bases[0].enemy, "good");
    }
    {
        // a count beyond the packet stores nothing and ends the sender; a spectator's list is ignored
        smallmatch m(modecapture, 3);
        m[2]->state = statespectator;
        m.send(2, { makemsg(msgbaselist, { 1, 1, 0, 0, 0 }) });
        // The ignored list leaves the flag set, so a report from somebody else could still be
        // taken.
        EXPECT_TRUE(m.net.server.capturemode.baselistpending);
        // Sent as a raw packet whose count promises more bases than it holds. The server drops the
        // sender and stays as ready for a list as before.
        m.net.packet(m.cn[0], overlongcount(msgbaselist));
        EXPECT_FALSE(m.net.connected(m.cn[0]));
        EXPECT_TRUE(m.net.server.capturemode.baselistpending);
        EXPECT_TRUE(m.net.server.capturemode.bases.empty());
    }
}

TEST(capture, zone)
{
    // The values sit on both sides of each limit. Across, the limit is 64, and (40, 40) is about
    // 56.6 away and so inside. In height the zone runs from -10 to 38, which is 24 either way from
    // 14, the height of a player moved to 0. The last row is the position of a player not yet seen
    // anywhere, which must be in no base.
    const struct
    {
        fvec3 pos;
        bool in;
    } cases[] = {
        { fvec3(64, 0, 14), true },     { fvec3(64.1f, 0, 14), false },
        { fvec3(40, 40, 14), true },    { fvec3(0, 0, 38), true },
        { fvec3(0, 0, 38.5f), false },  { fvec3(0, 0, -10), true },
        { fvec3(0, 0, -10.5f), false }, { fvec3(-1e10f, -1e10f, -1e10f), false },
    };
    for(const auto &c : cases) EXPECT_EQ(baseradius(fvec3(0, 0, 0), c.pos), c.in) << c.pos.x << " " << c.pos.y << " " << c.pos.z;
}
