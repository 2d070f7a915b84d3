// Helpers of the network tests: free loopback ports, the test dedicated server as a child process
// with its standard output collected, and a clock the engine's realmillis follows.
#pragma once
#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <enet/enet.h>
#include "engine/core/clocks.h"
#include "engine/core/gamemodule.h"
#include "engine/net/netnames.h"
#include "engine/net/resolver.h"
#include "engine/net/serverhost.h"
#include "tests/engine/net/server/netechogame.h"
#include "tests/support/servertesting.h"

// a game port whose status port (+1) is free too
inline int freegameport()
{
    static int next = 30000 + (getpid() * 7 % 15000) * 2;
    for(int tries = 0; tries < 2000; tries++)
    {
        int port = next;
        next += 2;
        if(next > 62000) next = 30000;
        if(udpportfree(port) && udpportfree(port + 1)) return port;
    }
    return 0;
}

// the netecho module selected once per process (in-process server), ENet initialised
inline void useecho()
{
    static bool done = false;
    if(done) return;
    done = true;
    enet_initialize();
    servermodulename.copy("netecho");
    initserver(false);
}

// the real blocking lookup for the resolver threads (tests may have installed fakes)
inline unsigned enetlookup(const char *name)
{
    ENetAddress a = { 0, 0 };
    return enet_address_set_host(&a, name) < 0 ? 0 : a.host;
}

// advances realmillis with the real clock
inline void tickclock() { realmillis = steadymillis(); }

struct serverprocess
{
    pid_t pid = -1;
    int outfd = -1;
    std::string output;

    bool start(const std::vector<std::string> &args) { return start(QM_NETSERVER, args); }
    bool start(const char *program, const std::vector<std::string> &args)
    {
        int fds[2];
        if(pipe(fds) < 0) return false;
        pid = fork();
        if(pid < 0) return false;
        if(pid == 0)
        {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            std::vector<char *> argv;
            argv.push_back((char *)program);
            for(const std::string &a : args) argv.push_back((char *)a.c_str());
            argv.push_back(nullptr);
            execv(program, argv.data());
            _exit(127);
        }
        close(fds[1]);
        outfd = fds[0];
        fcntl(outfd, F_SETFL, O_NONBLOCK);
        return true;
    }
    // reads what the server printed, waiting up to ms
    void drain(int ms)
    {
        pollfd p = { outfd, POLLIN, 0 };
        if(poll(&p, 1, ms) <= 0) return;
        char buf[4096];
        for(;;)
        {
            ssize_t n = read(outfd, buf, sizeof(buf));
            if(n <= 0) break;
            output.append(buf, n);
        }
    }
    // waits until the output holds text
    bool waitfor(const char *text, int ms)
    {
        int start = steadymillis();
        while(output.find(text) == std::string::npos)
        {
            int left = ms - (steadymillis() - start);
            if(left <= 0) return false;
            drain(left < 50 ? left : 50);
        }
        return true;
    }
    // waits for the process to end on its own; its exit status, or -1 (then it is stopped)
    int join(int ms)
    {
        int start = steadymillis(), status = 0;
        while(steadymillis() - start < ms)
        {
            if(waitpid(pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                drain(0);
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            drain(10);
        }
        stop();
        return -1;
    }
    int stop()
    {
        if(pid <= 0) return -1;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        drain(0);
        if(outfd >= 0) close(outfd);
        pid = -1;
        outfd = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~serverprocess()
    {
        stop();
        if(outfd >= 0) close(outfd);
    }
};

// services a raw ENet host until an event of the kind arrives or ms pass
inline bool waitevent(ENetHost *host, ENetEvent &event, ENetEventType kind, int ms)
{
    int start = steadymillis();
    while(steadymillis() - start < ms)
    {
        if(enet_host_service(host, &event, 10) > 0)
        {
            if(event.type == kind) return true;
            if(event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        }
    }
    return false;
}
