// The result of one view cell: water mask, pruning, encoding and the store of distinct results.
#include "pvsgentesting.h"
#include <gtest/gtest.h>

namespace
{
struct results : testing::Test
{
    void SetUp() override { pvsworld(10, faceempty); }
    void TearDown() override
    {
        occludertree.setcount(0);
        pvsresults.clear();
        clearpvs();
        emptyworld();
        freeallchunks();
    }
};

std::vector<int> bytesof(const growarray<uint8_t> &b) { return std::vector<int>(b.begin(), b.end()); }
} // namespace

TEST_F(results, aworldwithoutoccludershidesnothing)
{
    buildoccludertree();
    pvsworker w;
    int corner[3] = { 0, 0, 0 };
    prepareviewcellpvs(w, corner, 32);
    EXPECT_EQ(bytesof(w.output), (std::vector<int>{ 0xFF, 0, 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(w.watermask, 0u);
    EXPECT_EQ(w.watermaskbytes, 0);
}

TEST_F(results, aleafsizeoftheworldgivesonenode)
{
    ASSERT_TRUE(loadpvsmap("tworooms"));
    buildoccludertree();
    pvsworker w;
    int corner[3] = { 320, 320, 288 };
    // the room beyond the wall is hidden at the default leaf size
    prepareviewcellpvs(w, corner, 32);
    EXPECT_EQ(w.output.count % 9, 0);
    currentpvs = w.output.items;
    int roomb[3] = { 576, 320, 288 }, size[3] = { 32, 32, 32 };
    EXPECT_TRUE(pvsoccluded(roomb, size));
    currentpvs = nullptr;
    // with leaves as large as the world the root keeps no differing children
    pvsleafsize = 1024;
    prepareviewcellpvs(w, corner, 32);
    EXPECT_EQ(bytesof(w.output), (std::vector<int>{ 0xFF, 0, 0, 0, 0, 0, 0, 0, 0 }));
}

TEST_F(results, watermaskbytesandthestoreofdistinctresults)
{
    // planes 0..7 have no quads (visible); plane 8 is the waterfall plane without waterfalls (hidden)
    for(int i = 0; i < 8; i++) pvswaterplanes[i].height = 100 + i;
    pvswaterplanes[8].height = -1;
    pvswaterplanecount = 9;
    buildoccludertree();
    pvsworker w;
    int corner[3] = { 0, 0, 0 };
    EXPECT_EQ(computeviewcellpvs(w, corner, 32), 0);
    EXPECT_EQ(w.watermask, 0x100u);
    ASSERT_EQ(viewcells.count, 1);
    EXPECT_EQ(viewcells[0].len, 11);
    EXPECT_EQ(pvsbytes[0], 0x00);
    EXPECT_EQ(pvsbytes[1], 0x01);
    EXPECT_EQ(pvsbytes[2], 0xFF);
    // the same result again shares the entry; another one gets the next index
    int other[3] = { 512, 512, 512 };
    EXPECT_EQ(computeviewcellpvs(w, other, 32), 0);
    EXPECT_EQ(pvsbytes.count, 11);
    pvswaterplanecount = 0;
    EXPECT_EQ(computeviewcellpvs(w, corner, 32), 1);
    EXPECT_EQ(viewcells.count, 2);
    EXPECT_EQ(viewcells[1].offset, 11);
    EXPECT_EQ(viewcells[1].len, 9);
    EXPECT_EQ(doneviewcells, 3);
}

TEST_F(results, alinkof256nodesormorebecomesavisibleleaf)
{
    // a full tree of five levels below the root with mixed leaves: every octant of the root costs
    // 1 + 8 + 64 nodes, so octants 4..7 would be linked 293 nodes or more away
    pvsworker w;
    w.nodes.append({ { 0xFF, 0xFF, 0xFF }, 0, 0 });
    for(int level = 0, first = 0, count = 1; level < 5; level++, first += count, count *= 8)
        for(int k = 0; k < count; k++)
        {
            w.nodes[first + k].children = w.nodes.count;
            for(int i = 0; i < 8; i++)
                w.nodes.append({ { 0xFF, 0xFF, 0xFF }, uint8_t(level == 4 && (i & 1) ? occluderhidden : 0), 0 });
        }
    w.output.setcount(0);
    for(int i = 0; i < 9; i++) w.output.append(0);
    for(int i = 0; i < 8; i++) EXPECT_EQ(encodepvsnode(w, w.nodes[0].children + i, 1 + i), i < 4) << i;
    EXPECT_EQ(w.output.count, (1 + 4 * 73) * 9);
    EXPECT_EQ(w.output[0], 0xF0);
    EXPECT_EQ(w.output[1], 1);
    EXPECT_EQ(w.output[4], 1 + 3 * 73);
    for(int i = 5; i < 9; i++) EXPECT_EQ(w.output[i], 0x00);
    // the deepest nodes hold their children's hidden masks
    EXPECT_EQ(w.output[9 * 3], 0xFF);
    EXPECT_EQ(w.output[9 * 3 + 1], 0xAA);
}

TEST_F(results, pruningkeepsdifferingchildrenonlyabovetheleafsize)
{
    // root with 8 leaf children, octant 0 hidden: encodes as one node FF FF 00 ... 00
    pvsworker w;
    w.nodes.append({ { 0xFF, 0xFF, 0xFF }, 0, 1 });
    for(int i = 0; i < 8; i++) w.nodes.append({ { 0xFF, 0xFF, 0xFF }, uint8_t(i ? 0 : occluderhidden), 0 });
    growarray<occludernode> saved = w.nodes;
    EXPECT_FALSE(prunepvsnode(w, 0, 1024, 64));
    EXPECT_EQ(w.nodes[0].children, 1);
    // at or below the leaf size the node becomes a visible leaf
    w.nodes = saved;
    EXPECT_TRUE(prunepvsnode(w, 0, 64, 64));
    EXPECT_EQ(w.nodes[0].children, 0);
    EXPECT_EQ(w.nodes[0].state & occluderhidden, 0);
    // all eight hidden: the node is a hidden leaf at any size
    w.nodes = saved;
    for(int i = 1; i < 9; i++) w.nodes[i].state = occluderhidden;
    EXPECT_TRUE(prunepvsnode(w, 0, 1024, 64));
    EXPECT_NE(w.nodes[0].state & occluderhidden, 0);
}

TEST(keyedtableranges, bytekeysofonebufferincludingemptyones)
{
    keyedtable<int> t(1024);
    const unsigned char buf[] = { 'a', 'b', 'c', 'a', 'b', 'c', 0, 1 };
    EXPECT_EQ(t.findrange(buf, 0, 3), nullptr);
    t.storerange(buf, 0, 3, 7);
    t.storerange(buf, 6, 0, 9);
    t.storerange(buf, 6, 2, 11);
    ASSERT_NE(t.findrange(buf, 3, 3), nullptr);
    EXPECT_EQ(*t.findrange(buf, 3, 3), 7);
    EXPECT_EQ(*t.findrange(buf, 2, 0), 9);
    EXPECT_EQ(*t.findrange(buf, 6, 2), 11);
    EXPECT_EQ(t.findrange(buf, 0, 2), nullptr);
    EXPECT_EQ(hashkeybytes((const unsigned char *)"abc", 3), hashkeytext("abc"));
    EXPECT_EQ(t.numentries(), 3);
    t.clear();
    EXPECT_EQ(t.findrange(buf, 0, 3), nullptr);
}
