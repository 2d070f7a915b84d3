#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "engine/core/clocks.h"
#include "engine/core/ident.h"
#include "engine/render/camera.h"
#include "engine/world/mapfile.h"
#include "tests/engine/world/physics/physicstesting.h"

namespace
{
physbody *subject = nullptr;
physbody *testsubject() { return subject; }

// the camera settings back at their defaults for every test
struct camerafixture : ::testing::Test
{
    void SetUp() override
    {
        static const char *const names[] = { "fov",        "hudgunfov",     "zoom",
                                             "zoomfov",    "hudgunzoomfov", "zoominvel",
                                             "zoomoutvel", "thirdperson",   "thirdpersondistance",
                                             "fog",        "waterfog" };
        static const int values[] = { 100, 65, 0, 35, 25, 250, 100, 0, 50, 4000, 150 };
        for(int i = 0; i < 11; i++) assignintvar(names[i], values[i], false);
        realmillis = 0;
        curfov = 100;
        curhudgunfov = 65;
        memset(&worldheader, 0, sizeof(worldheader));
        camerasubject = testsubject;
        viewcamera = nullptr;
        cameradetached = false;
    }
    void TearDown() override
    {
        subject = nullptr;
        viewcamera = nullptr;
    }
};
} // namespace

TEST_F(camerafixture, fog_of_air_water_and_blends)
{
    fogsetting air = computefog(0, 0, 1);
    EXPECT_FLOAT_EQ(air.start, 508);
    EXPECT_FLOAT_EQ(air.end, 4000);
    EXPECT_NEAR(air.colour[0], 0x80 / 255.0f, 1e-6);
    EXPECT_NEAR(air.colour[2], 0xB3 / 255.0f, 1e-6);

    fogsetting water = computefog(1, 0, 1);
    EXPECT_FLOAT_EQ(water.start, 0);
    EXPECT_FLOAT_EQ(water.end, 600);
    // the default water colour when the map sets none
    EXPECT_NEAR(water.colour[1], 70 / 255.0f, 1e-6);

    // half in water: the liquid's end distance weighs ln(128.5)/ln(256), about 0.875
    fogsetting half = computefog(1, 0, 0.5f);
    float lw = logf(128.5f) / logf(256);
    EXPECT_NEAR(lw, 0.875f, 0.001f);
    EXPECT_NEAR(half.end, lw * 600 + (1 - lw) * 4000, 0.01f);
    EXPECT_NEAR(half.start, (1 - lw) * 508, 0.01f);

    // the liquid's fog never reaches beyond the air's
    assignintvar("fog", 300, false);
    EXPECT_FLOAT_EQ(computefog(1, 0, 1).end, 300);
    // lava with the map's colour
    worldheader.lavacolour[0] = 200;
    EXPECT_NEAR(computefog(2, 0, 1).colour[0], 200 / 255.0f, 1e-6);
}

TEST_F(camerafixture, planar_fog_slots)
{
    float select[4], plane[4];
    planarfogvalues(0, 0, 0.5f, 0.25f, select, plane);
    EXPECT_EQ(select[0], 1);
    EXPECT_EQ(select[1], 0.5f);
    EXPECT_EQ(plane[2], 0);
    EXPECT_EQ(plane[3], 0);
    planarfogvalues(1, 40, 0, 0, select, plane);
    EXPECT_EQ(select[0], 0);
    EXPECT_EQ(plane[2], 1);
    EXPECT_EQ(plane[3], -40);
}

