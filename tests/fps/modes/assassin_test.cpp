// Assassin on the server: target lists, the kill values, and what happens when a player leaves play.
#include <functional>
#include "matchhelpers.h"

namespace
{
// One table row. It has no mode field because the loop below runs each row in modeinstaassassin;
// the player count decides how many hunters and targets there are.
struct assassincase
{
    const char *name;
    int players;
    std::function<void(smallmatch &)> run;
};

// a rifle shot of insta assassin: one hit kills
void kill(smallmatch &m, int actor, int victim)
{
    // The hit carries the victim's client number and its life sequence as it is at the time of the
    // call, so the shot names the life the victim is living now. The tick that follows lets
    // callers check frags, lists and messages right away.
    m.send(actor, { shotmsg(m.net.server.gamemillis, gunrifle, { { m.cn[victim], m[victim]->lifesequence, 1 } }) });
    m.net.tick(1);
}
// Overwrites one target list directly on the server. Hunter and targets are player indices, not
// client numbers, and no message is sent, so a case with three players starts from known lists
// whatever targets the server had given out.
void hunts(smallmatch &m, int hunter, std::initializer_list<int> targets)
{
    m[hunter]->targetlist.clear();
    for(int t : targets) m[hunter]->targetlist.append(m[t]);
}
// Turns the list into client numbers and keeps its order, so a check also pins where a new target
// was put.
std::vector<int> listof(smallmatch &m, int i)
{
    std::vector<int> out;
    for(playerrecord *t : m[i]->targetlist) out.push_back(t->cn);
    return out;
}
// Takes the first integer of each message of the type, in inbox order. A message without integers
// gives -2 instead of a read past its end, which then fails against the expected client numbers.
std::vector<int> numbers(smallmatch &m, int i, int type)
{
    std::vector<int> out;
    for(auto &msg : m.got(i, type)) out.push_back(msg.ints.count ? msg.ints[0] : -2);
    return out;
}
} // namespace

