#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "tests/support/programrun.h"
#include "tests/support/screenshots.h"
#include "tests/support/windowdriver.h"

namespace
{
const std::string program = QM_FRAME_PROGRAM;
const std::string source = QM_SOURCE_DIR;
const rgb fogcolour = { 0x80, 0x99, 0xB3 };
bool fog(const rgb &c) { return nearcolour(c, fogcolour, 6); }
// the start map wears its rooms' textures under its baked lightmaps: whatever is drawn is far from
// the fog colour
bool worldcolour(const rgb &c) { return !nearcolour(c, fogcolour, 24); }
// what that spot looks at in the upper room: a pale plastered wall, its bronze skirting, and the
// brown oak planks of the floor below (the hall's grey panels and teal floor tiles are not in view)
bool plaster(const rgb &c) { return c.r > 110 && abs(c.r - c.g) < 30 && abs(c.g - c.b) < 30; }
bool planks(const rgb &c) { return c.r > c.g + 20 && c.g > c.b + 10; }
bool tileline(const rgb &c) { return c.g > c.r + 30 && c.b > c.r + 30; }

// the start map from a spot of the upper room, once the map has come in and the player has spawned (which
// would put it back at a start and out of edit mode), one shot after the view settled: the eye of a player at
// a start in its corner, looking at the plastered wall beside it. The test's own script runs from then too
shotrun startmapshot(const std::string &tag, const std::vector<std::string> &args, const std::string &script,
                     const std::vector<std::pair<std::string, std::string>> &env = {})
{
    std::vector<std::string> all = { "-w640" };
    all.insert(all.end(), args.begin(), args.end());
    return runforshots(program, all, makescratchfolder(tag.c_str()), source,
                       "hidehud 1; " +
                           atmapstart(script + "; sleep 400 [placecamera 740 480 336 225 0]; sleep 1200 [screenshot view.bmp]; "
                                               "sleep 1500 [quit]") +
                           testframelimit(),
                       { "view" }, env);
}

struct framecounts
{
    int gl = -1, batches = -1, tris = -1, verts = -1, queries = -1, eva = -1, hidden = -1, unqueried = -1;
};
framecounts lastcounts(const std::string &output)
{
    framecounts c;
    size_t at = output.rfind("frame gl ");
    if(at != std::string::npos)
        sscanf(output.c_str() + at, "frame gl %d batches %d tris %d verts %d queries %d", &c.gl, &c.batches, &c.tris, &c.verts,
               &c.queries);
    size_t eva = output.rfind(" eva ");
    if(eva != std::string::npos && eva > at)
        sscanf(output.c_str() + eva, " eva %d hidden %d unqueried %d", &c.eva, &c.hidden, &c.unqueried);
    return c;
}
} // namespace

// the floor and walls of the start map on the fixed-function, GLSL and assembly paths, alike
TEST(worldview, start_map_on_every_render_path)
{
    shotrun fixed = startmapshot("path0", { "-f0" }, "");
    shotrun glsl = startmapshot("path2", { "-f1" }, "");
    shotrun assembly = startmapshot("path1", { "-f1" }, "", { { "QM_TEST_HIDEGLSL", "1" } });
    ASSERT_EQ(fixed.status, 0) << fixed.output;
    ASSERT_EQ(glsl.status, 0) << glsl.output;
    ASSERT_EQ(assembly.status, 0) << assembly.output;
    EXPECT_NE(fixed.output.find("fixed-function path"), std::string::npos);
    EXPECT_NE(glsl.output.find("GLSL shader path"), std::string::npos);
    EXPECT_NE(assembly.output.find("assembly shader path"), std::string::npos);
    for(const shotrun *r : { &fixed, &glsl, &assembly })
    {
        const screenshot &s = r->shots[0];
        ASSERT_EQ(s.width, 640) << r->output;
        // the floor fills the lower part of the view, a wall the middle: the world, not the fog
        EXPECT_GT(s.share(0, 380, 640, 480, worldcolour), 0.9f) << r->output;
        EXPECT_GT(s.share(0, 180, 320, 300, worldcolour), 0.5f) << r->output;
        EXPECT_LT(s.share(0, 0, 640, 480, fog), 0.2f) << r->output;
        EXPECT_GT(s.share(0, 40, 400, 240, plaster), 0.8f) << r->output;
        EXPECT_GT(s.share(0, 400, 400, 480, planks), 0.6f) << r->output;
        EXPECT_EQ(s.share(0, 380, 640, 480, tileline), 0) << r->output;
    }
    EXPECT_LT(fixed.shots[0].difference(glsl.shots[0]), 8) << "the fixed-function and GLSL views look alike";
    EXPECT_LT(glsl.shots[0].difference(assembly.shots[0]), 8) << "the GLSL and assembly views look alike";
}

// in edit mode with wireframe the world becomes lines over the cleared background
TEST(worldview, wireframe_in_edit_mode_draws_lines)
{
    // edit mode once the map has arrived: the server's map change leaves edit mode
    shotrun lines = startmapshot("wire", {}, "sleep 300 [edittoggle; wireframe 1]");
    ASSERT_EQ(lines.status, 0) << lines.output;
    const screenshot &s = lines.shots[0];
    ASSERT_EQ(s.width, 640);
    float background = s.share(0, 0, 640, 480, fog), drawn = s.share(0, 0, 640, 480, worldcolour);
    EXPECT_GT(background, 0.3f);
    EXPECT_GT(drawn, 0.02f);
}

