// Models drawn by the real program under Xvfb: a map written here holds the generated md2 crate
// (packages/models/crate) as a map model in front of the player start; the crate shows in its wood
// colours, lit, on the fixed-function, GLSL and assembly paths.
#include <gtest/gtest.h>
#include "tests/support/programrun.h"
#include "tests/support/screenshots.h"
#include "tests/support/pngwrite.h"
#include "common/files.h"
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "tools/md2writer.h"
#include "tools/md3writer.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
const std::string program = QM_FRAME_PROGRAM;
const std::string source = QM_SOURCE_DIR;

// the crate's boards (150, 104, 58) and their gaps, lit or in shade: red over blue, never the sky's
// blue or the floor's teal lines; its faces in shade are near black, which nothing else here is
bool wood(const rgb &c) { return (c.r > c.b + 8 && c.r >= c.g) || c.r + c.g + c.b < 60; }
// the mean brightness of a band of rows
float brightness(const screenshot &s, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    for(int y = y0; y < y1; y++)
        for(int x = x0; x < x1; x++)
        {
            rgb c = s.at(x, y);
            sum += c.r + c.g + c.b;
        }
    return float(sum / (3.0 * (x1 - x0) * (y1 - y0)));
}

// writes packages/base/<name> into home: a fresh world (solid below its middle) with a player start
// at (470, 512, 512) looking along +x, what build adds, and its settings file
bool writetestworld(const std::string &home, const char *name, void (*build)(), const char *config)
{
    usehomefolder(home.c_str());
    freshworld(10, true, "");
    entitylist().append(newentity(false, fvec3(470, 512, 512), entplayerstart, 90, 0, 0, 0));
    build();
    bool ok = writemapfile((std::string("base/") + name).c_str(), false);
    resetworldstate();
    usehomefolder("");
    FILE *f = fopen((home + "/packages/base/" + name + ".cfg").c_str(), "w");
    if(!ok || !f) return false;
    fputs(config, f);
    return fclose(f) == 0;
}

// the crate world: map model 0 in front of the player start
std::string writecrateworld(const char *tag, const char *config)
{
    std::string home = makescratchfolder(tag);
    auto build = []() { entitylist().append(newentity(false, fvec3(512, 512, 512), entmapmodel, 0, 0, 0, 0)); };
    return writetestworld(home, "crateworld", build, config) ? home : "";
}

// a second map in the same home: a wall 32 units thick across the view along +x, the crate (map
// model 0) before it and the generated barrel (map model 1) behind it
bool writewallworld(const std::string &home)
{
    auto build = []()
    {
        for(int y = 384; y < 640; y += 32)
            for(int z = 512; z < 640; z += 32) setcellfaces(findcube(576, y, z, 32), facesolid);
        markworldchanged();
        // off the octree's 256-unit lines and a little above the floor (whose solid cell is half the
        // world), so that each links into a cell of its own side of the wall
        entitylist().append(newentity(false, fvec3(530, 560, 514), entmapmodel, 0, 0, 0, 0));
        entitylist().append(newentity(false, fvec3(660, 560, 514), entmapmodel, 0, 1, 0, 0));
    };
    return writetestworld(home, "wallworld", build, "mapmodelreset\nmmodel crate\nmmodel mapmodels/barrel\n");
}

// the modelverts figures of each "framestatistics" line, in order
std::vector<int> modelverts(const std::string &output)
{
    std::vector<int> found;
    for(size_t at = output.find(" modelverts "); at != std::string::npos; at = output.find(" modelverts ", at + 1))
        found.push_back(atoi(output.c_str() + at + 12));
    return found;
}

// the region of a shot that differs from another by more than a little, counted in pixels
int changedpixels(const screenshot &a, const screenshot &b, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for(int y = y0; y < y1; y++)
        for(int x = x0; x < x1; x++)
        {
            rgb p = a.at(x, y), q = b.at(x, y);
            if(abs(p.r - q.r) + abs(p.g - q.g) + abs(p.b - q.b) > 30) n++;
        }
    return n;
}

