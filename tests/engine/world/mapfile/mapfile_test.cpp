/*
 * Tests the saving and loading of map files: whole worlds written and read back, hand-built images
 * of older versions, damaged files and files that would cost much memory. buildsampleworld makes a
 * world with the engine's own calls, writemapfile stores it under the temporary home folder, and
 * readmapfile replaces the global world, whose octree, entities, lightmap pages and PVS are then
 * checked. Old and damaged images are put together from byte helpers such as mapheaderbytes. A
 * refused header has to leave the current world alone, while damage further in empties it or, in
 * the lighting sections, costs just that section.
 */
#include "tests/engine/world/mapfile/mapfiletesting.h"
#include "tests/support/childpeak.h"
#include "engine/world/faces.h"
#include "engine/world/lightmaps.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "engine/world/pvs.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "common/files.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace
{
// The home folder is a member, so it is made before SetUp and goes after TearDown, and files can
// be used for the whole of a test. Backups are off unless a test sets savebak itself.
struct mapfiletest : ::testing::Test
{
    maptestfolder home;
    void SetUp() override
    {
        resetmaptestworld();
        usemapgame();
        savebak = 0;
    }
    void TearDown() override
    {
        resetmaptestworld();
        dropmapgame();
    }
    // The name needs its folder here: a map saved as "trip" is read back as "base/trip", since a
    // bare name is saved under packages/base.
    std::vector<uint8_t> saved(const char *name) { return readgz(home.file(std::string("packages/") + name + ".ogz")); }
};

// a PVS of one result that hides nothing under the root's first octant
void installonecellpvs()
{
    viewcellroot = new viewcellnode;
    viewcellroot->slots[0].index = 0;
    viewcellpvs &v = viewcells.add();
    v.offset = 0;
    // The length has to match the bytes appended for this result: 1, 0xFF and eight zeros make 10.
    v.len = 10;
    pvsbytes.append(1);
    pvsbytes.append(0xFF);
    for(int i = 0; i < 8; i++) pvsbytes.append(0);
}

// a world with some of everything: shapes, textures, materials, surfaces, normals, merges, entities,
// lightmap pages and a PVS
void buildsampleworld()
{
    // freshworld refuses to work outside edit mode. If the ASSERT after this line fails, it leaves
    // this helper alone, and the test that called it goes on.
    ineditmode = true;
    ASSERT_TRUE(freshworld(10, false, "sample"));
    octcube &a = findcube(0, 0, 512, 64);
    setcellfaces(a, facesolid);
    a.edges[2] = 0x40;
    a.texture[3] = 77;
    octcube &b = findcube(64, 0, 512, 64);
    setcellfaces(b, facesolid);
    ensurecubeextra(b)->material = 1;
    allocsurfaces(b);
    int page = addlightmappage(lmplain);
    lightmappages[page].texels[5] = 200;
    lightmappages[page].unlitx = 3;
    lightmappages[page].unlity = 1;
    // Page ids count from lightmapfirstid, so page 0 has just that id. Face 5 is the one lit face;
    // the others keep id 0, which the load test checks on surface 0.
    b.ext->surfaces[5].lmid = lightmapfirstid + page;
    b.ext->surfaces[5].w = 4;
    b.ext->surfaces[5].h = 2;
    b.ext->surfaces[5].x = 8;
    b.ext->surfaces[5].texcoords[3] = 9;
    allocnormals(b);
    b.ext->normals->normals[5][0][0] = 10;
    // Bits 0 and 5 mark two merged faces, and the single bit in mergeorigins says that face 0
    // starts a rectangle. merges has one entry for a bit set in mergeorigins, hence the array of
    // length 1; the two must be changed together.
    b.ext->mergedfaces = 0x21;
    b.ext->mergeorigins = 0x01;
    b.ext->merges = new facerect[1];
    b.ext->merges[0] = { 1, 2, 3, 4 };
    octcube &c = findcube(0, 64, 512, 64);
    setbrightsurfaces(c);
    c.texture[0] = 300;
    recenttextures.append(5);
    recenttextures.append(300);
    growarray<worldentity *> &ents = entitylist();
    worldentity *e = newentity(false, fvec3(100, 200, 300), entlight, 64, 255, 128, 0);
    // The cast relies on newentity making a testentity, as it does while the test game is in use.
    static_cast<testentity *>(e)->gamebytes[1] = 42;
    ents.append(e);
    // An entity of type entnone is left out of an ordinary save but kept in one with the send
    // flag, so the three entities made here come back as two or as three.
    ents.append(newentity(false, fvec3(10, 20, 30), entnone, 1, 2, 3, 4));
    worldentity *s = newentity(false, fvec3(400, 400, 520), entplayerstart, 90, 1, 0, 0);
    // A negative value shows that the attribute is read back with its sign.
    s->attrib5 = -7;
    s->reserved = 3;
    ents.append(s);
    mapgame.mapextras = { 1, 2, 3 };
    // a PVS of one result that hides nothing, with one water plane
    installonecellpvs();
    pvswaterplanes[0].height = 512;
    pvswaterplanecount = 1;
    strcpy(worldheader.maptitle, "Round Trip");
    // what the default map settings give a new map
    worldheader.ambient = 25;
    worldheader.lerpangle = 44;
    worldheader.lerpsubdiv = 2;
    worldheader.lerpsubdivsize = 4;
    worldheader.bumperror = 3;
}
} // namespace

TEST_F(mapfiletest, round_trip_gives_identical_bytes)
{
    buildsampleworld();
    ASSERT_TRUE(writemapfile("trip", false));
    std::vector<uint8_t> first = saved("base/trip");
    // The comparison below would also pass for two files that both lack the lightmap page, so the
    // size is checked first: 196 bytes of header and a full page.
    ASSERT_GT(first.size(), 196u + lightmappagebytes);
    ASSERT_TRUE(readmapfile("trip", nullptr));
    EXPECT_EQ(entitylist().count, 2);
    EXPECT_EQ(static_cast<testentity *>(entitylist()[0])->gamebytes[1], 42);
    EXPECT_EQ(mapgame.fetched, (std::vector<uint8_t>{ 1, 2, 3 }));
    EXPECT_EQ(viewcellcount(), 1);
    EXPECT_EQ(lightmappages.count, 1);
    EXPECT_STREQ(worldheader.maptitle, "Round Trip");
    // This writes the world as it was loaded, not as it was built, so a value that the loader
    // misplaces shows up as a different byte. The third file then checks that another load changes
    // nothing more.
    ASSERT_TRUE(writemapfile("trip2", false));
    std::vector<uint8_t> second = saved("base/trip2");
    EXPECT_EQ(first.size(), second.size());
    size_t differ = 0;
    while(differ < first.size() && differ < second.size() && first[differ] == second[differ]) differ++;
    EXPECT_EQ(differ, first.size()) << "first difference at byte " << differ;
    // and once more through a load of the second file
    ASSERT_TRUE(readmapfile("trip2", nullptr));
    ASSERT_TRUE(writemapfile("trip3", false));
    EXPECT_EQ(saved("base/trip3"), second);
}

