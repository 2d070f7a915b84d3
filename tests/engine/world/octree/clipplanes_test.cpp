/*
 * Checks how a cell's shape becomes the box and planes it is clipped against. buildclipplanes
 * fills a clipplaneset with the bounds of the corners and with planes for slanted or inset faces,
 * and insideclipshape tests a point against both. Shapes are set through edge bytes: the low half
 * says where an edge starts and the high half where it ends, in eighths of the cell, so 0x80 is a
 * full edge and 0x84 begins halfway. Further tests cover convexity, the link between a cell and
 * its cached record, and splitting.
 */
#include "tests/engine/world/octree/worldtesting.h"
#include "engine/world/clipplanes.h"
#include "engine/world/faces.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>

namespace
{

float planedist(const float *pl, const float *p) { return pl[0] * p[0] + pl[1] * p[1] + pl[2] * p[2] + pl[3]; }

TEST(ClipPlanes, SolidLeafIsItsBox)
{
    newworld(10, faceempty);
    octcube &c = findcube(64, 32, 16, 8);
    setcellfaces(c, facesolid);
    clipplaneset set;
    buildclipplanes(c, 64, 32, 16, 8, set);
    // All six faces lie on the cell boundary, so the box alone describes the shape: 64 + 8 / 2 =
    // 68 on x.
    EXPECT_EQ(set.planecount, 0);
    EXPECT_FLOAT_EQ(set.centre[0], 68);
    EXPECT_FLOAT_EQ(set.centre[1], 36);
    EXPECT_FLOAT_EQ(set.centre[2], 20);
    for(int a = 0; a < 3; a++) EXPECT_FLOAT_EQ(set.halfextent[a], 4);
}

TEST(ClipPlanes, BoxIsTheCornersBoundsInTheUpperBlock)
{
    newworld(13, faceempty);
    octcube &c = findcube(4096 + 64, 0, 0, 16);
    setcellfaces(c, facesolid);
    // Heights are in eighths of the cell: 4 of 8 in a 16-unit cell puts the top at z = 8, hence
    // the plane z - 8 = 0 and a box centred at z = 4.
    settopheights(c, 4, 4, 4, 4);
    clipplaneset set;
    buildclipplanes(c, 4096 + 64, 0, 0, 16, set);
    // a flat inset top is off the boundary: it gives its plane although the box bounds it too
    ASSERT_EQ(set.planecount, 1);
    EXPECT_FLOAT_EQ(set.planes[0][2], 1);
    EXPECT_FLOAT_EQ(set.planes[0][3], -8);
    EXPECT_FLOAT_EQ(set.centre[0], 4096 + 72);
    EXPECT_FLOAT_EQ(set.centre[2], 4);
    EXPECT_FLOAT_EQ(set.halfextent[2], 4);
}

TEST(ClipPlanes, FlatSlopeGivesOnePlaneAndFoldedFaceTwo)
{
    newworld(10, faceempty);
    octcube &c = findcube(64, 64, 64, 8);
    setcellfaces(c, facesolid);
    settopheights(c, 8, 4, 8, 4); // falls along +x
    clipplaneset set;
    buildclipplanes(c, 64, 64, 64, 8, set);
    ASSERT_EQ(set.planecount, 1);
    // The top follows z = 8 - x / 2 inside the cell, so its normal points along (1, 0, 2) before
    // it is scaled to length 1.
    const float *pl = set.planes[0];
    EXPECT_GT(pl[0], 0);
    EXPECT_FLOAT_EQ(pl[1], 0);
    EXPECT_GT(pl[2], 0);
    EXPECT_NEAR(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2], 1, 1e-5);
    for(int i = 0; i < 8; i++)
    {
        float p[3];
        cornerposfloat(c, 64, 64, 64, 8, p, i, false);
        // Normals point outwards, so the shape's own corners give a distance of zero or less; the
        // margin absorbs float rounding.
        EXPECT_LE(planedist(pl, p), 1e-4) << i;
    }
    // With one corner lowered the four no longer share a plane, and the two triangles give one
    // each. The set is reused, so a build has to restart the count.
    settopheights(c, 8, 8, 8, 4);
    buildclipplanes(c, 64, 64, 64, 8, set);
    EXPECT_EQ(set.planecount, 2);
}

TEST(ClipPlanes, SlantedSideFacesGiveOnePlaneEvenAgainstSolidNeighbours)
{
    newworld(10, facesolid);
    octcube &c = findcube(64, 64, 64, 8);
    // the +x side leans in at the top: a face off the cell boundary is visible whatever lies beyond
    c.edges[2] = 0x40;
    c.edges[3] = 0x40;
    clipplaneset set;
    buildclipplanes(c, 64, 64, 64, 8, set);
    ASSERT_EQ(set.planecount, 1);
    EXPECT_GT(set.planes[0][0], 0);
    EXPECT_GT(set.planes[0][2], 0);
    // the -x side leaning in at the bottom, at the edge of the world
    octcube &edge = findcube(0, 0, 0, 8);
    // 0x84 starts the x edges at z = 0 from 4, which takes the -x face off the boundary, so being
    // at the world's edge does not hide it.
    edge.edges[0] = 0x84;
    edge.edges[1] = 0x84;
    ASSERT_FALSE(faceonboundary(edge, 0));
    buildclipplanes(edge, 0, 0, 0, 8, set);
    ASSERT_EQ(set.planecount, 1);
    EXPECT_LT(set.planes[0][0], 0);
}

