/*
 * Checks the conversion of cells from the old shape form into current edge bytes, for single cells
 * and a whole world, together with its plane helpers. convertoldcell rewrites a cell in place,
 * oldcornerpos gives a corner of an old cell as floats, and oldcornernibble rounds one coordinate
 * to 0..8. The last tests cover settings and script commands, which act on the same global world
 * and variables as the engine.
 */
#include "tests/engine/world/octree/worldtesting.h"
#include "engine/world/oldshapes.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <cmath>

namespace
{

// A fraction has to exceed one half clearly before it rounds up: 7.5 + 0.49 = 7.99 gives 7, while
// 3.52 + 0.49 = 4.01 gives 4. Results are then held to 0..8, so 8.7 gives 8.
TEST(OldShapes, RoundingAtPointFortyNine)
{
    struct
    {
        float q;
        int nibble;
    } cases[] = {
        { 7.6f, 8 }, { 7.5f, 7 }, { 0.51f, 1 }, { 0.5f, 0 },  { 0, 0 },
        { 8, 8 },    { 3.2f, 3 }, { 3.52f, 4 }, { -0.3f, 0 }, { 8.7f, 8 },
    };
    for(auto &k : cases) EXPECT_EQ(oldcornernibble(k.q), k.nibble) << k.q;
}

TEST(OldShapes, SolidAndEmptyCellsStayAsTheyAre)
{
    octcube c;
    memset(&c, 0, sizeof(c));
    convertoldcell(c);
    for(int i = 0; i < 12; i++) EXPECT_EQ(c.edges[i], 0);
    setcellfaces(c, facesolid);
    convertoldcell(c);
    EXPECT_TRUE(isentirelysolid(c));
    newworld(10, facesolid);
    // This splits the solid world down to 16 units, so the world pass has to reach leaves at
    // several depths.
    findcube(128, 128, 128, 16);
    convertoldcells();
    walkworld([](octcube &w, int, int, int, int) { EXPECT_TRUE(isentirelysolid(w)); });
}

TEST(OldShapes, OneRaisedDepthIsThatCornersHeight)
{
    octcube c;
    memset(&c, 0, sizeof(c));
    setcellfaces(c, facesolid);
    c.edges[8] = 0x84; // the bottom face's depth at x = 0, y = 0 is 4
    int p[3] = { 0, 0, 0 };
    float q[3];
    oldcornerpos(p, c, q);
    EXPECT_NEAR(q[0], 0, 1e-5);
    EXPECT_NEAR(q[1], 0, 1e-5);
    EXPECT_NEAR(q[2], 4, 1e-5);
    int p2[3] = { 8, 0, 0 };
    oldcornerpos(p2, c, q);
    EXPECT_NEAR(q[0], 8, 1e-5);
    EXPECT_NEAR(q[2], 0, 1e-5);
    convertoldcell(c);
    EXPECT_EQ(c.edges[8], 0x84);
    for(int i = 0; i < 12; i++)
    {
        if(i != 8) { EXPECT_EQ(c.edges[i], 0x80) << i; }
    }
}

TEST(OldShapes, AChangedDepthLeavesTheOppositeCorner)
{
    std::mt19937 rng(8);
    for(int round = 0; round < 200; round++)
    {
        octcube a;
        memset(&a, 0, sizeof(a));
        for(int i = 0; i < 12; i++)
        {
            // The low nibble is drawn from 0..4 and the high one from 4..8, so the starting cell
            // has no edge that ends before it begins.
            int lo = int(rng() % 5), hi = 4 + int(rng() % 5);
            a.edges[i] = uint8_t(lo | (hi << 4));
        }
        int p[3] = { int(rng() & 1) * 8, int(rng() & 1) * 8, int(rng() & 1) * 8 };
        int d = int(rng() % 3);
        octcube b = a;
        // This picks the edge along d that passes through p, and the reference writes straight
        // into b. For p = (8, 0, 8) and d = 2 it is byte 8 + 0 + 1 = 9. The next lines replace the
        // nibble at p's own end: the high one if p[d] is 8, otherwise the low one.
        uint8_t &e = b.edges[4 * d + 2 * (p[axiscol[d]] / 8) + p[axisrow[d]] / 8];
        int v = int(rng() % 9);
        e = p[d] ? uint8_t((e & 0x0F) | (v << 4)) : uint8_t((e & 0xF0) | v);
        int opposite[3] = { 8 - p[0], 8 - p[1], 8 - p[2] };
        float qa[3], qb[3];
        oldcornerpos(opposite, a, qa);
        oldcornerpos(opposite, b, qb);
        for(int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(qa[k], qb[k]) << "round " << round;
        convertoldcell(a);
        convertoldcell(b);
        int ka[3], kb[3];
        cornervertex(opposite, a, ka);
        cornervertex(opposite, b, kb);
        for(int k = 0; k < 3; k++) EXPECT_EQ(ka[k], kb[k]) << "round " << round;
    }
}

TEST(OldShapes, ConvertedCellsAreWithinTheCell)
{
    std::mt19937 rng(81);
    for(int round = 0; round < 300; round++)
    {
        octcube c;
        memset(&c, 0, sizeof(c));
        for(int i = 0; i < 12; i++) c.edges[i] = uint8_t(rng()); // old files may hold anything
        convertoldcell(c);
        for(int i = 0; i < 12; i++)
        {
            EXPECT_LE(edgelow(c.edges[i]), 8) << round;
            // Random nibbles go up to 15, and corner code elsewhere counts on 0..8. The test asks
            // for that range, not for low to stay below high.
            EXPECT_LE(edgehigh(c.edges[i]), 8) << round;
        }
    }
}

TEST(OldShapes, IntersectPlanes)
{
    // A plane is four numbers with ax + by + cz + d = 0, so { 1, 0, 0, -2 } is x = 2. The planes z
    // = 4 and z = 6 are parallel and meet nowhere.
    const float x[4] = { 1, 0, 0, -2 }, y[4] = { 0, 1, 0, -3 }, z[4] = { 0, 0, 1, -4 }, z2[4] = { 0, 0, 1, -6 };
    float out[3];
    ASSERT_TRUE(intersectplanes(x, y, z, out));
    EXPECT_FLOAT_EQ(out[0], 2);
    EXPECT_FLOAT_EQ(out[1], 3);
    EXPECT_FLOAT_EQ(out[2], 4);
    EXPECT_FALSE(intersectplanes(x, z, z2, out));
    const float zero[4] = { 0, 0, 0, 0 };
    EXPECT_FALSE(intersectplanes(x, y, zero, out));
    // A value differs from itself when it is NaN, so this shows that the failed calls left no
    // result of a division by zero.
    for(int k = 0; k < 3; k++) EXPECT_FALSE(out[k] != out[k]);
}

TEST(OldShapes, FacePlaneOfOneFace)
{
    octcube c;
    memset(&c, 0, sizeof(c));
    setcellfaces(c, facesolid);
    int p[3] = { 0, 0, 0 }, a[3] = { 8, 0, 0 }, b[3] = { 0, 8, 0 };
    float pl[4];
    oldfaceplane(c, p, a, b, pl);
    // the solid bottom face is z = 0; its normal points along -z or +z with offset 0
    EXPECT_FLOAT_EQ(pl[0], 0);
    EXPECT_FLOAT_EQ(pl[1], 0);
    EXPECT_FLOAT_EQ(std::fabs(pl[2]), 1);
    EXPECT_FLOAT_EQ(pl[3], 0);
}

TEST(WorldSettings, RegisteredWithTheirRanges)
{
    struct
    {
        const char *name;
        int lo, def, hi;
    } cases[] = { { "mipvis", 0, 0, 1 }, { "minface", 0, 1, 1 }, { "maxmerge", 0, 6, 12 } };
    newworld(10, faceempty);
    for(auto &k : cases)
    {
        ASSERT_TRUE(isidentdefined(k.name)) << k.name;
        EXPECT_EQ(intvarlower(k.name), k.lo) << k.name;
        EXPECT_EQ(intvarupper(k.name), k.hi) << k.name;
        EXPECT_EQ(intvarvalue(k.name), k.def) << k.name;
    }
    runscript("maxmerge 3");
    EXPECT_EQ(maxmerge, 3);
    runscript("maxmerge 40");
    EXPECT_LE(maxmerge, 12) << "the range holds";
    // The setting is a global that outlives the test, so its default is put back.
    maxmerge = 6;
}

TEST(WorldSettings, RemipAndPrintcubeCommands)
{
    // Static storage lets the hook, a lambda without captures, reach the counter; it is reset
    // because it would keep its value if the test ran again.
    static int rebuilds;
    rebuilds = 0;
    newworld(10, faceempty);
    worldhook.rebuildgeometry = [](bool) { rebuilds++; };
    findcube(10, 10, 10, 2);
    ASSERT_GT(cubearraycount, 1);
    runscript("remip");
    EXPECT_EQ(cubearraycount, 1);
    EXPECT_EQ(rebuilds, 1);
    findcube(40, 40, 40, 8);
    // The lookup finds the 32-unit cell at (32, 32, 32). printcube goes down from there to the
    // leaf at that same origin, which is 8 units wide because its 16-unit parent was split on the
    // way to (40, 40, 40).
    findcube(40, 40, 40, -32);
    runscript("printcube");
    EXPECT_EQ(lastfoundcube[3], 8);
}

} // namespace
