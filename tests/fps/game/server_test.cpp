// The fps server's admission, privileges and packet rules, run against a stand-in transport.
#include <gtest/gtest.h>
#include <algorithm>
#include "fakenet.h"
#include "fps/mapupload.h"

namespace
{
// Runs the server against fakenet: a test connects clients, hands in packets as one of them, moves
// the clock with tick, and then reads the other clients' inboxes or the server's own records.
// Direct answers and team chat can be read as soon as the packet is handled, while chat, sounds
// and other relayed messages are read after a tick. Connecting fills inboxes too, so tests clear
// them before they count. Servers are built afresh for a test, but the sendborrowed hook and the
// list of lent packets used by the last test are shared, and that test has to reset them.
const unsigned int ipa = 0x0100007f, ipb = 0x0200007f, ipc = 0x0300007f;

// Looks for a text that matches in full, not as a part of a longer one. The texts are kept in a
// local variable so that both iterators belong to the same vector.
bool hastext(fakenet &net, int cn, const std::string &text)
{
    auto t = net.texts(cn);
    return std::find(t.begin(), t.end(), text) != t.end();
}

// A greeting has no integers, just two texts: the name first, then the team.
netmessage hello(const char *name, const char *team = "") { return makemsg(msgclienthello, {}, { name, team }); }
} // namespace

TEST(fpsserver, newserver)
{
    fakenet net;
    EXPECT_EQ(net.server.servermastermode, mmopen);
    EXPECT_EQ(net.server.currentmaster, -1);
    // The same mask that the switch "-o0" gives; under it a claim for master is granted at once.
    EXPECT_EQ(net.server.mastermask, 0x100F);
    EXPECT_TRUE(net.server.itemlistpending);
    EXPECT_EQ(net.server.activeservmode, nullptr);
    EXPECT_EQ(net.server.gameport(), 28785);
    EXPECT_EQ(net.server.statusport(), 28786);
    // The server answers with the address of its own member object, so pointers are compared. A
    // mode without special rules, such as teamplay (3), gives null.
    EXPECT_EQ(net.server.rulesformode(17), &net.server.ctfmode);
    EXPECT_EQ(net.server.rulesformode(12), &net.server.capturemode);
    EXPECT_EQ(net.server.rulesformode(9), &net.server.arenamode);
    EXPECT_EQ(net.server.rulesformode(15), &net.server.assassinmode);
    EXPECT_EQ(net.server.rulesformode(3), nullptr);
}

TEST(fpsserver, welcomebeginswithhello)
{
    fakenet net;
    int a = net.connect(ipa);
    // A refused connection gives -1, which must not be used as an index into the records.
    ASSERT_GE(a, 0);
    ASSERT_FALSE(net.records[a].inbox.empty());
    // an empty server with no map: the hello ending in 0 (the client picks the map) and the spawn,
    // nothing else: no time left of a game that never began, no items, no player states
    bytecursor c(net.records[a].inbox[0].bytes.data(), (int)net.records[a].inbox[0].bytes.size());
    // Decoding stops at the first message that does not read as one from the server, so the count
    // alone would not reveal trailing bytes; the check at the end of the cursor does.
    std::vector<netmessage> welcome;
    netmessage m;
    while(!c.atend() && readmessage(c, m, dirdown)) welcome.push_back(m);
    ASSERT_EQ(welcome.size(), 2u);
    EXPECT_EQ(welcome[0].type, msgserverhello);
    // The hello starts with the client's own number, followed by the protocol revision.
    EXPECT_EQ(welcome[0].ints[0], a);
    EXPECT_EQ(welcome[0].ints[1], 256);
    EXPECT_EQ(welcome[0].ints[2], 0);
    EXPECT_EQ(welcome[1].type, msgspawnloadout);
    EXPECT_TRUE(c.atend()) << "nothing left unread in the welcome";

    // a second client on the map-less server: still no minutes, but the first one's state
    int b = net.connect(ipb);
    ASSERT_GE(b, 0);
    EXPECT_TRUE(net.received(b, msgminutesleft).empty());
    EXPECT_EQ(net.received(b, msgplayerstates).size(), 1u);
}

TEST(fpsserver, mastermodesrefuseorspectate)
{
    fakenet net;
    int a = net.connect(ipa);
    net.server.servermastermode = mmlocked;
    int b = net.connect(ipb);
    ASSERT_GE(b, 0);
    // Locked mode still admits b, but as a spectator. The transport holds the player's record as
    // an untyped pointer, hence the cast.
    EXPECT_EQ(((playerrecord *)net.records[b].data)->state, statespectator);
    net.server.servermastermode = mmprivate;
    // The mode was set directly on the server, so the address is added by hand too. Being on the
    // list gets ipc past private mode, but it still starts as a spectator.
    net.server.allowedips.append(ipc);
    int reason = 0;
    EXPECT_EQ(net.connect(0x0900007f, &reason), -1);
    EXPECT_EQ(reason, dropprivate);
    int c = net.connect(ipc);
    ASSERT_GE(c, 0);
    EXPECT_EQ(((playerrecord *)net.records[c].data)->state, statespectator);
    (void)a;
}

