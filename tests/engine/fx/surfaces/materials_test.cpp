// Material surfaces: the faces a cell makes, the merge table, water grouping with depths and lights,
// fall flags, and the drawing order's sort on answers that are not transitive.
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "engine/fx/materials.h"
#include "engine/render/camera.h"
#include "engine/render/culling.h"
#include "engine/world/bodies.h"
#include "engine/world/entities.h"
#include "tests/support/alloccount.h"
#include "tests/engine/render/geometry/geomtesting.h"

namespace
{
// a world of 2^bits, empty, with the material code installed in the builder
struct materialworld : ::testing::Test
{
    void SetUp() override { reset(10); }
    // Besides setting up each test, this is called again inside merge_table to change the world's
    // size. It puts optmats back to 1 and vertwater to 0, so a test sets its own values after
    // calling it.
    void reset(int bits)
    {
        geomworld(bits, faceempty);
        geomhook.cubematerialquads = cubematerialquads;
        geomhook.mergematerialquads = mergematerialquads;
        geomhook.prepmaterialquads = prepmaterialquads;
        resetmaterialhooks();
        optmats = 1;
        vertwater = 0;
    }
    void TearDown() override
    {
        freeallchunks();
        resetgeomhooks();
        optmats = 1;
        vertwater = 0;
    }
};

// Works on the half-open box from the first corner to the second in steps of grid, so a box of 64
// x 64 x 128 with grid 64 touches two cells. The sides should be multiples of grid, or the last
// cell reaches past the box.
void fill(int x0, int y0, int z0, int x1, int y1, int z1, int grid, uint8_t material, bool solid)
{
    for(int x = x0; x < x1; x += grid)
        for(int y = y0; y < y1; y += grid)
            for(int z = z0; z < z1; z += grid)
            {
                octcube &c = findcube(x, y, z, grid);
                // The faces are set whatever the cell held before, so a later fill with solid
                // false carves its box out of an earlier solid one.
                setcellfaces(c, solid ? facesolid : faceempty);
                // Material 0 leaves the cell's material as it was and does not clear it.
                if(material) ensurecubeextra(c)->material = material;
            }
    markworldchanged();
}

// Rebuilds the world and returns copies of every chunk's material quads, one chunk after another.
// Tests therefore find a quad by its position and orientation, not by its index.
std::vector<materialquad> builtquads()
{
    rebuildgeometry(false);
    std::vector<materialquad> out;
    for(geomchunk *c : allchunks) out.insert(out.end(), c->matsurfaces, c->matsurfaces + c->matsurfacecount);
    return out;
}

materialquad top(int material, int x, int y, int z, int side)
{
    materialquad q;
    // Clears the fields not set below, such as depth, flags and light.
    memset((void *)&q, 0, sizeof(q));
    q.o[0] = x;
    q.o[1] = y;
    q.o[2] = z;
    // The sizes are 16 bits wide: 32768 fits, while 65536 would wrap to 0.
    q.usize = q.vsize = uint16_t(side);
    q.material = uint8_t(material);
    q.orient = 5;
    return q;
}
} // namespace

TEST(materialnames, codes_of_the_table)
{
    // The codes combine as bits: aiclip, 24, is clip 16 plus noclip 8. Names match case and all,
    // and an unknown or empty one gives -1.
    const std::pair<const char *, int> rows[] = { { "air", 0 },    { "water", 1 }, { "clip", 16 },   { "glass", 3 },
                                                  { "noclip", 8 }, { "lava", 2 },  { "aiclip", 24 }, { "death", 32 },
                                                  { "Water", -1 }, { "", -1 } };
    for(const auto &r : rows) EXPECT_EQ(materialcodeof(r.first), r.second) << r.first;
}

