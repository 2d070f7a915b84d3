// The score table: the group and player orders, the team scores and the window's items.
#include <string>
#include <vector>
#include "engine/core/script.h"
#include "fpsclienttesting.h"
#include "tests/support/servicefake.h"

namespace
{
// every call of the window, as one line each
struct recordinggui : g3d_gui
{
    // Calls are kept in the order the window makes them, so a test can check neighbours by index
    // as well as presence.
    std::vector<std::string> calls;
    void add(const std::string &s) { calls.push_back(s); }
    void beginwindow(int, float, int *, bool) override { add("begin"); }
    void endwindow() override { add("end"); }
    // The icon is logged by name, with "-" for a null one. An empty text leaves two spaces in a
    // row, which is why expected lines read "text  ffffdd mrfixit".
    int textitem(const char *text, int colour, const char *icon) override
    {
        char c[16];
        // Colours of text items are logged as at least six hex digits, so 0 becomes "000000". A
        // 32-bit value needs at most eight, which fits the buffer with its terminator.
        snprintf(c, sizeof(c), "%06x", colour);
        add(std::string("text ") + text + " " + c + " " + (icon ? icon : "-"));
        return 0;
    }
    // Buttons and titles are logged as plain text items, so a test cannot tell from the log which
    // of the three was called.
    int buttonitem(const char *text, int colour, const char *icon) override { return textitem(text, colour, icon); }
    void backdrop(int colour, int w, int h) override
    {
        // Unlike text items, a backdrop logs its colour in decimal: 0x808080 is searched for as
        // 8421504.
        add("backdrop " + std::to_string(colour) + " " + std::to_string(w) + " " + std::to_string(h));
    }
    void openlist() override { add("open"); }
    void closelist() override { add("close"); }
    // The empty overrides here and below leave no line in the log, so such calls never come
    // between the entries that the tests compare by position.
    void autotabmode(bool) override {}
    void newtab(const char *, int) override {}
    int titleitem(const char *text, int colour, const char *icon) override { return textitem(text, colour, icon); }
    int imageitem(texrecord *, float, bool) override { return 0; }
    int textureitem(texrecord *, float, int, int, int, texrecord *, const fvec3 *) override { return 0; }
    void slideritem(int *, int, int, int, const char *) override {}
    void dividerbar() override {}
    void fractionbar(float) override {}
    void padacross(int n) override { add("padacross " + std::to_string(n)); }
    void padalong(int n) override { add("padalong " + std::to_string(n)); }
    const char *fielditem(const char *, int, int, int, const char *, int) override { return nullptr; }
    void widehits(bool) override {}

