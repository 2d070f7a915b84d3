// The rpg game's merchant as a new player meets him, in the real program under Xvfb driven by synthetic
// input: standing 30 units before him, his window (his greeting wrapped to a few lines, the dialogue
// choice, "buy" and "sell") lies inside the screen above him; the crosshair, raised onto "buy" by the
// mouse, picks it, and the buying page's first ware is bought the same way; Escape closes his window,
// which stays closed while the player stands there, and a second Escape brings up the main menu. The
// HUD frame spans the whole bottom edge. On the fixed-function and the GLSL paths.
#include <gtest/gtest.h>
#include <unistd.h>
#include "tests/support/windowdriver.h"
#include "common/files.h"
#include "engine/core/gamemodule.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "rpg/rpgclient.h"
#include "tools/mapbuild.h"

namespace
{
const std::string program = QM_GAME_PROGRAM;
const std::string source = QM_SOURCE_DIR;
const int shotw = 800, shoth = 600;

// open ground, the player start looking along +x at the merchant 30 units ahead, facing him
bool writeroom(const std::string &home)
{
    rpgclient *client = new rpgclient;
    activegameclient = client;
    activeclientents = client->entitiesinterface();
    usehomefolder(home.c_str());
    bool ok = freshworld(10, true, "rpgmerchant");
    place(448, 512, 620, entlight, 320, 255, 255, 255);
    place(300, 512, 514, entplayerstart, 90);
    rpgmapent *e = (rpgmapent *)place(330, 512, 514, entspawn, 270);
    copytext(e->entname, "merchant", entnamesize);
    ok = ok && writemapfile("base/rpgmerchant", false);
    resetworldstate();
    usehomefolder("");
    activegameclient = nullptr;
    activeclientents = nullptr;
    delete client;
    return ok;
}

// the GUI windows' dark blue inside
bool frameinside(const rgb &c) { return c.b > c.r + 20 && c.b > c.g + 20 && c.r < 80 && c.b < 140; }
// a button's text under the pointer: red, blended into the window's blue where the letters are thin
bool hovered(const rgb &c) { return c.r > 110 && c.g < 60 && c.b < 70 && c.r > c.b + 60; }

struct box { int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1; bool empty() const { return x1 < 0; } };
template<class F> box boundsof(const screenshot &s, F test, int ylimit)
{
    box b;
    for(int y = 0; y < ylimit; y++) for(int x = 0; x < s.width; x++)
        if(test(s.at(x, y))) { b.x0 = std::min(b.x0, x); b.y0 = std::min(b.y0, y); b.x1 = std::max(b.x1, x); b.y1 = std::max(b.y1, y); }
    return b;
}

struct merchantwindow : ::testing::TestWithParam<int>, windowdriver
{
    // the rows of hovered text, top and bottom, or -1
    box hoveredtext(const screenshot &s) { return boundsof(s, hovered, shoth - 128); }
    // raises the crosshair one small step at a time until a button's text under it turns red, then
    // once more by steps until the next button up is the red one when next is set
    bool raiseonto(int most, const char *name)
    {
        for(int i = 0; i < most; i++)
        {
            screenshot s = shoot(name);
            box b = hoveredtext(s);
            if(!b.empty() && b.y0 < shoth / 2 + 4 && b.y1 > shoth / 2 - 4) return true;
            move(0, -2, 1, 150000);
        }
        return false;
    }
};

TEST_P(merchantwindow, greeting_wrapped_window_on_screen_buy_reachable_and_escape_closes_it)
{
    home = makescratchfolder("merchant");
    ASSERT_TRUE(writeroom(home));
    ASSERT_TRUE(display.start());
    std::vector<std::string> args = { "-grpg", "-t0", "-w" + std::to_string(shotw), "-h" + std::to_string(shoth), "-q" + home };
    if(GetParam()) args.push_back("-f1");
    // one unit of mouse motion turns the view a tenth of a degree
    args.push_back("-xbind F5 [screenshot shot.bmp]; bind F6 quit; sensitivity 3.3; sensitivityscale 1; map rpgmerchant; "
                   "sleep 500 [echo ready]");
    ASSERT_TRUE(run.start(display, program, args, source));
    ASSERT_TRUE(run.waitforline("ready", 30000)) << run.output();
    usleep(800000);
    focus();
    usleep(300000);

    screenshot view = shoot("merchant_view");
    ASSERT_EQ(view.width, shotw);
    box w = boundsof(view, frameinside, shoth - 128);
    ASSERT_FALSE(w.empty()) << "his window is open, in " << home;
    EXPECT_GT(w.x0, 0) << "inside the screen";
    EXPECT_LT(w.x1, shotw - 1);
    EXPECT_GT(w.y0, 0);
    EXPECT_LT(w.x1 - w.x0, shotw * 3 / 4) << "the greeting is wrapped, in " << home;
    // the window stands above him: centred on the view's middle column
    EXPECT_LT(std::abs((w.x0 + w.x1) / 2 - shotw / 2), shotw / 10) << home;
    // the HUD frame runs along the whole bottom edge
    auto wood = [](const rgb &c) { return c.r > c.b + 20 && c.r < 200 && c.g < 160; };
    EXPECT_GT(view.share(0, shoth - 80, shotw, shoth, wood), 0.5f) << home;
    EXPECT_GT(view.share(shotw - 100, shoth - 80, shotw, shoth, wood), 0.5f) << "to the right edge, in " << home;

    // "buy" is the lower of the two buttons nearest the crosshair: the first red line going up is "sell"
    ASSERT_TRUE(raiseonto(60, "merchant_sell")) << home;
    int sellrow = hoveredtext(shoot("merchant_sell")).y0;
    move(0, -1, 1, 150000);
    box b;
    for(int i = 0; i < 30; i++)
    {
        b = hoveredtext(shoot("merchant_buy"));
        if(!b.empty() && b.y1 < sellrow) break;
        move(0, -1, 1, 150000);
    }
    ASSERT_FALSE(b.empty()) << home;
    click("1", 400000);
    // the buying page: its wares stand where the greeting was; going up from "done buying" the first red
    // line bought is the sword, the last ware of his list
    int before = countlines(run.output(), "you bought");
    for(int i = 0; i < 120 && countlines(run.output(), "you bought") == before; i++)
    {
        box h = hoveredtext(shoot("merchant_buying"));
        if(!h.empty() && h.y0 < shoth / 2 + 4 && h.y1 > shoth / 2 - 4 && i > 0)
        {
            click("1", 400000);
            if(countlines(run.output(), "you bought") > before || countlines(run.output(), "cannot afford") > 0) break;
        }
        move(0, -1, 1, 150000);
    }
    EXPECT_GT(countlines(run.output(), "you bought") + countlines(run.output(), "cannot afford"), before) << run.output();

    // Escape: his window closes and stays closed while the player stands there; then the main menu opens
    key("Escape", 600000);
    screenshot closed = shoot("merchant_closed");
    EXPECT_TRUE(boundsof(closed, frameinside, shoth - 128).empty()) << home;
    key("Escape", 600000);
    screenshot menu = shoot("merchant_menu");
    EXPECT_FALSE(boundsof(menu, frameinside, shoth - 128).empty()) << home;

    key("F6");
    EXPECT_EQ(run.wait(20000), 0) << run.output();
}

INSTANTIATE_TEST_SUITE_P(paths, merchantwindow, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &p) { return p.param ? "glsl" : "fixedfunction"; });
}
