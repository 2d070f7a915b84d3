// The client connection against the test dedicated server on loopback, and against a dead port.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/net/clientconnect.h"
#include "engine/net/serverbrowser.h"
#include "tests/engine/net/nethelpers.h"

namespace
{
// Steps on by one character after each hit, so overlapping matches count too: "aa" in "aaa" is
// found at 0 and at 1 and gives 2.
int count(const std::string &text, const std::string &what)
{
    int n = 0;
    for(size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}
// runs the client's per-frame service with the real clock until cond holds or ms pass
template <class F> bool serviceuntil(F cond, int ms)
{
    // The condition is tested before any service call, so one that already holds returns true
    // without touching the network. The time limit is tested only while the condition is still
    // false.
    int start = steadymillis();
    while(!cond())
    {
        if(steadymillis() - start > ms) return false;
        // The clock moves first, so the service call that follows works with the current time.
        tickclock();
        serviceclientnet();
        // The short sleep leaves the processor to the server process, whose answers the loop is
        // waiting for.
        usleep(2000);
    }
    return true;
}
// Puts the client back on the in-process server with an empty record, whatever the test before it
// left behind. The leave comes before the reset and the join after it, so the counters and
// messages the tests look at start from this join.
void freshclient()
{
    useecho();
    localleave();
    resetnetecho();
    localconnect();
    // Restores the real lookup, because the unresolvable name test installs one that fails and
    // does not put it back.
    lookuphostname = enetlookup;
    // Cleared after localconnect, so that anything the local join delivered is not taken for the
    // first message of a remote server by the waits on received.length().
    netecho.received.clear();
    clearservers();
}
// a fresh client and the test dedicated server listening on a free loopback port
bool startloopbackserver(serverprocess &server)
{
    freshclient();
    int port = freegameport();
    // The wait for this line matters: the server prints it once it is up, and a connect sent
    // earlier could go to a port nobody listens on yet. On false the callers print server.output
    // to show how far the start got.
    if(!server.start({ "-P" + std::to_string(port), "-i127.0.0.1" }) || !server.waitfor("Ctrl-C to exit", 10000)) return false;
    // The connectserver calls here pass an address without a port, so this field is what directs
    // them to the right server. It has to be set before the connect.
    netecho.gameport = port;
    tickclock();
    return true;
}
// connects to that server; whether the connection came up within 5 s
bool connectloopback()
{
    connectserver("127.0.0.1");
    return serviceuntil([] { return connectedpeer != nullptr; }, 5000);
}
} // namespace

// Drives a connection attempt to its timeout on a made-up clock. Afterwards the client must have
// neither a pending peer nor a host, and must still be playing on the in-process server.
TEST(clientconnection, deadportgivesupandstaysinprocess)
{
    freshclient();
    netecho.gameport = freegameport();
    testing::internal::CaptureStdout();
    // A fixed starting time replaces the real clock here. The loop advances it by hand and does
    // not call tickclock, which would bring the real time back.
    realmillis = 100000;
    connectserver("127.0.0.1");
    EXPECT_TRUE(attemptpeer);
    // announced again every 3 s of the clock; the clock runs fast here
    for(int i = 0; i < 200 && attemptpeer; i++)
    {
        realmillis += 100;
        serviceclientnet();
        usleep(1000);
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(attemptpeer);
    EXPECT_FALSE(clienthost);
    EXPECT_NE(out.find("attempting to connect to 127.0.0.1"), std::string::npos);
    EXPECT_EQ(count(out, "attempting to connect...\n"), 4) << out;
    EXPECT_NE(out.find("could not connect to server"), std::string::npos);
    EXPECT_TRUE(localclientonline());
    EXPECT_FALSE(multiplayerguard(false));
    // connect remembered the server in the browser list
    ASSERT_EQ(serverlist.length(), 1);
    EXPECT_STREQ(serverlist[0]->name, "127.0.0.1");
    clearservers();
}

TEST(clientconnection, unresolvablenamestaysinprocess)
{
    freshclient();
    // An address of 0 is how a lookup reports failure. The failure shows within connectserver
    // itself, so this test needs no service loop.
    lookuphostname = [](const char *) -> unsigned { return 0; };
    testing::internal::CaptureStdout();
    connectserver("nowhere.invalid");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("could not resolve server nowhere.invalid"), std::string::npos);
    EXPECT_FALSE(clienthost);
    EXPECT_TRUE(localclientonline());
    clearservers();
}

// Follows one connection through its whole life: connect, welcome, settings, periodic update, and
// a disconnect that the server confirms. The steps build on each other, so the ones that later
// steps need are ASSERTs.
TEST(clientconnection, connectsendsreceivesanddisconnects)
{
    freshclient();
    serverprocess server;
    int port = freegameport();
    ASSERT_TRUE(server.start({ "-P" + std::to_string(port), "-i127.0.0.1" }));
    ASSERT_TRUE(server.waitfor("Ctrl-C to exit", 10000)) << server.output;
    netecho.gameport = port;
    testing::internal::CaptureStdout();
    tickclock();
    connectserver("127.0.0.1");
    bool connected = serviceuntil([] { return connectedpeer != nullptr; }, 5000);
    bool welcomed = serviceuntil([] { return netecho.received.length() > 0; }, 3000);
    // The capture ends before the first ASSERT, since a failed ASSERT returns from the test at
    // once and would leave stdout captured. That is also why the results are kept in variables and
    // checked afterwards.
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(connected) << out;
    EXPECT_NE(out.find("connected to server"), std::string::npos);
    EXPECT_EQ(netecho.connected, 1);
    EXPECT_FALSE(localclientonline()); // the in-process server was left
    EXPECT_TRUE(multiplayerguard(false));
    ASSERT_TRUE(welcomed);
    // The welcome the test server sends to a new client: a message starting with 2, on channel 1.
    EXPECT_EQ(netecho.received[0].channel, 1);
    EXPECT_EQ(netecho.received[0].bytes[0], 2);
    EXPECT_EQ(connectedpeer->channelCount, 3u);
    // the throttle settings reach the peer after connecting and on every change; rate the host
    EXPECT_EQ(connectedpeer->packetThrottleInterval, 5000u);
    EXPECT_EQ(connectedpeer->packetThrottleAcceleration, 2u);
    assignintvar("throttle_interval", 10, true);
    assignintvar("throttle_decel", 7, true);
    EXPECT_EQ(connectedpeer->packetThrottleInterval, 10000u);
    EXPECT_EQ(connectedpeer->packetThrottleDeceleration, 7u);
    assignintvar("rate", 5000, true);
    EXPECT_EQ(clienthost->incomingBandwidth, 5000u);
    EXPECT_EQ(clienthost->outgoingBandwidth, 5000u);
    // Back to the starting values, because the variables outlive this test and the settingranges
    // test expects to find 0, 5 and 2 in them.
    assignintvar("rate", 0, true);
    assignintvar("throttle_interval", 5, true);
    assignintvar("throttle_decel", 2, true);

    // the periodic update goes out on the channel composeupdate names and is echoed
    netecho.received.clear();
    // A leading 1 asks the server to send the packet back, which makes the update visible in
    // netecho.received.
    netecho.update.append(1);
    netecho.update.append('u');
    netecho.updatechannel = 2;
    netecho.updatereliable = true;
    tickclock();
    // Puts the last update 1000 ms in the past, well beyond the interval of 33 ms passed below, so
    // the update is due at once.
    lastupdatetime = realmillis - 1000;
    sendclientupdate(nullptr, 33);
    ASSERT_TRUE(serviceuntil([] { return netecho.received.length() > 0; }, 3000));
    EXPECT_EQ(netecho.received[0].channel, 2);
    EXPECT_EQ(std::string((char *)netecho.received[0].bytes, netecho.received[0].length), "\x01u");
    // an update that writes nothing sends nothing but still counts as the interval's update
    netecho.update.clear();
    lastupdatetime = realmillis - 1000;
    sendclientupdate(nullptr, 33);
    // An exact comparison works because nothing moves the clock between the call and this line.
    EXPECT_EQ(lastupdatetime, realmillis);

    testing::internal::CaptureStdout();
    disconnectserver();
    // disconnectserver only starts the goodbye; connectedpeer is cleared while the client is
    // serviced, once the server has answered.
    bool back = serviceuntil([] { return connectedpeer == nullptr; }, 5000);
    out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(back);
    EXPECT_NE(out.find("attempting to disconnect..."), std::string::npos);
    EXPECT_NE(out.find("disconnected"), std::string::npos);
    // A disconnect the player asked for must not be reported as a network error, although both end
    // with the peer gone.
    EXPECT_EQ(out.find("server network error"), std::string::npos) << out;
    EXPECT_TRUE(localclientonline()); // back on the in-process server
    EXPECT_EQ(netecho.connectedlocal, 1);
    EXPECT_FALSE(clienthost);
    EXPECT_TRUE(server.waitfor("disconnected client (127.0.0.1)", 3000)) << server.output;
    clearservers();
}

TEST(clientconnection, serverdropshowsthereason)
{
    serverprocess server;
    ASSERT_TRUE(startloopbackserver(server)) << server.output;
    testing::internal::CaptureStdout();
    bool connected = connectloopback();
    if(connected)
    {
        ENetPacket *bad = enet_packet_create(nullptr, 1, ENET_PACKET_FLAG_RELIABLE);
        // A lone 4 makes the server read past the end of the packet, and it answers by dropping
        // this client with the reason "end of packet".
        bad->data[0] = 4;
        posttoserver(1, bad);
        // Sends the queued packet now instead of at the next service call.
        enet_host_flush(clienthost);
        serviceuntil([] { return connectedpeer == nullptr; }, 5000);
    }
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(connected) << out;
    EXPECT_FALSE(connectedpeer);
    EXPECT_NE(out.find("server network error, disconnecting (end of packet) ..."), std::string::npos) << out;
    EXPECT_TRUE(localclientonline());
    clearservers();
}

// a server stopped as an admin stops it (SIGTERM) tells its clients why they lost it
TEST(clientconnection, servershutdownshowsthereason)
{
    serverprocess server;
    ASSERT_TRUE(startloopbackserver(server)) << server.output;
    testing::internal::CaptureStdout();
    bool connected = connectloopback();
    // These starting values make the checks below fail if the stop and the wait were not reached.
    int status = -1;
    bool dropped = false;
    if(connected)
    {
        status = server.stop();
        dropped = serviceuntil([] { return connectedpeer == nullptr; }, 5000);
    }
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(connected) << out;
    EXPECT_EQ(status, 0) << server.output;
    EXPECT_TRUE(dropped) << "the client learns at once, not after its connection times out";
    EXPECT_NE(out.find("disconnected: server shutting down"), std::string::npos) << out;
    EXPECT_EQ(out.find("server network error"), std::string::npos) << out;
    EXPECT_TRUE(localclientonline());
    clearservers();
}

TEST(clientconnection, disconnectwhennotconnected)
{
    freshclient();
    testing::internal::CaptureStdout();
    disconnectserver();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("not connected"), std::string::npos);
    testing::internal::CaptureStdout();
    // Passing true, unlike the other calls in these tests, and then looking for the message shows
    // that an in-process game is neither refused nor told off.
    EXPECT_FALSE(multiplayerguard(true));
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("operation not available in multiplayer"), std::string::npos);
}

