// The game's maps: each loads from the committed files without an error, saves to the same bytes
// (after decompression), holds the kinds of entity its purpose needs, admits a player at every
// start, sends every teleport to a destination and names every capture base; the map generator run
// again writes the committed bytes.
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <zlib.h>
#include "tests/fpsclient/fpsclienttesting.h"
#include "tests/common/scratchfolder.h"
#include "common/files.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/world/bodies.h"
#include "engine/world/maphooks.h"
#include "engine/world/octree.h"
#include "engine/world/placement.h"
#include "engine/model/mapmodels.h"
#include "engine/model/model.h"

struct gamemapfile { const char *path; bool (*build)(); const char *purpose; const char *settings; };
extern const gamemapfile gamemapfiles[];
bool writegamemap(const gamemapfile &m);
bool writemapcycle();

namespace {

std::string unzipped(const std::string &path)
{
    gzFile f = gzopen(path.c_str(), "rb");
    if(!f) return "<missing " + path + ">";
    std::string out;
    char buf[65536];
    for(int n; (n = gzread(f, buf, sizeof(buf))) > 0;) out.append(buf, n);
    gzclose(f);
    return out;
}
std::string readall(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if(!f) return "<missing " + path + ">";
    std::string out;
    char buf[65536];
    for(size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) out.append(buf, n);
    fclose(f);
    return out;
}

enum { kteleport = 19, kteledest = 20, kmonster = 21, kjumppad = 23, kbase = 24, krespawn = 25, kbox = 26,
       kbarrel = 27, kplatform = 28, kelevator = 29, kflag = 30 };

struct gamemaps : clienttest
{
    scratchfolder home;
    void SetUp() override
    {
        clienttest::SetUp();
        installplacementhook();
        savebak = 0;
        addsearchfolder(QM_SOURCE_DIR);
        ASSERT_TRUE(usehomefolder(home.path.c_str()));
    }
    void TearDown() override
    {
        emptyworld();
        usehomefolder("");
        clearsearchfolders();
        clienttest::TearDown();
    }
    static std::map<int, int> kinds()
    {
        std::map<int, int> n;
        for(worldentity *e : ::entitylist()) if(e) n[e->type]++;
        return n;
    }
    static int count(int type, int attrib, int value)
    {
        int n = 0;
        for(worldentity *e : ::entitylist())
        {
            if(!e || e->type != type) continue;
            int a[3] = {e->attrib1, e->attrib2, e->attrib3};
            if(a[attrib - 1] == value) n++;
        }
        return n;
    }
};

TEST_F(gamemaps, eachmaploadssavesthesameandholdsitskinds)
{
    struct { const char *map; std::vector<std::pair<int, int>> atleast; } cases[] =
    {
        // the arena: eight starts, every item, a teleport each way, a jump pad, lights
        {"base/metl4", {{entplayerstart, 8}, {entlight, 2}, {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1},
                        {16, 1}, {17, 1}, {18, 1}, {kteleport, 2}, {kteledest, 2}, {kjumppad, 1}}},
        // the team map: team starts, two flags, capture bases
        {"base/twinforts", {{entplayerstart, 8}, {kflag, 2}, {kbase, 2}, {entlight, 1}}},
        // the single-player map: monsters, respawn points, the movables and the exit
        {"base/outpost", {{entplayerstart, 1}, {kmonster, 4}, {krespawn, 2}, {kbox, 1}, {kbarrel, 1}, {kplatform, 1},
                          {kelevator, 1}, {kteleport, 1}, {kteledest, 1}, {entmapmodel, 1}}},
        {"base/faceoff", {{entplayerstart, 2}}},
        {"modeltest/showcase", {{entplayerstart, 1}, {entmapmodel, 20}}},
    };
    for(auto &c : cases)
    {
        clearconsolelines();
        ASSERT_TRUE(readmapfile(c.map, nullptr)) << c.map;
        // (headless, the renderer's settings commands are unknown: those lines are not the map's fault)
        for(int i = 0; i < consolelines.count; i++)
            if(strncmp(consolelines[i].text, "unknown command:", 16))
                EXPECT_FALSE(consolelines[i].kind & (linekinderror | linekindwarning)) << c.map << ": " << consolelines[i].text;
        std::map<int, int> n = kinds();
        for(auto &k : c.atleast) EXPECT_GE(n[k.first], k.second) << c.map << " kind " << k.first;
        ASSERT_TRUE(writemapfile(c.map, false)) << c.map;
        std::string saved = unzipped(home / (std::string("packages/") + c.map + ".ogz"));
        std::string committed = unzipped(std::string(QM_SOURCE_DIR) + "/packages/" + c.map + ".ogz");
        size_t at = 0;
        while(at < saved.size() && at < committed.size() && saved[at] == committed[at]) at++;
        EXPECT_TRUE(saved == committed) << c.map << " saves differently from byte " << at << " of " << committed.size() << " (" << saved.size() << " saved)";
    }
    // what each purpose needs beyond kinds
    ASSERT_TRUE(readmapfile("base/metl4", nullptr));
    float pool[3] = {448, 320, 240};
    EXPECT_EQ(materialat(pool), matwater) << "the arena's pool";
    ASSERT_TRUE(readmapfile("base/twinforts", nullptr));
    EXPECT_GE(count(entplayerstart, 2, 1), 4) << "good starts";
    EXPECT_GE(count(entplayerstart, 2, 2), 4) << "evil starts";
    EXPECT_GE(count(entplayerstart, 2, 0), 1) << "untagged starts for the free modes";
    EXPECT_EQ(count(kflag, 2, 1), 1);
    EXPECT_EQ(count(kflag, 2, 2), 1);
    ASSERT_TRUE(readmapfile("base/outpost", nullptr));
    EXPECT_EQ(count(entmapmodel, 3, 29), 1) << "the exit";
    int tagged = 0;
    for(worldentity *e : ::entitylist()) if(e && e->type == kmonster && e->attrib3) tagged++;
    EXPECT_GE(tagged, 4) << "tagged monsters";
}

TEST_F(gamemaps, startsadmitplayersteleportsarriveandbasesarenamed)
{
    for(const char *map : {"base/metl4", "base/twinforts", "base/outpost", "base/faceoff"})
    {
        ASSERT_TRUE(readmapfile(map, nullptr)) << map;
        // the map's start put the local player on one of the starts: out of the way
        cl->localactor->pos = fvec3(-1000, -1000, -1000);
        for(worldentity *e : ::entitylist())
        {
            if(!e) continue;
            if(e->type == entplayerstart)
            {
                physbody b;
                EXPECT_TRUE(maphook.placebody(&b, e->position, e->attrib1, true, true)) << map << " start at " << e->position.x << " " << e->position.y;
                // the body fits where the start stands, its eye at eye height above it
                EXPECT_EQ(b.pos, e->position + fvec3(0, 0, b.eyelevel)) << map << " start at " << e->position.x << " " << e->position.y;
            }
            if(e->type == kteleport) EXPECT_EQ(count(kteledest, 2, e->attrib1), 1) << map << " teleport tag " << e->attrib1;
            if(e->type == kbase)
            {
                fixedstring alias;
                fixedformat(alias, "base_%d", e->attrib2);
                EXPECT_STRNE(aliasvalue(alias.text), "") << map << " " << alias.text;
            }
        }
    }
}

TEST_F(gamemaps, asecondgeneratorrunwritesthecommittedbytes)
{
    makefolder((home / "data").c_str());
    for(const gamemapfile *m = gamemapfiles; m->path; m++)
    {
        ASSERT_TRUE(writegamemap(*m)) << m->path;
        std::string file = std::string("packages/") + m->path;
        EXPECT_TRUE(readall(home / (file + ".ogz")) == readall(std::string(QM_SOURCE_DIR) + "/" + file + ".ogz")) << m->path;
        EXPECT_EQ(readall(home / (file + ".cfg")), readall(std::string(QM_SOURCE_DIR) + "/" + file + ".cfg")) << m->path;
    }
    ASSERT_TRUE(writemapcycle());
    EXPECT_EQ(readall(home / "data/game_fps.cfg"), readall(std::string(QM_SOURCE_DIR) + "/data/game_fps.cfg"));
}

// the map cycle visits every playable map and comes back
TEST_F(gamemaps, themapcyclegoesroundthemaps)
{
    ASSERT_TRUE(runscriptfile("data/game_fps.cfg"));
    std::string at = "metl4";
    std::set<std::string> seen;
    for(int i = 0; i < 5 && !seen.count(at); i++)
    {
        seen.insert(at);
        at = aliasvalue(("nextmap_" + at).c_str());
    }
    EXPECT_EQ(at, "metl4");
    EXPECT_TRUE(seen.count("twinforts") && seen.count("faceoff"));
    EXPECT_STREQ(aliasvalue("nextmap_outpost"), "metl4");
    EXPECT_STRNE(aliasvalue("nextmap_ctf_twinforts"), "");
    EXPECT_STRNE(aliasvalue("nextmap_capture_twinforts"), "");
}

}

