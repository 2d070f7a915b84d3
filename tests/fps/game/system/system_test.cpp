// The real dedicated server on loopback, driven by protocol test clients.
#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/wait.h>
#include <unistd.h>
#include "fps/server.h"
#include "tests/support/protoclient.h"
#include "tests/support/servertesting.h"

namespace
{
// Used by fpsprogram alone; the fpssystem suite starts QM_FPSTESTSERVER instead. QM_BINARY_DIR has
// to be a string literal for the two pieces to join.
const char *const programpath = QM_BINARY_DIR "/quillmarrow";

// a game port and the status port after it, both free
int freeport()
{
    // The search starts at a place taken from the process id, so test processes running side by
    // side mostly begin apart: pid 1234 gives 13574 % 10000 = 3574, doubled 7148, so 47148. The
    // doubling keeps the number even, so pairs handed out one after another do not overlap.
    static int next = 40000 + (getpid() * 11 % 10000) * 2;
    for(int tries = 0; tries < 2000; tries++)
    {
        if(next > 62000) next = 40000;
        int port = next;
        next += 2;
        if(udpportfree(port) && udpportfree(port + 1)) return port;
    }
    // Port 0 stands for failure: start() refuses it before it forks.
    return 0;
}

// one dedicated server process per test suite
struct dedicatedserver
{
    // -1 means that no process is running. stop() returns at once for it, so it may follow a start
    // that never forked, or be called twice.
    pid_t pid = -1;
    int port = defaultgameport;
    std::string log = QM_BINARY_DIR "/fps_system_server.log";

