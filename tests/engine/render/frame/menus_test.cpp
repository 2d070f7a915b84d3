// The game's menus in the real program, driven by synthetic input as a player drives them: "main" shows at
// the first map, a click opens the options, a click picks another resolution, closing the menus uncovers the
// apply-changes dialog, "yes" resets the window to the new size; then a menu standing in the world closes
// when the player walks away from it, while a menu on the screen stays open. Escape closes the top menu and
// with none open brings the main menu back, whose "single player" starts the monsters' mode. One start per
// drawing path and test.
#include <gtest/gtest.h>
#include "tests/support/windowdriver.h"

namespace
{
const std::string program = QM_FRAME_PROGRAM;
const std::string source = QM_SOURCE_DIR;

// the windows' dark blue inside (not the floor's teal)
bool frameinside(const rgb &c) { return c.b > c.r + 20 && c.b > c.g + 20 && c.r < 80 && c.b < 140; }

struct menuswindow : ::testing::TestWithParam<int>, windowdriver
{
    int screenheight = 480;

    // walks with the key held, shot after shot, until no menu shows or for the most shots given (the
    // shots it took are returned): the player walks by frames, so the distance is counted in shots, each a
    // frame or more, not in time (the probe of the menus' count closes them)
    int walk(const char *k, int most = 200)
    {
        EXPECT_EQ(xdotool({ "keydown", k }), 0);
        int taken = 0;
        for(; taken < most; taken++)
        {
            screenshot s = shoot("walking");
            if(s.share(0, 0, s.width, s.height, frameinside) < 0.002f) break;
        }
        EXPECT_EQ(xdotool({ "keyup", k }), 0);
        sync();
        return taken;
    }
    static size_t occurrences(const std::string &out, const std::string &mark)
    {
        size_t n = 0;
        for(size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) n++;
        return n;
    }
    // what the key made the program print after the prefix (the rest of that line)
    std::string probe(const char *keyname, const std::string &prefix)
    {
        std::string mark = prefix + " ";
        size_t before = occurrences(run.output(), mark);
        key(keyname);
        std::string out = run.output();
        // the key's line comes before the sync line that key waited for
        EXPECT_GT(occurrences(out, mark), before) << out;
        size_t at = out.rfind(mark);
        if(at == std::string::npos) return "";
        size_t end = out.find('\n', at);
        return out.substr(at + mark.size(), end == std::string::npos ? std::string::npos : end - at - mark.size());
    }
    // steps the pointer until the button of that label is the one under it (the menus' rollover alias)
    bool pointat(const std::string &label, int dx, int dy, int maxsteps)
    {
        for(int i = 0; i < maxsteps; i++)
        {
            if(probe("F7", "rollover") == label) return true;
            move(dx, dy, 1);
        }
        return probe("F7", "rollover") == label;
    }
    // the pointer moves 1/500 of the screen's height per unit of motion, on both axes, and stops at the
    // edges: the top left corner is a known place to move from
    void pointatpixel(int x, int y)
    {
        move(-10, -10, 80);
        move(5, 0, x * 500 / screenheight / 5);
        move(0, 5, y * 500 / screenheight / 5);
    }
};

// a button's text under the pointer
bool hovered(const rgb &c) { return c.r > 150 && c.g < 40 && c.b < 50; }
// the button icon: orange, red-orange under the pointer
bool buttonicon(const rgb &c) { return c.r > 200 && c.g > 50 && c.g < 200 && c.b < 90; }

bool infoicon(const rgb &c) { return nearcolour(c, { 70, 130, 220 }, 40); }

// the rows (top, bottom) inside the window's band where icons of that colour are, top first; iconx is the
// left edge of the first
template <class F> std::vector<std::pair<int, int>> iconrows(const screenshot &s, F icon, int &iconx)
{
    int top = -1, bottom = -1;
    for(int y = 0; y < s.height; y++)
        if(s.share(0, y, s.width, y + 1, frameinside) > 0.3f)
        {
            if(top < 0) top = y;
            bottom = y;
        }
    std::vector<std::pair<int, int>> rows;
    iconx = -1;
    for(int y = std::max(top, 0); y <= bottom; y++)
    {
        int first = -1;
        for(int x = 0; x < s.width && first < 0; x++)
            if(icon(s.at(x, y))) first = x;
        if(first < 0) continue;
        if(iconx < 0) iconx = first;
        if(!rows.empty() && rows.back().second >= y - 1) rows.back().second = y;
        else rows.push_back({ y, y });
    }
    return rows;
}

TEST_P(menuswindow, options_resolution_apply_dialog_and_walking_away)
{
    home = makescratchfolder("menus");
    // the pointer's way is measured for the first view of the start map's rooms as the plain map keeps it
    ASSERT_TRUE(useplainstartmap(home));
    ASSERT_TRUE(display.start());
    std::vector<std::string> args = { "-w640", "-h480", "-t0", "-q" + home };
    if(GetParam() == 2) args.push_back("-f1");
    args.push_back("-xbind F5 [screenshot shot.bmp]; bind F6 quit; bind F7 [echo rollover $guirollovername]; "
                   "bind F8 [echo menus open (cleargui 0)]; "
                   "bind F9 [gui2d 0; menudistance 16; menuautoclose 32; showgui main]; bind F10 [gui2d 1; showgui main]");
    ASSERT_TRUE(start(program, args, source));
    ASSERT_TRUE(run.waitforline("game mode is ffa/default", 30000)) << run.output();
    focus();

    // the main menu is shown at the first map, with the pointer in its middle
    screenshot main = shootsettled("main");
    ASSERT_EQ(main.width, 640);
    EXPECT_GT(main.share(0, 0, 640, 480, frameinside), 0.05f) << home;
    ASSERT_TRUE(pointat("options", 0, 3, 40)) << run.output();
    click("1");
    screenshot options = shootsettled("options");
    EXPECT_GT(options.share(0, 0, 640, 480, frameinside), 0.3f) << "the options window is the larger one";
    // onto the second row of resolution buttons, found by their icons (the window's place follows the
    // room the game's HUD leaves it), then the label under the pointer says where it is
    int columnx = -1;
    std::vector<std::pair<int, int>> buttons = iconrows(options, buttonicon, columnx);
    ASSERT_GE(buttons.size(), 2u) << home;
    pointatpixel(columnx + 30, (buttons[1].first + buttons[1].second) / 2);
    ASSERT_TRUE(pointat("800x600", 0, -1, 20)) << run.output();
    click("1");
    // the resolution buttons keep the options open; right clicks close the options and the main menu,
    // uncovering the dialog that has waited beneath them
    EXPECT_GT(shoot("options_clicked").share(0, 0, 640, 480, frameinside), 0.3f);
    click("3");
    // the pointer stands left of the main menu, which is narrower: into it, then close it too
    move(5, 3, 50);
    click("3");
    screenshot dialog = shootsettled("dialog");
    int iconx = -1;
    std::vector<std::pair<int, int>> rows = iconrows(dialog, buttonicon, iconx);
    ASSERT_EQ(rows.size(), 2u) << "the buttons yes and no, in " << home;
    int infox = -1;
    EXPECT_EQ(iconrows(dialog, infoicon, infox).size(), 3u) << "the heading, one change (the width and the height "
                                                               "are one screen resolution) and the question";
    int yes = (rows[0].first + rows[0].second) / 2;
    pointatpixel(iconx + 40, yes);
    screenshot over = shoot("dialog_yes");
    EXPECT_GT(over.share(iconx + 20, rows[0].first, iconx + 80, rows[0].second + 1, hovered), 0.02f)
        << "yes is under the pointer";
    EXPECT_EQ(over.share(iconx + 20, rows[1].first, iconx + 80, rows[1].second + 1, hovered), 0.0f);
    click("1");
    ASSERT_TRUE(waitforwindowsize(800, 600)) << run.output();
    focus();
    screenshot resized = shootsettled("resized");
    EXPECT_EQ(resized.width, 800);
    EXPECT_EQ(resized.height, 600);
    EXPECT_LT(resized.share(0, 0, resized.width, resized.height, frameinside), 0.02f) << "no menu left open";
    screenheight = 600;

    // a menu in the world closes when the player walks away from it; one on the screen does not
    key("F9");
    screenshot inworld = shootsettled("main3d");
    EXPECT_GT(inworld.share(0, 0, inworld.width, inworld.height, frameinside), 0.02f) << home;
    int steps = walk("w");
    EXPECT_EQ(probe("F8", "menus open"), "0") << run.output();
    key("F10");
    // as far back again, and a little more
    walk("s", steps + 3);
    EXPECT_EQ(probe("F8", "menus open"), "1") << run.output();

    send("F6");
    EXPECT_EQ(run.wait(20000), 0) << run.output();
}

// Escape as a new player meets it: it closes the main menu shown at the first map, opens it again with
// nothing open, closes a menu opened over it one at a time, and the menu's "single player" starts the
// single-player mode with the map's monsters
TEST_P(menuswindow, escape_closes_and_opens_the_main_menu_and_single_player_starts_with_monsters)
{
    home = makescratchfolder("escape");
    ASSERT_TRUE(display.start());
    std::vector<std::string> args = { "-w640", "-h480", "-t0", "-q" + home };
    if(GetParam() == 2) args.push_back("-f1");
    args.push_back("-xbind F5 [screenshot shot.bmp]; bind F6 quit; bind F7 [echo rollover $guirollovername]; "
                   "bind F9 [showgui options]");
    ASSERT_TRUE(start(program, args, source));
    ASSERT_TRUE(run.waitforline("game mode is ffa/default", 30000)) << run.output();
    focus();
    auto windowshare = [](const screenshot &s) { return s.share(0, 0, s.width, s.height, frameinside); };

    screenshot first = shootsettled("escape_first");
    EXPECT_GT(windowshare(first), 0.05f) << "the main menu at the first map, in " << home;
    key("Escape");
    screenshot closed = shoot("escape_closed");
    EXPECT_LT(windowshare(closed), 0.01f) << home;
    key("Escape");
    screenshot opened = shootsettled("escape_opened");
    EXPECT_GT(windowshare(opened), 0.05f) << home;
    EXPECT_LT(opened.difference(first), 8.0f) << "the same main menu again";
    // a menu over the main menu goes first, then the main menu
    key("F9");
    EXPECT_GT(windowshare(shootsettled("escape_options")), windowshare(opened) + 0.1f) << "the larger options window";
    key("Escape");
    screenshot back = shootsettled("escape_back");
    EXPECT_LT(back.difference(opened), 8.0f) << "the main menu shows again, in " << home;
    key("Escape");
    EXPECT_LT(windowshare(shoot("escape_none")), 0.01f) << home;

    // the main menu's first entry from the pointer in its middle, then its click
    key("Escape");
    shootsettled("escape_main");
    ASSERT_TRUE(pointat("single player", 0, -3, 40)) << run.output();
    click("1");
    ASSERT_TRUE(run.waitforline("game mode is SP", 20000)) << run.output();
    std::string out = run.output();
    size_t loaded = out.find("read map packages/base/outpost.ogz");
    ASSERT_NE(loaded, std::string::npos) << out;
    // every monster of the map is made when the single-player mode starts
    EXPECT_GE(countlines(out.substr(loaded), " monster "), 3) << out;
    EXPECT_LT(windowshare(shoot("escape_singleplayer")), 0.01f) << "the click closed the menu";

    send("F6");
    EXPECT_EQ(run.wait(20000), 0) << run.output();
}

INSTANTIATE_TEST_SUITE_P(paths, menuswindow, ::testing::Values(0, 2),
                         [](const ::testing::TestParamInfo<int> &p) { return p.param ? "glsl" : "fixedfunction"; });
} // namespace