TEST(assassin, hunts)
{
    const assassincase cases[] = {
        { "a single player gets no target", 1, [](smallmatch &m) { EXPECT_TRUE(m[0]->targetlist.empty()); } },
        { "two players hunt each other; a kill of the target scores 1 and the target comes back", 2,
          [](smallmatch &m)
          {
              EXPECT_EQ(listof(m, 0), std::vector<int>{ m.cn[1] });
              EXPECT_EQ(listof(m, 1), std::vector<int>{ m.cn[0] });
              kill(m, 0, 1);
              EXPECT_EQ(m[0]->frags, 1);
              // The list reads the same before and after the kill, since player 1 is the sole
              // other player. The msgtargetgained below is what shows that the target was given
              // out again.
              EXPECT_EQ(listof(m, 0), std::vector<int>{ m.cn[1] });
              EXPECT_EQ(numbers(m, 0, msgtargetgained), std::vector<int>{ m.cn[1] });
          } },
        { "killing a stranger costs a frag and turns it on the killer", 3,
          [](smallmatch &m)
          {
              // Players 0 and 2 are strangers both ways: neither is on the other's list. The kill
              // then costs player 0 a frag, and player 0 is appended to the victim's list behind
              // player 1.
              hunts(m, 0, { 1 });
              hunts(m, 1, { 0 });
              hunts(m, 2, { 1 });
              kill(m, 0, 2);
              EXPECT_EQ(m[0]->frags, -1);
              EXPECT_EQ(listof(m, 2), (std::vector<int>{ m.cn[1], m.cn[0] }));
              EXPECT_EQ(numbers(m, 2, msgtargetgained), std::vector<int>{ m.cn[0] });
              // One change is told to both sides: the victim hears of a new target, the killer of
              // a new hunter.
              EXPECT_EQ(numbers(m, 0, msghuntergained), std::vector<int>{ m.cn[2] });
          } },
        { "a hunter killed by its prey: 0 for the prey, no list changes", 3,
          [](smallmatch &m)
          {
              // The three hunt in a ring, 0 after 1, 1 after 2 and 2 after 0. Player 1 thus kills
              // its own hunter, who is not its target: no point and no penalty.
              hunts(m, 0, { 1 });
              hunts(m, 1, { 2 });
              hunts(m, 2, { 0 });
              kill(m, 1, 0);
              EXPECT_EQ(m[1]->frags, 0);
              EXPECT_EQ(listof(m, 0), std::vector<int>{ m.cn[1] });
              EXPECT_EQ(listof(m, 1), std::vector<int>{ m.cn[2] });
              EXPECT_TRUE(m.got(0, msgtargetgained).empty());
          } },
        { "a self-kill is worth -1 and changes no list", 2,
          [](smallmatch &m)
          {
              m.send(0, { makemsg(msgselfkill) });
              m.net.tick(1);
              EXPECT_EQ(m[0]->frags, -1);
              EXPECT_EQ(listof(m, 0), std::vector<int>{ m.cn[1] });
              EXPECT_EQ(listof(m, 1), std::vector<int>{ m.cn[0] });
          } },
        { "leaving play releases both sides and resets the lists; a disconnect sends no reset", 3,
          [](smallmatch &m)
          {
              // Player 0 is hunted by both others and hunts player 1 itself. Its leaving therefore
              // costs player 1 a hunter and a target, but player 2 just a target.
              hunts(m, 0, { 1 });
              hunts(m, 1, { 0 });
              hunts(m, 2, { 0 });
              m.send(0, { makemsg(msgspectatetoggle, { m.cn[0], 1 }) });
              EXPECT_TRUE(m[0]->targetlist.empty());
              EXPECT_EQ(numbers(m, 1, msghunterlost), std::vector<int>{ m.cn[0] });
              EXPECT_EQ(numbers(m, 1, msgtargetlost), std::vector<int>{ m.cn[0] });
              EXPECT_EQ(numbers(m, 2, msgtargetlost), std::vector<int>{ m.cn[0] });
              // the two left hunt each other
              EXPECT_EQ(listof(m, 1), std::vector<int>{ m.cn[2] });
              EXPECT_EQ(listof(m, 2), std::vector<int>{ m.cn[1] });
              EXPECT_EQ(m.got(0, msgtargetsreset).size(), 1u);
              EXPECT_EQ(m.got(0, msghuntersreset).size(), 1u);
              // Player 1 already holds a msgtargetlost for player 0, which would spoil the check
              // after the drop.
              m.net.clearinboxes();
              m.net.drop(m.cn[2], dropnormal);
              EXPECT_EQ(numbers(m, 1, msgtargetlost), std::vector<int>{ m.cn[2] });
              EXPECT_TRUE(m[1]->targetlist.empty()) << "one player left: nobody to hunt";
          } },
        { "a target leaving a spectator's list leaves no reference behind", 3,
          [](smallmatch &m)
          {
              // The state is set directly, because the spectate message would also reset the list.
              // The lists hold playerrecord pointers, so a leaving player has to come out of a
              // spectator's list just as out of those of the players in play.
              m[0]->state = statespectator;
              hunts(m, 0, { 2 });
              hunts(m, 1, { 2 });
              m.net.drop(m.cn[2], dropnormal);
              EXPECT_TRUE(m[0]->targetlist.empty());
              EXPECT_TRUE(m[1]->targetlist.empty());
          } },
        { "a spectator's rocket in flight never lands", 2,
          [](smallmatch &m)
          {
              // An insta mode is running, so the rocket ammunition is given by hand.
              m[0]->combat.ammo[gunrocket] = 5;
              // t is the time of the shot and also the value by which the blast message refers
              // back to it.
              int t = m.net.server.gamemillis;
              m.send(0, { shotmsg(t, gunrocket, {}) });
              m.net.tick(1);
              // Without a rocket on record the checks below would pass without testing anything.
              ASSERT_EQ(m[0]->rockets.count, 1);
              // its explosion is due half a second later, after its shooter turned spectator
              m.send(0, { blastmsg(t + 500, gunrocket, t, { { m.cn[1], m[1]->lifesequence, 0 } }) });
              m.send(0, { makemsg(msgspectatetoggle, { m.cn[0], 1 }) });
              // 1000 ms carries the clock past the explosion time of t + 500, so an accepted blast
              // would have shown by now.
              m.net.tick(1000);
              EXPECT_EQ(m[1]->state, statealive);
              EXPECT_TRUE(m.got(1, msgdamagereport).empty());
          } },
    };
    for(const assassincase &c : cases)
    {
        SCOPED_TRACE(c.name);
        smallmatch m(modeinstaassassin, c.players);
        c.run(m);
    }
}

TEST(assassin, targetdrawsendamongmany)
{
    // every one of many players gets a target that is not itself
    smallmatch m(modeassassin, 12);
    for(int i = 0; i < 12; i++)
    {
        // The assert guards the read of the first entry below.
        ASSERT_EQ(m[i]->targetlist.count, 1) << i;
        EXPECT_NE(m[i]->targetlist[0], m[i]);
    }
    // a new match starts every hunt afresh
    startmatchonmap(m.net.server, "arena", modeassassin);
    // No tick runs after the match start, so this sees the cleared lists before new targets are
    // given out.
    for(int i = 0; i < 12; i++) EXPECT_TRUE(m[i]->targetlist.empty());
}