// A claim carries 1 to ask or 0 to give up, and a password that may be empty. The steps build on
// each other: a becomes master, b fails with a wrong guess, then b becomes admin, steps down to
// master and gives that up.
TEST(fpsserver, claimsandpasswords)
{
    fakenet net;
    net.server.parseserverswitch("-psecret");
    int a = net.connect(ipa), b = net.connect(ipb);
    net.packet(a, upmsgs({ hello("alice") }));
    net.packet(b, upmsgs({ hello("bob") }));
    net.clearinboxes();
    // master is granted at once under the default mask
    net.packet(a, upmsgs({ makemsg(msgclaimprivilege, { 1 }, { "" }) }));
    EXPECT_EQ(net.server.record(a)->privilege, privmaster);
    EXPECT_TRUE(hastext(net, b, "alice claimed master"));
    // a wrong password is refused with a message and changes nothing
    net.clearinboxes();
    net.packet(b, upmsgs({ makemsg(msgclaimprivilege, { 1 }, { "guess" }) }));
    EXPECT_EQ(net.server.record(b)->privilege, privnone);
    EXPECT_EQ(net.server.record(a)->privilege, privmaster);
    EXPECT_TRUE(hastext(net, b, "wrong password, claim refused"));
    // The refusal is for the sender alone, so a must not see it.
    EXPECT_FALSE(hastext(net, a, "wrong password, claim refused"));
    // the right one makes admin and takes the others' privileges
    net.packet(b, upmsgs({ makemsg(msgclaimprivilege, { 1 }, { "secret" }) }));
    EXPECT_EQ(net.server.record(b)->privilege, privadmin);
    EXPECT_EQ(net.server.record(a)->privilege, privnone);
    // There is a single current holder: b's claim moves the number from a to b.
    EXPECT_EQ(net.server.currentmaster, b);
    EXPECT_TRUE(hastext(net, a, "bob claimed admin"));
    // an admin giving no password steps down to master
    net.packet(b, upmsgs({ makemsg(msgclaimprivilege, { 1 }, { "" }) }));
    EXPECT_EQ(net.server.record(b)->privilege, privmaster);
    // giving up
    net.packet(b, upmsgs({ makemsg(msgclaimprivilege, { 0 }, { "" }) }));
    EXPECT_EQ(net.server.record(b)->privilege, privnone);
    EXPECT_EQ(net.server.currentmaster, -1);
    EXPECT_TRUE(hastext(net, a, "bob relinquished master"));
    // the holder is announced in the next frame
    net.clearinboxes();
    net.tick(10);
    auto holder = net.received(a, msgprivilegeholder);
    ASSERT_EQ(holder.size(), 1u);
    // The holder changed several times without a tick in between, and the frame announces just the
    // outcome, with -1 for nobody.
    EXPECT_EQ(holder[0].ints[0], -1);
}

TEST(fpsserver, passwordguessesarelimited)
{
    fakenet net;
    net.server.adminpass.copy("right");
    int a = net.connect(ipa);
    net.tick(1);
    // Uses up the allowed failures exactly, so the next claim is the first one to meet the limit.
    for(int k = 0; k < maxclaimfailures; k++) net.packet(a, upmsgs({ makemsg(msgclaimprivilege, { 1 }, { "wrong" }) }));
    net.clearinboxes();
    // even the right password is not looked at while the address is shut out
    net.packet(a, upmsgs({ makemsg(msgclaimprivilege, { 1 }, { "right" }) }));
    EXPECT_EQ(net.server.record(a)->privilege, privnone);
    EXPECT_TRUE(hastext(net, a, "too many wrong passwords, try again later"));
    // One millisecond past the window, so the failures have expired and the same password that was
    // refused before is now accepted.
    net.tick(claimfailurewindow + 1);
    net.packet(a, upmsgs({ makemsg(msgclaimprivilege, { 1 }, { "right" }) }));
    EXPECT_EQ(net.server.record(a)->privilege, privadmin);
}

TEST(fpsserver, passwordcomparison)
{
    fpsserver s;
    EXPECT_FALSE(s.passwordmatches("")); // no admin password: nothing matches
    s.adminpass.copy("abc");
    // After the match come the near misses: a different last letter, a password that is too short,
    // one that is too long, and none at all.
    EXPECT_TRUE(s.passwordmatches("abc"));
    EXPECT_FALSE(s.passwordmatches("abd"));
    EXPECT_FALSE(s.passwordmatches("ab"));
    EXPECT_FALSE(s.passwordmatches("abcd"));
    EXPECT_FALSE(s.passwordmatches(""));
    // A text far longer than the password must be refused like the others, not overrun a buffer or
    // match after being cut.
    std::string longer(6000, 'a');
    EXPECT_FALSE(s.passwordmatches(longer.c_str()));
}

TEST(fpsserver, adminpasswordfromenvironment)
{
    // The environment belongs to the whole process, so the variable is removed right after the
    // server has read it; otherwise servers started by later tests would pick it up.
    setenv("QUILLMARROW_ADMINPASS", "fromenv", 1);
    fpsserver s;
    s.startserverstate();
    unsetenv("QUILLMARROW_ADMINPASS");
    EXPECT_STREQ(s.adminpass, "fromenv");
    fpsserver t;
    // With the switch given before the start, the command line's password wins over the
    // environment's.
    t.parseserverswitch("-pcmdline");
    setenv("QUILLMARROW_ADMINPASS", "fromenv", 1);
    t.startserverstate();
    unsetenv("QUILLMARROW_ADMINPASS");
    EXPECT_STREQ(t.adminpass, "cmdline");
}

