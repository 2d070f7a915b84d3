// A whole little match on a real dedicated server over loopback: join, vote, spawn, a pistol kill,
// items taken and back, a late joiner's welcome, the clock running out and the next map.
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>
#include "fps/server.h"
#include "tests/support/protoclient.h"
#include "tests/support/servertesting.h"

namespace
{
// A forked child runs the server while one long test plays scripted clients against it over
// loopback. The child's output goes to a log, which is searched for sanitiser reports once the
// server has stopped. While the test waits for a message to reach one client, it goes on serving
// the others, so the whole exchange runs in a single thread. Each stage needs the ones before it:
// the life numbers from the spawns go into the shots, and the kill shows up again in the state a
// late joiner receives.
enum
{
    clockfactor = 50
}; // a ten-minute match lasts twelve seconds

struct scaledserver
{
    pid_t pid = -1;
    int port = 0;
    std::string log;

    bool start()
    {
        // The search starts at an even port taken from the process id, so test runs side by side
        // seldom want the same one: pid 1234 gives 8638 % 5000 = 3638 and starts at 37276. A port
        // counts only if the next one up is free too.
        for(int p = 30000 + (getpid() * 7 % 5000) * 2; p < 62000 && !port; p += 2)
            if(udpportfree(p) && udpportfree(p + 1)) port = p;
        if(!port) return false;
        log = std::string(QM_BINARY_DIR "/fpsgame_match_") + std::to_string(getpid()) + ".log";
        std::string portarg = "-P" + std::to_string(port), factorarg = "-S" + std::to_string(clockfactor);
        pid = fork();
        if(pid == 0)
        {
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if(fd >= 0)
            {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            execl(QM_SCALEDSERVER, QM_SCALEDSERVER, "-d", "-c16", "-i127.0.0.1", portarg.c_str(), factorarg.c_str(),
                  (char *)nullptr);
            // execl returns only when it fails. _exit then ends the child at once, without running
            // the exit handlers and buffered output it inherited from the test process.
            _exit(127);
        }
        return waitserverstarted(pid, log);
    }
    bool logcontains(const char *text) { return filecontains(log, text); }
    // stops the server; true when it stopped by itself and reported no fault of the sanitisers
    bool stop()
    {
        // This makes a second call harmless, such as the destructor's after an explicit stop. It
        // also keeps kill from being given -1, which would signal every process the user may
        // signal.
        if(pid <= 0) return false;
        kill(pid, SIGTERM);
        // Up to 500 polls of 10 ms give the server about five seconds to end on SIGTERM before it
        // is killed.
        for(int i = 0; i < 500; i++)
        {
            int status;
            if(waitpid(pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                bool clean = !logcontains("runtime error") && !logcontains("Sanitizer");
                // A log with a fault in it stays on disk, since the test's failure message names
                // it.
                if(clean) unlink(log.c_str());
                return clean;
            }
            usleep(10000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        return false;
    }
    ~scaledserver() { stop(); }
};

// serves every client while waiting on one
const protomessage *waitall(std::initializer_list<protoclient *> all, protoclient &on, int type, int timeoutms, size_t from = 0)
{
    // The time is counted in rounds and not measured: 3000 ms means 300 rounds. In each round two
    // clients get service(6) apiece and three get service(4).
    for(int t = 0; t < timeoutms; t += 10)
    {
        // A message that had already arrived before the call counts too, so a caller that wants a
        // new one passes the old received.size() as from.
        for(size_t k = from; k < on.received.size(); k++)
            if(on.received[k].msg.type == type) return &on.received[k];
        for(protoclient *c : all) c->service(10 / (int)all.size() + 1);
    }
    return nullptr;
}
bool hastext(const protoclient &c, const char *text)
{
    for(const protomessage &m : c.received)
        if(m.msg.type == msgservertext && !strcmp(m.msg.text(0), text)) return true;
    return false;
}
std::vector<const netmessage *> all(const protoclient &c, int type)
{
    // The pointers lead into c.received, so use them before c is served again.
    std::vector<const netmessage *> out;
    for(const protomessage &m : c.received)
        if(m.msg.type == type) out.push_back(&m.msg);
    return out;
}
} // namespace

TEST(fpsgamesystem, alittlematch)
{
    // Declared before the clients, the server is destroyed after them, and an ASSERT that leaves
    // the test early still stops the child process.
    scaledserver server;
    ASSERT_TRUE(server.start()) << "see " << server.log;
    protoclient a, b;
    ASSERT_TRUE(a.connect("127.0.0.1", server.port));
    ASSERT_TRUE(b.connect("127.0.0.1", server.port));
    ASSERT_NE(a.waitfor(msgserverhello), nullptr);
    ASSERT_NE(b.waitfor(msgserverhello), nullptr);
    a.hello("alice");
    b.hello("bob");

    // both vote for the same map: the second vote is a majority
    a.send({ makemsg(msgmapsuggest, { 0 }, { "arena" }) });
    // Bob votes only after a server text has reached him, which keeps alice's suggestion the first
    // of the two.
    ASSERT_NE(waitall({ &a, &b }, b, msgservertext, 2000), nullptr);
    b.send({ makemsg(msgmapsuggest, { 0 }, { "arena" }) });
    const protomessage *load = waitall({ &a, &b }, a, msgloadmap, 3000);
    ASSERT_NE(load, nullptr);
    EXPECT_STREQ(load->msg.text(0), "arena");
    EXPECT_EQ(load->msg.ints[1], 1) << "the server waits for the map's items";
    EXPECT_TRUE(hastext(a, "alice suggests ffa/default on map arena (select map to vote)"));
    EXPECT_TRUE(hastext(a, "vote passed by majority"));
    // Kept as an index because received goes on growing while the clients are served; the search
    // for the end of the match starts from here.
    size_t matchstart = (size_t)(load - &a.received[0]);

    // each spawns with the mode's loadout: pistol 40 and a grenade
    int lifes[2];
    protoclient *both[2] = { &a, &b };
    for(int i = 0; i < 2; i++)
    {
        // Searching from the map load onwards passes over any loadout sent before the vote.
        size_t after = (size_t)(both[i]->waitfor(msgloadmap) - &both[i]->received[0]);
        const protomessage *spawn = waitall({ &a, &b }, *both[i], msgspawnloadout, 3000, after);
        ASSERT_NE(spawn, nullptr);
        // The server's number for this life goes back in the spawn confirmation, and bob's is
        // named again in every shot that hits him.
        lifes[i] = spawn->msg.ints[0];
        EXPECT_EQ(spawn->msg.ints[1], 100);
        EXPECT_EQ(spawn->msg.ints[5], gunpistol);
        EXPECT_EQ(spawn->msg.ints[10], 1);
        EXPECT_EQ(spawn->msg.ints[11], 40);
        both[i]->send({ makemsg(msgspawnconfirm, { lifes[i], gunpistol }) });
    }
    EXPECT_NE(waitall({ &a, &b }, a, msgspawnconfirm, 3000), nullptr) << "bob's spawn relayed to alice";
    a.send({ makemsg(msgmapitems, { 0, 8, 1, 14, -1 }) });

    // four pistol shots: 75, 50, 25, 0 and the kill
    for(int k = 0; k < 4; k++)
    {
        size_t seen = b.received.size();
        // The shots are stamped 1000, 1600, 2200 and 2800. The 1 before bob's client number counts
        // the hits, and the six values from that number on describe the single hit.
        a.send(
            { makemsg(msgfireshot, { 1000 + 600 * k, gunpistol, 0, 0, 0, 320, 0, 0, 1, b.clientnum, lifes[1], 1, 100, 0, 0 }) });
        const protomessage *report = waitall({ &a, &b }, b, msgdamagereport, 3000, seen);
        ASSERT_NE(report, nullptr) << k;
        EXPECT_EQ(report->msg.ints[0], b.clientnum);
        EXPECT_EQ(report->msg.ints[1], a.clientnum);
        // Each hit takes 25 from the 100 bob spawned with: k = 0 leaves 75 and k = 3 leaves 0.
        EXPECT_EQ(report->msg.ints[4], 75 - 25 * k);
    }
    const protomessage *kill = waitall({ &a, &b }, b, msgkillnotice, 3000);
    ASSERT_NE(kill, nullptr);
    EXPECT_EQ(kill->msg.ints[0], b.clientnum);
    EXPECT_EQ(kill->msg.ints[1], a.clientnum);
    EXPECT_EQ(kill->msg.ints[2], 1);
    EXPECT_EQ(all(b, msgshotvisual).size(), 4u);
    EXPECT_TRUE(all(a, msgshotvisual).empty());

    // the shells are taken and come back
    a.send({ makemsg(msgitemgrab, { 0 }) });
    const protomessage *taken = waitall({ &a, &b }, b, msgitemtaken, 3000);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->msg.ints[0], 0);
    EXPECT_EQ(taken->msg.ints[1], a.clientnum);
    // Five real seconds are 250 seconds on the game clock at factor 50.
    const protomessage *back = waitall({ &a, &b }, b, msgitemappears, 5000);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->msg.ints[0], 0);

    // motion reaches the other player, not the sender
    netmessage motion = makemsg(msgplayermotion);
    // The fields must exist before they can be set by index, so all of them are first added as
    // zeros.
    for(int k = 0; k < motionfieldcount; k++) motion.i(0);
    motion.ints[motioncn] = a.clientnum;
    motion.ints[motionx] = 512;
    a.send({ motion }, channelmotion, false);
    const protomessage *moved = waitall({ &a, &b }, b, msgplayermotion, 3000);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->msg.ints[motioncn], a.clientnum);
    EXPECT_EQ(moved->channel, channelmotion);

