// The game's maps: each loads from the committed files without an error, saves to the same bytes
// (after decompression), holds the kinds of entity its purpose needs, admits a player at every
// start and a player of its own at each of enough starts for its modes, lets a body walk from every
// start to every place it promises, sends every teleport to a destination and names every capture
// base; the map generator run again writes the committed bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>
#include "tests/fps/client/fpsclienttesting.h"
#include "tests/support/scratchfolder.h"
#include "common/files.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/core/clocks.h"
#include "engine/world/bodies.h"
#include "engine/world/physics.h"
#include "engine/world/spawn.h"
#include "engine/world/lightmaps.h"
#include "engine/world/maphooks.h"
#include "engine/world/pvs.h"
#include "engine/world/octree.h"
#include "engine/world/placement.h"
#include "engine/world/raycast.h"
#include "engine/model/mapmodels.h"
#include "engine/model/model.h"
#include "tools/genmap.h"

namespace
{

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

enum
{
    kteleport = 19,
    kteledest = 20,
    kmonster = 21,
    kjumppad = 23,
    kbase = 24,
    krespawn = 25,
    kbox = 26,
    kbarrel = 27,
    kplatform = 28,
    kelevator = 29,
    kflag = 30
};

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
        for(worldentity *e : ::entitylist())
            if(e) n[e->type]++;
        return n;
    }
    static int count(int type, int attrib, int value)
    {
        int n = 0;
        for(worldentity *e : ::entitylist())
        {
            if(!e || e->type != type) continue;
            int a[3] = { e->attrib1, e->attrib2, e->attrib3 };
            if(a[attrib - 1] == value) n++;
        }
        return n;
    }
};

TEST_F(gamemaps, eachmaploadssavesthesameandholdsitskinds)
{
    struct
    {
        const char *map;
        std::vector<std::pair<int, int>> atleast;
    } cases[] = {
        // the arena: eight starts, every item, a teleport each way, a jump pad, lights
        { "base/metl4",
          { { entplayerstart, 8 },
            { entlight, 2 },
            { 8, 1 },
            { 9, 1 },
            { 10, 1 },
            { 11, 1 },
            { 12, 1 },
            { 13, 1 },
            { 14, 1 },
            { 15, 1 },
            { 16, 1 },
            { 17, 1 },
            { 18, 1 },
            { kteleport, 2 },
            { kteledest, 2 },
            { kjumppad, 1 } } },
        // the team map: team starts, two flags, capture bases
        { "base/twinforts", { { entplayerstart, 8 }, { kflag, 2 }, { kbase, 2 }, { entlight, 1 } } },
        // the single-player map: monsters, respawn points, the movables and the exit
        { "base/outpost",
          { { entplayerstart, 8 },
            { kmonster, 4 },
            { krespawn, 2 },
            { kbox, 1 },
            { kbarrel, 1 },
            { kplatform, 1 },
            { kelevator, 1 },
            { kteleport, 1 },
            { kteledest, 1 },
            { entmapmodel, 1 } } },
        { "base/faceoff", { { entplayerstart, 8 } } },
        { "modeltest/showcase", { { entplayerstart, 1 }, { entmapmodel, 20 } } },
    };
    for(auto &c : cases)
    {
        clearconsolelines();
        ASSERT_TRUE(readmapfile(c.map, nullptr)) << c.map;
        // (headless, the renderer's settings commands are unknown: those lines are not the map's fault)
        for(int i = 0; i < consolelines.count; i++)
            if(strncmp(consolelines[i].text, "unknown command:", 16))
            {
                EXPECT_FALSE(consolelines[i].kind & (linekinderror | linekindwarning)) << c.map << ": " << consolelines[i].text;
            }
        // baked by the generator: lightmap pages and a PVS, so that the map loads lit and culled
        EXPECT_GT(lightmappages.count, 0) << c.map;
        EXPECT_GT(viewcells.count, 0) << c.map;
        std::map<int, int> n = kinds();
        for(auto &k : c.atleast) EXPECT_GE(n[k.first], k.second) << c.map << " kind " << k.first;
        ASSERT_TRUE(writemapfile(c.map, false)) << c.map;
        std::string saved = unzipped(home / (std::string("packages/") + c.map + ".ogz"));
        std::string committed = unzipped(std::string(QM_SOURCE_DIR) + "/packages/" + c.map + ".ogz");
        size_t at = 0;
        while(at < saved.size() && at < committed.size() && saved[at] == committed[at]) at++;
        EXPECT_TRUE(saved == committed) << c.map << " saves differently from byte " << at << " of " << committed.size() << " ("
                                        << saved.size() << " saved)";
    }
    // what each purpose needs beyond kinds
    ASSERT_TRUE(readmapfile("base/metl4", nullptr));
    float pool[3] = { 448, 320, 240 };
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
    for(worldentity *e : ::entitylist())
        if(e && e->type == kmonster && e->attrib3) tagged++;
    EXPECT_GE(tagged, 4) << "tagged monsters";
}

