// Capture the flag on the server: touches, captures, drops and returns, the score limit, teams,
// the welcome layout and the reports a client may send.
#include <functional>
#include "matchhelpers.h"

namespace
{
// "good" p0 and "evil" p1 in ctf, the good flag 0 at (100, 100, 0) and the evil flag 1 at (500, 100, 0)
struct ctfmatch : smallmatch
{
    // Even indices are good, odd ones evil. The layout is a count, then team (1 good, 2 evil), x,
    // y and z for each flag, in sixteenths of a unit: 8000 is 500. Clearing the inboxes lets the
    // message counts start from zero.
    explicit ctfmatch(int players = 2) : smallmatch(modectf, players)
    {
        for(int i = 0; i < players; i++) (*this)[i]->team.copy(i & 1 ? "evil" : "good");
        send(0, { makemsg(msgflaglayout, { 2, 1, 1600, 1600, 0, 2, 8000, 1600, 0 }) });
        net.tick(1000);
        net.clearinboxes();
    }
    ctfservmode &rules() { return net.server.ctfmode; }
    // Returns the server's own flag, so a case can also put it into a state by writing to it.
    ctfflag &flag(int i) { return rules().flags[i]; }
    // p0 walks to the evil flag and takes it
    void steal()
    {
        moveto(0, 500, 100, 0);
        send(0, { makemsg(msgflaggrab, { 1 }) });
    }
    // Counts what p1 has received since the last clearing, so a value read twice includes the
    // earlier messages.
    int count(int type) { return (int)got(1, type).size(); }
};

// One table row. With neither mode nor player count, each case gets the default ctfmatch of one
// player a side.
struct ctfcase
{
    const char *name;
    std::function<void(ctfmatch &)> run;
};
} // namespace

