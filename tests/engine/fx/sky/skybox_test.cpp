#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include "tests/support/programrun.h"
#include "tests/support/screenshots.h"

namespace
{
const std::string program = QM_SKY_PROGRAM;
const std::string source = QM_SOURCE_DIR;

// the faces of the test sky box "skyboxes/quill" (tools/genskybox.py), drawn full-bright; the tests put it
// (and its cloud layer, where they keep one) in place of the start map's day sky
const rgb red = { 200, 40, 40 }, green = { 40, 200, 40 }, blue = { 40, 40, 200 }, yellow = { 200, 200, 40 },
          cyan = { 40, 200, 200 };

// shots from above the world (outside it every face is drawn): one per direction (yaw, pitch)
shotrun lookaround(const std::string &tag, const std::vector<std::string> &args, const std::string &setup,
                   const std::vector<std::pair<float, float>> &dirs)
{
    std::vector<std::pair<int, std::string>> steps = { { 500, "skybox skyboxes/quill; cloudlayer \"\"; " + setup } };
    std::vector<std::string> names;
    for(size_t i = 0; i < dirs.size(); i++)
    {
        std::string name = "dir" + std::to_string(i);
        names.push_back(name);
        steps.push_back(
            { 150, "placecamera 512 512 1400 " + std::to_string(dirs[i].first) + " " + std::to_string(dirs[i].second) });
        steps.push_back({ 250, "screenshot " + name + ".bmp" });
    }
    steps.push_back({ 150, "quit" });
    return runforshots(program, args, makescratchfolder(tag.c_str()), source, "hidehud 1; " + insequence(steps), names);
}

// the share of the face's colour in the middle of the view
float share(const screenshot &s, const rgb &c)
{
    return s.share(s.width / 4, s.height / 4, s.width * 3 / 4, s.height * 3 / 4,
                   [&](const rgb &p) { return nearcolour(p, c, 30); });
}
} // namespace

// along -x (yaw 270), +x (90), -y (0), +y (180) and up the sky box shows its lf, rt, ft, bk and up faces, on the fixed-function
// and the GLSL paths; yawsky 90 turns them by one side
TEST(skybox, faces_by_direction)
{
    const std::vector<std::pair<float, float>> dirs = { { 270, 0 }, { 90, 0 }, { 0, 0 }, { 180, 0 }, { 0, 90 } };
    const rgb expected[] = { red, green, blue, yellow, cyan };
    for(const char *path : { "-f0", "-f1" })
    {
        shotrun run = lookaround(std::string("sky") + path, { "-w640", path }, "", dirs);
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_EQ(run.shots.size(), dirs.size()) << run.output;
        for(size_t i = 0; i < dirs.size(); i++) EXPECT_GT(share(run.shots[i], expected[i]), 0.8f) << path << " direction " << i;
        EXPECT_EQ(run.output.find("could not load sky texture"), std::string::npos) << run.output;
    }
}

// yawsky 90 turns the box by one side: along +x the +y face shows; a base name without images prints
// the message for each side and draws the fallback texture in place of the faces
TEST(skybox, yaw_and_missing_faces)
{
    shotrun turned = lookaround("skyyaw", { "-w640", "-f1" }, "yawsky 90", { { 90, 0 } });
    ASSERT_EQ(turned.status, 0) << turned.output;
    ASSERT_EQ(turned.shots.size(), 1u) << turned.output;
    EXPECT_GT(share(turned.shots[0], yellow), 0.8f);

    shotrun missing = lookaround("skymissing", { "-w640", "-f0" }, "skybox skyboxes/missing", { { 270, 0 } });
    ASSERT_EQ(missing.status, 0) << missing.output;
    ASSERT_EQ(missing.shots.size(), 1u) << missing.output;
    EXPECT_NE(missing.output.find("could not load sky texture packages/skyboxes/missing_lf"), std::string::npos)
        << missing.output;
    EXPECT_NE(missing.output.find("could not load sky texture packages/skyboxes/missing_up"), std::string::npos)
        << missing.output;
    EXPECT_LT(share(missing.shots[0], red), 0.05f);
}