TEST_F(gamemaps, startsadmitplayersteleportsarriveandbasesarenamed)
{
    for(const char *map : { "base/metl4", "base/twinforts", "base/outpost", "base/faceoff" })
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
                EXPECT_TRUE(maphook.placebody(&b, e->position, e->attrib1, true, true))
                    << map << " start at " << e->position.x << " " << e->position.y;
                // the body fits where the start stands, its eye at eye height above it
                EXPECT_EQ(b.pos, e->position + fvec3(0, 0, b.eyelevel))
                    << map << " start at " << e->position.x << " " << e->position.y;
            }
            if(e->type == kteleport) { EXPECT_EQ(count(kteledest, 2, e->attrib1), 1) << map << " teleport tag " << e->attrib1; }
            if(e->type == kbase)
            {
                fixedstring alias;
                fixedformat(alias, "base_%d", e->attrib2);
                EXPECT_STRNE(aliasvalue(alias.text), "") << map << " " << alias.text;
            }
        }
    }
}

// the slots a settings file defines: each "texture 0" (or "c") line starts one
int slotsdefinedby(const std::string &text)
{
    int n = 0;
    for(size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
    {
        if(!text.compare(at, 10, "texture 0 ") || !text.compare(at, 10, "texture c ")) n++;
        if(text.find('\n', at) == std::string::npos) break;
    }
    return n;
}
void collectslots(const octcube *cells, std::set<int> &slots)
{
    for(int i = 0; i < 8; i++)
    {
        if(cells[i].children) collectslots(cells[i].children, slots);
        else if(!iscellempty(cells[i]))
            for(int o = 0; o < 6; o++) slots.insert(cells[i].texture[o]);
    }
}

// each playable map dresses its rooms: its faces name slots beyond the default settings' eight, every
// one of them defined by the default settings and the map's own, and the floors under the places a
// player walks to are not all one texture, so that the rooms tell apart
TEST_F(gamemaps, eachmapsroomswearslotsitdefines)
{
    int defaults = slotsdefinedby(readall(std::string(QM_SOURCE_DIR) + "/data/default_map_settings.cfg"));
    ASSERT_EQ(defaults, 8);
    for(const char *map : { "base/metl4", "base/twinforts", "base/outpost", "base/faceoff" })
    {
        ASSERT_TRUE(readmapfile(map, nullptr)) << map;
        int defined = defaults + slotsdefinedby(readall(std::string(QM_SOURCE_DIR) + "/packages/" + map + ".cfg"));
        std::set<int> slots, floors;
        collectslots(octroot, slots);
        ASSERT_FALSE(slots.empty()) << map;
        EXPECT_LT(*slots.rbegin(), defined) << map << ": a face names a slot its settings never define";
        EXPECT_GE(std::count_if(slots.begin(), slots.end(), [&](int s) { return s >= defaults; }), 3) << map;
        int places = 0;
        for(const mapplace *p = mapplaces; p->map; p++)
            if(!strcmp(p->map, map))
            {
                places++;
                floors.insert(findcube(int(p->x), int(p->y), int(p->z) - 1, 0).texture[5]);
            }
        if(places > 2) { EXPECT_GE(floors.size(), 2u) << map << ": every room's floor wears one texture"; }
    }
}

// players spawning one after another each get a start of their own while one is free: eight on
// every map of the free modes, four for each team of the team map
TEST_F(gamemaps, eachplayerspawnsatastartofitsown)
{
    struct
    {
        const char *map;
        int tag, players;
    } cases[] = {
        { "base/metl4", 0, 8 },     { "base/twinforts", 0, 8 }, { "base/twinforts", 1, 4 },
        { "base/twinforts", 2, 4 }, { "base/outpost", 0, 8 },   { "base/faceoff", 0, 8 },
    };
    for(auto &c : cases)
    {
        ASSERT_TRUE(readmapfile(c.map, nullptr)) << c.map;
        cl->localactor->pos = fvec3(-1000, -1000, -1000);
        std::vector<fpsactor *> players;
        std::set<int> used;
        for(int i = 0; i < c.players; i++)
        {
            fpsactor *p = new fpsactor;
            int start = choosespawnpoint(p, -1, c.tag);
            ASSERT_TRUE(::entitylist().inrange(start)) << c.map;
            EXPECT_EQ(::entitylist()[start]->attrib2, c.tag) << c.map;
            EXPECT_TRUE(used.insert(start).second) << c.map << " tag " << c.tag << ": player " << i << " shares start " << start;
            EXPECT_FALSE(printed("can't find entity spawn spot")) << c.map;
            // the body now stands there for the next one's choice
            gridlinkdynent(p);
            players.push_back(p);
        }
        for(fpsactor *p : players) delete p;
        invalidatedynents();
    }
}

// every start of every shipped map looks into its room: the first view of a player who spawns there
// is not a wall at arm's length. From the eye along the start's yaw the view reaches at least
// three cubes before anything solid stops it.
TEST_F(gamemaps, eachstartlooksintoitsroom)
{
    const float reach = 96;
    std::vector<const char *> maps;
    for(const gamemapfile *m = gamemapfiles; m->path; m++) maps.push_back(m->path);
    maps.push_back("base/rpg_01");
    for(const char *map : maps)
    {
        ASSERT_TRUE(readmapfile(map, nullptr)) << map;
        int starts = 0;
        for(worldentity *e : ::entitylist())
        {
            if(!e || e->type != entplayerstart) continue;
            starts++;
            physbody b;
            float yaw = e->attrib1 * 0.017453292f;
            fvec3 eye = e->position + fvec3(0, 0, b.eyelevel), dir(sinf(yaw), -cosf(yaw), 0);
            float free = octreeraycast(eye, dir, 2 * reach, rayglass);
            EXPECT_GE(free, reach) << map << " start at " << e->position.x << " " << e->position.y << " " << e->position.z
                                   << " yaw " << e->attrib1;
        }
        EXPECT_GT(starts, 0) << map;
    }
}

namespace
{

// the places a body reaches on foot from a spot: a graph over spots 16 units apart (a body walked
// from each known spot toward the middles of the four neighbouring squares, wherever it comes to rest
// on a floor), each spot keyed by its square and the height of the floor it stands on
struct walkgraph
{
    std::map<std::tuple<int, int, int>, int> keyed;
    std::vector<fvec3> feet;
    std::vector<std::vector<int>> next;
    fpsactor walker;

    void frames(int n)
    {
        for(int i = 0; i < n; i++)
        {
            gamestep = 10;
            stepphysicsclock();
            advancephysent(&walker, 10, false);
            gametime += gamestep;
        }
        gamestep = 0;
    }
    // the spot where the walker rests now; -1 when it is not on a floor or in a liquid
    int restingspot()
    {
        if(walker.contact < contactslope || walker.inliquid) return -1;
        fvec3 f = walker.pos - fvec3(0, 0, walker.eyelevel);
        auto key = std::make_tuple(int(floorf(f.x / 16)), int(floorf(f.y / 16)), int(lrintf(f.z / 2)));
        auto at = keyed.find(key);
        if(at != keyed.end()) return at->second;
        keyed[key] = int(feet.size());
        feet.push_back(f);
        next.emplace_back();
        return int(feet.size()) - 1;
    }
    void putat(const fvec3 &f)
    {
        walker.pos = walker.physpos = f + fvec3(0, 0, walker.eyelevel);
        walker.velocity = walker.fallvelocity = fvec3();
        walker.forwardmove = walker.sidemove = 0;
        walker.jumprequest = 0;
        walker.contact = contactfall;
    }
    // a spot for a point a body was placed at, after it has come to rest
    int spotfor(const fvec3 &f)
    {
        putat(f);
        frames(30);
        return restingspot();
    }
    // explores everything reachable from the spots known so far
    void explore()
    {
        std::deque<int> todo;
        for(int i = 0; i < int(feet.size()); i++) todo.push_back(i);
        std::set<int> done;
        while(!todo.empty())
        {
            int from = todo.front();
            todo.pop_front();
            if(!done.insert(from).second) continue;
            const int dirs[4][2] = { { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } };
            for(auto &d : dirs)
            {
                fvec3 f = feet[from];
                float tx = (floorf(f.x / 16) + d[0]) * 16 + 8, ty = (floorf(f.y / 16) + d[1]) * 16 + 8;
                putat(f);
                walker.yaw = atan2f(tx - f.x, -(ty - f.y)) * 180 / float(M_PI);
                walker.forwardmove = 1;
                for(int i = 0; i < 60; i++)
                {
                    frames(1);
                    float dx = walker.pos.x - tx, dy = walker.pos.y - ty;
                    if(dx * dx + dy * dy < 4) break;
                }
                // stops where it arrived (or was held back), then falls to the floor below if any
                walker.forwardmove = 0;
                walker.velocity.x = walker.velocity.y = 0;
                for(int i = 0; i < 100 && (i < 2 || walker.contact < contactslope) && !walker.inliquid; i++) frames(1);
                int to = restingspot();
                if(to < 0 || to == from) continue;
                next[from].push_back(to);
                if(!done.count(to)) todo.push_back(to);
            }
        }
    }
    std::set<int> reachedfrom(int spot) const
    {
        std::set<int> seen = { spot };
        std::deque<int> todo = { spot };
        while(!todo.empty())
        {
            int at = todo.front();
            todo.pop_front();
            for(int n : next[at])
                if(seen.insert(n).second) todo.push_back(n);
        }
        return seen;
    }
    bool reaches(const std::set<int> &spots, const fvec3 &f) const
    {
        for(int s : spots)
            if(fabsf(feet[s].x - f.x) <= 12 && fabsf(feet[s].y - f.y) <= 12 && fabsf(feet[s].z - f.z) <= 2) return true;
        return false;
    }
};

} // namespace

// a body walks (never jumping) from every player start of each playable map to every place the map
// promises on foot and to every other start: up metl4's stairs too
TEST_F(gamemaps, abodywalksfromeachstarttoeveryplace)
{
    for(const char *map : { "base/metl4", "base/twinforts", "base/outpost", "base/faceoff" })
    {
        ASSERT_TRUE(readmapfile(map, nullptr)) << map;
        cl->localactor->pos = fvec3(-1000, -1000, -1000);
        invalidatedynents();
        resetphysicsclock();
        walkgraph g;
        std::vector<fvec3> starts;
        std::vector<int> spots;
        for(worldentity *e : ::entitylist())
        {
            if(!e || e->type != entplayerstart) continue;
            int spot = g.spotfor(e->position);
            ASSERT_GE(spot, 0) << map << " start at " << e->position.x << " " << e->position.y << " is no floor";
            starts.push_back(g.feet[spot]);
            spots.push_back(spot);
        }
        g.explore();
        int places = 0;
        for(const mapplace *p = mapplaces; p->map; p++)
            if(!strcmp(p->map, map)) places++;
        EXPECT_GE(places, 2) << map;
        for(size_t i = 0; i < spots.size(); i++)
        {
            std::set<int> reached = g.reachedfrom(spots[i]);
            for(const mapplace *p = mapplaces; p->map; p++)
            {
                if(strcmp(p->map, map)) continue;
                EXPECT_TRUE(g.reaches(reached, fvec3(p->x, p->y, p->z)))
                    << map << ": " << p->name << " is out of reach from the start at " << starts[i].x << " " << starts[i].y;
            }
            for(const fvec3 &other : starts)
                EXPECT_TRUE(g.reaches(reached, other))
                    << map << ": the start at " << other.x << " " << other.y << " is out of reach from the start at "
                    << starts[i].x << " " << starts[i].y;
        }
    }
}

// the generator run again (baking each playable map as it does) writes the committed bytes: every
// map and settings file and the map cycle. Its parts run at once in processes of their own, each
// baking one map, so that the test takes about the longest bake's time rather than their sum.
TEST_F(gamemaps, asecondgeneratorrunwritesthecommittedbytes)
{
    std::vector<std::string> parts = { "frametest/metl4", "others" };
    for(const gamemapfile *m = gamemapfiles; m->path; m++) parts.push_back(m->path);
    std::vector<int> status(parts.size(), -1);
    std::vector<std::thread> runs;
    for(size_t i = 0; i < parts.size(); i++)
        runs.emplace_back(
            [&, i]
            {
                // (a tool that exits: what it holds at the end is no leak)
                status[i] = system(
                    ("ASAN_OPTIONS=detect_leaks=0 " + std::string(QM_GENMAP) + " " + home.path + " " + parts[i] + " > /dev/null")
                        .c_str());
            });
    for(std::thread &t : runs) t.join();
    for(size_t i = 0; i < parts.size(); i++) ASSERT_EQ(status[i], 0) << parts[i];
    for(const gamemapfile *m = gamemapfiles; m->path; m++)
    {
        std::string file = std::string("packages/") + m->path;
        EXPECT_TRUE(readall(home / (file + ".ogz")) == readall(std::string(QM_SOURCE_DIR) + "/" + file + ".ogz")) << m->path;
        EXPECT_EQ(readall(home / (file + ".cfg")), readall(std::string(QM_SOURCE_DIR) + "/" + file + ".cfg")) << m->path;
    }
    for(const char *map :
        { "frametest/metl4", "lighttest/room", "lighttest/tworooms", "lighttest/bentwall", "particletest/effects",
          "surfacetest/materials", "surfacetest/water", "pvstest/tworooms", "pvstest/gap", "pvstest/water", "pvstest/rooms" })
    {
        std::string file = std::string("packages/") + map + ".ogz";
        EXPECT_TRUE(readall(home / file) == readall(std::string(QM_SOURCE_DIR) + "/" + file)) << map;
    }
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

} // namespace

namespace
{

// the single-player map in its mode: a sleeping monster per monster entity, a movable object per
// box, barrel, platform and elevator, each with its map model
TEST_F(gamemaps, thesingleplayermapwakesitsmonstersandmovables)
{
    cl->activemode = cl->pendingmode = modesp;
    clearconsolelines();
    ASSERT_TRUE(readmapfile("base/outpost", nullptr));
    for(int i = 0; i < consolelines.count; i++)
        if(strncmp(consolelines[i].text, "unknown command:", 16))
        {
            EXPECT_FALSE(consolelines[i].kind & (linekinderror | linekindwarning)) << consolelines[i].text;
        }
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

} // namespace
