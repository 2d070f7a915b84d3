/*
 * Checks how a map's visibility data is loaded, saved, refused and queried. The data is global:
 * result bytes in pvsbytes, entries in viewcells that slice them, a tree at viewcellroot that
 * leads from a position to an entry, and a list of water planes. A test fills these by hand or
 * through loadpvsdata, calls locateviewcell to choose the current entry, and then asks box and
 * water questions that are answered from it. The later tests feed damaged data to the loader and
 * carry the same 48 bytes through whole map files.
 */
#include "tests/engine/world/mapfile/mapfiletesting.h"
#include "engine/world/mapfile.h"
#include "engine/world/maphooks.h"
#include "engine/world/octree.h"
#include "engine/world/pvs.h"
#include <gtest/gtest.h>

namespace
{
fvec3 camera;
fvec3 cameraat() { return camera; }

struct pvstest : ::testing::Test
{
    void SetUp() override
    {
        // The reset also clears the hooks, so the camera hook has to be set after it.
        resetmaptestworld(10);
        usemapgame();
        usepvs = 1;
        waterpvs = 1;
        maphook.cameraposition = cameraat;
    }
    void TearDown() override
    {
        resetmaptestworld();
        dropmapgame();
    }
};

// the worked example: one result that hides nothing, only octant 0 of the world has a view cell
const uint8_t workedexample[48] = { 0x09, 0x00, 0x00, 0x00, 0x09, 0x00, 0xFF, 0,    0,    0,    0,    0,
                                    0,    0,    0,    0xFF, 0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };

// one result per call: water mask bytes then nodes; the tree puts result 0 under octant 0 only
void singleresult(const std::vector<uint8_t> &result, int planes = 0, const int32_t *heights = nullptr)
{
    // Starting from nothing lets a test call this several times, and makes offset 0 right: the
    // bytes appended next are the first in pvsbytes.
    clearpvs();
    viewcellpvs &v = viewcells.add();
    v.offset = 0;
    v.len = (int)result.size();
    for(uint8_t b : result) pvsbytes.append(b);
    viewcellroot = new viewcellnode;
    // Only slot 0 gets an index, so in the 1024 world just the positions below 512 on all three
    // axes have a view cell.
    viewcellroot->slots[0].index = 0;
    for(int i = 0; i < planes; i++) pvswaterplanes[i].height = heights[i];
    pvswaterplanecount = planes;
}

bool hidden(int x, int y, int z, int sx, int sy, int sz)
{
    // The last three arguments are sizes, not a far corner: hidden(100, 600, 300, 700, 10, 10)
    // asks about x 100 to 800.
    int o[3] = { x, y, z }, s[3] = { sx, sy, sz };
    return pvsoccluded(o, s);
}
} // namespace

TEST_F(pvstest, worked_example_loads_and_saves_byte_for_byte)
{
    // The example holds a total length of 9 in four bytes, an entry length of 9 in two, nine
    // result bytes, then the tree: mask 0xFF, index 0 for octant 0 and seven indices of -1. That
    // is 4 + 2 + 9 + 1 + 8 * 4 = 48 bytes, where pos has to end.
    size_t pos = 0;
    fixedstring error;
    ASSERT_TRUE(loadpvsdata(workedexample, sizeof(workedexample), pos, 1, error)) << error.text;
    EXPECT_EQ(pos, sizeof(workedexample));
    EXPECT_EQ(viewcellcount(), 1);
    EXPECT_EQ(pvsbytes.count, 9);
    growarray<uint8_t> out;
    savepvsdata(out);
    ASSERT_EQ(out.count, 48);
    EXPECT_EQ(memcmp(out.items, workedexample, 48), 0);
    locateviewcell(fvec3(10, 10, 10));
    EXPECT_NE(currentpvs, nullptr);
    EXPECT_FALSE(hidden(0, 0, 0, 8, 8, 8));
    // x = 600 lies in octant 1, whose index is -1, so there is no current result.
    locateviewcell(fvec3(600, 10, 10));
    EXPECT_EQ(currentpvs, nullptr);
}