bool writebytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if(!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

shotrun crateshot(const char *tag, const std::vector<std::string> &args,
                  const std::vector<std::pair<std::string, std::string>> &env = {})
{
    std::string home = writecrateworld(tag, "mapmodelreset\nmmodel crate\n");
    std::vector<std::string> all = { "-w640" };
    all.insert(all.end(), args.begin(), args.end());
    return runforshots(program, all, home, source,
                       "hidehud 1; map crateworld; sleep 1500 [screenshot view.bmp]; sleep 1500 [quit]", { "view" }, env);
}
} // namespace

TEST(modelview, crate_map_model_is_skinned_and_lit_on_every_path)
{
    shotrun fixed = crateshot("crate0", { "-f0" });
    shotrun glsl = crateshot("crate2", { "-f1" });
    shotrun assembly = crateshot("crate1", { "-f1" }, { { "QM_TEST_HIDEGLSL", "1" } });
    for(const shotrun *r : { &fixed, &glsl, &assembly })
    {
        ASSERT_EQ(r->status, 0) << r->output;
        const screenshot &s = r->shots[0];
        ASSERT_EQ(s.width, 640) << r->output;
        EXPECT_EQ(r->output.find("could not load model"), std::string::npos) << r->output;
        // the crate's near face, 16 units wide, stands over the horizon where the sky would be and
        // covers the floor below it in its skin's colours
        EXPECT_GT(s.share(262, 228, 285, 246, wood), 0.95f) << r->output;
        EXPECT_GT(s.share(262, 300, 378, 345, wood), 0.95f) << r->output;
        EXPECT_LT(s.share(262, 200, 378, 220, wood), 0.05f) << "the sky above it";
        // the light comes from above: the face is brighter at its top than at its bottom
        EXPECT_GT(brightness(s, 262, 228, 378, 240), brightness(s, 262, 330, 378, 345) + 15) << r->output;
    }
}

// a generated md2 of two clearly different key frames, a 32-unit box at the floor and the same box
// 24 units higher, looping at 5 frames a second as "mapmodel": shots taken after the first over more than
// the loop's length (a loaded machine spaces them unevenly, and two shots of a loop can meet the same pose)
// differ from it where the model is and nowhere else; the model wears the crate's skin
TEST(modelview, two_key_frames_interpolate_over_time)
{
    for(const char *path : { "-f0", "-f1" })
    {
        std::string home = writecrateworld((std::string("bob") + path).c_str(), "mapmodelreset\nmmodel bob\n");
        ASSERT_FALSE(home.empty());
        const float translate[3] = { -16, -16, 0 };
        md2source src = md2box(2, 32.0f / 255, translate);
        src.frames[1].translate[2] = 24;
        std::string folder = home + "/packages/models/bob";
        ASSERT_EQ(system(("mkdir -p " + folder + " && cp " + source + "/packages/models/crate/skin.png " + folder).c_str()), 0);
        ASSERT_TRUE(writebytes(folder + "/tris.md2", writemd2(src)));
        std::string cfg = "md2anim mapmodel 0 2 5\n";
        ASSERT_TRUE(writebytes(folder + "/md2.cfg", std::vector<uint8_t>(cfg.begin(), cfg.end())));
        std::vector<std::pair<int, std::string>> steps = { { 1500, "screenshot a.bmp" } };
        std::vector<std::string> names = { "a" };
        for(int i = 0; i < 6; i++)
        {
            names.push_back("b" + std::to_string(i));
            steps.push_back({ 80, "screenshot " + names.back() + ".bmp" });
        }
        steps.push_back({ 500, "quit" });
        shotrun r =
            runforshots(program, { "-w640", path }, home, source, "hidehud 1; map crateworld; " + insequence(steps), names);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_EQ(r.shots.size(), names.size()) << r.output;
        const screenshot &a = r.shots[0];
        ASSERT_EQ(a.width, 640) << r.output;
        EXPECT_EQ(r.output.find("could not load model"), std::string::npos) << r.output;
        size_t most = 1;
        for(size_t i = 1; i < r.shots.size(); i++)
        {
            ASSERT_EQ(r.shots[i].width, 640) << r.output;
            if(changedpixels(a, r.shots[i], 240, 100, 400, 360) > changedpixels(a, r.shots[most], 240, 100, 400, 360)) most = i;
            // nothing else moves
            EXPECT_EQ(changedpixels(a, r.shots[i], 0, 0, 200, 480), 0) << path << " " << names[i];
            EXPECT_EQ(changedpixels(a, r.shots[i], 440, 0, 640, 480), 0) << path << " " << names[i];
        }
        const screenshot &b = r.shots[most];
        // the box moves between the floor and 16 units up: in the middle column of the view
        EXPECT_GT(changedpixels(a, b, 240, 100, 400, 360), 1000) << path;
        // skinned: the box's wood colours fill more of the middle column than of one beside it
        EXPECT_GT(a.share(280, 150, 360, 360, wood) - a.share(80, 150, 160, 360, wood), 0.1f) << path;
        EXPECT_GT(b.share(280, 150, 360, 360, wood) - b.share(80, 150, 160, 360, wood), 0.1f) << path;
    }
}

