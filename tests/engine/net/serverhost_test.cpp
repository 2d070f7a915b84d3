/*
 * Checks the server's hosting code inside the test process, with local clients instead of network
 * peers. Option parsing and the drop texts are checked directly; the other tests join local
 * clients, send packets and read back what arrived from the shared netecho record. That record,
 * the client list and the option variables outlive a single test. So the tests with clients begin
 * with freshserver and end with localleave, and the option test puts its variables back.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "common/packet.h"
#include "engine/core/console.h"
#include "tests/engine/net/nethelpers.h"

namespace
{
// The length can exceed what is compared here, as with the 6001-byte packet below, so at most the
// first 64 bytes are taken.
std::string bytesof(const echopacket &e) { return std::string((const char *)e.bytes, e.length < 64 ? e.length : 64); }
// leaves every local client and forgets what the module saw
void freshserver()
{
    useecho();
    localleave();
    // Comes last because leaving is itself counted in localleaves; the tests expect their counts
    // to start from zero.
    resetnetecho();
}
} // namespace

TEST(serveroptions, limitsandtexts)
{
    // Zero, a negative number or no number at all gives 6, and anything above 256 is cut to 256;
    // 255 and 256 sit on either side of that bound.
    struct
    {
        const char *arg;
        int limit;
    } limits[] = {
        { "-c0", 6 }, { "-c1000", 256 }, { "-c255", 255 }, { "-c256", 256 }, { "-c1", 1 }, { "-c-4", 6 }, { "-c", 6 }
    };
    for(auto &c : limits)
    {
        EXPECT_TRUE(parseserveroption(c.arg));
        EXPECT_EQ(serverclientlimit, c.limit) << c.arg;
    }
    serverclientlimit = 6;
    EXPECT_TRUE(parseserveroption("-u5000"));
    EXPECT_EQ(serveruploadlimit, 5000);
    EXPECT_TRUE(parseserveroption("-i127.0.0.1"));
    EXPECT_STREQ(serverbindname, "127.0.0.1");
    EXPECT_TRUE(parseserveroption("-mmaster.example.org/list/"));
    EXPECT_STREQ(servermasterlocation, "master.example.org/list/");
    // Kept aside because the option overwrites the module name, which is put back below.
    fixedstring module = servermodulename;
    EXPECT_TRUE(parseserveroption("-gsomething"));
    EXPECT_STREQ(servermodulename, "something");
    servermodulename = module;
    serveruploadlimit = 0;
    serverbindname.copy("");
    servermasterlocation.copy("");
    for(const char *other : { "-x", "-n", "c5", "", "-" }) EXPECT_FALSE(parseserveroption(other)) << other;
}

TEST(dropreasons, textsandoutofrange)
{
    EXPECT_STREQ(dropreasontext(dropserverfull), "server FULL (maxclients)");
    EXPECT_STREQ(dropreasontext(dropendofpacket), "end of packet");
    EXPECT_STREQ(dropreasontext(dropshutdown), "server shutting down");
    // Reasons outside the table fall back to one text; 0xFFFFFFFF is what -1 becomes as an
    // unsigned number.
    EXPECT_STREQ(dropreasontext(9), "normal");
    EXPECT_STREQ(dropreasontext(0xFFFFFFFFu), "normal");
}

TEST(localclient, joinsgetswelcomeandleaves)
{
    freshserver();
    localconnect();
    EXPECT_TRUE(localclientonline());
    EXPECT_EQ(netecho.localjoins, 1);
    ASSERT_EQ(netecho.received.length(), 1);
    EXPECT_EQ(netecho.received[0].channel, 1);
    // The length is given because the welcome ends in a zero byte, which would otherwise end the
    // string early.
    EXPECT_EQ(bytesof(netecho.received[0]), std::string("\x02\x00", 2));
    // The number is looked up by kind, since the list can hold freed records as well.
    int number = -1;
    for(netclient *c : netclients)
        if(c->kind == clientlocal) number = c->number;
    ASSERT_GE(number, 0);
    EXPECT_STREQ(netclients[number]->hostname, "local");
    EXPECT_TRUE(clientgamedata(number));
    EXPECT_EQ(clientaddress(number), 0u);
    localleave();
    EXPECT_FALSE(localclientonline());
    EXPECT_EQ(netecho.localleaves, 1);
    EXPECT_FALSE(clientgamedata(number));
    // the freed record is reused, so the number stays small
    int records = clientrecordcount();
    localconnect();
    EXPECT_EQ(clientrecordcount(), records);
    localleave();
}

TEST(sendformatted, formatletters)
{
    freshserver();
    localconnect();
    int cn = netclients.length() - 1;
    for(netclient *c : netclients)
        if(c->kind == clientlocal) cn = c->number;
    struct
    {
        // Row i must match the i-th call below. "i2" takes two integers and "i0" none; 256 does
        // not fit one byte and becomes 0x80 followed by 0x00 0x01, low byte first. "v" and "m"
        // take a count and a pointer and do not write the count, "s" keeps its closing zero, and
        // "r" and "?" add no bytes.
        const char *what;
        std::string expect;
    } cases[] = {
        { "ri2s", std::string("\x05\x06x\x00", 4) }, { "i", std::string("\x80\x00\x01", 3) }, { "i0s", std::string("x\x00", 2) },
        { "v", std::string("\x01\x02\x03", 3) },     { "m", std::string("raw", 3) },          { "?i", std::string("\x09", 1) },
    };
    int v[] = { 1, 2, 3 };
    netecho.received.clear();
    sendformatted(cn, 2, "ri2s", 5, 6, "x");
    sendformatted(cn, 2, "i", 256);
    sendformatted(cn, 2, "i0s", "x");
    sendformatted(cn, 2, "v", 3, v);
    sendformatted(cn, 2, "m", 3, "raw");
    sendformatted(cn, 2, "?i", 9);
    ASSERT_EQ(netecho.received.length(), 6);
    for(int i = 0; i < 6; i++)
    {
        EXPECT_EQ(netecho.received[i].channel, 2);
        EXPECT_EQ(bytesof(netecho.received[i]), cases[i].expect) << cases[i].what;
    }
    // raw bytes beyond the packet's room still fit: the packet grows
    std::string big(6000, 'b');
    netecho.received.clear();
    sendformatted(cn, 0, "im", 1, (int)big.size(), big.c_str());
    ASSERT_EQ(netecho.received.length(), 1);
    // One byte for the integer 1 plus the 6000 raw bytes.
    EXPECT_EQ(netecho.received[0].length, 6001);
    // packed fields beyond the room are refused whole with an error, never sent cut
    std::vector<int> many(2000, 1 << 30);
    // As long as the raw block that was accepted above, but "s" is a packed field and does not
    // make the packet grow.
    std::string text(6000, 't');
    netecho.received.clear();
    // Emptied first so that the count below sees just the errors of the next two calls, one line
    // for each.
    clearconsolelines();
    sendformatted(cn, 0, "v", (int)many.size(), many.data());
    sendformatted(cn, 0, "is", 7, text.c_str());
    EXPECT_EQ(netecho.received.length(), 0);
    int refused = 0;
    for(const consoleentry &e : consolelines) refused += strstr(e.text, "too long to send, not sent") != nullptr;
    EXPECT_EQ(refused, 2);
    sendformatted(cn, 0, "i", 7);
    EXPECT_EQ(netecho.received.length(), 1) << "the next packet goes out";
    localleave();
}

TEST(deliverpacket, broadcastskipstheexcluded)
{
    freshserver();
    localconnect();
    localconnect();
    int a = -1, b = -1;
    for(netclient *c : netclients)
        if(c->kind == clientlocal)
        {
            if(a < 0) a = c->number;
            else b = c->number;
        }
    // b is set only once a is, so this proves that both clients were found.
    ASSERT_GE(b, 0);
    netecho.received.clear();
    // Client -1 addresses everyone and "x" takes the number to leave out. Both clients record into
    // the same list, so its length is the number of deliveries: one here, two without the
    // exclusion.
    sendformatted(-1, 1, "ix", 42, a);
    EXPECT_EQ(netecho.received.length(), 1);
    netecho.received.clear();
    sendformatted(-1, 1, "i", 43);
    EXPECT_EQ(netecho.received.length(), 2);
    localleave();
}

TEST(localclient, packetstotheserverassenderzero)
{
    freshserver();
    localconnect();
    // Drops the welcome packet, so that the echo is the first entry.
    netecho.received.clear();
    // With no source data ENet only allocates the four bytes, which are then filled by hand.
    ENetPacket *packet = enet_packet_create(nullptr, 4, ENET_PACKET_FLAG_RELIABLE);
    packet->data[0] = 1; // echo
    packet->data[1] = 'a';
    packet->data[2] = 'b';
    packet->data[3] = 'c';
    localclienttoserver(2, packet);
    EXPECT_EQ(netecho.lastsender, 0);
    ASSERT_EQ(netecho.received.length(), 1);
    EXPECT_EQ(netecho.received[0].channel, 2);
    // The literal is split because a, b and c are hex digits and would be read as part of the \x01
    // escape.
    EXPECT_EQ(bytesof(netecho.received[0]), std::string("\x01"
                                                        "abc",
                                                        4));
    // a packet that reads past its end would drop a remote client; the local one stays
    packet = enet_packet_create(nullptr, 1, 0);
    packet->data[0] = 4;
    localclienttoserver(1, packet);
    EXPECT_TRUE(localclientonline());
    localleave();
}

TEST(serverframe, inprocessonlyticks)
{
    freshserver();
    localconnect();
    serverframe(0);
    // After one frame the lone local client is counted as local and not as remote.
    EXPECT_EQ(localclients, 1);
    EXPECT_EQ(remoteclients, 0);
    EXPECT_FALSE(remoteclientsonline());
    dropclient(0, dropkicked); // not remote: nothing
    EXPECT_TRUE(localclientonline());
    EXPECT_EQ(netecho.announcements, 0);
    localleave();
}
