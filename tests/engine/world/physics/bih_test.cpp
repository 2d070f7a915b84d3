// The map-model triangle tree: building, walking and rays against linked map models.
#include <gtest/gtest.h>
#include "tests/engine/world/physics/physicstesting.h"
#include "engine/world/bih.h"
#include "engine/world/raycast.h"
#include "engine/world/entities.h"
#include "engine/world/triggers.h"
#include <cmath>

namespace
{
// Builds triangle trees from small hand-made lists, casts rays at them and compares the hits with
// distances worked out by hand. Triangles go into a growarray, buildbihtree turns a first and a
// second list into a bihtree, and bihwalk or bihtrianglehit then answers a ray with a bool and a
// distance. The last test goes one level up: mapmodelrayhit gets its tree through a hook that
// reads two file-level variables, so these must be set before the ray is cast and cleared before
// the local tree goes away.
bihtriangle tri(fvec3 a, fvec3 b, fvec3 c)
{
    bihtriangle t;
    t.a = a;
    t.b = b;
    t.c = c;
    for(float &f : t.tc) f = 0;
    t.skin = nullptr;
    return t;
}

// the 12 triangles of the box lo..hi
void addbox(growarray<bihtriangle> &l, fvec3 lo, fvec3 hi)
{
    // Bit 0 of the corner index picks x, bit 1 y and bit 2 z, so corner 5 is (hi.x, lo.y, hi.z).
    // The face table depends on this numbering.
    fvec3 p[8];
    for(int i = 0; i < 8; i++) p[i] = fvec3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    // Corners run around the face, so corners 0-1-2 and 0-2-3 of a row share a diagonal and fill
    // it. The winding makes (b - a) x (c - a) point into the box: rays from outside meet these
    // triangles from behind, while the single-triangle tests below are hit from the front.
    const int faces[6][4] = { { 0, 2, 6, 4 }, { 1, 5, 7, 3 }, { 0, 4, 5, 1 }, { 2, 3, 7, 6 }, { 0, 1, 3, 2 }, { 4, 6, 7, 5 } };
    for(auto &f : faces)
    {
        l.append(tri(p[f[0]], p[f[1]], p[f[2]]));
        l.append(tri(p[f[0]], p[f[2]], p[f[3]]));
    }
}
} // namespace

TEST(bih, boxhitsfromeveryaxis)
{
    growarray<bihtriangle> first, second;
    addbox(first, fvec3(-10, -10, 0), fvec3(10, 10, 20));
    bihtree t;
    ASSERT_TRUE(buildbihtree(t, first, second));
    EXPECT_EQ(t.tricount, 12);
    EXPECT_GT(t.nodecount, 0);
    EXPECT_EQ(t.bbmin, fvec3(-10, -10, 0));
    EXPECT_EQ(t.bbmax, fvec3(10, 10, 20));
    // The wanted distance is to the near face: from x = -50 to -10 is 40, from z = 70 down to 20
    // is 50. The first five rays meet a face at its centre, on the diagonal shared by two
    // triangles, so a gap there would show; the last one is off it.
    struct
    {
        fvec3 o, d;
        float want;
    } cases[] = {
        { { -50, 0, 10 }, { 1, 0, 0 }, 40 }, { { 50, 0, 10 }, { -1, 0, 0 }, 40 }, { { 0, -50, 10 }, { 0, 1, 0 }, 40 },
        { { 0, 50, 10 }, { 0, -1, 0 }, 40 }, { { 0, 0, 70 }, { 0, 0, -1 }, 50 },  { { 3, 4, -30 }, { 0, 0, 1 }, 30 },
    };
    for(auto &c : cases)
    {
        float d = -1;
        EXPECT_TRUE(bihwalk(t, c.o, c.d, 1e16f, d, 0)) << c.d.x << c.d.y << c.d.z;
        EXPECT_NEAR(d, c.want, 1e-3f);
    }
    float d;
    EXPECT_FALSE(bihwalk(t, fvec3(-50, 30, 10), fvec3(1, 0, 0), 1e16f, d, 0));
    // The box is 40 away, so a limit of 30 must turn the hit into a miss.
    EXPECT_FALSE(bihwalk(t, fvec3(-50, 0, 10), fvec3(1, 0, 0), 30, d, 0));
}