// mdlenvmap names a cube map: a missing one is reported, the sky's faces (packages/skyboxes/quill_*.png) load
// without a word, and the model loads either way
TEST(modelview, mdlenvmap_loads_the_cube_map_it_names)
{
    for(const char *envmap : { "nosuchenvmap", "skyboxes/quill" })
    {
        std::string home = writecrateworld("envmap", "mapmodelreset\nmmodel shiny\n");
        ASSERT_FALSE(home.empty());
        std::string folder = home + "/packages/models/shiny";
        ASSERT_EQ(system(("mkdir -p " + folder + " && cp " + source + "/packages/models/crate/skin.png " + source +
                          "/packages/models/crate/tris.md2 " + folder)
                             .c_str()),
                  0);
        std::string cfg = std::string("mdlenvmap 0.2 0.8 ") + envmap + "\n";
        ASSERT_TRUE(writebytes(folder + "/md2.cfg", std::vector<uint8_t>(cfg.begin(), cfg.end())));
        shotrun r = runforshots(program, { "-w640" }, home, source,
                                "hidehud 1; map crateworld; sleep 1500 [screenshot view.bmp]; sleep 1500 [quit]", { "view" });
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_EQ(r.shots.size(), 1u) << r.output;
        bool missing = envmap[0] == 'n';
        EXPECT_EQ(r.output.find("could not load envmap nosuchenvmap") != std::string::npos, missing) << r.output;
        EXPECT_EQ(r.output.find("could not load envmap"),
                  missing ? r.output.find("could not load envmap nosuchenvmap") : std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find("could not load model"), std::string::npos) << r.output;
        // the crate still shows in its wood colours
        EXPECT_GT(r.shots[0].share(280, 150, 360, 360, wood), 0.1f) << envmap;
    }
}

namespace
{
// the packaged sky cube map's faces are checkers of one strong colour each (red, green, blue, ...):
// one channel stands far above the other two, which the crate's wood (150, 104, 58) never does
bool vivid(const rgb &c)
{
    int v[3] = { c.r, c.g, c.b };
    std::sort(v, v + 3);
    return v[2] - v[1] > 80;
}

// the crate as the model "shiny" in home, with masks that are blue all over (no specular (red) or glow
// (green), reflection (blue) everywhere) and the model configuration cfg (none when empty)
bool writeshinycrate(const std::string &home, const std::string &cfg)
{
    std::string folder = home + "/packages/models/shiny";
    if(system(("mkdir -p " + folder + " && cp " + source + "/packages/models/crate/skin.png " + source +
               "/packages/models/crate/tris.md2 " + folder)
                  .c_str()) != 0)
        return false;
    if(!writepng(folder + "/masks.png", 16, 16, 3,
                 [](int, uint8_t *row)
                 {
                     for(int x = 0; x < 16; x++)
                     {
                         row[x * 3] = 0;
                         row[x * 3 + 1] = 0;
                         row[x * 3 + 2] = 255;
                     }
                 }))
        return false;
    return cfg.empty() || writebytes(folder + "/md2.cfg", std::vector<uint8_t>(cfg.begin(), cfg.end()));
}
} // namespace