namespace
{
// Keeps a server process together with its port, so that a test can run two of them side by side.
// Unlike startloopbackserver it leaves the client alone, so the test calls freshclient itself.
struct runningserver
{
    serverprocess process;
    int port = 0;
    bool start()
    {
        port = freegameport();
        return process.start({ "-P" + std::to_string(port), "-i127.0.0.1" }) && process.waitfor("Ctrl-C to exit", 10000);
    }
};
bool connectto(int port)
{
    netecho.gameport = port;
    tickclock();
    connectserver("127.0.0.1");
    // Waiting for connectedpeer alone would not do when a second connection replaces a first,
    // since the old peer is still set while the new attempt runs. The attempt must be over as
    // well.
    return serviceuntil([] { return connectedpeer != nullptr && attemptpeer == nullptr; }, 5000);
}
} // namespace

TEST(clientconnection, secondserverreplacesthefirstonceestablished)
{
    freshclient();
    runningserver a, b;
    ASSERT_TRUE(a.start()) << a.process.output;
    ASSERT_TRUE(b.start()) << b.process.output;
    testing::internal::CaptureStdout();
    bool first = connectto(a.port);
    ENetPeer *firstpeer = connectedpeer;
    // Written out instead of calling connectto, because the state right after connectserver,
    // before any service call, is what the test wants to see.
    netecho.gameport = b.port;
    connectserver("127.0.0.1");
    bool stillfirst = connectedpeer == firstpeer && attemptpeer != nullptr;
    bool second = serviceuntil([] { return attemptpeer == nullptr; }, 5000);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(first) << out;
    EXPECT_TRUE(stillfirst); // the first connection stays until the new one is there
    ASSERT_TRUE(second) << out;
    EXPECT_TRUE(connectedpeer);
    // The old pointer is only compared, not followed, as its connection is gone by now.
    EXPECT_NE(connectedpeer, firstpeer);
    EXPECT_EQ(netecho.connected, 2);
    EXPECT_FALSE(localclientonline());
    EXPECT_TRUE(a.process.waitfor("disconnected client (127.0.0.1)", 5000)) << a.process.output;
    // Takes effect at once: the local server is expected back on the next line, with no service
    // loop between.
    closeconnection(false, false);
    EXPECT_TRUE(localclientonline());
    clearservers();
}