TEST_F(materialworld, faces_of_a_cell)
{
    // a water column of two 64 cells over air: no face between them, an overlay-only bottom
    fill(128, 128, 128, 192, 192, 256, 64, matwater, false);
    // Without merging, the counts below are per cell: two cells with four sides each give 8 sides,
    // and a face between the cells would show up as a top or bottom at z 192.
    optmats = 0;
    std::vector<materialquad> q = builtquads();
    int tops = 0, bottoms = 0, sides = 0;
    for(const materialquad &m : q)
    {
        if(m.orient == 5)
        {
            tops++;
            EXPECT_EQ(m.material, matwater);
            EXPECT_EQ(m.o[2], 256);
        }
        else if(m.orient == 4)
        {
            bottoms++;
            // 0x81 is water, 1, with the overlay-only bit 0x80 set.
            EXPECT_EQ(m.material, 0x81);
            EXPECT_EQ(m.o[2], 128);
        }
        else sides++;
    }
    EXPECT_EQ(tops, 1);
    EXPECT_EQ(bottoms, 1);
    EXPECT_EQ(sides, 8);

    // water and clip in one cell: the volume group makes every face; glass marks both masks
    octcube &c = findcube(512, 512, 512, 64);
    ensurecubeextra(c)->material = matwater | matclip;
    growarray<materialquad> quads;
    uint8_t vis = 0, clip = 0;
    cubematerialquads(c, 512, 512, 512, 64, quads, vis, clip);
    ASSERT_EQ(quads.length(), 6);
    // The mask drops the overlay-only bit, which a water bottom carries, before the materials are
    // compared.
    for(const materialquad &m : quads) EXPECT_EQ(m.material & 0x7f, matwater);
    EXPECT_EQ(vis | clip, 0);
    c.ext->material = matglass;
    quads.clear();
    cubematerialquads(c, 512, 512, 512, 64, quads, vis, clip);
    EXPECT_EQ(quads.length(), 6);
    // One bit per orientation, so 63 means all six faces. Both masks were still 0 after the water,
    // so these bits come from the glass alone.
    EXPECT_EQ(vis, 63);
    EXPECT_EQ(clip, 63);
    EXPECT_EQ(visiblematerialface(c, 4, 512, 512, 512, 64, matvolume), 1);
    c.ext->material = matlava;
    EXPECT_EQ(visiblematerialface(c, 4, 512, 512, 512, 64, matvolume), 2);
    EXPECT_EQ(visiblematerialface(c, 5, 512, 512, 512, 64, matvolume), 1);
    c.ext->material = matclip;
    // The last argument selects which part of the material byte counts: the same clip cell answers
    // 2 for the clip mask and 0 for the volume mask, where it has no bits.
    EXPECT_EQ(visiblematerialface(c, 5, 512, 512, 512, 64, matclipmask), 2);
    EXPECT_EQ(visiblematerialface(c, 5, 512, 512, 512, 64, matvolume), 0);
    quads.release();
}

