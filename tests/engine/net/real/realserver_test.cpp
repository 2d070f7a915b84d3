// The real program's dedicated server (quillmarrow -d with its default game module) on the default
// ports: it starts, drops clients beyond -c with "server FULL (maxclients)" and stops on a signal, with
// every allocation freed (it has no window, so the leak checker runs on it: ASan builds report at exit).
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "tests/engine/net/nethelpers.h"

TEST(realdedicated, fullserverdropsandsignalstops)
{
    enet_initialize();
    if(!udpportfree(28785) || !udpportfree(28786)) GTEST_SKIP() << "the default game port is in use";
    serverprocess server;
    // leak checking on, whatever the environment asks: the server's exit is where a lost allocation shows
    const char *asan = getenv("ASAN_OPTIONS");
    std::string kept = asan ? asan : "";
    setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
    bool started = server.start(QM_PROGRAM, { "-d", "-c1" });
    if(asan) setenv("ASAN_OPTIONS", kept.c_str(), 1);
    else unsetenv("ASAN_OPTIONS");
    ASSERT_TRUE(started);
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
    EXPECT_EQ(server.stop(), 0) << server.output;
    EXPECT_NE(server.output.find("server stopped"), std::string::npos);
    EXPECT_EQ(server.output.find("LeakSanitizer"), std::string::npos) << server.output;
}
