// The occluder tree built from the world, and occluder casting on a worker's copy.
#include "pvsgentesting.h"
#include <gtest/gtest.h>

namespace
{
struct occluders : testing::Test
{
    void SetUp() override { pvsworld(10, faceempty); }
    void TearDown() override
    {
        occludertree.setcount(0);
        freeallchunks();
    }
};

std::vector<int> extentof(const occludernode &n) { return { n.extent[0], n.extent[1], n.extent[2] }; }
} // namespace

TEST_F(occluders, rootchildrenmergeintotheirparent)
{
    struct row
    {
        const char *what;
        std::vector<int> solid;
        std::vector<int> extent;
    };
    const row rows[] = {
        { "only child 0", { 0 }, { 0x40, 0x40, 0x40 } },
        { "children 0 and 4", { 0, 4 }, { 0x40, 0x40, 0x80 } },
        { "only child 4", { 4 }, { 0x40, 0x40, 0x84 } },
        { "all eight", { 0, 1, 2, 3, 4, 5, 6, 7 }, { 0x80, 0x80, 0x80 } },
        { "none", {}, { 0xFF, 0xFF, 0xFF } },
    };
    for(const row &r : rows)
    {
        for(int i = 0; i < 8; i++) setcellfaces(octroot[i], faceempty);
        for(int i : r.solid) setcellfaces(octroot[i], facesolid);
        buildoccludertree();
        ASSERT_EQ(occludertree.count, 1) << r.what;
        EXPECT_EQ(extentof(occludertree[0]), r.extent) << r.what;
        EXPECT_EQ(occludertree[0].children, 0) << r.what;
    }
}

TEST_F(occluders, anoddslabstopsthemergeandsmallcellsroundtowholeunits)
{
    // child 0: a slab from 3/8 to 7/8 along x, solid along y and z; the rest solid
    for(int i = 0; i < 8; i++) setcellfaces(octroot[i], facesolid);
    octroot[0].faces[0] = 0x73737373;
    buildoccludertree();
    ASSERT_EQ(occludertree.count, 9);
    EXPECT_EQ(occludertree[0].children, 1);
    EXPECT_EQ(extentof(occludertree[1]), (std::vector<int>{ 0x73, 0x80, 0x80 }));

    // a cell of edge 2 whose x slab runs 3/8..5/8 rounds to 4/8..4/8: no occluder, and its
    // siblings still merge into a box when they can
    pvsworld(10, faceempty);
    octcube &c = findcube(0, 0, 0, 2);
    c.faces[0] = 0x53535353;
    c.faces[1] = c.faces[2] = facesolid;
    buildoccludertree();
    bool found = false;
    for(const occludernode &n : occludertree)
        if(n.extent[0] == 0x53 || n.extent[0] == 0x44) found = true;
    EXPECT_FALSE(found);
    EXPECT_EQ(occludertree.count, 1);
    EXPECT_EQ(extentof(occludertree[0]), (std::vector<int>{ 0xFF, 0xFF, 0xFF }));

    // an empty x word makes no occluder whatever the other words say
    pvsworld(10, faceempty);
    octroot[3].faces[1] = octroot[3].faces[2] = facesolid;
    buildoccludertree();
    EXPECT_EQ(extentof(occludertree[0]), (std::vector<int>{ 0xFF, 0xFF, 0xFF }));
}

TEST_F(occluders, asolidworldisonesolidroot)
{
    pvsworld(10, facesolid);
    buildoccludertree();
    ASSERT_EQ(occludertree.count, 1);
    EXPECT_EQ(extentof(occludertree[0]), (std::vector<int>{ 0x80, 0x80, 0x80 }));
}

TEST_F(occluders, awallhidesthespacebehinditandnotthespaceinfront)
{
    // a wall of x 448..512 across the whole world; the view cell at x 256..288
    for(int y = 0; y < 1024; y += 64)
        for(int z = 0; z < 1024; z += 64) setcell(448, y, z, 64, facesolid);
    buildoccludertree();
    pvsworker w;
    int corner[3] = { 256, 480, 480 };
    prepareviewcellpvs(w, corner, 32);
    // the encoded root: octants with x >= 512 are hidden, the near ones are not
    ASSERT_GE(w.output.count, 9);
    currentpvs = w.output.items;
    int behind[3] = { 600, 400, 400 }, front[3] = { 300, 400, 400 }, size[3] = { 64, 64, 64 };
    EXPECT_TRUE(pvsoccluded(behind, size));
    EXPECT_FALSE(pvsoccluded(front, size));
    currentpvs = nullptr;
}
