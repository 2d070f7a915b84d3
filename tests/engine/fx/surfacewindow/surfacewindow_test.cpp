// The surface test maps drawn by the real program on the fixed-function and GLSL paths: lava pulses,
// the waterfall and the glass pane are drawn, a dynamic light brightens the far wall on the shader
// path only, grass grows near the start and not beyond grassdist, the editor's overlay tints each
// material by its colour; the glass pane reflects the sky as before after a GL reset; water at two heights claims two slots refreshed in turn, reflects the
// pillar above it, keeps its passes to its own area (which still covers the water up to its near
// rim), reflects the mirrored wall's left part over the shallow ledge as over the deep water, thins
// out over that ledge, shows the world above through its surface from below and falls back to plain
// water when its framebuffers fail; no GL error comes up.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "tests/support/programrun.h"
#include "tests/support/screenshots.h"
#include "tests/support/windowdriver.h"

namespace
{
const std::string program = QM_SURFACE_PROGRAM;
const std::string source = QM_SOURCE_DIR;

struct region
{
    int x0, y0, x1, y1;
};
const region lava = { 40, 263, 240, 272 }, wall = { 215, 170, 260, 215 }, column = { 278, 120, 316, 240 },
             glass = { 345, 175, 410, 240 }, nearfloor = { 0, 380, 640, 480 }, farfloor = { 0, 285, 640, 300 };

struct mean
{
    float r, g, b;
};
mean average(const screenshot &s, const region &a)
{
    double r = 0, g = 0, b = 0;
    int n = 0;
    for(int y = a.y0; y < a.y1; y++)
        for(int x = a.x0; x < a.x1; x++, n++)
        {
            rgb c = s.at(x, y);
            r += c.r;
            g += c.g;
            b += c.b;
        }
    return { float(r / n), float(g / n), float(b / n) };
}
float share(const screenshot &s, const region &a, bool (*test)(const rgb &)) { return s.share(a.x0, a.y0, a.x1, a.y1, test); }
bool green(const rgb &c) { return c.g > c.r + 15 && c.g > c.b + 15; }
float brightness(const mean &m) { return m.r + m.g + m.b; }

// the shots' scripts: the steps in order (each queued by the one before), with the HUD hidden
std::string chained(const std::vector<std::pair<int, std::string>> &steps) { return "hidehud 1; " + insequence(steps); }

shotrun surfaceshots(const char *path)
{
    return runforshots(program, { "-w640", "-h480", path, "-lsurfacetest/materials" }, makescratchfolder(path + 1), source,
                       chained({ { 500, "glerrors" },
                                 { 1000, "screenshot plain.bmp" },
                                 { 500, "screenshot half.bmp" },
                                 { 500, "screenshot second.bmp" },
                                 { 100, "testdynlight 760 400 320 96 255 255 255" },
                                 { 400, "screenshot lit.bmp" },
                                 { 100, "grass 1" },
                                 { 400, "screenshot grass.bmp" },
                                 { 100, "grassdist 60" },
                                 { 400, "screenshot short.bmp" },
                                 { 100, "grassdist 500; edittoggle; showmat 1" },
                                 { 500, "screenshot overlay.bmp" },
                                 { 100, "glerrors" },
                                 { 200, "quit" } }),
                       { "plain", "half", "second", "lit", "grass", "short", "overlay" });
}
} // namespace