TEST_F(mapfiletest, loaded_world_matches_what_was_saved)
{
    buildsampleworld();
    ASSERT_TRUE(writemapfile("dm/world", false));
    ASSERT_TRUE(readmapfile("dm/world", nullptr));
    EXPECT_EQ(mapgame.lastbegun, "dm/world");
    octcube &a = findcube(0, 0, 512, -64);
    EXPECT_EQ(a.edges[2], 0x40);
    EXPECT_EQ(a.texture[3], 77);
    octcube &b = findcube(64, 0, 512, -64);
    ASSERT_NE(b.ext, nullptr);
    EXPECT_EQ(b.ext->material, 1);
    ASSERT_TRUE(hasownsurfaces(b));
    EXPECT_EQ(b.ext->surfaces[5].lmid, lightmapfirstid);
    EXPECT_EQ(b.ext->surfaces[5].texcoords[3], 9);
    EXPECT_EQ(b.ext->surfaces[0].lmid, 0);
    ASSERT_NE(b.ext->normals, nullptr);
    EXPECT_EQ(b.ext->normals->normals[5][0][0], 10);
    EXPECT_EQ(b.ext->mergedfaces, 0x21);
    ASSERT_NE(b.ext->merges, nullptr);
    EXPECT_EQ(b.ext->merges[0].vhigh, 4);
    // bright-only faces carry no surface bits, so the cell loads without records
    octcube &c = findcube(0, 64, 512, -64);
    EXPECT_TRUE(!c.ext || !c.ext->surfaces);
    EXPECT_EQ(c.texture[0], 300);
    ASSERT_EQ(recenttextures.count, 2);
    EXPECT_EQ(recenttextures[1], 300);
    // The player start was appended third but comes back at index 1, because the entnone entity
    // before it was not saved.
    worldentity &s = *entitylist()[1];
    EXPECT_EQ(s.type, entplayerstart);
    EXPECT_EQ(s.attrib5, -7);
    EXPECT_EQ(s.reserved, 3);
    EXPECT_FALSE(s.spawned);
    EXPECT_EQ(lightmappages[0].unlitx, 3);
    EXPECT_EQ(lightmappages[0].texels[5], 200);
    // a loaded page takes no further rectangles
    int x, y;
    EXPECT_FALSE(packrect(lightmappages[0].root, 1, 1, x, y));
    EXPECT_EQ(pvswaterplanecount, 1);
    EXPECT_EQ(pvswaterplanes[0].height, 512);
}

TEST_F(mapfiletest, send_flag_drops_lighting_and_pvs_and_keeps_every_entity)
{
    buildsampleworld();
    ASSERT_TRUE(writemapfile("sent", true));
    std::vector<uint8_t> data = saved("base/sent");
    int32_t entities, pvs, lightmaps;
    // The header holds the counts of entities, PVS results and lightmaps as 32-bit numbers at
    // bytes 16, 20 and 24. They are copied out because the vector holds bytes, not numbers of that
    // type.
    memcpy(&entities, &data[16], 4);
    memcpy(&pvs, &data[20], 4);
    memcpy(&lightmaps, &data[24], 4);
    EXPECT_EQ(entities, 3);
    EXPECT_EQ(pvs, 0);
    EXPECT_EQ(lightmaps, 0);
    EXPECT_LT(data.size(), (size_t)lightmappagebytes);
    ASSERT_TRUE(readmapfile("sent", nullptr));
    EXPECT_EQ(entitylist().count, 3);
    EXPECT_EQ(viewcellcount(), 0);
    EXPECT_EQ(lightmappages.count, 0);
    octcube &b = findcube(64, 0, 512, -64);
    EXPECT_FALSE(hasownsurfaces(b));
}

TEST_F(mapfiletest, a_leaf_with_first_face_word_zero_is_written_empty)
{
    ineditmode = true;
    ASSERT_TRUE(freshworld(10, false, ""));
    octcube &a = findcube(0, 0, 512, 64);
    a.faces[0] = 0;
    // The second word is junk that must not reach the file: the first word alone decides that the
    // leaf is empty, and it loads with both words zero.
    a.faces[1] = 0x12345678;
    ASSERT_TRUE(writemapfile("hollow", false));
    ASSERT_TRUE(readmapfile("hollow", nullptr));
    octcube &b = findcube(0, 0, 512, -64);
    EXPECT_EQ(b.faces[0], 0u);
    EXPECT_EQ(b.faces[1], 0u);
}

TEST_F(mapfiletest, newmap_sizes_and_enlarging)
{
    EXPECT_FALSE(freshworld(12, false, "")); // outside edit mode
    ineditmode = true;
    struct
    {
        // A scale of 5 is raised to 10, which gives a span of 1024, while 12 is taken as it is and
        // gives 4096.
        int scale, span, bits;
    } cases[] = { { 5, 1024, 10 }, { 12, 4096, 12 } };
    for(auto &c : cases)
    {
        ASSERT_TRUE(freshworld(c.scale, false, ""));
        EXPECT_EQ(worldspan, c.span);
        EXPECT_EQ(worldspanbits, c.bits);
        EXPECT_EQ(worldheader.worldspan, c.span);
        EXPECT_STREQ(worldheader.maptitle, "Untitled Map by Unknown");
        // A new world is solid in its lower half and empty above; root cell 0 lies in the lower
        // half and root cell 4 over it.
        EXPECT_TRUE(isentirelysolid(octroot[0]));
        EXPECT_TRUE(iscellempty(octroot[4]));
    }
    // 16384: every cell down to 4096 has children
    ASSERT_TRUE(freshworld(14, false, ""));
    for(int i = 0; i < 8; i++)
    {
        ASSERT_NE(octroot[i].children, nullptr);
        for(int j = 0; j < 8; j++) EXPECT_EQ(octroot[i].children[j].children, nullptr);
    }
    EXPECT_TRUE(isentirelysolid(octroot[0].children[7]));
    runscript("newmap 12");
    EXPECT_EQ(worldspan, 4096);
    EXPECT_EQ(mapgame.lastcreated, 12);
    EXPECT_EQ(runscript("mapsize"), 12);
    runscript("mapenlarge");
    EXPECT_EQ(worldspan, 8192);
    // The game is told -1 for an enlarged map, where a new one passes its scale. The old world
    // becomes root cell 0, so its own solid first cell is now octroot[0].children[0], and the new
    // cell 1 beside it is solid as well.
    EXPECT_EQ(mapgame.lastcreated, -1);
    EXPECT_TRUE(isentirelysolid(octroot[1]));
    EXPECT_TRUE(iscellempty(octroot[4]));
    ASSERT_NE(octroot[0].children, nullptr);
    EXPECT_TRUE(isentirelysolid(octroot[0].children[0]));
    ineditmode = false;
    EXPECT_FALSE(growworld(false));
}

