// The match clock, votes, intermission, map changes and team balance.
#include <algorithm>
#include <climits>
#include "matchhelpers.h"

namespace
{
// Compares whole texts, so a message that merely contains the wanted words does not count.
bool hastext(fakenet &net, int cn, const std::string &text)
{
    auto t = net.texts(cn);
    return std::find(t.begin(), t.end(), text) != t.end();
}
// Lists the minute counts in the order player i received them since the inboxes were last cleared.
std::vector<int> minutes(smallmatch &m, int i)
{
    std::vector<int> out;
    for(auto &msg : m.got(i, msgminutesleft)) out.push_back(msg.ints[0]);
    return out;
}
// server frames of a second each
void run(smallmatch &m, int ms)
{
    // A length that is not a whole number of seconds is rounded up: 1500 would run two frames.
    for(int t = 0; t < ms; t += 1000) m.net.tick(1000);
}
} // namespace

TEST(matchflow, clockrunsoutintointermission)
{
    smallmatch m(modeteamplay, 2);
    // Cleared first so that the minutes read below belong to this match alone, not to the one the
    // helper started.
    m.net.clearinboxes();
    startmatchonmap(m.net.server, "arena", modeteamplay);
    EXPECT_EQ(minutes(m, 0), std::vector<int>({ 15 }));
    EXPECT_EQ(m.net.server.gamelimit, 900000);
    run(m, 60000);
    EXPECT_EQ(minutes(m, 0), std::vector<int>({ 15, 14 }));
    run(m, 14 * 60000);
    EXPECT_EQ(minutes(m, 0).back(), 0);
    EXPECT_EQ(m.net.server.minutesleft, 0);
    // The match lasts 900000 ms, and the intermission ends 10000 ms of game time after it.
    EXPECT_EQ(m.net.server.intermissionend, 900000 + 10000);
    // nothing is applied during the intermission
    m.send(0, { makemsg(msgselfkill) });
    // This brings the game time to exactly 910000, which does not yet end the intermission; one
    // more millisecond does. The self-kill stays in the queue throughout, since queued actions are
    // not applied while no minutes are left.
    run(m, 10000);
    EXPECT_EQ(m[0]->actions.count, 1);
    EXPECT_TRUE(m.got(0, msgchoosenextmap).empty());
    m.net.tick(1);
    EXPECT_EQ(m.got(0, msgchoosenextmap).size(), 1u) << "no votes: the clients are asked";
    EXPECT_TRUE(m.net.server.mapreload);
    // the first answer starts the next match, without an announcement
    m.net.clearinboxes();
    // While mapreload is set, a single answer is enough to change the map. It needs no majority,
    // and a second player's agreement is not awaited.
    m.send(1, { makemsg(msgloadmap, { modeteamplay }, { "second" }) });
    EXPECT_STREQ(m.net.server.mapname, "second");
    EXPECT_FALSE(m.net.server.mapreload);
    EXPECT_TRUE(m.net.texts(0).empty());
    auto load = m.got(0, msgloadmap);
    ASSERT_EQ(load.size(), 1u);
    EXPECT_STREQ(load[0].text(0), "second");
    EXPECT_EQ(load[0].ints[0], modeteamplay);
    // A 1 here asks the clients for the item list, because the new map's items are not known yet.
    EXPECT_EQ(load[0].ints[1], 1);
    EXPECT_EQ(m[0]->actions.count, 0) << "queues dropped at the map change";
}

TEST(matchflow, intermissionvotepassesbydefault)
{
    smallmatch m(0, 3);
    m.net.server.minutesleft = 0;
    m.net.server.intermissionend = m.net.server.gamemillis + 10;
    // The votes are written straight into the records. Sent as suggestions, two of three would be
    // a majority and change the map at once, before the intermission could decide.
    m[0]->mapvote.copy("next");
    m[1]->mapvote.copy("next");
    m.net.tick(20);
    EXPECT_TRUE(hastext(m.net, m.cn[2], "vote passed by default"));
    EXPECT_STREQ(m.net.server.mapname, "next");
    EXPECT_EQ(m.net.server.minutesleft, 10);
}

TEST(matchflow, singlevoteatintermissionasksforthenextmap)
{
    smallmatch m(0, 3);
    m.net.server.minutesleft = 0;
    m.net.server.intermissionend = m.net.server.gamemillis + 10;
    // One vote is too few to pass by default, so the server asks the clients instead, and the
    // stored vote for "next" loses to whichever answer comes first.
    m[0]->mapvote.copy("next");
    m.net.tick(20);
    EXPECT_STREQ(m.net.server.mapname, "arena") << "one vote changes nothing at once";
    EXPECT_EQ(m.got(1, msgchoosenextmap).size(), 1u);
    EXPECT_TRUE(m.net.server.mapreload);
    m.net.clearinboxes();
    m.send(2, { makemsg(msgloadmap, { 0 }, { "chosen" }) });
    EXPECT_STREQ(m.net.server.mapname, "chosen");
    EXPECT_TRUE(m.net.texts(0).empty()) << "no announcement of a forced change";
}

