// The real program's dedicated server (quillmarrow -d with its default game module) on the default
// ports: it starts, drops clients beyond -c with "server FULL (maxclients)" and stops on a signal.
#include <gtest/gtest.h>
#include <string>
#include "tests/engine/net/nethelpers.h"

TEST(realdedicated, fullserverdropsandsignalstops)
{
    enet_initialize();
    if(!udpportfree(28785) || !udpportfree(28786)) GTEST_SKIP() << "the default game port is in use";
    serverprocess server;
    ASSERT_TRUE(server.start(QM_PROGRAM, { "-d", "-c1" }));
    ASSERT_TRUE(server.waitfor("dedicated server started, waiting for clients...\nCtrl-C to exit\n", 20000)) << server.output;
    EXPECT_NE(server.output.find("init: enet"), std::string::npos);

    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = 28785;
    ENetHost *first = enet_host_create(nullptr, 1, 3, 0, 0), *second = enet_host_create(nullptr, 1, 3, 0, 0);
    ENetPeer *a = enet_host_connect(first, &address, 3, 0);
    ENetEvent event;
    ASSERT_TRUE(a && waitevent(first, event, ENET_EVENT_TYPE_CONNECT, 5000));
    // the welcome, serviced so the server sees us
    if(waitevent(first, event, ENET_EVENT_TYPE_RECEIVE, 1000)) enet_packet_destroy(event.packet);

    enet_host_connect(second, &address, 3, 0);
    ASSERT_TRUE(waitevent(second, event, ENET_EVENT_TYPE_DISCONNECT, 5000));
    EXPECT_EQ(event.data, (enet_uint32)dropserverfull);
    EXPECT_TRUE(server.waitfor("client (127.0.0.1) disconnected because: server FULL (maxclients)\n", 3000)) << server.output;

    enet_peer_disconnect(a, 0);
    waitevent(first, event, ENET_EVENT_TYPE_DISCONNECT, 3000);
    EXPECT_TRUE(server.waitfor("disconnected client (127.0.0.1)", 3000)) << server.output;
    enet_host_destroy(first);
    enet_host_destroy(second);
    EXPECT_EQ(server.stop(), 0);
    EXPECT_NE(server.output.find("server stopped"), std::string::npos);
}
