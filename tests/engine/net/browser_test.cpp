/*
 * Drives the server browser from both ends: entries are added, pinged over loopback UDP, sorted,
 * listed in an echoing gui and saved as a script, and hand-built status replies are parsed.
 * makereply writes the fields in the order readstatusreply expects them, udpserver plays the
 * remote port, and pumpreplies polls checkpings for a fixed time. The tests share serverlist,
 * netecho, the ping socket and the clock realmillis, so each test of the list starts with useecho
 * and clearservers, and those that wait for ping replies close the socket before and after.
 */
#include "tests/support/scratchfolder.h"
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include "common/files.h"
#include "common/packet.h"
#include "engine/core/script.h"
#include "engine/net/netprogress.h"
#include "engine/net/serverbrowser.h"
#include "tests/engine/net/nethelpers.h"

namespace
{
// Takes dotted IPv4 text, not host names, and returns the address in network byte order.
unsigned ip(const char *text)
{
    in_addr a;
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}
// a status reply: echoed time, players, attributes, map, description
int makereply(unsigned char *buf, int size, int time, int players, std::vector<int> attrs, const char *map, const char *desc)
{
    // The cursor's final position is the datagram length. The attribute count goes before the
    // values, so a reader knows where the map name starts.
    bytecursor p(buf, size);
    writepackedint(p, time);
    writepackedint(p, players);
    writepackedint(p, (int)attrs.size());
    for(int a : attrs) writepackedint(p, a);
    writepackedstring(map, p);
    writepackedstring(desc, p);
    return p.position;
}
// a UDP socket on a loopback address standing in for a server's status port
struct udpserver
{
    // Stays -1 until open is called, which tells the destructor whether there is a socket to
    // close.
    int fd = -1;
    sockaddr_in peer = {};
    // True once the socket is bound. The port is in host order. Separate loopback addresses can
    // hold the same port at once, which the LAN test relies on.
    bool open(const char *addr, int port)
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, addr, &a.sin_addr);
        return bind(fd, (sockaddr *)&a, sizeof(a)) == 0;
    }
    // waits for one query; its bytes and the sender are kept
    int receive(unsigned char *buf, int size, int ms)
    {
        // Polling first keeps recvfrom from blocking for ever; a timeout or a poll error gives -1.
        pollfd p = { fd, POLLIN, 0 };
        if(poll(&p, 1, ms) <= 0) return -1;
        // recvfrom reads this as the room in peer and then overwrites it, so it must be set before
        // the call.
        socklen_t len = sizeof(peer);
        return (int)recvfrom(fd, buf, size, 0, (sockaddr *)&peer, &len);
    }
    // The member hides the socket function of the same name, hence the global scope prefix on the
    // call inside.
    void sendto(const sockaddr_in &to, const unsigned char *buf, int len)
    {
        ::sendto(fd, buf, len, 0, (const sockaddr *)&to, sizeof(to));
    }
    ~udpserver()
    {
        if(fd >= 0) close(fd);
    }
};
void pumpreplies(int ms)
{
    // Measured with steadymillis, since realmillis is the browser's clock and one test sets it by
    // hand. The loop runs for its full time even when the reply arrives early.
    int start = steadymillis();
    while(steadymillis() - start < ms)
    {
        checkpings();
        usleep(2000);
    }
}
} // namespace

TEST(serverlist, addserveronceperexactname)
{
    useecho();
    clearservers();
    addserver("127.0.0.1");
    addserver("127.0.0.1");
    EXPECT_EQ(serverlist.length(), 1);
    addserver("localhost"); // another text for the same host is another entry
    EXPECT_EQ(serverlist.length(), 2);
    // Adding a name looks nothing up: the entry waits as unresolved, with the status port one
    // above the game port.
    EXPECT_EQ(serverlist[0]->resolvestate, (int)unresolved);
    EXPECT_EQ(serverlist[0]->address.port, netecho.gameport + 1);
    EXPECT_EQ(serverlist[0]->ping, (int)unansweredping);
    clearservers();
    EXPECT_EQ(serverlist.length(), 0);
}