// new worlds are held to the map loader's budget of 4,194,304 cells: every cell of a new world is at
// most 4096 across, so 2^19 (2,396,744 cells) is the largest; 2^20 (19,173,960) and larger sizes are
// refused with the count, as is enlarging a world past the budget, and the world stays as it was
TEST_F(mapfiletest, new_and_enlarged_worlds_keep_to_the_cell_budget)
{
    struct
    {
        int scale;
        long long cells;
    } counts[] = { { 5, 8 }, { 13, 8 }, { 14, 72 }, { 15, 584 }, { 19, 2396744 }, { 20, 19173960 }, { 25, 19173960 } };
    for(auto &c : counts)
    {
        // A world of 2^13 has root cells of 4096, so 8 cells are enough. A further doubling adds a
        // level with eight times the cells: 8 + 64 = 72 for 2^14 and 72 + 512 = 584 for 2^15.
        // Scale 25 is held to 20 and so has the same count.
        EXPECT_EQ(newworldcells(c.scale), c.cells) << c.scale;
        EXPECT_EQ(newworldfits(c.scale), c.cells <= 4194304) << c.scale;
    }
    ineditmode = true;
    ASSERT_TRUE(freshworld(12, false, ""));
    for(int scale : { 20, 25 })
    {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(freshworld(scale, false, ""));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(
            out.find("newmap " + std::to_string(scale) + " would make 19173960 cells, more than the 4194304 a world may hold"),
            std::string::npos)
            << out;
        EXPECT_EQ(worldspan, 4096);
    }
    ASSERT_TRUE(freshworld(19, false, ""));
    EXPECT_EQ(worldspan, 1 << 19);
    // Growing doubles the span, so 2^19 would become 2^20 and has the count of newmap 20. Growing
    // 2^18 ends at 2^19, which is still within the budget.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(growworld(false));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("mapenlarge would make 19173960 cells, more than the 4194304 a world may hold"), std::string::npos) << out;
    EXPECT_EQ(worldspan, 1 << 19);
    // a world grown from 2^18 holds what a new one of 2^19 does
    ASSERT_TRUE(freshworld(18, false, ""));
    EXPECT_TRUE(growworld(false));
    EXPECT_EQ(worldspan, 1 << 19);
    ineditmode = false;
}

TEST_F(mapfiletest, backups)
{
    ineditmode = true;
    ASSERT_TRUE(freshworld(10, false, ""));
    savebak = 1;
    ASSERT_TRUE(writemapfile("bak", false));
    // The first save has no earlier file to set aside, so it takes a second one to get a backup.
    ASSERT_TRUE(writemapfile("bak", false));
    struct stat st;
    EXPECT_EQ(stat(home.file("packages/base/bak.BAK").c_str(), &st), 0);
    // With 2 the backup's name carries gametime, so two saves at different times leave two
    // backups. The world does not change between the saves, which is why the last backup can be
    // compared with the current map byte for byte.
    savebak = 2;
    gametime = 1000;
    ASSERT_TRUE(writemapfile("bak", false));
    gametime = 2000;
    ASSERT_TRUE(writemapfile("bak", false));
    EXPECT_EQ(stat(home.file("packages/base/bak_1000.BAK").c_str(), &st), 0);
    EXPECT_EQ(stat(home.file("packages/base/bak_2000.BAK").c_str(), &st), 0);
    EXPECT_EQ(readgz(home.file("packages/base/bak_2000.BAK")), readgz(home.file("packages/base/bak.ogz")));
    gametime = 0;
}

TEST_F(mapfiletest, failed_write_keeps_the_old_map)
{
    ineditmode = true;
    ASSERT_TRUE(freshworld(10, false, ""));
    ASSERT_TRUE(writemapfile("keep", false));
    std::vector<uint8_t> good = saved("base/keep");
    // a page of noise does not compress: the file outgrows the size limit and the write fails
    int page = addlightmappage(lmplain);
    uint32_t r = 12345;
    for(int i = 0; i < lightmappagebytes; i++)
    {
        r = r * 1103515245 + 12345;
        lightmappages[page].texels[i] = r >> 24;
    }
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // A page takes 512 x 512 x 3 = 786432 bytes and noise hardly shrinks, so the save runs into
    // 200000 bytes part way through. The limit holds for the whole process and is therefore lifted
    // right after the save, before the results are checked.
    small.rlim_cur = 200000;
    // By default SIGXFSZ ends the process when the limit is reached. With the signal ignored the
    // write returns an error instead, which writemapfile has to notice and report.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool wrote = writemapfile("keep", false);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(saved("base/keep"), good);
}

TEST_F(mapfiletest, unsafe_names_are_refused)
{
    ineditmode = true;
    ASSERT_TRUE(freshworld(10, false, ""));
    const char *bad[] = { "../escape", "/abs", "a\\b", "c:map", "dm//x", "dm/", "", "a b", "dm/../../x", "x:y" };
    for(const char *name : bad)
    {
        // The empty name goes to readmapfile alone; writemapfile gets "/" in its place, which must
        // be refused too.
        EXPECT_FALSE(writemapfile(name[0] ? name : "/", false)) << name;
        EXPECT_FALSE(readmapfile(name, nullptr)) << name;
    }
    EXPECT_FALSE(readmapfile("good", "../cfg"));
}

TEST(mapnames, safe_names_table)
{
    // Two dots in a row are refused even inside a word, as in "a..b", while single dots are fine.
    // An empty step fails as well, at the start, in the middle or at the end, and so do blanks,
    // semicolons, backslashes, colons and bytes beyond ASCII.
    struct
    {
        const char *name;
        bool safe;
    } cases[] = { { "castle", true },     { "dm/castle", true }, { "a_b-c.d", true },     { "x/y/z", true },
                  { "Map2", true },       { "", false },         { "/castle", false },    { "..", false },
                  { "dm/../x", false },   { "a..b", false },     { "dm\\castle", false }, { "c:castle", false },
                  { "dm/", false },       { "dm//x", false },    { "a b", false },        { "caf\xc3\xa9", false },
                  { "semi;colon", false } };
    for(auto &c : cases) EXPECT_EQ(safemapname(c.name), c.safe) << c.name;
    EXPECT_TRUE(safewritepath("screenshot_1.bmp", "test"));
    EXPECT_FALSE(safewritepath("../x.bmp", "test"));
    EXPECT_FALSE(safewritepath("/tmp/x.bmp", "test"));
    EXPECT_FALSE(safewritepath("C:\\x.bmp", "test"));
}

TEST(mapnames, derived_paths)
{
    // setmapfilenames reads savebak and gametime when it is called, so they must be set first.
    // With 1 the backup has a fixed name; with 2 a gametime of 55 becomes part of it.
    savebak = 1;
    setmapfilenames("dm/castle", nullptr);
    EXPECT_STREQ(mapfiles.mappath, "packages/dm/castle.ogz");
    EXPECT_STREQ(mapfiles.mapcfg, "packages/dm/castle.cfg");
    EXPECT_STREQ(mapfiles.packagecfg, "packages/dm/package.cfg");
    EXPECT_STREQ(mapfiles.backuppath, "packages/dm/castle.BAK");
    EXPECT_STREQ(mapfiles.previewpath, "packages/dm/castle.jpg");
    // The extension is taken off before the paths are made, so it is not doubled, and a name
    // without a folder is put under base.
    setmapfilenames("castle.ogz", nullptr);
    EXPECT_STREQ(mapfiles.mappath, "packages/base/castle.ogz");
    EXPECT_STREQ(mapfiles.mapcfg, "packages/base/castle.cfg");
    // a map received under a temporary name keeps its own configuration
    setmapfilenames("temp/received", "dm/castle");
    EXPECT_STREQ(mapfiles.mappath, "packages/temp/received.ogz");
    EXPECT_STREQ(mapfiles.mapcfg, "packages/dm/castle.cfg");
    savebak = 2;
    gametime = 55;
    setmapfilenames("castle", nullptr);
    EXPECT_STREQ(mapfiles.backuppath, "packages/base/castle_55.BAK");
    gametime = 0;
}