TEST(matchflow, majorityvote)
{
    smallmatch m(0, 3);
    m.send(0, { makemsg(msgmapsuggest, { 2 }, { "dust" }) });
    EXPECT_TRUE(hastext(m.net, m.cn[1], "p0 suggests ffa/duel on map dust (select map to vote)"));
    EXPECT_STREQ(m.net.server.mapname, "arena") << "one of three is no majority";
    // Two of three is more than half, so this second vote starts the map while its packet is being
    // handled, without waiting for a frame.
    m.send(1, { makemsg(msgmapsuggest, { 2 }, { "dust" }) });
    EXPECT_TRUE(hastext(m.net, m.cn[2], "vote passed by majority"));
    EXPECT_STREQ(m.net.server.mapname, "dust");
    EXPECT_EQ(m.net.server.gamemode, 2);
    // everyone spawns anew with the mode's loadout
    auto spawns = m.got(2, msgspawnloadout);
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_EQ(spawns[0].ints[0], 1);
    EXPECT_EQ(spawns[0].ints[11], 40);
    // Votes are wiped by the change, or they would count again towards the next one.
    EXPECT_TRUE(m[0]->mapvote.empty());
}

TEST(matchflow, remotemodesoutsidemultiplayervoteasdefault)
{
    smallmatch m(0, 2);
    // A remote client may not choose the single player mode. The vote is kept but its mode becomes
    // 0, so it agrees with the other player's vote for mode 0 on the same map.
    m.send(0, { makemsg(msgmapsuggest, { modesp }, { "dust" }) });
    EXPECT_EQ(m[0]->modevote, 0);
    m.send(1, { makemsg(msgmapsuggest, { 0 }, { "dust" }) });
    EXPECT_EQ(m.net.server.gamemode, 0);
}

TEST(matchflow, masterforcesonlyinveto)
{
    smallmatch m(0, 3);
    m[0]->privilege = privmaster;
    m.send(0, { makemsg(msgmapsuggest, { 0 }, { "dust" }) });
    EXPECT_STREQ(m.net.server.mapname, "arena") << "in open mode a master only votes";
    // The same privilege now decides alone: the next suggestion changes the map without any other
    // vote.
    m.net.server.servermastermode = mmveto;
    m.send(0, { makemsg(msgmapsuggest, { 17 }, { "flags" }) });
    EXPECT_TRUE(hastext(m.net, m.cn[1], "master forced ctf on map flags"));
    EXPECT_STREQ(m.net.server.mapname, "flags");
    EXPECT_EQ(m.net.server.activeservmode, &m.net.server.ctfmode);
}

TEST(matchflow, spectatorswithoutprivilegedonotvote)
{
    smallmatch m(0, 2);
    m[0]->state = statespectator;
    m.send(0, { makemsg(msgmapsuggest, { 0 }, { "dust" }) });
    EXPECT_TRUE(m[0]->mapvote.empty());
    const char *map;
    int mode, votes, voters;
    EXPECT_FALSE(countvotes(m.net.server, map, mode, votes, voters));
    // The spectator is left out of the number of voters as well as the votes, so spectators cannot
    // block a majority by their presence.
    EXPECT_EQ(voters, 1);
}

TEST(matchflow, nominutesforalonelocalclient)
{
    fakenet net;
    int l = net.connectlocal();
    startmatchonmap(net.server, "home", 0);
    // More than two minutes pass, yet the count stays at 10 and nothing is sent, because the clock
    // does not run for a local client alone.
    for(int t = 0; t < 130; t++) net.tick(1000);
    EXPECT_TRUE(net.received(l, msgminutesleft).empty());
    EXPECT_EQ(net.server.minutesleft, 10);
}

TEST(matchflow, matchstartresetsplayers)
{
    smallmatch m(0, 2);
    playerrecord *p = m[0];
    // Every value set here differs from its state at a match start, so each check below fails if
    // the reset misses that field.
    p->frags = 5;
    p->combat.maxhealth = 150;
    p->clocksynced = true;
    p->rockets.add(3);
    startmatchonmap(m.net.server, "again", modeinstagib);
    EXPECT_EQ(p->frags, 0);
    EXPECT_EQ(p->combat.maxhealth, 100);
    EXPECT_EQ(p->combat.health, 1);
    EXPECT_EQ(p->combat.ammo[gunrifle], 100);
    // A spawn is already granted, as the first life of the match, but the player stays dead until
    // the client confirms it.
    EXPECT_EQ(p->lifesequence, 1);
    EXPECT_EQ(p->state, statedead);
    EXPECT_FALSE(p->clocksynced);
    EXPECT_EQ(p->rockets.count, 0);
    EXPECT_TRUE(m.net.server.itemlistpending);
}

