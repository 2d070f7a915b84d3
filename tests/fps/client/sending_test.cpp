// The send queue, the packet composition and the saved player lines.
#include <cstdio>
#include <string>
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "tests/fps/client/fpsclienttesting.h"

namespace
{
struct sendtest : clienttest
{
    // composes one channel-1 packet of the given capacity and decodes it
    std::vector<netmessage> compose(int capacity, bool &reliable)
    {
        // Shared by all calls and overwritten by each. A capacity must not exceed this size,
        // because the cursor is told the capacity and not the real length.
        static unsigned char out[8192];
        bytecursor p(out, capacity);
        // Cleared first, so a true value afterwards was set by this packet and is not left from an
        // earlier one.
        reliable = false;
        EXPECT_EQ(cl->clientcom.composeupdate(p, reliable, cl->localactor), channelmessages);
        std::vector<netmessage> msgs;
        // Reads only the bytes that were written, so leftovers of a longer earlier packet are
        // never decoded.
        bytecursor r(out, p.position);
        while(!r.atend())
        {
            netmessage m;
            if(!readmessage(r, m, dirup))
            {
                ADD_FAILURE() << "undecodable packet";
                // After a failed read the cursor may not have moved, and going on could loop
                // without end.
                break;
            }
            msgs.push_back(m);
        }
        return msgs;
    }
    static std::vector<int> types(const std::vector<netmessage> &msgs)
    {
        std::vector<int> t;
        for(auto &m : msgs) t.push_back(m.type);
        return t;
    }
};
} // namespace

TEST_F(sendtest, first_packet_says_hello_before_queued_messages_and_is_reliable)
{
    cl->localactor->name.copy("lee");
    cl->clientcom.spectating = true; // no echo in this packet
    // Queued before the hello has gone out, yet expected behind it in the packet.
    cl->clientcom.queuegamemessage(makemsg(msgsoundcue, { 1 }));
    bool reliable;
    auto msgs = compose(5000, reliable);
    EXPECT_EQ(types(msgs), (std::vector<int>{ msgclienthello, msgsoundcue }));
    EXPECT_STREQ(msgs[0].text(0), "lee");
    EXPECT_TRUE(reliable);
    EXPECT_EQ(cl->clientcom.sendqueue.length(), 0);
    // nothing queued, hello sent: nothing unreliable becomes reliable
    auto again = compose(5000, reliable);
    EXPECT_TRUE(again.empty());
    EXPECT_FALSE(reliable);
}

TEST_F(sendtest, records_carry_their_reliable_bit)
{
    // With the hello marked as sent and spectating set, the packet holds queued messages alone, so
    // they can be counted exactly.
    cl->clientcom.hellosent = true;
    cl->clientcom.spectating = true;
    cl->clientcom.queuegamemessage(makemsg(msgweaponswitch, { 3 }));
    // A record is a two-byte header and its payload: 2 is the payload length, 0x80 in the second
    // byte the reliable bit, and the type and its value make up the rest, 2 + 2 = 4 bytes.
    ASSERT_EQ(cl->clientcom.sendqueue.length(), 4);
    EXPECT_EQ(cl->clientcom.sendqueue[0], 2);
    EXPECT_EQ(cl->clientcom.sendqueue[1], 0x80);
    bool reliable;
    auto msgs = compose(5000, reliable);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].ints[0], 3);
    EXPECT_TRUE(reliable);
}

TEST_F(sendtest, a_record_that_does_not_fit_waits_with_everything_behind_it)
{
    cl->clientcom.hellosent = true;
    cl->clientcom.spectating = true;
    // Either text fits a 5000-byte packet, but both together do not. The short sound message would
    // fit beside the first, yet it must wait so that the order is kept.
    std::string first(3000, 'a'), second(3000, 'b');
    cl->clientcom.queuegamemessage(makemsg(msgchat, {}, { first.c_str() }));
    cl->clientcom.queuegamemessage(makemsg(msgchat, {}, { second.c_str() }));
    cl->clientcom.queuegamemessage(makemsg(msgsoundcue, { 0 }));
    bool reliable;
    auto msgs = compose(5000, reliable);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_STREQ(msgs[0].text(0), first.c_str());
    msgs = compose(5000, reliable);
    EXPECT_EQ(types(msgs), (std::vector<int>{ msgchat, msgsoundcue }));
}

TEST_F(sendtest, a_message_that_does_not_fit_its_up_layout_is_refused_whole)
{
    cl->clientcom.hellosent = true;
    cl->clientcom.spectating = true;
    const netmessage cases[] = {
        makemsg(msgweaponswitch),            // a field short
        makemsg(msgteamassign, { 2 }),       // its text missing
        makemsg(msgserverhello, { 1, 2, 3 }) // only the server sends it
    };
    for(const netmessage &m : cases)
    {
        EXPECT_FALSE(cl->clientcom.queuegamemessage(m)) << netmsgname(m.type);
        // The queue has to be empty after every case: a refused message may not leave a header or
        // a first field behind.
        EXPECT_EQ(cl->clientcom.sendqueue.length(), 0) << netmsgname(m.type);
    }
    EXPECT_TRUE(printed("does not fit its layout"));
}