TEST(serverlist, refusesnamesthatarenothosts)
{
    useecho();
    clearservers();
    testing::internal::CaptureStdout();
    // Names are later saved as addserver lines and run as a script, so separators, line breaks and
    // brackets would change what that script does. The empty name and a leading dash are refused
    // as well.
    const char *bad[] = { "a; quit", "x\naddserver y", "[exec evil]", "", "-d" };
    for(const char *name : bad) addserver(name);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(serverlist.length(), 0);
    EXPECT_NE(out.find("refused server name"), std::string::npos);
}

TEST(serverlist, newlistedservernamesbyaddress)
{
    useecho();
    clearservers();
    // Without a name the dotted address becomes the name, and as the address is known the entry
    // counts as resolved at once.
    listedserver *s = newlistedserver(nullptr, ip("192.168.4.5"), 1234);
    ASSERT_TRUE(s);
    EXPECT_STREQ(s->name, "192.168.4.5");
    EXPECT_EQ(s->resolvestate, (int)resolved);
    // With neither name nor address there is nothing to list: null comes back and the list keeps
    // its length.
    EXPECT_FALSE(newlistedserver(nullptr, 0, 1234));
    EXPECT_EQ(serverlist.length(), 1);
    clearservers();
}

TEST(statusreply, parsesandsanitises)
{
    unsigned char buf[256];
    // In the map name the form feed goes together with the 3 after it, and so does the control
    // byte, leaving dmmap. In the description the form feed takes the s with it, but the tab
    // stays.
    int len = makereply(buf, sizeof(buf), 1000, 5, { 7, 3, -200 }, "\f3dm\x01map", "my\fs server\tname");
    listedserver s;
    ASSERT_TRUE(readstatusreply(s, buf, len, 1040));
    // The ping is the receive time less the echoed time: 1040 - 1000 = 40.
    EXPECT_EQ(s.ping, 40);
    EXPECT_EQ(s.players, 5);
    ASSERT_EQ(s.attributes.length(), 3);
    EXPECT_EQ(s.attributes[2], -200);
    EXPECT_STREQ(s.map, "dmmap");
    EXPECT_STREQ(s.description, "my server\tname");
}

TEST(statusreply, badrepliesleavetheentry)
{
    unsigned char buf[256];
    int len = makereply(buf, sizeof(buf), 1000, 5, { 7 }, "map", "desc");
    listedserver s;
    s.map.copy("old");
    // The reply is cut at successive lengths, from empty to two bytes short. A refused reply must
    // leave the old map and ping, so nothing may be stored before the whole datagram has been
    // read.
    for(int cut = 0; cut < len - 1; cut++) EXPECT_FALSE(readstatusreply(s, buf, cut, 2000)) << cut;
    EXPECT_STREQ(s.map, "old");
    EXPECT_EQ(s.ping, (int)unansweredping);
    // an attribute count far beyond the datagram
    bytecursor p(buf, sizeof(buf));
    writepackedint(p, 1);
    writepackedint(p, 1);
    writepackedint(p, 0x7FFFFFFF);
    EXPECT_FALSE(readstatusreply(s, buf, p.position, 2000));
    // Time and players take one byte each here, so offset 2 is where the count begins; it is
    // overwritten with a negative one.
    p.position = 2;
    writepackedint(p, -5);
    EXPECT_FALSE(readstatusreply(s, buf, p.position, 2000));
}