// a skin reflects the cube map its mdlenvmap names where its masks' blue channel says so (the masks'
// blue is the reflection's weight: a skin without masks reflects nothing on the fixed-function path):
// the crate with masks that are blue all over, once plain and once with the sky as its environment,
// on the fixed-function and GLSL paths
TEST(modelview, mdlenvmap_reflects_the_named_cube_map_where_the_masks_say)
{
    for(const char *path : { "-f0", "-f1" })
    {
        screenshot shots[2];
        for(int i = 0; i < 2; i++)
        {
            std::string home = writecrateworld((std::string("reflect") + path).c_str(), "mapmodelreset\nmmodel shiny\n");
            ASSERT_FALSE(home.empty());
            ASSERT_TRUE(writeshinycrate(home, i ? "mdlenvmap 0.2 0.8 skyboxes/quill\n" : ""));
            shotrun r = runforshots(program, { "-w640", path }, home, source,
                                    "hidehud 1; map crateworld; sleep 1500 [screenshot view.bmp]; sleep 1500 [quit]", { "view" });
            ASSERT_EQ(r.status, 0) << r.output;
            ASSERT_EQ(r.shots.size(), 1u) << r.output;
            EXPECT_EQ(r.output.find("could not load"), std::string::npos) << r.output;
            shots[i] = r.shots[0];
        }
        // the crate's near face takes the sky faces' strong colours with the env map, and nothing else changes
        EXPECT_LT(shots[0].share(262, 228, 378, 345, vivid), 0.05f) << path;
        EXPECT_GT(shots[1].share(262, 228, 378, 345, vivid), 0.5f) << path;
        EXPECT_GT(changedpixels(shots[0], shots[1], 262, 228, 378, 345), 8000) << path;
        EXPECT_LT(changedpixels(shots[0], shots[1], 0, 0, 640, 200), 50) << path;
    }
}

// a skin whose mdlenvmap names no cube map reflects the environment map nearest to it, here the sky's:
// a GL reset deletes it, and the world's rebuild makes it again once the sky's textures are back, so
// the crate looks as before the reset on both paths (it lost its reflection)
TEST(modelview, the_sky_reflection_of_a_model_is_made_again_after_a_gl_reset)
{
    for(const char *path : { "-f0", "-f1" })
    {
        std::string home =
            writecrateworld((std::string("envreset") + path).c_str(), "mapmodelreset\nmmodel shiny\nskybox skyboxes/quill\n");
        ASSERT_FALSE(home.empty());
        ASSERT_TRUE(writeshinycrate(home, "mdlenvmap 0.2 0.8\n"));
        shotrun r = runforshots(
            program, { "-w640", path }, home, source,
            "hidehud 1; map crateworld; " +
                insequence(
                    { { 1500, "screenshot before.bmp" }, { 100, "resetgl" }, { 1000, "screenshot after.bmp" }, { 100, "quit" } }),
            { "before", "after" });
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_EQ(r.shots.size(), 2u) << r.output;
        const screenshot &before = r.shots[0], &after = r.shots[1];
        ASSERT_EQ(after.width, 640) << r.output;
        EXPECT_GT(before.share(262, 228, 378, 345, vivid), 0.5f) << path << ": the crate reflects the sky";
        EXPECT_LT(changedpixels(before, after, 262, 228, 378, 345), 200) << path;
    }
}

namespace
{
// an md3 board one unit thick along x, s wide and high, standing on z0 (one frame, normals up),
// with an optional tag
md3source md3boardsource(float s, float z0, const char *tag = nullptr, float tagz = 0)
{
    md3source src;
    md3surfacesource surf;
    surf.name = "box";
    for(int v = 0; v < 8; v++)
    {
        float x = v & 1 ? 0.5f : -0.5f, y = (v & 2 ? 0.5f : -0.5f) * s, z = z0 + (v & 4 ? s : 0);
        surf.verts.push_back({ int16_t(x * 64), int16_t(y * 64), int16_t(z * 64), { 0, 0 } });
        surf.texcoords.push_back(v & 1 ? 1.0f / 6 : 0);
        surf.texcoords.push_back(v & 4 ? 0 : 1);
    }
    static const int faces[6][4] = { { 0, 4, 6, 2 }, { 1, 3, 7, 5 }, { 0, 1, 5, 4 },
                                     { 2, 6, 7, 3 }, { 0, 2, 3, 1 }, { 4, 5, 7, 6 } };
    for(const auto &f : faces)
        for(int k : { 0, 1, 2, 0, 2, 3 }) surf.tris.push_back(f[k]);
    src.surfaces.push_back(surf);
    if(tag)
    {
        md3tagsource t;
        t.name = tag;
        t.origin[2] = tagz;
        src.tags.push_back(t);
        src.tagcount = 1;
    }
    return src;
}
// the runs of the skin's colours down one column of a shot: (first row, length) each
std::vector<std::pair<int, int>> woodruns(const screenshot &s, int x)
{
    std::vector<std::pair<int, int>> runs;
    for(int y = 0; y < s.height; y++)
    {
        if(!wood(s.at(x, y))) continue;
        if(!runs.empty() && runs.back().first + runs.back().second == y) runs.back().second++;
        else runs.push_back({ y, 1 });
    }
    return runs;
}
} // namespace