TEST_F(sendtest, a_message_too_large_for_any_packet_is_refused_not_cut)
{
    cl->clientcom.hellosent = true;
    cl->clientcom.spectating = true;
    std::string huge(6000, 'x');
    EXPECT_FALSE(cl->clientcom.queuegamemessage(makemsg(msgchat, {}, { huge.c_str() })));
    EXPECT_TRUE(printed("too long to send"));
    EXPECT_EQ(cl->clientcom.sendqueue.length(), 0);
    // a message that exactly fills the scratch buffer still fits an empty packet
    std::string big(4998, 'y');
    EXPECT_TRUE(cl->clientcom.queuegamemessage(makemsg(msgchat, {}, { big.c_str() })));
    cl->clientcom.queuegamemessage(makemsg(msgsoundcue, { 1 }));
    bool reliable;
    auto msgs = compose(5000, reliable);
    EXPECT_EQ(types(msgs), (std::vector<int>{ msgchat }));
    msgs = compose(5000, reliable);
    EXPECT_EQ(types(msgs), (std::vector<int>{ msgsoundcue }));
    // a record larger than the packet the engine offers never holds back what follows it
    EXPECT_TRUE(cl->clientcom.queuegamemessage(makemsg(msgchat, {}, { big.c_str() })));
    cl->clientcom.queuegamemessage(makemsg(msgsoundcue, { 0 }));
    // The 5000-byte record could not fit even an empty packet of 1000, so it is dropped instead of
    // blocking the queue, and the sound message goes out at once.
    msgs = compose(1000, reliable);
    EXPECT_EQ(types(msgs), (std::vector<int>{ msgsoundcue }));
    EXPECT_EQ(cl->clientcom.sendqueue.length(), 0);
    // One byte above the limit of 5000. The source holds 6000 bytes, so the length passed stays
    // within it.
    EXPECT_FALSE(cl->clientcom.queuerecord((const unsigned char *)huge.data(), 5001, false));
}

TEST_F(sendtest, spectators_on_a_remote_server_send_only_the_allowed_messages)
{
    cl->clientcom.remote = cl->clientcom.spectating = true;
    // The same type can go either way by privilege: the master mode change passes for a master and
    // fails without a privilege. Edits such as the editor toggle and the blank map fail even for a
    // master.
    struct
    {
        netmessage msg;
        int privilege;
        bool sent;
    } cases[] = {
        { makemsg(msgchat, {}, { "t" }), privnone, true },
        { makemsg(msgmapsuggest, { 0 }, { "m" }), privnone, true },
        { makemsg(msgweaponswitch, { 1 }), privnone, false },
        { makemsg(msgchangemastermode, { 1 }), privmaster, true },
        { makemsg(msgeditortoggle, { 1 }), privmaster, false },
        // where the rules begin and end: the last edit, the first privileged type, the last type
        { makemsg(msgblankmap, { 0 }), privmaster, false },
        { makemsg(msgwantmap), privnone, true },
        { makemsg(msgclaimprivilege, { 1 }, { "" }), privnone, true },
        { makemsg(msgchangemastermode, { 1 }), privnone, false },
        { makemsg(msgteamchat, {}, { "t" }), privadmin, true },
        { makemsg(msgteamchat, {}, { "t" }), privnone, false },
    };
    for(auto &c : cases)
    {
        cl->localactor->privilege = c.privilege;
        // Accepted messages pile up in the queue from case to case, so the return value is checked
        // and not the queue's length.
        bool sent = cl->clientcom.queuegamemessage(c.msg);
        EXPECT_EQ(sent, c.sent) << netmsgname(c.msg.type);
    }
}

TEST_F(sendtest, echo_requests_at_most_every_250_ms)
{
    cl->clientcom.hellosent = true;
    // Spectating is left off here, since a spectator's packet carries no echo request. The first
    // request goes out at 1000.
    cl->framemillis = 1000;
    bool reliable;
    EXPECT_EQ(types(compose(5000, reliable)), (std::vector<int>{ msgechorequest }));
    cl->framemillis = 1200;
    // The empty attempt must not restart the interval: 1251 is only 51 ms after it, but 251 ms
    // after the request at 1000.
    EXPECT_TRUE(compose(5000, reliable).empty());
    cl->framemillis = 1251;
    auto msgs = compose(5000, reliable);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].ints[0], 1251);
}

