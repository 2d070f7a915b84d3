// The editor's drawing in the real program on the start map, on the fixed-function and GLSL paths: the
// texture browser's thumbnails on the screen and standing in the world (closed by Escape's command), the
// recent-texture strip at the
// right edge after edittex, and the extents of selected entities (a light's red radius, a spotlight's
// cyan cone from the light it is attached to).
#include <gtest/gtest.h>
#include "tests/support/programrun.h"
#include "tests/support/screenshots.h"

namespace
{
const std::string program = QM_FRAME_PROGRAM;
const std::string source = QM_SOURCE_DIR;

bool brick(const rgb &c) { return c.r > c.g + 40 && c.r > c.b + 40; }
// the fallback texture's magenta, which no slot of the start map shows
bool magenta(const rgb &c) { return c.r > 150 && c.b > 150 && c.g < 90; }
// the windows' dark blue inside
bool frameinside(const rgb &c) { return c.b > c.r + 20 && c.b > c.g + 20 && c.r < 80 && c.b < 140; }
bool black(const rgb &c) { return c.r < 16 && c.g < 16 && c.b < 16; }

struct editordrawing : ::testing::TestWithParam<int>
{
};

TEST_P(editordrawing, browser_strip_and_entity_extents)
{
    std::vector<std::string> args = { "-w640", "-h480", "-t0" };
    if(GetParam() == 2) args.push_back("-f1");
    // each step is queued by the one before, a second later: a slow frame delays the steps but never runs
    // two of them in one frame (the shot shows the state of its own step)
    const char *steps[] = { "edittoggle",
                            "screenshot plain.bmp",
                            "showtexgui 1",
                            "screenshot screen.bmp",
                            "showtexgui 0; texgui2d 0; showtexgui 1",
                            "screenshot world.bmp",
                            "escapemenu",
                            "screenshot escaped.bmp",
                            "edittex 1",
                            "screenshot strip.bmp",
                            "newent light 48 255 0 0",
                            "entdrop 0; newent spotlight 30",
                            "screenshot extents.bmp",
                            "entcancel",
                            "screenshot plainagain.bmp",
                            "quit" };
    std::vector<std::pair<int, std::string>> sequence;
    for(const char *step : steps) sequence.push_back({ 700, step });
    std::string script = insequence(sequence);
    std::string home = makescratchfolder("texbrowser");
    ASSERT_TRUE(useplainstartmap(home));
    shotrun run = runforshots(program, args, home, source, script,
                              { "plain", "screen", "world", "strip", "extents", "plainagain", "escaped" });
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.shots.size(), 7u) << run.output;
    const screenshot &plain = run.shots[0], &screen = run.shots[1], &world = run.shots[2], &strip = run.shots[3];
    // Escape's command closes the browser first (it opens the main menu only with nothing open)
    EXPECT_LT(run.shots[6].share(120, 100, 520, 340, frameinside), 0.01f) << home;
    EXPECT_EQ(plain.share(0, 0, 640, 480, magenta), 0.0f);
    // the window covers the middle: thumbnails of the slots (bricks among them) on its dark blue, and the
    // empty places of the grid past the last slot show nothing, not the fallback texture
    EXPECT_GT(screen.share(120, 120, 520, 400, frameinside), 0.2f) << home;
    EXPECT_GT(screen.share(120, 110, 520, 160, brick), 0.01f) << home;
    EXPECT_EQ(screen.share(0, 0, 640, 480, magenta), 0.0f) << home;
    EXPECT_GT(world.share(120, 100, 520, 340, frameinside), 0.1f) << home;
    EXPECT_EQ(world.share(0, 0, 640, 480, magenta), 0.0f) << home;
    EXPECT_GT(world.difference(screen), 1.0f) << "placed in the world, not on the screen";
    // the strip's black frames at the right edge, over the brick wall
    EXPECT_LT(plain.share(540, 150, 640, 480, black), 0.001f);
    EXPECT_GT(strip.share(540, 150, 640, 480, black), 0.01f) << home;
    EXPECT_EQ(strip.share(0, 0, 640, 480, magenta), 0.0f) << "the browser is closed";
    // beside the entities' own markers in the middle and left of the strip, the lines are added onto the world
    const screenshot &extents = run.shots[4], &plainagain = run.shots[5];
    auto reddish = [](const rgb &c) { return c.r > c.g + 60 && c.r > c.b + 60; };
    auto cyanish = [](const rgb &c) { return c.g > c.r + 60 && c.b > c.r + 60; };
    auto around = [](const screenshot &s, bool (*test)(const rgb &))
    { return s.share(0, 120, 290, 300, test) + s.share(345, 120, 540, 300, test); };
    float red = around(plain, reddish), cyan = around(plain, cyanish);
    EXPECT_GT(around(extents, reddish), red + 0.002f) << home;
    EXPECT_GT(around(extents, cyanish), cyan + 0.002f) << home;
    EXPECT_NEAR(around(plainagain, reddish), red, 0.0005f) << "nothing selected, nothing drawn";
    EXPECT_NEAR(around(plainagain, cyanish), cyan, 0.0005f);
}

INSTANTIATE_TEST_SUITE_P(paths, editordrawing, ::testing::Values(0, 2),
                         [](const ::testing::TestParamInfo<int> &p) { return p.param ? "glsl" : "fixedfunction"; });
} // namespace