TEST(ClipPlanes, PlanesForFaceSkipsDegenerateTriangles)
{
    octcube c;
    memset(&c, 0, sizeof(c));
    setcellfaces(c, facesolid);
    // The corners are passed separately from the cell, so the test can move them to places that do
    // not match its edges.
    float corners[8][3];
    for(int i = 0; i < 8; i++)
        for(int a = 0; a < 3; a++) corners[i][a] = float(cornerpos[i][a]);
    float planes[2][4];
    EXPECT_EQ(planesforface(c, 5, corners, planes), 1) << "a flat square: one plane";
    // the split diagonal of the top face runs from corner 5 to corner 3
    float saved[3] = { corners[3][0], corners[3][1], corners[3][2] };
    for(int a = 0; a < 3; a++) corners[3][a] = corners[5][a];
    // Both triangles use the diagonal; once its ends coincide neither has an area, and no plane is
    // left.
    EXPECT_EQ(planesforface(c, 5, corners, planes), 0);
    for(int a = 0; a < 3; a++) corners[3][a] = saved[a];
    // corners 5, 4, 3 on one line: the first triangle has no normal and is left out
    const float line[3][3] = { { 0, 0, 8 }, { 4, 4, 8 }, { 8, 8, 8 } };
    for(int a = 0; a < 3; a++)
    {
        corners[5][a] = line[0][a];
        corners[4][a] = line[1][a];
        corners[3][a] = line[2][a];
    }
    ASSERT_EQ(planesforface(c, 5, corners, planes), 1);
    EXPECT_NEAR(std::fabs(planes[0][2]), 1, 1e-6);
    // Scaling a normal of length zero would divide by zero and leave NaN in the plane.
    EXPECT_FALSE(std::isnan(planes[0][3]));
}

TEST(ClipPlanes, ConvexAndDentedShapes)
{
    newworld(10, faceempty);
    struct
    {
        // An edge of -1 means no change. In the fourth row edges 0, 4 and 8 meet at the origin
        // corner, so 0x84 in all three moves it to (4, 4, 4); the fifth row moves it to (8, 7, 0).
        int edges[3];
        uint8_t values[3];
        bool convex;
        const char *what;
    } cases[] = {
        { { -1, -1, -1 }, { 0, 0, 0 }, true, "solid" },
        { { 8, -1, -1 }, { 0x84, 0, 0 }, true, "one corner raised" },
        { { 0, -1, -1 }, { 0x88, 0, 0 }, true, "a wedge" },
        { { 0, 4, 8 }, { 0x84, 0x84, 0x84 }, false, "a corner pushed into the cell" },
        { { 0, 4, -1 }, { 0x88, 0x87, 0 }, false, "a corner folded across the cell" },
    };
    for(auto &k : cases)
    {
        octcube c;
        memset(&c, 0, sizeof(c));
        setcellfaces(c, facesolid);
        for(int i = 0; i < 3; i++)
            if(k.edges[i] >= 0) c.edges[k.edges[i]] = k.values[i];
        EXPECT_EQ(shapeisconvex(c), k.convex) << k.what;
    }
    octcube empty;
    memset(&empty, 0, sizeof(empty));
    EXPECT_TRUE(shapeisconvex(empty));
}

TEST(ClipPlanes, InsideClipShapeBoundsAndTolerance)
{
    clipplaneset set;
    memset(&set, 0, sizeof(set));
    for(int a = 0; a < 3; a++)
    {
        set.centre[a] = 4;
        set.halfextent[a] = 4;
    }
    // The box runs from 0 to 8, and a point exactly on its border counts as inside.
    float p[3] = { 8, 8, 0 };
    EXPECT_TRUE(insideclipshape(set, p));
    p[0] = 8.01f;
    EXPECT_FALSE(insideclipshape(set, p));
    set.planecount = 1;
    set.planes[0][0] = 1;
    set.planes[0][3] = -4; // x <= 4
    // The distance to the plane is 0.0005, which is tolerated; 0.01 further down is not.
    float q[3] = { 4.0005f, 1, 1 };
    EXPECT_TRUE(insideclipshape(set, q));
    q[0] = 4.01f;
    EXPECT_FALSE(insideclipshape(set, q));
}

TEST(ClipPlanes, UnlinkClearsOnlyOwnRecord)
{
    octcube a, b;
    memset(&a, 0, sizeof(a));
    memset(&b, 0, sizeof(b));
    clipplaneset rec;
    memset(&rec, 0, sizeof(rec));
    ensurecubeextra(a)->clipplanes = &rec;
    ensurecubeextra(b)->clipplanes = &rec;
    // Both cells point at the record but only b owns it. Unlinking a may drop a's pointer, yet
    // must not take the record from b.
    rec.owner = &b;
    unlinkclipcache(a);
    EXPECT_EQ(a.ext->clipplanes, nullptr);
    EXPECT_EQ(rec.owner, &b);
    unlinkclipcache(b);
    EXPECT_EQ(rec.owner, nullptr);
    EXPECT_EQ(b.ext->clipplanes, nullptr);
    freecubeextra(a);
    freecubeextra(b);
}

TEST(ClipPlanes, FullcheckSplitEmptiesNonConvexChildren)
{
    newworld(10, faceempty);
    octcube &c = findcube(64, 64, 64, 16);
    setcellfaces(c, facesolid);
    c.edges[0] = 0x84;
    c.edges[4] = 0x84;
    c.edges[8] = 0x84;
    // The origin corner is pushed to the middle of the cell. With the full check on, children that
    // cannot be kept convex are emptied, and the result must then be false.
    bool perfect = splitcube(c, true, false);
    int emptied = 0;
    for(int i = 0; i < 8; i++)
    {
        EXPECT_TRUE(shapeisconvex(c.children[i])) << i;
        if(iscellempty(c.children[i])) emptied++;
    }
    if(emptied) { EXPECT_FALSE(perfect); }
}

} // namespace
