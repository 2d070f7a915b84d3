#include <gtest/gtest.h>
#include <cstdio>
#include "tests/support/windowdriver.h"

namespace
{
const std::string program = QM_TEST_PROGRAM;
const std::string source = QM_SOURCE_DIR;

// the test program in a 640 x 480 window showing the GUI test window (testguiwindow 1 in the world,
// 2 on the screen), on the fixed-function path or with -f1 on GLSL; F5 takes a shot, F7 prints the
// pointer, F6 quits
struct guiwindow : ::testing::TestWithParam<int>, windowdriver
{
    void start(const char *tag, int mode)
    {
        home = makescratchfolder(tag);
        ASSERT_TRUE(display.start());
        std::vector<std::string> args = { "-gtestgame", "-w640", "-h480", "-t0", "-q" + home };
        if(GetParam() == 2) args.push_back("-f1");
        char script[200];
        snprintf(script, sizeof(script),
                 "-xtestguiwindow %d; bind F5 [screenshot shot.bmp]; "
                 "bind F7 testguicursor; bind F6 quit",
                 mode);
        args.push_back(script);
        ASSERT_TRUE(windowdriver::start(program, args, source));
        ASSERT_TRUE(run.waitforline("init: mainloop", 30000)) << run.output();
        focus();
    }
    void type(const char *text)
    {
        EXPECT_EQ(xdotool({ "type", "--delay", "80", text }), 0);
        sync();
    }
    bool cursor(float &x, float &y)
    {
        key("F7");
        std::string out = run.output();
        size_t at = out.rfind("gui cursor ");
        return at != std::string::npos && sscanf(out.c_str() + at, "gui cursor %f %f", &x, &y) == 2;
    }
    void finish()
    {
        send("F6");
        EXPECT_EQ(run.wait(10000), 0) << run.output();
    }
};

} // namespace

namespace
{
bool frameinside(const rgb &c) { return c.b > c.r + 20 && c.r < 80 && c.b < 140; }
bool white(const rgb &c) { return c.r > 200 && c.g > 200 && c.b > 200; }
// the skin shows: the frame's inside, the selected tab (with its yellow edge) and the other tab
void checkskin(const screenshot &s)
{
    EXPECT_GT(s.share(0, 0, s.width, s.height, frameinside), 0.15f) << "frame inside";
    EXPECT_GT(s.share(0, 0, s.width, s.height / 2,
                      [](const rgb &c) {
                          return nearcolour(c, { 70, 90, 160 }, 30);
                      }),
              0.02f)
        << "selected tab";
    EXPECT_GT(s.share(0, 0, s.width, s.height / 2,
                      [](const rgb &c) {
                          return nearcolour(c, { 45, 50, 65 }, 25);
                      }),
              0.02f)
        << "other tab";
    EXPECT_GT(s.share(0, 0, s.width, s.height / 2, [](const rgb &c) { return c.r > 180 && c.g > 160 && c.b < 150; }), 0.001f)
        << "the selected tab's yellow edge";
}
} // namespace

// the window on the screen: the pointer starts on the button, moves with the mouse, clicks, types
TEST_P(guiwindow, a_screen_window_takes_the_pointer_and_keys)
{
    start("gui2d", 2);
    screenshot a = shootsettled("gui2d_start");
    checkskin(a);
    // the pointer starts in the middle, on the button's row: a click hits it, answering the release once
    click();
    EXPECT_TRUE(run.waitforline("gui button released", 3000)) << run.output();
    // a second answer would come in the frames after the release
    sync();
    sync();
    EXPECT_EQ(countlines(run.output(), "gui button released"), 1) << run.output();
    // the first motions after start-up are skipped: small ones use them up
    move(0, 1, 6);
    float x0 = 0, y0 = 0;
    ASSERT_TRUE(cursor(x0, y0)) << run.output();
    // down the middle column: the slider's bluish track, then the field's light outline
    int fieldtop = -1;
    bool slider = false;
    for(int y = (int)(y0 * a.height) + 30; y < a.height && fieldtop < 0; y++)
    {
        rgb c = a.at(a.width / 2, y);
        if(c.r > 150 && c.b > c.r + 20) slider = true;
        else if(slider && c.r > 170 && c.g > 170 && c.b > 170 && c.b - c.r < 20) fieldtop = y;
    }
    ASSERT_GT(fieldtop, 0);
    // 500 units of motion cross the screen's height
    int units = (fieldtop + 20 - (int)(y0 * a.height)) * 500 / a.height;
    move(0, 5, units / 5);
    float x = 0, y = 0;
    ASSERT_TRUE(cursor(x, y)) << run.output();
    EXPECT_NEAR(x, x0, 0.005f);
    EXPECT_NEAR(y - y0, (units / 5) * 5 / 500.0f, 0.01f);
    // the pointer is drawn where it is
    screenshot b = shoot("gui2d_pointer");
    int px = (int)(x * b.width), py = (int)(y * b.height);
    EXPECT_GT(b.share(px, py, px + 8, py + 12, white), 0.15f) << "pointer image at " << px << "," << py;
    EXPECT_LT(a.share(px, py, px + 8, py + 12, white), 0.05f);
    // a click starts editing the field, typed keys reach it and Return commits it
    click();
    type("ab");
    key("Return");
    EXPECT_TRUE(run.waitforline("gui field committed: helloab", 3000)) << run.output();
    screenshot c = shoot("gui2d_field");
    EXPECT_GT(c.difference(a), 0.0f);
    // up to the second tab's header: pointing at it selects it (guiclicktab 0)
    move(0, -5, (int)((y - 0.12f) * 500) / 5);
    move(5, 0, 8);
    EXPECT_TRUE(run.waitforline("gui tab 2", 3000)) << run.output();
    screenshot d = shoot("gui2d_tab2");
    EXPECT_GT(d.share(0, 0, d.width, d.height,
                      [](const rgb &c) {
                          return nearcolour(c, { 70, 130, 220 }, 30);
                      }),
              0.002f)
        << "the info icon";
    EXPECT_GT(d.share(0, 0, d.width, d.height,
                      [](const rgb &c) {
                          return nearcolour(c, { 220, 220, 230 }, 20);
                      }),
              0.001f)
        << "the thumbnail's overlay frame";
    finish();
}

// the window standing in the world: the crosshair is its pointer
TEST_P(guiwindow, a_world_window_is_drawn_and_hit_along_the_crosshair)
{
    start("gui3d", 1);
    screenshot a = shootsettled("gui3d_start");
    checkskin(a);
    // the button under the crosshair is red, and the GUI pointer replaces the crosshair
    EXPECT_GT(a.share(0, 0, a.width, a.height, [](const rgb &c) { return c.r > 180 && c.g < 60 && c.b < 60; }), 0.002f)
        << "the pointed-at button's red text";
    EXPECT_GT(a.share(a.width / 2, a.height / 2, a.width / 2 + 8, a.height / 2 + 12, white), 0.15f) << "pointer image";
    click();
    EXPECT_TRUE(run.waitforline("gui button released", 3000)) << run.output();
    finish();
}

INSTANTIATE_TEST_SUITE_P(paths, guiwindow, ::testing::Values(0, 2),
                         [](const ::testing::TestParamInfo<int> &p) { return p.param ? "glsl" : "fixedfunction"; });