// glare 1 on the GLSL and the assembly paths builds a 256x256 target (glaresize 8) whose blurred texture
// the overlay adds: the edge between the -y (blue) and +x (green) faces, sharp without glare, spills
// green onto the blue side; glaresize 9 rebuilds the target at 512
TEST(rendertarget, glare_target_sizes_and_blur)
{
    const std::vector<std::pair<std::string, std::string>> glsl, assembly = { { "QM_TEST_HIDEGLSL", "1" } };
    for(const auto &env : { glsl, assembly })
    {
        const char *tag = env.empty() ? "glsl" : "assembly";
        shotrun run =
            runforshots(program, { "-w640", "-f1" }, makescratchfolder((std::string("glare") + tag).c_str()), source,
                        "hidehud 1; " + insequence({ { 400, "skybox skyboxes/quill; cloudlayer skyboxes/clouds; cloudscrollx 0; "
                                                            "cloudscrolly 0; placecamera 512 512 1400 45 0" },
                                                     { 300, "screenshot sharp.bmp" },
                                                     { 100, "glare 1" },
                                                     { 400, "screenshot soft.bmp" },
                                                     { 100, "placecamera 512 512 1400 90 0" },
                                                     { 300, "glaretarget; glaresize 9" },
                                                     { 400, "glaretarget; screenshot glare.bmp" },
                                                     { 300, "quit" } }),
                        { "sharp", "soft", "glare" }, env);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(env.empty() ? "GLSL shader path" : "assembly shader path"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("glare target 256 256 texture yes"), std::string::npos) << tag << run.output;
        EXPECT_NE(run.output.find("glare target 512 512 texture yes"), std::string::npos) << tag << run.output;
        ASSERT_EQ(run.shots.size(), 3u) << tag;
        const screenshot &sharp = run.shots[0], &soft = run.shots[1];
        // the edge lies at x 318 on the middle row; the glare adds about the face's own colour again, and
        // near the edge on the blue side the green face's blurred glow besides
        auto spill = [&](int x) { return soft.at(x, 240).g - 2 * sharp.at(x, 240).g; };
        EXPECT_GT(spill(316), 30) << tag << ": the blurred glare spills over the edge";
        EXPECT_LT(spill(260), 10) << tag << ": far from the edge only the face's own glow";
        // the sky glows in the glare pass: the green face comes out lighter than drawn
        rgb c = run.shots[2].at(320, 300);
        EXPECT_GT(c.g, green.g + 20) << tag << " " << c.r << " " << c.g << " " << c.b;
    }
}

// an envmap entity: recalc captures its map ("generating environment maps...") and the view afterwards
// is the one before, on both paths
TEST(envmaps, recalc_captures_the_entity)
{
    for(const char *path : { "-f0", "-f1" })
    {
        shotrun run =
            runforshots(program, { "-w640", path }, makescratchfolder((std::string("envmap") + path).c_str()), source,
                        "hidehud 1; " + insequence({ { 500, "placecamera 400 400 300 45 0" },
                                                     { 300, "screenshot before.bmp" },
                                                     { 200, "addenvmap 400 400 300 0 2; recalc; placecamera 400 400 300 45 0" },
                                                     { 800, "screenshot after.bmp" },
                                                     { 300, "quit" } }),
                        { "before", "after" });
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_EQ(run.shots.size(), 2u) << run.output;
        EXPECT_NE(run.output.find("generating environment maps..."), std::string::npos) << path << run.output;
        EXPECT_LT(run.shots[0].difference(run.shots[1]), 2) << path;
    }
}

// water with neither reflection nor refraction shows the environment: the start map's pool under its
// day sky takes the sky's blue (more blue than green over the pool), and after the sky is swapped for
// the test box and the maps made again it takes the box's cyan and red instead: the water reflects the
// map's own sky, not a fixed one
TEST(envmaps, water_reflects_the_maps_own_sky)
{
    const std::string shadowprogram = QM_SHADOW_PROGRAM;
    for(const char *path : { "-f0", "-f1" })
    {
        shotrun run = runforshots(shadowprogram, { "-w640", "-gtestgame", path },
                                  makescratchfolder((std::string("watersky") + path).c_str()), source,
                                  "hidehud 1; waterreflect 0; waterrefract 0; loadtestmap metl4; " +
                                      insequence({ { 500, "placecamera 448 320 300 0 -60" },
                                                   { 500, "screenshot day.bmp" },
                                                   { 200, "skybox skyboxes/quill; recalc; placecamera 448 320 300 0 -60" },
                                                   { 600, "screenshot quill.bmp" },
                                                   { 200, "quit" } }),
                                  { "day", "quill" });
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_EQ(run.shots.size(), 2u) << run.output;
        auto skyblue = [](const rgb &p) { return p.b > p.g + 15; };
        // the pool fills the middle of the lower view
        EXPECT_GT(run.shots[0].share(100, 230, 540, 470, skyblue), 0.4f) << path;
        EXPECT_LT(run.shots[1].share(100, 230, 540, 470, skyblue), 0.25f) << path;
    }
}

