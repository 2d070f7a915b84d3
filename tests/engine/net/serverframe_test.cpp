// The dedicated server frame's timed work (the minute status line, the hourly registration), run
// by a test server whose ENet clock jumps forward.
#include <gtest/gtest.h>
#include <string>
#include "tests/engine/net/httpfake.h"
#include "tests/engine/net/nethelpers.h"

TEST(dedicatedframe, statuslineandhourlyregistration)
{
    httpfake fake;
    ASSERT_TRUE(fake.start("HTTP/1.0 200 OK\n\nregistered", 2));
    int port = freegameport();
    serverprocess server;
    ASSERT_TRUE(server.start(QM_NETFRAME, { std::to_string(port), std::to_string(fake.port) }));
    EXPECT_TRUE(server.waitfor("-- end", 20000)) << server.output;
    EXPECT_EQ(server.join(5000), 0);
    for(int i = 0; i < 200 && fake.served < 2; i++) usleep(10000);
    fake.stop();
    const std::string &out = server.output;
    size_t idle = out.find("-- idle minute"), busy = out.find("-- busy minute"), hour = out.find("-- an hour on");
    ASSERT_NE(hour, std::string::npos) << out;
    // registered at start and again an hour on
    EXPECT_EQ(fake.served, 2);
    EXPECT_EQ(fake.request,
              "GET /reg/register.do?action=add HTTP/1.0\nHost: 127.0.0.1\nReferer: netecho\nUser-Agent: netecho\n\n");
    EXPECT_LT(out.find("masterserver reply: \n\nregistered"), idle) << out;
    // no status line for an idle minute; one after a minute with traffic
    std::string idlepart = out.substr(idle, busy - idle), busypart = out.substr(busy, hour - busy);
    EXPECT_EQ(idlepart.find("status:"), std::string::npos) << out;
    EXPECT_NE(busypart.find("status: 0 remote clients, 0.0 send, 0.0 rec (K/sec)\n"), std::string::npos) << out;
}
