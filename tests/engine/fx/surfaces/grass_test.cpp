// Grass without a window: the lattice of a triangle, the per-chunk cache built once and again after
// grassgrid changes, and the blades' geometry (billboards, crossed blades, no turn with grassrand 0).
#include <gtest/gtest.h>
#include <cmath>
#include "engine/core/ident.h"
#include "engine/fx/grass.h"
#include "tests/engine/render/geometry/geomtesting.h"

namespace
{
int countsamples(const grasscache &c)
{
    int n = 0;
    for(const grasssample &s : c)
        if(!(s.x & (grassheaderbit | grassslotbit))) n++;
    return n;
}

// lattice points strictly inside a triangle in general position
int bruteforce(const fvec3 p[3], int g)
{
    int n = 0;
    for(int y = 0; y < 400; y += g)
        for(int x = 0; x < 400; x += g)
        {
            float s = 0;
            int sign = 0;
            bool inside = true;
            for(int e = 0; e < 3 && inside; e++)
            {
                const fvec3 &a = p[e], &b = p[(e + 1) % 3];
                s = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
                int sg = s > 0 ? 1 : -1;
                if(!sign) sign = sg;
                else if(sg != sign) inside = false;
            }
            if(inside) n++;
        }
    return n;
}

struct grassworld : ::testing::Test
{
    geomchunk chunk;
    void SetUp() override
    {
        assignintvar("grassgrid", 6, false);
        grassrand = 30;
        grassbillboard = 1;
        grasstest = 0;
        chunk.grasscache = new grasscache;
    }
    void TearDown() override
    {
        freegrasscache(chunk.grasscache);
        chunk.grasscache = nullptr;
        assignintvar("grassgrid", 6, false);
        grassrand = 30;
    }
};
} // namespace

TEST_F(grassworld, a_triangle_without_a_horizontal_side_fills_every_row)
{
    // the low corner's neighbour lies left of the line to the high corner: choosing edges by the upper
    // corners' x would lose the rows below (13, 7)
    const float uv[3][2] = { { 0, 0 }, { 0, 0 }, { 0, 0 } };
    const fvec3 shapes[][3] = { { fvec3(1.5f, 1.3f, 0), fvec3(13.7f, 7.1f, 0), fvec3(101.2f, 103.4f, 0) },
                                { fvec3(200.1f, 3.3f, 0), fvec3(5.2f, 50.7f, 0), fvec3(120.4f, 250.9f, 0) },
                                { fvec3(50.5f, 10.1f, 0), fvec3(20.3f, 200.2f, 0), fvec3(300.7f, 150.6f, 0) } };
    for(const auto &p : shapes)
    {
        grasscache &cache = *(grasscache *)chunk.grasscache;
        cache.clear();
        scangrasstriangle(&chunk, p, uv, nullptr);
        EXPECT_EQ(countsamples(cache), bruteforce(p, 6));
        // a large triangle starts with a group header counting its points
        ASSERT_FALSE(cache.empty());
        EXPECT_TRUE(cache[0].x & grassheaderbit);
        EXPECT_EQ(cache[0].group.count, countsamples(cache));
    }
    // a degenerate triangle (a wall seen from above) gives nothing
    grasscache &cache = *(grasscache *)chunk.grasscache;
    cache.clear();
    const fvec3 wall[3] = { fvec3(10, 10, 0), fvec3(10, 10, 50), fvec3(60, 10, 50) };
    scangrasstriangle(&chunk, wall, uv, nullptr);
    EXPECT_TRUE(cache.empty());
}

TEST(grassbuild, caches_are_built_once_and_again_after_a_grid_change)
{
    geomworld(10, faceempty);
    geombufferhook.freegrasscache = freegrasscache;
    geomhook.slotinfo = [](int slot)
    {
        geomslotinfo info = {};
        info.autograss = slot == 7;
        return info;
    };
    for(int i = 0; i < 4; i++) setcellfaces(octroot[i], facesolid);
    markworldchanged();
    rebuildgeometry(false);
    assignintvar("grassgrid", 6, false);
    int built = grasscachesbuilt, chunks = 0, samples = 0;
    for(geomchunk *c : allchunks)
    {
        if(!c->grasstris) continue;
        chunks++;
        generategrass(c);
        generategrass(c);
        samples += countsamples(*(grasscache *)c->grasscache);
    }
    ASSERT_GT(chunks, 0);
    EXPECT_EQ(grasscachesbuilt - built, chunks);
    // the floor of 1024 by 1024 at a grid of 6: 170 rows of 170 points (none on the lowest row)
    EXPECT_NEAR(samples, 170 * 170, 2 * 170);
    assignintvar("grassgrid", 12, true);
    for(geomchunk *c : allchunks) EXPECT_EQ(c->grasscache, nullptr);
    int coarse = 0;
    for(geomchunk *c : allchunks)
        if(c->grasstris)
        {
            generategrass(c);
            coarse += countsamples(*(grasscache *)c->grasscache);
        }
    EXPECT_EQ(grasscachesbuilt - built, 2 * chunks);
    EXPECT_NEAR(coarse, samples / 4, samples / 20);
    assignintvar("grassgrid", 6, false);
    freeallchunks();
    resetgeomhooks();
    resetgeombufferhooks();
}

TEST_F(grassworld, blades_crossed_near_and_facing_the_camera_far)
{
    grasssample s = {};
    const fvec3 P(100, 100, 64), side(0, 1, 0);
    grassbladequad q;
    grassanimdist = 0;
    grassrand = 0;
    // many blades per cell: crossed, even along y, odd along x; no turn with grassrand 0
    ASSERT_TRUE(makegrassblade(s, P, 10, 0, 1, 4, side, 384, q));
    EXPECT_FLOAT_EQ(q.pos[3].y - q.pos[0].y, float(grasswidth));
    EXPECT_FLOAT_EQ(q.pos[3].x, q.pos[0].x);
    EXPECT_FLOAT_EQ(q.pos[1].z - q.pos[0].z, float(grassheight));
    ASSERT_TRUE(makegrassblade(s, P, 10, 1, 1, 4, side, 384, q));
    EXPECT_FLOAT_EQ(q.pos[3].x - q.pos[0].x, float(grasswidth));
    EXPECT_FALSE(makegrassblade(s, P, 10, 8, 1, 4, side, 384, q));
    // one blade per cell: a single camera-facing blade, widened only when turned off the axes
    ASSERT_TRUE(makegrassblade(s, P, 10, 0, 0.5f, 1, side, 384, q));
    EXPECT_FLOAT_EQ(q.pos[3].y - q.pos[0].y, float(grasswidth));
    EXPECT_FLOAT_EQ(q.pos[1].z - q.pos[0].z, grassheight * 0.5f);
    EXPECT_FALSE(makegrassblade(s, P, 10, 1, 1, 1, side, 384, q));
    // with turns, every blade keeps its width
    grassrand = 90;
    for(int i = 0; i < 8; i++)
    {
        if(makegrassblade(s, P, 10, i, 1, 4, side, 384, q)) { EXPECT_NEAR(q.pos[3].dist(q.pos[0]), grasswidth, 1e-3f); }
    }
    grassanimdist = 500;
}
