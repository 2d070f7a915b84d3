// Arena rounds on the server: the last one standing, the pause, spawns only at round starts.
#include <functional>
#include "matchhelpers.h"

namespace
{
// One table row. The loop below builds a fresh smallmatch from mode and players for each row and
// hands it to run, so a row can't inherit deaths, inboxes or clocks from the row before it.
struct arenacase
{
    const char *name;
    int mode, players;
    std::function<void(smallmatch &)> run;
};
// The cases tick the server after this before they look for a result, so several deaths can be put
// into the same frame.
void die(smallmatch &m, int i) { m.send(i, { makemsg(msgselfkill) }); }
// Gathers the first integer of each round-over message in player i's inbox. An empty result means
// no round has ended, while -1 is an ended round without a winner, so a check has to tell the two
// apart.
std::vector<int> winners(smallmatch &m, int i)
{
    std::vector<int> out;
    for(auto &r : m.got(i, msgroundover)) out.push_back(r.ints[0]);
    return out;
}
} // namespace

TEST(arena, rounds)
{
    const arenacase cases[] = {
        { "the survivor is named and everyone spawns 5000 ms later", modeinstaarena, 2,
          [](smallmatch &m)
          {
              die(m, 1);
              m.net.tick(1);
              EXPECT_EQ(winners(m, 0), std::vector<int>{ m.cn[0] });
              m.net.clearinboxes();
              // 4999 ms is one short of the pause, so nothing may have spawned yet; the next tick
              // of 1 makes it 5000.
              m.net.tick(4999);
              EXPECT_TRUE(m.got(0, msgspawnloadout).empty());
              m.net.tick(1);
              for(int i = 0; i < 2; i++)
              {
                  auto spawn = m.got(i, msgspawnloadout);
                  // The assert leaves the case here on a wrong count, because the lines below read
                  // spawn[0].
                  ASSERT_EQ(spawn.size(), 1u) << i;
                  EXPECT_EQ(spawn[0].ints[0], 2); // a new life
                  EXPECT_EQ(spawn[0].ints[1], 1); // insta: one health and the rifle
                  EXPECT_EQ(spawn[0].ints[5], gunrifle);
                  // The ammunition counts start at index 6 with gun 1, hence gun number minus one.
                  EXPECT_EQ(spawn[0].ints[6 + gunrifle - 1], 100);
              }
              EXPECT_FLOAT_EQ(m[0]->position.x, -1e10f);
              // the spawns still to be confirmed keep the round going
              m.net.tick(100);
              EXPECT_TRUE(m.got(0, msgroundover).empty());
          } },
        { "both dying in one frame: nobody won", modetacticsarena, 2,
          [](smallmatch &m)
          {
              // Both deaths go in before the tick. A tick between them would leave player 1 as the
              // survivor and name it the winner.
              die(m, 0);
              die(m, 1);
              m.net.tick(1);
              EXPECT_EQ(winners(m, 0), std::vector<int>{ -1 });
          } },
        { "a clan round goes on while both teams have somebody in", modeinstaclanarena, 3,
          [](smallmatch &m)
          {
              m[0]->team.copy("good");
              m[1]->team.copy("evil");
              m[2]->team.copy("good");
              // Good still has player 2 after this death, so the round goes on. Once player 2 dies
              // too, player 1 is the last one in, and its client number is the one reported.
              die(m, 0);
              m.net.tick(1);
              EXPECT_TRUE(winners(m, 1).empty());
              die(m, 2);
              m.net.tick(1);
              EXPECT_EQ(winners(m, 1), std::vector<int>{ m.cn[1] });
          } },
        { "a dead player with a granted spawn is still in", modeinstaarena, 2,
          [](smallmatch &m)
          {
              // The state is set by hand, and lastspawn at the current time stands for a spawn
              // granted but not yet confirmed. Setting it back to -1 takes the grant away, and the
              // next tick ends the round.
              m[1]->state = statedead;
              m[1]->lastspawn = m.net.server.gamemillis;
              m.net.tick(1);
              EXPECT_TRUE(winners(m, 0).empty());
              m[1]->lastspawn = -1;
              m.net.tick(1);
              EXPECT_EQ(winners(m, 0).size(), 1u);
          } },
        { "a joiner waits dead against two players, spawns at once against one", modeinstaarena, 2,
          [](smallmatch &m)
          {
              int third = m.net.connect(0x0900007f);
              EXPECT_EQ(m.net.received(third, msgmarkdead).size(), 1u);
              EXPECT_TRUE(m.net.received(third, msgspawnloadout).empty());
              EXPECT_EQ(m.got(0, msgmarkdead).size(), 1u);
              // A second match with a single player: its joiner gets a loadout at once and no
              // msgmarkdead.
              smallmatch lone(modeinstaarena, 1);
              int second = lone.net.connect(0x0900007f);
              EXPECT_TRUE(lone.net.received(second, msgmarkdead).empty());
              EXPECT_EQ(lone.net.received(second, msgspawnloadout).size(), 1u);
          } },
        { "a respawn request during a round is ignored", modeinstaarena, 3,
          [](smallmatch &m)
          {
              // Three players are needed here: one death leaves two in, so the round is still
              // running when the request arrives.
              die(m, 2);
              m.net.tick(1);
              m.net.clearinboxes();
              m.send(2, { makemsg(msgrespawnrequest) });
              EXPECT_TRUE(m.got(2, msgspawnloadout).empty());
              EXPECT_EQ(m[2]->lastspawn, -1);
          } },
        { "no round ends in the intermission", modeinstaarena, 2,
          [](smallmatch &m)
          {
              // The intermission is set to end 5000 ms ahead, so the tick of 1 ms falls inside it.
              // The same death outside an intermission ends the round in the first case.
              m.net.server.intermissionend = m.net.server.gamemillis + 5000;
              die(m, 1);
              m.net.tick(1);
              EXPECT_TRUE(winners(m, 0).empty());
          } },
    };
    for(const arenacase &c : cases)
    {
        SCOPED_TRACE(c.name);
        smallmatch m(c.mode, c.players);
        c.run(m);
    }
}
