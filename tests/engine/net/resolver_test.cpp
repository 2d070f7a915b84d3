/*
 * Replaces the blocking calls behind the resolver and connect threads, lookuphostname and
 * connectstream, with fakes that hang until a flag is set. A resolver test queues a name, often
 * waits until a thread is busy with it, then abandons, cancels or releases the lookup and polls
 * takeresolved for the answer. The fakes run on other threads, so flags and counters are atomic
 * and the list of names has a mutex. The hooks and wait limits are global and outlive a test.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include <unistd.h>
#include "common/fixedstring.h"
#include "tests/support/progressfake.h"
#include "engine/net/netnames.h"
#include "engine/net/resolver.h"
#include "tests/engine/net/httpfake.h"

namespace
{
std::atomic<bool> releasestuck{ false };
std::atomic<int> stuckfinished{ 0 }, stuckrunning{ 0 };
std::mutex lookedlock;
std::vector<std::string> looked;
// names starting with "stuck" hang until released; "unknown" fails; others are 1.2.3.4
unsigned fakelookup(const char *name)
{
    {
        std::lock_guard<std::mutex> lock(lookedlock);
        // Recorded before any hang, so the order of this list is the order in which lookups began.
        looked.push_back(name);
    }
    if(!strncmp(name, "stuck", 5))
    {
        stuckrunning++;
        while(!releasestuck) usleep(1000);
        // Counted as finished before it stops counting as running, so stuckrunning at 0 means the
        // finished count is complete.
        stuckfinished++;
        stuckrunning--;
        return 0x04030201;
    }
    if(!strcmp(name, "unknown")) return 0;
    return 0x04030201;
}
struct fakeresolver
{
    fakeresolver()
    {
        releasestuck = false;
        stuckfinished = 0;
        lookuphostname = fakelookup;
        std::lock_guard<std::mutex> lock(lookedlock);
        looked.clear();
    }
    ~fakeresolver()
    {
        // Must come first: a hanging fake leaves its loop only through this flag, and cancelling a
        // query does not end the call it is in.
        releasestuck = true;
        cancelresolves();
        // abandoned lookups end too before the next test holds them again
        for(int i = 0; i < 2000 && (resolverthreadsbusy() || stuckrunning); i++) usleep(1000);
    }
};
bool waitfor(bool (*cond)(), int ms)
{
    for(int i = 0; i < ms; i++)
    {
        if(cond()) return true;
        usleep(1000);
    }
    return cond();
}
int escapecalls = 0;
// False on the first call and true from the second on, so a wait is under way before it is broken
// off. escapecalls must be zeroed before each use.
bool escapesecond() { return ++escapecalls >= 2; }
} // namespace

TEST(resolver, stucklookupisabandonedandafreshthreadtakesthequeue)
{
    fakeresolver fake;
    int stuck = queueresolve("stuck.example.org");
    ASSERT_TRUE(waitfor([] { return resolverthreadsbusy() == 1; }, 2000));
    int before = resolverthreadsstarted();
    // Lets the lookup grow older than the 10 ms limit passed below.
    usleep(30000);
    growarray<int> abandoned;
    EXPECT_EQ(abandonstuckresolves(10, &abandoned), 1);
    ASSERT_EQ(abandoned.length(), 1);
    EXPECT_EQ(abandoned[0], stuck);
    // The count was read with the first thread already running, so the one extra is the
    // replacement for the abandoned thread.
    EXPECT_EQ(resolverthreadsstarted(), before + 1);

    int fast = queueresolve("fast.example.org");
    int ticket = 0;
    unsigned host = 0;
    for(int i = 0; i < 2000 && !takeresolved(ticket, host); i++) usleep(1000);
    EXPECT_EQ(ticket, fast);
    EXPECT_EQ(host, 0x04030201u);

    // the abandoned lookup ends later: its answer is thrown away
    releasestuck = true;
    ASSERT_TRUE(waitfor([] { return stuckfinished == 1; }, 2000));
    // The counter rises inside the fake, before the resolver has its return value; the pause gives
    // a late answer time to show up if it were kept.
    usleep(20000);
    EXPECT_FALSE(takeresolved(ticket, host));
}

TEST(resolver, querieskeeptheirowncopyofthename)
{
    fakeresolver fake;
    char *name = duplicatetext("stuck.copy.example.org");
    queueresolve(name);
    delete[] name; // the caller's text may go at once
    ASSERT_TRUE(waitfor([] { return resolverthreadsbusy() == 1; }, 2000));
    releasestuck = true;
    int ticket;
    unsigned host;
    bool got = false;
    for(int i = 0; i < 2000 && !(got = takeresolved(ticket, host)); i++) usleep(1000);
    EXPECT_TRUE(got);
}

TEST(resolver, newestqueryistakenfirst)
{
    fakeresolver fake;
    queueresolve("stuck.first.example.org"); // occupies the thread
    // Without this wait the thread might still be idle when the next two names arrive and take one
    // of them first.
    ASSERT_TRUE(waitfor([] { return resolverthreadsbusy() == 1; }, 2000));
    queueresolve("a.example.org");
    queueresolve("b.example.org");
    releasestuck = true;
    int ticket, got = 0;
    unsigned host;
    for(int i = 0; i < 2000 && got < 3; i++)
    {
        // Sleeps only when nothing was ready, so answers that are already waiting are collected at
        // once.
        if(takeresolved(ticket, host)) got++;
        else usleep(1000);
    }
    ASSERT_EQ(got, 3);
    std::lock_guard<std::mutex> lock(lookedlock);
    ASSERT_EQ(looked.size(), 3u);
    EXPECT_EQ(looked[1], "b.example.org");
    EXPECT_EQ(looked[2], "a.example.org");
}

TEST(resolver, resolvewithprogressgivesupontimeandescape)
{
    fakeresolver fake;
    ENetAddress address = { 0, 0 };
    EXPECT_TRUE(resolvewithprogress("fast.example.org", address));
    EXPECT_EQ(address.host, 0x04030201u);

    // Clears the address of the successful lookup, which would otherwise hide whether the failed
    // one left the host at 0.
    address.host = 0;
    EXPECT_FALSE(resolvewithprogress("unknown", address));
    EXPECT_EQ(address.host, 0u);

    // Nothing releases this lookup, so the 300 ms limit is what ends the wait.
    resolvewaitlimit = 300;
    int start = steadymillis();
    EXPECT_FALSE(resolvewithprogress("stuck.timeout.example.org", address));
    int elapsed = steadymillis() - start;
    EXPECT_GE(elapsed, 300);
    EXPECT_LT(elapsed, 2000);
    EXPECT_EQ(resolverthreadsbusy(), 0); // the stuck thread was let go, a fresh one waits

    // Far above the 2000 ms checked below, so a quick return can only come from the escape and not
    // from the time limit.
    resolvewaitlimit = 60000;
    escapecalls = 0;
    {
        progressfake progress(escapesecond);
        start = steadymillis();
        EXPECT_FALSE(resolvewithprogress("stuck.escape.example.org", address));
        EXPECT_LT(steadymillis() - start, 2000);
    }
    resolvewaitlimit = 3000;
    // the fresh thread still works
    EXPECT_TRUE(resolvewithprogress("after.example.org", address));
}

TEST(resolver, cancelletsgoofbusythreadsanddropsthequeue)
{
    fakeresolver fake;
    queueresolve("stuck.cancel.example.org");
    ASSERT_TRUE(waitfor([] { return resolverthreadsbusy() == 1; }, 2000));
    // The fake would answer this name at once if a thread took it, so getting no result shows that
    // it was dropped from the queue.
    queueresolve("pending.example.org");
    cancelresolves();
    EXPECT_EQ(resolverthreadsbusy(), 0);
    usleep(20000);
    int ticket;
    unsigned host;
    EXPECT_FALSE(takeresolved(ticket, host));
}

namespace
{
std::atomic<bool> releaseconnect{ false };
std::atomic<int> connectsended{ 0 };
// Stands in for the connect call: it reports success, but only after the caller has given up.
int hangingconnect(ENetSocket, const ENetAddress *)
{
    while(!releaseconnect) usleep(1000);
    connectsended++;
    return 0;
}
} // namespace

TEST(connectthread, connectsandabandonsahangingconnect)
{
    enet_initialize();
    httpfake fake;
    ASSERT_TRUE(fake.start("x"));
    ENetAddress address = { htonl(INADDR_LOOPBACK), (enet_uint16)fake.port };
    ENetSocket sock = enet_socket_create(ENET_SOCKET_TYPE_STREAM);
    ASSERT_NE(sock, ENET_SOCKET_NULL);
    EXPECT_EQ(connectwithprogress(sock, "127.0.0.1", address), 0);
    // After a successful connect the socket still belongs to the caller. The failing calls below
    // take it over, so those sockets are not destroyed here.
    enet_socket_destroy(sock);
    fake.stop();

    // nothing listens: a failed connect closes the socket and reports below 0
    sock = enet_socket_create(ENET_SOCKET_TYPE_STREAM);
    EXPECT_LT(connectwithprogress(sock, "127.0.0.1", address), 0);

    connectstream = hangingconnect;
    releaseconnect = false;
    escapecalls = 0;
    sock = enet_socket_create(ENET_SOCKET_TYPE_STREAM);
    int start = steadymillis();
    {
        progressfake progress(escapesecond);
        EXPECT_EQ(connectwithprogress(sock, "hang.example.org", address), -1);
        EXPECT_LT(steadymillis() - start, 2000);
    }

    // No escape is installed now, so the time limit has to end this wait.
    connectwaitlimit = 300;
    sock = enet_socket_create(ENET_SOCKET_TYPE_STREAM);
    EXPECT_EQ(connectwithprogress(sock, "hang.example.org", address), -1);
    connectwaitlimit = 20000;
    // the abandoned threads finish later and close their sockets themselves
    releaseconnect = true;
    // Two hanging connects were abandoned, one by escape and one by time limit.
    for(int i = 0; i < 2000 && connectsended < 2; i++) usleep(1000);
    EXPECT_EQ(connectsended, 2);
    usleep(20000);
    // The hook is global: left in place, the fake would now return 0 at once and later connects
    // would seem to succeed without connecting.
    connectstream = [](ENetSocket s, const ENetAddress *a) { return enet_socket_connect(s, a); };
}
