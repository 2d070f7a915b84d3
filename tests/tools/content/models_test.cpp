// Every model the game names loads through acquiremodel without a console line; players and
// monsters resolve every standard animation to frames inside them and carry their tags; the model
// writers refuse what the readers would reject.
#include <gtest/gtest.h>
#include <cstring>
#include <ftw.h>
#include <string>
#include <vector>
#include "tests/tools/content/gamemodels.h"
#include "tools/modelwriters.h"
#include "common/files.h"
#include "engine/core/console.h"
#include "engine/model/animation.h"
#include "engine/model/animmodel.h"
#include "engine/model/mapmodels.h"
#include "engine/model/md3.h"
#include "engine/model/model.h"

namespace
{

// nftw takes a plain function pointer, so its callback can capture nothing and needs a list with
// static storage to push into. The test swaps the list out after the walk, which leaves it empty
// for the next use.
std::vector<std::string> &md2files()
{
    static std::vector<std::string> f;
    return f;
}

// Gives each test an empty console and the source tree on the search path, then frees the models
// it acquired, so no test sees lines or models left by the one before.
struct gamemodels : ::testing::Test
{
    void SetUp() override
    {
        clearconsolelines();
        // (the model library's slots are filled as the program starts; filling them again here would
        // chain the world reset's model step onto itself behind the editor's)
        addsearchfolder(QM_SOURCE_DIR);
    }
    void TearDown() override
    {
        freeallmodels();
        clearsearchfolders();
        clearconsolelines();
    }
    // Joins the console lines, one per row, for a failure message. The assertion macros evaluate
    // it only when the expectation fails.
    static std::string printedlines()
    {
        std::string all;
        for(int i = 0; i < consolelines.count; i++) all += std::string(consolelines[i].text) + "\n";
        return all;
    }
};

TEST_F(gamemodels, everynamedmodelloadswithoutawarning)
{
    for(const std::string &name : gamemodelnames())
    {
        // Cleared for each name, so that the count below belongs to this model alone. Otherwise
        // one warning would fail every name after it.
        clearconsolelines();
        model *m = acquiremodel(name.c_str());
        EXPECT_NE(m, nullptr) << name;
        EXPECT_EQ(consolelines.count, 0) << name << ":\n" << printedlines();
    }
}

// the frames an animation number plays on a model's first part, by its table or the md2 built-in one
static bool animationframes(animmodel *m, int anim, int &first, int &count)
{
    // Only part 0 is looked at. The caller has to make sure that it exists and has meshes, as the
    // test below asserts first.
    animmodel::part *p = m->parts[0];
    // A table entry wins over the built-in frames. A null table or an entry without variants falls
    // through to them.
    if(p->anims[0] && p->anims[0][anim].count)
    {
        // The caller gets the first variant's range, but the loop checks every variant. The end is
        // exclusive: in a model of 3 frames, 1 frame from 2 ends at 3 and passes, while 2 frames
        // from 2 end at 4 and fail.
        const animvariant &v = p->anims[0][anim][0];
        first = v.firstframe;
        count = v.framecount;
        for(int i = 0; i < p->anims[0][anim].count; i++)
            if(p->anims[0][anim][i].firstframe + p->anims[0][anim][i].framecount > p->meshes->framecount()) return false;
        return true;
    }
    // Other formats have nothing built in, so an animation absent from their table fails here with
    // first and count untouched.
    if(m->formatcode() != 1) return false;
    // Each of the seeds 0, 1 and 2 has to give a range inside the frames. On success the caller
    // gets the range of seed 2.
    for(uint32_t seed = 0; seed < 3; seed++)
    {
        animselection s;
        p->fallbackanim(s, anim, seed, nullptr);
        if(s.firstframe + s.framecount > p->meshes->framecount()) return false;
        first = s.firstframe;
        count = s.framecount;
    }
    return true;
}

TEST_F(gamemodels, playersandmonstersplayeverystandardanimation)
{
    // The names come from the game's own player and monster tables, so a row added there is tested
    // without a change here. A name listed twice is just checked twice.
    monsterdef table[monsterkinds];
    defaultmonstertable(table);
    std::vector<std::string> bodies;
    for(const playermodeldef &row : playermodeltable)
        for(const char *n : { row.folder, row.bluemodel, row.redmodel }) bodies.push_back(n);
    for(int k = 0; k < monsterkinds; k++) bodies.push_back(table[k].model.text);
    // The standard animations are the numbers 0 to 17 inclusive. Checking the label stops the test
    // if the numbering shifts, rather than letting it cover the wrong range.
    int lose = 17;
    ASSERT_STREQ(animationlabels[lose], "lose");
    for(const std::string &name : bodies)
    {
        // A dynamic_cast of null is null, so the one assertion below catches both a model that
        // failed to load and one that is not an animmodel.
        animmodel *m = dynamic_cast<animmodel *>(acquiremodel(name.c_str()));
        ASSERT_NE(m, nullptr) << name;
        ASSERT_GT(m->parts.count, 0) << name;
        ASSERT_NE(m->parts[0]->meshes, nullptr) << name;
        for(int a = 0; a <= lose; a++)
        {
            // Values that fail both range expectations below if animationframes returns without
            // setting them.
            int first = -1, count = 0;
            EXPECT_TRUE(animationframes(m, a, first, count)) << name << " " << animationlabels[a];
            EXPECT_GE(first, 0) << name << " " << animationlabels[a];
            EXPECT_GT(count, 0) << name << " " << animationlabels[a];
        }
    }
    // the ogro family plays the built-in md2 frames: all 198 of them are there
    for(const char *name : { "monster/ogro", "monster/ogro/blue", "monster/ogro/red", "monster/ogro/vwep" })
    {
        animmodel *m = dynamic_cast<animmodel *>(acquiremodel(name));
        ASSERT_NE(m, nullptr) << name;
        // Format code 1 is also what lets animationframes turn to the built-in frames for these
        // models.
        EXPECT_EQ(m->formatcode(), 1) << name;
        EXPECT_GE(m->parts[0]->meshes->framecount(), 198) << name;
    }
    // the view weapons have their own two animations
    for(const char *name : { "hudguns/shotg", "hudguns/rocket/blue", "hudguns/fist/red" })
    {
        animmodel *m = dynamic_cast<animmodel *>(acquiremodel(name));
        ASSERT_NE(m, nullptr) << name;
        // These two numbers follow directly after "lose" at 17, so the loop over the standard
        // animations never reaches them.
        for(int a : { 18, 19 })
        {
            ASSERT_NE(m->parts[0]->anims[0], nullptr) << name;
            EXPECT_GT(m->parts[0]->anims[0][a].count, 0) << name << " " << animationlabels[a];
        }
    }
}

TEST_F(gamemodels, playersandarmedmonsterscarrytheirtags)
{
    struct
    {
        const char *model;
        std::vector<const char *> tags;
    } cases[] = {
        { "mrfixit", { "tag_weapon", "tag_powerup", "tag_shield" } },
        { "mrfixit/blue", { "tag_weapon", "tag_powerup", "tag_shield" } },
        { "mrfixit/red", { "tag_weapon", "tag_powerup", "tag_shield" } },
        { "ironsnout", { "tag_weapon", "tag_powerup", "tag_shield" } },
        { "ironsnout/blue", { "tag_weapon", "tag_powerup", "tag_shield" } },
        { "ironsnout/red", { "tag_weapon", "tag_powerup", "tag_shield" } },
        { "monster/rat", { "tag_weapon" } },
        { "monster/slith", { "tag_weapon" } },
        { "monster/bauul", { "tag_weapon" } },
        { "monster/knight", { "tag_weapon" } },
        { "monster/goblin", { "tag_weapon" } },
    };
    for(auto &c : cases)
    {
        animmodel *m = dynamic_cast<animmodel *>(acquiremodel(c.model));
        ASSERT_NE(m, nullptr) << c.model;
        for(const char *tag : c.tags) EXPECT_GE(m->parts[0]->meshes->tagindex(tag), 0) << c.model << " " << tag;
    }
}

// Builds a sound source for each format, then damages a copy in one way per case and expects the
// check to name exactly that fault. The undamaged md3 goes on to the real reader at the end.
TEST(modelwriters, refusewhatthereaderswouldreject)
{
    rig one;
    one.bones.push_back({ -1, v3() });
    mesh box;
    addbox(box, placed(0, 0, v3()), v3(4, 4, 4));
    // Two frames, so that the case which drops a vertex from frame 1 still has frame 0 to differ
    // from.
    md2source good = buildmd2(box, one, std::vector<pose>(2, pose(1)));
    std::string why;
    // The sound source has to pass first, or the refusals below would prove nothing about the
    // damage.
    ASSERT_TRUE(checkmd2(good, why)) << why;
    struct
    {
        const char *fault;
        std::function<void(md2source &)> damage;
    } md2cases[] = {
        { "no frames", [](md2source &s) { s.frames.clear(); } },
        { "frames with different vertex counts", [](md2source &s) { s.frames[1].verts.pop_back(); } },
        { "a reference past the frame vertices", [](md2source &s) { s.commands[0].refs[1].index = 8; } },
        { "a normal index past the table", [](md2source &s) { s.frames[0].verts[0].normal = 200; } },
        { "a command of fewer than three references", [](md2source &s) { s.commands[0].refs.resize(2); } },
    };
    for(auto &c : md2cases)
    {
        // A fresh copy each time keeps the faults from adding up, so the message can only come
        // from this case's damage.
        md2source bad = good;
        c.damage(bad);
        EXPECT_FALSE(checkmd2(bad, why)) << c.fault;
        // The string is shared by all cases. As each expects a different text, a refusal that left
        // the last message in place would fail here.
        EXPECT_EQ(why, c.fault);
    }

    tagsource tag = { "tag_weapon", 0, translation(v3(1, 2, 3)) };
    md3source md3 = buildmd3({ box }, one, std::vector<pose>(3, pose(1)), { tag });
    ASSERT_TRUE(checkmd3(md3, why)) << why;
    struct
    {
        const char *fault;
        std::function<void(md3source &)> damage;
    } md3cases[] = {
        { "no frames", [](md3source &s) { s.frames = 0; } },
        { "a tag missing in a frame", [](md3source &s) { s.tags.pop_back(); } },
        { "a tag without a name that fits", [](md3source &s) { s.tags[0].name = ""; } },
        { "a triangle past the surface's vertices", [](md3source &s) { s.surfaces[0].tris[4] = 9999; } },
        { "a surface whose frames lack vertices", [](md3source &s) { s.surfaces[0].verts.pop_back(); } },
    };
    for(auto &c : md3cases)
    {
        md3source bad = md3;
        c.damage(bad);
        EXPECT_FALSE(checkmd3(bad, why)) << c.fault;
        EXPECT_EQ(why, c.fault);
    }

    // frame ranges: inside, ending on the last frame, and past it
    EXPECT_TRUE(checkanims({ { "idle", 0, 3, 10 }, { "pain", 2, 1, 10 } }, 3, why)) << why;
    EXPECT_FALSE(checkanims({ { "pain", 2, 2, 10 } }, 3, why));
    EXPECT_EQ(why, "animation \"pain\" at 2+2 past 3 frames");
    // -1+1 is 0, which is not past 3 frames, so the end alone would not refuse this one: the start
    // has to be checked too.
    EXPECT_FALSE(checkanims({ { "idle", -1, 1, 10 } }, 3, why));
    // Likewise 0+0 lies inside the range, so an animation without frames needs a refusal of its
    // own.
    EXPECT_FALSE(checkanims({ { "idle", 0, 0, 10 } }, 3, why));

    // what the checks let through, the readers load
    std::vector<uint8_t> bytes = writemd3(md3);
    // The test owns this group. The checks on it are expectations rather than assertions, so a
    // failure still reaches the delete.
    vertmodel::vertmeshgroup *g = new md3::md3meshgroup;
    EXPECT_TRUE(parsemd3(g, bytes.data(), bytes.size(), "check"));
    EXPECT_EQ(g->framecount(), 3);
    EXPECT_GE(g->tagindex("tag_weapon"), 0);
    delete g;
}

// every shipped md2 file has all the sections of the format where a standard reader looks for them:
// a skin size and name, texture coordinates inside the skin, a triangle list over the frame
// vertices, the frames and the GL commands, in that order, the last ending the file
TEST(gamemd2files, everysectionisfilledandfound)
{
    std::vector<std::string> files;
    std::string root = std::string(QM_SOURCE_DIR) + "/packages/models";
    // Walks the whole tree without following symbolic links, holding at most 16 directories open.
    // A missing root leaves the list empty, which the minimum count below turns into a failure.
    nftw(
        root.c_str(),
        [](const char *p, const struct stat *, int kind, struct FTW *)
        {
            size_t n = strlen(p);
            // The length test keeps the pointer to the last four characters inside the path.
            if(kind == FTW_F && n > 4 && !strcmp(p + n - 4, ".md2")) md2files().push_back(p);
            return 0;
        },
        16, FTW_PHYS);
    files.swap(md2files());
    EXPECT_GE(files.size(), 50u);
    for(const std::string &f : files)
    {
        FILE *in = fopen(f.c_str(), "rb");
        ASSERT_NE(in, nullptr) << f;
        std::vector<uint8_t> b;
        uint8_t buf[65536];
        for(size_t n; (n = fread(buf, 1, sizeof(buf), in)) > 0;) b.insert(b.end(), buf, buf + n);
        fclose(in);
        // The header is 17 words of 4 bytes, 68 in all. This has to stop the test, since word()
        // reads up to that point without a check of its own.
        ASSERT_GE(b.size(), 68u) << f;
        auto word = [&](int i)
        {
            int32_t w;
            memcpy(&w, &b[4 * i], 4);
            return w;
        };
        // Takes a byte offset, where word() takes the index of a header word.
        auto half = [&](size_t at)
        {
            int16_t w;
            memcpy(&w, &b[at], 2);
            return int(w);
        };
        EXPECT_GT(word(md2skinwidth), 0) << f;
        EXPECT_GT(word(md2skinheight), 0) << f;
        EXPECT_GE(word(md2numskins), 1) << f;
        EXPECT_GT(word(md2numtexcoords), 0) << f;
        EXPECT_GT(word(md2numtriangles), 0) << f;
        // From here each section must start where the one before ends: 64 bytes per skin name, 4
        // per texture coordinate, 12 per triangle, the header's frame size per frame and 4 per
        // command word. With one skin the texture coordinates start at 68 + 64 = 132.
        EXPECT_EQ(word(md2ofsskins), 68) << f;
        EXPECT_EQ(word(md2ofstexcoords), word(md2ofsskins) + 64 * word(md2numskins)) << f;
        EXPECT_EQ(word(md2ofstriangles), word(md2ofstexcoords) + 4 * word(md2numtexcoords)) << f;
        EXPECT_EQ(word(md2ofsframes), word(md2ofstriangles) + 12 * word(md2numtriangles)) << f;
        EXPECT_EQ(word(md2ofsglcommands), word(md2ofsframes) + word(md2framesize) * word(md2numframes)) << f;
        EXPECT_EQ(word(md2ofsend), word(md2ofsglcommands) + 4 * word(md2numglcommands)) << f;
        ASSERT_EQ(size_t(word(md2ofsend)), b.size()) << f;
        EXPECT_NE(b[word(md2ofsskins)], 0) << f << ": the skin has a name";
        for(int i = 0; i < word(md2numtexcoords); i++)
        {
            // A coordinate is two 16-bit numbers, s and then t. The far edge counts as inside, so
            // s may equal the skin width.
            int s = half(word(md2ofstexcoords) + 4 * i), t = half(word(md2ofstexcoords) + 4 * i + 2);
            EXPECT_TRUE(s >= 0 && s <= word(md2skinwidth) && t >= 0 && t <= word(md2skinheight)) << f << " coordinate " << i;
        }
        for(int i = 0; i < word(md2numtriangles); i++)
            for(int k = 0; k < 3; k++)
            {
                // A triangle holds three vertex indices at bytes 0, 2 and 4, then three texture
                // coordinate indices at 6, 8 and 10. For triangle 2, which starts 24 bytes in, the
                // last index is at 24 + 6 + 4 = 34.
                size_t at = word(md2ofstriangles) + 12 * i;
                EXPECT_LT(half(at + 2 * k), word(md2numvertices)) << f << " triangle " << i;
                EXPECT_LT(half(at + 6 + 2 * k), word(md2numtexcoords)) << f << " triangle " << i;
            }
    }
}

} // namespace