TEST(serverlist, sortsprotocolplayerspingname)
{
    useecho();
    clearservers();
    struct
    {
        const char *name;
        int players, ping;
        bool ours;
    } rows[] = {
        { "d", 2, 50, false }, { "c", 2, 30, true }, { "b", 2, 30, true }, { "a", 1, 10, true }, { "e", 9, 5, false },
    };
    for(auto &r : rows)
    {
        listedserver *s = newlistedserver(r.name, ip("10.0.0.1"), 1);
        s->players = r.players;
        s->ping = r.ping;
        // A first attribute of 7 marks the row as our protocol; the other rows have no attributes.
        if(r.ours) s->attributes.append(7);
    }
    sortservers();
    // Protocol outranks players, so e comes after a despite its 9 players. More players come
    // first, then the lower ping; b and c tie on both and are ordered by name.
    const char *order[] = { "b", "c", "a", "e", "d" };
    for(int i = 0; i < 5; i++) EXPECT_STREQ(serverlist[i]->name, order[i]) << i;
    clearservers();
}

TEST(serverlist, pingsfillinthereplies)
{
    useecho();
    clearservers();
    closepingsocket();
    int port = freegameport();
    // The status port is the game port plus one, so this makes the browser's ports agree with the
    // socket opened below.
    netecho.gameport = port - 1;
    udpserver server;
    // Opened before pinging, so the query waits in the socket's queue until receive is called.
    ASSERT_TRUE(server.open("127.0.0.1", port));
    listedserver *s = newlistedserver("local", ip("127.0.0.1"), port);
    // Updates realmillis, the time that pingservers then puts into the query.
    tickclock();
    pingservers();
    unsigned char buf[256];
    int len = server.receive(buf, sizeof(buf), 2000);
    ASSERT_GT(len, 0);
    bytecursor q(buf, len);
    EXPECT_EQ(readpackedint(q), realmillis);
    unsigned char reply[256];
    // A reply begins with the query's own bytes; the server's fields are appended after them from
    // position len.
    memcpy(reply, buf, len);
    bytecursor r(reply, sizeof(reply));
    r.position = len;
    writepackedint(r, 3);
    writepackedint(r, 1);
    writepackedint(r, 7);
    writepackedstring("pingmap", r);
    writepackedstring("pinged", r);
    server.sendto(server.peer, reply, r.position);
    pumpreplies(200);
    EXPECT_EQ(s->players, 3);
    EXPECT_STREQ(s->map, "pingmap");
    EXPECT_STREQ(s->description, "pinged");
    // The round trip takes real time, so only a range can be checked.
    EXPECT_GE(s->ping, 0);
    EXPECT_LT(s->ping, 1000);
    clearservers();
    closepingsocket();
}

TEST(serverlist, lanrepliesonlyfromthelocalnetworkandbounded)
{
    useecho();
    clearservers();
    closepingsocket();
    int port = freegameport();
    netecho.gameport = port - 1;
    udpserver listed;
    ASSERT_TRUE(listed.open("127.0.0.1", port));
    newlistedserver("listed", ip("127.0.0.1"), port);
    tickclock();
    pingservers();
    unsigned char buf[256];
    ASSERT_GT(listed.receive(buf, sizeof(buf), 2000), 0);
    // The listed server is there to learn this: the address of the browser's ping socket, to which
    // unlisted repliers can then send.
    sockaddr_in pingaddress = listed.peer;
    unsigned char reply[256];
    int len = makereply(reply, sizeof(reply), realmillis, 1, { 7 }, "lanmap", "lan");

    // an unlisted replier is ignored while searchlan is off
    {
        udpserver other;
        ASSERT_TRUE(other.open("127.0.0.2", port));
        other.sendto(pingaddress, reply, len);
        // Setting this after the send is early enough, because the datagram isn't looked at until
        // checkpings runs in pumpreplies.
        searchlan = 0;
        pumpreplies(100);
        EXPECT_EQ(serverlist.length(), 1);
    }
    // with searchlan on, local repliers are added by address, up to the bound
    searchlan = 1;
    // Ten more repliers than the bound allows, so the last ones must be turned away.
    for(int i = 0; i < maxlanservers + 10; i++)
    {
        char addr[32];
        snprintf(addr, sizeof(addr), "127.0.%d.%d", 1 + i / 200, 2 + i % 200);
        udpserver other;
        ASSERT_TRUE(other.open(addr, port)) << addr;
        other.sendto(pingaddress, reply, len);
        // Reads as it goes, so that the datagrams don't pile up in the socket's buffer.
        pumpreplies(5);
    }
    pumpreplies(100);
    // The server listed by hand plus the full LAN allowance.
    EXPECT_EQ(serverlist.length(), 1 + maxlanservers);
    bool found = false;
    for(listedserver *s : serverlist)
        if(!strcmp(s->name, "127.0.1.2"))
        {
            found = true;
            EXPECT_STREQ(s->map, "lanmap");
        }
    EXPECT_TRUE(found);
    searchlan = 0;
    clearservers();
    closepingsocket();
}