    // a third client joining mid-match gets the whole state
    protoclient c;
    ASSERT_TRUE(c.connect("127.0.0.1", server.port));
    ASSERT_NE(waitall({ &a, &b, &c }, c, msgplayerstates, 3000), nullptr);
    std::vector<int> types;
    for(const protomessage &m : c.received)
    {
        types.push_back(m.msg.type);
        if(m.msg.type == msgplayerstates) break;
    }
    EXPECT_EQ(types,
              std::vector<int>({ msgserverhello, msgloadmap, msgminutesleft, msgmapitems, msgspawnloadout, msgplayerstates }));
    // The comparison above doesn't end the test when it fails, so this guard keeps the fixed
    // indexes below within what c received.
    if(types.size() == 6)
    {
        EXPECT_EQ(c.received[0].msg.ints[2], 1);
        EXPECT_STREQ(c.received[1].msg.text(0), "arena");
        EXPECT_EQ(c.received[1].msg.ints[1], 0);
        EXPECT_EQ(c.received[3].msg.ints.count, 5) << "both items present, then -1";
        const netmessage &states = c.received[5].msg;
        // Two players at 16 ints each and one closing int make 33; carol's own entry is not among
        // them. This is an ASSERT because the loop below reads through a raw pointer.
        ASSERT_EQ(states.ints.count, 33);
        for(int k = 0; k < 2; k++)
        {
            const int *e = &states.ints[16 * k];
            // The entries are told apart by client number, so either player may come first.
            if(e[0] == a.clientnum)
            {
                EXPECT_EQ(e[1], statealive);
                EXPECT_EQ(e[2], 1);
            }
            else
            {
                EXPECT_EQ(e[0], b.clientnum);
                EXPECT_EQ(e[1], statedead);
                EXPECT_EQ(e[5], 0);
            }
        }
    }
    c.hello("carol");