TEST(surfacewindow, test_map_on_both_paths)
{
    for(const char *path : { "-f0", "-f1" })
    {
        bool shaders = path[2] != '0';
        shotrun r = surfaceshots(path);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_EQ(r.shots.size(), 7u) << r.output;
        const screenshot &plain = r.shots[0], &half = r.shots[1], &second = r.shots[2], &lit = r.shots[3], &grassy = r.shots[4],
                         &shortgrass = r.shots[5], &overlay = r.shots[6];
        ASSERT_EQ(plain.width, 640) << r.output;

        // lava glows orange and pulses: the pulse repeats every 2 s, so of shots half a second and a
        // second apart at least one pair differs clearly whatever the phase
        mean l0 = average(plain, lava), l1 = average(half, lava), l2 = average(second, lava);
        EXPECT_GT(l0.r, 150) << path;
        EXPECT_GT(l0.r, l0.b + 80) << path;
        float pulse = std::max(std::max(fabsf(brightness(l0) - brightness(l1)), fabsf(brightness(l1) - brightness(l2))),
                               fabsf(brightness(l0) - brightness(l2)));
        EXPECT_GT(pulse, 25) << path;

        // the waterfall and the glass pane stand in front of the brick wall and change its colour
        mean brick = average(plain, wall), fall = average(plain, column), pane = average(plain, glass);
        EXPECT_GT(fabsf(fall.b - brick.b) + fabsf(fall.r - brick.r), 60) << path;
        EXPECT_GT(fabsf(pane.r - brick.r) + fabsf(pane.g - brick.g) + fabsf(pane.b - brick.b), 15) << path;

        // a dynamic light brightens the wall with shaders only
        float gain = brightness(average(lit, wall)) - brightness(brick);
        if(shaders) EXPECT_GT(gain, 100) << path;
        else EXPECT_LT(fabsf(gain), 3) << path;

        // grass: none until switched on; blades near the start; none beyond grassdist 60
        EXPECT_LT(share(plain, nearfloor, green), 0.01f) << path;
        EXPECT_GT(share(grassy, nearfloor, green), 0.6f) << path;
        EXPECT_GT(share(grassy, farfloor, green), 0.6f) << path;
        EXPECT_GT(share(shortgrass, nearfloor, green), 0.1f) << path;
        EXPECT_LT(share(shortgrass, farfloor, green), 0.01f) << path;

        // the overlay multiplies by one minus the material's colour: lava (0, 128, 255) takes blue
        // away, glass (255, 0, 0) and water (255, 128, 0) take red away
        mean lo = average(overlay, lava), go = average(overlay, glass), wo = average(overlay, column);
        EXPECT_LT(lo.b, 20) << path;
        EXPECT_GT(lo.r, lo.g + 30) << path;
        EXPECT_LT(go.r, 10) << path;
        EXPECT_GT(go.g, 40) << path;
        EXPECT_LT(wo.r, 10) << path;
        EXPECT_GT(wo.b, wo.g) << path;

        // no error after start-up and none after about a hundred frames of surfaces
        std::vector<int> errors = glerrorcounts(r.output);
        ASSERT_GE(errors.size(), 2u) << r.output;
        EXPECT_EQ(errors[1], 0) << r.output;
    }
}

// a GL reset deletes the sky's environment map; the world's rebuild makes it again once the sky's
// textures are back, so the glass pane, which reflects it, looks as before on both paths (it went
// black on the GLSL path and lost its reflection on the fixed-function path)
TEST(surfacewindow, glass_reflects_the_sky_again_after_a_gl_reset)
{
    for(const char *path : { "-f0", "-f1" })
    {
        shotrun r = runforshots(
            program, { "-w640", "-h480", path, "-lsurfacetest/materials" },
            makescratchfolder((std::string("glassreset") + path).c_str()), source,
            chained({ { 1000, "screenshot before.bmp" }, { 100, "resetgl" }, { 1000, "screenshot after.bmp" }, { 100, "quit" } }),
            { "before", "after" });
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_EQ(r.shots.size(), 2u) << r.output;
        const screenshot &before = r.shots[0], &after = r.shots[1];
        ASSERT_EQ(after.width, 640) << r.output;
        mean b = average(before, glass), a = average(after, glass);
        EXPECT_LT(fabsf(a.r - b.r) + fabsf(a.g - b.g) + fabsf(a.b - b.b), 6)
            << path << ": before " << b.r << " " << b.g << " " << b.b << ", after " << a.r << " " << a.g << " " << a.b;
        // and the brick wall beside it, which no environment map touches, is the same too
        mean wb = average(before, wall), wa = average(after, wall);
        EXPECT_LT(fabsf(wa.r - wb.r) + fabsf(wa.g - wb.g) + fabsf(wa.b - wb.b), 6) << path;
    }
}