// ---- older versions, from files built here

namespace
{
// Puts a map together in the order the loader reads it: header, game sections, texture list,
// entities, octree and tail. The header states no PVS and no lightmaps, so a test that adds pages
// has to replace it, as the one for lightmap ids does.
struct versionmap
{
    int version;
    bytes entities;
    int entitycount = 0;
    bytes octree;
    bytes tail;
    const char *game = "mapgame";
    int extrasize = 0;

    bytes build() const
    {
        bytes b = mapheaderbytes(version, 1024, entitycount, 0, 0);
        // The game's name is in the file from version 16 on. The texture list is a 16-bit count
        // from version 14 on, here 0, and a fixed 256 bytes before that.
        if(version >= 16) b.add(gamesections(game, extrasize));
        if(version >= 14) b.u16(0);
        else b.fill(0, 256);
        // A test that sets no octree gets the one of simpleroot, since the loader expects root
        // cells in any case.
        b.add(entities).add(octree.size() ? octree : simpleroot(version)).add(tail);
        return b;
    }
};
} // namespace

TEST_F(mapfiletest, entity_types_convert_step_by_step)
{
    struct
    {
        // A type goes through the changes of the versions after its own: 4 from version 20, 5 from
        // 21 and 7 from 23 end as 8, while 7 from version 24 and the two types from 27 stay as
        // they are.
        int version, filetype, loadedtype;
    } cases[] = { { 14, 16, 2 }, { 14, 2, 3 }, { 14, 1, 1 }, { 20, 4, 8 },   { 20, 3, 3 },
                  { 21, 5, 8 },  { 23, 7, 8 }, { 27, 4, 4 }, { 27, 16, 16 }, { 24, 7, 7 } };
    for(auto &c : cases)
    {
        // A version 14 file names no game, so the test game is called fps here for the entities to
        // count as its own. The four zeros added after the record match extrasize; without them
        // the octree would be read from the wrong place.
        mapgame.label = "fps";
        versionmap m;
        m.version = c.version;
        m.game = "fps";
        m.extrasize = 4;
        m.entitycount = 1;
        m.entities = entityrecord(10, 10, 10, c.filetype);
        m.entities.fill(0, 4);
        ASSERT_TRUE(loadbytes(m.build())) << c.version;
        ASSERT_EQ(entitylist().count, 1);
        EXPECT_EQ(entitylist()[0]->type, c.loadedtype) << "version " << c.version << " type " << c.filetype;
    }
}

TEST_F(mapfiletest, old_mapmodels_move_their_height_and_lose_the_slot)
{
    mapgame.label = "fps";
    // A version 14 file does not say how many game bytes follow an entity, so the game's own
    // number is used. This record has none after it, hence the 0.
    mapgame.extrasize = 0;
    versionmap m;
    m.version = 14;
    m.entitycount = 1;
    m.entities = entityrecord(10, 10, 10, 16 /* becomes 2 */, 0, 0, 5, 9);
    ASSERT_TRUE(loadbytes(m.build()));
    worldentity &e = *entitylist()[0];
    EXPECT_EQ(e.type, entmapmodel);
    // The third attribute of the old record, 5, is added to the height of 10 and then cleared
    // together with the fourth.
    EXPECT_FLOAT_EQ(e.position.z, 15);
    EXPECT_EQ(e.attrib3, 0);
    EXPECT_EQ(e.attrib4, 0);
}

TEST_F(mapfiletest, foreign_maps_keep_engine_entities_only)
{
    versionmap m;
    m.version = 27;
    m.game = "othergame";
    m.extrasize = 2;
    m.entitycount = 3;
    // The two game bytes after a record mean nothing to this game but must still be stepped over,
    // or the next record would start two bytes early. The pattern 0xAAAA would show in gamebytes
    // if it were copied.
    m.entities.add(entityrecord(1, 1, 1, entlight)).u16(0xAAAA);
    m.entities.add(entityrecord(2, 2, 2, 9)).u16(0xBBBB);
    m.entities.add(entityrecord(3, 3, 3, entspotlight)).u16(0xCCCC);
    ASSERT_TRUE(loadbytes(m.build()));
    ASSERT_EQ(entitylist().count, 2);
    EXPECT_EQ(entitylist()[0]->type, entlight);
    EXPECT_EQ(entitylist()[1]->type, entspotlight);
    EXPECT_EQ(mapgame.fetchcalls, 0);
    EXPECT_EQ(static_cast<testentity *>(entitylist()[0])->gamebytes[0], 0);
}

TEST_F(mapfiletest, a_map_of_fewer_game_bytes_is_padded)
{
    versionmap m;
    m.version = 27;
    m.extrasize = 2;
    m.entitycount = 1;
    m.entities.add(entityrecord(1, 1, 1, entlight)).u8(7).u8(8);
    ASSERT_TRUE(loadbytes(m.build()));
    testentity &e = *static_cast<testentity *>(entitylist()[0]);
    // The map brings two game bytes and the third stays 0. Reading a third one from the file would
    // eat into the octree.
    EXPECT_EQ(e.gamebytes[0], 7);
    EXPECT_EQ(e.gamebytes[1], 8);
    EXPECT_EQ(e.gamebytes[2], 0);
}

TEST_F(mapfiletest, materials_convert_up_to_version_26)
{
    struct
    {
        int version, filecode, loaded;
    } cases[] = { { 26, 5, 34 }, { 26, 2, 16 }, { 26, 9, 0 }, { 27, 5, 5 }, { 20, 7, 32 } };
    for(auto &c : cases)
    {
        versionmap m;
        m.version = c.version;
        bytes oct;
        oct.u8(2);
        for(int i = 0; i < 6; i++) oct.u16(1);
        // Bit 0x80 in the mask after the textures says that a material byte follows. Up to version
        // 26 the codes are converted: 5 becomes 34 in version 26 but stays 5 in 27, and 9 becomes
        // 0.
        oct.u8(0x80).u8(c.filecode);
        for(int i = 1; i < 8; i++) oct.u8(1).add(plainbody(c.version));
        m.octree = oct;
        ASSERT_TRUE(loadbytes(m.build()));
        EXPECT_EQ(cellmaterial(octroot[0]), c.loaded) << c.version << " " << c.filecode;
    }
}

