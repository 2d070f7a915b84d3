#include "tests/engine/edit/light/lighttesting.h"
#include "engine/edit/normals.h"
#include "engine/world/octree.h"
#include "engine/core/ident.h"
#include <cmath>

namespace
{
struct normalstest : lightfixture
{
    void TearDown() override
    {
        resetnormalhash();
        lightfixture::TearDown();
    }
};

// a bar of three solid 32-cells along y at x, z = 512
void solidbar()
{
    for(int y = 480; y <= 544; y += 32) setcellfaces(findcube(512, y, 512, 32), facesolid);
    markworldchanged();
}

// the corner (x, y, z) in eighths, asked from the cell at (512, 512, 512)
fvec3 smoothat(float x, float y, float z, const fvec3 &n)
{
    int origin[3] = { 512, 512, 512 };
    uint16_t corner[3] = { uint16_t(x * 8), uint16_t(y * 8), uint16_t(z * 8) };
    return smoothednormalat(origin, corner, n);
}

void expectnear(const fvec3 &a, const fvec3 &b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}
} // namespace

TEST_F(normalstest, the_angle_decides_which_neighbours_smooth)
{
    solidbar();
    const fvec3 up(0, 0, 1);
    assignintvar("lerpangle", 0, true);
    computesmoothnormals();
    EXPECT_EQ(normalhashpositions(), 0);
    expectnear(smoothat(544, 544, 544, up), up);

    // the top edge between the +z and the +x faces: 90 degrees
    assignintvar("lerpangle", 44, true);
    computesmoothnormals();
    expectnear(smoothat(544, 544, 544, up), up);
    expectnear(smoothat(544, 544, 544, fvec3(1, 0, 0)), fvec3(1, 0, 0));
    resetnormalhash();
    assignintvar("lerpangle", 91, true);
    computesmoothnormals();
    fvec3 mean = fvec3(1, 0, 1).normalize();
    expectnear(smoothat(544, 544, 544, up), mean);
    expectnear(smoothat(544, 544, 544, fvec3(1, 0, 0)), mean);
    // a point nobody recorded falls back to the face's normal
    expectnear(smoothat(100, 100, 100, up), up);
}

TEST_F(normalstest, subdivision_records_points_between_corners)
{
    struct
    {
        int size, positions, middle;
    } cases[] = {
        { 8, 8 + 12, 2 },      // sub 2: one middle point per edge, shared by the edge's two faces
        { 4, 8, 0 },           // corners only
        { 16, 8 + 12 * 3, 2 }, // sub 4: three points between corners
    };
    for(auto &t : cases)
    {
        resetlightworld();
        setcellfaces(findcube(512, 512, 512, t.size), facesolid);
        markworldchanged();
        computesmoothnormals();
        EXPECT_EQ(normalhashpositions(), t.positions) << "size " << t.size;
        int origin[3] = { 512, 512, 512 };
        uint16_t corner[3] = { 512 * 8, 512 * 8, uint16_t((512 + t.size / 2) * 8) };
        EXPECT_EQ(normalsrecordedat(origin, corner), t.middle) << "size " << t.size;
        uint16_t cube[3] = { 512 * 8, 512 * 8, 512 * 8 };
        EXPECT_EQ(normalsrecordedat(origin, cube), 3) << "three faces meet at a cube corner";
        resetnormalhash();
    }
}

TEST_F(normalstest, rows_interpolate_between_edges)
{
    // a square of 4 x 4 lumels with +z normals on the left and +x normals on the right
    fvec3 p[4] = { fvec3(0, 0, 0), fvec3(4, 0, 0), fvec3(4, 4, 0), fvec3(0, 4, 0) };
    fvec3 n[4] = { fvec3(0, 0, 1), fvec3(1, 0, 0), fvec3(1, 0, 0), fvec3(0, 0, 1) };
    cornerprojection c[4];
    int count = 4;
    projectfacecorners(fvec3(), p, n, fvec3(1, 0, 0), fvec3(0, 1, 0), c, count);
    ASSERT_EQ(count, 4);
    edgewalker left, right;
    startedgewalk(c, count, left, right);
    fvec3 normal, step;
    rownormal(0, c, count, left, right, normal, step);
    expectnear(normal, fvec3(0, 0, 1));
    expectnear(fvec3(normal + step * 4).normalize(), fvec3(1, 0, 0));

    // a row narrower than a lumel: the mean of both edges and no step
    fvec3 q[3] = { fvec3(0, 0, 0), fvec3(0.5f, 0, 0), fvec3(0, 4, 0) };
    count = 3;
    projectfacecorners(fvec3(), q, n, fvec3(1, 0, 0), fvec3(0, 1, 0), c, count);
    startedgewalk(c, count, left, right);
    rownormal(0, c, count, left, right, normal, step);
    EXPECT_TRUE(step.iszero());
    expectnear(normal, fvec3(1, 0, 1).normalize());

    // repeated corners are dropped
    fvec3 tri[4] = { fvec3(0, 0, 0), fvec3(4, 0, 0), fvec3(4, 0, 0), fvec3(0, 4, 0) };
    fvec3 same[4] = { fvec3(0, 0, 1), fvec3(0, 0, 1), fvec3(0, 0, 1), fvec3(0, 0, 1) };
    count = 4;
    projectfacecorners(fvec3(), tri, same, fvec3(1, 0, 0), fvec3(0, 1, 0), c, count);
    EXPECT_EQ(count, 3);
}
