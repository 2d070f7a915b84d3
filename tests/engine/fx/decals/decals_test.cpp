// Decals without GL on a small built world: the lower half solid (a floor at z 512, partly subdivided
// so that the walk reads the builder's masks), a block whose top slopes, a block standing on the floor
// (a corner where the floor meets its wall) and a block with a bent top. Clipping, the rings and the
// fades.
#include <gtest/gtest.h>
#include <algorithm>
#include "engine/core/clocks.h"
#include "engine/fx/decals.h"
#include "tests/engine/render/geometry/geomtesting.h"
#include "tests/support/alloccount.h"

namespace
{
const uint8_t white[3] = { 255, 255, 255 };

struct decaltest : testing::Test
{
    void SetUp() override
    {
        geomworld(10, faceempty);
        halfsolid();
        setcell(256, 256, 448, 64, facesolid); // subdivides the floor's root cell
        // a block on the floor at x 640..704 whose top falls from z 576 at its -x side to 544 at +x
        octcube &slope = setcell(640, 256, 512, 64, facesolid);
        for(int c = 0; c < 2; c++) slope.edges[8 + 2 * c + 1] = 0x40;
        setcell(512, 512, 512, 64, facesolid); // its -x wall meets the floor along x 512
        setcell(512, 512, 448, 64, facesolid); // the floor cell under it, whose top is hidden
        // a block whose top has one corner lowered: two triangles in two planes
        octcube &bent = setcell(256, 640, 512, 64, facesolid);
        bent.edges[8 + 2 * 1 + 1] = 0x40;
        markworldchanged();
        rebuildgeometry(false);
        decals = 1;
        maxdecaltris = 1024;
        decalfade = 10000;
        maxdecaldistance = 10000;
        decalgreyfade = false;
        gametime = 1000;
        setupdecalbanks();
    }
    void TearDown() override
    {
        freeallchunks();
        tjoints.clear();
    }
};

// the texture coordinate range of the bank's live vertices
void uvrange(const decalbank &b, float &u0, float &u1, float &v0, float &v1)
{
    u0 = v0 = 1e9f;
    u1 = v1 = -1e9f;
    for(int i = b.startvert; i != b.endvert; i = i + 1 >= b.maxverts ? 0 : i + 1)
    {
        u0 = std::min(u0, b.verts[i].u);
        u1 = std::max(u1, b.verts[i].u);
        v0 = std::min(v0, b.verts[i].v);
        v1 = std::max(v1, b.verts[i].v);
    }
}

int records(const decalbank &b) { return (b.enddecal - b.startdecal + b.maxdecals) % b.maxdecals; }
} // namespace