TEST(bih, onetriangleanddegeneratetriangles)
{
    growarray<bihtriangle> first, second;
    first.append(tri(fvec3(0, 0, 0), fvec3(10, 0, 0), fvec3(0, 10, 0)));
    bihtree one;
    ASSERT_TRUE(buildbihtree(one, first, second));
    EXPECT_EQ(one.tricount, 1);
    float d = -1;
    EXPECT_TRUE(bihwalk(one, fvec3(2, 2, 5), fvec3(0, 0, -1), 1e16f, d, 0));
    EXPECT_NEAR(d, 5, 1e-5f);
    // (9, 9) is inside the triangle's bounding box but past its slanted edge, as 9 + 9 > 10, so
    // the bounds alone must not count as a hit.
    EXPECT_FALSE(bihwalk(one, fvec3(9, 9, 5), fvec3(0, 0, -1), 1e16f, d, 0));

    // points and lines among real triangles: the build ends, rays still find the real ones
    growarray<bihtriangle> mixed;
    for(int i = 0; i < 20; i++) mixed.append(tri(fvec3(5, 5, 5), fvec3(5, 5, 5), fvec3(5, 5, 5)));
    for(int i = 0; i < 5; i++) mixed.append(tri(fvec3(0, 0, 1), fvec3(1, 1, 1), fvec3(2, 2, 1)));
    mixed.append(tri(fvec3(0, 0, 0), fvec3(10, 0, 0), fvec3(0, 10, 0)));
    bihtree t;
    ASSERT_TRUE(buildbihtree(t, mixed, second));
    EXPECT_EQ(t.tricount, 26);
    // (2, 1) lies off the line y = x on which the five flat triangles sit, so the real triangle at
    // z = 0 is met at distance 5.
    EXPECT_TRUE(bihwalk(t, fvec3(2, 1, 5), fvec3(0, 0, -1), 1e16f, d, 0));
    EXPECT_NEAR(d, 5, 1e-5f);
    EXPECT_FALSE(bihwalk(t, fvec3(5, 5, 9), fvec3(0, 0, -1), 1e16f, d, 0) && d < 4);

    // all triangles the same point
    growarray<bihtriangle> points;
    // Identical points give no axis along which they could be separated, so the build has to end
    // without relying on a useful split.
    for(int i = 0; i < 7; i++) points.append(tri(fvec3(1, 1, 1), fvec3(1, 1, 1), fvec3(1, 1, 1)));
    bihtree p;
    ASSERT_TRUE(buildbihtree(p, points, second));
    EXPECT_FALSE(bihwalk(p, fvec3(1, 1, 5), fvec3(0, 0, -1), 1e16f, d, 0));

    // Two empty lists are a successful build with no nodes, unlike a refused model, which returns
    // false.
    bihtree none;
    ASSERT_TRUE(buildbihtree(none, second, second));
    EXPECT_EQ(none.nodecount, 0);
    EXPECT_FALSE(bihwalk(none, fvec3(1, 1, 5), fvec3(0, 0, -1), 1e16f, d, 0));
}