namespace {

// the single-player map in its mode: a sleeping monster per monster entity, a movable object per
// box, barrel, platform and elevator, each with its map model
TEST_F(gamemaps, thesingleplayermapwakesitsmonstersandmovables)
{
    cl->activemode = cl->pendingmode = modesp;
    clearconsolelines();
    ASSERT_TRUE(readmapfile("base/outpost", nullptr));
    for(int i = 0; i < consolelines.count; i++)
        if(strncmp(consolelines[i].text, "unknown command:", 16))
            EXPECT_FALSE(consolelines[i].kind & (linekinderror | linekindwarning)) << consolelines[i].text;
    EXPECT_FALSE(printed("could not load"));
    int monsters = 0, movables = 0;
    for(worldentity *e : ::entitylist())
    {
        if(!e) continue;
        if(e->type == kmonster) monsters++;
        if(e->type >= kbox && e->type <= kelevator)
        {
            movables++;
            ASSERT_NE(mapmodelat(e->attrib2), nullptr) << "kind " << e->type;
            EXPECT_NE(acquiremodel(mapmodelat(e->attrib2)->name), nullptr) << "kind " << e->type;
        }
    }
    EXPECT_EQ(cl->monsters.monsters.count, monsters);
    EXPECT_EQ(cl->movables.movables.count, movables);
    freeallmodels();
}

}
