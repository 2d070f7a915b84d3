// The mode drawing in the real program under Xvfb, in a local game on the team map: the capture
// radar of neutral bases and a base's beacon in the view, then the flag radar with the own (blue) and
// the enemy (red) blips, on the fixed-function and the GLSL path.
#include <gtest/gtest.h>
#include "tests/support/programrun.h"
#include "tests/support/screenshots.h"

namespace
{
const std::string program = QM_FPS_PROGRAM;
const std::string source = QM_SOURCE_DIR;

// the radar disc's rim, drawn opaque
bool rim(const rgb &c) { return nearcolour(c, { 120, 220, 150 }, 24); }
// the blips' own colours, stronger than anything the team map's walls, floors and ceilings show
bool redblip(const rgb &c) { return c.r > 200 && c.g < 90 && c.b < 90; }
bool blueblip(const rgb &c) { return c.b > 200 && c.r < 110 && c.g < 150; }
bool beacongreen(const rgb &c) { return c.g > 150 && c.r < c.g - 30 && c.b < c.g - 30; }
} // namespace

TEST(fpsclientsystem, mode_radars_and_base_beacons_are_drawn)
{
    for(const char *path : { "-f0", "-f1" })
    {
        SCOPED_TRACE(path);
        std::string home = makescratchfolder("moderadar");
        shotrun run = runforshots(program, { "-w800", "-h600", "-t0", path }, home, source,
                                  "team good; mode 12; map twinforts; " + insequence({ { 3000, "screenshot capture.bmp" },
                                                                                       { 500, "mode 17; map twinforts" },
                                                                                       { 3000, "screenshot ctf.bmp" },
                                                                                       { 500, "quit" } }),
                                  { "capture", "ctf" }, { { "ASAN_OPTIONS", "detect_leaks=0" } });
        ASSERT_EQ(run.status, 0) << run.output;
        const screenshot &capture = run.shots[0], &ctf = run.shots[1];
        ASSERT_EQ(capture.width, 800) << run.output;
        ASSERT_EQ(ctf.width, 800) << run.output;
        // the radar square at the top right: 1800 units are 600 pixels, so x 680..780, y 15..115; at the
        // start every base is neutral (grey), in the flag game the own flag is blue and the enemy's red
        EXPECT_GT(capture.share(680, 15, 780, 115, rim), 0.02f);
        EXPECT_GT(ctf.share(680, 15, 780, 115, rim), 0.02f);
        EXPECT_EQ(capture.share(680, 15, 780, 115, redblip), 0);
        EXPECT_EQ(capture.share(680, 15, 780, 115, blueblip), 0);
        EXPECT_GT(ctf.share(680, 15, 780, 115, redblip), 0);
        EXPECT_GT(ctf.share(680, 15, 780, 115, blueblip), 0);
        // every start of the capture game looks at a base: its beacon glows green in the view
        EXPECT_GT(capture.share(0, 130, 800, 520, beacongreen), 0);
    }
}