namespace
{
const region pillarmirror = { 275, 275, 310, 320 }, brickmirror = { 120, 275, 250, 320 }, pool = { 100, 275, 500, 350 },
             faredge = { 120, 257, 250, 259 };
// looking down on the first pool: its shallow ledge and the deep water beside it; looking up from
// under it: the surface
const region poolbesidelava = { 100, 275, 420, 350 }, ledgeabove = { 195, 20, 280, 460 }, deepabove = { 320, 20, 620, 340 },
             surfacebelow = { 0, 0, 640, 250 };

float meandifference(const screenshot &a, const screenshot &b, const region &r)
{
    mean x = average(a, r), y = average(b, r);
    return fabsf(x.r - y.r) + fabsf(x.g - y.g) + fabsf(x.b - y.b);
}

// the "water slots N: h@t ..." lines: the claimed count and whether two slots were rendered in
// different frames
void slotlines(const std::string &out, int &lines, int &claimed, bool &alternate)
{
    lines = claimed = 0;
    alternate = false;
    for(size_t at = out.find("water slots "); at != std::string::npos; at = out.find("water slots ", at + 1))
    {
        lines++;
        int n = 0, h1 = 0, t1 = 0, h2 = 0, t2 = 0;
        if(sscanf(out.c_str() + at, "water slots %d: %d@%d %d@%d", &n, &h1, &t1, &h2, &t2) == 5 && lines == 1)
        {
            claimed = n;
            alternate = t1 != t2 && t1 > 0 && t2 > 0;
        }
    }
}

// the start view; then (framebuffers back) the same without scissor and view limits; from above
// the shallow ledge with and without the shore fade; from under the first pool looking up with
// reflection and refraction, refraction alone and neither. The caustics are off: their light moves over the
// shallow ledge's floor, which these shots, taken at different times, compare. QM_TEST_MAXFPS
// holds the frame rate
shotrun watershots(const char *path)
{
    return runforshots(program, { "-w640", "-h480", path, "-lsurfacetest/water" }, makescratchfolder(path + 1), source,
                       "caustics 0" + testframelimit() + "; " +
                           atmapstart(chained({ { 500, "glerrors" },
                                                { 1000, "screenshot water.bmp; waterstate" },
                                                { 200, "waterrefract 0" },
                                                { 500, "screenshot mirror.bmp" },
                                                { 100, "waterrefract 1; waterfbofail 1; reflectsize 7" },
                                                { 600, "screenshot failed.bmp; waterstate" },
                                                { 100, "waterfbofail 0; reflectsize 8" },
                                                { 600, "screenshot scissored.bmp" },
                                                { 100, "reflectscissor 0; reflectvfc 0" },
                                                { 500, "screenshot whole.bmp" },
                                                { 100, "reflectscissor 1; reflectvfc 1; placecamera 420 360 140 90 -89" },
                                                { 600, "screenshot shore.bmp" },
                                                { 100, "waterfade 0" },
                                                { 600, "screenshot noshore.bmp" },
                                                { 100, "waterfade 1; placecamera 400 448 50 90 40" },
                                                { 600, "screenshot below.bmp" },
                                                { 100, "waterreflect 0" },
                                                { 600, "screenshot refracted.bmp" },
                                                { 100, "waterreflect 1; waterrefract 0" },
                                                { 600, "screenshot plain.bmp" },
                                                { 100, "glerrors" },
                                                { 100, "quit" } })),
                       { "water", "mirror", "failed", "scissored", "whole", "shore", "noshore", "below", "refracted", "plain" });
}
} // namespace

TEST(surfacewindow, water_reflects_and_refracts_on_both_paths)
{
    for(const char *path : { "-f0", "-f1" })
    {
        bool shaders = path[2] != '0';
        shotrun r = watershots(path);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_EQ(r.shots.size(), 10u) << r.output;
        for(const screenshot &s : r.shots) ASSERT_EQ(s.width, 640) << r.output;
        const screenshot &water = r.shots[0], &mirror = r.shots[1], &failed = r.shots[2], &scissored = r.shots[3],
                         &whole = r.shots[4], &shore = r.shots[5], &noshore = r.shots[6], &below = r.shots[7],
                         &refracted = r.shots[8], &plain = r.shots[9];

        // the pools at 64 and 128 claim two slots, which maxreflect 1 renders in turn
        int lines, claimed;
        bool alternate;
        slotlines(r.output, lines, claimed, alternate);
        EXPECT_EQ(lines, 2) << r.output;
        EXPECT_EQ(claimed, 2) << r.output;
        EXPECT_TRUE(alternate) << r.output;

        // the grey pillar above the pool shows in its reflection beside the mirrored brick wall
        if(shaders)
        {
            mean p = average(water, pillarmirror), b = average(water, brickmirror);
            EXPECT_GT(p.b, p.r) << path;
            EXPECT_GT(b.r, b.b + 30) << path;
        }
        // reflecting and refracting water, and reflection alone, look unlike the plain water that
        // failing framebuffers leave
        EXPECT_GT(meandifference(water, failed, pool), 20) << path;
        EXPECT_GT(meandifference(mirror, failed, pool), 20) << path;
        // the failure is told once, and the plain surface tints the pool alike under the pillar and the wall
        EXPECT_EQ(countlines(r.output, "water render targets are incomplete: water is drawn without reflections"), 1) << r.output;
        mean fp = average(failed, pillarmirror), fb = average(failed, brickmirror);
        EXPECT_LT(fabsf(fp.r - fb.r) + fabsf(fp.b - fb.b), 30) << path;

        // the passes limited to the pool's area of the view (scissor, narrowed culling) look as the
        // whole passes do, but for the waves' motion
        EXPECT_LT(meandifference(scissored, whole, poolbesidelava), 10) << path;
        EXPECT_LT(meandifference(scissored, whole, pillarmirror), 10) << path;
        // the first rows of water along the far edge show the mirrored wall's base, not texels the
        // pass never wrote: the wave crests there look the texture up above the level's own area
        for(const screenshot *s : { &scissored, &whole })
            EXPECT_GT(brightness(average(*s, faredge)), 120) << path << " " << (s == &whole ? "whole" : "scissored");
        // from above, the ledge 4 under the surface shows its floor through the thinned water, while
        // the deep water beside it stays as it was; the fixed-function water has no fade
        float ledge = meandifference(shore, noshore, ledgeabove), deep = meandifference(shore, noshore, deepabove);
        if(shaders) EXPECT_GT(ledge, deep + 15) << path << " ledge " << ledge << " deep " << deep;
        else EXPECT_LT(ledge, 6) << path;
        // under the surface the world above shows through it (the refraction) and the reflection
        // adds nothing, since none is rendered from below
        EXPECT_GT(meandifference(below, plain, surfacebelow), 20) << path;
        EXPECT_LT(meandifference(below, refracted, surfacebelow), 6) << path;

        std::vector<int> errors = glerrorcounts(r.output);
        ASSERT_GE(errors.size(), 2u) << r.output;
        EXPECT_EQ(errors[1], 0) << r.output;
    }
}