TEST(clientconnection, seconddisconnectforcesit)
{
    freshclient();
    runningserver a;
    ASSERT_TRUE(a.start()) << a.process.output;
    testing::internal::CaptureStdout();
    bool connected = connectto(a.port);
    disconnectserver();
    // After the first call the connection is still up and disconnecttime marks the goodbye as
    // under way. That mark is what sets the second call apart from the first.
    bool pending = connectedpeer != nullptr && disconnecttime != 0;
    disconnectserver(); // at once: no waiting for the server's answer
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(connected) << out;
    EXPECT_TRUE(pending);
    EXPECT_FALSE(connectedpeer);
    EXPECT_FALSE(clienthost);
    EXPECT_TRUE(localclientonline());
    // Both calls print the line, the forced one too.
    EXPECT_EQ(count(out, "attempting to disconnect..."), 2);
    clearservers();
}

TEST(clientconnection, sendsafiletotheserver)
{
    freshclient();
    runningserver a;
    ASSERT_TRUE(a.start()) << a.process.output;
    bool connected = connectto(a.port);
    ASSERT_TRUE(connected);
    ASSERT_TRUE(serviceuntil([] { return netecho.received.length() > 0; }, 3000)); // the welcome
    // The welcome has to be waited for and removed first, or the wait after the transfer would end
    // on it instead of on the echoed file.
    netecho.received.clear();
    FILE *f = tmpfile();
    fputs("file body", f);
    // the header's echo message makes the server send the file's bytes back
    // a header too long for its room is refused, not cut; the next file goes out
    std::string name(6000, 'n');
    // The format gives an integer and a string, and the 6000 characters of the string are what
    // overflows the header.
    sendfileformatted(-1, 2, f, "ris", 1, name.c_str());
    bool refused = false;
    for(const consoleentry &e : consolelines) refused |= strstr(e.text, "packet \"ris\" too long to send, not sent") != nullptr;
    EXPECT_TRUE(refused);
    // The header is now the single byte 1. Writing left the file positioned at its end, so getting
    // the whole body back also shows that the send starts from the beginning of the file by
    // itself.
    sendfileformatted(-1, 2, f, "ri", 1);
    // The file is closed, and with it deleted, before the echo arrives, so its contents must have
    // been read during the call.
    fclose(f);
    ASSERT_TRUE(serviceuntil([] { return netecho.received.length() > 0; }, 3000));
    EXPECT_EQ(netecho.received[0].channel, 2);
    // The literal is split in two because a hex escape takes in all the hex digits that follow:
    // written together, the f of "file" would become part of \x01.
    EXPECT_EQ(std::string((char *)netecho.received[0].bytes, netecho.received[0].length), "\x01"
                                                                                          "file body");
    closeconnection(false, false);
    clearservers();
}