TEST_F(mapfiletest, lightmap_ids_convert_by_version)
{
    struct
    {
        int version, fileid, loaded;
    } cases[] = { { 17, 1, 2 }, { 17, 2, 6 }, { 17, 3, 7 }, { 17, 4, 8 }, { 17, 0, 0 }, { 9, 0, 2 }, { 18, 4, 6 }, { 19, 4, 4 } };
    // Loaded page ids count from lightmapfirstid, which is 6. Version 17 starts its pages at 2, so
    // 2, 3 and 4 become 6, 7 and 8; version 18 starts them at 4, and 19 stores the ids as they are
    // loaded. Id 1 of version 17 and id 0 of version 9 become 2, which is no page.
    for(auto &c : cases)
    {
        versionmap m;
        m.version = c.version;
        bytes oct;
        oct.u8(2);
        for(int i = 0; i < 6; i++)
        {
            // Texture numbers take one byte before version 14 and two from then on. The wrong
            // width would shift the surface mask and the records after it.
            if(c.version < 14) oct.u8(1);
            else oct.u16(1);
        }
        // faces 0 and 1 carry surfaces; face 1 keeps id 7 of a page so the cell keeps its records
        oct.u8(0x03);
        oct.fill(0, 14).u16(c.fileid);
        oct.fill(0, 14).u16(c.version <= 9 ? 3 : c.version <= 18 ? 4 : 6);
        for(int i = 1; i < 8; i++) oct.u8(1).add(plainbody(c.version));
        m.octree = oct;
        // three lightmap pages so that ids up to 8 are in range
        bytes header = m.build();
        // build() states no lightmaps in its header, so a header for three pages is joined to
        // everything after the first 196 bytes, and the pages follow the octree. A page has a kind
        // byte in front of it from version 17 on.
        bytes full = mapheaderbytes(c.version, 1024, 0, 0, 3);
        full.b.insert(full.b.end(), header.b.begin() + 196, header.b.end());
        for(int p = 0; p < 3; p++)
        {
            if(c.version >= 17) full.u8(0);
            full.fill(0, lightmappagebytes);
        }
        ASSERT_TRUE(loadbytes(full)) << c.version;
        ASSERT_TRUE(octroot[0].ext && octroot[0].ext->surfaces);
        // maps up to version 11 have their axes swapped: face 0 of the file is face 4
        int face = c.version <= 11 ? 4 : 0;
        EXPECT_EQ(octroot[0].ext->surfaces[face].lmid, c.loaded) << "version " << c.version << " id " << c.fileid;
    }
}

TEST_F(mapfiletest, surfaces_of_only_bright_and_zero_ids_are_shared)
{
    versionmap m;
    m.version = 27;
    bytes oct;
    oct.u8(2);
    for(int i = 0; i < 6; i++) oct.u16(1);
    // A surface takes 16 bytes, the last two being its lightmap id. Id 2 gives the first cell the
    // shared bright records and id 0 leaves the second without any, so neither cell holds records
    // of its own.
    oct.u8(0x01).fill(0, 14).u16(2);
    oct.u8(2);
    for(int i = 0; i < 6; i++) oct.u16(1);
    oct.u8(0x01).fill(0, 14).u16(0);
    for(int i = 2; i < 8; i++) oct.u8(1).add(plainbody(27));
    m.octree = oct;
    ASSERT_TRUE(loadbytes(m.build()));
    ASSERT_NE(octroot[0].ext, nullptr);
    EXPECT_EQ(octroot[0].ext->surfaces, brightsurfaces);
    EXPECT_TRUE(!octroot[1].ext || !octroot[1].ext->surfaces);
}

TEST_F(mapfiletest, merge_records_of_version_25_are_rescaled)
{
    for(int version : { 25, 26 })
    {
        versionmap m;
        m.version = version;
        bytes oct;
        // Bit 0x80 in the node code announces merge data after the surface mask. In that data,
        // 0x80 beside the merged face 2 announces the mask of origins, whose one bit stands for
        // one rectangle of four numbers.
        oct.u8(2 | 0x80);
        for(int i = 0; i < 6; i++) oct.u16(1);
        oct.u8(0);
        oct.u8(0x80 | 0x04).u8(0x04);
        oct.u16(0x2000 + 3).u16(0x2000 + 5).u16(0x4000 + 1).u16(0x4000 + 2);
        for(int i = 1; i < 8; i++) oct.u8(1).add(plainbody(version));
        m.octree = oct;
        ASSERT_TRUE(loadbytes(m.build()));
        cubeextra *x = octroot[0].ext;
        ASSERT_TRUE(x && x->merges);
        EXPECT_EQ(x->mergedfaces, 0x04);
        EXPECT_EQ(x->mergeorigins, 0x04);
        if(version == 25)
        {
            // Version 25 numbers lose their multiple of 0x2000 and the rest is multiplied by 4:
            // 0x2000 + 3 gives 12 and 0x4000 + 2 gives 8. Version 26 already has the new scale, so
            // its 0x2003 is kept.
            EXPECT_EQ(x->merges[0].ulow, 12);
            EXPECT_EQ(x->merges[0].uhigh, 20);
            EXPECT_EQ(x->merges[0].vlow, 4);
            EXPECT_EQ(x->merges[0].vhigh, 8);
        }
        else EXPECT_EQ(x->merges[0].ulow, 0x2003);
    }
}

TEST_F(mapfiletest, every_old_version_loads)
{
    for(int version = 1; version <= 27; version++)
    {
        versionmap m;
        m.version = version;
        m.game = "mapgame";
        m.extrasize = 4;
        // build() writes no game name before version 16, and those files count as maps of fps, so
        // the label has to change for the entity's four game bytes to be read.
        if(version < 16) mapgame.label = "fps";
        else mapgame.label = "mapgame";
        m.entitycount = 1;
        m.entities = entityrecord(5, 5, 5, entlight);
        m.entities.fill(0, 4);
        bytes oct;
        // a shaped leaf and a parent with children
        oct.u8(3).fill(0x80, 12).add(plainbody(version));
        // Code 0 is a parent, and its eight children follow at once, ahead of root cells 2 to 7.
        // With a child missing, the loader would take a root cell in its place and run out of data
        // at the end.
        oct.u8(0);
        for(int i = 0; i < 8; i++) oct.u8(2).add(plainbody(version));
        for(int i = 2; i < 8; i++) oct.u8(1).add(plainbody(version));
        m.octree = oct;
        if(version >= 7) m.tail = bytes();
        ASSERT_TRUE(loadbytes(m.build())) << "version " << version;
        EXPECT_EQ(entitylist().count, 1) << version;
        EXPECT_NE(octroot[1].children, nullptr) << version;
        EXPECT_EQ(mapformatversion(), version);
    }
}

TEST_F(mapfiletest, version_11_swaps_axes)
{
    versionmap m;
    m.version = 11;
    bytes oct;
    oct.u8(3);
    uint8_t edges[12];
    for(int i = 0; i < 12; i++) edges[i] = 0x80;
    edges[0] = 0x40; // face word 0 in the file becomes face word 2
    oct.raw(edges, 12);
    // The textures are numbered 10 to 15 so that the swap can be read off: face 0 of the file
    // becomes face 4, face 4 becomes face 0 and face 5 becomes face 1. A face word covers four
    // edges, so edge 0 of the file moves to edge 8.
    for(int i = 0; i < 6; i++) oct.u8(10 + i);
    oct.u8(0);
    for(int i = 1; i < 8; i++) oct.u8(1).add(plainbody(11));
    m.octree = oct;
    ASSERT_TRUE(loadbytes(m.build()));
    EXPECT_EQ(octroot[0].edges[8], 0x40);
    EXPECT_EQ(octroot[0].texture[0], 14);
    EXPECT_EQ(octroot[0].texture[4], 10);
    EXPECT_EQ(octroot[0].texture[1], 15);
}

