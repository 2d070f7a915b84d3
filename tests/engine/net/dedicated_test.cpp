// The test dedicated server (the engine's server code with the netecho module) as a real process
// on loopback.
#include <gtest/gtest.h>
#include <string>
#include "common/packet.h"
#include "tests/engine/net/nethelpers.h"

namespace
{
// Starts a server on a free port of its own and remembers the port for the test. The process
// belongs to this object, so each test gets a new server.
struct dedicated
{
    serverprocess server;
    int port = 0;
    bool start(std::vector<std::string> extra = {})
    {
        port = freegameport();
        // A port of 0 means none was free, and the start fails without launching a process.
        if(!port) return false;
        extra.push_back("-P" + std::to_string(port));
        extra.push_back("-i127.0.0.1");
        // True only once the server has printed that it is waiting for clients, so tests can
        // connect right away.
        return server.start(extra) && server.waitfor("Ctrl-C to exit", 10000);
    }
};
// A plain ENet host stands in for the game client: no address to listen on, room for one peer,
// three channels, and 0 for unlimited bandwidth both ways. With one peer per host, a test needs a
// host for each client it plays.
ENetHost *newclienthost()
{
    enet_initialize();
    return enet_host_create(nullptr, 1, 3, 0, 0);
}
// Runs the host until the connection is up, and returns null when that takes longer than 5 s. The
// peer belongs to the host and goes away with it.
ENetPeer *connectto(ENetHost *host, int port)
{
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = (enet_uint16)port;
    ENetPeer *peer = enet_host_connect(host, &address, 3, 0);
    ENetEvent event;
    if(!peer || !waitevent(host, event, ENET_EVENT_TYPE_CONNECT, 5000)) return nullptr;
    return peer;
}
// one query from the given loopback address
int statusquery(int port, const unsigned char *query, int len, unsigned char *reply, int size, int ms,
                const char *from = "127.0.0.1")
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in self = {};
    self.sin_family = AF_INET;
    inet_pton(AF_INET, from, &self.sin_addr);
    bind(fd, (sockaddr *)&self, sizeof(self));
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    // Status queries are answered on the port after the game port.
    a.sin_port = htons(port + 1);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd, query, len, 0, (sockaddr *)&a, sizeof(a));
    pollfd p = { fd, POLLIN, 0 };
    // Stays -1 when no reply comes in time, so the callers' checks for a minimum length fail on
    // silence as well.
    int got = -1;
    if(poll(&p, 1, ms) > 0) got = (int)recv(fd, reply, size, 0);
    close(fd);
    return got;
}
} // namespace

TEST(dedicatedserver, startsandstopsonsignal)
{
    dedicated d;
    ASSERT_TRUE(d.start()) << d.server.output;
    EXPECT_NE(d.server.output.find("dedicated server started, waiting for clients...\nCtrl-C to exit\n"), std::string::npos);
    EXPECT_EQ(d.server.stop(), 0);
    EXPECT_NE(d.server.output.find("server stopped"), std::string::npos);
}

TEST(dedicatedserver, statusreplystartswiththerequest)
{
    dedicated d;
    ASSERT_TRUE(d.start()) << d.server.output;
    // After the leading 0x80 the value comes low byte first: 0x10 + 0x27 * 256 = 16 + 9984 =
    // 10000.
    unsigned char query[3] = { 0x80, 0x10, 0x27 }; // 10000 as a packed integer
    unsigned char reply[5000];
    int len = statusquery(d.port, query, 3, reply, sizeof(reply), 3000);
    // Has to stop the test here, since the comparison below reads three bytes of the reply.
    ASSERT_GT(len, 3);
    EXPECT_EQ(memcmp(reply, query, 3), 0);
    // The cursor starts at the echoed request, so the first integer read is the 10000 again and
    // the server's own values follow. The reads must keep the order in which the server wrote
    // them.
    bytecursor p(reply, len);
    EXPECT_EQ(readpackedint(p), 10000);
    EXPECT_EQ(readpackedint(p), 0); // players
    EXPECT_EQ(readpackedint(p), 2); // attributes
    EXPECT_EQ(readpackedint(p), 7);
    EXPECT_EQ(readpackedint(p), 6); // the client limit
    char text[64];
    readpackedstring(text, p, sizeof(text));
    EXPECT_STREQ(text, "echomap");
    EXPECT_FALSE(p.overread());
}