namespace
{
int rowsontab = 0, tabs = 0, lists = 0;
// Counts rows since the last reset and reports full from the second call on. newtab and openlist
// both reset the count, so each page starts afresh.
bool fullaftertwo(g3d_gui *) { return ++rowsontab >= 2; }
void newtab(g3d_gui *)
{
    tabs++;
    rowsontab = 0;
}
void openlist(g3d_gui *)
{
    lists++;
    rowsontab = 0;
}
} // namespace

TEST(serverlist, guilistsincolumnsandpages)
{
    useecho();
    clearservers();
    resetnetecho();
    netecho.columns = 2;
    addserver("unresolved.example.org");
    listedserver *w = newlistedserver("waiting", ip("10.0.0.9"), 1);
    listedserver *a = newlistedserver("answered", ip("10.0.0.8"), 1);
    a->ping = 20;
    a->players = 1;
    a->description.copy("a server");
    (void)w;
    netbrowser.tabisfull = fullaftertwo;
    netbrowser.newtab = newtab;
    netbrowser.openlist = openlist;
    tabs = lists = 0;
    // The echoing gui acts as if the row of this name were clicked, and listservergui returns that
    // name.
    netecho.clickname = "waiting";
    // Address 0 means the host wasn't found, which leads to the unknown host text below.
    lookuphostname = [](const char *) -> unsigned { return 0; };
    const char *clicked = listservergui(nullptr);
    ASSERT_TRUE(clicked);
    EXPECT_STREQ(clicked, "waiting");
    // two rows fit a tab: the third server goes to a second page with its own tab
    EXPECT_EQ(lists, 2);
    // The first page opens a list without calling newtab, so two lists go with one new tab.
    EXPECT_EQ(tabs, 1);
    // Three servers in two columns each.
    EXPECT_EQ(netecho.cells.length(), 6);
    bool sawwaiting = false, sawunknown = false, sawanswered = false;
    for(echocell &c : netecho.cells)
    {
        if(!strcmp(c.name, "waiting"))
        {
            sawwaiting = true;
            EXPECT_STREQ(c.text, "[waiting for response]");
            // A server that hasn't answered yet shows -1 in place of its ping.
            EXPECT_EQ(c.ping, -1);
        }
        if(!strcmp(c.name, "unresolved.example.org"))
        {
            sawunknown = true;
            EXPECT_STREQ(c.text, "[unknown host]");
        }
        if(!strcmp(c.name, "answered"))
        {
            sawanswered = true;
            EXPECT_STREQ(c.text, "a server");
            EXPECT_EQ(c.ping, 20);
        }
    }
    EXPECT_TRUE(sawwaiting && sawunknown && sawanswered);
    // The hooks and echo settings outlive this test, so the page limit, columns and click are put
    // back for the next ones.
    netbrowser.tabisfull = [](g3d_gui *) { return false; };
    netecho.columns = 0;
    netecho.clickname = nullptr;
    clearservers();
    closepingsocket();
}

