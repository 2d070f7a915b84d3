#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include "tests/support/programrun.h"
#include "tests/support/screenshots.h"

namespace
{
const std::string program = QM_TEST_PROGRAM;
const std::string source = QM_SOURCE_DIR;
// the fog colour of the air: the background of a world without geometry
const rgb background = { 0x80, 0x99, 0xB3 };
// text and crosshair pixels: clearly lighter than the background in every channel
bool bright(const rgb &c) { return c.r > 0x80 + 50 && c.g > 0x99 + 40 && c.b > 0xB3 + 30; }
std::string readtext(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

// one 640 by 480 run: the overlay as it is, with the editing statistics, and with hidehud
TEST(hudoverlay, crosshair_statistics_console_and_hidehud)
{
    std::string home = makescratchfolder("hud");
    shotrun run = runforshots(program, { "-gtestgame", "-w640" }, home, source,
                              "crosshairsize 40; echo first line; " +
                                  insequence({ { 300, "screenshot plain.bmp" },
                                               { 200, "showeditstats 1; screenshot stats.bmp" },
                                               { 200, "showeditstats 0; hidehud 1; saycommand hello; screenshot hidden.bmp" },
                                               { 200, "quit" } }),
                              { "plain", "stats", "hidden" });
    ASSERT_EQ(run.status, 0) << run.output;
    for(const screenshot &s : run.shots) ASSERT_EQ(s.width, 640) << run.output;
    const screenshot &plain = run.shots[0], &stats = run.shots[1], &hidden = run.shots[2];

    // the crosshair in the middle, console lines at the top, the frame rate at the bottom right
    EXPECT_GT(plain.share(300, 220, 340, 260, bright), 0.005f);
    EXPECT_GT(plain.share(0, 0, 320, 40, bright), 0.005f);
    EXPECT_GT(plain.share(540, 430, 640, 470, bright), 0.003f);
    // no statistics lines outside edit mode, and the rest is the background
    EXPECT_EQ(plain.share(0, 400, 400, 470, bright), 0);
    EXPECT_TRUE(nearcolour(plain.at(100, 300), background, 1));

    // showeditstats adds the two statistics lines above the bottom
    EXPECT_GT(stats.share(0, 400, 400, 440, bright), 0.005f);
    EXPECT_GT(stats.share(0, 440, 400, 480, bright), 0.002f);

    // hidehud leaves only the command line: no crosshair, console lines or frame rate
    EXPECT_EQ(hidden.share(300, 220, 340, 260, bright), 0);
    EXPECT_EQ(hidden.share(0, 0, 640, 120, bright), 0);
    EXPECT_EQ(hidden.share(540, 420, 640, 440, bright), 0);
    EXPECT_GT(hidden.share(0, 420, 320, 480, bright), 0.001f);
}

// a crosshair that cannot be loaded falls back to the slot's default, and the saved configuration
// keeps what each slot holds
TEST(hudoverlay, crosshair_fallback_is_saved)
{
    std::string home = makescratchfolder("crosshair");
    programrun run = runwindowed(
        program,
        { "-gtestgame", "-q" + home,
          "-xloadcrosshair missing.png 0; loadcrosshair data/guicursor.png 2; loadcrosshair data/crosshair.png 7; quit" },
        source);
    ASSERT_EQ(run.status, 0) << run.output;
    std::string config = readtext(home + "/testgame_config.cfg");
    EXPECT_NE(config.find("loadcrosshair \"data/crosshair.png\" 0\n"), std::string::npos) << config;
    EXPECT_NE(config.find("loadcrosshair \"data/guicursor.png\" 2\n"), std::string::npos) << config;
    EXPECT_EQ(config.find("\" 7"), std::string::npos) << "slots outside 0..3 are ignored";
}