TEST(fpsserver, restrictedmastermask)
{
    fakenet net;
    EXPECT_TRUE(net.server.parseserverswitch("-o0"));
    EXPECT_EQ(net.server.mastermask, 0x100F);
    EXPECT_TRUE(net.server.parseserverswitch("-o1"));
    // 3 has bits 0 and 1 set, which leaves mastermodes 0 and 1 open: further down mode 1 is
    // accepted and mode 2 refused. A claim without a password also has to wait, where the default
    // mask grants it.
    EXPECT_EQ(net.server.mastermask, 3);
    // An unknown switch is reported back with false.
    EXPECT_FALSE(net.server.parseserverswitch("-z"));
    int a = net.connect(ipa), b = net.connect(ipb);
    net.packet(a, upmsgs({ hello("alice") }));
    net.packet(b, upmsgs({ hello("bob") }));
    // the claim waits for approval
    net.packet(a, upmsgs({ makemsg(msgclaimprivilege, { 1 }, { "" }) }));
    EXPECT_EQ(net.server.record(a)->privilege, privnone);
    EXPECT_TRUE(net.server.record(a)->wantsmaster);
    // The 0 is alice's client number, as she connected first; the approval below names her by the
    // same number.
    EXPECT_TRUE(hastext(net, b, "alice wants master. Type \"/approve 0\" to approve."));
    // b holds no privilege here, and its approval still counts.
    net.packet(b, upmsgs({ makemsg(msggrantmaster, { a }) }));
    EXPECT_EQ(net.server.record(a)->privilege, privmaster);
    EXPECT_TRUE(hastext(net, b, "alice approved for master"));
    net.clearinboxes();
    net.packet(a, upmsgs({ makemsg(msgchangemastermode, { 2 }) }));
    EXPECT_EQ(net.server.servermastermode, mmopen);
    EXPECT_TRUE(hastext(net, a, "mastermode 2 is disabled on this server"));
    net.packet(a, upmsgs({ makemsg(msgchangemastermode, { 1 }) }));
    EXPECT_EQ(net.server.servermastermode, mmveto);
    EXPECT_TRUE(hastext(net, b, "mastermode is now veto (1)"));
}

TEST(fpsserver, privatemodeallowsthosepresent)
{
    fakenet net;
    int a = net.connect(ipa);
    // Messages in a packet are handled in order, and the claim has to come first: changing the
    // mastermode takes the privilege that it gives.
    net.packet(a, upmsgs({ makemsg(msgclaimprivilege, { 1 }, { "" }), makemsg(msgchangemastermode, { 3 }) }));
    EXPECT_EQ(net.server.servermastermode, mmprivate);
    // Going private puts the addresses of the connected clients on the list. With a alone on the
    // server that is one entry, and ipb, which comes later, is refused.
    ASSERT_EQ(net.server.allowedips.count, 1);
    EXPECT_EQ(net.server.allowedips[0], ipa);
    int reason = 0;
    EXPECT_EQ(net.connect(ipb, &reason), -1);
    EXPECT_EQ(reason, dropprivate);
    // out-of-range modes are ignored
    net.packet(a, upmsgs({ makemsg(msgchangemastermode, { 4 }), makemsg(msgchangemastermode, { -1 }) }));
    // 4 is one past private and -1 one below open; neither changes the mode, though the sender is
    // master.
    EXPECT_EQ(net.server.servermastermode, mmprivate);
}

TEST(fpsserver, bansandexpiry)
{
    fakenet net;
    int a = net.connect(ipa), b = net.connect(ipb), c = net.connect(ipc);
    net.packet(a, upmsgs({ makemsg(msgclaimprivilege, { 1 }, { "" }) }));
    // unprivileged senders cannot ban
    net.packet(c, upmsgs({ makemsg(msgbanplayer, { b }) }));
    EXPECT_TRUE(net.connected(b));
    // The ban is placed at a clock of 1000, so it must last until 14401000, not until 14400000
    // counted from the start.
    net.tick(1000);
    net.packet(a, upmsgs({ makemsg(msgbanplayer, { b }) }));
    EXPECT_FALSE(net.connected(b));
    // The ban has two effects with different drop reasons: the player is kicked at once, and a
    // later connection from the same address is turned away as banned.
    EXPECT_EQ(net.records[b].dropreason, dropkicked);
    int reason = 0;
    EXPECT_EQ(net.connect(ipb, &reason), -1);
    EXPECT_EQ(reason, dropipbanned);
    // bad numbers are ignored
    net.packet(a, upmsgs({ makemsg(msgbanplayer, { a }), makemsg(msgbanplayer, { -5 }), makemsg(msgbanplayer, { 1000000 }) }));
    // The three targets were the sender itself, a negative number and one far past the connected
    // clients; the master is neither banned nor dropped for them.
    EXPECT_TRUE(net.connected(a));
    // exactly 4 hours stays, one ms more is gone
    net.tick(14400000);
    // 4 * 60 * 60 * 1000 is 14400000 ms. At that exact age the ban still stands, so it ends when
    // its age is greater than the limit, not equal to it.
    EXPECT_EQ(net.server.bans.count, 1);
    net.tick(1);
    EXPECT_EQ(net.server.bans.count, 0);
    (void)c;
}

TEST(fpsserver, nobanofhigherprivilege)
{
    fakenet net;
    net.server.adminpass.copy("pw");
    int a = net.connect(ipa), b = net.connect(ipb);
    net.packet(a, upmsgs({ makemsg(msgclaimprivilege, { 1 }, { "pw" }) }));
    ASSERT_EQ(net.server.record(a)->privilege, privadmin);
    // a master cannot appear while an admin holds; give b master by hand to test the rule itself
    net.server.record(b)->privilege = privmaster;
    net.packet(b, upmsgs({ makemsg(msgbanplayer, { a }) }));
    // The two privileges are compared: master against admin is refused and told to the sender,
    // while the admin's ban of the master below goes through.
    EXPECT_TRUE(net.connected(a));
    EXPECT_TRUE(hastext(net, b, "cannot ban a player of higher privilege"));
    net.packet(a, upmsgs({ makemsg(msgbanplayer, { b }) }));
    EXPECT_FALSE(net.connected(b));
}