// an md3 body 32 units high with "tag_head" 48 units up and a head of 16 linked there (boards
// facing the view): down the middle column the body, a gap of 16 units and the head show in those
// proportions
TEST(modelview, a_part_linked_at_a_tag_is_drawn_where_the_tag_says)
{
    for(const char *path : { "-f0", "-f1" })
    {
        std::string home = writecrateworld((std::string("rig") + path).c_str(), "mapmodelreset\nmmodel rig\n");
        ASSERT_FALSE(home.empty());
        std::string folder = home + "/packages/models/rig";
        ASSERT_EQ(system(("mkdir -p " + folder + " && cp " + source + "/packages/models/crate/skin.png " + folder).c_str()), 0);
        ASSERT_TRUE(writebytes(folder + "/body.md3", writemd3(md3boardsource(32, 0, "tag_head", 48))));
        ASSERT_TRUE(writebytes(folder + "/head.md3", writemd3(md3boardsource(16, 0))));
        std::string cfg =
            "mdlcullface 0\nmd3load body.md3\nmd3skin * skin.png\nmd3load head.md3\nmd3skin * skin.png\nmd3link 0 1 tag_head\n";
        ASSERT_TRUE(writebytes(folder + "/md3.cfg", std::vector<uint8_t>(cfg.begin(), cfg.end())));
        shotrun r = runforshots(program, { "-w640", path }, home, source,
                                "hidehud 1; map crateworld; sleep 1500 [screenshot view.bmp]; sleep 2500 [quit]", { "view" });
        ASSERT_EQ(r.status, 0) << r.output;
        const screenshot &s = r.shots[0];
        ASSERT_EQ(s.width, 640) << r.output;
        EXPECT_EQ(r.output.find("could not load"), std::string::npos) << r.output;
        std::vector<std::pair<int, int>> runs = woodruns(s, 320);
        ASSERT_GE(runs.size(), 2u) << path << ": the head is not apart from the body";
        // the body ends on the floor (the last run), the head is the run above it
        const auto &body = runs[runs.size() - 1], &head = runs[runs.size() - 2];
        int gap = body.first - (head.first + head.second);
        EXPECT_NEAR(float(gap) / body.second, 0.5f, 0.15f) << path << " gap " << gap << " body " << body.second;
        EXPECT_NEAR(float(head.second) / body.second, 0.5f, 0.15f) << path << " head " << head.second;
    }
}