// the lava pit meets the first pool under the water line: looking down across the pool at it, its
// face shows orange through plain water on both paths (no waterfall of the pool's own stands in front
// of it: water against lava is no fall). The camera is placed once the map has begun: placed before, the
// player's spawn put it back at the start, whose view shows little of the lava
TEST(surfacewindow, lava_beside_water_shows_its_own_face_on_both_paths)
{
    const region lavaface = { 230, 200, 410, 245 };
    for(const char *path : { "-f0", "-f1" })
    {
        shotrun r = runforshots(
            program, { "-w640", "-h480", path, "-lsurfacetest/water" }, makescratchfolder(path + 1), source,
            "waterreflect 0; waterrefract 0" + testframelimit() + "; " +
                atmapstart(
                    chained({ { 300, "placecamera 400 470 90 180 -25" }, { 900, "screenshot lavaface.bmp" }, { 100, "quit" } })),
            { "lavaface" });
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_EQ(r.shots.size(), 1u) << r.output;
        ASSERT_EQ(r.shots[0].width, 640) << r.output;
        mean face = average(r.shots[0], lavaface);
        EXPECT_GT(face.r, 150) << path;
        EXPECT_GT(face.r, face.b + 100) << path;
    }
}

namespace
{
// a run of 640 x 480 shots, each with at most a share most of the region darker than below (r + g + b)
void expectfewdark(const shotrun &r, size_t shots, const region &a, int below, float most, const char *path)
{
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(r.shots.size(), shots) << r.output;
    for(size_t i = 0; i < r.shots.size(); i++)
    {
        const screenshot &s = r.shots[i];
        ASSERT_EQ(s.width, 640) << r.output;
        float dark = s.share(a.x0, a.y0, a.x1, a.y1, [&](const rgb &c) { return c.r + c.g + c.b < below; });
        EXPECT_LT(dark, most) << path << " shot " << i;
    }
}
} // namespace

// Looking steeply down on the first pool from above its near rim: the two rows of water just above
// the rim are no darker than the water is elsewhere (on the shader path its ripples leave a few
// percent of dark pixels). A new texture size starts the targets from cleared texels, so a scissor
// rectangle that missed where the water is drawn (lower than its stored height, with waves) and
// looked up (half a unit aside on the fixed-function path) leaves about a third of those pixels
// dark there; three shots catch the waves at different times.
TEST(surfacewindow, the_reflection_scissor_covers_the_water_up_to_its_near_rim)
{
    const region nearrim = { 100, 195, 500, 197 };
    for(const char *path : { "-f0", "-f1" })
    {
        shotrun r = runforshots(program, { "-w640", "-h480", path, "-lsurfacetest/water" }, makescratchfolder(path + 1), source,
                                atmapstart(chained({ { 300, "placecamera 300 448 100 90 -70" },
                                                     { 300, "reflectsize 7" },
                                                     { 500, "screenshot scissored1.bmp" },
                                                     { 300, "screenshot scissored2.bmp" },
                                                     { 300, "screenshot scissored3.bmp" },
                                                     { 100, "reflectscissor 0; reflectvfc 0" },
                                                     { 500, "screenshot whole.bmp" },
                                                     { 100, "quit" } })) +
                                    testframelimit(),
                                { "scissored1", "scissored2", "scissored3", "whole" });
        expectfewdark(r, 4, nearrim, 180, 0.15f, path);
    }
}

