/*
 * Tables of inputs and expected answers pin down which server names are accepted, which IPv4
 * addresses count as local, how an address is printed and how two millisecond clock readings are
 * subtracted.
 */
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <string>
#include "engine/net/netnames.h"

// Hyphens and dots are accepted inside a name but not as its first character.
TEST(servernames, hostnamesandaddressesonly)
{
    struct
    {
        const char *name;
        bool ok;
    } cases[] = {
        { "localhost", true }, { "127.0.0.1", true }, { "game-server.example.org", true },
        { "my_box", true },    { "", false },         { "-rf", false },
        { ".hidden", false },  { "a b", false },      { "a;quit", false },
        { "a\nquit", false },  { "$(x)", false },     { "[a]", false },
        { "\"a\"", false },    { "a/b", false },      { "\f3red", false },
        { "name\x80", false },
    };
    for(auto &c : cases) EXPECT_EQ(validservername(c.name), c.ok) << c.name;
    EXPECT_FALSE(validservername(nullptr));
    // 255 characters is the longest name accepted here; one more is refused.
    EXPECT_TRUE(validservername(std::string(255, 'a').c_str()));
    EXPECT_FALSE(validservername(std::string(256, 'a').c_str()));
}

TEST(servernames, localnetworkaddresses)
{
    struct
    {
        const char *ip;
        bool local;
    } cases[] = {
        { "10.0.0.1", true },    { "10.255.255.255", true },   { "172.16.0.1", true },   { "172.31.255.1", true },
        { "172.15.0.1", false }, { "172.32.0.1", false },      { "192.168.1.20", true }, { "192.169.1.1", false },
        { "169.254.3.4", true }, { "169.253.3.4", false },     { "127.0.0.1", true },    { "127.5.6.7", true },
        { "8.8.8.8", false },    { "255.255.255.255", false }, { "11.0.0.1", false },
    };
    for(auto &c : cases)
    {
        in_addr a;
        // inet_pton stores the address in network byte order, the form islocalnetaddress is given.
        inet_pton(AF_INET, c.ip, &a);
        EXPECT_EQ(islocalnetaddress(a.s_addr), c.local) << c.ip;
    }
}

TEST(servernames, dottedform)
{
    in_addr a;
    inet_pton(AF_INET, "192.168.10.200", &a);
    char buf[16];
    ASSERT_TRUE(formataddress(a.s_addr, buf, sizeof(buf)));
    EXPECT_STREQ(buf, "192.168.10.200");
    char small[8];
    EXPECT_FALSE(formataddress(a.s_addr, small, sizeof(small)));
}

TEST(clock, millisbetweenwraps)
{
    EXPECT_EQ(millisbetween(1000, 1500), 500);
    EXPECT_EQ(millisbetween(1500, 1000), -500);
    // From 10 below the int maximum to 30 above the minimum: 10 steps, 1 across the wrap and 30
    // more make 41.
    EXPECT_EQ(millisbetween(2147483647 - 10, -2147483647 - 1 + 30), 41);
    EXPECT_EQ(millisbetween(-5, 5), 10);
}
