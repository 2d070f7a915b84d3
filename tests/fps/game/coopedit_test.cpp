// The server's checks of cooperative edits before it relays them, and the rates of the requests that
// cost it work (remips, map requests and uploads).
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include "fakenet.h"
#include "fps/coopedit.h"
#include "fps/mapupload.h"

namespace
{
const unsigned int ipa = 0x0100007f, ipb = 0x0200007f;

// a cell edit: type, selection (origin, size, grid, orient, corner fields), the operation's fields
netmessage celledit(int type, std::initializer_list<int> sel, std::initializer_list<int> args = {})
{
    netmessage m = makemsg(type, sel);
    for(int v : args) m.i(v);
    return m;
}
std::initializer_list<int> goodsel = { 0, 0, 0, 1, 1, 1, 64, 5, 0, 2, 0, 2, 0 };
} // namespace

TEST(fpscoopedit, soundeditsrelayedunsoundonesdropthesender)
{
    struct
    {
        netmessage edit;
        bool sound;
    } cases[] = {
        { celledit(msgpushfaces, goodsel, { 1, 0 }), true },
        { celledit(msgclearselection, goodsel), true },
        { makemsg(msgentitychange, { 5, 16, 16, 16, 1, 0, 0, 0, 0 }), true },
        { makemsg(msgentitychange, { INT_MIN, 16, 16, 16, 1, 0, 0, 0, 0 }), false }, // 2^31 as it arrives
        { makemsg(msgentitychange, { maxeditentities, 16, 16, 16, 1, 0, 0, 0, 0 }), false },
        { makemsg(msgentitychange, { 0, 16, 16, 16, 99, 0, 0, 0, 0 }), false },
        { celledit(msgclearselection, { 0, 0, 0, 1, 1, 1, 3, 5, 0, 2, 0, 2, 0 }), false },        // grid 3
        { celledit(msgclearselection, { 1 << 21, 0, 0, 1, 1, 1, 64, 5, 0, 2, 0, 2, 0 }), false }, // outside any world
        { celledit(msgclearselection, { 0, 0, 0, 0, 1, 1, 64, 5, 0, 2, 0, 2, 0 }), false },       // size 0
        { celledit(msgflipselection, { 0, 0, 0, 1, 1, 1, 64, 6, 0, 2, 0, 2, 0 }), false },        // orientation 6
        { celledit(msgflipselection, { 0, 0, 0, 1, 1, 1, 64, 5, 0, 2, 0, 9, 0 }), false },        // corner extent
        { celledit(msgpainttexture, goodsel, { -1, 0 }), false },
        { celledit(msgfillmaterial, goodsel, { 77 }), false },
        { celledit(msgrotateselection, goodsel, { 4 }), false },
    };
    for(auto &k : cases)
    {
        fakenet net;
        net.server.gamemode = modecoopedit;
        int a = net.connect(ipa), b = net.connect(ipb);
        net.clearinboxes();
        net.packet(a, upmsgs({ k.edit, makemsg(msgchat, {}, { "after" }) }));
        net.tick(40);
        EXPECT_EQ(net.connected(a), k.sound) << netmsgname(k.edit.type);
        EXPECT_EQ(net.received(b, k.edit.type).size(), k.sound ? 1u : 0u) << netmsgname(k.edit.type);
        if(!k.sound) { EXPECT_EQ(net.records[a].dropreason, droptagtype); }
        EXPECT_TRUE(net.connected(b));
    }
}

// a new world is relayed only within the map loader's cell budget (2^19 is the largest new world);
// an enlargement is checked by each client, which holds the world to count. Outside coopedit the
// sender of any edit message is dropped.
TEST(fpscoopedit, blankmapsrelayedincoopeditwithinthecellbudget)
{
    struct
    {
        int mode, size;
        bool relayed;
    } cases[] = {
        { modecoopedit, 12, true },  { modecoopedit, 19, true }, { modecoopedit, -1, true }, { modecoopedit, 20, false },
        { modecoopedit, 25, false }, { 0, 12, false },           { 0, -1, false },
    };
    for(auto &k : cases)
    {
        fakenet net;
        net.server.gamemode = k.mode;
        int a = net.connect(ipa), b = net.connect(ipb);
        net.clearinboxes();
        net.packet(a, upmsgs({ makemsg(msgblankmap, { k.size }), makemsg(msgchat, {}, { "after" }) }));
        net.tick(40);
        EXPECT_EQ(net.received(b, msgblankmap).size(), k.relayed ? 1u : 0u) << k.mode << " " << k.size;
        bool editing = k.mode == modecoopedit;
        EXPECT_EQ(net.received(b, msgchat).size(), editing ? 1u : 0u) << "the packet is read on";
        EXPECT_EQ(net.connected(a), editing);
    }
}

TEST(fpscoopedit, costlyrequestsarerated)
{
    fakenet net;
    net.server.gamemode = modecoopedit;
    int a = net.connect(ipa), b = net.connect(ipb);
    net.tick(1000);
    net.clearinboxes();
    // remips: the first three of a burst go out, the rest are ignored until the window has passed
    std::vector<unsigned char> remips(10, msgoptimizeworld);
    net.packet(a, remips);
    net.tick(40);
    EXPECT_EQ(net.received(b, msgoptimizeworld).size(), (size_t)requestburst);
    net.tick(requestwindow);
    net.clearinboxes();
    net.packet(a, remips);
    net.tick(40);
    EXPECT_EQ(net.received(b, msgoptimizeworld).size(), (size_t)requestburst);
    // map requests without a map: each answered one is counted
    net.clearinboxes();
    net.packet(b, std::vector<unsigned char>(10, msgwantmap));
    auto told = net.texts(b);
    EXPECT_EQ(std::count(told.begin(), told.end(), "no map to send"), requestburst);
    // uploads beyond the rate keep the map that was there
    for(unsigned char v = 1; v <= 5; v++) net.packet(a, { v, v, v }, channelfiles);
    ASSERT_NE(net.server.uploadedmap, nullptr);
    EXPECT_EQ(net.server.uploadedmap->message[1], requestburst);
    EXPECT_TRUE(net.connected(a) && net.connected(b));
}