TEST_F(mapfiletest, large_old_worlds_are_split_to_4096)
{
    versionmap m;
    m.version = 25;
    bytes b = mapheaderbytes(25, 16384, 0, 0, 0);
    b.add(gamesections("mapgame", 0)).u16(0).add(simpleroot(25));
    ASSERT_TRUE(loadbytes(b));
    ASSERT_NE(octroot[0].children, nullptr);
    // The root cells of a world of 16384 are 8192 across, so one split reaches 4096 and the
    // children must have none of their own. Root cell 4 is checked too, to show that more than the
    // first cell is split.
    EXPECT_EQ(octroot[0].children[0].children, nullptr);
    EXPECT_EQ(octroot[4].children != nullptr, true);
}

// ---- damaged and hostile files

namespace
{
bytes goodmap()
{
    bytes b = mapheaderbytes(27, 1024, 1, 0, 0);
    b.add(gamesections("mapgame", 4)).u16(0);
    b.add(entityrecord(1, 1, 1, entlight)).fill(0, 4);
    b.add(simpleroot(27));
    return b;
}

// Overwrites four bytes, lowest first, without changing the length. The image is taken by value,
// so the caller's good map stays intact, and the cast to unsigned lets a negative v be shifted as
// plain bits.
bytes withint(bytes b, size_t at, int32_t v)
{
    for(int i = 0; i < 4; i++) b.b[at + i] = ((uint32_t)v >> (8 * i)) & 0xFF;
    return b;
}
} // namespace

TEST_F(mapfiletest, refused_headers_leave_the_world_as_it_was)
{
    ineditmode = true;
    // None of the images below states a span of 2048, so this span and the one entity show that
    // the world was not replaced.
    ASSERT_TRUE(freshworld(11, false, ""));
    entitylist().append(newentity(false, fvec3(1, 2, 3), entlight, 0, 0, 0, 0));
    // One fault to an image: a wrong magic, the versions on either side of 1 to 27, a span that is
    // no power of two, too small, too large or negative, a negative count of entities, PVS results
    // or lightmaps, and a file that ends after its magic.
    bytes cases[] = {
        mapheaderbytes(27, 1024, 0, 0, 0, "OCTB"),
        mapheaderbytes(28, 1024, 0, 0, 0),
        mapheaderbytes(0, 1024, 0, 0, 0),
        mapheaderbytes(27, 1000, 0, 0, 0),
        mapheaderbytes(27, 512, 0, 0, 0),
        mapheaderbytes(27, 1 << 21, 0, 0, 0),
        mapheaderbytes(27, -1024, 0, 0, 0),
        mapheaderbytes(27, 1024, -1, 0, 0),
        mapheaderbytes(27, 1024, 0, -5, 0),
        mapheaderbytes(27, 1024, 0, 0, -2),
        bytes().raw("OCTA", 4),
    };
    for(auto &c : cases)
    {
        EXPECT_FALSE(loadbytes(c));
        EXPECT_EQ(worldspan, 2048);
        EXPECT_EQ(entitylist().count, 1);
    }
}

TEST_F(mapfiletest, damaged_bodies_are_refused_and_leave_an_empty_world)
{
    ASSERT_TRUE(loadbytes(goodmap()));
    bytes good = goodmap();
    // The first node code comes after 196 bytes of header, 13 of game sections, 2 of texture count
    // and 28 for the entity with its 4 game bytes, so at byte 239. A change to goodmap has to be
    // carried over to this sum.
    size_t octat = 196 + 13 + 2 + 28;
    bytes badcode = good;
    badcode.b[octat] = 5;
    bytes deep;
    deep.add(mapheaderbytes(27, 1024, 0, 0, 0)).add(gamesections("mapgame", 0)).u16(0);
    // The root cells of this world are 512 across, so the tenth level has cells of size 1 and the
    // parents after it ask for something smaller than a unit.
    for(int i = 0; i < 12; i++) deep.u8(0); // parents down past size 1
    // Byte 16 is the header's entity count; the file still holds one record.
    bytes hugeents = withint(good, 16, 100000);
    bytes cuttex = mapheaderbytes(27, 1024, 0, 0, 0);
    // The texture list claims 40000 entries, and the file ends right after the count.
    cuttex.add(gamesections("mapgame", 0)).u16(40000);
    bytes truncated = good;
    truncated.b.resize(truncated.b.size() - 5);
    bytes cutgame = mapheaderbytes(27, 1024, 0, 0, 0);
    // The length in front of the name says 200, but three letters follow.
    cutgame.u8(200).raw("abc", 3);
    struct
    {
        const char *what;
        bytes data;
    } cases[] = { { "node code 5", badcode }, { "nested too deep", deep }, { "entity count", hugeents },
                  { "texture list", cuttex }, { "truncated", truncated },  { "game id cut", cutgame } };
    for(auto &c : cases)
    {
        // A good map is loaded before a damaged one, so that there is an entity and a solid cell
        // for the failure to clear away. Unlike a refused header, damage in the body costs the
        // world that was there.
        ASSERT_TRUE(loadbytes(goodmap()));
        EXPECT_FALSE(loadbytes(c.data, "hostile")) << c.what;
        EXPECT_EQ(entitylist().count, 0) << c.what;
        EXPECT_EQ(lightmappages.count, 0) << c.what;
        EXPECT_EQ(viewcellcount(), 0) << c.what;
        ASSERT_NE(octroot, nullptr) << c.what;
        for(int i = 0; i < 8; i++)
        {
            EXPECT_TRUE(iscellempty(octroot[i])) << c.what;
            EXPECT_EQ(octroot[i].children, nullptr) << c.what;
        }
    }
}

namespace
{
// the PVS section of one result that hides nothing, as savemap writes it
bytes onecellpvs()
{
    // This works on the global PVS and clears it before and after, so making such an image
    // discards the PVS of the current world.
    clearpvs();
    installonecellpvs();
    growarray<uint8_t> out;
    savepvsdata(out);
    clearpvs();
    bytes b;
    b.raw(out.items, out.count);
    return b;
}

// a lit map: one entity, a solid first root cell whose face 0 lies on the lightmaps at (x, y, w, h)
// of id faceid, then the pages of the given kind bytes and the PVS; pagecount and pvscount go into
// the header as given
bytes litmap(const std::vector<int> &kinds, int faceid = lightmapfirstid, int x = 8, int w = 4, int pagecount = -1,
             int pvscount = 1, int pvstrim = 0)
{
    // A pagecount below 0 stands for the true number of pages; another value lets the header
    // disagree with what follows, as the "pagecount" row does with 3 for a single page.
    bytes b = mapheaderbytes(27, 1024, 1, pvscount, pagecount < 0 ? (int)kinds.size() : pagecount);
    b.add(gamesections("mapgame", 4)).u16(0);
    b.add(entityrecord(1, 1, 1, entlight)).fill(0, 4);
    b.u8(2);
    for(int i = 0; i < 6; i++) b.u16(1);
    // Mask 1 announces a surface for face 0. Its 16 bytes are 8 of texture coordinates, the width,
    // a height of 2, x, a y of 0 and the page id.
    b.u8(0x01).fill(0, 8).u8(w).u8(2).u16(x).u16(0).u16(faceid);
    for(int i = 1; i < 8; i++) b.u8(1).add(plainbody(27));
    for(int k : kinds)
    {
        b.u8(k);
        // Bit 0x80 of a kind byte says that the place of the unlit texel follows. 600 lies outside
        // a page of 512, so such a page is damaged although its texels are complete.
        if(k & 0x80) b.u16(600).u16(0);
        b.fill(k & 0x0F, lightmappagebytes);
    }
    bytes pvs = onecellpvs();
    pvs.b.resize(pvs.b.size() - pvstrim);
    return b.add(pvs);
}
} // namespace