TEST(fpsserver, lastleavingliftsbans)
{
    fakenet net;
    int a = net.connect(ipa), b = net.connect(ipb);
    // The claim must come before the ban in the packet, or a would have no right to ban. The ban
    // removes b, which leaves a as the last client.
    net.packet(a, upmsgs({ makemsg(msgclaimprivilege, { 1 }, { "" }), makemsg(msgbanplayer, { b }) }));
    EXPECT_EQ(net.server.bans.count, 1);
    net.drop(a, dropnormal);
    // No time has passed, so the ban is gone because the server emptied, not because it expired.
    EXPECT_EQ(net.server.bans.count, 0);
}

TEST(fpsserver, serveronlysendersdropped)
{
    for(int k = 0; k < serveronlymsgcount; k++)
    {
        // The sender is dropped in each round, so a new server and new clients are needed for the
        // next type.
        fakenet net;
        int a = net.connect(ipa), b = net.connect(ipb);
        int type = serveronlymsgs[k];
        std::vector<unsigned char> bytes;
        unsigned char buf[64];
        bytecursor c(buf, sizeof(buf));
        writepackedint(c, type);
        // Some values follow the type so that the packet does not end right after it. The expected
        // reason is the type itself, not a packet that ended early.
        for(int n = 0; n < 6; n++) writepackedint(c, 1);
        net.packet(a, std::vector<unsigned char>(buf, buf + c.position));
        EXPECT_FALSE(net.connected(a)) << netmsgname(type);
        EXPECT_EQ(net.records[a].dropreason, droptagtype) << netmsgname(type);
        EXPECT_TRUE(net.connected(b));
    }
}

TEST(fpsserver, editingoutsidecoopeditdropped)
{
    fakenet net;
    int a = net.connect(ipa), b = net.connect(ipb);
    netmessage push = makemsg(msgpushfaces, { 0, 0, 0, 1, 1, 1, 8, 0, 0, 0, 0, 0, 0, 1, 0 });
    net.packet(a, upmsgs({ makemsg(msgchat, {}, { "before" }), push, makemsg(msgchat, {}, { "after" }) }));
    // A new server is not in coopedit, so the edit message is refused although it is well formed.
    // The valid chat lines around it do not save the sender, and b is not affected.
    EXPECT_EQ(net.records[a].dropreason, droptagtype);
    EXPECT_FALSE(net.connected(a));
    EXPECT_TRUE(net.connected(b));
}

// the edit messages from msgentitychange to msgwantmap are coopedit's; the editor switch and the
// moderation messages either side of them are not
TEST(fpsserver, coopeditonlyedges)
{
    const struct
    {
        netmessage msg;
        bool dropped;
    } cases[] = {
        { makemsg(msgeditortoggle, { 1 }), false },
        { makemsg(msgentitychange, { 0, 0, 0, 0, 0, 0, 0, 0, 0 }), true },
        { makemsg(msgwantmap), true },
        { makemsg(msgchangemastermode, { mmopen }), false },
    };
    // Each case gets its own server, because a dropped sender could not send the next one.
    for(const auto &c : cases)
    {
        fakenet net;
        int a = net.connect(ipa);
        net.packet(a, upmsgs({ c.msg }));
        EXPECT_EQ(net.connected(a), !c.dropped) << netmsgname(c.msg.type);
        if(c.dropped) { EXPECT_EQ(net.records[a].dropreason, droptagtype) << netmsgname(c.msg.type); }
    }
}

TEST(fpsserver, chatrelayedtoothersnotback)
{
    fakenet net;
    int a = net.connect(ipa), b = net.connect(ipb), c = net.connect(ipc);
    net.clearinboxes();
    // "\f3" is a form feed and a digit that are removed together, and "\x01" is a control
    // character removed on its own, which leaves "hello there".
    net.packet(a, upmsgs({ makemsg(msgchat, {}, { "hello \f3there\x01" }) }));
    net.tick(40);
    auto atb = net.received(b, msgchat), atc = net.received(c, msgchat), ata = net.received(a, msgchat);
    ASSERT_EQ(atb.size(), 1u);
    // The client sends chat without integers; the relay puts the sender's number in front, so
    // receivers know who spoke.
    EXPECT_EQ(atb[0].ints[0], a);
    EXPECT_STREQ(atb[0].text(0), "hello there");
    EXPECT_EQ(atc.size(), 1u);
    EXPECT_TRUE(ata.empty());
}

TEST(fpsserver, spectatorsrelayonlychat)
{
    fakenet net;
    int a = net.connect(ipa), b = net.connect(ipb);
    net.server.record(a)->state = statespectator;
    net.clearinboxes();
    net.packet(a, upmsgs({ makemsg(msgsoundcue, { 3 }), makemsg(msgchat, {}, { "hi" }) }));
    net.tick(40);
    // Both messages came in one packet: the sound is left out of the relay, and the chat after it
    // still goes through.
    EXPECT_TRUE(net.received(b, msgsoundcue).empty());
    EXPECT_EQ(net.received(b, msgchat).size(), 1u);
}

TEST(fpsserver, teamchatfilteredandtoteamonly)
{
    fakenet net;
    // Equal team names count as a team just in team modes, so team chat needs one of them here.
    net.server.gamemode = modeteamplay;
    int a = net.connect(ipa), b = net.connect(ipb), c = net.connect(ipc);
    net.packet(a, upmsgs({ hello("a", "good") }));
    net.packet(b, upmsgs({ hello("b", "good") }));
    net.packet(c, upmsgs({ hello("c", "evil") }));
    net.clearinboxes();
    net.packet(a, upmsgs({ makemsg(msgteamchat, {}, { "\f3go\x07 left" }) }));
    // Read without a tick: team chat goes straight to the team mates instead of waiting with the
    // relayed messages.
    auto atb = net.received(b, msgteamchat);
    ASSERT_EQ(atb.size(), 1u);
    EXPECT_EQ(atb[0].ints[0], a);
    EXPECT_STREQ(atb[0].text(0), "go left");
    EXPECT_TRUE(net.received(c, msgteamchat).empty());
    EXPECT_TRUE(net.received(a, msgteamchat).empty());
}