TEST(ctf, rules)
{
    const ctfcase cases[] = {
        { "a carrier killed at T drops the flag where it was last seen; home at T + 10000",
          [](ctfmatch &m)
          {
              m.steal();
              // If the flag was not taken, the rest of the case would have nothing to drop.
              ASSERT_EQ(m.flag(1).carrier, m.cn[0]);
              m.moveto(0, 300, 120, 8);
              m.send(0, { makemsg(msgselfkill) });
              m.net.tick(1);
              // T is the server time of the frame that handled the death. 9998 + 1 ms reaches T +
              // 9999 with the flag still on the ground, and one more makes it 10000 and sends it
              // home.
              int t = m.net.server.lastmillis;
              auto drop = m.got(1, msgflagonground);
              ASSERT_EQ(drop.size(), 1u);
              EXPECT_EQ(drop[0].ints[1], 1);
              // Index 1 is the flag, 2 the x and 4 the z of the drop, in sixteenths. The height is
              // 22 because a player moved to 8 has its position 14 above that.
              EXPECT_EQ(drop[0].ints[2], 300 * 16);
              EXPECT_EQ(drop[0].ints[4], 22 * 16);
              EXPECT_TRUE(m.flag(1).dropped());
              m.net.tick(9998);
              EXPECT_EQ(m.count(msgflagrespawn), 0);
              m.net.tick(1);
              EXPECT_EQ(m.net.server.lastmillis, t + 9999);
              EXPECT_EQ(m.count(msgflagrespawn), 0);
              m.net.tick(1);
              ASSERT_EQ(m.count(msgflagrespawn), 1);
              EXPECT_TRUE(m.flag(1).athome());
          } },
        { "a good player returns the dropped good flag; at home it does nothing",
          [](ctfmatch &m)
          {
              m.moveto(0, 100, 100, 0);
              // p0 touches its own flag at home, which must bring neither a return nor a grab.
              m.send(0, { makemsg(msgflaggrab, { 0 }) });
              EXPECT_EQ(m.count(msgflaghome) + m.count(msgflaggrab), 0);
              // evil p1 steals the good flag and dies beside it
              m.moveto(1, 100, 100, 0);
              m.send(1, { makemsg(msgflaggrab, { 0 }) });
              ASSERT_EQ(m.flag(0).carrier, m.cn[1]);
              // p1 dies where the good flag stands and where p0 already is, so p0 can send the
              // same touch as before without moving. This time the flag is dropped and the touch
              // returns it.
              m.send(1, { makemsg(msgselfkill) });
              m.net.tick(1);
              ASSERT_TRUE(m.flag(0).dropped());
              m.send(0, { makemsg(msgflaggrab, { 0 }) });
              auto home = m.got(1, msgflaghome);
              ASSERT_EQ(home.size(), 1u);
              EXPECT_EQ(home[0].ints[0], m.cn[0]);
              EXPECT_TRUE(m.flag(0).athome());
          } },
        { "a carrier cannot take a second flag",
          [](ctfmatch &m)
          {
              // An accepted layout of 0 flags would leave nothing to steal below.
              m.send(0, { makemsg(msgflaglayout, { 0 }) }); // a later layout changes nothing
              m.rules().flags.add() = m.flag(1);            // a second evil flag at the same spot
              m.steal();
              m.send(0, { makemsg(msgflaggrab, { 2 }) });
              // The one grab counted is the first flag. The second touch is close enough too, so
              // what stops it is the flag already carried.
              EXPECT_EQ(m.count(msgflaggrab), 1);
              EXPECT_EQ(m.flag(2).carrier, -1);
          } },
        { "a capture needs the own flag at home",
          [](ctfmatch &m)
          {
              // Each side ends up holding the other's flag, so p0 reaches home with the evil flag
              // while its own is away and must not score.
              m.steal();
              m.moveto(1, 100, 100, 0);
              m.send(1, { makemsg(msgflaggrab, { 0 }) }); // evil holds the good flag
              m.moveto(0, 100, 100, 0);
              EXPECT_EQ(m.count(msgflagcapture), 0);
              m.send(1, { makemsg(msgselfkill) });
              m.net.tick(1); // now it lies dropped
              m.moveto(0, 101, 100, 0);
              EXPECT_EQ(m.count(msgflagcapture), 0);
              m.send(0, { makemsg(msgflaggrab, { 0 }) }); // returned: the next step home scores
              m.moveto(0, 100, 104, 0);
              auto cap = m.got(1, msgflagcapture);
              ASSERT_EQ(cap.size(), 1u);
              // The integers name the carrier, the flag brought in (1), the home flag it was
              // brought to (0) and the score (1).
              EXPECT_EQ(cap[0].ints[0], m.cn[0]);
              EXPECT_EQ(cap[0].ints[1], 1);
              EXPECT_EQ(cap[0].ints[2], 0);
              EXPECT_EQ(cap[0].ints[3], 1);
              EXPECT_TRUE(m.flag(1).athome());
          } },
        { "the tenth point ends the match at once",
          [](ctfmatch &m)
          {
              for(int k = 1; k <= 10; k++)
              {
                  // The time left has to stay at 10 up to the last capture, which shows that no
                  // earlier point ends the match.
                  EXPECT_EQ(m.net.server.minutesleft, 10) << "before point " << k;
                  // A capture sends the evil flag straight home, so it can be stolen again in the
                  // next pass without a wait or a tick.
                  m.steal();
                  m.moveto(0, 100, 100, 0);
              }
              // The score is kept on the capturing team's own flag, here flag 0; teamscore takes
              // the team number, 1 for good.
              EXPECT_EQ(m.flag(0).score, 10);
              EXPECT_EQ(m.rules().teamscore(1), 10);
              EXPECT_EQ(m.net.server.minutesleft, 0);
              auto left = m.got(1, msgminutesleft);
              // One message in all, so the ten captures announced the end once.
              ASSERT_EQ(left.size(), 1u);
              EXPECT_EQ(left[0].ints[0], 0);
              // No tick runs between the tenth capture and this check, so gamemillis is still the
              // time of that capture and the intermission is exactly 10000 ms long.
              EXPECT_EQ(m.net.server.intermissionend, m.net.server.gamemillis + 10000);
          } },
        { "only \"good\" and \"evil\" may be chosen",
          [](ctfmatch &m)
          {
              m.send(1, { makemsg(msgclienthello, {}, { "p1", "blue" }) });
              // The refused name is not just ignored: the player is sent the team it really has,
              // so both sides agree. The check takes whichever team that is.
              EXPECT_STRNE(m[1]->team, "blue");
              auto assigned = m.got(1, msgteamassign);
              ASSERT_EQ(assigned.size(), 1u);
              EXPECT_STREQ(assigned[0].text(0), m[1]->team);
              m.send(1, { makemsg(msgclienthello, {}, { "p1", "good" }) });
              EXPECT_STREQ(m[1]->team, "good");
          } },
        { "a disconnecting carrier drops its flag",
          [](ctfmatch &m)
          {
              m.steal();
              // No death and no tick is involved: the drop alone has to put the flag on the ground
              // at the carrier's last position, x 500 and height 0 + 14.
              m.net.drop(m.cn[0], dropnormal);
              auto drop = m.got(1, msgflagonground);
              ASSERT_EQ(drop.size(), 1u);
              EXPECT_EQ(drop[0].ints[2], 500 * 16);
              EXPECT_EQ(drop[0].ints[4], 14 * 16);
          } },
        { "a touch from far away is ignored",
          [](ctfmatch &m)
          {
              m.moveto(0, 400, 100, 0); // 100 short of the evil flag
              m.send(0, { makemsg(msgflaggrab, { 1 }) });
              // Right above the flag but 200 up, so a check of the distance across alone would let
              // this one pass.
              m.moveto(0, 500, 100, 200); // above it
              m.send(0, { makemsg(msgflaggrab, { 1 }) });
              EXPECT_EQ(m.count(msgflaggrab), 0);
              // 40 units short of the flag is still accepted, where 100 was too far.
              m.moveto(0, 460, 100, 0); // within the touch and the lag margin
              m.send(0, { makemsg(msgflaggrab, { 1 }) });
              EXPECT_EQ(m.count(msgflaggrab), 1);
          } },
        { "a carrier that was never seen anywhere sends its flag home",
          [](ctfmatch &m)
          {
              // The carrier is set by hand, because a real grab needs a known position. With the
              // position at -1e10 there is no place to drop the flag, so it goes home at once with
              // msgflagrespawn and skips the wait on the ground.
              m.flag(1).carrier = m.cn[0];
              m[0]->position = fvec3(-1e10f, -1e10f, -1e10f);
              m.send(0, { makemsg(msgselfkill) });
              m.net.tick(1);
              EXPECT_EQ(m.count(msgflagonground), 0);
              auto home = m.got(1, msgflagrespawn);
              ASSERT_EQ(home.size(), 1u);
              EXPECT_EQ(home[0].ints[0], 1);
              EXPECT_TRUE(m.flag(1).athome());
          } },
        { "spectators, the dead and the teamless touch nothing",
          [](ctfmatch &m)
          {
              // p0 stands on the evil flag throughout, so distance can't be the reason for a
              // refusal. Team and state are then spoiled one at a time and put right again before
              // the next try.
              m.moveto(0, 500, 100, 0);
              m[0]->team.copy("");
              m.send(0, { makemsg(msgflaggrab, { 1 }) });
              m[0]->team.copy("good");
              m[0]->state = statedead;
              m.send(0, { makemsg(msgflaggrab, { 1 }) });
              m[0]->state = statespectator;
              m.send(0, { makemsg(msgflaggrab, { 1 }), makemsg(msgflaggrab, { -1 }), makemsg(msgflaggrab, { 7 }) });
              m[0]->state = statealive;
              // Now p0 is alive and on a team, so the index itself must be refused: -1 and 7 lie
              // outside the two flags.
              m.send(0, { makemsg(msgflaggrab, { -1 }), makemsg(msgflaggrab, { 7 }) });
              EXPECT_EQ(m.count(msgflaggrab), 0);
              // A wrong index is ignored without dropping the sender, unlike the overlong count in
              // the layout test below.
              EXPECT_TRUE(m.net.connected(m.cn[0]));
          } },
    };
    for(const ctfcase &c : cases)
    {
        SCOPED_TRACE(c.name);
        ctfmatch m;
        c.run(m);
    }
}