// the test game module's one game object, a box over the start map's floor seen from above: on the
// shader paths it casts a shadow-map shadow (the floor beside it darkens), on the fixed-function path
// it does not (the map's pool is drawn flat and plain, so that neither waves nor the box's reflection
// change it between the shots); debugsm 1 shows the map in the corner with the caster's red dirty box and blue tiles
TEST(shadowmap, caster_darkens_the_floor)
{
    const std::string shadowprogram = QM_SHADOW_PROGRAM;
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> paths = {
        { "-f0", {} }, { "-f1", {} }, { "-f1", { { "QM_TEST_HIDEGLSL", "1" } } }
    };
    for(const auto &[path, env] : paths)
    {
        std::string tag = "shadow" + path + (env.empty() ? "" : "arb");
        shotrun run = runforshots(shadowprogram, { "-w640", "-gtestgame", path }, makescratchfolder(tag.c_str()), source,
                                  "hidehud 1; vertwater 0; waterreflect 0; waterrefract 0; waterenvmap 0; loadtestmap metl4; " +
                                      insequence({ { 500, "placecamera 384 384 370 0 -90" },
                                                   { 400, "screenshot bare.bmp" },
                                                   { 1, "testcaster 384 384 290 12 12" },
                                                   { 500, "screenshot cast.bmp" },
                                                   { 1, "debugsm 1" },
                                                   { 400, "screenshot debug.bmp" },
                                                   { 200, "quit" } }),
                                  { "bare", "cast", "debug" }, env);
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_EQ(run.shots.size(), 3u) << run.output;
        const screenshot &bare = run.shots[0], &cast = run.shots[1], &debug = run.shots[2];
        const rgb magenta = { 255, 0, 255 };
        int darker = 0, boxpixels = 0;
        for(int y = 0; y < cast.height; y++)
            for(int x = 0; x < cast.width; x++)
            {
                rgb b = bare.at(x, y), c = cast.at(x, y);
                if(nearcolour(c, magenta, 10))
                {
                    boxpixels++;
                    continue;
                }
                if(b.r + b.g + b.b - (c.r + c.g + c.b) > 60) darker++;
            }
        EXPECT_GT(boxpixels, 5000) << tag;
        // the debug view covers the corner: 240 x 180 in a 640 x 480 window
        float red = debug.share(0, 0, 240, 180, [](const rgb &p) { return p.r > 200; }),
              blue = debug.share(0, 0, 240, 180, [](const rgb &p) { return p.b > 100 && p.g < 50; });
        if(path == "-f0")
        {
            EXPECT_EQ(darker, 0) << tag;
            EXPECT_LT(debug.difference(cast), 1) << tag << ": no shadow map, no debug view";
        }
        else
        {
            EXPECT_GT(darker, 1500) << tag;
            EXPECT_GT(red, 0.01f) << tag;
            EXPECT_GT(blue, 0.002f) << tag;
            EXPECT_GT(debug.share(0, 0, 240, 180, [](const rgb &p) { return p.r + p.g + p.b == 0; }), 0.8f) << tag;
        }
    }
}