// clipping: a square of two triangles on the floor with coordinates 0..1 (0..0.5 plus the quarter's
// offset in the blood bank); nothing 9 units off the plane or on a face turned away; the sloped top
// in its own plane; both faces at the edge of a block's top and wall; both triangles of a bent face
TEST_F(decaltest, clipping_on_the_test_world)
{
    struct row
    {
        const char *what;
        int kind;
        fvec3 centre, normal;
        float radius;
        int subimage, tris;
        float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    };
    const float s = 0.4472136f, c = 0.8944272f;
    const row rows[] = {
        { "floor", decalscorch, fvec3(288, 288, 512), fvec3(0, 0, 1), 8, 0, 2, 0, 1, 0, 1 },
        { "blood quarter 3", decalblood, fvec3(288, 288, 512), fvec3(0, 0, 1), 8, 3, 2, 0.5f, 1, 0.5f, 1 },
        { "blood quarter 0", decalblood, fvec3(300, 200, 512), fvec3(0, 0, 1), 8, 0, 2, 0, 0.5f, 0, 0.5f },
        { "9 off the plane", decalscorch, fvec3(288, 288, 521), fvec3(0, 0, 1), 8, 0, 0 },
        { "turned away", decalscorch, fvec3(288, 288, 512), fvec3(0, 0, -1), 8, 0, 0 },
        { "slope", decalbullet, fvec3(672, 288, 560), fvec3(s, 0, c), 8, 0, 2, 0, 1, 0, 1 },
        { "edge", decalbullet, fvec3(512, 544, 576), fvec3(-0.7071068f, 0, 0.7071068f), 8, 0, 4 },
        { "bent face", decalbullet, fvec3(288, 672, 576), fvec3(0, 0, 1), 48, 0, 2 },
    };
    for(const row &r : rows)
    {
        wipedecals();
        placedecal(r.kind, r.centre, r.normal, r.radius, white, r.subimage);
        const decalbank &b = decalbanks[r.kind];
        EXPECT_EQ(decaltriangles(b), r.tris) << r.what;
        EXPECT_EQ(records(b), r.tris ? 1 : 0) << r.what;
        if(!r.tris || r.u1 == 0) continue;
        float u0, u1, v0, v1;
        uvrange(b, u0, u1, v0, v1);
        EXPECT_NEAR(u0, r.u0, 1e-4f) << r.what;
        EXPECT_NEAR(u1, r.u1, 1e-4f) << r.what;
        EXPECT_NEAR(v0, r.v0, 1e-4f) << r.what;
        EXPECT_NEAR(v1, r.v1, 1e-4f) << r.what;
    }
    // the edge's triangles lie in both planes: on the block's top (z 576) and on its wall (x 512)
    wipedecals();
    placedecal(decalbullet, fvec3(512, 544, 576), fvec3(-0.7071068f, 0, 0.7071068f), 8, white, 0);
    const decalbank &b = decalbanks[decalbullet];
    int ontop = 0, onwall = 0;
    for(int i = b.startvert; i != b.endvert; i += 3)
    {
        bool top = true, wall = true;
        for(int k = 0; k < 3; k++)
        {
            top &= b.verts[i + k].pos[2] == 576 && b.verts[i + k].pos[0] >= 512;
            wall &= b.verts[i + k].pos[0] == 512 && b.verts[i + k].pos[2] <= 576;
        }
        ontop += top;
        onwall += wall;
    }
    EXPECT_EQ(ontop, 2);
    EXPECT_EQ(onwall, 2);
}

// the rings: kinds outside 0..2 are ignored; with maxdecaltris 1024 at most 1024 triangles stay
// (3072 of 3075 vertex slots) and the oldest decals go first; with maxdecaltris 1 exactly the newest
// decal stays (the record ring has a slot more than it keeps)
TEST_F(decaltest, rings_keep_the_newest)
{
    for(int kind : { 3, -1 }) placedecal(kind, fvec3(288, 288, 512), fvec3(0, 0, 1), 8, white, 0);
    for(const decalbank &b : decalbanks) EXPECT_EQ(decaltriangles(b), 0);

    decalbank &b = decalbanks[decalscorch];
    EXPECT_EQ(b.maxverts, 3075);
    EXPECT_EQ(b.availverts, 3072);
    for(int i = 0; i < 600; i++)
    {
        gametime = 1000 + i;
        placedecal(decalscorch, fvec3(520 + (i % 20) * 16, 20 + (i / 20) * 5, 512), fvec3(0, 0, 1), 4, white, 0);
        ASSERT_LE(decaltriangles(b), 1024) << i;
    }
    EXPECT_EQ(decaltriangles(b), 1024);
    EXPECT_EQ(records(b), 512);
    EXPECT_EQ(b.decals[b.startdecal].millis, 1000 + 600 - 512) << "the oldest kept is the 89th";
    EXPECT_EQ(b.availverts, 0);

    maxdecaltris = 1;
    setupdecalbanks();
    decalbank &one = decalbanks[decalbullet];
    for(int i = 0; i < 3; i++)
    {
        gametime = 5000 + i;
        placedecal(decalbullet, fvec3(288, 672, 576), fvec3(0, 0, 1), 48, white, 0);
        ASSERT_EQ(records(one), 1) << i;
        EXPECT_EQ(one.decals[one.startdecal].millis, 5000 + i);
        EXPECT_EQ(decaltriangles(one), 1);
    }
}

