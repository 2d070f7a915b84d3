#include <gtest/gtest.h>
#include <vector>
#include "engine/core/ident.h"
#include "engine/render/camera.h"
#include "engine/render/culling.h"

namespace
{
// a view from the origin looking along +y (yaw 0 looks along -y... the planes decide; see below)
void lookfromorigin(float yaw, float pitch)
{
    frustum.halfyaw = frustum.halfpitch = 45 * 0.017453292f;
    const float pi = 3.14159265f;
    setviewfrustum(yaw, pitch, fvec3(0, 0, 0), -pi, pi, -pi, pi);
}

// a recording GL query side: each created object gets the next id, results come from a table
std::vector<int> results;
uint32_t nextquery = 0;
int deleted = 0;
uint32_t recordcreate() { return ++nextquery; }
void recorddestroy(uint32_t) { deleted++; }
bool recordavailable(uint32_t id) { return id % 2 == 0; }
int recordresult(uint32_t id) { return id < results.size() ? results[id] : 0; }
} // namespace

TEST(culling, sphere_classes_with_strict_comparisons)
{
    assignintvar("fog", 4000, false);
    lookfromorigin(0, 0);
    fvec3 ahead = fvec3(frustum.planes[4].n);
    // on the view axis 100 ahead: inside; far beyond the fog: fogged; behind: outside
    EXPECT_EQ(spherevisibility(1, ahead * 100), cullinside);
    EXPECT_EQ(spherevisibility(1, ahead * 5000), cullfogged);
    EXPECT_EQ(spherevisibility(1, ahead * -100), culloutside);
    EXPECT_EQ(spherevisibility(10, ahead * 4000), cullcrossing);
    // touching the planes from inside with t exactly r is not crossing; exactly -r is not outside
    for(frustumplane &p : frustum.planes)
    {
        p.n = fvec3(0, 0, 1);
        p.d = 0;
    }
    frustum.fogdistance = 1e6f;
    EXPECT_EQ(spherevisibility(8, fvec3(5, 5, 8)), cullinside);
    EXPECT_EQ(spherevisibility(8, fvec3(5, 5, -8)), cullcrossing);
    EXPECT_EQ(spherevisibility(8, fvec3(5, 5, -8.5f)), culloutside);
}

TEST(culling, cell_regions)
{
    assignintvar("fog", 4000, false);
    lookfromorigin(0, 0);
    fvec3 ahead = frustum.planes[4].n;
    int o[3];
    for(int i = 0; i < 3; i++) o[i] = (int)(ahead[i] * 200) - 8;
    EXPECT_EQ(cellvisibility(o, 16), cullinside);
    for(int i = 0; i < 3; i++) o[i] = (int)(ahead[i] * -200) - 8;
    EXPECT_EQ(cellvisibility(o, 16), culloutside);
    // a region around the eye crosses
    int around[3] = { -8, -8, -8 };
    EXPECT_EQ(cellvisibility(around, 16), cullcrossing);
    for(int i = 0; i < 3; i++) o[i] = (int)(ahead[i] * 6000) - 8;
    EXPECT_EQ(cellvisibility(o, 16), cullfogged);
}

TEST(culling, mirrored_frustum_is_restored)
{
    assignintvar("fog", 4000, false);
    frustumeye = fvec3(10, 10, 30);
    frustumyaw = 90;
    frustumpitch = -20;
    frustum.halfyaw = frustum.halfpitch = 0.7f;
    const float pi = 3.14159265f;
    setviewfrustum(frustumyaw, frustumpitch, frustumeye, -pi, pi, -pi, pi);
    viewfrustum before = frustum;
    mirrorfrustumplanes(20, -pi, pi, -pi, pi);
    // the mirrored eye lies as far below the water as the camera above it, looking up as much
    EXPECT_NEAR(frustum.planes[4].n.z, -before.planes[4].n.z, 1e-6);
    EXPECT_NEAR(frustum.planes[4].d, -frustum.planes[4].n.dot(fvec3(10, 10, 10)), 1e-4);
    restorefrustumplanes();
    for(int i = 0; i < 5; i++)
    {
        EXPECT_EQ(frustum.planes[i].d, before.planes[i].d);
        EXPECT_EQ(frustum.posextent[i], before.posextent[i]);
    }
}

TEST(culling, far_distances_land_in_the_last_bucket)
{
    EXPECT_EQ(distancebucket(0, 1024), 0);
    EXPECT_EQ(distancebucket(15.9f, 1024), 0);
    EXPECT_EQ(distancebucket(16, 1024), 1);
    EXPECT_EQ(distancebucket(1024 * 63 / 64.0f, 1024), 63);
    EXPECT_EQ(distancebucket(5000, 1024), 63);
}

TEST(culling, query_pool_of_two_sets)
{
    queryhook = { recordcreate, recorddestroy, recordavailable, recordresult };
    deleteallqueries();
    flipqueryset();
    int owner;
    for(int i = 0; i < 2048; i++) ASSERT_NE(acquirequery(&owner), nullptr) << i;
    EXPECT_EQ(acquirequery(&owner), nullptr) << "the 2049th query of a frame";
    EXPECT_EQ(querycount(), 2048);
    // the next frame's set starts empty; the last frame's stays readable
    queryslot *last = &queries.sets[queries.current].slots[5];
    flipqueryset();
    EXPECT_EQ(querycount(), 0);
    EXPECT_EQ(last->owner, &owner);
    queryslot *q = acquirequery(&owner);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->samples, -1);

    // the threshold: fewer samples than oqfrags is hidden; oqfrags 0 hides nothing
    results.assign(nextquery + 1, 0);
    results[q->glquery] = 7;
    assignintvar("oqfrags", 8, false);
    EXPECT_TRUE(queryoccluded(q, false));
    q->samples = 8;
    EXPECT_FALSE(queryoccluded(q, false));
    q->samples = 0;
    assignintvar("oqfrags", 0, false);
    EXPECT_FALSE(queryoccluded(q, false));
    assignintvar("oqfrags", 8, false);
    // without waiting an unfinished query counts as visible and stays unread
    queryslot *odd = nullptr;
    while(!odd)
    {
        queryslot *s = acquirequery(&owner);
        if(s->glquery % 2) odd = s;
    }
    EXPECT_FALSE(queryoccluded(odd, true));
    EXPECT_EQ(odd->samples, -1);
    // in a water pass the reflection threshold holds
    reflectside = -1;
    odd->samples = 3;
    EXPECT_TRUE(queryoccluded(odd, true));
    reflectside = 0;

    forgetqueryowners();
    EXPECT_EQ(last->owner, nullptr);
    int created = queries.sets[0].created + queries.sets[1].created;
    deleteallqueries();
    EXPECT_EQ(deleted, created);
    EXPECT_EQ(querycount(), 0);
    queryhook = { [] { return 0u; }, [](uint32_t) {}, [](uint32_t) { return true; }, [](uint32_t) { return 0; } };
}