    bool start(const char *path, int gameport, const char *cwd = QM_SOURCE_DIR)
    {
        struct stat st;
        // A missing executable or a port of 0 ends here, before the fork, so pid keeps its -1.
        if(stat(path, &st) || !gameport) return false;
        port = gameport;
        // getpid() runs before the fork, so the name carries the test process's id. Parent and
        // child agree on the file, and parallel runs do not write over each other's log.
        log = std::string(QM_BINARY_DIR "/fps_system_server_") + std::to_string(getpid()) + ".log";
        std::string portarg = "-P" + std::to_string(port);
        // -P is an option that the test server's own main reads. On the default port it is left
        // out, which is how the real program is started.
        bool ownport = gameport != defaultgameport;
        pid = fork();
        if(pid == 0)
        {
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if(fd >= 0)
            {
                // Output and errors both go to the log, because waitserverstarted() is given that
                // file to learn when the server is ready.
                dup2(fd, 1);
                dup2(fd, 2);
            }
            // _exit() leaves without running exit handlers or flushing the stdio buffers that the
            // child copied from the test process; a plain exit() could print pending test output
            // twice.
            if(chdir(cwd)) _exit(127);
            // The child inherits the environment of whoever runs the tests. With the variable
            // removed, the password comes from -psecret, the one the privilege tests claim with.
            unsetenv("QUILLMARROW_ADMINPASS");
            // The tests depend on these options: "secret" is the password they claim with, and the
            // status query test expects the 16 and the -n text back. The list ends in a null cast
            // to a pointer, since execl() takes variable arguments and cannot convert it itself.
            if(ownport)
                execl(path, path, "-d", "-psecret", "-c16", "-i127.0.0.1", "-nQuillmarrow system test", portarg.c_str(),
                      (char *)nullptr);
            else execl(path, path, "-d", "-psecret", "-c16", "-i127.0.0.1", "-nQuillmarrow system test", (char *)nullptr);
            // Reached when execl() fails, since it does not return on success. The child must end
            // here, or it would carry on as a second copy of the test program.
            _exit(127);
        }
        // ready once it says so
        return waitserverstarted(pid, log);
    }
    void stop()
    {
        if(pid <= 0) return;
        // Removing the name is fine while the server still writes: the file lives on until its
        // last descriptor closes.
        unlink(log.c_str());
        kill(pid, SIGTERM);
        // Up to 200 polls, 10 ms apart, give the server about two seconds to end by itself.
        // WNOHANG makes waitpid() return 0 while it still runs; once it returns the pid, the
        // process is reaped and no zombie stays behind.
        for(int i = 0; i < 200; i++)
        {
            int status;
            if(waitpid(pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return;
            }
            usleep(10000);
        }
        // SIGKILL cannot be caught or ignored, so the blocking waitpid() after it comes to an end.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// One process serves the whole suite, so a mode or ban left by one test would meet the next. That
// is why mastermodesrefuseandspectate goes back to open and banandrefusedreconnect clears the
// bans.
dedicatedserver server;
bool serverup = false;

// whether the executable holds the dedicated server at all (its start-up line is in the binary)
bool hasdedicatedserver(const char *path)
{
    FILE *f = fopen(path, "rb");
    if(!f) return false;
    static const char mark[] = "dedicated server started";
    std::string window;
    char buf[65536];
    size_t n;
    bool found = false;
    // The file is read in blocks of 64 kB into a counted string, so zero bytes in the binary do
    // not end the search.
    while(!found && (n = fread(buf, 1, sizeof(buf), f)) > 0)
    {
        window.append(buf, n);
        found = window.find(mark) != std::string::npos;
        // The tail is kept so that a mark split between two blocks is still found. sizeof(mark) is
        // 25, the 24 characters and the closing zero, which is more than the 23 that a split mark
        // can leave behind.
        if(window.size() > sizeof(mark)) window.erase(0, window.size() - sizeof(mark));
    }
    fclose(f);
    return found;
}

// the engine's server code with the fps module on a port of its own
struct fpssystem : ::testing::Test
{
    static void SetUpTestSuite() { serverup = server.start(QM_FPSTESTSERVER, freeport()); }
    static void TearDownTestSuite() { server.stop(); }
    // A fatal failure in SetUp() makes gtest skip the test body, so no test talks to a server that
    // is not there.
    void SetUp() override { ASSERT_TRUE(serverup) << "the dedicated server did not start; see " << server.log; }
    // a joined client with a name; its welcome read
    bool join(protoclient &c, const char *name)
    {
        // Returns as soon as the name is sent, without waiting for the server to act on it. Tests
        // that need the clients to know each other call settle() afterwards.
        if(!c.connect("127.0.0.1", server.port)) return false;
        if(!c.waitfor(msgserverhello)) return false;
        c.hello(name);
        return true;
    }
    // the other clients see the relayed hello: everyone is known
    void settle(std::initializer_list<protoclient *> clients, int ms = 150)
    {
        // Each round shares a step of 10 among the clients: two get 10 / 2 + 1 = 6 each, for 15
        // rounds at the default 150. The + 1 keeps the share above zero with more than ten
        // clients. Taking turns lets no client go unserviced for long.
        for(int t = 0; t < ms; t += 10)
            for(protoclient *c : clients) c->service(10 / (int)clients.size() + 1);
    }
};
} // namespace

TEST_F(fpssystem, welcomebeginswithserverhello)
{
    protoclient a;
    ASSERT_TRUE(a.connect("127.0.0.1", server.port));
    const protomessage *hello = a.waitfor(msgserverhello);
    ASSERT_NE(hello, nullptr);
    // Compares addresses, not contents: the hello found must be the very first element of the
    // received list, so nothing came before it.
    EXPECT_EQ(&a.received[0], hello) << "the welcome's first message";
    EXPECT_EQ(hello->msg.ints[1], netprotocolrev);
    EXPECT_GE(hello->msg.ints[0], 0);
    EXPECT_EQ(a.bad, 0);
    a.disconnect();
}

TEST_F(fpssystem, chatrelayedtoothersnotback)
{
    protoclient a, b;
    ASSERT_TRUE(join(a, "alice"));
    ASSERT_TRUE(join(b, "bob"));
    settle({ &a, &b });
    a.send({ makemsg(msgchat, {}, { "hello \f3bob" }) });
    const protomessage *chat = b.waitfor(msgchat);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->sender, a.clientnum);
    // The form feed and the 3 after it are gone from the relayed text: the server strips the
    // colour code.
    EXPECT_STREQ(chat->msg.text(0), "hello bob");
    // That nothing arrives can be shown only by waiting, so alice is serviced for a while before
    // her chat messages are counted.
    a.service(300);
    EXPECT_EQ(a.count(msgchat), 0);
    a.disconnect();
    b.disconnect();
}

TEST_F(fpssystem, privilegeclaimsrightandwrong)
{
    protoclient a, b;
    ASSERT_TRUE(join(a, "alice"));
    ASSERT_TRUE(join(b, "bob"));
    settle({ &a, &b });
    // The wrong password comes first, while alice holds nothing, so the refusal cannot be mixed up
    // with the later success.
    a.send({ makemsg(msgclaimprivilege, { 1 }, { "nope" }) });
    EXPECT_TRUE(a.waittext("wrong password, claim refused"));
    a.send({ makemsg(msgclaimprivilege, { 1 }, { "secret" }) });
    EXPECT_TRUE(b.waittext("alice claimed admin"));
    const protomessage *holder = b.waitfor(msgprivilegeholder);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->msg.ints[0], a.clientnum);
    EXPECT_EQ(holder->msg.ints[1], privadmin);
    // A 0 in the first field gives the privilege back, and bob is told of that too.
    a.send({ makemsg(msgclaimprivilege, { 0 }, { "" }) });
    EXPECT_TRUE(b.waittext("alice relinquished admin"));
    a.disconnect();
    b.disconnect();
}

TEST_F(fpssystem, mastermodesrefuseandspectate)
{
    protoclient a;
    ASSERT_TRUE(join(a, "alice"));
    // The claim goes ahead of the mode change in the same send, so alice is already admin when the
    // change is read.
    a.send({ makemsg(msgclaimprivilege, { 1 }, { "secret" }), makemsg(msgchangemastermode, { mmprivate }) });
    ASSERT_TRUE(a.waittext("mastermode is now private (3)"));
    {
        // everyone present was on 127.0.0.1; another address is not invited
        protoclient c("127.0.0.2");
        // The connection itself succeeds; the refusal follows as a disconnect that carries its
        // reason. So connect() must be true here and waitdisconnect() as well.
        ASSERT_TRUE(c.connect("127.0.0.1", server.port));
        EXPECT_TRUE(c.waitdisconnect());
        EXPECT_EQ(c.disconnectreason, dropprivate);
    }
    {
        protoclient c;
        ASSERT_TRUE(c.connect("127.0.0.1", server.port));
        const protomessage *toggle = c.waitfor(msgspectatetoggle);
        ASSERT_NE(toggle, nullptr) << "an invited address joins as a spectator";
        EXPECT_EQ(toggle->msg.ints[1], 1);
        c.disconnect();
    }
    a.send({ makemsg(msgchangemastermode, { mmlocked }) });
    ASSERT_TRUE(a.waittext("mastermode is now locked (2)"));
    {
        protoclient c;
        ASSERT_TRUE(c.connect("127.0.0.1", server.port));
        const protomessage *toggle = c.waitfor(msgspectatetoggle);
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(toggle->msg.ints[0], c.clientnum);
        EXPECT_EQ(toggle->msg.ints[1], 1);
        c.disconnect();
    }
    a.send({ makemsg(msgchangemastermode, { mmveto }) });
    ASSERT_TRUE(a.waittext("mastermode is now veto (1)"));
    {
        // veto admits players as players
        protoclient c("127.0.0.2");
        // The address that private mode refused gets in now. Waiting for the spawn loadout first
        // gives the zero count below its meaning: by then the welcome has arrived, and it held no
        // spectator toggle.
        ASSERT_TRUE(c.connect("127.0.0.1", server.port));
        EXPECT_NE(c.waitfor(msgspawnloadout), nullptr);
        EXPECT_EQ(c.count(msgspectatetoggle), 0);
        c.disconnect();
    }
    // Back to open, because the later tests join the same server.
    a.send({ makemsg(msgchangemastermode, { mmopen }) });
    ASSERT_TRUE(a.waittext("mastermode is now open (0)"));
    a.disconnect();
}

TEST_F(fpssystem, banandrefusedreconnect)
{
    protoclient a, b("127.0.0.3");
    ASSERT_TRUE(join(a, "alice"));
    ASSERT_TRUE(join(b, "bob"));
    settle({ &a, &b });
    a.send({ makemsg(msgclaimprivilege, { 1 }, { "secret" }), makemsg(msgbanplayer, { b.clientnum }) });
    EXPECT_TRUE(b.waitdisconnect());
    EXPECT_EQ(b.disconnectreason, dropkicked);
    // Lets the news of bob's own leaving arrive and then throws it away, so the count of
    // msgplayerleft further down concerns the refused connection alone.
    a.service(300);
    a.clearreceived();
    protoclient again("127.0.0.3");
    ASSERT_TRUE(again.connect("127.0.0.1", server.port));
    EXPECT_TRUE(again.waitdisconnect());
    EXPECT_EQ(again.disconnectreason, dropipbanned);
    // the refused connection never joined: nobody hears it leave
    a.service(300);
    EXPECT_EQ(a.count(msgplayerleft), 0);
    // The leaving could also be announced as plain server text, so that is searched as well.
    for(const protomessage &m : a.received)
        EXPECT_FALSE(m.msg.type == msgservertext && strstr(m.msg.text(0), "disconnected")) << m.msg.text(0);
    // Clears the shared server for later tests; the third client, from the same address, shows
    // that the ban is really gone.
    a.send({ makemsg(msgunbanall) });
    EXPECT_TRUE(a.waittext("cleared all bans"));
    protoclient third("127.0.0.3");
    ASSERT_TRUE(third.connect("127.0.0.1", server.port));
    EXPECT_NE(third.waitfor(msgserverhello), nullptr);
    third.disconnect();
    a.send({ makemsg(msgclaimprivilege, { 0 }, { "" }) });
    a.disconnect();
}

TEST_F(fpssystem, senderofserveronlymessagedropped)
{
    protoclient a, b;
    ASSERT_TRUE(join(a, "alice"));
    ASSERT_TRUE(join(b, "bob"));
    settle({ &a, &b });
    // Each type needs a fresh client, because the server drops the sender every time.
    for(int k = 0; k < serveronlymsgcount; k++)
    {
        int type = serveronlymsgs[k];
        protoclient bad;
        ASSERT_TRUE(join(bad, "mallory"));
        std::vector<unsigned char> bytes;
        unsigned char buf[32];
        bytecursor c(buf, sizeof(buf));
        writepackedint(c, type);
        // Four zeros follow the type as fields. The drop has to come from the type itself, with
        // droptagtype, and not from running out of data, which would give dropendofpacket.
        for(int n = 0; n < 4; n++) writepackedint(c, 0);
        // Counted before the send, since the list is not cleared between rounds; one more than
        // this is expected afterwards.
        int left = a.count(msgplayerleft);
        bad.sendraw(std::vector<unsigned char>(buf, buf + c.position));
        EXPECT_TRUE(bad.waitdisconnect()) << netmsgname(type);
        EXPECT_EQ(bad.disconnectreason, droptagtype) << netmsgname(type);
        // the others hear it leave
        for(int t = 0; t < 100 && a.count(msgplayerleft) == left; t++)
        {
            a.service(5);
            b.service(5);
        }
        EXPECT_EQ(a.count(msgplayerleft), left + 1) << netmsgname(type);
    }
    // the others keep playing
    b.clearreceived();
    a.send({ makemsg(msgchat, {}, { "still here" }) });
    const protomessage *chat = b.waitfor(msgchat);
    ASSERT_NE(chat, nullptr);
    EXPECT_STREQ(chat->msg.text(0), "still here");
    a.disconnect();
    b.disconnect();
}

TEST_F(fpssystem, truncatedandoversizedmessagesdropped)
{
    protoclient a, b;
    ASSERT_TRUE(join(a, "alice"));
    ASSERT_TRUE(join(b, "bob"));
    settle({ &a, &b });
    {
        // a spawn confirmation cut short
        protoclient bad;
        ASSERT_TRUE(join(bad, "cut"));
        // The type alone, with none of its fields behind it.
        bad.sendraw({ msgspawnconfirm });
        EXPECT_TRUE(bad.waitdisconnect());
        EXPECT_EQ(bad.disconnectreason, dropendofpacket);
    }
    {
        // a shot claiming far more hits than its packet holds
        protoclient bad;
        ASSERT_TRUE(join(bad, "big"));
        unsigned char buf[64];
        bytecursor c(buf, sizeof(buf));
        // The tenth value, 1 << 30 or 1073741824, stands where the hit count belongs, and only six
        // values follow. The server has to stop at the end of the packet instead of looping over
        // the claimed count.
        const int fields[] = { msgfireshot, 10, gunpistol, 0, 0, 0, 16, 16, 16, 1 << 30, 0, 1, 1, 0, 0, 0 };
        for(int v : fields) writepackedint(c, v);
        bad.sendraw(std::vector<unsigned char>(buf, buf + c.position));
        EXPECT_TRUE(bad.waitdisconnect());
        EXPECT_EQ(bad.disconnectreason, dropendofpacket);
    }
    // Old messages go first, so the chat found next is the one sent after both drops.
    b.clearreceived();
    a.send({ makemsg(msgchat, {}, { "unharmed" }) });
    const protomessage *chat = b.waitfor(msgchat);
    ASSERT_NE(chat, nullptr);
    EXPECT_STREQ(chat->msg.text(0), "unharmed");
    a.disconnect();
    b.disconnect();
}

// the program itself started as a dedicated server, on the default port when it is free
TEST(fpsprogram, dedicatedadmitsandwelcomes)
{
    if(!hasdedicatedserver(programpath)) GTEST_SKIP() << "the quillmarrow executable has no dedicated server yet";
    // This run gets no -P, so it needs the default ports. If another server held them, the clients
    // might talk to that one, so the test is skipped and not failed.
    if(!udpportfree(defaultgameport) || !udpportfree(defaultqueryport)) GTEST_SKIP() << "the default game port is in use";
    // A separate process, apart from the suite's shared server.
    dedicatedserver program;
    ASSERT_TRUE(program.start(programpath, defaultgameport)) << "see " << program.log;
    protoclient a, b;
    ASSERT_TRUE(a.connect("127.0.0.1", defaultgameport));
    const protomessage *hello = a.waitfor(msgserverhello);
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(&a.received[0], hello);
    EXPECT_EQ(hello->msg.ints[1], netprotocolrev);
    ASSERT_TRUE(b.connect("127.0.0.1", defaultgameport));
    ASSERT_NE(b.waitfor(msgserverhello), nullptr);
    a.hello("alice");
    b.hello("bob");
    // A plain TEST has no fixture, so the work of settle() is written out here: 20 rounds for both
    // clients, after which they know each other.
    for(int t = 0; t < 20; t++)
    {
        a.service(5);
        b.service(5);
    }
    a.send({ makemsg(msgchat, {}, { "over the real program" }) });
    const protomessage *chat = b.waitfor(msgchat);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->sender, a.clientnum);
    a.disconnect();
    b.disconnect();
    program.stop();
}