TEST(bih, modelsbeyondthenodeformatarerefused)
{
    growarray<bihtriangle> big, second;
    for(int i = 0; i < bihmaxtris; i++)
    {
        // Lays the triangles out in rows of 128 unit cells, one per cell. The ray at (100.2, 50.2)
        // falls in cell (100, 50), which is triangle 50 * 128 + 100 = 6500, and hits it since 0.2
        // + 0.2 < 1.
        float x = float(i % 128), y = float(i / 128);
        big.append(tri(fvec3(x, y, 0), fvec3(x + 1, y, 0), fvec3(x, y + 1, 0)));
    }
    bihtree fits;
    ASSERT_TRUE(buildbihtree(fits, big, second));
    EXPECT_EQ(fits.tricount, bihmaxtris);
    float d;
    EXPECT_TRUE(bihwalk(fits, fvec3(100.2f, 50.2f, 3), fvec3(0, 0, -1), 1e16f, d, 0));
    EXPECT_NEAR(d, 3, 1e-5f);

    // The first list is exactly full, so this single triangle in the second list shows that the
    // limit counts both lists together.
    second.append(tri(fvec3(0, 0, 5), fvec3(1, 0, 5), fvec3(0, 1, 5)));
    bihtree over;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(buildbihtree(over, big, second));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("too many triangles"), std::string::npos);
    EXPECT_EQ(over.tricount, 0);
    EXPECT_EQ(over.nodecount, 0);
    EXPECT_FALSE(bihwalk(over, fvec3(0.2f, 0.2f, 9), fvec3(0, 0, -1), 1e16f, d, 0));

    growarray<bihtriangle> wide, none;
    // Two triangles are far below the count limit, so it is the extent of 40000 along x that gets
    // this model refused.
    wide.append(tri(fvec3(0, 0, 0), fvec3(40000, 0, 0), fvec3(0, 1, 0)));
    wide.append(tri(fvec3(0, 0, 1), fvec3(1, 0, 1), fvec3(0, 1, 1)));
    bihtree w;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(buildbihtree(w, wide, none));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(w.tricount, 0);
}

TEST(bih, straddlingtrianglessplitbysort)
{
    growarray<bihtriangle> l, none;
    // The x ranges are -5..5 and -4..6, so both triangles cross the middle at 0.5 and no plane
    // separates them. The children overlap instead: the left one ends at 5, the right one starts
    // at -4.
    l.append(tri(fvec3(-5, 0, 0), fvec3(5, 0, 0), fvec3(0, 1, 0)));
    l.append(tri(fvec3(-4, 0, 2), fvec3(6, 0, 2), fvec3(0, 1, 2)));
    bihtree t;
    ASSERT_TRUE(buildbihtree(t, l, none));
    ASSERT_EQ(t.nodecount, 1);
    // both children are triangles: left one (bit 14), right one (bit 15)
    EXPECT_EQ(t.nodes[0].right & 0xC000, 0xC000);
    EXPECT_EQ(t.nodes[0].left >> 14, 0); // split along x, the widest axis
    EXPECT_EQ(t.nodes[0].leftmax, 5);
    EXPECT_EQ(t.nodes[0].rightmin, -4);
}

TEST(bih, trianglehitedges)
{
    // With a at the origin, b and c have the same values whether read as points or as edges from
    // a.
    bihtriangle t = tri(fvec3(0, 0, 0), fvec3(10, 0, 0) - fvec3(0, 0, 0), fvec3(0, 10, 0));
    float d = -1;
    // parallel to the plane: det exactly 0
    EXPECT_FALSE(bihtrianglehit(t, fvec3(-5, 1, 0), fvec3(1, 0, 0), 1e16f, 0, d, nullptr));
    // through the edge u = 0 and the hypotenuse u + v = 1
    EXPECT_TRUE(bihtrianglehit(t, fvec3(0, 5, 3), fvec3(0, 0, -1), 1e16f, 0, d, nullptr));
    EXPECT_TRUE(bihtrianglehit(t, fvec3(5, 5, 3), fvec3(0, 0, -1), 1e16f, 0, d, nullptr));
    EXPECT_FALSE(bihtrianglehit(t, fvec3(5.1f, 5.1f, 3), fvec3(0, 0, -1), 1e16f, 0, d, nullptr));
    // second-list triangles count only for shadow rays
    EXPECT_FALSE(bihtrianglehit(t, fvec3(1, 1, 3), fvec3(0, 0, -1), 1e16f, 0, d, &t));
    // Same ray and same last argument as the call before; only the mode differs, and it turns the
    // miss into a hit.
    EXPECT_TRUE(bihtrianglehit(t, fvec3(1, 1, 3), fvec3(0, 0, -1), 1e16f, rayshadow, d, &t));
}