TEST(matchflow, teambalancebyrating)
{
    smallmatch m(0, 4);
    const float ratings[] = { 3, 2, 1, 0 };
    for(int i = 0; i < 4; i++)
    {
        // Rating is effectiveness divided by time played, so 3000 over 1000 ms gives 3. Setting
        // lasttimeupdate to the present keeps extra time from being added before the division.
        m[i]->effectiveness = ratings[i] * 1000;
        m[i]->timeplayed = 1000;
        m[i]->lasttimeupdate = m.net.server.lastmillis;
    }
    m.net.server.gamemode = modeteamplay;
    balanceteams(m.net.server);
    // The sums come out even, 3 + 0 against 2 + 1, with two players on each side.
    EXPECT_STREQ(m[0]->team, "good");
    EXPECT_STREQ(m[3]->team, "good");
    EXPECT_STREQ(m[1]->team, "evil");
    EXPECT_STREQ(m[2]->team, "evil");
    // One assignment for each of the four players reaches client 0, its own included.
    EXPECT_EQ(m.got(0, msgteamassign).size(), 4u);
}

TEST(matchflow, keptscoresstaybounded)
{
    fakenet net;
    startmatchonmap(net.server, "arena", 0);
    // one address reconnecting under ever new names
    for(int k = 0; k < maxreconnectscores + 50; k++)
    {
        int c = net.connect(0x0500007f);
        char name[16];
        snprintf(name, sizeof(name), "n%d", k);
        net.packet(c, upmsgs({ makemsg(msgclienthello, {}, { name, "" }) }));
        rec(net, c)->frags = k;
        net.drop(c, dropnormal);
    }
    EXPECT_EQ(net.server.reconnectscores.count, (int)maxreconnectscores);
    // the latest are kept and still come back
    int c = net.connect(0x0500007f);
    char name[16];
    // The loop's last name, whose frags equal its number, which shows that the right entry was
    // found again.
    snprintf(name, sizeof(name), "n%d", maxreconnectscores + 49);
    net.packet(c, upmsgs({ makemsg(msgclienthello, {}, { name, "" }) }));
    EXPECT_EQ(rec(net, c)->frags, maxreconnectscores + 49);
    startmatchonmap(net.server, "arena", 0);
    EXPECT_TRUE(net.server.reconnectscores.empty());
}

TEST(matchflow, matchacrosstheclockwrap)
{
    // the server has run for almost 2^31 ms: its clock wraps 90 s into the match
    smallmatch m(modeteamplay, 3);
    m.net.server.adminpass.copy("secret");
    // The zero-length frame lets the server take over the moved clock before the match starts;
    // otherwise the jump would be counted as elapsed time.
    m.net.now = INT_MAX - 90000;
    m.net.tick(0);
    startmatchonmap(m.net.server, "arena", modeteamplay);
    for(int c : m.cn) m.confirm(c);
    m.net.clearinboxes();
    // before the wrap: one address guesses passwords until it is shut out, another is banned
    for(int k = 0; k < maxclaimfailures + 1; k++) m.send(2, { makemsg(msgclaimprivilege, { 1 }, { "wrong" }) });
    EXPECT_TRUE(hastext(m.net, m.cn[2], "too many wrong passwords, try again later"));
    unsigned int bannedip = m.net.records[m.cn[1]].ip;
    // The order inside the packet matters: the claim has to succeed before the ban that needs its
    // privilege.
    m.send(0, { makemsg(msgclaimprivilege, { 1 }, { "secret" }), makemsg(msgbanplayer, { m.cn[1] }) });
    EXPECT_FALSE(m.net.connected(m.cn[1]));

    run(m, 11 * 60000);
    EXPECT_LT(m.net.now, 0) << "the clock wrapped";
    m.net.clearinboxes();
    m.send(2, { makemsg(msgclaimprivilege, { 1 }, { "wrong" }) });
    EXPECT_TRUE(hastext(m.net, m.cn[2], "wrong password, claim refused")) << "the shut-out window ended";
    run(m, 4 * 60000);
    std::vector<int> counted = minutes(m, 0);
    ASSERT_FALSE(counted.empty());
    EXPECT_EQ(counted.back(), 0);
    EXPECT_EQ(m.net.server.minutesleft, 0);
    // Game time counts from the match start and not from the server's clock, so the end is the
    // same 910000 as in a match without a wrap.
    EXPECT_EQ(m.net.server.intermissionend, 900000 + 10000);
    run(m, 11000);
    EXPECT_TRUE(m.net.server.mapreload) << "the intermission ended";

    // the ban holds for four hours of the wrapped clock, then lapses
    int reason = 0;
    EXPECT_EQ(m.net.connect(bannedip, &reason), -1);
    EXPECT_EQ(reason, dropipbanned);
    // With the 15 minutes and 11 seconds already run, this comes to four hours and 11 seconds
    // after the ban, just past its end.
    run(m, 4 * 3600000 - 15 * 60000);
    int back = m.net.connect(bannedip, &reason);
    EXPECT_GE(back, 0);

    // time played counts across the wrap
    m.net.drop(m.cn[2], dropnormal);
    ASSERT_FALSE(m.net.server.reconnectscores.empty());
    // The player stayed connected through all of it, about 14411000 ms. A wrap handled wrongly
    // would give a negative or hugely different figure, hence the bounds on both sides.
    int played = m.net.server.reconnectscores.last().timeplayed;
    EXPECT_GE(played, 4 * 3600000);
    EXPECT_LE(played, 4 * 3600000 + 60000);
}
