// The welcome packet of a running match and the world-state relay.
#include <enet/enet.h>
#include "matchhelpers.h"
#include "fps/serverrelay.h"

namespace
{
// A motion message with all fields zero except the sender and x, so a test can tell both who sent
// it and which one it was.
netmessage motion(int cn, int x)
{
    netmessage m = makemsg(msgplayermotion);
    for(int k = 0; k < motionfieldcount; k++) m.i(0);
    m.ints[motioncn] = cn;
    m.ints[motionx] = x;
    return m;
}
// Counts packets, not messages: one packet can hold the motion of several players, and the tests
// need to tell the two apart.
int packets(fakenet &net, int cn, int channel)
{
    int n = 0;
    for(auto &p : net.records[cn].inbox)
        if(p.channel == channel) n++;
    return n;
}
} // namespace

TEST(relay, welcomemidmatch)
{
    smallmatch m(modeteamplay, 2);
    // Items 0 and 2 are reported and index 1 is a gap. After the grab below only item 2 is
    // present, so the welcome must leave out both a taken item and a filler entry.
    m.send(0, { makemsg(msgmapitems, { 0, 8, 2, 14, -1 }) });
    m[0]->combat.ammo[gunshotgun] = 0;
    m.send(0, { makemsg(msgitemgrab, { 0 }) });
    m.net.tick(10);
    int c = m.net.connect(0x0900007f);
    ASSERT_FALSE(m.net.records[c].inbox.empty());
    const fakepacket &w = m.net.records[c].inbox[0];
    bytecursor p(w.bytes.data(), (int)w.bytes.size());
    std::vector<netmessage> msgs;
    netmessage msg;
    while(!p.atend() && readmessage(p, msg, dirdown)) msgs.push_back(msg);
    std::vector<int> types;
    // The order is part of what is tested: the map is named before its items, and the items come
    // before the player states.
    for(auto &x : msgs) types.push_back(x.type);
    EXPECT_EQ(types, std::vector<int>({ msgserverhello, msgloadmap, msgminutesleft, msgmapitems, msgteamassign, msgspawnloadout,
                                        msgplayerstates }));
    ASSERT_EQ(msgs.size(), 7u);
    EXPECT_EQ(msgs[0].ints[2], 1);
    EXPECT_STREQ(msgs[1].text(0), "arena");
    EXPECT_EQ(msgs[1].ints[1], 0) << "the items are known";
    EXPECT_EQ(msgs[2].ints[0], 15);
    EXPECT_EQ(msgs[3].ints.count, 3) << "only the present item, then -1";
    EXPECT_EQ(msgs[3].ints[0], 2);
    EXPECT_EQ(msgs[3].ints[1], 14);
    // Two records of 16 values for the players already there, plus one; the newcomer is not among
    // them.
    EXPECT_EQ(msgs[6].ints.count, 2 * 16 + 1);
}

TEST(relay, welcomegrowsforlonglists)
{
    smallmatch m(0, 1);
    netmessage items = makemsg(msgmapitems);
    // Types run through 8 to 18, so every entry is a valid pick-up and none is skipped.
    for(int i = 0; i < 3000; i++) items.i(i).i(8 + i % 11);
    items.i(-1);
    unsigned char buf[40000];
    bytecursor c(buf, sizeof(buf));
    writemessage(c, items, dirup);
    m.net.packet(m.cn[0], std::vector<unsigned char>(buf, buf + c.position));
    ASSERT_EQ(m.net.server.serveritems.count, 3000);
    // Too small on purpose: 3000 items take two numbers each, at least 6000 bytes, so the packet
    // has to be enlarged while the welcome is being written, and the cursor has to follow it.
    ENetPacket *packet = enet_packet_create(nullptr, 5000, ENET_PACKET_FLAG_RELIABLE);
    bytecursor p(packet->data, 5000);
    m.net.server.composewelcome(p, -1, packet);
    EXPECT_FALSE(p.overflowed());
    EXPECT_GT(p.position, 5000);
    // The packet was not handed to ENet for sending, so it still belongs to the test.
    enet_packet_destroy(packet);
}

