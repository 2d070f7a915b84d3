// Skeletal models drawn by the real program under Xvfb: two generated md5 columns stand as map
// models in front of the player start, one in its bind pose and one whose animation bends its top
// bone sideways. On the fixed-function, assembly and GLSL paths the bent column's top leaves its
// base's line while the straight one stays upright, and CPU or GPU skinning with matrices or dual
// quaternions give the same picture, switched while the models are in view, in the view and in the
// glare pass.
#include <gtest/gtest.h>
#include "tests/support/programrun.h"
#include "tests/support/screenshots.h"
#include "common/files.h"
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"
#include "tools/md5writer.h"
#include <cstdlib>

namespace
{
const std::string program = QM_FRAME_PROGRAM;
const std::string source = QM_SOURCE_DIR;

// the crate skin's wood (150, 104, 58), lit or in shade: red over blue, or near black
bool wood(const rgb &c) { return (c.r > c.b + 8 && c.r >= c.g) || c.r + c.g + c.b < 60; }

bool writetext(const std::string &path, const std::string &text)
{
    FILE *f = fopen(path.c_str(), "wb");
    if(!f) return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    return fclose(f) == 0 && ok;
}

// a world with the player start looking along +x at map models 0 (left) and 1 (right)
std::string writecolumnworld(const char *tag)
{
    std::string home = makescratchfolder(tag);
    usehomefolder(home.c_str());
    freshworld(10, true, "");
    entitylist().append(newentity(false, fvec3(470, 512, 512), entplayerstart, 90, 0, 0, 0));
    entitylist().append(newentity(false, fvec3(520, 500, 512), entmapmodel, 0, 0, 0, 0));
    entitylist().append(newentity(false, fvec3(520, 524, 512), entmapmodel, 0, 1, 0, 0));
    bool ok = writemapfile("base/columnworld", false);
    resetworldstate();
    usehomefolder("");
    if(!ok || !writetext(home + "/packages/base/columnworld.cfg", "mapmodelreset\nmmodel straight\nmmodel bent\n")) return "";
    // the column at twice its size (24 units tall) in the crate's skin; the bent one's animation is
    // one frame with the top bone turned by 70 degrees
    md5column c = md5bendcolumn(70, "skin.png");
    for(const char *name : { "straight", "bent" })
    {
        std::string folder = home + "/packages/models/" + name;
        if(system(("mkdir -p " + folder + " && cp " + source + "/packages/models/crate/skin.png " + folder).c_str()) != 0)
            return "";
        if(!writetext(folder + "/" + name + ".md5mesh", writemd5mesh(c.joints, c.meshes)) ||
           !writetext(folder + "/md5.cfg", "mdlscale 200\n"))
            return "";
    }
    md5animsource bent = c.anim;
    bent.frames.erase(bent.frames.begin());
    if(!writetext(home + "/packages/models/bent/bent.md5anim", writemd5anim(bent))) return "";
    return home;
}

// black, as models and the world draw into the glare target
bool black(const rgb &c) { return c.r + c.g + c.b < 40; }

// the mean column of the pixels of a kind (wood unless told) in rows y0..y1 of columns x0..x1; -1
// without any
float woodcentre(const screenshot &s, int x0, int x1, int y0, int y1, bool (*kind)(const rgb &) = wood)
{
    double sum = 0;
    int n = 0;
    for(int y = y0; y < y1; y++)
        for(int x = x0; x < x1; x++)
            if(kind(s.at(x, y)))
            {
                sum += x;
                n++;
            }
    return n ? float(sum / n) : -1;
}
// pixels above the horizon (sky behind) where one shot shows a column and the other does not
int silhouettedifference(const screenshot &a, const screenshot &b)
{
    int n = 0;
    for(int y = 150; y < 245; y++)
        for(int x = 180; x < 500; x++)
            if(wood(a.at(x, y)) != wood(b.at(x, y))) n++;
    return n;
}
} // namespace