// The model test program's instances (drawmodelinstance from the game objects) on the crate world,
// in one start per path: an md3 body with a gun attached at "tag_weapon" seen from the side (body,
// gap and gun in the tag's proportions); two crates floating over the floor seen from above with
// dynamic shadows (shadowmap 0), where both shadows overlap no darker than one, bounded by their
// boxes or not; the boxes of showboundingbox; on the GLSL path the shadow map darkens the floor
// beside a caster too. Then the map models of the wall world: from either side of the wall only
// the model on the camera's side is drawn, from above both are.
TEST(modelinstances, weapon_at_its_tag_dynamic_shadows_and_boxes)
{
    const std::string modelprogram = QM_MODEL_PROGRAM;
    for(const char *path : { "-f0", "-f1" })
    {
        std::string home = writecrateworld((std::string("instances") + path).c_str(), "");
        ASSERT_FALSE(home.empty());
        for(const char *name : { "rig2", "gun" })
        {
            std::string folder = home + "/packages/models/" + name;
            ASSERT_EQ(system(("mkdir -p " + folder + " && cp " + source + "/packages/models/crate/skin.png " + folder).c_str()),
                      0);
            std::string cfg = "mdlcullface 0\nmd3load tris.md3\nmd3skin * skin.png\n";
            ASSERT_TRUE(writebytes(folder + "/md3.cfg", std::vector<uint8_t>(cfg.begin(), cfg.end())));
        }
        ASSERT_TRUE(writebytes(home + "/packages/models/rig2/tris.md3", writemd3(md3boardsource(32, 0, "tag_weapon", 48))));
        ASSERT_TRUE(writebytes(home + "/packages/models/gun/tris.md3", writemd3(md3boardsource(16, 0))));
        ASSERT_TRUE(writewallworld(home));
        bool glsl = std::string(path) == "-f1";
        std::string script =
            "hidehud 1; shadowmap 0; dynshadow 60; loadtestmap crateworld; " +
            insequence({ { 500, "placecamera 470 512 526 90 0; testinstance rig2 512 512 512 0 0; testattach gun tag_weapon" },
                         { 700, "screenshot weapon.bmp" },
                         { 200, "clearinstances; placecamera 512 512 640 0 -90" },
                         { 500, "screenshot bare.bmp" },
                         { 200, "testinstance crate 512 500 540 0 16; testlight 1 0 1" },
                         { 500, "screenshot a.bmp" },
                         { 200, "clearinstances; testinstance crate 526 506 570 0 16; testlight 1 0 1" },
                         { 500, "screenshot b.bmp" },
                         { 200, "testinstance crate 512 500 540 0 16; testlight 1 0 1" },
                         { 500, "screenshot bounded.bmp" },
                         { 200, "bounddynshadows 0" },
                         { 500, "screenshot both.bmp" },
                         { 200, "showboundingbox 2" },
                         { 500, "screenshot boxes.bmp" },
                         { 200, "showboundingbox 0; bounddynshadows 1; clearinstances; testinstance crate 512 500 540 0 16; "
                                "testlight 1 0 1; shadowmap 1" },
                         { 700, "screenshot map.bmp" },
                         { 200, "clearinstances; shadowmap 0; loadtestmap wallworld; placecamera 470 560 526 90 0" },
                         { 600, "framestatistics; screenshot wall.bmp" },
                         { 200, "placecamera 720 560 526 270 0" },
                         { 500, "framestatistics" },
                         { 100, "placecamera 600 560 760 90 -90" },
                         { 500, "framestatistics; screenshot above.bmp" },
                         { 300, "quit" } });
        shotrun r = runforshots(modelprogram, { "-w640", "-gtestgame", path }, home, source, script,
                                { "weapon", "bare", "a", "b", "bounded", "both", "boxes", "map", "wall", "above" });
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_EQ(r.shots.size(), 10u);
        for(const screenshot &s : r.shots) ASSERT_EQ(s.width, 640) << r.output;
        EXPECT_EQ(r.output.find("could not load"), std::string::npos) << r.output;
        const screenshot &weapon = r.shots[0], &bare = r.shots[1], &a = r.shots[2], &b = r.shots[3], &bounded = r.shots[4],
                         &both = r.shots[5], &boxes = r.shots[6], &map = r.shots[7];

        std::vector<std::pair<int, int>> runs = woodruns(weapon, 320);
        ASSERT_GE(runs.size(), 2u) << path << ": no gun apart from the body";
        const auto &body = runs[runs.size() - 1], &gun = runs[runs.size() - 2];
        EXPECT_NEAR(float(body.first - (gun.first + gun.second)) / body.second, 0.5f, 0.15f) << path;
        EXPECT_NEAR(float(gun.second) / body.second, 0.5f, 0.15f) << path;

        // each crate alone darkens the floor beside it (the stencil bounded by the shadow's box); where
        // the two shadows overlap, both together are no darker than either alone: bounded (the
        // stencil's second bit marks what a shadow darkened) and unbounded (the stencil marks every
        // shadow pixel for the frame)
        auto sum = [](const rgb &c) { return c.r + c.g + c.b; };
        int shadeda = 0, overlap = 0, twice = 0, twicebounded = 0;
        for(int y = 0; y < bare.height; y++)
            for(int x = 0; x < bare.width; x++)
            {
                int z = sum(bare.at(x, y)), da = z - sum(a.at(x, y)), db = z - sum(b.at(x, y));
                if(da > 40) shadeda++;
                if(da <= 40 || db <= 40) continue;
                overlap++;
                int lighter = std::min(sum(a.at(x, y)), sum(b.at(x, y)));
                if(lighter - sum(both.at(x, y)) > 25) twice++;
                if(lighter - sum(bounded.at(x, y)) > 25) twicebounded++;
            }
        EXPECT_GT(shadeda, 1000) << path;
        EXPECT_GT(overlap, 100) << path;
        EXPECT_LT(twice, overlap / 20 + 1) << path << ": overlapping shadows darken once";
        EXPECT_LT(twicebounded, overlap / 20 + 1) << path << ": overlapping bounded shadows darken once";
        // the boxes' white outlines
        int white = 0;
        for(int y = 0; y < boxes.height; y++)
            for(int x = 0; x < boxes.width; x++)
            {
                rgb c = boxes.at(x, y), s = both.at(x, y);
                if(c.r > 240 && c.g > 240 && c.b > 240 && !(s.r > 240 && s.g > 240 && s.b > 240)) white++;
            }
        EXPECT_GT(white, 100) << path;
        // shadowmap 1: on the GLSL path the shadow map darkens the floor where the dynamic shadow did
        // not; the fixed-function path keeps the dynamic shadow, as with shadowmap 0
        int darker = 0;
        for(int y = 0; y < a.height; y++)
            for(int x = 0; x < a.width; x++)
                if(sum(a.at(x, y)) - sum(map.at(x, y)) > 40) darker++;
        if(glsl) EXPECT_GT(darker, 300) << path;
        else EXPECT_LT(map.difference(a), 1) << path;
        // the wall world's map models: before the wall the crate alone, behind it the barrel alone,
        // from above both, drawn once each
        std::vector<int> verts = modelverts(r.output);
        ASSERT_EQ(verts.size(), 3u) << r.output;
        EXPECT_GT(verts[0], 0) << path;
        EXPECT_GT(verts[1], 0) << path;
        EXPECT_NE(verts[0], verts[1]) << path << ": the crate and the barrel differ";
        EXPECT_EQ(verts[2], verts[0] + verts[1]) << path;
    }
}

