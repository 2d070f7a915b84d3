// The fps server's status replies, basic and extended, read back from the datagrams it sends.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "fakenet.h"
#include "engine/net/serverhost.h"

namespace
{
// Holds the datagrams of the latest ask, in sending order. Each entry starts with the request's
// own bytes, followed by the reply.
std::vector<std::vector<unsigned char>> sent;
int allowance = 1000;
// The bytes are copied because ask reuses its static buffer, so a pointer into it would change
// with the next request.
void capture(bytecursor &r) { sent.emplace_back(r.data, r.data + r.position); }
// The value is tested before it is lowered: with an allowance of 1 the first call succeeds and the
// second fails.
bool charge() { return allowance-- > 0; }

// asks the server with the packed ints of a request; the replies land in sent
void ask(fakenet &net, std::initializer_list<int> request)
{
    sent.clear();
    // These hooks are global rather than part of a server object, so every ask installs them again
    // before the query.
    fpsstatussend = capture;
    fpsstatusmore = charge;
    static unsigned char buf[5000];
    bytecursor w(buf, sizeof(buf));
    for(int v : request) writepackedint(w, v);
    int len = w.position;
    // Both cursors share one buffer. The first reads the request from its start, and the second
    // begins at len and appends after it, which is how the request comes to be echoed at the head
    // of the reply.
    bytecursor q(buf, len);
    bytecursor r(buf, sizeof(buf));
    r.position = len;
    net.server.answerstatusquery(q, r);
}

// a reply cursor past the request's len bytes
bytecursor after(const std::vector<unsigned char> &d, int len)
{
    // The cursor reads the vector's own storage, so it must not be used after the next ask clears
    // sent. Tests take a fresh cursor each time.
    bytecursor c(d.data(), (int)d.size());
    c.position = len;
    return c;
}

// Connects a client, names it and puts it on a team through a real hello, then writes the frags
// directly into its record. The returned pointer refers to data held by net and must not outlive
// it.
playerrecord *joined(fakenet &net, unsigned ip, const char *name, const char *team, int frags)
{
    int cn = net.connect(ip);
    net.packet(cn, upmsgs({ makemsg(msgclienthello, {}, { name, team }) }));
    playerrecord *ci = (playerrecord *)net.records[cn].data;
    ci->frags = frags;
    return ci;
}
} // namespace

TEST(fpsstatus, basicreplyechoesrequest)
{
    fakenet net;
    net.server.serverdesc.copy("a test server");
    net.server.mapname.copy("metl4");
    net.server.gamemode = modeteamplay;
    net.server.minutesleft = 7;
    net.server.servermastermode = mmveto;
    joined(net, 0x0100007f, "one", "good", 0);
    // A nonzero first int gets the basic reply; the requests in the other tests start with 0 and
    // get the extended one.
    ask(net, { 1234 });
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<unsigned char> &d = sent[0];
    ASSERT_GE(d.size(), 3u);
    bytecursor req(d.data(), (int)d.size());
    EXPECT_EQ(readpackedint(req), 1234);
    // The length of the echoed request is found by reading it back, since 1234 takes more than one
    // byte when packed.
    int len = req.position;
    bytecursor c = after(d, len);
    // One client is connected, and 5 is the number of ints that follow before the two strings:
    // 256, the mode, the minutes left, the client limit and the master mode.
    std::vector<int> want = { 1, 5, 256, modeteamplay, 7, serverclientlimit, mmveto };
    for(int v : want) EXPECT_EQ(readpackedint(c), v);
    char text[260];
    readpackedstring(text, c, sizeof(text));
    EXPECT_STREQ(text, "metl4");
    readpackedstring(text, c, sizeof(text));
    EXPECT_STREQ(text, "a test server");
    // Reaching the end without overreading shows that the reply holds exactly these fields, with
    // nothing extra and nothing cut short.
    EXPECT_TRUE(c.atend() && !c.overread());
}