TEST(md5view, bent_column_bends_alike_on_every_path_and_skinning)
{
    struct
    {
        const char *tag, *path;
        bool hideglsl;
    } paths[] = { { "md5f0", "-f0", false }, { "md5f2", "-f1", false }, { "md5f1", "-f1", true } };
    for(auto &p : paths)
    {
        std::string home = writecolumnworld(p.tag);
        ASSERT_FALSE(home.empty());
        std::vector<std::pair<std::string, std::string>> env;
        if(p.hideglsl) env.push_back({ "QM_TEST_HIDEGLSL", "1" });
        shotrun r = runforshots(
            program, { "-w640", p.path }, home, source,
            "hidehud 1; map columnworld; " +
                insequence({ { 1500, "screenshot gm.bmp" },
                             { 100, "matskel 0" },
                             { 200, "screenshot gq.bmp" },
                             { 100, "gpuskel 0; matskel 1" },
                             { 200, "screenshot cm.bmp" },
                             { 100, "matskel 0" },
                             { 200, "screenshot cq.bmp" },
                             { 100, "gpuskel 1; matskel 1; glare 1; blurglare 0; debugglare 1; skybox skyboxes/quill" },
                             { 500, "screenshot glm.bmp" },
                             { 100, "matskel 0" },
                             { 400, "screenshot glq.bmp" },
                             { 100, "gpuskel 0" },
                             { 400, "screenshot glc.bmp" },
                             { 300, "quit" } }),
            { "gm", "gq", "cm", "cq", "glm", "glq", "glc" }, env);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_EQ(r.shots.size(), 7u) << r.output;
        EXPECT_EQ(r.output.find("could not load"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("ERROR"), std::string::npos) << r.output;
        const screenshot &s = r.shots[0];
        ASSERT_EQ(s.width, 640) << r.output;
        // the straight column (on the screen's left) keeps its top over its lower part; the bent one's
        // top swings to the right of it (rows above the horizon, where the sky is behind)
        float straighttop = woodcentre(s, 200, 320, 200, 212), straightbase = woodcentre(s, 200, 320, 230, 245);
        float benttop = woodcentre(s, 330, 480, 200, 212), bentbase = woodcentre(s, 330, 480, 230, 245);
        ASSERT_GT(straighttop, 0) << p.tag;
        ASSERT_GT(straightbase, 0) << p.tag;
        ASSERT_GT(benttop, 0) << p.tag;
        ASSERT_GT(bentbase, 0) << p.tag;
        EXPECT_LT(fabsf(straighttop - straightbase), 3) << p.tag;
        EXPECT_GT(benttop - bentbase, 12) << p.tag << " top " << benttop << " base " << bentbase;
        // GPU or CPU: one shape within a few edge pixels (the light of the instances settles over
        // time, so the shapes are compared); matrices and dual quaternions differ only where the
        // half-and-half ring at the bend keeps more of its width with dual quaternions
        EXPECT_LT(silhouettedifference(r.shots[0], r.shots[2]), 20) << p.tag;
        EXPECT_LT(silhouettedifference(r.shots[1], r.shots[3]), 20) << p.tag;
        EXPECT_LT(silhouettedifference(r.shots[0], r.shots[1]), 200) << p.tag;
        // in the glare pass (its target shown in the view's top-left corner at 3/8 size, the sky box
        // glowing behind) both columns hide the glow as black shapes, the bent one bent on the GPU
        // with matrices and dual quaternions as on the CPU (the fixed-function path has no glare)
        if(std::string(p.path) == "-f0") continue;
        const screenshot &glm = r.shots[4], &glq = r.shots[5], &glc = r.shots[6];
        for(const screenshot *g : { &glm, &glq, &glc })
        {
            float straight = woodcentre(*g, 75, 120, 70, 90, black), benttop = woodcentre(*g, 125, 175, 76, 81, black),
                  bentbase = woodcentre(*g, 125, 175, 86, 91, black);
            EXPECT_GT(straight, 0) << p.tag << " " << (g - &glm);
            EXPECT_GT(bentbase, 0) << p.tag << " " << (g - &glm);
            EXPECT_GT(benttop - bentbase, 4) << p.tag << " " << (g - &glm) << " top " << benttop << " base " << bentbase;
            int n = 0;
            for(int y = 60; y < 92; y++)
                for(int x = 60; x < 200; x++)
                    if(black(g->at(x, y)) != black(glc.at(x, y))) n++;
            EXPECT_LT(n, 30) << p.tag << " " << (g - &glm);
        }
    }
}