TEST(fpsserver, hellonamesandteamsfiltered)
{
    fakenet net;
    int a = net.connect(ipa), b = net.connect(ipb);
    net.packet(a, upmsgs({ hello("\f3 ", "goodteam") }));
    EXPECT_STREQ(net.server.record(a)->name, "unnamed");
    EXPECT_STREQ(net.server.record(a)->team, "good");
    net.packet(b, upmsgs({ hello("averyveryverylongname") }));
    // Names are cut at 15 characters, here in the middle of "long".
    EXPECT_STREQ(net.server.record(b)->name, "averyveryverylo");
    net.clearinboxes();
    net.tick(40);
    auto relayed = net.received(b, msgclienthello);
    ASSERT_EQ(relayed.size(), 1u);
    // Others are sent the name as the server stored it, not as the client wrote it. The single
    // message also shows that b does not get its own greeting back.
    EXPECT_STREQ(relayed[0].text(0), "unnamed");
}

TEST(fpsserver, truncatedmessagedropsonlyitssender)
{
    fakenet net;
    int a = net.connect(ipa), b = net.connect(ipb);
    std::vector<unsigned char> bytes = upmsgs({ makemsg(msgchat, {}, { "whole" }), makemsg(msgspawnconfirm, { 1, 6 }) });
    // Takes the end off the spawn message; the chat line before it stays whole, but the sender is
    // still dropped.
    bytes.pop_back();
    net.packet(a, bytes);
    EXPECT_FALSE(net.connected(a));
    EXPECT_EQ(net.records[a].dropreason, dropendofpacket);
    EXPECT_TRUE(net.connected(b));
    // an unknown type drops its sender too
    int c = net.connect(ipc);
    // Types end at 85, so 100 is a byte that names no message.
    net.packet(c, { 100 });
    EXPECT_EQ(net.records[c].dropreason, droptagtype);
}

TEST(fpsserver, alocalsendersservermessageisreadwholesothenextisread)
{
    fakenet net;
    int l = net.connectlocal();
    unsigned char buf[64];
    bytecursor c(buf, sizeof(buf));
    // This message is written in the form the server sends, the next in the form a client sends.
    // The server has to read the first by its own layout to find where the second begins.
    ASSERT_TRUE(writemessage(c, makemsg(msgservertext, {}, { "x" }), dirdown));
    ASSERT_TRUE(writemessage(c, hello("after"), dirup));
    net.packet(l, std::vector<unsigned char>(buf, buf + c.position));
    // The new name shows that reading went on at the right byte, and that a local client is not
    // dropped for a type refused to remote ones.
    EXPECT_STREQ(net.server.record(l)->name, "after");
}