TEST(relay, eachclientgetstheothers)
{
    smallmatch m(0, 3);
    // A first pass sends whatever the joining left behind and sets the rhythm, so the pass 33 ms
    // later holds nothing but the messages sent in between.
    m.net.now += 100;
    m.net.server.flushperiodic();
    m.net.clearinboxes();
    m.send(0, { motion(m.cn[0], 10), makemsg(msgchat, {}, { "from zero" }) });
    m.send(1, { motion(m.cn[1], 20) });
    m.net.now += 33;
    m.net.server.flushperiodic();
    for(int i = 0; i < 3; i++)
    {
        auto moves = m.got(i, msgplayermotion);
        std::vector<int> who;
        for(auto &x : moves) who.push_back(x.ints[motioncn]);
        std::vector<int> expect;
        // Client 2 sends nothing and so receives both motions; clients 0 and 1 each receive just
        // the other's.
        for(int j : { 0, 1 })
            if(j != i) expect.push_back(m.cn[j]);
        EXPECT_EQ(who, expect) << i;
        EXPECT_EQ(packets(m.net, m.cn[i], channelmotion), expect.empty() ? 0 : 1) << i;
    }
    EXPECT_TRUE(m.got(0, msgchat).empty()) << "never its own";
    EXPECT_EQ(m.got(1, msgchat).size(), 1u);
    EXPECT_EQ(m.got(2, msgchat).size(), 1u);
    // The one chat of this pass was client 0's own, and an empty window must not produce an empty
    // packet.
    EXPECT_EQ(packets(m.net, m.cn[0], channelmessages), 0);
    EXPECT_TRUE(m[0]->motionbytes.empty());
    EXPECT_TRUE(m[0]->messagebytes.empty());
}

TEST(relay, longmotionwindowsgoaswholemessagesinpackets)
{
    // the others' motion of a large match is longer than one unfragmented packet
    const int players = 100;
    smallmatch m(0, players);
    m.net.now += 100;
    m.net.server.flushperiodic();
    m.net.clearinboxes();
    for(int i = 0; i < players; i++)
        if(i != 7) m.send(i, { motion(m.cn[i], 100000 + i) });
    m.net.now += 33;
    m.net.server.flushperiodic();
    for(int i : { 0, 7, players - 1 })
    {
        int count = 0;
        for(auto &p : m.net.records[m.cn[i]].inbox)
        {
            if(p.channel != channelmotion) continue;
            count++;
            EXPECT_FALSE(p.reliable);
            // At most 1372 bytes, for the motion is unreliable and a longer window has to be
            // divided at message boundaries.
            EXPECT_LE(p.bytes.size(), 1400u - 4 - 24) << "sent whole, never as fragments";
        }
        EXPECT_GT(count, 1) << i;
        // every packet holds whole messages, and together they hold the others' in the ring's order
        std::vector<int> who, expect;
        for(auto &x : m.got(i, msgplayermotion)) who.push_back(x.ints[motioncn]);
        // the records after its own first, round the ring (from the first when it sent none)
        for(int k = 0; k < players; k++)
        {
            // Client 0 reads from record 1 onwards, client 99 wraps round to record 0, and the
            // silent client 7 starts at 0. Its own record and that of client 7 are left out.
            int j = i == 7 ? k : (i + 1 + k) % players;
            if(j != 7 && j != i) expect.push_back(m.cn[j]);
        }
        EXPECT_EQ(who, expect) << i;
    }
}

TEST(relay, loneclientgetsnothingback)
{
    smallmatch m(0, 1);
    m.send(0, { motion(m.cn[0], 10) });
    m.net.now += 100;
    m.net.server.flushperiodic();
    EXPECT_EQ(packets(m.net, m.cn[0], channelmotion), 0);
}