// A wide view of the first pool with scissor and view limits off, flat water and no caustics (their light
// moves over the ledge's floor from one shot to the next, so what was taken for the reflection's share
// there came out anywhere from 0.5 to 25, depending on when the shots were taken): what the reflection adds (the shot
// with it less the shot with the refraction alone) is as strong over the shallow ledge on the left,
// where the mirrored wall's left part shows, as over the deep water beside it (QM_TEST_MAXFPS holds the
// frame rate).
// Seen on the fixed-function path the left part of that wall looks missing: its faint reflection
// (a fifth of the colour) lies over the ledge's grey side seen through the water, while the deep
// part shows the pool's brick far wall through it, which reads as the mirrored wall.
TEST(surfacewindow, the_reflection_reaches_the_left_part_of_the_mirrored_wall)
{
    const region ledge = { 140, 420, 200, 465 }, deep = { 230, 420, 400, 465 };
    for(const char *path : { "-f0", "-f1" })
    {
        shotrun r = runforshots(program, { "-w1024", "-h768", path, "-lsurfacetest/water" }, makescratchfolder(path + 1), source,
                                chained({ { 300, "reflectscissor 0; reflectvfc 0; vertwater 0; caustics 0" + testframelimit() },
                                          { 600, "screenshot both.bmp" },
                                          { 100, "waterreflect 0" },
                                          { 600, "screenshot refracted.bmp" },
                                          { 100, "quit" } }),
                                { "both", "refracted" });
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_EQ(r.shots.size(), 2u) << r.output;
        for(const screenshot &s : r.shots) ASSERT_EQ(s.width, 1024) << r.output;
        // per channel, what the reflection adds over a region
        auto added = [&](const region &a)
        {
            mean m = average(r.shots[0], a), o = average(r.shots[1], a);
            return mean{ m.r - o.r, m.g - o.g, m.b - o.b };
        };
        mean overledge = added(ledge), overdeep = added(deep);
        float strength = fabsf(overdeep.r) + fabsf(overdeep.g) + fabsf(overdeep.b);
        float apart = fabsf(overledge.r - overdeep.r) + fabsf(overledge.g - overdeep.g) + fabsf(overledge.b - overdeep.b);
        EXPECT_GT(strength, 30) << path;
        EXPECT_LT(apart, 0.3f * strength) << path << ": over the ledge " << overledge.r << " " << overledge.g << " "
                                          << overledge.b << ", over the deep water " << overdeep.r << " " << overdeep.g << " "
                                          << overdeep.b;
    }
}

// The eye at the water's level in metl4's pool, looking along it: the waves around the eye stay
// below it (a crest over the eye would be seen from beneath with the textures of the view from
// above), and the passes' mask covers the troughs the eye looks down on (the level's own quad is
// seen edge on and covers nothing). Otherwise a hard black band of texels no pass wrote runs along
// the waterline on the fixed-function path; three shots catch the waves at different times, and a
// second height just above the level.
TEST(surfacewindow, the_water_at_eye_level_has_no_black_band_along_the_waterline)
{
    const region belowline = { 0, 244, 640, 300 };
    const char *at = "placecamera 478 320 254.9 270 0", *above = "placecamera 478 320 255.4 270 0";
    for(const char *path : { "-f0", "-f1" })
    {
        shotrun r = runforshots(program, { "-w640", "-h480", path, "-lbase/metl4" }, makescratchfolder(path + 1), source,
                                atmapstart(chained({ { 1500, at },
                                                     { 600, std::string(at) + "; screenshot level1.bmp" },
                                                     { 300, std::string(at) + "; screenshot level2.bmp" },
                                                     { 300, std::string(at) + "; screenshot level3.bmp" },
                                                     { 100, above },
                                                     { 600, std::string(above) + "; screenshot above.bmp" },
                                                     { 100, "quit" } })) +
                                    testframelimit(),
                                { "level1", "level2", "level3", "above" });
        expectfewdark(r, 4, belowline, 24, 0.05f, path);
    }
}