// The start map's floor tiles glow by their slot's own parameter (0.6); a model queues its glow in
// the shader slot of the same name. Looking up at a crate, a GL reset (shaders and their uniform
// tables made again), then down at the floor with the crate gone: the floor's shader is first used
// after the model's glow was set, and its tiles look as before the model was drawn. Mended fault:
// the floor's glow took the model's strength, its teal grid turning bright cyan on the GLSL path.
TEST(modelinstances, a_models_glow_leaves_the_floor_it_draws_before_unchanged)
{
    const std::string modelprogram = QM_MODEL_PROGRAM;
    for(const char *path : { "-f0", "-f1" })
    {
        std::string home = makescratchfolder((std::string("glowleak") + path).c_str());
        std::string script =
            "hidehud 1; " +
            insequence({ { 100, "loadtestmap frametest/metl4; placecamera 384 384 300 0 -90" },
                         { 600, "screenshot before.bmp" },
                         { 100, "placecamera 384 384 300 0 90; testinstance crate 384 420 320 0 0; testlight 0 0 1" },
                         { 600, "resetgl" },
                         { 500, "clearinstances" },
                         { 300, "placecamera 384 384 300 0 -90" },
                         { 600, "screenshot after.bmp" },
                         { 100, "quit" } });
        shotrun r =
            runforshots(modelprogram, { "-w640", "-h480", "-gtestgame", path }, home, source, script, { "before", "after" });
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_EQ(r.shots.size(), 2u) << r.output;
        for(const screenshot &s : r.shots) ASSERT_EQ(s.width, 640) << r.output;
        const screenshot &before = r.shots[0], &after = r.shots[1];
        // the floor below the water's corner (top right)
        EXPECT_LT(fabsf(brightness(after, 0, 60, 640, 480) - brightness(before, 0, 60, 640, 480)), 1) << path;
        auto cyan = [](const rgb &c) { return c.r < 120 && c.g > 200 && c.b > 200; };
        EXPECT_LT(after.share(0, 60, 640, 480, cyan), 0.01f) << path;
        EXPECT_LT(after.difference(before), 2) << path;
    }
}