TEST(dedicatedserver, statusrepliesarelimitedpersource)
{
    dedicated d;
    ASSERT_TRUE(d.start()) << d.server.output;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(d.port + 1);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    unsigned char query[1] = { 1 };
    // Sent as one burst from one socket, without waiting for replies, so that the queries reach
    // the server well inside a second.
    for(int i = 0; i < 40; i++) sendto(fd, query, 1, 0, (sockaddr *)&a, sizeof(a));
    int replies = 0;
    unsigned char buf[5000];
    pollfd p = { fd, POLLIN, 0 };
    while(poll(&p, 1, 500) > 0 && recv(fd, buf, sizeof(buf), 0) > 0) replies++;
    close(fd);
    // The loop above stops after half a second of silence. At least one reply must have come, or a
    // server that answers nobody would pass.
    EXPECT_GE(replies, 1);
    EXPECT_LE(replies, (int)statusrepliespersecond);
    // another source is answered all the same, and the first one again a second later
    unsigned char reply[5000];
    EXPECT_GT(statusquery(d.port, query, 1, reply, sizeof(reply), 3000, "127.0.0.2"), 1);
    // 1.1 s takes the first source past the one second over which its replies are counted.
    usleep(1100000);
    EXPECT_GT(statusquery(d.port, query, 1, reply, sizeof(reply), 3000), 1);
}

