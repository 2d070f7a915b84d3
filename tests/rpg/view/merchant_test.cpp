// The rpg game's merchant as a new player meets him, in the real program under Xvfb driven by synthetic
// input: standing 30 units before him, his window (his greeting wrapped to a few lines, the dialogue
// choice, "buy" and "sell") lies inside the screen above him; the crosshair, raised onto "buy" by the
// mouse, picks it, and a ware of the buying page is bought the same way; Escape closes his window,
// which stays closed while the player stands there, and a second Escape brings up the main menu. The
// HUD frame spans the whole bottom edge. His window lies over the sword in the player's hand. On the
// fixed-function and the GLSL paths.
#include <gtest/gtest.h>
#include <cstdlib>
#include <unistd.h>
#include "tests/support/windowdriver.h"
#include "tests/rpg/view/rpgroom.h"

namespace
{
const std::string program = QM_GAME_PROGRAM;
const std::string source = QM_SOURCE_DIR;
const int shotw = 800, shoth = 600;

// the GUI windows' dark blue inside
bool frameinside(const rgb &c) { return c.b > c.r + 20 && c.b > c.g + 20 && c.r < 80 && c.b < 140; }
// a button's text under the pointer: red, blended into the window's blue where the letters are thin
bool hovered(const rgb &c) { return c.r > 110 && c.g < 60 && c.b < 70 && c.r > c.b + 60; }

struct box
{
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
};
template <class F> box boundsof(const screenshot &s, F test, int ylimit, box within = { 0, 0, 1 << 30, 1 << 30 })
{
    box b;
    for(int y = std::max(within.y0, 0); y < std::min(ylimit, within.y1 + 1); y++)
        for(int x = std::max(within.x0, 0); x < std::min(s.width, within.x1 + 1); x++)
            if(test(s.at(x, y)))
            {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

struct merchantwindow : ::testing::TestWithParam<int>, windowdriver
{
    // the program on a room with the merchant 30 units before the player at y (512: straight ahead), once
    // it is ready for input
    void startbefore(const char *tag, float y)
    {
        home = makescratchfolder(tag);
        ASSERT_TRUE(writerpgroom(home, "rpgmerchant", { { 330, y, "merchant" } }));
        ASSERT_TRUE(display.start());
        std::vector<std::string> args = { "-grpg", "-t0", "-w" + std::to_string(shotw), "-h" + std::to_string(shoth),
                                          "-q" + home };
        if(GetParam()) args.push_back("-f1");
        // one unit of mouse motion turns the view a tenth of a degree
        args.push_back("-xbind F5 [screenshot shot.bmp]; bind F6 quit; sensitivity 3.3; sensitivityscale 1; map rpgmerchant; "
                       "sleep 500 [echo ready]");
        ASSERT_TRUE(start(program, args, source));
        ASSERT_TRUE(run.waitforline("ready", 30000)) << run.output();
        focus();
    }
    // where the window's text under the pointer is (the merchant's clothes below it have reds too)
    box hoveredtext(const screenshot &s)
    {
        box w = boundsof(s, frameinside, shoth - 128);
        return w.empty() ? w : boundsof(s, hovered, shoth - 128, w);
    }
    // raises the crosshair by small steps (the window then sinks on the screen) until it has come onto
    // the n-th button going up: one whose text turns red after none was, or a red line that jumps up
    // from the one before (buttons touch); a button under the crosshair at the start does not count
    bool raiseonto(int n, int most, const char *name)
    {
        box b = hoveredtext(shoot(name));
        int lasty = b.empty() ? -1 : (b.y0 + b.y1) / 2, entered = 0;
        for(int i = 0; i < most; i++)
        {
            move(0, -2, 1);
            b = hoveredtext(shoot(name));
            if(b.empty())
            {
                lasty = -1;
                continue;
            }
            int y = (b.y0 + b.y1) / 2;
            if((lasty < 0 || y < lasty - 5) && ++entered == n) return true;
            lasty = y;
        }
        return false;
    }
};

TEST_P(merchantwindow, greeting_wrapped_window_on_screen_buy_reachable_and_escape_closes_it)
{
    // the merchant 30 units before the player, near enough for his window to open
    startbefore("merchant", 512);
    if(HasFatalFailure()) return;

    screenshot view = shootsettled("merchant_view");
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

    // from below the window the first button going up is "sell", the second "buy"
    ASSERT_TRUE(raiseonto(2, 80, "merchant_buy")) << home;
    click("1");
    // the buying page keeps the window's bottom where it was: "done buying", the gold line, then the
    // wares; going up from where "buy" was, the first button is the potion at the bottom of his list
    ASSERT_TRUE(raiseonto(1, 40, "merchant_buying")) << home;
    click("1");
    EXPECT_EQ(countlines(run.output(), "you bought potion for 10 gold"), 1) << run.output();

    // Escape: his window closes and stays closed while the player stands there; then the main menu opens
    key("Escape");
    screenshot closed = shoot("merchant_closed");
    EXPECT_TRUE(boundsof(closed, frameinside, shoth - 128).empty()) << home;
    key("Escape");
    screenshot menu = shootsettled("merchant_menu");
    EXPECT_FALSE(boundsof(menu, frameinside, shoth - 128).empty()) << home;

    send("F6");
    EXPECT_EQ(run.wait(20000), 0) << run.output();
}

// the sword in hand stays behind his window: where its blade crosses the window (seen once the window has
// closed, in the same view) the window's blue lies over it, as over the world behind
TEST_P(merchantwindow, window_lies_over_the_sword_in_hand)
{
    // a little to the right of the view, so that his window comes down onto the blade when the view is raised
    startbefore("merchantsword", 522);
    if(HasFatalFailure()) return;
    move(0, -2, 40);
    screenshot open = shootsettled("sword_window");
    box w = boundsof(open, frameinside, shoth - 128);
    ASSERT_FALSE(w.empty()) << "his window is open, in " << home;
    key("Escape");
    screenshot closed = shootsettled("sword_alone");
    ASSERT_TRUE(boundsof(closed, frameinside, shoth - 128).empty()) << home;

    // the blade's grey steel inside the window's box, with the window closed
    auto steel = [](const rgb &c) { return c.r > 110 && std::abs(c.r - c.g) < 20 && std::abs(c.g - c.b) < 25; };
    int blade = 0, covered = 0;
    for(int y = w.y0; y <= w.y1; y++)
        for(int x = w.x0; x <= w.x1; x++)
            if(steel(closed.at(x, y)))
            {
                blade++;
                if(frameinside(open.at(x, y))) covered++;
            }
    ASSERT_GT(blade, 100) << "the blade crosses the window's place, in " << home;
    EXPECT_GT(covered, blade * 4 / 5) << covered << " of " << blade << " pixels of the blade under the window, in " << home;

    send("F6");
    EXPECT_EQ(run.wait(20000), 0) << run.output();
}

INSTANTIATE_TEST_SUITE_P(paths, merchantwindow, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &p) { return p.param ? "glsl" : "fixedfunction"; });
} // namespace
