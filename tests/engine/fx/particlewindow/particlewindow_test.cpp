// The particle test map drawn by the real program on the fixed-function and GLSL paths: the
// entities' tape, meter, fire balls and label show where the spawn point looks, the debug listing
// appears, and no GL error comes up.
#include <gtest/gtest.h>
#include <cstdlib>
#include "tests/support/programrun.h"
#include "tests/support/screenshots.h"

namespace
{
const std::string program = QM_PARTICLE_PROGRAM;
const std::string source = QM_SOURCE_DIR;

// the yellow tape of style 4 standing on the floor ahead, a little left of the middle
bool tape(const rgb &c) { return c.r > 200 && c.g > 150 && c.b < 140; }
// the fire balls of the shape entity on the right: bright yellow and orange
bool fire(const rgb &c) { return c.r > 220 && c.g > 150; }
// the meter's red fill and black rest above the middle
bool meterred(const rgb &c) { return c.r > 180 && c.g < 60 && c.b < 80; }
bool black(const rgb &c) { return c.r < 30 && c.g < 30 && c.b < 30; }
// the listing's light text over the left half
bool white(const rgb &c) { return c.r > 150 && c.g > 150 && c.b > 150; }

shotrun effectsshots(const char *tag, const char *path)
{
    return runforshots(program, { "-w640", "-h480", path, "-lparticletest/effects" }, makescratchfolder(tag), source,
                       "hidehud 1; " + insequence({ { 500, "glerrors" },
                                                    // a ball of the shape lives 200 ms of game time: at a few
                                                    // frames a second (a loaded machine) only one frame's balls
                                                    // would be alive, so the game runs ten times slower for the
                                                    // shot and a ball lives through ten times as many frames
                                                    { 1000, "gamespeed 10" },
                                                    { 200, "screenshot effects.bmp; gamespeed 100" },
                                                    { 200, "debugparticles 1" },
                                                    { 200, "screenshot listing.bmp" },
                                                    { 600, "glerrors" },
                                                    { 200, "quit" } }),
                       { "effects", "listing" });
}
} // namespace

TEST(particlewindow, test_map_effects_on_both_paths)
{
    for(const char *path : { "-f0", "-f1" })
    {
        shotrun r = effectsshots(path + 1, path);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_EQ(r.shots.size(), 2u) << r.output;
        const screenshot &s = r.shots[0], &l = r.shots[1];
        ASSERT_EQ(s.width, 640) << r.output;
        EXPECT_GT(s.share(345, 175, 362, 255, tape), 0.03f) << path;
        EXPECT_GT(s.share(410, 120, 490, 200, fire), 0.05f) << path;
        EXPECT_GT(s.share(295, 85, 345, 100, meterred), 0.1f) << path;
        EXPECT_GT(s.share(295, 85, 345, 100, black), 0.05f) << path;
        // the listing adds white text where the view had none
        EXPECT_LT(s.share(10, 110, 220, 360, white), 0.008f) << path;
        EXPECT_GT(l.share(10, 110, 220, 360, white), 0.012f) << path;
        // no error pending after start-up and none after about a hundred frames of effects
        std::vector<int> errors = glerrorcounts(r.output);
        ASSERT_GE(errors.size(), 2u) << r.output;
        EXPECT_EQ(errors[1], 0) << r.output;
    }
}
