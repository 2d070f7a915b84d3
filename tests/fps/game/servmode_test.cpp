// The mode-rule interface: when the server calls the active rules, and the defaults without them.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "fakenet.h"

namespace
{
// Each override except teamswitchallowed appends one string to calls, so a test can compare the
// whole vector and check both which hooks ran and in what order. No override forwards to the base
// class.
struct recordingrules : servmode
{
    std::vector<std::string> calls;
    // Both answers default to true, so play proceeds normally. A test that wants a refusal must
    // set the flag before the client connects, because connecting already asks spawnallowed.
    bool allowspawn = true, allowswitch = true;
    using servmode::servmode;
    void onplayermove(playerrecord *ci, const fvec3 &, const fvec3 &) override
    {
        calls.push_back("move " + std::to_string(ci->cn));
    }
    void onleaveplay(playerrecord *ci, bool disconnecting) override
    {
        // The flag separates a client that disconnects ("leave 0") from one that stays connected
        // but stops playing ("pause 0"), as when it starts editing.
        calls.push_back(std::string(disconnecting ? "leave " : "pause ") + std::to_string(ci->cn));
    }
    void onjoinplay(playerrecord *ci) override { calls.push_back("join " + std::to_string(ci->cn)); }
    bool spawnallowed(playerrecord *, bool connecting) override
    {
        // The question is logged before the answer is given, so a refused spawn leaves an entry
        // too.
        calls.push_back(connecting ? "spawn?connect" : "spawn?");
        return allowspawn;
    }
    void onplayerspawn(playerrecord *ci) override { calls.push_back("spawned " + std::to_string(ci->cn)); }
    bool teamswitchallowed(playerrecord *, const char *, const char *) override { return allowswitch; }
    void onteamswitch(playerrecord *, const char *from, const char *to) override
    {
        calls.push_back(std::string("team ") + from + ">" + to);
    }
    void restartmode(bool empty) override { calls.push_back(empty ? "restart empty" : "restart"); }
    void writewelcomestate(playerrecord *, bytecursor &, bool) override { calls.push_back("welcome"); }
};

// The first int is the client number and the next three are the position in sixteenths: 160
// arrives as 160 / 16 = 10.0 in the record. The remaining ints stay zero.
netmessage motion(int cn) { return makemsg(msgplayermotion, { cn, 160, 160, 160, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }); }
} // namespace

TEST(servmode, baseanswers)
{
    fpsserver s;
    servmode base(&s);
    playerrecord a, b;
    EXPECT_TRUE(base.spawnallowed(&a, true));
    EXPECT_TRUE(base.teamswitchallowed(&a, "good", "evil"));
    // Killing oneself costs a point and killing another player earns one. Once a team mode is set
    // and both records are on "evil", the same kill of b by a costs a point instead.
    EXPECT_EQ(base.killscore(&a, &a), -1);
    EXPECT_EQ(base.killscore(&a, &b), 1);
    s.gamemode = modeteamplay;
    a.team.copy("evil");
    b.team.copy("evil");
    EXPECT_EQ(base.killscore(&a, &b), -1);
}

TEST(servmode, motionreachesrulesonlyfromtheliving)
{
    fakenet net;
    recordingrules rules(&net.server);
    net.server.activeservmode = &rules;
    int a = net.connect(0x0100007f), b = net.connect(0x0200007f);
    // Connecting two clients has already called the rules for their spawns and welcomes, so those
    // entries are dropped before motion is tested.
    rules.calls.clear();
    // dead (spawn not confirmed yet): no move
    net.packet(a, upmsgs({ motion(a) }), channelmotion, false);
    EXPECT_TRUE(rules.calls.empty());
    // The first int is the life sequence being confirmed. It is 1 after the first granted spawn,
    // and once it is accepted, client 0 counts as alive and its motion reaches the rules.
    net.packet(a, upmsgs({ makemsg(msgspawnconfirm, { 1, gunpistol }) }));
    net.packet(a, upmsgs({ motion(a) }), channelmotion, false);
    // The state is written straight into the record. The motion of b must then leave no "move 1"
    // in the list.
    net.server.record(b)->state = statespectator;
    net.packet(b, upmsgs({ motion(b) }), channelmotion, false);
    std::vector<std::string> want = { "spawned 0", "move 0" };
    EXPECT_EQ(rules.calls, want);
    EXPECT_FLOAT_EQ(net.server.record(a)->position.x, 10.0f);
}

