/*
 * Checks the client's dealings with the master server, from splitting its address to filling the
 * server list, mostly against an httpfake on loopback. Registration is started by one call and
 * then polled with readmasterreply until nothing is pending, while updatefrommaster returns when
 * the list has been fetched or given up. The tests share global state, namely the master host,
 * path and address and serverlist, so each sets what it needs first. Where the recorded request
 * matters, the fake is stopped before it is read.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "engine/core/clocks.h"
#include "tests/support/progressfake.h"
#include "engine/core/ident.h"
#include "engine/net/masterclient.h"
#include "engine/net/serverbrowser.h"
#include "tests/engine/net/httpfake.h"
#include "tests/engine/net/nethelpers.h"

TEST(masterlocation, splitatfirstslash)
{
    struct
    {
        const char *location, *host, *path;
    } cases[] = {
        { "master.example.org/list/", "master.example.org", "/list/" },
        { "host/a/b/", "host", "/a/b/" },
        { "h/", "h", "/" },
        { "nopath", "", "nopath" },
        { "", "", "" },
    };
    for(auto &c : cases)
    {
        setmasterlocation(c.location);
        EXPECT_STREQ(masterhost, c.host) << c.location;
        EXPECT_STREQ(masterpath, c.path) << c.location;
    }
    std::string longhost(400, 'h');
    setmasterlocation((longhost + "/p/").c_str());
    // The host is cut to 259 characters, while the path behind it still comes out whole: the split
    // happens before the cut.
    EXPECT_EQ(masterhost.length(), 259);
    EXPECT_STREQ(masterpath, "/p/");
}

TEST(masterrequest, requestbufferfitsanyrequest)
{
    // The path is 259 characters with its slash, as long as the longest host, and the two 300
    // character names are longer still, so a buffer sized for ordinary requests would not hold the
    // result.
    std::string path = "/" + std::string(258, 'p'), host(259, 'h'), agent(300, 'a');
    char *text = formatmasterrequest(path.c_str(), host.c_str(), agent.c_str(), agent.c_str());
    std::string expect = "GET " + path + " HTTP/1.0\nHost: " + host + "\nReferer: " + agent + "\nUser-Agent: " + agent + "\n\n";
    EXPECT_EQ(std::string(text), expect);
    // The text is allocated with new[] and belongs to the caller.
    delete[] text;
}

TEST(masterlist, onlyaddserverlinesaretaken)
{
    useecho();
    clearservers();
    struct
    {
        const char *line;
        bool taken;
    } cases[] = {
        { "addserver 10.0.0.1", true },
        { "addserver game.example.org 28785", true },
        { "  addserver\tspaced.example.org  \r", true },
        { "addserver \"quoted.example.org\"", true },
        { "addserver 10.0.0.2; echo pwned", false },
        { "addserver 10.0.0.3 28785 extra", false },
        { "addserver $(exec evil.cfg)", false },
        { "addserver [quit]", false },
        { "addserver \"unterminated", false },
        { "addserver 10.0.0.4 99999", false },
        { "addserver", false },
        { "addserverx 10.0.0.5", false },
        { "alias pwned [quit]", false },
        { "exec evil.cfg", false },
        { "quit", false },
    };
    std::string text;
    int expecttaken = 0;
    for(auto &c : cases)
    {
        // Starting from -1 shows that the function sets the count and does not add to it.
        int ignored = -1;
        EXPECT_EQ(applymasterlist(c.line, &ignored), c.taken ? 1 : 0) << c.line;
        EXPECT_EQ(ignored, c.taken ? 0 : 1) << c.line;
        text += c.line;
        // The extra empty lines between the cases must not be counted as ignored.
        text += "\n\n";
        expecttaken += c.taken;
    }
    // The loop has already added the accepted servers one by one, so the list is emptied before
    // the same lines are applied as one text.
    clearservers();
    int ignored = 0;
    EXPECT_EQ(applymasterlist(text.c_str(), &ignored), expecttaken);
    // Of the 15 cases 4 are taken, which leaves 11 ignored.
    EXPECT_EQ(ignored, (int)(sizeof(cases) / sizeof(cases[0])) - expecttaken);
    ASSERT_EQ(serverlist.length(), expecttaken);
    EXPECT_STREQ(serverlist[0]->name, "10.0.0.1");
    // The fourth accepted line, so the order of the text is kept, and the quotes are not part of
    // the name.
    EXPECT_STREQ(serverlist[3]->name, "quoted.example.org");
    clearservers();
}

namespace
{
// the master address points at the fake server on loopback
void usefakemaster(httpfake &fake, const char *path)
{
    useecho();
    // The name goes into the request's Host line, while the connection uses the address set below.
    // As the address is filled in already, no lookup takes place. ENet keeps the host in network
    // byte order but the port in the machine's own.
    masterhost.copy("127.0.0.1");
    masterpath.copy(path);
    masteraddress.host = htonl(INADDR_LOOPBACK);
    masteraddress.port = (enet_uint16)fake.port;
}
int escapes = 0;
// Says no twice and yes from the third call on, so the escape comes while the client is already
// waiting. A test sets escapes to 0 before using it.
bool escapeafter() { return ++escapes > 2; }
} // namespace

TEST(masterrequest, registrationisbyteexact)
{
    httpfake fake;
    ASSERT_TRUE(fake.start("HTTP/1.0 200 OK\n\nregistered"));
    usefakemaster(fake, "/masterpath/");
    registerwithmaster();
    // registerwithmaster only begins the exchange and leaves the reply to be collected later.
    ASSERT_TRUE(masterreplypending());
    testing::internal::CaptureStdout();
    // Up to 400 rounds of 5 ms give the reply about 2 s.
    for(int i = 0; i < 400 && masterreplypending(); i++)
    {
        readmasterreply();
        usleep(5000);
    }
    std::string out = testing::internal::GetCapturedStdout();
    fake.stop();
    EXPECT_EQ(fake.request,
              "GET /masterpath/register.do?action=add HTTP/1.0\nHost: 127.0.0.1\nReferer: netecho\nUser-Agent: netecho\n\n");
    EXPECT_FALSE(masterreplypending());
    // The printed reply starts at the blank line that ends the header, which is where the two
    // newlines before the text come from.
    EXPECT_NE(out.find("masterserver reply: \n\nregistered\n"), std::string::npos) << out;
}

TEST(masterrequest, registrationreplacesonethatneverends)
{
    httpfake first, second;
    first.hold = true;
    ASSERT_TRUE(first.start(""));
    usefakemaster(first, "/m/");
    registerwithmaster();
    ASSERT_TRUE(masterreplypending());
    // With nothing to read yet the call returns at once and the registration stays pending.
    readmasterreply();
    EXPECT_TRUE(masterreplypending());
    ASSERT_TRUE(second.start("HTTP/1.0 200 OK\n\nok"));
    // Only the port changes, since both fakes listen on the same address. The second registration
    // starts while the first is still waiting.
    masteraddress.port = (enet_uint16)second.port;
    registerwithmaster();
    for(int i = 0; i < 400 && masterreplypending(); i++)
    {
        readmasterreply();
        usleep(5000);
    }
    EXPECT_FALSE(masterreplypending());
    EXPECT_EQ(second.served, 1);
    first.stop();
}

TEST(masterlist, addserverreplyfillsthelist)
{
    httpfake fake;
    ASSERT_TRUE(
        fake.start("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\naddserver 10.1.2.3\naddserver game.example.org\n"));
    usefakemaster(fake, "/list/");
    clearservers();
    // An entry from before the update: the length of 2 checked below shows that a good reply
    // replaces the list and does not add to it.
    addserver("old.example.org");
    updatefrommaster();
    fake.stop();
    EXPECT_EQ(fake.request,
              "GET /list/retrieve.do?item=list HTTP/1.0\nHost: 127.0.0.1\nReferer: netecho\nUser-Agent: netecho\n\n");
    ASSERT_EQ(serverlist.length(), 2);
    bool a = false, b = false;
    // Looks for the names anywhere in the list, so the test does not depend on their order.
    for(listedserver *s : serverlist)
    {
        a |= !strcmp(s->name, "10.1.2.3");
        b |= !strcmp(s->name, "game.example.org");
    }
    EXPECT_TRUE(a && b);
    clearservers();
}

TEST(masterlist, otherlinesaddandrunnothing)
{
    httpfake fake;
    // The last line starts like a proper entry, but the command after the semicolon makes the
    // whole line count as ignored.
    ASSERT_TRUE(fake.start("HTTP/1.0 200 OK\n\nalias pwned [quit]\nexec evil.cfg\naddserver 10.9.9.9; quit\n"));
    usefakemaster(fake, "/list/");
    clearservers();
    testing::internal::CaptureStdout();
    updatefrommaster();
    std::string out = testing::internal::GetCapturedStdout();
    fake.stop();
    EXPECT_EQ(serverlist.length(), 0);
    // Had the reply been run as a script, the alias line would have defined this name.
    EXPECT_FALSE(isidentdefined("pwned"));
    EXPECT_NE(out.find("3 lines that are not addserver lines ignored"), std::string::npos) << out;
}

TEST(masterlist, htmlreplyisnotreplying)
{
    // Two error pages, with the tag in lower and in upper case, and an empty reply. None of them
    // may cost the player the list he already has.
    const char *replies[] = { "HTTP/1.0 404 Not Found\n\n<html><body>404</body></html>",
                              "HTTP/1.0 404 Not Found\n\n<HTML>gone</HTML>", "" };
    for(const char *reply : replies)
    {
        httpfake fake;
        ASSERT_TRUE(fake.start(reply));
        usefakemaster(fake, "/list/");
        clearservers();
        addserver("kept.example.org");
        testing::internal::CaptureStdout();
        updatefrommaster();
        std::string out = testing::internal::GetCapturedStdout();
        fake.stop();
        EXPECT_NE(out.find("master server not replying"), std::string::npos) << reply;
        ASSERT_EQ(serverlist.length(), 1);
        EXPECT_STREQ(serverlist[0]->name, "kept.example.org");
    }
    clearservers();
}

TEST(masterlist, escapeleavesthelist)
{
    httpfake fake;
    // The server accepts the request and stays silent, so only the escape or a timeout can end the
    // update.
    fake.hold = true;
    ASSERT_TRUE(fake.start(""));
    usefakemaster(fake, "/list/");
    clearservers();
    addserver("kept.example.org");
    escapes = 0;
    int start = steadymillis();
    std::string out;
    {
        progressfake progress(escapeafter);
        testing::internal::CaptureStdout();
        updatefrommaster();
        out = testing::internal::GetCapturedStdout();
    }
    // Well under 5 s means the wait ended through the escape callback. The list must come through
    // untouched.
    EXPECT_LT(steadymillis() - start, 5000);
    EXPECT_NE(out.find("master server not replying"), std::string::npos);
    ASSERT_EQ(serverlist.length(), 1);
    fake.stop();
    clearservers();
}

TEST(masterlist, bodystartsattheblankline)
{
    // The body begins with the newline that ends the last header line, so the blank line is still
    // part of it. Text without a blank line is returned whole.
    EXPECT_STREQ(masterreplybody("HTTP/1.0 200\r\nA: b\r\n\r\nbody"), "\n\r\nbody");
    EXPECT_STREQ(masterreplybody("HTTP/1.0 200\nA: b\n\nbody"), "\n\nbody");
    EXPECT_STREQ(masterreplybody("just text"), "just text");
}

TEST(masterrequest, longmasterpathstayswhole)
{
    httpfake fake;
    ASSERT_TRUE(fake.start("HTTP/1.0 200 OK\n\nok"));
    std::string path = "/" + std::string(250, 'p') + "/";
    usefakemaster(fake, path.c_str());
    // 1 + 250 + 1 characters. Checked before the request, so that a path cut while being stored is
    // not blamed on the request.
    ASSERT_EQ(masterpath.length(), 252);
    registerwithmaster();
    for(int i = 0; i < 400 && masterreplypending(); i++)
    {
        // Captured and dropped in each round, to keep the printed reply out of the test output.
        testing::internal::CaptureStdout();
        readmasterreply();
        testing::internal::GetCapturedStdout();
        usleep(5000);
    }
    fake.stop();
    EXPECT_EQ(fake.request,
              "GET " + path + "register.do?action=add HTTP/1.0\nHost: 127.0.0.1\nReferer: netecho\nUser-Agent: netecho\n\n");
}

namespace
{
std::vector<std::string> progresstexts;
void recordprogress(float, const char *text)
{
    // Progress is reported over and over during a wait, so a text is noted only when it differs
    // from the last one. What remains is the sequence of steps.
    if(progresstexts.empty() || progresstexts.back() != text) progresstexts.push_back(text);
}
} // namespace

TEST(masterlist, progressscreensnameeachstep)
{
    httpfake fake;
    ASSERT_TRUE(fake.start("HTTP/1.0 200 OK\n\naddserver 10.1.2.3\n"));
    usefakemaster(fake, "/list/");
    // An address of 0 makes the update resolve the host name first, which brings up the first of
    // the three screens. The lookup is set as well, since another test may have replaced it.
    masteraddress.host = 0; // resolved on first use
    lookuphostname = enetlookup;
    progresstexts.clear();
    {
        progressfake progress(nullptr, recordprogress);
        updatefrommaster();
    }
    fake.stop();
    EXPECT_EQ(masteraddress.host, htonl(INADDR_LOOPBACK));
    // Further texts may follow; the first three and their order are what counts.
    ASSERT_GE(progresstexts.size(), 3u);
    EXPECT_EQ(progresstexts[0], "resolving 127.0.0.1... (esc to abort)");
    EXPECT_EQ(progresstexts[1], "connecting to 127.0.0.1... (esc to abort)");
    EXPECT_EQ(progresstexts[2], "retrieving servers from 127.0.0.1... (esc to abort)");
    clearservers();
}