    // Matches a whole line, not a part of it, and gives the index of the first match at or after
    // from, or -1. Tests use the index to look at the calls that follow.
    int find(const std::string &s, int from = 0) const
    {
        for(int i = from; i < (int)calls.size(); i++)
            if(calls[i] == s) return i;
        return -1;
    }
};

struct player
{
    const char *name, *team;
    int frags;
    bool spectator;
};

struct scoreboardtest : clienttest
{
    // the local player is the first entry; the others become remote players 0, 1, ...
    void populate(int mode, const std::vector<player> &players)
    {
        cl->activemode = mode;
        for(size_t i = 0; i < players.size(); i++)
        {
            // The number used for the lookup is one less than the index in the list, as entry 0 is
            // the local player: entry 1 is client 0, which tests later reach as remoteactors[0].
            fpsactor *d = i ? cl->clientbynumber((int)i - 1) : cl->localactor;
            d->name.copy(players[i].name);
            d->team.copy(players[i].team);
            d->frags = players[i].frags;
            d->lifestate = players[i].spectator ? bodyspectator : bodyalive;
            // Gives each player a distinct number starting at 10 for the local one. It is not the
            // number used for the lookup above.
            d->clientnum = (int)i + 10;
        }
    }
    // "team score: names, ..." per group, then "spectators: names"
    std::string groups()
    {
        std::string out;
        // Builds the groups and returns how many there are. Only that many records are read below,
        // and the spectator list is read after the same build.
        int n = cl->scoreboard.scoregroupplayers();
        for(int i = 0; i < n; i++)
        {
            scoregroup &g = *cl->scoreboard.scoregroups[i];
            // A null team marks the group without a team and prints as "-". Each group ends in ";
            // ", so a result without spectators still ends in "spectators:".
            out += std::string(g.team ? g.team : "-") + " " + std::to_string(g.score) + ":";
            for(fpsactor *d : g.players) out += std::string(" ") + d->name.text;
            out += "; ";
        }
        out += "spectators:";
        for(fpsactor *d : cl->scoreboard.scorespectators) out += std::string(" ") + d->name.text;
        return out;
    }
};

TEST_F(scoreboardtest, groupandplayerorders)
{
    struct row
    {
        const char *what;
        int mode;
        std::vector<player> players;
        const char *expected;
    };
    // Ties decide most of these orders. In the first row bob leads with 5, and al precedes me
    // because both have 3. In the equal scores row all four teams total 2: red comes first with
    // two players, then blue, evil and good by name. In the flag row good has 1 + 2 = 3 and evil
    // 4, so evil leads although me has 9 frags; frags still put me before al within the team.
    const row rows[] = {
        { "no teams: one group, frags then name, spectators apart by name",
          modeffa,
          { { "me", "good", 3, false },
            { "bob", "evil", 5, false },
            { "al", "good", 3, false },
            { "zed", "", 0, true },
            { "cat", "", 9, true } },
          "- 0: bob al me; spectators: cat zed" },
        { "team play: team score is the sum of frags, higher score first",
          modeteamplay,
          { { "me", "good", 1, false }, { "bob", "evil", 5, false }, { "al", "good", 2, false } },
          "evil 5: bob; good 3: al me; spectators:" },
        { "equal scores: more players first, then the team name",
          modeteamplay,
          { { "me", "good", 2, false },
            { "bob", "evil", 2, false },
            { "al", "red", 1, false },
            { "cy", "red", 1, false },
            { "dee", "blue", 2, false } },
          "red 2: al cy; blue 2: dee; evil 2: bob; good 2: me; spectators:" },
        { "an empty team text in a team mode joins the group without a team, which goes last",
          modeteamplay,
          { { "me", "", 9, false }, { "bob", "evil", 1, false } },
          "evil 1: bob; - 0: me; spectators:" },
        { "capture: scores from the capture list, a missing team gets a record at 0",
          modecapture,
          { { "me", "good", 1, false }, { "bob", "evil", 7, false } },
          "good 10000: me; evil 0: bob; spectators:" },
        { "capture the flag: a team's score is the sum of its flags' scores, frags do not count",
          modectf,
          { { "me", "good", 9, false }, { "bob", "evil", 0, false }, { "al", "good", 1, false }, { "cy", "red", 5, false } },
          "evil 4: bob; good 3: me al; red 0: cy; spectators:" },
        { "unnamed players are left out while showconnecting is off",
          modeffa,
          { { "me", "", 1, false }, { "", "", 5, false } },
          "- 0: me; spectators:" },
    };
    for(const row &r : rows)
    {
        SCOPED_TRACE(r.what);
        // The framework sets the fixture up once per test, not once per row. Renewing it here
        // keeps players, flags and scores of one row out of the next, and the last SetUp is
        // matched by the framework's own TearDown.
        TearDown();
        SetUp();
        // The capture score and the flags are present in every row, whatever its mode. The team
        // play rows thus also show that good's 10000 is ignored there.
        cl->capturescores.append(teamscore());
        cl->capturescores[0].team.copy("good");
        cl->capturescores[0].score = 10000;
        // the flags' teams and scores: good 1 + 2, evil 4
        const int flagteam[] = { 1, 2, 1 }, flagscore[] = { 1, 4, 2 };
        for(int k = 0; k < 3; k++)
        {
            clientctfflag &f = cl->ctfmode.flags.append(clientctfflag());
            f.team = flagteam[k];
            f.score = flagscore[k];
        }
        populate(r.mode, r.players);
        EXPECT_EQ(groups(), r.expected);
        if(r.mode == modecapture)
        {
            // Grouping itself must have appended the record for evil, since only good was added
            // above. The length is asserted first because the next lines index entry 1.
            ASSERT_EQ(cl->capturescores.length(), 2);
            EXPECT_STREQ(cl->capturescores[1].team.text, "evil");
            EXPECT_EQ(cl->capturescores[1].score, 0);
        }
    }
    // a second build reuses the group records
    scoregroup *first = cl->scoreboard.scoregroups[0];
    // The client is still that of the last row, already grouped once, so equal pointers mean the
    // record was kept and not allocated anew.
    groups();
    EXPECT_EQ(cl->scoreboard.scoregroups[0], first);
}

TEST_F(scoreboardtest, windowitems)
{
    recordinggui g;
    // mode 0 on an unnamed map without a remote server: the bare header, one group without a team
    populate(
        modeffa,
        { { "me", "", 2, false }, { "s1", "", 0, true }, { "s2", "", 0, true }, { "s3", "", 0, true }, { "s4", "", 0, true } });
    // Five minutes are left, yet the header expected below says nothing about time. The remote
    // game further down does show it.
    cl->minutesleft = 5;
    cl->scoreboard.fillwindow(g, true);
    EXPECT_EQ(g.calls.front(), "begin");
    EXPECT_EQ(g.calls.back(), "end");
    EXPECT_EQ(g.calls[1], "text ffa/default: [new map] ffff80 server");
    EXPECT_EQ(g.find("text pj ffff80 -"), -1); // single player: no pj, ping or cn column
    EXPECT_EQ(g.find("text cn ffff80 -"), -1);
    EXPECT_EQ(g.find("backdrop 8421504 5 0"), -1); // nor a highlighted own row
    EXPECT_NE(g.find("text 2 ffffdd -"), -1);
    // four spectators: a row of three and a row of one
    int s = g.find("text 4 spectators ffff80 server");
    ASSERT_NE(s, -1);
    // Takes everything after the spectator heading up to, but not including, the final "end", so
    // that an extra or missing item fails the comparison.
    std::vector<std::string> rest(g.calls.begin() + s + 1, g.calls.end() - 1);
    // Padding stands only between two names, and the icon opens each row, so the fourth spectator
    // gets an icon of its own.
    const std::vector<std::string> rows = { "open",
                                            "text  ffffdd mrfixit",
                                            "text s1 ffffdd -",
                                            "padalong 1",
                                            "text s2 ffffdd -",
                                            "padalong 1",
                                            "text s3 ffffdd -",
                                            "close",
                                            "open",
                                            "text  ffffdd mrfixit",
                                            "text s4 ffffdd -",
                                            "close" };
    EXPECT_EQ(rest, rows);
    int opens = 0, closes = 0;
    for(auto &c : g.calls)
    {
        opens += c == "open";
        closes += c == "close";
    }
    // Compares totals only: each list opened has to be closed, whatever the nesting.
    EXPECT_EQ(opens, closes);

    // a remote capture game: WIN, the team icons and backdrops, LAG, the highlighted own row, one spectator
    TearDown();
    SetUp();
    // The recorder is a local of the test and not part of the fixture, so renewing the fixture
    // does not empty it.
    g.calls.clear();
    cl->capturescores.append(teamscore());
    cl->capturescores[0].team.copy("good");
    cl->capturescores[0].score = 10000;
    cl->clientcom.remote = true;
    cl->currentmap.copy("metl4");
    // One minute checks the singular wording in the header, as the single spectator does for its
    // heading.
    cl->minutesleft = 1;
    populate(modecapture, { { "me", "good", 1, false }, { "bob", "evil", 7, false }, { "sp", "", 0, true } });
    // Has to follow populate, which writes the life state of everyone it fills in. Entry 0 is bob.
    cl->remoteactors[0]->lifestate = bodylagged;
    cl->scoreboard.fillwindow(g, false);
    EXPECT_EQ(g.calls[1], "text capture: metl4, 1 minute remaining ffff80 server");
    // At 10000 the score is replaced by WIN. No record was added for evil, so it shows 0 and bob's
    // 7 frags do not count.
    EXPECT_NE(g.find("text good: WIN ffff80 -"), -1);
    EXPECT_NE(g.find("text evil: 0 ffff80 -"), -1);
    EXPECT_EQ(g.find("text frags ffff80 -"), -1);
    EXPECT_NE(g.find("backdrop " + std::to_string(0x3030c0) + " 3 0"), -1);
    EXPECT_NE(g.find("backdrop " + std::to_string(0xc03030) + " 3 0"), -1);
    EXPECT_NE(g.find("text  000000 mrfixit_blue"), -1);
    EXPECT_NE(g.find("text  000000 mrfixit_red"), -1);
    EXPECT_NE(g.find("text LAG ffffdd -"), -1);
    int own = g.find("backdrop 8421504 3 0");
    ASSERT_NE(own, -1);
    // The item right after the highlight is the icon of the local player's own team, which ties
    // the backdrop to that row and not to bob's.
    EXPECT_EQ(g.calls[own + 1], "text  000000 mrfixit_blue");
    EXPECT_NE(g.find("text 1 spectator ffff80 server"), -1);
    // two groups: one row, the second group after padalong 2
    EXPECT_NE(g.find("padalong 2"), -1);
    opens = closes = 0;
    for(auto &c : g.calls)
    {
        opens += c == "open";
        closes += c == "close";
    }
    EXPECT_EQ(opens, closes);
}

TEST_F(scoreboardtest, assassin_rows_show_targets_red_and_hunters_without_a_team)
{
    recordinggui g;
    // The frags set the order of the rows: bob 3, al 2, cy 1, me 0. The icons below are expected
    // in that order.
    populate(modeassassin, { { "me", "", 0, false }, { "bob", "", 3, false }, { "al", "", 2, false }, { "cy", "", 1, false } });
    // Targets and hunters hold the actors themselves, so populate must have created bob and al
    // first.
    cl->assassinmode.targets.append(cl->remoteactors[0]);
    cl->assassinmode.hunters.append(cl->remoteactors[1]);
    cl->scoreboard.fillwindow(g, true);
    int column = g.find("text  000000 server");
    ASSERT_NE(column, -1);
    // The icon column lists one item per player directly below its heading, hence the four entries
    // that follow it.
    std::vector<std::string> icons(g.calls.begin() + column + 1, g.calls.begin() + column + 5);
    const std::vector<std::string> want = { "text  000000 mrfixit_red", "text  000000 mrfixit", "text  000000 mrfixit_blue",
                                            "text  000000 mrfixit_blue" };
    EXPECT_EQ(icons, want) << "bob is hunted, al hunts, cy and the local player are neither";
}

TEST_F(scoreboardtest, showscoresqueuesthewindow)
{
    // The lambdas below capture nothing and can only reach variables with static storage. Such
    // values outlive a run of the test, so they are reset first.
    static int queued, placement;
    queued = placement = 0;
    fakeservices().on.queuewindow = [](g3d_callback *, fvec3 &, int p)
    {
        queued++;
        placement = p;
        return true;
    };
    fakeservices().on.menuorigin = [](fvec3 &v) { v = fvec3(1, 2, 3); };
    cl->showgamemenus();
    // Nothing may be queued while the table is hidden; this also gives the later counts a known
    // start at 0.
    EXPECT_EQ(queued, 0);
    // the key's press shows the table and queues the command again for the release
    static std::string released;
    released.clear();
    // The hook is global and not part of the client, so the old one is put back as soon as the
    // command has run.
    bool (*oldhook)(const char *) = queuereleasehook;
    queuereleasehook = [](const char *text)
    {
        released = text;
        return true;
    };
    // Set only around this one call: the command asks for its release run when it is started by a
    // key press.
    keypressaction = true;
    runscript("showscores");
    keypressaction = false;
    queuereleasehook = oldhook;
    EXPECT_TRUE(cl->scoreboardshown);
    EXPECT_EQ(released, "showscores");
    // The origin comes from the menuorigin service, whose replacement above gives (1, 2, 3).
    EXPECT_FLOAT_EQ(cl->scoreboard.origin.y, 2);
    cl->showgamemenus();
    EXPECT_EQ(queued, 1);
    EXPECT_EQ(placement, guiplacealways2d);
    runscript("scoreboard2d 0");
    cl->showgamemenus();
    EXPECT_EQ(placement, guiplace2d | guiplacefollow);
    // Run again without a key press, as at the release, the command hides the table.
    runscript("showscores");
    EXPECT_FALSE(cl->scoreboardshown);
    cl->showgamemenus();
    // Still 2, one for each of the two calls made while the table was shown; the last call added
    // none.
    EXPECT_EQ(queued, 2);
}
} // namespace