TEST_F(camerafixture, zoom_transitions)
{
    // zoom -1 while not zoomed in goes back to 0 without a transition
    assignintvar("zoom", -1, true);
    computezoom();
    EXPECT_EQ(zoom, 0);
    EXPECT_FLOAT_EQ(curfov, 100);

    // without a zoom-in time the field of view jumps in one frame
    assignintvar("zoominvel", 0, false);
    assignintvar("zoom", 1, true);
    computezoom();
    EXPECT_FLOAT_EQ(curfov, 35);
    EXPECT_FLOAT_EQ(curhudgunfov, 25);
    EXPECT_EQ(zoom, 1);

    // a timed zoom-in: half-way at half the time, then it stays at the last transition frame's value
    assignintvar("zoom", 0, true);
    computezoom();
    EXPECT_FLOAT_EQ(curfov, 100);
    assignintvar("zoominvel", 250, false);
    realmillis = 1000;
    assignintvar("zoom", 1, true);
    realmillis = 1125;
    computezoom();
    EXPECT_FLOAT_EQ(curfov, 67.5f);
    realmillis = 1200;
    computezoom();
    float last = curfov;
    realmillis = 1300;
    computezoom();
    EXPECT_FLOAT_EQ(curfov, last);
    realmillis = 5000;
    computezoom();
    EXPECT_FLOAT_EQ(curfov, last);
    EXPECT_EQ(zoom, 1);

    // zooming out runs from zoomfov back to fov and ends at 0
    realmillis = 6000;
    assignintvar("zoom", -1, true);
    realmillis = 6050;
    computezoom();
    EXPECT_FLOAT_EQ(curfov, 67.5f);
    realmillis = 6100;
    computezoom();
    EXPECT_EQ(zoom, 0);
}

TEST_F(camerafixture, angles_clamp)
{
    physbody b;
    b.pitch = 120;
    b.yaw = -30;
    clampcameraangles(&b);
    EXPECT_EQ(b.pitch, 90);
    EXPECT_EQ(b.yaw, 330);
    b.pitch = -100;
    b.yaw = 720;
    clampcameraangles(&b);
    EXPECT_EQ(b.pitch, -90);
    EXPECT_EQ(b.yaw, 0);
}

TEST_F(camerafixture, rigid_inverse_and_product)
{
    // a rotation of 90 degrees about z and a translation
    float m[16] = { 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, -3, 2, 1 };
    float inv[16], product[16];
    invertrigidmatrix(m, inv);
    multiplymatrices(m, inv, product);
    for(int i = 0; i < 16; i++) EXPECT_NEAR(product[i], i % 5 == 0 ? 1 : 0, 1e-6) << i;
}

TEST_F(camerafixture, clip_matrix_puts_the_near_plane_on_the_water)
{
    // eye at the origin looking down -z (identity view), a standard perspective
    float identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    memcpy(mvmatrix, identity, sizeof(identity));
    float n = 0.54f, f = 2048, t = 1;
    float p[16] = { 1 / t, 0, 0, 0, 0, 1 / t, 0, 0, 0, 0, -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n), 0 };
    memcpy(projmatrix, p, sizeof(p));
    computeviewmatrices();
    // keep what lies beyond z = -10 in front of the eye: plane -z - 10 >= 0
    float out[16];
    setclipmatrix(0, 0, -1, -10, out);
    // a point on the plane lands on the near clip plane (z / w = -1)
    float pt[4] = { 1, 2, -10, 1 }, clip[4];
    for(int r = 0; r < 4; r++)
    {
        clip[r] = 0;
        for(int k = 0; k < 4; k++) clip[r] += out[4 * k + r] * pt[k];
    }
    EXPECT_NEAR(clip[2] / clip[3], -1, 1e-4);
    // one farther away is inside, one nearer is clipped
    float far[4] = { 0, 0, -50, 1 }, near[4] = { 0, 0, -5, 1 };
    auto ndcz = [&](const float *q)
    {
        float z = 0, w = 0;
        for(int k = 0; k < 4; k++)
        {
            z += out[4 * k + 2] * q[k];
            w += out[4 * k + 3] * q[k];
        }
        return z / w;
    };
    EXPECT_GT(ndcz(far), -1);
    EXPECT_LT(ndcz(near), -1);
}

