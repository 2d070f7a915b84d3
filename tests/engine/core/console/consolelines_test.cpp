// The console's line list: limits, stdout echo, fading, filters, scrolling and the lines picked to draw.
#include <gtest/gtest.h>
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "tests/engine/core/console/helpers.h"
#include <cstring>

// Checks which lines the console keeps and which of them it draws, and where. Lines enter through
// addconsoleline or the formatting calls and the newest sits at index 0; layoutconsole,
// pickconsolelines and placeconsole turn the list and the settings into indices and positions. The
// tests move the clock realmillis by hand, so fading does not depend on real time, and they pass
// their own height callbacks instead of measuring text. The settings, the scroll position and the
// full console flag are globals that outlive a test, so the fixture sets them each time.
extern int realmillis;

namespace
{

struct consolelinestest : ::testing::Test
{
    void SetUp() override
    {
        clearconsolelines();
        runscript("maxcon 200; consize 5; confade 30; fullconsize 75; confilter 0xFFFFFF; fullconfilter 0xFFFFFF");
        fullconsole = false;
        consolescroll = 0;
        realmillis = 100000;
        // Cleared again so that anything the settings above may have printed does not count as a
        // line of the test.
        clearconsolelines();
    }
    void TearDown() override
    {
        fullconsole = false;
        consolescroll = 0;
        runscript("maxcon 200; confade 30; confilter 0xFFFFFF");
    }
};

// Makes each text one row of 10 high, so consize 5 at a line height of 10 leaves room for exactly
// five lines.
int oneline(const char *, int) { return 10; }

// Runs the layout and pick steps with the current settings and clock, and returns the texts from
// top to bottom, oldest first. The picked values are indices into consolelines, valid only until a
// line is added.
std::vector<std::string> picked(int lineheight = 10)
{
    consoleview v = layoutconsole(640, 480, lineheight);
    growarray<int> out;
    pickconsolelines(v, realmillis, oneline, out);
    std::vector<std::string> texts;
    for(int i : out) texts.push_back(consolelines[i].text);
    return texts;
}

TEST_F(consolelinestest, limitkeepsonemorethanmaxconuntilsettingtrims)
{
    runscript("maxcon 10");
    for(int i = 0; i < 50; i++) addconsoleline(linekindinfo, "line");
    // Adding a line leaves one more than maxcon in place, so 50 lines end at 11. Setting maxcon
    // again cuts the list to exactly 10.
    EXPECT_EQ(consolelines.count, 11);
    runscript("maxcon 10");
    EXPECT_EQ(consolelines.count, 10);
    // the newest line is first and the oldest ones went
    addconsoleline(linekindinfo, "newest");
    EXPECT_STREQ(consolelines[0].text, "newest");
}

TEST_F(consolelinestest, stdoutgetsthelinewithoutcolourcodesthelistkeepsthem)
{
    testing::internal::CaptureStdout();
    consolemsg(linekinderror, "\f3red \f2%s\fs\fr end\x01", "word");
    std::string out = testing::internal::GetCapturedStdout();
    // Each \f goes together with the character after it, and the control character \x01 is dropped
    // too. The list entry checked below still has all of them.
    EXPECT_EQ(out, "red word end\n");
    EXPECT_STREQ(consolelines[0].text, "\f3red \f2word\fs\fr end\x01");
    EXPECT_EQ(consolelines[0].kind, linekinderror);
    EXPECT_EQ(consolelines[0].time, realmillis);
}

TEST_F(consolelinestest, longtextsarecutat259)
{
    std::string longtext(400, 'x');
    testing::internal::CaptureStdout();
    consoleinfo("%s", longtext.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(strlen(consolelines[0].text), 259u);
    // The 259 characters that were kept plus the line end.
    EXPECT_EQ(out.size(), 260u);
}

TEST_F(consolelinestest, fadedlinesleavethenormalconsolebutnotthefullone)
{
    addconsoleline(linekindinfo, "old");
    // confade is in seconds and the clock in milliseconds: 30001 is one past the 30 seconds set by
    // the fixture.
    realmillis += 30001;
    addconsoleline(linekindinfo, "young");
    EXPECT_EQ(picked(), std::vector<std::string>({ "young" }));
    runscript("toggleconsole");
    EXPECT_TRUE(fullconsole);
    EXPECT_EQ(picked(), std::vector<std::string>({ "old", "young" }));
    runscript("toggleconsole");
    EXPECT_FALSE(fullconsole);
    // no fading at all with confade 0
    runscript("confade 0");
    EXPECT_EQ(picked(), std::vector<std::string>({ "old", "young" }));
}

TEST_F(consolelinestest, filterzerohidesthenormalconsoleonly)
{
    addconsoleline(linekindinfo, "a");
    addconsoleline(linekindchat, "b");
    runscript("confilter 0");
    EXPECT_TRUE(picked().empty());
    fullconsole = true;
    EXPECT_EQ(picked(), std::vector<std::string>({ "a", "b" }));
    // a filter on one kind shows only those lines
    runscript("fullconfilter 0x100");
    EXPECT_EQ(picked(), std::vector<std::string>({ "b" }));
}

TEST_F(consolelinestest, normalconsoleshowsatmostconsizelinesnewestatthebottom)
{
    char name[16];
    for(int i = 0; i < 8; i++)
    {
        snprintf(name, sizeof(name), "l%d", i);
        addconsoleline(linekindinfo, name);
    }
    EXPECT_EQ(picked(), std::vector<std::string>({ "l3", "l4", "l5", "l6", "l7" }));
}

TEST_F(consolelinestest, scrollingnearthestartfillswithnewerlines)
{
    runscript("confade 0");
    char name[16];
    for(int i = 0; i < 8; i++)
    {
        snprintf(name, sizeof(name), "l%d", i);
        addconsoleline(linekindinfo, name);
    }
    consolescroll = 2;
    // The newest line l7 has index 0, so a scroll of 2 puts l5 at the bottom, with the four older
    // lines above it.
    EXPECT_EQ(picked(), std::vector<std::string>({ "l1", "l2", "l3", "l4", "l5" }));
    // scrolled so far back that fewer than consize older lines remain: the window takes newer ones
    consolescroll = 6;
    // Index 6 is l1 and only l0 is older, so the three free rows go to the newer lines l2, l3 and
    // l4.
    EXPECT_EQ(picked(), std::vector<std::string>({ "l0", "l1", "l2", "l3", "l4" }));
}

TEST_F(consolelinestest, conskipcountsonlyfilteredlinesandclamps)
{
    for(int i = 0; i < 6; i++) addconsoleline(i % 2 ? linekindchat : linekindinfo, "x");
    // lines newest first: 0 chat, 1 info, 2 chat, 3 info, 4 chat, 5 info
    runscript("confilter 0x100");
    runscript("conskip 2");
    // Chat lines have the indices 0, 2 and 4, so two steps from 0 end at 4 and pass over the info
    // lines.
    EXPECT_EQ(consolescroll, 4);
    runscript("conskip -1");
    EXPECT_EQ(consolescroll, 2);
    runscript("conskip 1000");
    // The clamp is the last index of the list, 5, even though that line is of a kind the filter
    // hides.
    EXPECT_EQ(consolescroll, 5);
    runscript("conskip -1000");
    EXPECT_EQ(consolescroll, 0);
    runscript("conskip 0");
    EXPECT_EQ(consolescroll, 0);
}

TEST_F(consolelinestest, layoutfollowsthesettings)
{
    consoleview v = layoutconsole(640, 480, 64);
    // 3w - 2(H/3) - 2H/3 with H 64: 1920 - 42 - 42
    EXPECT_EQ(v.wrapwidth, 1836);
    EXPECT_EQ(v.heightlimit, 64 * 5);
    EXPECT_FALSE(v.full);
    fullconsole = true;
    v = layoutconsole(640, 480, 64);
    // (1440 * 75 / 100) / 64 = 16 lines
    EXPECT_EQ(v.heightlimit, 64 * 16);
    EXPECT_TRUE(v.full);
}

// Stands in for wrapping: a text of more than three characters takes two rows of 10, so "longer"
// is 20 high and the other two are 10.
int twolinesforlongtexts(const char *text, int) { return strlen(text) > 3 ? 20 : 10; }

TEST_F(consolelinestest, placementstacksthelinesandreportstheheight)
{
    addconsoleline(linekindinfo, "one");
    addconsoleline(linekindinfo, "longer");
    addconsoleline(linekindinfo, "two");
    consoleplacement p;
    placeconsole(640, 480, 12, realmillis, twolinesforlongtexts, p);
    ASSERT_EQ(p.lines.count, 3);
    // oldest first from the top, 2(H/3) in from the corner
    EXPECT_STREQ(consolelines[p.lines[0].index].text, "one");
    EXPECT_EQ(p.lines[0].x, 8);
    EXPECT_EQ(p.lines[0].y, 8);
    // The first line starts at 8 and is 10 high, giving 18. The second is 20 high, which puts the
    // third at 38.
    EXPECT_EQ(p.lines[1].y, 18);
    EXPECT_EQ(p.lines[2].y, 38);
    // The last line ends at 38 + 10 = 48, and the same distance of 8 as at the top is added below
    // it.
    EXPECT_EQ(p.height, 48 + 8);
    fullconsole = true;
    placeconsole(640, 480, 12, realmillis, twolinesforlongtexts, p);
    // (1440 * 75 / 100) / 12 = 90 lines of room
    EXPECT_EQ(p.view.heightlimit, 1080);
    // The full console takes its height from the room it is given, not from the three lines in it.
    EXPECT_EQ(p.height, 1080 + 8 + 8);
    EXPECT_EQ(p.backdropx1, 4);
    EXPECT_EQ(p.backdropy1, 4);
    // Widths are in units of a third of a pixel column, so 640 becomes 1920. The backdrop stays 12
    // / 3 = 4 in from the sides, and its bottom at 1092 is 4 above the height of 1096.
    EXPECT_EQ(p.backdropx2, 1920 - 4);
    EXPECT_EQ(p.backdropy2, 1080 + 4 + 8);
}

std::string lasttitle;
void recordtitle(const char *title) { lasttitle = title; }

TEST_F(consolelinestest, mapmsgcutsthetitleat127)
{
    // The hook is a global, so the old one is kept and put back at the end of the test.
    void (*old)(const char *) = setmaptitlehook;
    setmaptitlehook = recordtitle;
    std::string cmd = "mapmsg [" + std::string(200, 't') + "]";
    runscript(cmd.c_str());
    EXPECT_EQ(lasttitle, std::string(127, 't'));
    setmaptitlehook = old;
}

} // namespace