TEST(dedicatedserver, clientsbeyondthelimitaredropped)
{
    dedicated d;
    // Limits the server to two clients, so the third one is over the limit.
    ASSERT_TRUE(d.start({ "-c2" })) << d.server.output;
    ENetHost *first = newclienthost(), *second = newclienthost(), *third = newclienthost();
    ENetPeer *a = connectto(first, d.port), *b = connectto(second, d.port);
    ASSERT_TRUE(a && b);
    ENetEvent event;
    for(ENetHost *h : { first, second })
    {
        // The welcome is taken out of the way, so that the next packet each host receives is one
        // the test has caused.
        ASSERT_TRUE(waitevent(h, event, ENET_EVENT_TYPE_RECEIVE, 3000)); // the welcome
        EXPECT_EQ(event.channelID, 1);
        enet_packet_destroy(event.packet);
    }

    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = (enet_uint16)d.port;
    // Does not use connectto, because the outcome wanted here is a disconnect. The loop takes
    // whatever events come, for at most 500 rounds of 10 ms, about 5 s.
    enet_host_connect(third, &address, 3, 0);
    bool dropped = false;
    enet_uint32 reason = 99;
    for(int i = 0; i < 500 && !dropped; i++)
    {
        if(enet_host_service(third, &event, 10) > 0)
        {
            if(event.type == ENET_EVENT_TYPE_DISCONNECT)
            {
                dropped = true;
                // The number the server gave when it disconnected the peer, which is how a client
                // learns why it was refused.
                reason = event.data;
            }
            else if(event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        }
    }
    EXPECT_TRUE(dropped);
    EXPECT_EQ(reason, (enet_uint32)dropserverfull);
    EXPECT_TRUE(d.server.waitfor("client (127.0.0.1) disconnected because: server FULL (maxclients)\n\n", 3000))
        << d.server.output;

    // the refused connection never joined: the players hear nothing of it, the next thing the first
    // one gets is the echo of its own packet
    unsigned char echo[2] = { 1, 'e' };
    // ENet delivers reliable packets of a channel in order, so an announcement sent earlier on
    // this channel would arrive before the echo and show up as a first byte other than 1.
    enet_peer_send(a, 1, enet_packet_create(echo, sizeof(echo), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(first);
    ASSERT_TRUE(waitevent(first, event, ENET_EVENT_TYPE_RECEIVE, 3000));
    ASSERT_EQ(event.packet->dataLength, sizeof(echo));
    EXPECT_EQ(event.packet->data[0], 1) << "a refused connection was announced";
    enet_packet_destroy(event.packet);

    // a player dropped is announced to the others, but not its address
    unsigned char bad[1] = { 4 };
    enet_peer_send(b, 1, enet_packet_create(bad, 1, ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(second);
    ASSERT_TRUE(waitevent(first, event, ENET_EVENT_TYPE_RECEIVE, 3000));
    bytecursor p(event.packet->data, (int)event.packet->dataLength);
    // Messages starting with 3 carry a text for the player.
    EXPECT_EQ(readpackedint(p), 3);
    char text[260];
    readpackedstring(text, p, sizeof(text));
    enet_packet_destroy(event.packet);
    // Clients are numbered from 0, so the second one to join is client 1.
    EXPECT_NE(std::string(text).find("client 1 disconnected because: end of packet"), std::string::npos) << text;
    EXPECT_EQ(std::string(text).find("127.0.0.1"), std::string::npos) << text;

    enet_peer_disconnect(a, 0);
    // The host must keep running after the request, or the disconnect would not be carried through
    // with the server.
    waitevent(first, event, ENET_EVENT_TYPE_DISCONNECT, 3000);
    EXPECT_TRUE(d.server.waitfor("disconnected client (127.0.0.1)", 3000)) << d.server.output;
    for(ENetHost *h : { first, second, third }) enet_host_destroy(h);
}

TEST(dedicatedserver, threechannelsanddropwithareason)
{
    dedicated d;
    ASSERT_TRUE(d.start()) << d.server.output;
    ENetHost *host = newclienthost();
    ENetPeer *peer = connectto(host, d.port);
    ASSERT_TRUE(peer);
    ENetEvent event;
    ASSERT_TRUE(waitevent(host, event, ENET_EVENT_TYPE_RECEIVE, 3000));
    EXPECT_TRUE(d.server.waitfor("client connected (127.0.0.1)", 3000)) << d.server.output;
    EXPECT_EQ(event.channelID, 1);
    EXPECT_EQ(event.packet->dataLength, 2u);
    EXPECT_EQ(event.packet->data[0], 2);
    enet_packet_destroy(event.packet);

    for(int channel = 0; channel < 3; channel++)
    {
        unsigned char msg[4] = { 1, (unsigned char)('a' + channel), 'x', 'y' };
        // Channel 0 is tried with an unreliable packet, the other two with reliable ones. The
        // second byte differs per channel, so an echo from an earlier round cannot pass for the
        // current one.
        ENetPacket *packet = enet_packet_create(msg, sizeof(msg), channel ? ENET_PACKET_FLAG_RELIABLE : 0);
        // The packet belongs to ENet once it is sent. Received packets are the test's own and are
        // destroyed after their checks.
        enet_peer_send(peer, (enet_uint8)channel, packet);
        enet_host_flush(host);
        ASSERT_TRUE(waitevent(host, event, ENET_EVENT_TYPE_RECEIVE, 3000)) << channel;
        EXPECT_EQ(event.channelID, channel);
        ASSERT_EQ(event.packet->dataLength, sizeof(msg));
        EXPECT_EQ(memcmp(event.packet->data, msg, sizeof(msg)), 0);
        enet_packet_destroy(event.packet);
    }

    // a packet that runs past its end: the server drops the client with "end of packet"
    unsigned char bad[1] = { 4 };
    enet_peer_send(peer, 1, enet_packet_create(bad, 1, ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host);
    ASSERT_TRUE(waitevent(host, event, ENET_EVENT_TYPE_DISCONNECT, 5000));
    EXPECT_EQ(event.data, (enet_uint32)dropendofpacket);
    EXPECT_TRUE(d.server.waitfor("client (127.0.0.1) disconnected because: end of packet", 3000)) << d.server.output;
    enet_host_destroy(host);
}