TEST_F(pvstest, water_planes_section)
{
    const int32_t heights[2] = { 512, -1 };
    // Ten bytes are one mask byte and a nine-byte node. Mask 0x02 has bit 1 set, so plane 1 at
    // height -1 is hidden and plane 0 at 512 is not.
    singleresult({ 0x02, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0 }, 2, heights);
    growarray<uint8_t> out;
    savepvsdata(out);
    // The length 10 is stored with its top bit set, 0x8000000A, to announce water planes; count 2
    // and the heights 512 (0x200) and -1 follow, low byte first.
    const uint8_t expect[16] = { 10, 0, 0, 0x80, 2, 0, 0, 0, 0, 2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF };
    ASSERT_GE(out.count, 16);
    EXPECT_EQ(memcmp(out.items, expect, 16), 0);
    size_t pos = 0;
    fixedstring error;
    growarray<uint8_t> copy = out;
    ASSERT_TRUE(loadpvsdata(copy.items, copy.count, pos, 1, error)) << error.text;
    EXPECT_EQ(pvswaterplanecount, 2);
    EXPECT_EQ(pvswaterplanes[1].height, -1);
    locateviewcell(fvec3(1, 1, 1));
    EXPECT_EQ(currentwatermask, 2u);
    EXPECT_FALSE(waterplaneoccluded(512));
    EXPECT_TRUE(waterplaneoccluded(-1));
    EXPECT_FALSE(waterplaneoccluded(77));
    waterpvs = 0;
    locateviewcell(fvec3(1, 1, 1));
    EXPECT_FALSE(waterplaneoccluded(-1));
    // box tests still work without water
    EXPECT_FALSE(hidden(0, 0, 0, 4, 4, 4));
}

TEST_F(pvstest, box_queries)
{
    // root: everything hidden
    singleresult({ 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF });
    locateviewcell(fvec3(1, 1, 1));
    EXPECT_TRUE(hidden(0, 0, 0, 1023, 1023, 1023));
    EXPECT_TRUE(hidden(100, 600, 300, 700, 10, 10));
    EXPECT_FALSE(hidden(0, 0, 0, 1024, 4, 4)); // touches the far face
    EXPECT_FALSE(hidden(-1, 0, 0, 4, 4, 4));   // straddles 0
    EXPECT_FALSE(hidden(-8, 0, 0, 4, 4, 4));   // lies outside
    // octant 0 leaf 0x0F: its lower-z half hidden
    singleresult({ 0x01, 0x0F, 0, 0, 0, 0, 0, 0, 0 });
    // Bit 0 of 0x01 makes octant 0 a leaf spanning 0 to 512. The low four bits of its byte 0x0F
    // are the 256-unit parts with z below 256.
    locateviewcell(fvec3(1, 1, 1));
    EXPECT_TRUE(hidden(0, 0, 0, 512, 512, 256));
    EXPECT_FALSE(hidden(0, 0, 0, 512, 512, 512));
    EXPECT_TRUE(hidden(0, 0, 0, 1, 1, 1));
    EXPECT_FALSE(hidden(0, 0, 300, 1, 1, 1));
    // a box of no height (the faces of a floor) on the boundary is seen from the visible half above
    // it; one inside the hidden half stays hidden
    EXPECT_FALSE(hidden(0, 0, 256, 512, 512, 0));
    EXPECT_FALSE(hidden(10, 10, 256, 20, 20, 0));
    EXPECT_TRUE(hidden(10, 10, 100, 20, 20, 0));
    // a link: octant 0 described by the next node, whose octant 1 is hidden
    singleresult({ 0xFE, 0x01, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x00, 0xFF, 0, 0, 0, 0, 0, 0 });
    // Bit 0 of 0xFE is clear, so the 1 after it is a step to the next node, at byte 9. That node
    // divides octant 0 into 256-unit parts: part 0 is visible, part 1 (x from 256) hidden.
    locateviewcell(fvec3(1, 1, 1));
    EXPECT_TRUE(hidden(256, 0, 0, 256, 256, 256));
    EXPECT_FALSE(hidden(0, 0, 0, 256, 256, 256));
    EXPECT_FALSE(hidden(200, 0, 0, 100, 10, 10)); // general test, crosses into a visible octant
    singleresult({ 0xFE, 0x01, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0 });
    locateviewcell(fvec3(1, 1, 1));
    // The box spans x 200 to 300, over parts 0 and 1. Both are hidden now, so the box is too,
    // although neither part holds it whole.
    EXPECT_TRUE(hidden(200, 0, 0, 100, 10, 10));
    // pvs off: nothing hidden
    usepvs = 0;
    locateviewcell(fvec3(1, 1, 1));
    EXPECT_FALSE(hidden(0, 0, 0, 1, 1, 1));
}