// the start map's pool seen from above as plain water (no reflection, refraction or environment map):
// on both shader paths the water's shader gets its depth factors and draws the pool, its walls showing
// through, rather than black
TEST(water, plain_water_shows_the_pool_on_both_shader_paths)
{
    const std::string shadowprogram = QM_SHADOW_PROGRAM;
    const std::vector<std::pair<std::string, std::string>> glsl, assembly = { { "QM_TEST_HIDEGLSL", "1" } };
    for(const auto &env : { glsl, assembly })
    {
        const char *tag = env.empty() ? "plainwaterglsl" : "plainwaterassembly";
        shotrun run = runforshots(
            shadowprogram, { "-w640", "-gtestgame", "-f1" }, makescratchfolder(tag), source,
            "hidehud 1; vertwater 0; waterreflect 0; waterrefract 0; waterenvmap 0; loadtestmap metl4; " +
                insequence({ { 500, "placecamera 384 384 370 0 -90" }, { 400, "screenshot pool.bmp" }, { 200, "quit" } }),
            { "pool" }, env);
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_EQ(run.shots.size(), 1u) << run.output;
        EXPECT_NE(run.output.find(env.empty() ? "GLSL shader path" : "assembly shader path"), std::string::npos) << run.output;
        // the pool fills x 400..540, y 20..160 of the view
        float black = run.shots[0].share(400, 20, 540, 160, [](const rgb &p) { return p.r + p.g + p.b < 30; });
        EXPECT_LT(black, 0.05f) << tag;
    }
}

