#include <gtest/gtest.h>
#include "engine/core/script.h"
#include "engine/render/envmapmath.h"
#include "engine/render/geomhooks.h"

namespace
{
struct envmaptest : ::testing::Test
{
    void TearDown() override
    {
        envmapentries.clear();
        skycubetexture = 0;
    }
};
} // namespace

// the nearest covering entry wins, the first of two at the same distance; a point no entry covers,
// or a map without entries, gets the sky's map (2)
TEST_F(envmaptest, nearest_entry)
{
    EXPECT_EQ(nearestenvmapid(fvec3(0, 0, 0)), 2);
    envmapentries.append(makeenvmapentry(100, 0, fvec3(100, 0, 0)));
    envmapentries.append(makeenvmapentry(100, 0, fvec3(-100, 0, 0)));
    envmapentries.append(makeenvmapentry(100, 0, fvec3(300, 0, 0)));
    EXPECT_EQ(nearestenvmapid(fvec3(0, 0, 0)), 2) << "exactly at the radius is outside";
    envmapentries[0].radius = envmapentries[1].radius = 101;
    EXPECT_EQ(nearestenvmapid(fvec3(0, 0, 0)), 3);
    EXPECT_EQ(nearestenvmapid(fvec3(-10, 0, 0)), 4);
    EXPECT_EQ(nearestenvmapid(fvec3(290, 0, 0)), 5);
    EXPECT_EQ(nearestenvmapid(fvec3(0, 500, 0)), 2);
    // a +x face of a 16 cell at (80, 0, 0) has its centre at (96, 8, 8)
    EXPECT_EQ(faceenvmapid(1, 80, 0, 0, 16), 3);
    EXPECT_EQ(faceenvmapid(0, 420, 0, 0, 16), 2);
}

// radius 0 takes envmapradius (128); size 2 is captured at 2^4, size 0 at envmapsize
TEST_F(envmaptest, entity_attributes)
{
    envmapentry a = makeenvmapentry(0, 2, fvec3()), b = makeenvmapentry(20000, -3, fvec3()), c = makeenvmapentry(50, 0, fvec3());
    EXPECT_EQ(a.radius, 128);
    EXPECT_EQ(a.size, 4);
    EXPECT_EQ(b.radius, 10000);
    EXPECT_EQ(b.size, 4);
    EXPECT_EQ(c.radius, 50);
    EXPECT_EQ(c.size, 0);
}

// ids 1 and 2 are the sky's map; an entry not yet baked gives the sky's map, one beyond the list none
TEST_F(envmaptest, textures_by_id)
{
    skycubetexture = 7;
    envmapentries.append(makeenvmapentry(0, 0, fvec3()));
    EXPECT_EQ(envmaptexbyid(0), 0u);
    EXPECT_EQ(envmaptexbyid(1), 7u);
    EXPECT_EQ(envmaptexbyid(2), 7u);
    EXPECT_EQ(envmaptexbyid(3), 7u);
    envmapentries[0].tex = 9;
    EXPECT_EQ(envmaptexbyid(3), 9u);
    EXPECT_EQ(envmaptexbyid(4), 0u);
}

// aaenvmap 2, envmapsize 7: on 800x600 the faces render at 512 and are stored at 128; on 320x200 at 128
TEST_F(envmaptest, capture_sizes)
{
    int r, t;
    envcapturesizes(7, 2, 800, 600, 2048, 0, r, t);
    EXPECT_EQ(r, 512);
    EXPECT_EQ(t, 128);
    envcapturesizes(7, 2, 320, 200, 2048, 0, r, t);
    EXPECT_EQ(r, 128);
    EXPECT_EQ(t, 128);
    envcapturesizes(7, 0, 800, 600, 2048, 0, r, t);
    EXPECT_EQ(r, 128);
    EXPECT_EQ(t, 128);
}

namespace
{
int prepared = 0, preparedfirst = -1, preparedlast = -1;
void countprepared(int first, int last)
{
    prepared++;
    preparedfirst = first;
    preparedlast = last;
}
} // namespace

// a new envmapsize prepares every chunk's material quads again, once per change
TEST_F(envmaptest, size_change_prepares_material_quads)
{
    geomhook.prepmaterialquads = countprepared;
    int saved = envmapsize;
    runscript("envmapsize 8");
    EXPECT_EQ(envmapsize, 8);
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(preparedfirst, 0);
    EXPECT_EQ(preparedlast, 0) << "0, 0: all chunks";
    envmapsize = saved;
    resetgeomhooks();
}