// the lightmaps and the PVS are made by calclight and genpvs from the cells: damage there costs the
// section, never the cells and entities that the mapper made
TEST_F(mapfiletest, damaged_lighting_sections_are_dropped_and_the_cells_kept)
{
    mkdir(home.file("packages").c_str(), 0755);
    mkdir(home.file("packages/base").c_str(), 0755);
    // pages and cells are the counts expected after the load, with 0 for a section that was
    // dropped. One bad page costs them all, as in "kind15", where page 0 is good. Kind 1 has to be
    // followed directly by kind 2, and in "facerect" 500 + 100 runs past the page's 512. Damage in
    // the PVS leaves the page in place, since the pages come before it in the file.
    struct
    {
        const char *name;
        bytes image;
        int pages, cells;
        const char *warning;
    } rows[] = {
        { "plain", litmap({ 0 }), 1, 1, nullptr },
        { "bumppair", litmap({ 1, 2, 0 }), 3, 1, nullptr },
        { "kind3", litmap({ 3 }), 0, 1, "lightmaps are damaged (lightmap 0 of unknown kind 3)" },
        { "kind15", litmap({ 0, 0x0F }), 0, 1, "lightmaps are damaged (lightmap 1 of unknown kind 15)" },
        { "lonebump", litmap({ 0, 1 }), 0, 1, "lightmaps are damaged (bump lightmap 1 without its direction page)" },
        { "bumpthenplain", litmap({ 1, 0 }), 0, 1, "lightmaps are damaged (bump lightmap 0 without its direction page)" },
        { "lonedirection", litmap({ 0, 2 }), 0, 1, "lightmaps are damaged (direction lightmap 1 without its bump page)" },
        { "doubledirection", litmap({ 1, 2, 2 }), 0, 1, "lightmaps are damaged (direction lightmap 2 without its bump page)" },
        { "faceid", litmap({ 0 }, lightmapfirstid + 1), 0, 1, "lightmaps are damaged (lightmap id 7 out of range)" },
        { "facerect", litmap({ 0 }, lightmapfirstid, 500, 100), 0, 1, "lightmaps are damaged (lightmap rectangle out of range)" },
        { "unlit", litmap({ 0x80 }), 0, 1, "lightmaps are damaged (unlit texel of lightmap 0 out of range)" },
        // a page count past the file's end hides where the PVS starts
        { "pagecount", litmap({ 0 }, lightmapfirstid, 8, 4, 3), 0, 0,
          "lightmaps are damaged (lightmap count 3 larger than the file)" },
        { "pvscount", litmap({ 0 }, lightmapfirstid, 8, 4, -1, 2), 1, 0, "PVS is damaged (" },
        { "pvscut", litmap({ 0 }, lightmapfirstid, 8, 4, -1, 1, 5), 1, 0, "PVS is damaged (" },
    };
    for(auto &row : rows)
    {
        ASSERT_TRUE(writegz(home.file(std::string("packages/base/") + row.name + ".ogz"), row.image.b)) << row.name;
        testing::internal::CaptureStdout();
        bool loaded = readmapfile(row.name, nullptr);
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(loaded) << row.name << ": " << out;
        EXPECT_EQ(out.find("was not loaded"), std::string::npos) << row.name << ": " << out;
        if(row.warning) EXPECT_NE(out.find(row.warning), std::string::npos) << row.name << ": " << out;
        else EXPECT_EQ(out.find("damaged"), std::string::npos) << row.name << ": " << out;
        if(!row.pages) { EXPECT_NE(out.find("calclight bakes them again"), std::string::npos) << row.name << ": " << out; }
        if(!row.cells) { EXPECT_NE(out.find("genpvs computes it again"), std::string::npos) << row.name << ": " << out; }
        // the mapper's work is all there
        EXPECT_EQ(entitylist().count, 1) << row.name;
        EXPECT_FALSE(iscellempty(octroot[0])) << row.name;
        for(int i = 1; i < 8; i++) EXPECT_TRUE(iscellempty(octroot[i])) << row.name;
        EXPECT_EQ(lightmappages.count, row.pages) << row.name;
        EXPECT_EQ(viewcellcount(), row.cells) << row.name;
        // no face is left pointing at a page that is not there
        bool lit = octroot[0].ext && octroot[0].ext->surfaces && octroot[0].ext->surfaces[0].lmid >= lightmapfirstid;
        EXPECT_EQ(lit, row.pages > 0) << row.name;
    }
}

TEST_F(mapfiletest, missing_file_is_reported) { EXPECT_FALSE(readmapfile("nothere", nullptr)); }