// an environment-mapped floor (a GLSL world shader of type 6 that shows its zede map straight up):
// before an envmap entity exists the floor's map is the sky's (the cyan up face); after the entity and
// recalc it is the capture, whose up face is the ceiling the entity sees. Zede maps by file pattern: a
// '*' name loads its six faces, and a face of another format (a 32-bit image among 24-bit ones) is
// refused with the format message. The face files are the sky box's and the cloud layer's images
// under .jpg names (the loader goes by the files' contents).
TEST(envmaps, slot_shows_the_capture)
{
    std::string home = makescratchfolder("envslot");
    ASSERT_TRUE(useplainstartmap(home));
    std::ofstream(home + "/envslot.cfg") << R"(shader 6 envtestworld [
void main(void) { gl_Position = ftransform(); }
] [
uniform samplerCube envmap;
void main(void) { gl_FragColor = vec4(textureCube(envmap, vec3(0.0, 0.0, 1.0)).rgb, 1.0); }
]
texturereset
setshader stdworld
texture 0 "textures/sky.png"
texture 0 "textures/default.png"
texture 0 "textures/brick.png"
texture 0 "textures/brick.png"
texture 0 "textures/panel.png"
texture 0 "textures/panel.png"
texture 0 "textures/ceiling.png"
setshader envtestworld
texture 0 "textures/floor.png"
setshader stdworld
)";
    namespace fs = std::filesystem;
    fs::create_directories(home + "/packages/cubetest");
    for(const char *side : { "lf", "rt", "ft", "bk", "dn", "up" })
    {
        fs::copy_file(source + "/packages/skyboxes/quill_" + side + ".png", home + "/packages/cubetest/m_" + side + ".jpg");
        fs::copy_file(std::string(source) + (strcmp(side, "up") ? "/packages/skyboxes/quill_" + std::string(side) + ".png"
                                                                : "/packages/skyboxes/clouds.png"),
                      home + "/packages/cubetest/mm_" + side + ".jpg");
    }
    shotrun run = runforshots(
        program, { "-w640", "-f1" }, home, source,
        "hidehud 1; " + insequence({ { 500, "skybox skyboxes/quill; exec envslot.cfg; recalc; placecamera 384 384 300 0 -90" },
                                     { 400, "screenshot sky.bmp" },
                                     { 100, "addenvmap 384 384 300 0 7; recalc; placecamera 384 384 300 0 90" },
                                     { 500, "screenshot up.bmp" },
                                     { 100, "placecamera 384 384 300 0 -90" },
                                     { 400, "screenshot captured.bmp" },
                                     { 100, "loadenvmap cubetest/m; loadcubemap packages/cubetest/mm_*.jpg" },
                                     { 200, "quit" } }),
        { "sky", "up", "captured" });
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.shots.size(), 3u) << run.output;
    EXPECT_EQ(run.output.find("GLSL ERROR"), std::string::npos) << run.output;
    const screenshot &sky = run.shots[0], &up = run.shots[1], &captured = run.shots[2];
    EXPECT_GT(sky.share(0, 300, 640, 480, [](const rgb &p) { return nearcolour(p, cyan, 16); }), 0.9f);
    rgb ceiling = up.at(320, 240), floor = captured.at(320, 400);
    EXPECT_TRUE(nearcolour(floor, ceiling, 20)) << floor.r << " " << floor.g << " " << floor.b << " against the ceiling's "
                                                << ceiling.r << " " << ceiling.g << " " << ceiling.b;
    EXPECT_FALSE(nearcolour(floor, cyan, 40));
    EXPECT_NE(run.output.find("cubemap cubetest/m 128"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("cubemap texture packages/cubetest/mm_up.jpg doesn't match other sides' format"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("cubemap packages/cubetest/mm_*.jpg 0"), std::string::npos) << run.output;
}

// decals on the start map's floor seen from above, on both paths: a scorch (left), a blood splat
// (right, white through the multiply blend: black) and two bullet holes (above and below) darken
// their spots; the floor between them is unchanged
TEST(decals, drawn_on_the_floor)
{
    const std::string shadowprogram = QM_SHADOW_PROGRAM;
    for(const char *path : { "-f0", "-f1" })
    {
        shotrun run = runforshots(shadowprogram, { "-w640", "-gtestgame", path },
                                  makescratchfolder((std::string("decals") + path).c_str()), source,
                                  "hidehud 1; loadtestmap metl4; " +
                                      insequence({ { 500, "placecamera 384 384 370 0 -90" },
                                                   { 300, "screenshot bare.bmp" },
                                                   { 100, "testdecal 0 360 384 256 0 0 1 16; testdecal 1 410 384 256 0 0 1 16; "
                                                          "testdecal 2 384 420 256 0 0 1 8; testdecal 2 384 340 256 0 0 1 8" },
                                                   { 700, "screenshot decals.bmp" },
                                                   { 100, "quit" } }),
                                  { "bare", "decals" });
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_EQ(run.shots.size(), 2u) << run.output;
        const screenshot &bare = run.shots[0], &marked = run.shots[1];
        auto sum = [](const rgb &c) { return c.r + c.g + c.b; };
        const int spots[][2] = { { 262, 240 }, { 378, 240 }, { 320, 135 }, { 320, 325 } };
        for(const auto &s : spots)
            EXPECT_GT(sum(bare.at(s[0], s[1])) - sum(marked.at(s[0], s[1])), 150) << path << " at " << s[0] << " " << s[1];
        EXPECT_LT(marked.difference(bare), 8) << path;
        for(int x : { 100, 540 }) EXPECT_EQ(sum(bare.at(x, 240)), sum(marked.at(x, 240))) << path;
    }
}

// an explosion cutting into the floor, on both paths and with the depth effect off and on: the ball
// brightens its spot, the soft shaders are used only on the shader path with depthfx 1, debugdepthfx
// shows the depth target in the corner, and no GL error is raised; with the camera inside a ball the
// dome (fixed-function path, explosion2d) is drawn four times a pass and the sphere twice; with
// framebuffer objects failing (a test switch) the depth target is unusable and the balls draw plain;
// the assembly shaders draw the soft ball as the GLSL ones do
TEST(explosions, soft_and_plain)
{
    const std::string shadowprogram = QM_SHADOW_PROGRAM;
    struct row
    {
        const char *path;
        int depthfx, explosion2d, soft, insidedraws;
        bool failfbo, assembly;
    };
    const row rows[] = { { "-f0", 1, 0, 0, 4, false, false }, { "-f1", 0, 0, 0, 2, false, false },
                         { "-f1", 1, 0, 1, 2, false, false }, { "-f1", 1, 1, 1, 4, false, false },
                         { "-f1", 1, 0, 0, 2, true, false },  { "-f1", 1, 0, 1, 2, false, true } };
    for(const row &r : rows)
    {
        std::string tag = std::string("explosion") + r.path + std::to_string(r.depthfx) + std::to_string(r.explosion2d) +
                          (r.failfbo ? "nofbo" : "") + (r.assembly ? "assembly" : "");
        std::vector<std::pair<std::string, std::string>> env;
        if(r.failfbo) env.push_back({ "QM_TEST_FAILFBO", "1" });
        if(r.assembly) env.push_back({ "QM_TEST_HIDEGLSL", "1" });
        std::string setup =
            "hidehud 1; depthfx " + std::to_string(r.depthfx) + "; explosion2d " + std::to_string(r.explosion2d) + "; ";
        shotrun run =
            runforshots(shadowprogram, { "-w640", "-gtestgame", r.path }, makescratchfolder(tag.c_str()), source,
                        // the first ball lives 3 s, so that the debug view's steps after its shot find it still there when frames
                        // are slow
                        setup + "loadtestmap metl4; " +
                            insequence({ { 500, "placecamera 300 384 300 90 -10" },
                                         { 300, "screenshot bare.bmp; glerrors" },
                                         { 100, "testexplosion 400 384 262 40 22 3000" },
                                         { 2250, "screenshot ball.bmp; explosionstats" },
                                         { 100, "debugdepthfx 1" },
                                         { 200, "screenshot debug.bmp; glerrors" },
                                         { 100, "debugdepthfx 0" },
                                         // the first ball gone, the camera inside the next one
                                         { 700, "testexplosion 300 384 300 40 22 2000" },
                                         { 300, "explosionstats; glerrors" },
                                         { 100, "quit" } }),
                        { "bare", "ball", "debug" }, env);
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_EQ(run.shots.size(), 3u) << run.output;
        const screenshot &bare = run.shots[0], &ball = run.shots[1], &debug = run.shots[2];
        auto sum = [](const rgb &c) { return c.r + c.g + c.b; };
        EXPECT_GT(sum(ball.at(320, 290)) - sum(bare.at(320, 290)), 150) << tag;
        EXPECT_LT(std::abs(sum(ball.at(60, 400)) - sum(bare.at(60, 400))), 10) << tag;
        EXPECT_EQ(countlines(run.output, "gl errors 0"), 3) << tag << run.output;
        if(r.failfbo)
        {
            EXPECT_NE(run.output.find("no colour format gives a complete framebuffer"), std::string::npos) << run.output;
        }
        size_t stats = run.output.find("explosion draws ");
        ASSERT_NE(stats, std::string::npos) << run.output;
        EXPECT_NE(run.output.find("soft " + std::to_string(r.soft), stats), std::string::npos) << tag << run.output;
        EXPECT_NE(run.output.find("explosion draws " + std::to_string(r.insidedraws) + " ", stats + 1), std::string::npos)
            << tag << run.output;
        // the target's far depth clears to white in the 240 x 180 corner
        auto white = [](const rgb &c) { return c.r == 255 && c.g == 255 && c.b == 255; };
        EXPECT_LT(ball.share(0, 0, 240, 180, white), 0.05f) << tag;
        if(r.soft) EXPECT_GT(debug.share(0, 0, 240, 180, white), 0.3f) << tag << ": the depth target in the corner";
        else EXPECT_LT(debug.share(0, 0, 240, 180, white), 0.05f) << tag;
    }
}

// a small ring (maxdecaltris 4: 15 vertex slots) wraps at the third bullet hole of two triangles and
// draws in two calls; dbgdec reports each placement
TEST(decals, wrapped_ring_draws_twice)
{
    const std::string shadowprogram = QM_SHADOW_PROGRAM;
    programrun run = runwindowed(shadowprogram,
                                 { "-q" + makescratchfolder("decalring"), "-t0", "-w640", "-h480", "-gtestgame", "-f1",
                                   "-xhidehud 1; loadtestmap metl4; maxdecaltris 4; dbgdec 1; " +
                                       insequence({ { 500, "placecamera 384 384 370 0 -90; testdecal 2 340 370 256 0 0 1 4; "
                                                           "testdecal 2 360 370 256 0 0 1 4" },
                                                    { 200, "decalstats; testdecal 2 400 370 256 0 0 1 4" },
                                                    { 200, "decalstats" },
                                                    { 100, "quit" } }) },
                                 source, 60000, { { "ASAN_OPTIONS", "detect_leaks=0" } });
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("decal calls 1 ring 0 12"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("decal calls 2 ring 6 3"), std::string::npos) << run.output;
    EXPECT_EQ(countlines(run.output, "tris = 2, verts = 6, total tris = 2"), 1) << run.output;
    EXPECT_EQ(countlines(run.output, "tris = 2, verts = 6, total tris = 4"), 2) << run.output;
}