TEST(relay, rhythmkeepsitsphase)
{
    smallmatch m(0, 2);
    m.net.now = 1000;
    m.net.server.flushperiodic();
    int last = m.net.server.lastrelaytime;
    // 1000 holds 30 whole steps, 30 * 33 = 990. The remaining 10 ms are carried over instead of
    // being lost.
    EXPECT_EQ(last, 990) << "whole steps of 33 ms";
    int passes = 0;
    for(int k = 0; k < 10; k++)
    {
        m.send(0, { motion(m.cn[0], k) });
        m.net.now += 10;
        // Looked at before and after the flush, so a pass made while the packet was handled is
        // counted as well.
        if(m.net.server.lastrelaytime != last)
        {
            passes++;
            last = m.net.server.lastrelaytime;
        }
        m.net.server.flushperiodic();
        if(m.net.server.lastrelaytime != last)
        {
            passes++;
            last = m.net.server.lastrelaytime;
        }
    }
    // Steps fall due at 1023, 1056 and 1089, and the calls at 1030, 1060 and 1090 serve them.
    // Measuring from the time of each call instead would let the rhythm drift.
    EXPECT_EQ(passes, 3) << "100 ms of calls 10 ms apart";
    EXPECT_EQ(m.net.server.lastrelaytime, 990 + 3 * 33);
    m.net.now = m.net.server.lastrelaytime + 100;
    m.net.server.flushperiodic();
    EXPECT_EQ(m.net.server.lastrelaytime, 990 + 3 * 33 + 99) << "a stall of 100 ms: one pass, 99 ms on";
}

TEST(relay, deathdiscardsthevictimsmotion)
{
    smallmatch m(0, 2);
    m.send(1, { motion(m.cn[1], 10) });
    ASSERT_FALSE(m[1]->motionbytes.empty());
    // The victim's motion was waiting for the next pass; relayed after the death, it would move a
    // player who is already dead.
    recordkill(m.net.server, m[1], m[0]);
    EXPECT_TRUE(m[1]->motionbytes.empty());
}

namespace
{
std::vector<relaybuffer *> borrowed;
// Stands in for the transport's sending of lent bytes. Returning true accepts the loan, so each
// recorded owner holds one reference that the test must give back itself.
bool keepborrowed(int, int, bool, const unsigned char *data, int length, lentbytes *lent)
{
    relaybuffer *owner = static_cast<relaybuffer *>(lent);
    // the window lies inside the pass's storage
    EXPECT_TRUE((data >= owner->motion.items && data + length <= owner->motion.items + owner->motion.count) ||
                (data >= owner->messages.items && data + length <= owner->messages.items + owner->messages.count));
    borrowed.push_back(owner);
    return true;
}
} // namespace

TEST(relay, storagelivesuntilthelastpacketisreleased)
{
    smallmatch m(0, 3);
    m.net.now += 100;
    m.net.server.flushperiodic();
    fpsserverlink.sendborrowed = keepborrowed;
    borrowed.clear();
    m.send(0, { motion(m.cn[0], 10), makemsg(msgchat, {}, { "a" }) });
    m.send(1, { motion(m.cn[1], 20) });
    m.net.now += 33;
    EXPECT_TRUE(m.net.server.flushperiodic());
    // motion to all three, messages to the two others
    ASSERT_EQ(borrowed.size(), 5u);
    ASSERT_EQ(worldstates.count, 1);
    relaybuffer *b = worldstates[0];
    EXPECT_EQ(b->references, 5);
    // Four of the five references go back and the storage must survive, since one packet could
    // still be reading from it.
    for(size_t k = 0; k + 1 < borrowed.size(); k++) releaserelaybuffer(borrowed[k]);
    EXPECT_EQ(worldstates.count, 1);
    EXPECT_EQ(b->references, 1);
    // This frees the buffer, so b must not be read from here on.
    releaserelaybuffer(borrowed.back());
    EXPECT_EQ(worldstates.count, 0);
    // The hook is global and would otherwise stay in place for the tests that run after this one.
    fpsserverlink.sendborrowed = nullptr;
}