TEST(fpsstatus, extendedqueries)
{
    fakenet net;
    net.server.totalmillis = 65432;
    struct
    {
        std::initializer_list<int> request;
        // Length in bytes, used to skip the echo. It equals the number of ints here because each
        // of these small values packs into one byte.
        int requestlen;
        // Extended replies open with -1 and 103. Except for uptime, a status follows, 1 for
        // failure and 0 for success. Uptime is cut to whole seconds: 65432 / 1000 gives 65. Team
        // scores still report mode and minutes after a failure, both 0 here.
        std::vector<int> reply;
    } cases[] = {
        { { 0, 0 }, 2, { -1, 103, 65 } },      // uptime in seconds
        { { 0, 1, 7 }, 3, { -1, 103, 1 } },    // statistics of a client that is not there
        { { 0, 9 }, 2, { -1, 103, 1 } },       // unknown query
        { { 0, 2 }, 2, { -1, 103, 1, 0, 0 } }, // team scores in a mode without teams
    };
    for(auto &k : cases)
    {
        ask(net, k.request);
        ASSERT_EQ(sent.size(), 1u);
        bytecursor c = after(sent[0], k.requestlen);
        for(int v : k.reply) EXPECT_EQ(readpackedint(c), v);
        EXPECT_TRUE(c.atend() && !c.overread()) << "query " << *(k.request.begin() + 1);
    }
}

TEST(fpsstatus, playerstatisticsdatagrams)
{
    fakenet net;
    playerrecord *a = joined(net, 0x0a01a8c0, "alpha", "good", 3);
    joined(net, 0x0b01a8c0, "beta", "good", 4);
    joined(net, 0x0c01a8c0, "gamma", "evil", 5);
    // Accuracy is damage dealt as a percentage of damage shot: 30 * 100 / 40 = 75. The other two
    // players have fired nothing and must report 0 rather than divide by zero.
    a->shotdamage = 40;
    a->damagedealt = 30;
    a->deaths = 2;
    ask(net, { 0, 1, -1 });
    // One datagram lists the client numbers and each of the three players gets one of its own.
    ASSERT_EQ(sent.size(), 4u);
    // a request of 0, 1, -1 packs into three bytes
    bytecursor c = after(sent[0], 3);
    // After the success status, -10 marks the list of client numbers. The datagrams that follow
    // carry -11 and a single client's number, in the same order as the list.
    for(int v : { -1, 103, 0, -10, 0, 1, 2 }) EXPECT_EQ(readpackedint(c), v);
    EXPECT_TRUE(c.atend());
    for(int i = 1; i < 4; i++)
    {
        bytecursor p = after(sent[i], 3);
        for(int v : { -1, 103, 0, -11, i - 1 }) EXPECT_EQ(readpackedint(p), v);
        char name[260], team[260];
        readpackedstring(name, p, sizeof(name));
        readpackedstring(team, p, sizeof(team));
        EXPECT_STREQ(name, i == 1 ? "alpha" : i == 2 ? "beta" : "gamma");
        int frags = readpackedint(p), deaths = readpackedint(p), teamkills = readpackedint(p), accuracy = readpackedint(p);
        // The players joined with 3, 4 and 5 frags, which for i from 1 to 3 is i + 2.
        EXPECT_EQ(frags, i + 2);
        EXPECT_EQ(deaths, i == 1 ? 2 : 0);
        EXPECT_EQ(teamkills, 0);
        EXPECT_EQ(accuracy, i == 1 ? 75 : 0);
        for(int k = 0; k < 5; k++) readpackedint(p); // health, armour, gun, privilege, state
        ASSERT_EQ(p.remaining(), 3) << "three address bytes end the datagram";
        for(int k = 0; k < 3; k++) EXPECT_EQ(p.get(), 0) << "no address byte leaves the server";
    }
    // the datagrams after the first count against the sender's share: a used-up share ends the reply
    allowance = 1;
    // The list is sent without a charge, the first player's datagram uses the one remaining unit,
    // and the second is refused, so two datagrams arrive. The allowance is global and has to be
    // restored for the later queries.
    ask(net, { 0, 1, -1 });
    EXPECT_EQ(sent.size(), 2u);
    allowance = 1000;
    // one client asked for: the list names it alone
    ask(net, { 0, 1, 1 });
    ASSERT_EQ(sent.size(), 2u);
    bytecursor one = after(sent[0], 3);
    for(int v : { -1, 103, 0, -10, 1 }) EXPECT_EQ(readpackedint(one), v);
    EXPECT_TRUE(one.atend());
}