namespace
{
bihtree *testtree = nullptr;
bool testshadow = true;
// Ignores the model number. Centre and half extents must enclose the bar put in the tree, x 0..20,
// y -1..1, z 0..10, so change them together.
bool treeshape(int, mapmodelshape &out)
{
    out = mapmodelshape();
    out.centre = fvec3(10, 0, 5);
    out.halfextents = fvec3(10, 1, 5);
    out.tree = testtree;
    out.shadow = testshadow;
    return true;
}
} // namespace

TEST(bih, mapmodelyawandshadowrules)
{
    // a long thin bar along +x in model space
    growarray<bihtriangle> l, none;
    addbox(l, fvec3(0, -1, 0), fvec3(20, 1, 10));
    bihtree t;
    ASSERT_TRUE(buildbihtree(t, l, none));
    testtree = &t;
    physhook.mapmodelshapeof = treeshape;
    worldentity e;
    e.type = entmapmodel;
    e.position = fvec3(100, 100, 0);
    // Gives -1 for a miss, so misses compare equal. It also leaves the yaw it was given in
    // e.attrib1.
    auto dist = [&](int yaw, fvec3 o, fvec3 d, int mode)
    {
        e.attrib1 = int16_t(yaw);
        float f = -1;
        return mapmodelrayhit(e, o, d, 0, mode, f) ? f : -1.0f;
    };
    // yaw 90 lays the bar along -y from the entity; this ray crosses it 10 units out
    fvec3 o(140, 90, 5), down(-1, 0, 0);
    struct
    {
        // The yaw acts in steps of 15 degrees: 82 is 7 from 75 and 8 from 90, so it behaves as 75,
        // while 83 behaves as 90.
        int a, b;
    } same[] = { { 82, 75 }, { 83, 90 } };
    for(auto &s : same) EXPECT_EQ(dist(s.a, o, down, 0), dist(s.b, o, down, 0)) << s.a;
    EXPECT_GT(dist(90, o, down, 0), 0);
    // Without a difference between 75 and 90 the equalities above would prove nothing.
    EXPECT_NE(dist(75, o, down, 0), dist(90, o, down, 0));
    // shadow rays: the shadow flag and solid or vanishing triggered doors
    e.attrib1 = 0;
    fvec3 above(100, 100, 50);
    fvec3 from(110 + 0.5f, 100, 50), dn(0, 0, -1);
    (void)above;
    float base = -1;
    // Looks for the quarter turn that puts the bar under the ray and leaves it in e.attrib1, so
    // the misses expected below come from the shadow flag or the trigger kind and not from the
    // geometry.
    for(int yaw : { 0, 90, 180, 270 })
        if(dist(yaw, from, dn, 0) > 0)
        {
            base = dist(yaw, from, dn, 0x80);
            e.attrib1 = int16_t(yaw);
            break;
        }
    ASSERT_GT(base, 0);
    testshadow = false;
    EXPECT_FALSE(
        [&]
        {
            float f;
            return mapmodelrayhit(e, from, dn, 0, 0x80, f);
        }());
    // Must be set back before the door check, or that miss would still come from the flag.
    testshadow = true;
    int solidkind = -1;
    for(int k = 1; k < 16; k++)
        if(triggerflags[k] & trigsolid)
        {
            solidkind = k;
            break;
        }
    ASSERT_GE(solidkind, 0);
    e.attrib3 = int16_t(solidkind);
    EXPECT_FALSE(
        [&]
        {
            float f;
            return mapmodelrayhit(e, from, dn, 0, 0x80, f);
        }());
    e.attrib3 = 0;
    // The tree is a local of this test, so the pointer is dropped before it dies.
    testtree = nullptr;
    resetphyshooks();
}