TEST(servmode, spawnrefusalsandwelcome)
{
    fakenet net;
    recordingrules rules(&net.server);
    // This has to come before connect, since the connection itself asks whether the player may
    // spawn.
    rules.allowspawn = false;
    net.server.activeservmode = &rules;
    int a = net.connect(0x0100007f);
    // held dead at connection, and the rules add their part to the welcome
    EXPECT_EQ(net.received(a, msgmarkdead).size(), 1u);
    EXPECT_TRUE(net.received(a, msgspawnloadout).empty());
    std::vector<std::string> want = { "spawn?connect", "welcome" };
    EXPECT_EQ(rules.calls, want);
    net.packet(a, upmsgs({ makemsg(msgrespawnrequest) }));
    // The refused request leaves the spawn time at -1, so a refusal must not be recorded as a
    // spawn.
    EXPECT_EQ(net.server.record(a)->lastspawn, -1);
    rules.allowspawn = true;
    net.packet(a, upmsgs({ makemsg(msgrespawnrequest) }));
    // Two refusals came before this granted spawn, yet the sequence is 1: refused attempts do not
    // use up a number, which a client must echo when it confirms.
    EXPECT_EQ(net.server.record(a)->lifesequence, 1);
    EXPECT_EQ(net.received(a, msgspawnloadout).size(), 1u);
}

TEST(servmode, teamrefusalpicksateam)
{
    fakenet net;
    recordingrules rules(&net.server);
    rules.allowswitch = false;
    net.server.gamemode = modeteamplay;
    net.server.activeservmode = &rules;
    int a = net.connect(0x0100007f);
    // Messages from the connection are thrown away, so the single team assignment counted below
    // can come only from the hello.
    net.clearinboxes();
    // The hello carries the name and the wanted team. Because the rules refuse the switch to
    // "blue", the server chooses a team itself and tells the client which one.
    net.packet(a, upmsgs({ makemsg(msgclienthello, {}, { "alice", "blue" }) }));
    // with nobody on a team the standings tie and "good" has no fewer players: "evil"
    EXPECT_STREQ(net.server.record(a)->team, "evil");
    auto assigned = net.received(a, msgteamassign);
    ASSERT_EQ(assigned.size(), 1u);
    EXPECT_STREQ(assigned[0].text(0), "evil");
}

TEST(servmode, editingandblankmap)
{
    fakenet net;
    recordingrules rules(&net.server);
    net.server.gamemode = modecoopedit;
    net.server.activeservmode = &rules;
    int a = net.connect(0x0100007f);
    rules.calls.clear();
    // Switching editing on takes the player out of play without a disconnect, hence "pause 0".
    // Switching it off calls onjoinplay but leaves the player dead, so a spawn is still needed
    // before moving about.
    net.packet(a, upmsgs({ makemsg(msgeditortoggle, { 1 }) }));
    EXPECT_EQ(net.server.record(a)->state, stateediting);
    net.packet(a, upmsgs({ makemsg(msgeditortoggle, { 0 }) }));
    EXPECT_EQ(net.server.record(a)->state, statedead);
    // The name is set to something first, so that the empty name checked below shows the blank map
    // request cleared it.
    net.server.mapname.copy("somemap");
    net.packet(a, upmsgs({ makemsg(msgblankmap, { 10 }) }));
    EXPECT_STREQ(net.server.mapname, "");
    EXPECT_FALSE(net.server.itemlistpending);
    // Starting a blank map restarts the rules with empty set to true, which the recorder writes as
    // "restart empty".
    std::vector<std::string> want = { "pause 0", "join 0", "restart empty" };
    EXPECT_EQ(rules.calls, want);
}