TEST_F(materialworld, merge_table)
{
    struct row
    {
        const char *name;
        // The world's size as a power of two, then the values for optmats and vertwater.
        int bits, opt, vert;
        std::vector<materialquad> in;
        size_t expect;
        int side; // of the first output quad
    };
    std::vector<materialquad> grid4, grid16, plane, halves, big;
    // Covers x 64..128 and y 128..192 in 16-squares, column by i % 4 and row by i / 4. The block
    // starts on multiples of 64, so it can become one 64-square.
    for(int i = 0; i < 16; i++) grid4.push_back(top(matwater, 64 + 16 * (i % 4), 128 + 16 * (i / 4), 96, 16));
    for(int i = 0; i < 16; i++) grid16.push_back(top(matwater, 4 * (i % 4), 16 + 4 * (i / 4), 96, 4));
    for(int i = 0; i < 4; i++) plane.push_back(top(matlava, 512 * (i % 2), 512 * (i / 2), 96, 512));
    // Four quads covering 65536 x 65536, a side that no longer fits a quad's 16-bit size, so the
    // expected result is still four.
    for(int i = 0; i < 4; i++) big.push_back(top(matwater, 32768 * (i % 2), 32768 * (i / 2), 96, 32768));
    halves = { top(matwater, 32768, 0, 96, 32768), top(matwater, 0, 0, 96, 32768) };
    // With vertwater 0 two neighbours join into a rectangle, 128 x 64 in the first row. With
    // vertwater 1 the rows expect whole squares only: in "three stay three" the square at 0..16
    // lacks its quarter at (8, 8) and the fourth quad lies in the next square, so all four remain.
    const row rows[] = {
        { "two adjacent tops", 10, 1, 0, { top(matwater, 0, 0, 96, 64), top(matwater, 64, 0, 96, 64) }, 1, 128 },
        { "optmats 0 keeps both", 10, 0, 0, { top(matwater, 64, 0, 96, 64), top(matwater, 0, 0, 96, 64) }, 2, 64 },
        { "different heights stay", 10, 1, 0, { top(matwater, 0, 0, 96, 64), top(matwater, 64, 0, 128, 64) }, 2, 64 },
        { "aligned 4x4 with vertwater", 10, 1, 1, grid4, 1, 64 },
        { "four 8-squares",
          10,
          1,
          1,
          { top(matwater, 0, 0, 96, 8), top(matwater, 8, 0, 96, 8), top(matwater, 0, 8, 96, 8), top(matwater, 8, 8, 96, 8) },
          1,
          16 },
        { "three stay three",
          10,
          1,
          1,
          { top(matwater, 0, 0, 96, 8), top(matwater, 8, 0, 96, 8), top(matwater, 0, 8, 96, 8), top(matwater, 16, 8, 96, 8) },
          4,
          8 },
        { "sixteen 4-squares", 10, 1, 1, grid16, 1, 16 },
        { "a whole plane", 10, 1, 1, plane, 1, 1024 },
        { "65536 square in pieces", 17, 1, 1, big, 4, 32768 },
        { "rectangle stops at 32768", 17, 1, 0, halves, 2, 32768 },
    };
    for(const row &r : rows)
    {
        // Has to come before the two settings below, which it would otherwise overwrite.
        reset(r.bits);
        optmats = r.opt;
        vertwater = r.vert;
        // Merging works in place, so it gets a copy and r.in stays whole for the area check.
        std::vector<materialquad> q = r.in;
        // The result is the new count: only the first n entries of q are meaningful afterwards.
        int n = mergematerialquads(q.data(), int(q.size()));
        ASSERT_EQ(size_t(n), r.expect) << r.name;
        EXPECT_LE(size_t(n), r.in.size()) << r.name;
        // Taking the longer side leaves open whether usize or vsize grew.
        EXPECT_EQ(std::max(q[0].usize, q[0].vsize), r.side) << r.name;
        // the area is kept
        long long before = 0, after = 0;
        // The sum needs 64 bits: each 32768-square has an area of 2^30, and four of them make
        // 2^32.
        for(const materialquad &m : r.in) before += (long long)m.usize * m.vsize;
        for(int i = 0; i < n; i++) after += (long long)q[i].usize * q[i].vsize;
        EXPECT_EQ(before, after) << r.name;
    }
    // sorted only: material ascending, overlay-only last, orientation descending
    reset(10);
    // Set after reset, which turns merging on. The call below then only orders the array, by
    // material bytes 1, 2 and 0x81.
    optmats = 0;
    materialquad q[3] = { top(0x81, 0, 0, 64, 8), top(matlava, 0, 0, 64, 8), top(matwater, 0, 0, 64, 8) };
    q[2].orient = 4;
    mergematerialquads(q, 3);
    EXPECT_EQ(q[0].material, matwater);
    EXPECT_EQ(q[1].material, matlava);
    EXPECT_EQ(q[2].material, 0x81);
}

TEST_F(materialworld, water_pools_keep_their_own_depths_and_lights)
{
    // floor at 64 on the left, at 32 on the right; two pools with their top at 96, a dry wall between
    fill(0, 0, 0, 256, 256, 64, 32, 0, true);
    fill(512, 0, 0, 768, 256, 32, 32, 0, true);
    fill(0, 0, 64, 256, 256, 96, 32, matwater, false);
    fill(512, 0, 32, 768, 256, 96, 32, matwater, false);
    // Keeps one top per 32 cell, so each 256-wide pool has 8 x 8 = 64 of them.
    optmats = 0;
    std::vector<materialquad> all = builtquads();
    int left = 0, right = 0;
    for(geomchunk *c : allchunks)
        for(int i = 0; i < c->matsurfacecount; i++)
        {
            const materialquad &m = c->matsurfaces[i];
            if(m.material != matwater || m.orient != 5) continue;
            // This world holds no light entities, so no top has one to point at.
            EXPECT_EQ(m.light, nullptr);
            if(m.o[0] < 256)
            {
                left++;
                // One less than the water's height over its floor: 96 - 64 - 1 = 31 here, and 96 -
                // 32 - 1 = 63 for the right pool.
                EXPECT_EQ(m.depth, 31);
            }
            else
            {
                right++;
                EXPECT_EQ(m.depth, 63);
            }
        }
    EXPECT_EQ(left, 64);
    EXPECT_EQ(right, 64);
}