namespace
{
// the resident size of a process in kB, from /proc; -1 when it cannot be read
long residentkb(pid_t pid)
{
    std::string status = "/proc/" + std::to_string(pid) + "/status";
    FILE *f = fopen(status.c_str(), "r");
    if(!f) return -1;
    char line[256];
    long kb = -1;
    // sscanf() returns 1 only on the line whose number it could read, and a blank in its format
    // matches any run of spaces and tabs. Without such a line, kb stays -1.
    while(fgets(line, sizeof(line), f))
        if(sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
    fclose(f);
    return kb;
}
} // namespace

TEST_F(fpssystem, maprequestsshareonecopyofthemap)
{
    protoclient a, b;
    ASSERT_TRUE(join(a, "alice"));
    // The map is uploaded in the co-operative editing mode, so alice suggests that first and waits
    // for the load before bob joins.
    a.send({ makemsg(msgmapsuggest, { modecoopedit }, { "sandbox" }) });
    ASSERT_NE(a.waitfor(msgloadmap), nullptr);
    ASSERT_TRUE(join(b, "bob"));
    settle({ &a, &b });
    // a map of a megabyte
    std::vector<unsigned char> map(1000000);
    // Multiplies the index and keeps bits 24 to 31, so neighbouring bytes differ: byte 1 is 158,
    // byte 2 is 60.
    for(size_t i = 0; i < map.size(); i++) map[i] = (unsigned char)(i * 2654435761u >> 24);
    a.sendraw(map, channelfiles);
    ASSERT_TRUE(a.waittext("[alice uploaded map to server, \"/getmap\" to receive it]", 10000));
    settle({ &a, &b }, 300);
    // Measured once the server already holds the map, so the upload is part of the baseline and
    // only the cost of the requests is counted.
    long before = residentkb(server.pid);
    ASSERT_GT(before, 0);
    // six hundred requests in one packet, and a requester that never takes the map in
    b.sendraw(std::vector<unsigned char>(600, msgwantmap));
    // A copy for each request would come to about 600 MB, far above the 8 MB allowed. In the loop
    // only alice is serviced, so bob takes nothing in and his transfers stay pending at the
    // server.
    long peak = before;
    for(int t = 0; t < 100; t++)
    {
        a.service(10);
        // Sampled each round, since a short rise could be over by the end. A failed reading of -1
        // cannot change the maximum.
        peak = std::max(peak, residentkb(server.pid));
    }
    EXPECT_LT(peak - before, 8 * 1024) << "the server held " << (peak - before) / 1024 << " MB more";
    b.disconnect();
    settle({ &a }, 500);
    long after = residentkb(server.pid);
    EXPECT_LT(after - before, 8 * 1024) << "the server still held " << (after - before) / 1024
                                        << " MB more after the client left";
    // the map still goes to whoever asks
    a.clearreceived();
    a.sendraw(std::vector<unsigned char>(3, msgwantmap));
    EXPECT_TRUE(a.waittext("server sending map..."));
    // Ends with the first complete file, or after 500 rounds.
    for(int t = 0; t < 500 && a.files.empty(); t++) a.service(10);
    ASSERT_EQ(a.files.size(), 1u);
    // The file arrives one byte longer than the upload: 1000001 for a map of 1000000.
    EXPECT_EQ(a.files[0].size(), map.size() + 1);
    a.disconnect();
}

namespace
{
// sends a status request to the status port and collects the datagrams that come back within the wait
std::vector<std::vector<unsigned char>> statusquery(int gameport, std::initializer_list<int> request, int waitms = 1500)
{
    std::vector<std::vector<unsigned char>> replies;
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    if(sock < 0) return replies;
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    // The status port is the second of the pair that freeport() found, one above the game port.
    to.sin_port = htons(gameport + 1);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    unsigned char buf[5000];
    bytecursor w(buf, sizeof(buf));
    for(int v : request) writepackedint(w, v);
    sendto(sock, buf, w.position, 0, (sockaddr *)&to, sizeof(to));
    // A receive timeout of 100 ms: recv() then returns -1, which ends the inner loop and lets the
    // outer one count the time.
    timeval tv = { 0, 100000 };
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    // Waits through 15 quiet timeouts by default even after a reply has come, since the number of
    // datagrams is not known beforehand. Surplus replies are collected too, and the size checks in
    // the test catch them.
    for(int waited = 0; waited < waitms; waited += 100)
    {
        ssize_t n;
        while((n = recv(sock, buf, sizeof(buf), 0)) > 0) replies.emplace_back(buf, buf + n);
    }
    close(sock);
    return replies;
}
} // namespace

TEST_F(fpssystem, statusqueriesansweredonudp)
{
    protoclient a, b, c;
    ASSERT_TRUE(join(a, "alice"));
    ASSERT_TRUE(join(b, "bob"));
    ASSERT_TRUE(join(c, "carol"));
    settle({ &a, &b, &c });
    // an ordinary query: the same bytes back, then the fps fields and the -n text
    auto basic = statusquery(server.port, { 1234 });
    ASSERT_EQ(basic.size(), 1u);
    bytecursor r(basic[0].data(), (int)basic[0].size());
    EXPECT_EQ(readpackedint(r), 1234);
    // 3 is the number of joined clients, 5 is followed by five values, and 16 among them is the
    // limit from -c16.
    for(int v : { 3, 5, 256, 0, 0, 16, 0 }) EXPECT_EQ(readpackedint(r), v);
    char text[260];
    readpackedstring(text, r, sizeof(text));
    EXPECT_STREQ(text, "");
    readpackedstring(text, r, sizeof(text));
    EXPECT_STREQ(text, "Quillmarrow system test");
    // Everything was read and nothing beyond the end, so the reply holds exactly these fields.
    EXPECT_TRUE(r.atend() && !r.overread());
    // statistics of a client that is not there
    auto missing = statusquery(server.port, { 0, 1, 7 });
    ASSERT_EQ(missing.size(), 1u);
    bytecursor m(missing[0].data(), (int)missing[0].size());
    // The request 0, 1, 7 comes back first. The closing 1 reports the failure; the query for every
    // player below has a 0 in that place.
    for(int v : { 0, 1, 7, -1, 103, 1 }) EXPECT_EQ(readpackedint(m), v);
    EXPECT_TRUE(m.atend());
    // every player: the list, then one datagram each, ending in three zero address bytes
    auto all = statusquery(server.port, { 0, 1, -1 });
    // One datagram for the list and one for each of the three players.
    ASSERT_EQ(all.size(), 4u);
    bytecursor list(all[0].data(), (int)all[0].size());
    // -10 introduces the list of client numbers, -11 further down the data of a single player.
    for(int v : { 0, 1, -1, -1, 103, 0, -10 }) EXPECT_EQ(readpackedint(list), v);
    std::vector<int> numbers;
    while(!list.atend()) numbers.push_back(readpackedint(list));
    EXPECT_EQ(numbers, (std::vector<int>{ a.clientnum, b.clientnum, c.clientnum }));
    for(int i = 1; i < 4; i++)
    {
        // Must be fatal: with fewer than three bytes the unsigned subtraction below would wrap and
        // read outside the vector.
        ASSERT_GE(all[i].size(), 3u);
        // The three bytes joined by or give 0 only if each of them is 0.
        EXPECT_EQ(all[i][all[i].size() - 3] | all[i][all[i].size() - 2] | all[i][all[i].size() - 1], 0);
        bytecursor p(all[i].data(), (int)all[i].size());
        // Datagram 0 is the list, so datagram i belongs to entry i - 1 of it.
        for(int v : { 0, 1, -1, -1, 103, 0, -11, numbers[i - 1] }) EXPECT_EQ(readpackedint(p), v);
    }
    a.disconnect();
    b.disconnect();
    c.disconnect();
}