TEST_F(pvstest, entry_lengths_give_the_water_mask)
{
    // 13 % 9 = 4, so four bytes of water mask, low byte first, stand before the single node.
    singleresult({ 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF });
    locateviewcell(fvec3(1, 1, 1));
    EXPECT_EQ(currentwatermask, 0x04030201u);
    EXPECT_TRUE(hidden(0, 0, 0, 8, 8, 8));
}

TEST_F(pvstest, lock_keeps_the_cell)
{
    // octant 0: everything hidden; octant 1: nothing
    clearpvs();
    const uint8_t all[9] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
    const uint8_t none[9] = { 0xFF, 0, 0, 0, 0, 0, 0, 0, 0 };
    pvsbytes.appendrange(all, 9);
    pvsbytes.appendrange(none, 9);
    viewcells.add() = { 0, 9 };
    viewcells.add() = { 9, 9 };
    viewcellroot = new viewcellnode;
    viewcellroot->slots[0].index = 0;
    viewcellroot->slots[1].index = 1;
    camera = fvec3(10, 10, 10);
    lockpvs = 1;
    // Locking takes the position from the camera hook, so camera has to be set first; here it
    // picks octant 0.
    lockviewcell(true);
    locateviewcell(fvec3(600, 10, 10));
    // The position just given lies in octant 1, which hides nothing; a hidden box shows that the
    // result of octant 0 is still in use.
    EXPECT_TRUE(hidden(0, 0, 0, 8, 8, 8));
    lockpvs = 0;
    lockviewcell(false);
    locateviewcell(fvec3(600, 10, 10));
    EXPECT_FALSE(hidden(0, 0, 0, 8, 8, 8));
    // no view cell at the camera: nothing locked
    camera = fvec3(10, 10, 600);
    lockviewcell(true);
    locateviewcell(fvec3(600, 10, 10));
    EXPECT_FALSE(hidden(0, 0, 0, 8, 8, 8));
    clearpvs();
    EXPECT_EQ(lockpvs, 0);
    pvsstats();
}