TEST_F(materialworld, connected_tops_share_an_average_depth)
{
    // one pool whose left half is 32 deep and right half 64: every top gets the mean of 31 and 63
    fill(0, 0, 0, 128, 128, 64, 32, 0, true);
    fill(128, 0, 0, 256, 128, 32, 32, 0, true);
    fill(0, 0, 64, 128, 128, 96, 32, matwater, false);
    fill(128, 0, 32, 256, 128, 96, 32, matwater, false);
    optmats = 0;
    // Called for the rebuild alone; the loop below reads the chunks' own quads.
    builtquads();
    int n = 0;
    for(geomchunk *c : allchunks)
        for(int i = 0; i < c->matsurfacecount; i++)
            if(c->matsurfaces[i].material == matwater && c->matsurfaces[i].orient == 5)
            {
                n++;
                // (31 + 63) / 2 = 47. Each half has 4 x 4 tops, so both weigh the same, and
                // together they make the 32 counted below.
                EXPECT_EQ(c->matsurfaces[i].depth, 47);
            }
    EXPECT_EQ(n, 32);
}

TEST_F(materialworld, fall_flags)
{
    // a water ledge at 192..256 on a pillar, a pool at 64..128 beside it: both side faces have an
    // exposed top behind them and nothing liquid below
    fill(0, 0, 0, 1024, 1024, 64, 64, 0, true);
    fill(256, 256, 64, 320, 320, 192, 64, 0, true);
    fill(256, 256, 192, 320, 320, 256, 64, matwater, false);
    fill(320, 256, 64, 384, 320, 128, 64, matwater, false);
    optmats = 0;
    std::vector<materialquad> q = builtquads();
    bool ledge = false, pool = false;
    for(const materialquad &m : q)
    {
        // Orientation 1 is the face on the high x side: the ledge spans x 256..320, so its quad
        // lies at 320, and the pool's at 384.
        if(m.material != matwater || m.orient != 1) continue;
        if(m.o[0] == 320 && m.o[2] == 192)
        {
            ledge = true;
            // Compares the whole flags value, so fallcontinuesbelow must be clear as well.
            EXPECT_EQ(m.flags, fallhasexposedtop);
        }
        if(m.o[0] == 384 && m.o[2] == 64)
        {
            pool = true;
            EXPECT_EQ(m.flags, fallhasexposedtop);
        }
    }
    EXPECT_TRUE(ledge);
    EXPECT_TRUE(pool);
    // a fall over water: the column's face continues below
    fill(512, 512, 64, 576, 576, 128, 64, matwater, false);
    // The block right under the upper water is solid. The water that the fall at y 576 continues
    // into is the cell at y 512..576, on the face's open side.
    fill(512, 576, 64, 576, 640, 128, 64, 0, true);
    fill(512, 576, 128, 576, 640, 256, 64, matwater, false);
    q = builtquads();
    bool over = false;
    for(const materialquad &m : q)
        if(m.material == matwater && m.orient == 2 && m.o[1] == 576 && m.o[2] == 128)
        {
            over = true;
            EXPECT_TRUE(m.flags & fallcontinuesbelow);
        }
    // Without this, the test would pass even if no quad matched and the loop checked nothing.
    EXPECT_TRUE(over);
}

