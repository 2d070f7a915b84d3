#include <gtest/gtest.h>
#include "common/geom.h"

namespace
{

TEST(segmentcrossplane, cases)
{
    fvec3 up(0, 0, 1);
    struct
    {
        fvec3 s, e, p;
        int want;
        float hitz;
    } cases[] = {
        { { 0, 0, 0 }, { 0, 0, 10 }, { 0, 0, 5 }, planecrossed, 5 },
        { { 0, 0, 0 }, { 0, 0, 10 }, { 0, 0, 15 }, planebeyond, 15 },
        { { 0, 0, 0 }, { 0, 0, 10 }, { 0, 0, -5 }, planebefore, -5 },
        { { 0, 0, 0 }, { 0, 0, 10 }, { 3, 4, 0 }, planecrossed, 0 },   // the start on the plane counts as crossing
        { { 0, 0, 0 }, { 0, 0, 10 }, { 3, 4, 10 }, planecrossed, 10 }, // so does the end
    };
    for(auto &c : cases)
    {
        fvec3 hit(-1, -1, -1);
        EXPECT_EQ(segmentcrossplane(c.s, c.e, c.p, up, hit), c.want);
        EXPECT_FLOAT_EQ(hit.z, c.hitz);
        EXPECT_FLOAT_EQ(hit.x, 0);
    }
    // parallel: in the plane, or at a distance; the hit point stays untouched
    fvec3 hit(7, 7, 7);
    EXPECT_EQ(segmentcrossplane(fvec3(0, 0, 2), fvec3(10, 0, 2), fvec3(5, 5, 2), up, hit), planecontains);
    EXPECT_EQ(segmentcrossplane(fvec3(0, 0, 2), fvec3(10, 0, 2), fvec3(5, 5, 3), up, hit), planeparallel);
    EXPECT_EQ(hit, fvec3(7, 7, 7));
}

TEST(raysphere, cases)
{
    float d = 0;
    EXPECT_TRUE(raysphere(fvec3(10, 0, 0), 2, fvec3(0, 0, 0), fvec3(1, 0, 0), d));
    EXPECT_FLOAT_EQ(d, 8);
    d = 100; // the distance is added to
    EXPECT_TRUE(raysphere(fvec3(10, 0, 0), 2, fvec3(0, 0, 0), fvec3(1, 0, 0), d));
    EXPECT_FLOAT_EQ(d, 108);
    d = 0;
    EXPECT_FALSE(raysphere(fvec3(10, 5, 0), 2, fvec3(0, 0, 0), fvec3(1, 0, 0), d));
    EXPECT_FLOAT_EQ(d, 0);
    // a sphere behind the origin is on the ray's line: reported with a negative distance
    EXPECT_TRUE(raysphere(fvec3(-10, 0, 0), 2, fvec3(0, 0, 0), fvec3(1, 0, 0), d));
    EXPECT_FLOAT_EQ(d, -12);
    // from inside every direction hits
    for(fvec3 dir : { fvec3(1, 0, 0), fvec3(0, -1, 0), fvec3(0, 0, 1), fvec3(0.6f, 0.8f, 0) })
    {
        d = 0;
        EXPECT_TRUE(raysphere(fvec3(0.5f, 0, 0), 3, fvec3(0, 0, 0), dir, d));
        EXPECT_LE(d, 0);
    }
}

TEST(rayboxface, cases)
{
    fvec3 corner(0, 0, 0), size(1, 1, 1);
    struct
    {
        fvec3 o, d;
        bool hit;
        int face;
        float dist;
    } cases[] = {
        { { -5, 0.5f, 0.5f }, { 1, 0, 0 }, true, 0, 5 }, { { 6, 0.5f, 0.5f }, { -1, 0, 0 }, true, 1, 5 },
        { { 0.5f, -3, 0.5f }, { 0, 1, 0 }, true, 2, 3 }, { { 0.5f, 4, 0.5f }, { 0, -1, 0 }, true, 3, 3 },
        { { 0.5f, 0.5f, -2 }, { 0, 0, 1 }, true, 4, 2 }, { { 0.5f, 0.5f, 9 }, { 0, 0, -1 }, true, 5, 8 },
        { { -5, 1, 1 }, { 1, 0, 0 }, true, 0, 5 },       // the edges count as inside
        { { -5, 2, 0.5f }, { 1, 0, 0 }, false, 5, 0 },   // passes beside
        { { 5, 0.5f, 0.5f }, { 1, 0, 0 }, true, 0, -5 }, // behind the origin still counts
    };
    for(auto &c : cases)
    {
        float dist = 0;
        int face = -1;
        EXPECT_EQ(rayboxface(corner, size, c.o, c.d, dist, face), c.hit);
        EXPECT_EQ(face, c.face);
        EXPECT_FLOAT_EQ(dist, c.dist);
    }
    // from inside the box the plane of entry behind the origin is reported
    float dist = 0;
    int face = -1;
    EXPECT_TRUE(rayboxface(fvec3(0, 0, 0), fvec3(2, 2, 2), fvec3(0.1f, 0.1f, 1), fvec3(0.8f, 0.6f, 0), dist, face));
    EXPECT_EQ(face, 0);
    EXPECT_FLOAT_EQ(dist, -0.125f);
}

} // namespace
