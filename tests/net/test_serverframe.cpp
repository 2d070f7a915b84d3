// The dedicated server frame's timed work (the minute status line, the hourly registration), run in
// a forked child whose ENet clock the test moves forward.
#include <gtest/gtest.h>
#include <string>
#include "engine/net/masterclient.h"
#include "tests/net/httpfake.h"
#include "tests/net/nethelpers.h"

namespace
{
    void framesfor(int ms)
    {
        int start = steadymillis();
        while(steadymillis() - start < ms) serverframe(1);
    }
    void selfquery(int port)
    {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        unsigned char q[1] = { 1 };
        sendto(fd, q, 1, 0, (sockaddr *)&a, sizeof(a));
        close(fd);
    }
    // the child's whole life: start, idle past a minute, traffic past a minute, an hour on
    void runchild(int gameport, int masterport)
    {
        resetstatuslimits();
        netecho.gameport = gameport;
        servermodulename.copy("netecho");
        serverbindname.copy("127.0.0.1");
        servermasterlocation.copy("127.0.0.1/reg/");
        masteraddress.host = htonl(INADDR_LOOPBACK);
        masteraddress.port = (enet_uint16)masterport;
        raiseserverpriority = [] {};
        initserver(true);
        framesfor(300);
        printf("-- idle minute\n");
        enet_time_set(60500);
        framesfor(50);
        printf("-- busy minute\n");
        selfquery(gameport + 1);
        framesfor(100);
        enet_time_set(121000);
        framesfor(50);
        printf("-- an hour on\n");
        enet_time_set(3600000 + 122000);
        framesfor(300);
        printf("-- end\n");
        fflush(stdout);
        _exit(0);
    }
}

TEST(dedicatedframe, statuslineandhourlyregistration)
{
    useecho();
    httpfake fake;
    ASSERT_TRUE(fake.start("HTTP/1.0 200 OK\n\nregistered", 2));
    int port = freegameport();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fflush(stdout);
    pid_t pid = fork();
    if(pid == 0)
    {
        dup2(fds[1], 1);
        close(fds[0]);
        runchild(port, fake.port);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    for(ssize_t n; (n = read(fds[0], buf, sizeof(buf))) > 0;) out.append(buf, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    for(int i = 0; i < 200 && fake.served < 2; i++) usleep(10000);
    fake.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    size_t idle = out.find("-- idle minute"), busy = out.find("-- busy minute"), hour = out.find("-- an hour on");
    ASSERT_NE(hour, std::string::npos) << out;
    // registered at start and again an hour on
    EXPECT_EQ(fake.served, 2);
    EXPECT_EQ(fake.request, "GET /reg/register.do?action=add HTTP/1.0\nHost: 127.0.0.1\nReferer: netecho\nUser-Agent: netecho\n\n");
    EXPECT_LT(out.find("masterserver reply: \n\nregistered"), idle) << out;
    // no status line for an idle minute; one after a minute with traffic
    std::string idlepart = out.substr(idle, busy - idle), busypart = out.substr(busy, hour - busy);
    EXPECT_EQ(idlepart.find("status:"), std::string::npos) << out;
    EXPECT_NE(busypart.find("status: 0 remote clients, 0.0 send, 0.0 rec (K/sec)\n"), std::string::npos) << out;
}
