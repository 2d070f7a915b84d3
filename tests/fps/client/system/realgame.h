// Helpers of the end-to-end tests of the fps client: a dedicated server program started as a child on a
// free port pair, and waits for the real client's lines and the test client's messages.
#pragma once
#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include "tests/support/programrun.h"
#include "tests/support/protoclient.h"
#include "tests/support/windowdriver.h"

// the program under test: the client, and with -d the dedicated server
inline const std::string &gameprogram()
{
    static const std::string program = QM_FPS_PROGRAM;
    return program;
}

// a UDP port with the next one (the status port) free on loopback
inline int freeportpair()
{
    for(int tries = 0; tries < 50; tries++)
    {
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if(s < 0 || bind(s, (sockaddr *)&a, sizeof(a)) < 0 || getsockname(s, (sockaddr *)&a, &len) < 0)
        {
            if(s >= 0) close(s);
            continue;
        }
        int port = ntohs(a.sin_port);
        int t = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in b = a;
        b.sin_port = htons(port + 1);
        bool ok = port < 65000 && t >= 0 && bind(t, (sockaddr *)&b, sizeof(b)) == 0;
        close(s);
        if(t >= 0) close(t);
        if(ok) return port;
    }
    return 0;
}

struct dedicatedserver
{
    int pid = -1;
    std::string log;
    // inhome: the server works in its home folder (where it writes its demo recording) and takes -p
    bool start(const std::string &home, bool inhome = false)
    {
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
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            std::string q = "-q" + home;
            if(inhome && chdir(home.c_str())) _exit(127);
            if(inhome)
                execl(gameprogram().c_str(), gameprogram().c_str(), "-d", "-i127.0.0.1", "-psecret", q.c_str(), (char *)nullptr);
            else execl(gameprogram().c_str(), gameprogram().c_str(), "-d", "-i127.0.0.1", q.c_str(), (char *)nullptr);
            _exit(127);
        }
        return pid > 0;
    }
    // a server on a free port pair (given to the programs through QM_TEST_GAMEPORT) in a new home,
    // once it says it started; the port, or 0
    int startonfreeport(const char *tag, bool inhome = false)
    {
        int port = freeportpair();
        if(!port) return 0;
        setenv("QM_TEST_GAMEPORT", std::to_string(port).c_str(), 1);
        if(!start(makescratchfolder(tag), inhome)) return 0;
        for(int i = 0; i < 200 && output().find("dedicated server started") == std::string::npos; i++) usleep(50000);
        return port;
    }
    std::string output() const
    {
        std::ifstream in(log);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    ~dedicatedserver()
    {
        if(pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// whether a body standing at (x, y) on metl4 would stand over the hall's pool (the box the map's generator
// carves, grown by the body's half width) rather than on its floor. A test client that reports a place there
// with its feet where the floor would be sinks on the real client between its reports, as it rightly should
inline bool overhallpool(float x, float y)
{
    const float pool[4] = { 416, 288, 480, 352 }, half = 5;
    return x >= pool[0] - half && x <= pool[2] + half && y >= pool[1] - half && y <= pool[3] + half;
}

// waits for a whole line of the program's output while keeping the test client's connection serviced
inline bool waitline(runningprogram &real, protoclient &proto, const std::string &line, int timeoutms)
{
    for(int waited = 0; waited < timeoutms; waited += 50)
    {
        programrun seen;
        seen.output = real.output();
        if(seen.findline(line) != std::string::npos) return true;
        proto.service(50);
    }
    return false;
}

// the first relayed message of the type from a sender, waiting up to the timeout
inline const protomessage *waitfrom(protoclient &c, int type, int sender, int timeoutms,
                                    bool (*match)(const netmessage &) = nullptr)
{
    for(int waited = 0; waited < timeoutms; waited += 50)
    {
        for(const protomessage &m : c.received)
            if(m.msg.type == type &&
               (sender < 0 || m.sender == sender || (m.channel == 0 && m.msg.ints.length() && m.msg.ints[0] == sender)) &&
               (!match || match(m.msg)))
                return &m;
        c.service(50);
    }
    return nullptr;
}

// the local start map sets a mode of its own, so a mode chosen, a map asked for or a server joined before it
// has begun would be lost: once its mode line has come, the window takes the focus and the key the test bound
// to them (F4) is pressed. A test client already connected is kept serviced meanwhile (the server drops a
// client that stops answering)
inline bool afterlocalstart(windowdriver &w, protoclient *connected = nullptr)
{
    const char *line = "game mode is ffa/default";
    if(!(connected ? waitline(w.run, *connected, line, 60000) : w.run.waitforline(line, 60000))) return false;
    w.focus();
    w.key("F4");
    return true;
}