// that view with a threshold of 8 samples and with oqfrags 0 (nothing queried, everything in the
// frustum drawn), both with the depth pass or both without: the queries leave chunks behind the walls
// out and the picture stays the same
void queriedandplain(int zpass, framecounts &q, framecounts &p)
{
    std::string z = "zpass " + std::to_string(zpass) + "; ";
    shotrun queried = startmapshot("oq8z" + std::to_string(zpass), {}, z + "oqfrags 8; sleep 1000 [framestatistics]");
    shotrun plain = startmapshot("oq0z" + std::to_string(zpass), {}, z + "oqfrags 0; sleep 1000 [framestatistics]");
    ASSERT_EQ(queried.status, 0) << queried.output;
    ASSERT_EQ(plain.status, 0) << plain.output;
    q = lastcounts(queried.output);
    p = lastcounts(plain.output);
    ASSERT_GE(q.gl, 0) << queried.output;
    ASSERT_GE(p.gl, 0) << plain.output;
    ASSERT_GE(q.eva, 0) << queried.output;
    EXPECT_EQ(p.queries, 0);
    EXPECT_GT(q.queries, 0);
    EXPECT_LT(q.tris, p.tris) << "fewer world triangles drawn";
    // only hidden geometry was left out
    EXPECT_LT(queried.shots[0].difference(plain.shots[0]), 1);
}

TEST(worldview, occlusion_queries_hide_chunks_behind_walls)
{
    framecounts q, p;
    queriedandplain(1, q, p);
    if(HasFatalFailure()) return;
    EXPECT_LT(q.gl - q.queries, p.gl) << "fewer draw calls";
    EXPECT_LT(q.eva, p.eva) << "the depth pass draws the chunks seen; the hidden ones only their boxes";
}

// without the depth pass (what the probe picks for a software rasterizer) the queries go around the
// colour pass's chunks, reading the last frame's answers
TEST(worldview, occlusion_queries_without_the_depth_pass)
{
    framecounts q, p;
    queriedandplain(0, q, p);
    if(HasFatalFailure()) return;
    EXPECT_EQ(q.eva, 0) << "no depth pass";
}

// outpost without its PVS, so that the queries alone hide what lies behind its walls: without the
// depth pass a chunk that stays hidden asks again only every other frame, and the children of a hidden
// parent ask nothing, so in two frames running some hidden chunk asks no query. (Its spawn point is
// chosen at random: the pictures of the queried and the plain frame are compared on the start map.)
TEST(worldview, hidden_chunks_rest_between_queries)
{
    programrun r = runwindowed(program,
                               { "-w640", "-q" + makescratchfolder("rest"),
                                 "-xhidehud 1; pvs 0; zpass 0; oqdist 0; oqfrags 8; map outpost; " +
                                     insequence({ { 1500, "framestatistics; sleep 1 [framestatistics]" }, { 300, "quit" } }) },
                               source, 90000, {});
    ASSERT_EQ(r.status, 0) << r.output;
    // the two frames' counts, the later one last in the output
    size_t later = r.output.rfind("frame gl ");
    ASSERT_NE(later, std::string::npos) << r.output;
    framecounts second = lastcounts(r.output), first = lastcounts(r.output.substr(0, later));
    ASSERT_GE(first.unqueried, 0) << r.output;
    ASSERT_GE(second.unqueried, 0) << r.output;
    EXPECT_GT(second.queries, 0) << r.output;
    EXPECT_GT(first.hidden + second.hidden, 0) << r.output;
    EXPECT_GT(first.unqueried + second.unqueried, 0) << "every hidden chunk asked again in both frames\n" << r.output;
}

// a GL reset releases the chunks and lightmaps and builds them again for the new context
TEST(worldview, world_is_drawn_again_after_a_gl_reset)
{
    std::string home = makescratchfolder("reset");
    shotrun run = runforshots(
        program, { "-w640", "-f1" }, home, source,
        "hidehud 1; " +
            insequence(
                { { 800, "screenshot before.bmp" }, { 100, "resetgl" }, { 700, "screenshot after.bmp" }, { 300, "quit" } }),
        { "before", "after" });
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.shots[1].width, 640) << run.output;
    EXPECT_GT(run.shots[1].share(0, 380, 640, 480, worldcolour), 0.9f);
    EXPECT_LT(run.shots[0].difference(run.shots[1]), 1);
}

// in edit mode the outline colour draws the visible faces' edges; outline 0 draws none
TEST(worldview, edit_outline)
{
    auto yellow = [](const rgb &c) { return c.r > 200 && c.g > 200 && c.b < 80; };
    shotrun outlined = startmapshot("outline", {}, "sleep 300 [edittoggle]; outline 0xFFFF00");
    shotrun plain = startmapshot("nooutline", {}, "sleep 300 [edittoggle]; outline 0");
    ASSERT_EQ(outlined.status, 0) << outlined.output;
    ASSERT_EQ(plain.status, 0) << plain.output;
    EXPECT_GT(outlined.shots[0].share(0, 0, 640, 480, yellow), 0.002f);
    EXPECT_EQ(plain.shots[0].share(0, 0, 640, 480, yellow), 0);
}

// the edit HUD line comes from a script that may redefine itself while it runs (a longer text, so
// its old buffer is given up): the HUD runs a copy, so nothing reads the freed text
TEST(worldview, edit_hud_script_that_redefines_itself)
{
    shotrun run = runforshots(program, { "-w640" }, makescratchfolder("edithud"), source,
                              "forceeditmode 1; edithud = [edithud = [result b]; result [the first edit line]]; "
                              "sleep 1200 [screenshot view.bmp]; sleep 1500 [quit]",
                              { "view" });
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("ERROR: AddressSanitizer"), std::string::npos) << run.output;
}