TEST_F(mapfiletest, map_scripts_run_with_overriding)
{
    buildsampleworld();
    ASSERT_TRUE(writemapfile("dm/scripted", false));
    mkdir(home.file("packages/dm").c_str(), 0755);
    FILE *f = fopen(home.file("packages/dm/scripted.cfg").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // readmapfile runs the .cfg that lies beside the map, so finding the alias afterwards proves
    // that the script ran.
    fputs("alias mapscriptran 1\n", f);
    fclose(f);
    ASSERT_TRUE(readmapfile("dm/scripted", nullptr));
    EXPECT_STREQ(aliasvalue("mapscriptran"), "1");
}

TEST_F(mapfiletest, fuzzer_seeds_are_valid_maps)
{
    // The seeds are loaded without the test game. usemapgame at the end puts it back, so that
    // TearDown finds the state it undoes.
    dropmapgame();
    const char *seeds[] = { "v27_plain", "v27_features", "v27_pvs", "v20_material", "v14_old", "v5_shapes" };
    for(const char *seed : seeds)
    {
        std::string path = std::string(QM_SOURCE_DIR) + "/tests/fuzz/corpus/mapfile/" + seed;
        FILE *f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        bytes b;
        // c is an int because EOF has to stay distinct from the byte 0xFF, at which a narrower
        // type could stop the reading early.
        int c;
        while((c = fgetc(f)) != EOF) b.u8(c);
        fclose(f);
        EXPECT_TRUE(loadbytes(b, seed)) << seed;
    }
    usemapgame();
}

// what a server without a world reads of a map: every entity where the loader puts it, numbered alike
TEST_F(mapfiletest, entity_spots_match_the_loaded_entities)
{
    dropmapgame();
    for(const char *map : { "metl4", "twinforts", "outpost" })
    {
        growarray<uint8_t> image;
        ASSERT_TRUE(readmapimage((std::string(QM_SOURCE_DIR) + "/packages/base/" + map + ".ogz").c_str(), image)) << map;
        growarray<mapentityspot> spots;
        // The spots are read straight from the image, without a world; the full load after it
        // gives the entity list to compare them with, index by index.
        ASSERT_TRUE(readmapentityspots(image.items, image.count, "fps", spots)) << map;
        ASSERT_TRUE(readmapdata(image.items, image.count, map, nullptr)) << map;
        growarray<worldentity *> &ents = entitylist();
        ASSERT_EQ(spots.count, ents.count) << map;
        for(int i = 0; i < ents.count; i++)
        {
            EXPECT_EQ(spots[i].position, ents[i]->position) << map << " " << i;
            EXPECT_EQ(spots[i].type, ents[i]->type) << map << " " << i;
        }
        // another game's map, and a file cut inside its entities, give nothing
        EXPECT_FALSE(readmapentityspots(image.items, image.count, "rpg", spots)) << map;
        // spots still held the entities of the read that worked, so a count of 0 shows that a
        // refusal clears the list as well.
        EXPECT_EQ(spots.count, 0);
        EXPECT_FALSE(readmapentityspots(image.items, mapheadersize + 12, "fps", spots)) << map;
        emptyworld();
    }
    growarray<mapentityspot> spots;
    EXPECT_FALSE(readmapentityfile("../base/metl4", "fps", spots));
    EXPECT_FALSE(readmapentityfile("base/nosuchmap", "fps", spots));
    usemapgame();
}

// inputs the fuzzer once failed on: each must load or be refused cleanly
TEST_F(mapfiletest, fuzzer_regressions)
{
    std::string folder = std::string(QM_SOURCE_DIR) + "/tests/fuzz/corpus/mapfile";
    DIR *d = opendir(folder.c_str());
    ASSERT_NE(d, nullptr);
    int seen = 0;
    while(dirent *entry = readdir(d))
    {
        // 11 is the length of "regression_". The folder also holds the seeds of the test for valid
        // maps, which are passed over here.
        if(strncmp(entry->d_name, "regression_", 11)) continue;
        FILE *f = fopen((folder + "/" + entry->d_name).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        bytes b;
        int c;
        while((c = fgetc(f)) != EOF) b.u8(c);
        fclose(f);
        // The result is ignored because loading and refusing are both right; what fails this test
        // is a crash or a sanitiser report. emptyworld then keeps one input's world from reaching
        // the next.
        loadbytes(b, "regression");
        emptyworld();
        seen++;
    }
    closedir(d);
    // Without this check, the test would pass on a folder with no such inputs in it.
    EXPECT_GT(seen, 0);
}

TEST_F(mapfiletest, damaged_compression_leaves_the_world_as_it_was)
{
    ineditmode = true;
    ASSERT_TRUE(freshworld(10, false, ""));
    ASSERT_TRUE(writemapfile("cut", false));
    std::string path = home.file("packages/base/cut.ogz");
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> gz;
    int c;
    while((c = fgetc(f)) != EOF) gz.push_back(c);
    fclose(f);
    // the stream's middle replaced by garbage: inflating fails
    for(size_t i = 20; i < gz.size() - 8; i++) gz[i] ^= 0x5A;
    // The first 20 bytes and the last 8, which are the gzip checksum and length, were left alone.
    // The file therefore still begins as gzip data and fails while it is being inflated.
    f = fopen(path.c_str(), "wb");
    fwrite(gz.data(), 1, gz.size(), f);
    fclose(f);
    // The saved map has a span of 1024, so a world of 2048 shows whether the failed load has
    // touched it.
    ASSERT_TRUE(freshworld(11, false, ""));
    EXPECT_FALSE(readmapfile("cut", nullptr));
    EXPECT_EQ(worldspan, 2048);
}

// ---- files that cost memory rather than safety: each is loaded in a child whose peak memory is measured

namespace
{
// The peak memory of a process does not go down again, so a measurement in the test process would
// include what earlier tests used. A load in a child also leaves this process's world as it was.
childpeak loadinchild(const char *name)
{
    return peakinchild([&] { return readmapfile(name, nullptr); });
}

// the image gzip-compressed (fast), followed by that many zero bytes inside the same stream
bool writepadded(const std::string &path, const bytes &image, size_t zeros)
{
    gzFile f = gzopen(path.c_str(), "wb1");
    if(!f) return false;
    bool ok = gzwrite(f, image.b.data(), (unsigned)image.size()) == (int)image.size();
    std::vector<uint8_t> chunk(1 << 20, 0);
    for(size_t left = zeros; ok && left > 0;)
    {
        // At most 1 MiB is written at a time, so that 600 MiB of padding needs no more than this
        // one buffer here. The zeros compress so well that the file stays small.
        unsigned n = (unsigned)std::min(left, chunk.size());
        ok = gzwrite(f, chunk.data(), n) == (int)n;
        left -= n;
    }
    // gzclose comes first in the condition so that the file is closed after a failed write too.
    // Its result counts as well, since the last data is written out there.
    return gzclose(f) == Z_OK && ok;
}

// a version 25 world of 2^20 units whose eight root cells are solid: the old format implies leaves of
// at most 4096 units, about 19 million cells
bytes hugeoldworld()
{
    // The root cells are 2^19 across and have to come down to 2^12, which is eight levels from 8
    // to 8^8 cells, together 19173960. A few bytes for each root cell thus stand for all of them.
    bytes b = mapheaderbytes(25, 1 << 20, 0, 0, 0);
    b.add(gamesections("mapgame", 0)).u16(0).add(simpleroot(25, 8));
    return b;
}
} // namespace

TEST_F(mapfiletest, costly_files_are_refused_or_loaded_within_bounds)
{
    mkdir(home.file("packages").c_str(), 0755);
    mkdir(home.file("packages/base").c_str(), 0755);
    struct
    {
        const char *name;
        bytes image;
        size_t zeros;
        bool loads;
        long boundmb;
    } rows[] = {
        { "hugeold", hugeoldworld(), 0, false, 64 },
        { "padded10", goodmap(), (size_t)10 << 20, true, 64 },
        // past the decompression limit of 128 MiB: the padding is not read, the map loads (the sanitiser
        // keeps the buffers the image grew out of for a while)
        { "padded600", goodmap(), (size_t)600 << 20, true, 400 },
    };
    for(auto &row : rows)
    {
        ASSERT_TRUE(writepadded(home.file(std::string("packages/base/") + row.name + ".ogz"), row.image, row.zeros)) << row.name;
        childpeak r = loadinchild(row.name);
        // A negative growth means that the child gave no result. It has to be caught here, because
        // it would pass the upper bound below.
        ASSERT_GE(r.growthkb, 0) << row.name << ": the child did not report";
        EXPECT_EQ(r.succeeded, row.loads) << row.name;
        EXPECT_LT(r.growthkb, row.boundmb * 1024) << row.name;
    }
    // the refusal says why
    testing::internal::CaptureStdout();
    // The child's output is not captured, so the refused load is repeated in this process to read
    // its message, after the child has shown that it keeps within its bound.
    EXPECT_FALSE(readmapfile("hugeold", nullptr));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("is damaged (converting this version 25 map would make more than 4194304 cells)"), std::string::npos)
        << out;
}

// a refused new world costs nothing: newmap 20 once built 19 million cells (2.2 GB) before the count
TEST_F(mapfiletest, a_refused_new_world_costs_no_memory)
{
    ineditmode = true;
    // Edit mode is set before the child starts, which inherits it. Otherwise freshworld would
    // refuse for that reason, and the low memory use would prove nothing about the cell count.
    childpeak r = peakinchild([] { return freshworld(20, false, ""); });
    ineditmode = false;
    ASSERT_GE(r.growthkb, 0) << "the child did not report";
    EXPECT_FALSE(r.succeeded);
    EXPECT_LT(r.growthkb, 16 * 1024);
}