TEST(servmode, refusedlayoutsreadtotheirend)
{
    fakenet net;
    int a = net.connect(0x0100007f), b = net.connect(0x0200007f);
    // As a spectator, a has its layouts refused, but their ints must still be consumed.
    net.server.record(a)->state = statespectator;
    net.clearinboxes();
    // The flag layout is a count of 2 followed by four ints per flag, 1 + 2 * 4 = 9 ints. The base
    // list is a count of 1 and four ints. If a refused message stopped reading early, its leftover
    // ints would be taken for message types and the chat behind them would be lost.
    net.packet(a, upmsgs({ makemsg(msgflaglayout, { 2, 1, 16, 16, 16, 2, 32, 32, 32 }), makemsg(msgbaselist, { 1, 8, 0, 0, 0 }),
                           makemsg(msgchat, {}, { "after" }) }));
    EXPECT_TRUE(net.connected(a));
    net.tick(40);
    auto chat = net.received(b, msgchat);
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_STREQ(chat[0].text(0), "after");
}

TEST(servmode, staleconfirmationnotrelayed)
{
    fakenet net;
    int a = net.connect(0x0100007f), b = net.connect(0x0200007f);
    net.clearinboxes();
    // Sequence 7 does not match the current life, which is 1, so the confirmation must not be
    // passed on to b. The same message with 1 is accepted below.
    net.packet(a, upmsgs({ makemsg(msgspawnconfirm, { 7, gunpistol }) }));
    net.tick(40);
    EXPECT_TRUE(net.received(b, msgspawnconfirm).empty());
    net.packet(a, upmsgs({ makemsg(msgspawnconfirm, { 1, gunpistol }) }));
    net.tick(40);
    auto relayed = net.received(b, msgspawnconfirm);
    ASSERT_EQ(relayed.size(), 1u);
    EXPECT_EQ(relayed[0].ints.count, 13); // sender, then the 12-int form
    // Index 0 holds the sender, so index 1 is the first int of the confirmation itself, the life
    // sequence.
    EXPECT_EQ(relayed[0].ints[1], 1);
}

TEST(servmode, lockedwelcomeannouncesspectator)
{
    fakenet net;
    int a = net.connect(0x0100007f);
    // The lock is set after a has joined, so it affects b alone.
    net.server.servermastermode = mmlocked;
    net.clearinboxes();
    int b = net.connect(0x0200007f);
    auto own = net.received(b, msgspectatetoggle);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].ints[0], b);
    EXPECT_TRUE(net.received(b, msgspawnloadout).empty());
    // The client already present is told about the new spectator as well, once, while b gets its
    // own copy together with the player states and no loadout.
    EXPECT_EQ(net.received(a, msgspectatetoggle).size(), 1u);
    EXPECT_EQ(net.received(b, msgplayerstates).size(), 1u);
}

TEST(servmode, weakerteamforajoiner)
{
    fakenet net;
    net.server.gamemode = modeteamplay;
    int a = net.connect(0x0100007f), b = net.connect(0x0200007f);
    net.server.record(a)->team.copy("good");
    net.server.record(b)->team.copy("good");
    // Passing nullptr leaves nobody out of the count. Two players on "good" and none on "evil"
    // send the joiner to "evil"; the next check mirrors this.
    EXPECT_STREQ(net.server.pickweakerteam(nullptr), "evil");
    net.server.record(a)->team.copy("evil");
    net.server.record(b)->team.copy("evil");
    EXPECT_STREQ(net.server.pickweakerteam(nullptr), "good");
    // a stronger "evil" draws the joiner to "good" in ordinary team modes
    net.server.record(a)->team.copy("good");
    // With one player on each team the numbers are equal, so strength decides. A high
    // effectiveness over a short time played makes b, and thus "evil", the stronger side.
    net.server.record(b)->effectiveness = 1000;
    net.server.record(b)->timeplayed = 1;
    EXPECT_STREQ(net.server.pickweakerteam(nullptr), "good");
    // capture and ctf balance by numbers first
    net.server.gamemode = modectf;
    // Both players are now on "evil", so the count is 2 against 0 and the joiner goes to "good".
    net.server.record(a)->team.copy("evil");
    EXPECT_STREQ(net.server.pickweakerteam(nullptr), "good");
    // spectators and the left-out client are not counted
    net.server.record(a)->state = statespectator;
    // With a spectating and b left out, nobody is counted. The tie resolves to "evil", as it does
    // for a joiner on an empty server.
    EXPECT_STREQ(net.server.pickweakerteam(net.server.record(b)), "evil");
}