TEST(clientconnection, lanconnectattemptcanbeaborted)
{
    freshclient();
    netecho.gameport = freegameport();
    testing::internal::CaptureStdout();
    // Goes through the script commands, so their names are tested along with the functions behind
    // them. No server listens on the port, which keeps the attempt pending until the disconnect.
    runscript("lanconnect");
    bool attempting = attemptpeer != nullptr;
    // With an attempt pending and no connection established, the same command aborts the attempt
    // instead of saying goodbye to a server.
    runscript("disconnect");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(attempting);
    EXPECT_NE(out.find("attempting to connect over LAN"), std::string::npos) << out;
    EXPECT_NE(out.find("aborting connection attempt"), std::string::npos) << out;
    EXPECT_FALSE(attemptpeer);
    EXPECT_FALSE(clienthost);
    EXPECT_TRUE(localclientonline());
}

TEST(clientconnection, settingranges)
{
    struct
    {
        const char *name;
        int low, initial, high;
    } vars[] = {
        { "rate", 0, 0, 25000 },        { "throttle_interval", 0, 5, 30 }, { "throttle_accel", 0, 2, 32 },
        { "throttle_decel", 0, 2, 32 }, { "searchlan", 0, 0, 1 },
    };
    for(auto &v : vars)
    {
        EXPECT_EQ(intvarlower(v.name), v.low) << v.name;
        // Reads the current value, so it holds only while tests that change these variables put
        // them back.
        EXPECT_EQ(intvarvalue(v.name), v.initial) << v.name;
        EXPECT_EQ(intvarupper(v.name), v.high) << v.name;
        ident *id = lookupident(v.name);
        ASSERT_TRUE(id);
        EXPECT_FALSE(id->flags & identpersist) << v.name;
    }
}

