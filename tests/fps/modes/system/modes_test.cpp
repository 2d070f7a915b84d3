// The mode rules' faults on the real program run as a dedicated server, driven by protocol test
// clients: a flag touched from far away, a carrier that never moved, and a spectator whose last
// shots would have put a leaving player into its target list.
#include "tests/support/scratchfolder.h"
#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include "fps/server.h"
#include "tests/support/protoclient.h"
#include "tests/support/servertesting.h"

namespace
{
// the program on a free port pair of its own (QM_TEST_GAMEPORT), in a scratch home
struct programserver
{
    pid_t pid = -1;
    int port = 0;
    std::string log, home;

    bool start()
    {
        for(int p = 34000 + (getpid() * 13 % 6000) * 2; p < 62000 && !port; p += 2)
            if(udpportfree(p) && udpportfree(p + 1)) port = p;
        if(!port) return false;
        home = makeexitscratchfolder("modes");
        if(home.empty()) return false;
        log = home + "/server.log";
        pid = fork();
        if(pid == 0)
        {
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if(fd >= 0)
            {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            setenv("QM_TEST_GAMEPORT", std::to_string(port).c_str(), 1);
            // the program links the window libraries, whose small allocations live to the end
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            std::string q = "-q" + home;
            execl(QM_FPS_PROGRAM, QM_FPS_PROGRAM, "-d", "-i127.0.0.1", q.c_str(), (char *)nullptr);
            _exit(127);
        }
        return waitserverstarted(pid, log);
    }
    // stops the server; true when nothing of the sanitisers showed in its output
    bool stop()
    {
        if(pid <= 0) return false;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
        return !filecontains(log, "Sanitizer") && !filecontains(log, "runtime error");
    }
    ~programserver()
    {
        if(pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if(!home.empty())
        {
            unlink(log.c_str());
            rmdir(home.c_str());
        }
    }
};

void serve(std::initializer_list<protoclient *> all, int ms)
{
    for(int t = 0; t < ms; t += 10)
        for(protoclient *c : all) c->service(10 / (int)all.size() + 1);
}

// waits on one client while serving all
const protomessage *waitall(std::initializer_list<protoclient *> all, protoclient &on, int type, size_t from = 0,
                            int timeoutms = 3000)
{
    for(int t = 0; t < timeoutms; t += 10)
    {
        for(size_t k = from; k < on.received.size(); k++)
            if(on.received[k].msg.type == type) return &on.received[k];
        for(protoclient *c : all) c->service(10 / (int)all.size() + 1);
    }
    return nullptr;
}

int countfrom(const protoclient &c, int type, size_t from)
{
    int n = 0;
    for(size_t k = from; k < c.received.size(); k++)
        if(c.received[k].msg.type == type) n++;
    return n;
}

struct modestest : ::testing::Test
{
    programserver server;
    void SetUp() override { ASSERT_TRUE(server.start()) << "see " << server.log; }
    void TearDown() override { EXPECT_TRUE(server.stop()) << "the server reported a fault; see " << server.log; }

    // clients joined and named, all voting for one map in a mode, each alive on the map
    void startmatch(std::initializer_list<protoclient *> all, int mode)
    {
        int k = 0;
        for(protoclient *c : all)
        {
            ASSERT_TRUE(c->connect("127.0.0.1", server.port));
            ASSERT_NE(c->waitfor(msgserverhello), nullptr);
            c->hello(("p" + std::to_string(k++)).c_str());
        }
        serve(all, 100);
        for(protoclient *c : all) c->clearreceived();
        for(protoclient *c : all) c->send({ makemsg(msgmapsuggest, { mode }, { "arena" }) });
        for(protoclient *c : all) ASSERT_NE(waitall(all, *c, msgspawnloadout), nullptr);
        for(protoclient *c : all) confirmspawn(all, *c);
        serve(all, 100);
    }
    // "good" a and "evil" b in ctf: the good flag 0 at (100, 100, 0), the evil flag 1 at (500, 100, 0)
    void startctf(protoclient &a, protoclient &b)
    {
        startmatch({ &a, &b }, modectf);
        a.hello("p0", "good");
        b.hello("p1", "evil");
        a.send({ makemsg(msgflaglayout, { 2, 1, 1600, 1600, 0, 2, 8000, 1600, 0 }) });
        serve({ &a, &b }, 100);
    }
    // three players in assassin; the client number that a hunts, or -1
    int startassassin(protoclient &a, protoclient &b, protoclient &c)
    {
        startmatch({ &a, &b, &c }, modeassassin);
        const protomessage *gained = waitall({ &a, &b, &c }, a, msgtargetgained);
        return gained ? gained->msg.ints[0] : -1;
    }
    static void confirmspawn(std::initializer_list<protoclient *> all, protoclient &c)
    {
        const protomessage *spawn = nullptr;
        for(const protomessage &m : c.received)
            if(m.msg.type == msgspawnloadout) spawn = &m;
        ASSERT_NE(spawn, nullptr);
        c.send({ makemsg(msgspawnconfirm, { spawn->msg.ints[0], spawn->msg.ints[5] }) });
        serve(all, 50);
    }
};

netmessage motion(int cn, float x, float y, float feet)
{
    return makemsg(msgplayermotion, { cn, packx16(x), packx16(y), packx16(feet + 14), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
}
} // namespace

TEST_F(modestest, flagtouchesneedthetoucherbytheflag)
{
    protoclient a, b;
    startctf(a, b);
    size_t mark = b.received.size();

    // a grab before any motion, and one from far away, are ignored; the chat after them shows they arrived
    a.send({ makemsg(msgflaggrab, { 1 }) });
    a.send({ motion(a.clientnum, 100, 100, 0) }, channelmotion);
    serve({ &a, &b }, 100);
    a.send({ makemsg(msgflaggrab, { 1 }), makemsg(msgchat, {}, { "grabs sent" }) });
    ASSERT_NE(waitall({ &a, &b }, b, msgchat, mark), nullptr);
    EXPECT_EQ(countfrom(b, msgflaggrab, mark), 0);

    // by the flag the touch counts
    a.send({ motion(a.clientnum, 495, 100, 0) }, channelmotion);
    serve({ &a, &b }, 100);
    a.send({ makemsg(msgflaggrab, { 1 }) });
    const protomessage *grab = waitall({ &a, &b }, b, msgflaggrab, mark);
    ASSERT_NE(grab, nullptr);
    EXPECT_EQ(grab->msg.ints[0], a.clientnum);
    EXPECT_EQ(grab->msg.ints[1], 1);
    a.disconnect();
    b.disconnect();
}

TEST_F(modestest, acarrierthatnevermoveddropsnothing)
{
    protoclient a, b;
    startctf(a, b);
    size_t mark = b.received.size();
    // killed before it ever moved: no flag went with it, and no drop far off the map is announced
    a.send({ makemsg(msgflaggrab, { 1 }), makemsg(msgselfkill) });
    ASSERT_NE(waitall({ &a, &b }, b, msgkillnotice, mark), nullptr);
    serve({ &a, &b }, 200);
    EXPECT_EQ(countfrom(b, msgflaggrab, mark), 0);
    EXPECT_EQ(countfrom(b, msgflagonground, mark), 0);
    // the next life takes the flag where it stands
    size_t before = a.received.size();
    a.send({ makemsg(msgrespawnrequest) });
    const protomessage *spawn = waitall({ &a, &b }, a, msgspawnloadout, before);
    ASSERT_NE(spawn, nullptr);
    a.send({ makemsg(msgspawnconfirm, { spawn->msg.ints[0], gunpistol }), motion(a.clientnum, 500, 100, 0) });
    serve({ &a, &b }, 100);
    a.send({ makemsg(msgflaggrab, { 1 }) });
    ASSERT_NE(waitall({ &a, &b }, b, msgflaggrab, mark), nullptr);
    a.send({ makemsg(msgselfkill) });
    const protomessage *drop = waitall({ &a, &b }, b, msgflagonground, mark);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->msg.ints[2], 500 * 16);
    a.disconnect();
    b.disconnect();
}

TEST_F(modestest, aspectatorsgrenadeinflightneverlands)
{
    protoclient a, b, c;
    int target = startassassin(a, b, c);
    ASSERT_GE(target, 0);
    protoclient &t = target == b.clientnum ? b : c;
    ASSERT_EQ(t.clientnum, target);
    int life = 0;
    for(const protomessage &m : t.received)
        if(m.msg.type == msgspawnloadout) life = m.msg.ints[0];
    // three pistol hits and a grenade would kill the target: the grenade goes off after its
    // thrower turned spectator
    netmessage shots[4];
    for(int k = 0; k < 4; k++)
    {
        int gun = k < 3 ? gunpistol : gungrenade;
        shots[k] = makemsg(msgfireshot, { 1000 + 500 * k, gun, 0, 0, 0, 160, 0, 0, gun == gunpistol ? 1 : 0 });
        if(gun == gunpistol) shots[k].i(target).i(life).i(1).i(100).i(0).i(0);
    }
    netmessage blast = makemsg(msgdetonation, { 4500, gungrenade, 2500, 1, target, life, 0, 100, 0, 0 });
    size_t mark = t.received.size();
    a.send({ shots[0], shots[1], shots[2], shots[3], blast });
    // the thrower turns spectator once the third pistol hit is in (a second after the first shot),
    // long before the blast is due (3.5 s after it): waiting for the hits, not for a fixed time,
    // keeps that order on a loaded machine
    for(int i = 0; i < 200 && countfrom(t, msgdamagereport, mark) < 3; i++) serve({ &a, &b, &c }, 25);
    a.send({ makemsg(msgspectatetoggle, { a.clientnum, 1 }) });
    serve({ &a, &b, &c }, 2500);
    EXPECT_EQ(countfrom(t, msgdamagereport, mark), 3) << "the pistol hits count, the grenade does not";
    EXPECT_EQ(countfrom(t, msgkillnotice, mark), 0);
    a.disconnect();
    b.disconnect();
    c.disconnect();
}

TEST_F(modestest, atargetleavingaspectatorslistleavesnoreferencebehind)
{
    protoclient a, b, c;
    int target = startassassin(a, b, c);
    ASSERT_GE(target, 0);
    // a match of another mode, in which the hunter turns spectator, and assassin again
    for(protoclient *v : { &a, &b, &c }) v->send({ makemsg(msgmapsuggest, { modeffa }, { "arena" }) });
    size_t mark = a.received.size();
    ASSERT_NE(waitall({ &a, &b, &c }, a, msgloadmap, mark), nullptr);
    serve({ &a, &b, &c }, 200);
    a.send({ makemsg(msgspectatetoggle, { a.clientnum, 1 }) });
    serve({ &a, &b, &c }, 200);
    mark = b.received.size();
    for(protoclient *v : { &b, &c }) v->send({ makemsg(msgmapsuggest, { modeassassin }, { "arena" }) });
    const protomessage *load = waitall({ &a, &b, &c }, b, msgloadmap, mark);
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->msg.ints[0], modeassassin);
    serve({ &a, &b, &c }, 200);
    // the old target leaves, then the spectator that hunted it
    (target == b.clientnum ? b : c).disconnect();
    serve({ &a, &b, &c }, 300);
    a.disconnect();
    serve({ &b, &c }, 300);
    // the server still serves
    protoclient d;
    ASSERT_TRUE(d.connect("127.0.0.1", server.port));
    ASSERT_NE(d.waitfor(msgserverhello), nullptr);
    d.disconnect();
    b.disconnect();
    c.disconnect();
}