// fades (aged as the frames age them): a scorch placed at T has alpha 128 at T + 250, full alpha from
// T + 500 on, starts fading at
// T + decalfade and is gone after T + decalfade + 1000; a bullet hole fades grey (a, a, a) only on the
// fixed-function path without combiners, elsewhere its colour stays 128 and only its alpha fades
TEST_F(decaltest, fades_by_age)
{
    const int T = 2000;
    gametime = T;
    placedecal(decalscorch, fvec3(288, 288, 512), fvec3(0, 0, 1), 8, white, 0);
    decalbank &b = decalbanks[decalscorch];
    struct row
    {
        int at, alpha, triangles;
    };
    const row rows[] = { { 250, 128, 2 },   { 499, 255, 2 }, { 500, 255, 2 }, { 10000, 255, 2 },
                         { 10500, 128, 2 }, { 11000, 0, 0 }, { 11001, 0, 0 } };
    for(const row &r : rows)
    {
        gametime = T + r.at;
        agedecals(b);
        EXPECT_EQ(decaltriangles(b), r.triangles) << r.at;
        if(r.triangles) { EXPECT_EQ(b.verts[b.startvert].colour[3], r.alpha) << r.at; }
    }

    for(bool grey : { false, true })
    {
        decalgreyfade = grey;
        wipedecals();
        gametime = T;
        placedecal(decalbullet, fvec3(288, 288, 512), fvec3(0, 0, 1), 2, white, 0);
        decalbank &h = decalbanks[decalbullet];
        gametime = T + 10500;
        agedecals(h);
        const uint8_t *c = h.verts[h.startvert].colour;
        EXPECT_EQ(c[3], 128) << grey;
        EXPECT_EQ(c[0], grey ? 128 : 128);
        gametime = T + 10750;
        agedecals(h);
        EXPECT_EQ(c[3], 64) << grey;
        EXPECT_EQ(c[0], grey ? 64 : 128) << grey;
        EXPECT_EQ(c[1], c[0]);
        EXPECT_EQ(c[2], c[0]);
    }
}

// decals off or too far from the camera place nothing; a map reset empties every bank
TEST_F(decaltest, switches_and_reset)
{
    decals = 0;
    placedecal(decalscorch, fvec3(288, 288, 512), fvec3(0, 0, 1), 8, white, 0);
    EXPECT_EQ(decaltriangles(decalbanks[decalscorch]), 0);
    decals = 1;
    maxdecaldistance = 100;
    placedecal(decalscorch, fvec3(288, 288, 512), fvec3(0, 0, 1), 8, white, 0); // the camera stands at the origin
    EXPECT_EQ(decaltriangles(decalbanks[decalscorch]), 0);
    maxdecaldistance = 1000;
    placedecal(decalscorch, fvec3(288, 288, 512), fvec3(0, 0, 1), 8, white, 0);
    EXPECT_EQ(decaltriangles(decalbanks[decalscorch]), 2);
    wipedecals();
    EXPECT_EQ(decaltriangles(decalbanks[decalscorch]), 0);
    EXPECT_EQ(decalbanks[decalscorch].availverts, 3072);
}

// placing and ageing allocate nothing once the banks are set up: full rings make room by dropping
TEST_F(decaltest, no_allocation_after_setup)
{
    if(!alloccountavailable()) GTEST_SKIP() << "allocations are counted in the sanitised build";
    long before = alloccount();
    for(int i = 0; i < 2000; i++)
    {
        gametime = 1000 + 10 * i;
        placedecal(i % 3, fvec3(520 + (i % 20) * 16, 20 + (i / 100) * 5, 512), fvec3(0, 0, 1), 4, white, i & 3);
        for(decalbank &b : decalbanks) agedecals(b);
    }
    EXPECT_EQ(alloccount(), before);
    EXPECT_GT(decaltriangles(decalbanks[decalblood]), 0);
}