TEST(materialorder, far_to_near_and_bounded_on_cycles)
{
    int eye[3] = { 0, 0, 50 };
    float dir[3] = { 1, 0.2f, 0 };
    quadsortview v = makequadsortview(eye, dir);
    // The axes are ordered by how far the view direction runs along them: x with 1 comes before y
    // with 0.2.
    EXPECT_EQ(v.axes[0], 0);
    EXPECT_EQ(v.axes[1], 1);
    // three glass panes facing the camera along x: farthest first
    materialquad a = top(matglass, 100, -10, 40, 20), b = top(matglass, 300, -10, 40, 20), c = top(matglass, 200, -10, 40, 20);
    a.orient = b.orient = c.orient = 0;
    a.usize = b.usize = c.usize = 20;
    materialquad *list[3] = { &a, &b, &c };
    // Only the pointers are reordered; the quads stay where they are.
    sortquadsbydepth(v, list, 3);
    EXPECT_EQ(list[0], &b);
    EXPECT_EQ(list[1], &c);
    EXPECT_EQ(list[2], &a);
    // many quads spanning each other in every way: whatever the answers, the sort keeps every entry
    std::vector<materialquad> q;
    for(int i = 0; i < 200; i++)
    {
        // The multipliers scatter positions and sizes in a repeatable way: i = 1 gives material 2
        // at (-63, -47, 29) with side 15.
        materialquad m = top(1 + i % 3, (i * 37) % 200 - 100, (i * 53) % 200 - 100, (i * 29) % 100, 8 + (i * 7) % 90);
        m.orient = uint8_t(i % 6);
        q.push_back(m);
    }
    std::vector<materialquad *> ptrs;
    // The addresses are taken only once q is complete, since a growing vector may move its
    // elements.
    for(materialquad &m : q) ptrs.push_back(&m);
    sortquadsbydepth(v, ptrs.data(), int(ptrs.size()));
    // No particular order is checked. The array keeps its length, so a lost entry would leave
    // another one doubled; sorting by address puts doubles side by side, where unique finds them.
    std::vector<materialquad *> sorted = ptrs;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(sorted.size(), q.size());
}

TEST(unionfind, root_compresses_the_path)
{
    growarray<unionfindentry> f;
    // Builds the chain 3 -> 2 -> 1 -> 0, where parent -1 marks the root. After one lookup from 3,
    // entries 1 to 3 all point straight at 0.
    for(int i = 0; i < 4; i++) f.append({ 0, i - 1 });
    EXPECT_EQ(unionfindroot(f, 3), 0);
    for(int i = 1; i < 4; i++) EXPECT_EQ(f[i].parent, 0);
    EXPECT_EQ(f[0].parent, -1);
    f.release();
}

namespace
{
// Lives at namespace scope because the plain function below has to return its address, and
// camerasubject keeps that function after the test ends.
physbody viewer;
physbody *viewersubject() { return &viewer; }
} // namespace

TEST_F(materialworld, gathering_by_view_kind_without_allocating_again)
{
    // a lava pool and a glass pane in a room, seen from its middle
    fill(0, 0, 0, 1024, 1024, 256, 64, 0, true);
    // Carved into the solid floor, so the lava's surface lies level with the floor at 256.
    fill(384, 384, 224, 512, 512, 256, 32, matlava, false);
    fill(576, 512, 256, 592, 640, 352, 16, matglass, false);
    fill(640, 384, 256, 704, 448, 320, 32, matwater, false);
    rebuildgeometry(false);
    viewer = physbody();
    viewer.pos = fvec3(300, 512, 272);
    viewer.yaw = 90;
    camerasubject = viewersubject;
    viewcamera = &viewer;
    // Runs once, after the rebuild and with the camera in place; all the gatherings below work
    // from this one culling.
    cullgeomchunks(100, 80);
    growarray<materialquad *> list;
    int n = gathermaterialquads(list);
    ASSERT_GT(n, 0);
    bool lava = false, glass = false, fall = false;
    for(materialquad *q : list)
    {
        EXPECT_FALSE(q->material & 0x80);
        // Water tops are left out of the list, so the water found here is side faces only.
        EXPECT_FALSE(q->material == matwater && q->orient == 5);
        lava |= q->material == matlava;
        glass |= q->material == matglass;
        fall |= q->material == matwater;
    }
    EXPECT_TRUE(lava && glass && fall);
    long before = alloccount();
    // The same list is passed again: an equal count shows that results do not pile up, and the
    // memory it already holds must be enough.
    EXPECT_EQ(gathermaterialquads(list), n);
    if(alloccountavailable()) { EXPECT_EQ(alloccount(), before); }
    // the glare scene takes lava only; edit mode with the overlay takes everything, but not for glare
    glaring = true;
    int glowing = gathermaterialquads(list);
    for(materialquad *q : list) EXPECT_EQ(q->material, matlava);
    EXPECT_GT(glowing, 0);
    ineditmode = true;
    EXPECT_EQ(gathermaterialquads(list), 0);
    glaring = false;
    // More than n, because the overlay-only faces and water tops left out before are now included.
    EXPECT_GT(gathermaterialquads(list), n);
    // TearDown does not touch ineditmode, glaring or viewcamera, so the test puts them back itself
    // for those that follow.
    ineditmode = false;
    list.release();
    viewcamera = nullptr;
}