    // the clock runs out into the intermission; with no votes the clients choose the next map
    const protomessage *ended = nullptr;
    for(int t = 0; t < 30000 && !ended; t += 100)
    {
        // Type -1 is there to match no message, so the call simply serves all three clients for
        // about 100 ms.
        waitall({ &a, &b, &c }, a, -1, 100);
        for(size_t k = matchstart; k < a.received.size(); k++)
            if(a.received[k].msg.type == msgminutesleft && a.received[k].msg.ints[0] == 0) ended = &a.received[k];
    }
    ASSERT_NE(ended, nullptr) << "the match clock ran out";
    ASSERT_NE(waitall({ &a, &b, &c }, c, msgchoosenextmap, 5000), nullptr);
    // Carol's welcome already held a map load and a loadout, so both searches below must start
    // after what she has now.
    size_t seen = c.received.size();
    a.send({ makemsg(msgloadmap, { 0 }, { "second" }) });
    const protomessage *next = waitall({ &a, &b, &c }, c, msgloadmap, 3000, seen);
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(next->msg.text(0), "second");
    EXPECT_NE(waitall({ &a, &b, &c }, c, msgspawnloadout, 3000, seen), nullptr) << "everyone spawns on the next map";
    EXPECT_EQ(a.bad + b.bad + c.bad, 0);
    a.disconnect();
    b.disconnect();
    c.disconnect();
    // Stopping here and not only in the destructor turns a fault in the log into a test failure.
    EXPECT_TRUE(server.stop()) << "the server reported a fault; see " << server.log;
}