struct cameraworld : groundworld
{
    void SetUp() override
    {
        groundworld::SetUp();
        static const char *const names[] = { "zoom", "thirdperson", "thirdpersondistance" };
        static const int values[] = { 0, 0, 50 };
        for(int i = 0; i < 3; i++) assignintvar(names[i], values[i], false);
        camerasubject = testsubject;
        viewcamera = nullptr;
        cameradetached = false;
        subject = bodyat(512, 512, 64);
    }
    void TearDown() override
    {
        subject = nullptr;
        viewcamera = nullptr;
        groundworld::TearDown();
    }
};

TEST_F(cameraworld, aim_without_a_hit_lies_two_world_sizes_ahead)
{
    subject->yaw = 0;
    subject->pitch = 90;
    recomputecamera();
    EXPECT_EQ(viewbody(), subject);
    computeviewaim();
    EXPECT_NEAR(camdir.z, 1, 1e-5);
    // the ray stops at the world's edge
    EXPECT_NEAR(worldpos.z, 1024, 0.2f);
    // from outside the world nothing is hit: the point lies two world sizes ahead
    subject->pos.z = 1500;
    computeviewaim();
    EXPECT_NEAR(worldpos.z, 1500 + 2 * 1024, 0.01f);
    // looking down it hits the ground
    subject->pos.z = 78;
    subject->pitch = -90;
    computeviewaim();
    EXPECT_NEAR(worldpos.z, 64, 0.2f);
    EXPECT_NEAR(camup.dot(camdir), 0, 1e-5);
    EXPECT_NEAR(camright.dot(camdir), 0, 1e-5);
}

TEST_F(cameraworld, third_person_camera_moves_back_and_stops_at_walls)
{
    subject->yaw = 0;
    subject->pitch = 0;
    assignintvar("thirdperson", 1, false);
    recomputecamera();
    ASSERT_NE(viewbody(), subject);
    EXPECT_TRUE(viewoutsideplayer());
    fvec3 back = viewbody()->pos - subject->pos;
    EXPECT_GT(back.magnitude(), 10);
    EXPECT_NEAR(back.z, 0, 0.5f);

    // a wall 24 units behind the player holds the camera in front of it
    fvec3 dir;
    dirfromangles(subject->yaw, 0, -1, 0, dir);
    dir.normalize();
    int axis = fabsf(dir.x) > 0.5f ? 0 : 1;
    int lo[3] = { 0, 0, 64 }, hi[3] = { 1024, 1024, 256 };
    int at = (int)subject->pos[axis];
    if(dir[axis] < 0)
    {
        lo[axis] = 0;
        hi[axis] = at - 24;
    }
    else
    {
        lo[axis] = at + 24;
        hi[axis] = 1024;
    }
    solidbox(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2], 8);
    assignintvar("thirdperson", 0, false);
    recomputecamera();
    assignintvar("thirdperson", 1, false);
    recomputecamera();
    float gap = fabsf(viewbody()->pos[axis] - subject->pos[axis]);
    EXPECT_GT(gap, 0.5f);
    EXPECT_LT(gap, 24);
}

TEST_F(cameraworld, detached_camera_keeps_its_own_angles)
{
    subject->yaw = 10;
    assignintvar("thirdperson", 2, false);
    recomputecamera();
    physbody *cam = viewbody();
    ASSERT_NE(cam, subject);
    EXPECT_FLOAT_EQ(cam->yaw, 10);
    cam->yaw = 200;
    subject->yaw = 30;
    recomputecamera();
    EXPECT_FLOAT_EQ(viewbody()->yaw, 200);
    // back to 1: the whole body is copied again
    assignintvar("thirdperson", 1, false);
    recomputecamera();
    EXPECT_FLOAT_EQ(viewbody()->yaw, 30);
    assignintvar("thirdperson", 0, false);
    recomputecamera();
    EXPECT_EQ(viewbody(), subject);
    EXPECT_FALSE(viewoutsideplayer());
}
