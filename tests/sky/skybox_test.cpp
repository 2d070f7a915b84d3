#include <gtest/gtest.h>
#include <cstdlib>
#include "programrun.h"
#include "tests/support/screenshots.h"

namespace
{
const std::string program = QM_SKY_PROGRAM;
const std::string source = QM_SOURCE_DIR;

// the faces of the start map's sky box (tools/genskybox.py), drawn full-bright
const rgb red = { 200, 40, 40 }, green = { 40, 200, 40 }, blue = { 40, 40, 200 }, yellow = { 200, 200, 40 },
          cyan = { 40, 200, 200 };

// shots from above the world (outside it every face is drawn): one per direction (yaw, pitch)
shotrun lookaround(const std::string &tag, const std::vector<std::string> &args, const std::string &setup,
                   const std::vector<std::pair<float, float>> &dirs)
{
    std::string script = "hidehud 1; sleep 500 [cloudlayer \"\"; " + setup + "]; ";
    std::vector<std::string> names;
    for(size_t i = 0; i < dirs.size(); i++)
    {
        std::string name = "dir" + std::to_string(i), at = std::to_string(700 + 400 * i);
        names.push_back(name);
        script += "sleep " + at + " [placecamera 512 512 1400 " + std::to_string(dirs[i].first) + " " +
                  std::to_string(dirs[i].second) + "; sleep 250 [screenshot " + name + ".bmp]]; ";
    }
    script += "sleep " + std::to_string(700 + 400 * dirs.size()) + " [quit]";
    return runforshots(program, args, makescratchfolder(tag.c_str()), source, script, names);
}

// the share of the face's colour in the middle of the view
float share(const screenshot &s, const rgb &c)
{
    return s.share(s.width / 4, s.height / 4, s.width * 3 / 4, s.height * 3 / 4, [&](const rgb &p) { return nearcolour(p, c, 30); });
}
}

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
        for(size_t i = 0; i < dirs.size(); i++)
            EXPECT_GT(share(run.shots[i], expected[i]), 0.8f) << path << " direction " << i;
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
    EXPECT_NE(missing.output.find("could not load sky texture packages/skyboxes/missing_lf"), std::string::npos) << missing.output;
    EXPECT_NE(missing.output.find("could not load sky texture packages/skyboxes/missing_up"), std::string::npos) << missing.output;
    EXPECT_LT(share(missing.shots[0], red), 0.05f);
}

// glare 1 on the GLSL path builds a 256x256 target (glaresize 8) whose texture the overlay adds;
// glaresize 9 rebuilds it at 512
TEST(rendertarget, glare_target_sizes)
{
    shotrun run = runforshots(program, { "-w640", "-f1" }, makescratchfolder("glare"), source,
                              "hidehud 1; sleep 400 [glare 1; placecamera 512 512 1400 90 0]; sleep 900 [glaretarget; glaresize 9]; "
                              "sleep 1400 [glaretarget; screenshot glare.bmp]; sleep 1700 [quit]", { "glare" });
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("glare target 256 256 texture yes"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("glare target 512 512 texture yes"), std::string::npos) << run.output;
    // the sky glows in the glare pass: the green face comes out lighter than drawn
    ASSERT_EQ(run.shots.size(), 1u);
    rgb c = run.shots[0].at(320, 300);
    EXPECT_GT(c.g, green.g + 20) << c.r << " " << c.g << " " << c.b;
}

// an envmap entity: recalc captures its map ("generating environment maps...") and the view afterwards
// is the one before, on both paths
TEST(envmaps, recalc_captures_the_entity)
{
    for(const char *path : { "-f0", "-f1" })
    {
        shotrun run = runforshots(program, { "-w640", path }, makescratchfolder((std::string("envmap") + path).c_str()), source,
                                  "hidehud 1; sleep 500 [placecamera 400 400 300 45 0]; sleep 800 [screenshot before.bmp]; "
                                  "sleep 1000 [addenvmap 400 400 300 0 2; recalc; placecamera 400 400 300 45 0]; "
                                  "sleep 1800 [screenshot after.bmp]; sleep 2100 [quit]", { "before", "after" });
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_EQ(run.shots.size(), 2u) << run.output;
        EXPECT_NE(run.output.find("generating environment maps..."), std::string::npos) << path << run.output;
        EXPECT_LT(run.shots[0].difference(run.shots[1]), 2) << path;
    }
}