TEST(fpsstatus, teamscoreblocks)
{
    fakenet net;
    net.server.gamemode = modeteamplay;
    net.server.minutesleft = 4;
    joined(net, 0x0a01a8c0, "alpha", "good", 3);
    joined(net, 0x0b01a8c0, "beta", "evil", 5);
    joined(net, 0x0c01a8c0, "gamma", "good", 4);
    // A player without a team gets no block, and these 9 frags must not show up in either team's
    // score.
    joined(net, 0x0d01a8c0, "delta", "", 9);
    ask(net, { 0, 2 });
    ASSERT_EQ(sent.size(), 1u);
    bytecursor c = after(sent[0], 2);
    for(int v : { -1, 103, 0, (int)modeteamplay, 4 }) EXPECT_EQ(readpackedint(c), v);
    char team[260];
    readpackedstring(team, c, sizeof(team));
    EXPECT_STREQ(team, "good");
    // A team's score is the sum of its players' frags, 3 + 4 = 7 for "good". The -1 after it
    // stands where capture mode gives the number of bases owned.
    EXPECT_EQ(readpackedint(c), 7);
    EXPECT_EQ(readpackedint(c), -1);
    readpackedstring(team, c, sizeof(team));
    EXPECT_STREQ(team, "evil");
    EXPECT_EQ(readpackedint(c), 5);
    EXPECT_EQ(readpackedint(c), -1);
    EXPECT_TRUE(c.atend() && !c.overread());
}

TEST(fpsstatus, modeteamscores)
{
    fakenet net;
    joined(net, 0x0a01a8c0, "alpha", "good", 3);
    joined(net, 0x0b01a8c0, "beta", "blue", 5);
    char team[260];
    // capture the flag: the flags' captures by team number
    net.server.gamemode = modectf;
    // One flag object is filled and appended four times. Scores are added up per team: team 2 is
    // "evil" with 2 + 3 = 5, team 1 is "good" with 1, and team 5 has no name to report, so its 9
    // is left out.
    ctfflag f;
    f.team = 2;
    f.score = 2;
    net.server.ctfmode.flags.append(f);
    f.team = 1;
    f.score = 1;
    net.server.ctfmode.flags.append(f);
    f.team = 2;
    f.score = 3;
    net.server.ctfmode.flags.append(f);
    f.team = 5;
    f.score = 9;
    net.server.ctfmode.flags.append(f);
    ask(net, { 0, 2 });
    bytecursor c = after(sent[0], 2);
    for(int v : { -1, 103, 0, (int)modectf, 0 }) EXPECT_EQ(readpackedint(c), v);
    readpackedstring(team, c, sizeof(team));
    EXPECT_STREQ(team, "evil");
    for(int v : { 5, -1 }) EXPECT_EQ(readpackedint(c), v);
    readpackedstring(team, c, sizeof(team));
    EXPECT_STREQ(team, "good");
    for(int v : { 1, -1 }) EXPECT_EQ(readpackedint(c), v);
    EXPECT_TRUE(c.atend());
    // capture: the rules' scores with the bases each team owns, then the other teams in play
    net.server.gamemode = modecapture;
    net.server.capturemode.findscore("evil").score = 4;
    // Bases 0 and 2 belong to "evil" and base 1 to nobody, so the unowned one must not appear in
    // any block.
    for(const char *owner : { "evil", "", "evil" }) net.server.capturemode.bases.add().owner.copy(owner);
    ask(net, { 0, 2 });
    c = after(sent[0], 2);
    for(int v : { -1, 103, 0, (int)modecapture, 0 }) EXPECT_EQ(readpackedint(c), v);
    const struct
    {
        const char *team;
        std::vector<int> fields;
    } want[] = {
        { "evil", { 4, 2, 0, 2 } },
        { "good", { 0, 0 } },
        { "blue", { 0, 0 } },
    };
    for(const auto &w : want)
    {
        readpackedstring(team, c, sizeof(team));
        EXPECT_STREQ(team, w.team);
        for(int v : w.fields) EXPECT_EQ(readpackedint(c), v) << w.team;
    }
    EXPECT_TRUE(c.atend() && !c.overread());
}

TEST(fpsstatus, identity)
{
    fakenet net;
    EXPECT_STREQ(net.server.masteragentname(), "quillmarrowserver");
    // Clearing the variable first keeps a value from the surrounding environment out of the test.
    // The same server object then gives a different answer once it is set, so it is looked up at
    // each call.
    unsetenv("QUILLMARROW_MASTERHOST");
    EXPECT_STREQ(net.server.fallbackmaster(), "");
    setenv("QUILLMARROW_MASTERHOST", "master.example.org", 1);
    EXPECT_STREQ(net.server.fallbackmaster(), "master.example.org/masterserver/");
    // The environment belongs to the whole process, so the variable is removed again before other
    // tests run.
    unsetenv("QUILLMARROW_MASTERHOST");
    EXPECT_TRUE(net.server.parseserverswitch("-o0"));
    EXPECT_EQ(net.server.mastermask, 0x100F);
}