TEST(serverlist, writeserverslistsinreverseorder)
{
    useecho();
    clearservers();
    std::string folder = makeexitscratchfolder("net");
    ASSERT_FALSE(folder.empty());
    usehomefolder(folder.c_str());
    addserver("first.example.org");
    addserver("second.example.org");
    // An entry made from an address alone is saved with its dotted text as the name.
    newlistedserver(nullptr, ip("192.168.0.7"), 1);
    ASSERT_TRUE(writeservers());
    std::ifstream in(std::string(folder) + "/" + netecho.serverlistfile);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "// servers connected to are added here automatically\n\n"
                          "addserver 192.168.0.7\naddserver second.example.org\naddserver first.example.org\n");
    // running the file back adds the same servers
    clearservers();
    EXPECT_TRUE(runscriptfile(netecho.serverlistfile));
    ASSERT_EQ(serverlist.length(), 3);
    // The file lists the newest entry first and running it appends in file order, so one save and
    // reload turns the list round.
    EXPECT_STREQ(serverlist[0]->name, "192.168.0.7");
    // Without a file name writeservers fails. The name is then set again, as the clean-up below
    // builds its path from it.
    netecho.serverlistfile = nullptr;
    EXPECT_FALSE(writeservers());
    netecho.serverlistfile = "netecho_servers.cfg";
    // The file has to go first, because rmdir removes only an empty folder.
    remove((std::string(folder) + "/" + netecho.serverlistfile).c_str());
    rmdir(folder.c_str());
    usehomefolder("");
    clearservers();
}

TEST(serverlist, browserpingsarealdedicatedserver)
{
    useecho();
    clearservers();
    closepingsocket();
    // This test needs a working lookup, since addserver leaves the entry unresolved.
    lookuphostname = enetlookup;
    serverprocess server;
    int port = freegameport();
    ASSERT_TRUE(server.start({ "-P" + std::to_string(port), "-i127.0.0.1", "-c9" }));
    // Waits for the server's start-up message so that the first pings find it listening.
    ASSERT_TRUE(server.waitfor("Ctrl-C to exit", 10000)) << server.output;
    netecho.gameport = port;
    addserver("127.0.0.1");
    // the clock runs fast so that pings go out at once and then every 5 s
    realmillis = 1000000;
    int start = steadymillis();
    // The loop is bounded by real time, five seconds, while realmillis leaps 5000 for each 20 ms
    // of sleep. The ping value is therefore meaningless here and is only checked for having been
    // set.
    while(serverlist[0]->ping == unansweredping && steadymillis() - start < 5000)
    {
        realmillis += 5000;
        refreshservers();
        usleep(20000);
    }
    listedserver &s = *serverlist[0];
    EXPECT_EQ(s.resolvestate, (int)resolved);
    EXPECT_NE(s.ping, (int)unansweredping);
    EXPECT_STREQ(s.map, "echomap");
    EXPECT_STREQ(s.description, "echo server");
    ASSERT_EQ(s.attributes.length(), 2);
    EXPECT_EQ(s.attributes[0], 7);
    EXPECT_EQ(s.attributes[1], 9);
    clearservers();
    closepingsocket();
}

TEST(statusreply, echoedtimefromthefutureisrefused)
{
    unsigned char buf[256];
    listedserver s;
    int len = makereply(buf, sizeof(buf), 5000, 1, { 7 }, "m", "d");
    // 4000 - 5000 would give a ping of -1000.
    EXPECT_FALSE(readstatusreply(s, buf, len, 4000));
    // an echoed time far from now must not overflow the ping
    len = makereply(buf, sizeof(buf), -2147360648, 1, { 7 }, "m", "d");
    // The true difference is 2147484104, which is 457 above the largest int; wrapped to 32 bits it
    // is negative and so refused.
    EXPECT_FALSE(readstatusreply(s, buf, len, 123456));
    EXPECT_EQ(s.ping, (int)unansweredping);
    len = makereply(buf, sizeof(buf), 2147483000, 1, { 7 }, "m", "d");
    // The difference is -4294966000; adding 2^32 (4294967296) for the wrapped clock leaves 1296.
    ASSERT_TRUE(readstatusreply(s, buf, len, -2147483000)); // the clock wrapped in between
    EXPECT_EQ(s.ping, 1296);
}