TEST(fpsserver, motionfornotherclientdropped)
{
    fakenet net;
    int a = net.connect(ipa), b = net.connect(ipb);
    // The first value names the client that moved, and here it is b while a is the sender. That
    // mismatch drops a and leaves b alone.
    netmessage motion = makemsg(msgplayermotion, { b, 16, 16, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
    net.packet(a, upmsgs({ motion }), channelmotion, false);
    EXPECT_EQ(net.records[a].dropreason, dropclientnum);
    EXPECT_TRUE(net.connected(b));
}

TEST(fpsserver, spawnandweaponnumbers)
{
    fakenet net;
    int a = net.connect(ipa), b = net.connect(ipb);
    playerrecord *ra = net.server.record(a);
    // The first value of a spawn confirmation must equal this life number, so the messages below
    // use 0 for a stale life and 1 for the current one.
    ASSERT_EQ(ra->lifesequence, 1);
    // a stale life, then a bad gun, change nothing
    net.packet(a, upmsgs({ makemsg(msgspawnconfirm, { 0, 6 }) }));
    EXPECT_EQ(ra->state, statedead);
    net.packet(a, upmsgs({ makemsg(msgspawnconfirm, { 1, 9 }) }));
    EXPECT_EQ(ra->state, statedead);
    net.packet(a, upmsgs({ makemsg(msgspawnconfirm, { 1, 6 }) }));
    EXPECT_EQ(ra->state, statealive);
    // These switches are refused without a penalty: the pistol stays selected, and the sender is
    // still connected at the end.
    for(int gun : { 7, 11, -1, 1000000 })
    {
        net.packet(a, upmsgs({ makemsg(msgweaponswitch, { gun }) }));
        EXPECT_EQ(ra->combat.selectedweapon, gunpistol) << gun;
    }
    net.packet(a, upmsgs({ makemsg(msgweaponswitch, { gunfist }) }));
    EXPECT_EQ(ra->combat.selectedweapon, gunfist);
    net.clearinboxes();
    net.tick(40);
    auto sw = net.received(b, msgweaponswitch);
    // Five switches were sent since the last tick, but just the accepted one is relayed. Its gun
    // is the second integer, because the sender's number comes first.
    ASSERT_EQ(sw.size(), 1u);
    EXPECT_EQ(sw[0].ints[1], gunfist);
    EXPECT_TRUE(net.connected(a));
}

TEST(fpsserver, mapnamesfromclientschecked)
{
    fakenet net;
    int a = net.connect(ipa), b = net.connect(ipb);
    net.packet(a, upmsgs({ hello("alice") }));
    net.clearinboxes();
    net.packet(a, upmsgs({ makemsg(msgmapsuggest, { 0 }, { "../../etc/passwd" }) }));
    EXPECT_STREQ(net.server.record(a)->mapvote, "");
    EXPECT_TRUE(hastext(net, a, "invalid map name"));
    // The refusal goes to the sender alone; others must not be shown the name that was refused.
    EXPECT_TRUE(net.texts(b).empty());
    net.packet(a, upmsgs({ makemsg(msgmapsuggest, { 3 }, { "base/metl3" }) }));
    EXPECT_STREQ(net.server.record(a)->mapvote, "base/metl3");
    EXPECT_EQ(net.server.record(a)->modevote, 3);
    EXPECT_TRUE(hastext(net, b, "alice suggests teamplay on map base/metl3 (select map to vote)"));
    // a loadmap outside a reload request is ignored
    net.packet(a, upmsgs({ makemsg(msgloadmap, { 0 }, { "other" }) }));
    // The vote from the accepted suggestion survives, so the ignored message has not replaced it.
    EXPECT_STREQ(net.server.record(a)->mapvote, "base/metl3");
}

TEST(fpsserver, unsafemapnamesneverannounced)
{
    fakenet net;
    int a = net.connect(ipa), b = net.connect(ipb);
    net.packet(a, upmsgs({ hello("alice") }));
    // The names each break a rule in their own way: absolute and parent paths, a backslash, a
    // colon, a space, an empty part, a trailing slash, and two dots inside a name. They are
    // refused without dropping the sender.
    for(const char *bad : { "/etc/passwd", "../x", "a/../b", "a\\b", "c:x", "a b", "a//b", "dir/", "a..b" })
    {
        net.clearinboxes();
        net.packet(a, upmsgs({ makemsg(msgmapsuggest, { 0 }, { bad }) }));
        EXPECT_STREQ(net.server.record(a)->mapvote, "") << bad;
        EXPECT_TRUE(net.texts(b).empty()) << bad;
        EXPECT_TRUE(net.connected(a));
    }
    // (suggestions are rated: the refused ones spent this window's)
    net.tick(requestwindow);
    for(const char *ok : { "metl3", "base/metl3", "a-b_c.d", "x/y/z" })
    {
        net.packet(a, upmsgs({ makemsg(msgmapsuggest, { 0 }, { ok }) }));
        EXPECT_STREQ(net.server.record(a)->mapvote, ok);
    }
}

TEST(fpsserver, spectatetoggle)
{
    fakenet net;
    int a = net.connect(ipa), b = net.connect(ipb);
    // The message names a player and then 1 to spectate or 0 to return. Becoming a spectator
    // oneself needs no privilege.
    net.packet(a, upmsgs({ makemsg(msgspectatetoggle, { a, 1 }) }));
    EXPECT_EQ(net.server.record(a)->state, statespectator);
    // an unprivileged spectator cannot come back by itself, nor touch others
    net.packet(a, upmsgs({ makemsg(msgspectatetoggle, { a, 0 }) }));
    EXPECT_EQ(net.server.record(a)->state, statespectator);
    net.packet(b, upmsgs({ makemsg(msgspectatetoggle, { a, 0 }) }));
    EXPECT_EQ(net.server.record(a)->state, statespectator);
    // The claim is handled first, so b is already master when it brings a back.
    net.packet(b, upmsgs({ makemsg(msgclaimprivilege, { 1 }, { "" }), makemsg(msgspectatetoggle, { a, 0 }) }));
    EXPECT_EQ(net.server.record(a)->state, statedead);
    // A returning player is dead, not alive, and starts a new life, so a spawn confirmation for
    // life 1 would now be stale.
    EXPECT_EQ(net.server.record(a)->lifesequence, 2);
}

TEST(fpsserver, teamassignneedsprivilege)
{
    fakenet net;
    int a = net.connect(ipa), b = net.connect(ipb);
    net.packet(a, upmsgs({ makemsg(msgteamassign, { b }, { "evil" }) }));
    EXPECT_STREQ(net.server.record(b)->team, "");
    // The team given by a master is filtered like one in a greeting: the colour code goes, and
    // "evilish" is cut to "evil".
    net.packet(a, upmsgs({ makemsg(msgclaimprivilege, { 1 }, { "" }), makemsg(msgteamassign, { b }, { "\f2evilish" }) }));
    EXPECT_STREQ(net.server.record(b)->team, "evil");
    // No client has number 99; the request is ignored and the sender stays.
    net.packet(a, upmsgs({ makemsg(msgteamassign, { 99 }, { "good" }) }));
    EXPECT_TRUE(net.connected(a));
}

TEST(fpsserver, reconnectgetsscoresback)
{
    fakenet net;
    int a = net.connect(ipa), b = net.connect(ipb);
    net.packet(a, upmsgs({ hello("alice") }));
    net.server.record(a)->frags = 7;
    net.server.record(a)->deaths = 2;
    // Gives the player five seconds on the server, which must come back with the scores.
    net.tick(5000);
    net.drop(a, dropnormal);
    int again = net.connect(ipa);
    net.clearinboxes();
    // Connecting gives the server just an address. The scores return when the greeting adds the
    // name, and b is then told of them in one player state message.
    net.packet(again, upmsgs({ hello("alice") }));
    EXPECT_EQ(net.server.record(again)->frags, 7);
    EXPECT_EQ(net.server.record(again)->deaths, 2);
    EXPECT_GE(net.server.record(again)->timeplayed, 5000);
    EXPECT_EQ(net.received(b, msgplayerstates).size(), 1u);
}

TEST(fpsserver, echoandlatency)
{
    fakenet net;
    int a = net.connect(ipa), b = net.connect(ipb);
    net.clearinboxes();
    net.packet(a, upmsgs({ makemsg(msgechorequest, { 12345 }), makemsg(msglatency, { 42 }) }));
    // The echo is answered at once to the sender, while the latency in the same packet reaches b
    // after a tick.
    auto echo = net.received(a, msgechoreply);
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_EQ(echo[0].ints[0], 12345);
    net.tick(40);
    EXPECT_EQ(net.received(b, msglatency).size(), 1u);
    // what others are told is clamped to 0..10000
    const struct
    {
        int sent, relayed;
    } pings[] = { { -5, 0 }, { 10000, 10000 }, { 10001, 10000 }, { 2000000000, 10000 } };
    for(const auto &k : pings)
    {
        net.clearinboxes();
        net.packet(a, upmsgs({ makemsg(msglatency, { k.sent }) }));
        net.tick(40);
        auto got = net.received(b, msglatency);
        ASSERT_EQ(got.size(), 1u) << k.sent;
        // The last integer is the ping, as the relay puts the sender's number before it.
        EXPECT_EQ(got[0].ints.last(), k.relayed) << k.sent;
    }
}

TEST(fpsserver, soundcuesoutsidethegamessoundsdropped)
{
    fakenet net;
    int a = net.connect(ipa), b = net.connect(ipb);
    const struct
    {
        int sound;
        // 0 and 65 are the ends of the accepted range; 66 and -1 lie just outside it.
        bool relayed;
    } cues[] = { { 0, true }, { 65, true }, { 66, false }, { -1, false }, { 1 << 30, false } };
    for(const auto &k : cues)
    {
        net.clearinboxes();
        net.packet(a, upmsgs({ makemsg(msgsoundcue, { k.sound }), makemsg(msgchat, {}, { "after" }) }));
        net.tick(40);
        EXPECT_EQ(net.received(b, msgsoundcue).size(), k.relayed ? 1u : 0u) << k.sound;
        // The chat line follows the cue in the same packet, so its arrival proves that a bad sound
        // is skipped without ending the reading.
        EXPECT_EQ(net.received(b, msgchat).size(), 1u) << "the sender stays and is read on: " << k.sound;
    }
}

// each kind has its own budget per window; the window's end restores it; the local client has none
TEST(fpsserver, chatgesturesandsuggestionsarerated)
{
    const struct
    {
        const char *what;
        netmessage msg;
        int type, limit;
    } kinds[] = {
        { "chat", makemsg(msgchat, {}, { "spam" }), msgchat, 10 },
        { "gesture", makemsg(msggesture), msggesture, 8 },
    };
    for(const auto &k : kinds)
    {
        fakenet net;
        int a = net.connect(ipa), b = net.connect(ipb);
        net.server.record(a)->state = statealive;
        net.tick(1000);
        // The second round sends the same flood after the window has passed, so it passes just
        // when the budget has been restored in full.
        for(int round = 0; round < 2; round++)
        {
            net.clearinboxes();
            // 30 is well above both budgets, so the number that reaches b is the limit itself: 10
            // chat lines or 8 gestures.
            for(int i = 0; i < 30; i++) net.packet(a, upmsgs({ k.msg }));
            net.tick(40);
            EXPECT_EQ((int)net.received(b, k.type).size(), k.limit) << k.what << " round " << round;
            net.tick(requestwindow);
        }
    }
    // suggestions: the ones past the budget leave the vote as it was
    fakenet net;
    int a = net.connect(ipa);
    net.connect(ipb);
    net.packet(a, upmsgs({ hello("alice") }));
    net.tick(1000);
    for(int i = 0; i < 10; i++) net.packet(a, upmsgs({ makemsg(msgmapsuggest, { 0 }, { "base/metl3" }) }));
    net.packet(a, upmsgs({ makemsg(msgmapsuggest, { 0 }, { "base/other" }) }));
    // The ten equal suggestions have used up the budget, so the eleventh, for another map, is
    // refused. Without the different name a refusal would not be visible in the vote.
    EXPECT_STREQ(net.server.record(a)->mapvote, "base/metl3");
    net.tick(requestwindow);
    net.packet(a, upmsgs({ makemsg(msgmapsuggest, { 0 }, { "base/other" }) }));
    EXPECT_STREQ(net.server.record(a)->mapvote, "base/other");
    // an honest pace is never refused: a line and a gesture every second for a minute
    fakenet calm;
    int c = calm.connect(ipa), d = calm.connect(ipb);
    calm.server.record(c)->state = statealive;
    calm.clearinboxes();
    // 60 rounds of 1000 ms make a minute, with one chat line and one gesture in each; the counts
    // below allow no loss.
    for(int i = 0; i < 60; i++)
    {
        calm.packet(c, upmsgs({ makemsg(msgchat, {}, { "hi" }), makemsg(msggesture) }));
        calm.tick(1000);
    }
    EXPECT_EQ(calm.received(d, msgchat).size(), 60u);
    EXPECT_EQ(calm.received(d, msggesture).size(), 60u);
}

TEST(fpsserver, defaultkillscore)
{
    playerrecord x, y;
    x.team.copy("good");
    y.team.copy("good");
    // Killing a team mate costs a point in a team mode. In ffa the same team names do not matter
    // and the kill scores 1, while killing oneself gives -1 there too.
    EXPECT_EQ(defaultkillscore(modeteamplay, &x, &y), -1);
    EXPECT_EQ(defaultkillscore(modeffa, &x, &y), 1);
    EXPECT_EQ(defaultkillscore(modeffa, &x, &x), -1);
    y.team.copy("evil");
    EXPECT_EQ(defaultkillscore(modeteamplay, &x, &y), 1);
}

TEST(fpsserver, coopeditmapupload)
{
    fakenet net;
    // Asking for the map is an edit message, so the sender would be dropped in another mode.
    net.server.gamemode = modecoopedit;
    int a = net.connect(ipa);
    net.clearinboxes();
    net.packet(a, upmsgs({ makemsg(msgwantmap) }));
    EXPECT_TRUE(hastext(net, a, "no map to send"));
    // These bytes carry no message type: the channel marks them as a map upload, and the server
    // keeps them for later requests.
    net.packet(a, { 1, 2, 3, 4 }, channelfiles);
    net.clearinboxes();
    net.packet(a, upmsgs({ makemsg(msgwantmap) }));
    EXPECT_TRUE(hastext(net, a, "server sending map..."));
    bool gotfile = false;
    for(auto &p : net.records[a].inbox)
        if(p.channel == channelfiles)
        {
            // The server puts the type in front of the uploaded bytes, so four bytes come back as
            // five.
            EXPECT_EQ(p.bytes, (std::vector<unsigned char>{ msgmapdata, 1, 2, 3, 4 }));
            gotfile = true;
        }
    EXPECT_TRUE(gotfile);
    // an empty upload forgets the map
    net.packet(a, {}, channelfiles);
    net.clearinboxes();
    net.packet(a, upmsgs({ makemsg(msgwantmap) }));
    EXPECT_TRUE(hastext(net, a, "no map to send"));
}

namespace
{
// a transport that keeps every lent packet until the test returns it
struct lentsend
{
    int cn;
    const unsigned char *data;
    int length;
    lentbytes *owner;
};
std::vector<lentsend> lent;
// Takes the place of the transport's sending function. It records the packet and does not return
// it, so the transfer stays pending until giveback is called.
bool keeplent(int cn, int, bool, const unsigned char *data, int length, lentbytes *owner)
{
    lent.push_back({ cn, data, length, owner });
    return true;
}
void giveback(size_t i)
{
    // The owner is copied out before its entry is erased. Later entries then move down by one, so
    // repeated calls with 0 return the oldest packets first.
    lentbytes *o = lent[i].owner;
    lent.erase(lent.begin() + i);
    o->returned(o);
}
} // namespace

TEST(fpsserver, maprequestsshareonecopy)
{
    lent.clear();
    // The count is global, so the checks below compare with its value at the start instead of with
    // zero.
    int before = livesharedmaps;
    {
        // The inner block ends the server's life while one packet is still lent, which the last
        // checks depend on.
        fakenet net;
        // Must be set before the first map request, or the packets would not reach the lent list.
        fpsserverlink.sendborrowed = keeplent;
        net.server.gamemode = modecoopedit;
        int a = net.connect(ipa), b = net.connect(ipb), c = net.connect(ipc);
        std::vector<unsigned char> map(100000, 7);
        net.packet(a, map, channelfiles);
        EXPECT_EQ(livesharedmaps, before + 1);
        // six hundred requests in one packet: one transfer, nothing copied
        std::vector<unsigned char> many(600, msgwantmap);
        net.clearinboxes();
        net.packet(b, many);
        ASSERT_EQ(lent.size(), 1u);
        EXPECT_EQ(lent[0].cn, b);
        // The extra byte is the message type in front of the map.
        EXPECT_EQ(lent[0].length, (int)map.size() + 1);
        EXPECT_EQ(lent[0].data[0], msgmapdata);
        std::vector<std::string> told = net.texts(b);
        // The other 599 requests are ignored while the transfer is pending, without even a text.
        EXPECT_EQ(std::count(told.begin(), told.end(), "server sending map..."), 1);
        // another client shares the same bytes
        net.packet(c, upmsgs({ makemsg(msgwantmap) }));
        ASSERT_EQ(lent.size(), 2u);
        // Equal addresses, not just equal contents: the two transfers read the same memory.
        EXPECT_EQ(lent[1].data, lent[0].data);
        // once its transfer is done a client may ask again
        giveback(0);
        net.packet(b, upmsgs({ makemsg(msgwantmap) }));
        ASSERT_EQ(lent.size(), 2u);
        // c's packet moved down to 0 when b's first one was returned, so b's new one is at 1.
        EXPECT_EQ(lent[1].cn, b);
        // a new upload replaces the map; the old bytes live while they are lent
        net.packet(a, std::vector<unsigned char>(50, 9), channelfiles);
        // Two maps are alive: the new one held by the server, and the old one, which is still lent
        // to both c and b. It takes both returns to free it, so the count falls after the second.
        EXPECT_EQ(livesharedmaps, before + 2);
        giveback(0);
        EXPECT_EQ(livesharedmaps, before + 2);
        giveback(0);
        EXPECT_EQ(livesharedmaps, before + 1);
        // a client that leaves with a transfer pending: its number is free to ask again at once
        net.packet(c, upmsgs({ makemsg(msgwantmap) }));
        ASSERT_EQ(lent.size(), 1u);
        net.drop(c, dropnormal);
        int again = net.connect(ipc);
        EXPECT_EQ(again, c);
        net.packet(again, upmsgs({ makemsg(msgwantmap) }));
        // The packet for the client that left is still lent, yet the new client with the same
        // number gets its own: the pending mark went with the old client.
        EXPECT_EQ(lent.size(), 2u);
        giveback(0);
        // The hook outlives this server, so it is cleared for the tests that follow. The one
        // packet left in the list is the new client's.
        fpsserverlink.sendborrowed = nullptr;
    }
    // the server went first: the last transfer frees the map
    ASSERT_EQ(lent.size(), 1u);
    // The server is gone, but its map must live on, because the lent packet still points into it.
    EXPECT_EQ(livesharedmaps, before + 1);
    giveback(0);
    EXPECT_EQ(livesharedmaps, before);
}
