/*
 * Checks the cell octree from its constant tables upward: corner and edge numbers, edge bytes,
 * allocation, lookup, splitting, validation and corner access. An edge byte holds two offsets in
 * eighths of the cell, the low nibble for the end nearer 0 and the high nibble for the end nearer
 * 8, so 0x80 is a full edge. The world is global: tests that use octroot, cubearraycount or
 * lastfoundcube call newworld first. findcube leaves the origin and size of its result in
 * lastfoundcube, which later checks and printcube read.
 */
#include "tests/engine/world/octree/worldtesting.h"
#include "engine/world/faces.h"
#include <gtest/gtest.h>
#include <cstring>

namespace
{

// the fixed coordinate of edge byte e along dimension a (0 or 1), or -1 when the edge runs along a
int edgecoord(int e, int a)
{
    // An edge number is 4 * direction + 2 * column + row. For e = 6 the edge runs along y, with
    // its row axis z at 0 and its column axis x at 1, so a = 0, 1, 2 give 1, -1, 0.
    int ed = e >> 2, r = e & 1, c = (e >> 1) & 1;
    if(a == ed) return -1;
    return a == axisrow[ed] ? r : c;
}

TEST(CellTables, AxesAndCornerNumbers)
{
    // Row and column are the next two axes in cyclic order. Edge numbers are built on this, so a
    // swap would exchange the middle two edges of each direction.
    const int row[3] = { 1, 2, 0 }, col[3] = { 2, 0, 1 };
    for(int d = 0; d < 3; d++)
    {
        EXPECT_EQ(axisrow[d], row[d]);
        EXPECT_EQ(axiscol[d], col[d]);
        EXPECT_EQ(axisdim[d], d);
    }
    // These corner numbers differ from child numbers. Child i takes x, y and z from bits 0, 1 and
    // 2, while here corner 6 is the origin and corner 0 is (8, 8, 0).
    const int expect[8][3] = { { 8, 8, 0 }, { 0, 8, 0 }, { 0, 8, 8 }, { 8, 8, 8 },
                               { 8, 0, 8 }, { 0, 0, 8 }, { 0, 0, 0 }, { 8, 0, 0 } };
    for(int i = 0; i < 8; i++)
        for(int a = 0; a < 3; a++) EXPECT_EQ(cornerpos[i][a], expect[i][a]);
}

TEST(CellTables, FaceCornersLieOnTheirFaceAndMatchTheMask)
{
    // Bit i stands for corner i. Face 0 is x = 0 and holds corners 1, 2, 5 and 6, so its mask is 2
    // + 4 + 32 + 64 = 0x66.
    const uint8_t masks[6] = { 0x66, 0x99, 0xF0, 0x0F, 0xC3, 0x3C };
    for(int o = 0; o < 6; o++)
    {
        int d = o >> 1, side = (o & 1) * 8, mask = 0;
        for(int k = 0; k < 4; k++)
        {
            int corner = facevertorder[o][k];
            EXPECT_EQ(cornerpos[corner][d], side) << "face " << o << " corner " << corner;
            mask |= 1 << corner;
        }
        EXPECT_EQ(mask, masks[o]) << "face " << o;
        EXPECT_EQ(facecornermask[1 << o], masks[o]);
        // consecutive corners of the winding differ along exactly one axis (they share an edge)
        for(int k = 0; k < 4; k++)
        {
            const int *a = cornerpos[facevertorder[o][k]], *b = cornerpos[facevertorder[o][(k + 1) & 3]];
            int diff = (a[0] != b[0]) + (a[1] != b[1]) + (a[2] != b[2]);
            EXPECT_EQ(diff, 1) << "face " << o << " step " << k;
        }
    }
    // The table is indexed by a set of faces, one bit per face, and gives the union of their
    // corners. Opposite faces already cover all eight; faces 2 and 4 share corners 6 and 7.
    EXPECT_EQ(facecornermask[0], 0);
    EXPECT_EQ(facecornermask[63], 0xFF);
    EXPECT_EQ(facecornermask[1 | 2], 0xFF);
    EXPECT_EQ(facecornermask[4 | 16], 0xF0 | 0xC3);
}

TEST(CellTables, FaceEdgesBoundTheirFace)
{
    for(int o = 0; o < 6; o++)
    {
        int d = o >> 1, side = o & 1;
        for(int k = 0; k < 4; k++)
        {
            int e = faceedgeindex[o][k];
            EXPECT_NE(e >> 2, d) << "face " << o;
            EXPECT_EQ(edgecoord(e, d), side) << "face " << o << " edge " << e;
        }
        // pairs run along one axis each; the pair table puts the row-axis pair first
        EXPECT_EQ(faceedgeindex[o][0] >> 2, faceedgeindex[o][1] >> 2);
        EXPECT_EQ(faceedgeindex[o][2] >> 2, faceedgeindex[o][3] >> 2);
        EXPECT_EQ(faceedgepairs[o][0] >> 2, axisrow[d]) << "face " << o;
        EXPECT_EQ(faceedgepairs[o][2] >> 2, axiscol[d]) << "face " << o;
        int a = 0, b = 0;
        for(int k = 0; k < 4; k++)
        {
            a |= 1 << faceedgeindex[o][k];
            b |= 1 << faceedgepairs[o][k];
        }
        EXPECT_EQ(a, b);
    }
}

TEST(CellRecord, FaceWordsAreTheEdgeBytesLowFirst)
{
    octcube c;
    memset(&c, 0, sizeof(c));
    // Distinct values show which byte lands where. The expected words need a little-endian
    // machine, where edges[0] is the low byte of faces[0].
    for(int i = 0; i < 12; i++) c.edges[i] = uint8_t(i + 1);
    EXPECT_EQ(c.faces[0], 0x04030201u);
    EXPECT_EQ(c.faces[1], 0x08070605u);
    EXPECT_EQ(c.faces[2], 0x0C0B0A09u);
}

// One edge from a to b and the height wanted at position 8, on a scale of 0 to 16 that is the cell
// doubled. xd is the axis of position, d the axis of height, and perfect says whether the result
// is exact.
struct midcase
{
    int a[3], b[3], xd, d, expect;
    bool perfect;
    const char *what;
};

TEST(SplitEdgeMid, Cases)
{
    // When both ends lie on one side of the middle, the end nearer to it supplies the height. A
    // rise from 0 to 3 would reach 1.5 at position 8, so 1 comes back as inexact. A rise from 0 to
    // 12 would reach 6 there, but since it crosses height 8 the answer is 8, inexact too.
    const midcase cases[] = {
        { { 0, 0, 0 }, { 16, 0, 16 }, 0, 2, 8, true, "exact crossing of the middle" },
        { { 0, 0, 0 }, { 16, 0, 3 }, 0, 2, 1, false, "s = 384 is no multiple of 256" },
        { { 4, 0, 5 }, { 4, 0, 9 }, 0, 2, 5, false, "ax = bx" },
        { { 0, 0, 7 }, { 16, 0, 7 }, 0, 2, 7, true, "equal heights" },
        { { 2, 0, 4 }, { 6, 0, 12 }, 0, 2, 8, true, "height crosses, position does not" },
        { { 2, 0, 4 }, { 6, 0, 6 }, 0, 2, 6, true, "both below the middle: the far one (bx >= ax)" },
        { { 6, 0, 4 }, { 2, 0, 6 }, 0, 2, 4, true, "both below the middle: the near one (bx < ax)" },
        { { 10, 0, 4 }, { 14, 0, 6 }, 0, 2, 4, true, "both above the middle: ax < bx takes ay" },
        { { 0, 0, 16 }, { 16, 0, 0 }, 0, 2, 8, true, "falling through the middle" },
        { { 0, 0, 0 }, { 16, 0, 8 }, 0, 2, 4, true, "even slope below the middle" },
        { { 0, 0, 0 }, { 16, 0, 12 }, 0, 2, 8, false, "slope crossing the middle off its centre" },
        { { 0, 0, 0 }, { 12, 0, 16 }, 0, 2, 8, false, "crossing off the grid" },
    };
    for(const midcase &m : cases)
    {
        bool perfect = true;
        EXPECT_EQ(splitedgemid(m.a, m.b, m.xd, m.d, perfect), m.expect) << m.what;
        EXPECT_EQ(perfect, m.perfect) << m.what;
    }
}

TEST(CellAllocation, CountsArraysAndStartsSolid)
{
    newworld(10, facesolid);
    // The counter holds arrays of eight cells, not cells, and already includes the root array, so
    // the test compares differences.
    int before = cubearraycount;
    octcube *c = alloccubes(faceempty);
    EXPECT_EQ(cubearraycount, before + 1);
    for(int i = 0; i < 8; i++)
    {
        EXPECT_TRUE(iscellempty(c[i]));
        EXPECT_EQ(c[i].children, nullptr);
        EXPECT_EQ(c[i].ext, nullptr);
        for(int o = 0; o < 6; o++) EXPECT_EQ(c[i].texture[o], o + 2);
    }
    cubeextra *e = ensurecubeextra(c[3]);
    EXPECT_EQ(e->tjoint, -1);
    EXPECT_EQ(e->material, 0);
    // A second request must return the extension already there; a new one would lose the stored
    // material.
    EXPECT_EQ(ensurecubeextra(c[3]), e);
    splitcube(c[2], false, false);
    EXPECT_EQ(cubearraycount, before + 2);
    EXPECT_EQ(subtreecellcount(c[2]), 9);
    freecubearray(c);
    EXPECT_EQ(cubearraycount, before);
    freecubearray(nullptr);
    EXPECT_EQ(cubearraycount, before);
}

TEST(CellAllocation, ReleaseFreesChildrenAndExtensionButKeepsShape)
{
    newworld(10, facesolid);
    octcube &c = octroot[0];
    c.texture[2] = 42;
    ensurecubeextra(c)->material = matwater;
    splitcube(c, false, false);
    splitcube(c.children[5], false, false);
    // Two nested arrays hang below c here, so the release has to go down through child 5 and lower
    // the count by two.
    int before = cubearraycount;
    releasecube(c);
    EXPECT_EQ(cubearraycount, before - 2);
    EXPECT_EQ(c.children, nullptr);
    EXPECT_EQ(c.ext, nullptr);
    EXPECT_TRUE(isentirelysolid(c));
    EXPECT_EQ(c.texture[2], 42);
}

TEST(CellLookup, CreatingLookupSplitsDownToTheSize)
{
    newworld(10, faceempty);
    int before = cubearraycount;
    // A positive size lets findcube split leaves on its way down. At size 1 the cell's origin is
    // the point itself, and lastfoundcube then reads x, y, z, size.
    octcube &c = findcube(3, 5, 7, 1);
    EXPECT_EQ(lastfoundcube[0], 3);
    EXPECT_EQ(lastfoundcube[1], 5);
    EXPECT_EQ(lastfoundcube[2], 7);
    EXPECT_EQ(lastfoundcube[3], 1);
    EXPECT_TRUE(iscellempty(c));
    // 512 (root octant) down to 1: nine splits
    EXPECT_EQ(cubearraycount, before + 9);
    EXPECT_EQ(countarrays(), cubearraycount);
    EXPECT_EQ(&findcube(3, 5, 7, 1), &c);
    EXPECT_EQ(cubearraycount, before + 9);
}

TEST(CellLookup, PureLookupNeverSplits)
{
    newworld(10, facesolid);
    int before = cubearraycount;
    // A negative size makes the same descent without splitting. No 8-unit cell exists yet, so the
    // search ends at the 512-unit leaf.
    octcube &c = findcube(100, 100, 100, -8);
    EXPECT_EQ(cubearraycount, before);
    EXPECT_EQ(&c, &octroot[0]);
    EXPECT_EQ(lastfoundcube[3], 512);
    findcube(100, 100, 100, 8);
    // a lookup may stop at a cell with children once the size is reached
    octcube &p = findcube(100, 100, 100, -64);
    EXPECT_NE(p.children, nullptr);
    EXPECT_EQ(lastfoundcube[3], 64);
    EXPECT_EQ(lastfoundcube[0], 64);
}

TEST(CellLookup, PointsOutsideFindTheNearestBoundaryCell)
{
    newworld(10, faceempty);
    // Both ends of the world are split to 256 units first, so that the clamped lookups have cells
    // of that size to find. The last one starts at 1024 - 256 = 768.
    findcube(0, 0, 0, 256);
    findcube(1023, 1023, 1023, 256);
    EXPECT_EQ(&findcube(-5, -100000, 0, -256), &findcube(0, 0, 0, -256));
    EXPECT_EQ(&findcube(5000, 2000, 1023, -256), &findcube(1023, 1023, 1023, -256));
    EXPECT_EQ(lastfoundcube[0], 768);
}

TEST(CellLookup, AdjacentMovesAlongTheOrientation)
{
    newworld(10, faceempty);
    struct
    {
        int o, x, y, z;
    } cases[] = { { 0, 64, 128, 128 },  { 1, 192, 128, 128 }, { 2, 128, 64, 128 },
                  { 3, 128, 192, 128 }, { 4, 128, 128, 64 },  { 5, 128, 128, 192 } };
    for(auto &k : cases)
    {
        adjacentcube(128, 128, 128, 64, 64, k.o);
        EXPECT_EQ(lastfoundcube[0], k.x) << k.o;
        EXPECT_EQ(lastfoundcube[1], k.y) << k.o;
        EXPECT_EQ(lastfoundcube[2], k.z) << k.o;
        EXPECT_EQ(lastfoundcube[3], 64);
    }
}

TEST(CellLookup, MaterialAtTheWorldEdges)
{
    newworld(10, facesolid);
    octcube &c = findcube(0, 0, 0, 8);
    ensurecubeextra(c)->material = matlava;
    octcube &far = findcube(1016, 0, 0, 8);
    ensurecubeextra(far)->material = matwater;
    // Fractions are cut toward zero, so -0.9 still falls in the cell at 0 while -1 is outside, and
    // 1023.9 falls in the last cell while 1024 is outside. NaN and values too large for an int
    // must give 0 as well; converting them to int is undefined, so the range has to be tested on
    // the float.
    struct
    {
        float p[3];
        int mat;
    } cases[] = {
        { { 1, 1, 1 }, matlava },        { { -0.9f, 0, 0 }, matlava },    { { -1, 0, 0 }, 0 },
        { { 1024, 0, 0 }, 0 },           { { 1023.9f, 0, 0 }, matwater }, { { 500, 500, 500 }, 0 },
        { { 0, 0, -5000000000.0f }, 0 }, { { 0, 0, 1e30f }, 0 },          { { __builtin_nanf(""), 0, 0 }, 0 },
    };
    for(auto &k : cases) EXPECT_EQ(materialat(k.p), k.mat) << k.p[0] << " " << k.p[1] << " " << k.p[2];
}

TEST(CellSplit, SolidAndEmptyCellsGiveEqualChildren)
{
    newworld(10, facesolid);
    octcube &s = octroot[1];
    s.texture[4] = 77;
    ensurecubeextra(s)->material = matglass;
    EXPECT_TRUE(splitcube(s, true, true));
    for(int i = 0; i < 8; i++)
    {
        EXPECT_TRUE(isentirelysolid(s.children[i]));
        EXPECT_EQ(s.children[i].texture[4], 77);
        EXPECT_EQ(cellmaterial(s.children[i]), matglass);
    }
    octcube &e = octroot[2];
    setcellfaces(e, faceempty);
    EXPECT_TRUE(splitcube(e, true, true));
    for(int i = 0; i < 8; i++) EXPECT_TRUE(iscellempty(e.children[i]));
    // a cell with children is left alone
    octcube *kids = e.children;
    // A repeated split reports success but keeps the array, since a second one would orphan the
    // first and everything below it.
    EXPECT_TRUE(splitcube(e, true, true));
    EXPECT_EQ(e.children, kids);
}

TEST(CellSplit, EvenSlopeSplitsPerfectly)
{
    newworld(10, faceempty);
    octcube &c = findcube(0, 0, 0, 16);
    setcellfaces(c, facesolid);
    // The heights belong to the top corners (0, 0), (8, 0), (0, 8) and (8, 8). Doubled for the
    // children, 4 to 8 becomes 8 to 16 with 12 in the middle; the upper children begin at 8, which
    // leaves 0, 4 and 8.
    settopheights(c, 4, 8, 4, 8);
    EXPECT_TRUE(splitcube(c, true, false));
    // bottom children are full; top children rise from 0 to 4 along x, then 4 to 8
    for(int i = 0; i < 4; i++) EXPECT_TRUE(isentirelysolid(c.children[i])) << i;
    int k[3];
    readcorneroffsets(c.children[4], 2, 0, 0, 1, k);
    EXPECT_EQ(k[2], 0);
    readcorneroffsets(c.children[4], 2, 1, 0, 1, k);
    EXPECT_EQ(k[2], 4);
    readcorneroffsets(c.children[5], 2, 0, 0, 1, k);
    EXPECT_EQ(k[2], 4);
    readcorneroffsets(c.children[5], 2, 1, 1, 1, k);
    EXPECT_EQ(k[2], 8);
}

TEST(CellSplit, UnevenSlopeIsNotPerfect)
{
    newworld(10, faceempty);
    octcube &c = findcube(0, 0, 0, 16);
    setcellfaces(c, facesolid);
    // Doubled, this edge rises from 0 to 12 and would pass 6 at the middle, but it crosses height
    // 8, so the split cannot keep the slope.
    settopheights(c, 0, 6, 0, 6);
    EXPECT_FALSE(splitcube(c, true, false));
}

TEST(CellValidity, BrokenLeavesAreEmptied)
{
    // Edge -1 stands for the four x edges together. One edge without length is allowed, because
    // the other three still give the cell width; four of them leave no volume.
    struct
    {
        int edge;
        uint8_t value;
        bool emptied;
        const char *what;
    } cases[] = {
        { -1, 0x44, true, "all x edges collapsed at 4" },
        { 3, 0x90, true, "high nibble 9" },
        { 7, 0x35, true, "high below low" },
        { 11, 0x84, false, "edge shortened at its near end" },
        { 0, 0x88, false, "one edge collapsed at the far end" },
    };
    for(auto &k : cases)
    {
        newworld(10, facesolid);
        octcube &c = octroot[4];
        if(k.edge < 0)
            for(int i = 0; i < 4; i++) c.edges[i] = k.value;
        else c.edges[k.edge] = k.value;
        // The second argument is the size of the cells in the array, here the eight root cells.
        validatecells(octroot, worldspan / 2);
        if(k.emptied)
            for(int i = 0; i < 12; i++) EXPECT_EQ(c.edges[i], 0) << k.what;
        else EXPECT_FALSE(iscellempty(c)) << k.what;
    }
}

TEST(CellValidity, TinyParentsBecomeSolidLeaves)
{
    newworld(10, faceempty);
    splitcube(octroot[0], false, false);
    int before = cubearraycount;
    validatecells(octroot[0].children, 1);
    EXPECT_EQ(cubearraycount, before);
    // A cell of size 1 cannot be divided, so children found there are dropped and the cell turns
    // solid, even in a world that began empty.
    splitcube(octroot[0].children[3], false, false);
    validatecells(octroot[0].children, 1);
    EXPECT_EQ(octroot[0].children[3].children, nullptr);
    EXPECT_TRUE(isentirelysolid(octroot[0].children[3]));
    EXPECT_EQ(cubearraycount, before);
}

TEST(CellValidity, EmptyIfCollapsed)
{
    octcube c;
    memset(&c, 0, sizeof(c));
    setcellfaces(c, facesolid);
    // The y edges now run from 3 to 3. emptyifcollapsed judges the four bytes it is pointed to, so
    // the call on the full x edges changes nothing and the call on the y edges empties the cell.
    c.edges[4] = c.edges[5] = c.edges[6] = c.edges[7] = 0x33;
    emptyifcollapsed(&c.edges[0], c);
    EXPECT_TRUE(isentirelysolid(c) == false && !iscellempty(c));
    emptyifcollapsed(&c.edges[4], c);
    EXPECT_TRUE(iscellempty(c));
}

TEST(CornerAccess, ReadAndWriteRoundTrip)
{
    octcube c;
    memset(&c, 0, sizeof(c));
    setcellfaces(c, facesolid);
    for(int d = 0; d < 3; d++)
        for(int x = 0; x < 2; x++)
            for(int y = 0; y < 2; y++)
                for(int z = 0; z < 2; z++)
                {
                    octcube t = c;
                    // The written offsets lie between 1 and 5, so the moved corner cannot match an
                    // original one at 0 or 8, and exactly one corner must differ below.
                    int v[3] = { 1 + d, 2 + x, 3 + y + z }, back[3];
                    writecorneroffsets(t, d, x, y, z, v);
                    readcorneroffsets(t, d, x, y, z, back);
                    for(int a = 0; a < 3; a++) EXPECT_EQ(back[a], v[a]);
                    // the other corners are untouched
                    int changed = 0;
                    for(int i = 0; i < 8; i++)
                    {
                        int corner[3] = { (i & 1) * 8, ((i >> 1) & 1) * 8, ((i >> 2) & 1) * 8 }, k[3];
                        cornervertex(corner, t, k);
                        if(k[0] != corner[0] || k[1] != corner[1] || k[2] != corner[2]) changed++;
                    }
                    EXPECT_EQ(changed, 1);
                }
}

TEST(CornerAccess, NibblesAndFaceTests)
{
    octcube c;
    memset(&c, 0, sizeof(c));
    setcellfaces(c, facesolid);
    int corner[3] = { 8, 0, 8 };
    EXPECT_EQ(edgethroughcorner(corner, 0), 0 + 2 * 1 + 0);
    EXPECT_EQ(edgethroughcorner(corner, 2), 8 + 2 * 0 + 1);
    EXPECT_EQ(cornernibble(c, corner, 0), 8);
    EXPECT_TRUE(edgecollapsedaway(0x88, 0));
    EXPECT_TRUE(edgecollapsedaway(0x00, 1));
    EXPECT_FALSE(edgecollapsedaway(0x80, 0));
    for(int o = 0; o < 6; o++)
    {
        EXPECT_TRUE(faceisflat(c, o));
        EXPECT_TRUE(faceonboundary(c, o));
        EXPECT_EQ(packfaceedges(c, o), facesolid);
    }
    settopheights(c, 8, 8, 8, 6);
    EXPECT_FALSE(faceisflat(c, 5));
    EXPECT_FALSE(faceonboundary(c, 5));
    EXPECT_TRUE(faceonboundary(c, 4));
    // Four corners at 6 are level again but lie inside the cell, so being flat and touching the
    // boundary are separate answers.
    settopheights(c, 6, 6, 6, 6);
    EXPECT_TRUE(faceisflat(c, 5));
    EXPECT_FALSE(faceonboundary(c, 5));
    EXPECT_FALSE(facecollapsed(0x80808080u));
    // A face word is collapsed when both edges in bytes 0 and 1, or both in bytes 2 and 3, have no
    // length, wherever they lie. In 0x80448044 each pair keeps one full edge, so some area
    // remains.
    EXPECT_TRUE(facecollapsed(0x80804444u));
    EXPECT_TRUE(facecollapsed(0x00888080u));
    EXPECT_FALSE(facecollapsed(0x80448044u));
}

TEST(PrintCube, DescendsToTheLeafAtTheFoundOrigin)
{
    newworld(10, facesolid);
    findcube(64, 64, 64, 8);
    // This lookup stops at the 64-unit parent. printcube starts from lastfoundcube, goes down to
    // the leaf at that origin and leaves its size of 8 behind.
    findcube(64, 64, 64, -64);
    EXPECT_EQ(lastfoundcube[3], 64);
    printcube();
    EXPECT_EQ(lastfoundcube[0], 64);
    EXPECT_EQ(lastfoundcube[1], 64);
    EXPECT_EQ(lastfoundcube[2], 64);
    EXPECT_EQ(lastfoundcube[3], 8);
}

} // namespace