TEST(clientconnection, badmessagefromtheserverclosestheconnection)
{
    freshclient();
    runningserver a;
    ASSERT_TRUE(a.start()) << a.process.output;
    testing::internal::CaptureStdout();
    bool connected = connectto(a.port);
    // Called directly, in place of a real faulty packet. The connection is closed within the call,
    // so the checks below need no service loop.
    reportbadmessage("msgwhatever");
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(connected) << out;
    EXPECT_NE(out.find("illegal network message (msgwhatever)"), std::string::npos) << out;
    EXPECT_FALSE(connectedpeer);
    EXPECT_TRUE(localclientonline());
    EXPECT_EQ(localclients, 1);
    // in-process, the one local client rejoins rather than gaining a twin
    testing::internal::CaptureStdout();
    // The second report comes while the client is on the in-process server, where closing means
    // leaving and joining again.
    reportbadmessage("msgwhatever");
    testing::internal::GetCapturedStdout();
    int local = 0;
    for(netclient *c : netclients)
        if(c->kind == clientlocal) local++;
    EXPECT_EQ(local, 1);
    clearservers();
}

TEST(clientconnection, updateintervalacrosstheclockwrap)
{
    freshclient();
    netecho.update.append(1);
    netecho.update.append('w');
    lastupdatetime = 2147483647 - 10;
    // The smallest int is written as a subtraction because 2147483648 does not fit an int.
    // Compared directly, the new time would seem to lie far before the last update, so the
    // interval has to come from the wrapped difference.
    realmillis = -2147483647 - 1 + 10; // 21 ms later, past the wrap
    netecho.serverpackets = 0;
    sendclientupdate(nullptr, 33);
    // 21 ms is less than the interval of 33, so nothing may go out yet. The 20 ms added next make
    // it 41, and the update is due.
    EXPECT_EQ(netecho.serverpackets, 0);
    realmillis += 20;
    sendclientupdate(nullptr, 33);
    EXPECT_EQ(netecho.serverpackets, 1); // in-process: straight to the local server
    EXPECT_EQ(lastupdatetime, realmillis);
    netecho.update.clear();
}