TEST_F(pvstest, hostile_sections_are_refused)
{
    auto le = [](std::vector<uint8_t> &v, int32_t x)
    {
        for(int i = 0; i < 4; i++) v.push_back(((uint32_t)x >> (8 * i)) & 0xFF);
    };
    std::vector<uint8_t> good(workedexample, workedexample + 48);
    std::vector<uint8_t> manyplanes;
    le(manyplanes, (int32_t)0x80000009);
    // The top bit of the length announces water planes, so this is their count: one more than a
    // 32-bit mask has bits for.
    le(manyplanes, 33);
    std::vector<uint8_t> badsum = good;
    // The entry now claims 8 bytes while the total still says 9.
    badsum[4] = 8;
    std::vector<uint8_t> badindex = good;
    badindex[16] = 1;
    std::vector<uint8_t> badlink = good;
    badlink[6] = 0xFE; // octant 0 of the root becomes a link
    badlink[7] = 1;    // pointing past the result
    std::vector<uint8_t> cut = good;
    // Byte 30 falls inside the fourth index of the tree, bytes 28 to 31.
    cut.resize(30);
    std::vector<uint8_t> deep;
    le(deep, 9);
    deep.push_back(9);
    deep.push_back(0);
    deep.insert(deep.end(), good.begin() + 6, good.begin() + 15);
    // A 1024 world halves ten times before it reaches unit cells, so twelve nested nodes cannot
    // fit.
    for(int i = 0; i < 12; i++) deep.push_back(0xFE); // octant 0 nested down past the world's levels
    std::vector<uint8_t> badmask = good;
    // Both lengths change together, so the sum still agrees.
    badmask[0] = 14;
    badmask[4] = 14; // 14 % 9 = 5 mask bytes
    struct
    {
        const char *what;
        std::vector<uint8_t> data;
        int count;
    } cases[] = { { "33 water planes", manyplanes, 1 },
                  { "lengths do not add up", badsum, 1 },
                  { "index past count", badindex, 1 },
                  { "link out of range", badlink, 1 },
                  { "cut short", cut, 1 },
                  { "nested too deep", deep, 1 },
                  { "count larger than the file", good, 100 },
                  { "five mask bytes", badmask, 1 } };
    for(auto &c : cases)
    {
        size_t pos = 0;
        fixedstring error;
        EXPECT_FALSE(loadpvsdata(c.data.data(), c.data.size(), pos, c.count, error)) << c.what;
        // Queries read these same globals, so a refused section must leave no tree and no entries
        // behind.
        EXPECT_EQ(viewcellroot, nullptr) << c.what;
        EXPECT_EQ(viewcellcount(), 0) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST_F(pvstest, map_with_pvs_round_trips)
{
    maptestfolder home;
    ineditmode = true;
    ASSERT_TRUE(freshworld(10, false, ""));
    // what the default map settings give (the reader turns zeros into these)
    worldheader.ambient = 25;
    worldheader.lerpangle = 44;
    worldheader.lerpsubdiv = 2;
    worldheader.lerpsubdivsize = 4;
    worldheader.bumperror = 3;
    size_t pos = 0;
    fixedstring error;
    ASSERT_TRUE(loadpvsdata(workedexample, sizeof(workedexample), pos, 1, error));
    ASSERT_TRUE(writemapfile("pvsmap", false));
    std::vector<uint8_t> file = readgz(home.file("packages/base/pvsmap.ogz"));
    ASSERT_GE(file.size(), 48u);
    // The visibility section is the last one in the file, so it is compared from the end.
    EXPECT_EQ(memcmp(file.data() + file.size() - 48, workedexample, 48), 0);
    ASSERT_TRUE(readmapfile("pvsmap", nullptr));
    EXPECT_EQ(viewcellcount(), 1);
    ASSERT_TRUE(writemapfile("pvsmap2", false));
    EXPECT_EQ(readgz(home.file("packages/base/pvsmap2.ogz")), file);
}

TEST_F(pvstest, old_versions_ignore_pvs_bytes)
{
    // The three images differ only in version and in the pvs count of the header. Version 24 with
    // count 1 and version 27 with count 0 both load without view cells, even though the 48 bytes
    // follow; version 27 with count 1 reads them.
    bytes b = mapheaderbytes(24, 1024, 0, 1, 0);
    b.add(gamesections("mapgame", 0)).u16(0).add(simpleroot(24)).raw(workedexample, 48);
    ASSERT_TRUE(loadbytes(b));
    EXPECT_EQ(viewcellcount(), 0);
    bytes c = mapheaderbytes(27, 1024, 0, 0, 0);
    c.add(gamesections("mapgame", 0)).u16(0).add(simpleroot(27)).raw(workedexample, 48);
    ASSERT_TRUE(loadbytes(c));
    EXPECT_EQ(viewcellcount(), 0);
    bytes d = mapheaderbytes(27, 1024, 0, 1, 0);
    d.add(gamesections("mapgame", 0)).u16(0).add(simpleroot(27)).raw(workedexample, 48);
    ASSERT_TRUE(loadbytes(d));
    EXPECT_EQ(viewcellcount(), 1);
}