namespace
{
// a flat mirror for the crate's place: a square board 20 units wide at eye height (80 in the file,
// which md2 models draw at a quarter) whose every vertex has
// the same normal, so that every point of it reflects the view the same way. n is its normal in the
// world (the map model's yaw 0 turns it by 180 degrees, and the md2 reader mirrors y: the file
// holds (-x, y, z) of a world offset); along and up span its plane. Both windings, so that the side
// facing the view is drawn whichever the renderer culls
md2source mirrorboard(const fvec3 &n, const fvec3 &along, const fvec3 &up)
{
    md2source src;
    src.skinwidth = 6 * 32;
    md2frame fr;
    const float translate[3] = { -64, -64, 0 };
    for(int k = 0; k < 3; k++)
    {
        fr.scale[k] = 128.0f / 255;
        fr.translate[k] = translate[k];
    }
    for(int v = 0; v < 4; v++)
    {
        float a = v == 1 || v == 2 ? 40 : -40, b = v >= 2 ? 40 : -40;
        fvec3 p = along * a + up * b + fvec3(0, 0, 56);
        float file[3] = { -p.x, p.y, p.z };
        uint8_t c[3];
        for(int k = 0; k < 3; k++) c[k] = uint8_t(lroundf((file[k] - translate[k]) * 255 / 128));
        fr.verts.push_back({ c[0], c[1], c[2], nearestmd2normal(-n.x, n.y, n.z) });
    }
    src.frames.push_back(fr);
    static const float st[4][2] = { { 0, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 } };
    for(int order : { 0, 1 })
    {
        md2command c;
        c.fan = true;
        for(int k = 0; k < 4; k++)
        {
            int v = order ? 3 - k : k;
            c.refs.push_back({ st[v][0] / 6, st[v][1], v });
        }
        src.commands.push_back(c);
    }
    return src;
}
} // namespace

// a model reflects the sky the way a mirror would, on every path: the view looks along +x (the sky's
// green "rt" face ahead), and a flat shiny board turned 45 degrees to the right shows the sky on the
// right (+y, the yellow "bk" face), turned to the left the sky on the left (-y, blue "ft"), tilted
// back the sky above (+z, cyan "up"). On the fixed-function path the reflection comes from the
// texture generation in eye space, turned back into the world by the texture matrix; that matrix
// once carried the view's translation too, which reversed every reflection that points away from
// the world's origin (here the right and the up ones showed the sky's opposite faces)
TEST(modelview, a_shiny_model_reflects_the_sky_face_a_mirror_would_on_every_path)
{
    const float h = sqrtf(0.5f);
    struct
    {
        const char *name;
        fvec3 n, along, up;
        rgb sky;
    } boards[] = {
        { "right", fvec3(-h, h, 0), fvec3(h, h, 0), fvec3(0, 0, 1), { 200, 200, 40 } },
        { "left", fvec3(-h, -h, 0), fvec3(h, -h, 0), fvec3(0, 0, 1), { 40, 40, 200 } },
        { "up", fvec3(-h, 0, h), fvec3(0, 1, 0), fvec3(h, 0, h), { 40, 200, 200 } },
    };
    struct
    {
        const char *name, *arg;
        std::vector<std::pair<std::string, std::string>> env;
    } paths[] = { { "fixed", "-f0", {} }, { "glsl", "-f1", {} }, { "assembly", "-f1", { { "QM_TEST_HIDEGLSL", "1" } } } };
    for(const auto &b : boards)
        for(const auto &p : paths)
        {
            std::string tag = std::string("mirror") + b.name + p.name;
            std::string home = writecrateworld(tag.c_str(), "mapmodelreset\nmmodel shiny\nskybox skyboxes/quill\n");
            ASSERT_FALSE(home.empty());
            ASSERT_TRUE(writeshinycrate(home, "mdlenvmap 1 1\n"));
            ASSERT_TRUE(writebytes(home + "/packages/models/shiny/tris.md2", writemd2(mirrorboard(b.n, b.along, b.up))));
            shotrun r =
                runforshots(program, { "-w640", p.arg }, home, source,
                            "hidehud 1; map crateworld; sleep 1500 [screenshot view.bmp]; sleep 1500 [quit]", { "view" }, p.env);
            ASSERT_EQ(r.status, 0) << r.output;
            ASSERT_EQ(r.shots.size(), 1u) << r.output;
            const screenshot &s = r.shots[0];
            ASSERT_EQ(s.width, 640) << r.output;
            EXPECT_GT(s.share(305, 215, 335, 265, [&](const rgb &x) { return nearcolour(x, b.sky, 40); }), 0.9f)
                << b.name << " on " << p.name;
        }
}