TEST(ctf, layoutreports)
{
    {
        // 101 flags keep the first 100; the welcome lists them with the carried, home and dropped forms
        smallmatch m(modectf);
        netmessage layout = makemsg(msgflaglayout, { 101 });
        // Teams alternate between 1 and 2, and flag k lies at x = k, so flag 99, the last one
        // kept, must be at 99.
        for(int k = 0; k < 101; k++) layout.i(1 + (k & 1)).i(16 * k).i(0).i(0);
        m.send(0, { layout });
        ASSERT_EQ(m.net.server.ctfmode.flags.count, 100);
        EXPECT_FLOAT_EQ(m.net.server.ctfmode.flags[99].homepos.x, 99.0f);
        // Flag 0 is given a carrier and flag 1 a drop time and place, while flag 2 stays at home,
        // so that the first three entries of the welcome show one form each.
        m.net.server.ctfmode.flags[0].carrier = m.cn[1];
        m.net.server.ctfmode.flags[1].droptime = 5;
        m.net.server.ctfmode.flags[1].droppos = fvec3(1, 2, 3);
        int late = m.net.connect(0x0900007f);
        auto welcome = m.net.received(late, msgflaglayout);
        ASSERT_EQ(welcome.size(), 1u);
        const growarray<int> &f = welcome[0].ints;
        ASSERT_EQ(f[0], 100);
        // After the count each flag takes flagfieldcount integers, so a field of flag k is at 1 +
        // k * flagfieldcount + field.
        EXPECT_EQ(f[1 + flagowner], m.cn[1]);
        EXPECT_EQ(f[1 + flagfieldcount + flagdropped], 1);
        EXPECT_EQ(f[1 + flagfieldcount + flagx], 16);
        EXPECT_EQ(f[1 + 2 * flagfieldcount + flagowner], -1);
        EXPECT_EQ(f[1 + 2 * flagfieldcount + flagdropped], 0);
    }
    {
        // a count far beyond the packet ends the message and stores nothing; the sender is dropped
        smallmatch m(modectf);
        m.net.packet(m.cn[0], overlongcount(msgflaglayout));
        EXPECT_FALSE(m.net.connected(m.cn[0]));
        // Still pending, so the bad message has not used up the one layout the server takes.
        EXPECT_TRUE(m.net.server.ctfmode.flaglayoutpending);
        EXPECT_TRUE(m.net.server.ctfmode.flags.empty());
    }
    {
        // outside the ctf modes a layout is read and ignored; a blank map needs none
        smallmatch m(modeffa);
        // The chat follows the layout in the same send. It arrives properly only if the server
        // reads all of the ignored layout's integers, else the rest would be read from the wrong
        // place.
        m.send(0, { makemsg(msgflaglayout, { 1, 1, 16, 16, 16 }), makemsg(msgchat, {}, { "after" }) });
        EXPECT_TRUE(m.net.server.ctfmode.flags.empty());
        // Gives the server a frame in which to pass the chat on to player 1.
        m.net.tick(40);
        EXPECT_EQ(m.got(1, msgchat).size(), 1u);
        // true restarts the mode for a blank map, so no layout is waited for.
        m.net.server.ctfmode.restartmode(true);
        EXPECT_FALSE(m.net.server.ctfmode.flaglayoutpending);
    }
}