TEST_F(sendtest, motion_packet_fields)
{
    fpsactor &d = *cl->localactor;
    d.clientnum = 2;
    // Positions are sent in sixteenths with the rest cut off: 10.99 * 16 = 175.84 gives 175.
    d.pos = fvec3(10.99f, 20, 30);
    d.yaw = 90.7f;
    // Angles are cut towards zero, so -12.5 becomes -12, where rounding down would give -13.
    d.pitch = -12.5f;
    d.velocity = fvec3(5, -6, 0);
    d.contact = contactfloor;
    d.lifesequence = 1;
    // Each move takes two bits: -1 is 3 in the low pair and 1 is shifted up by two, so the
    // expected value is 3 | 4 = 7.
    d.sidemove = -1;
    d.forwardmove = 1;
    struct
    {
        // A purely vertical fall sets 0x10, one with a sideways part 0x20, and no fall neither.
        // The floor contact and 0x40 stay the same, as only the fall changes between the cases.
        fvec3 fall;
        int flags;
        int fallcount;
    } cases[] = { { fvec3(0, 0, -5), 0x10, 1 }, { fvec3(1, 0, 0), 0x20, 2 }, { fvec3(0, 0, 0), 0, 0 } };
    for(auto &c : cases)
    {
        d.fallvelocity = c.fall;
        unsigned char out[100];
        bytecursor q(out, sizeof(out));
        fpsclientcom::writemotion(q, d);
        bytecursor r(out, q.position);
        netmessage m;
        ASSERT_TRUE(readmessage(r, m, dirup));
        ASSERT_EQ(m.type, msgplayermotion);
        EXPECT_EQ(m.ints[motioncn], 2);
        EXPECT_EQ(m.ints[motionx], 175);
        EXPECT_EQ(m.ints[motionyaw], 90);
        EXPECT_EQ(m.ints[motionpitch], -12);
        EXPECT_EQ(m.ints[motionvely], -6);
        EXPECT_EQ(m.ints[motionflags], contactfloor | c.flags | 0x40);
        EXPECT_EQ(m.ints[motionbits], 3 | (1 << 2));
        // The decoded message must use up every byte written, so a surplus field would show here.
        EXPECT_TRUE(r.atend());
    }
}

TEST_F(sendtest, queue_survives_a_disconnect)
{
    cl->clientcom.queuegamemessage(makemsg(msgsoundcue, { 0 }));
    cl->clientcom.ondisconnected();
    EXPECT_EQ(cl->localactor->clientnum, -1);
    // What was queued before the disconnect stays for the next connection, and with hellosent
    // false a hello goes ahead of it.
    EXPECT_GT(cl->clientcom.sendqueue.length(), 0);
    EXPECT_FALSE(cl->clientcom.hellosent);
}

TEST_F(sendtest, chat_prints_locally_and_queues)
{
    cl->localactor->name.copy("mia");
    cl->clientcom.sendchattext("good game");
    EXPECT_TRUE(printed("mia:\f0 good game"));
    ASSERT_GT(cl->clientcom.sendqueue.length(), 2);
    // The type is the first payload byte, right behind the two header bytes. The length is
    // asserted above so that this index exists.
    EXPECT_EQ(cl->clientcom.sendqueue[2], msgchat);
}

namespace
{
// The commands are plain functions without a context pointer, so they report through these
// variables.
std::string gotname, gotteam;
int sideeffects;
void namecmd(const char *s) { gotname = s; }
void teamcmd(const char *s) { gotteam = s; }
void sideeffectcmd() { sideeffects++; }
} // namespace

TEST_F(sendtest, saved_player_lines_read_back_as_the_same_name_and_nothing_else)
{
    // The test's own handlers stand behind the commands in the saved lines, so running the text
    // reveals the strings that the executor parsed.
    registercommand("name", namecmd, "s");
    registercommand("team", teamcmd, "s");
    // Several names contain this command after a semicolon or bracket. If quoting failed, the rest
    // of the name would run and raise the counter.
    registercommand("sideeffect", sideeffectcmd, "");
    // names with a quote inside have no form the executor reads back: their line is left out
    struct
    {
        const char *name, *team;
        bool readsback;
    } cases[] = {
        { "plain", "good", true },
        { "quo\"te; sideeffect", "ev\"il", false },
        { "br]ack[et sideeffect", "x", true },
        { "semi; sideeffect; \"", "y", false },
        { "at@sign $x", "z", true },
        { "", "", true },
    };
    for(auto &c : cases)
    {
        cl->localactor->name.copy(c.name);
        cl->localactor->team.copy(c.team);
        FILE *f = tmpfile();
        ASSERT_NE(f, nullptr);
        cl->clientcom.saveplayerlines(f);
        // Writing started at the beginning of a new file, so the position now equals the number of
        // bytes to read back.
        long size = ftell(f);
        rewind(f);
        std::string text(size, '\0');
        ASSERT_EQ(fread(&text[0], 1, size, f), (size_t)size);
        fclose(f);
        // Tells a command that never ran from one that ran with an empty string: the empty name
        // has to arrive as "", while the empty team must leave "unset".
        gotname = gotteam = "unset";
        sideeffects = 0;
        runscript(text.c_str());
        EXPECT_EQ(sideeffects, 0) << text;
        // a name with no form that reads back is left out rather than written wrongly
        if(gotname != "unset") { EXPECT_EQ(gotname, c.name) << text; }
        if(gotteam != "unset") { EXPECT_EQ(gotteam, c.team) << text; }
        // This flag speaks of the name only. It turns the conditional check above into a demand
        // that the line exists.
        if(c.readsback) { EXPECT_EQ(gotname, c.name) << text; }
        else { EXPECT_TRUE(printed("not saved")); }
        // no team is the default and writes no line
        if(!c.team[0]) { EXPECT_EQ(gotteam, "unset") << text; }
    }
}
