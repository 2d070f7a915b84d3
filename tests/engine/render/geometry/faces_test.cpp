// The face builder and the collector: triangles, t-joint fans, explicit sky, shadow lists, lightmap
// folding.
#include "geomtesting.h"
#include "engine/render/facegeometry.h"
#include <gtest/gtest.h>
#include <vector>
#include <array>

namespace
{
int shaderpath() { return 1; }
// the light straight above: up-facing triangles face it
void lightabove(float d[3])
{
    d[0] = 0;
    d[1] = 0;
    d[2] = 1;
}

typedef std::array<int, 3> tri;
std::vector<tri> triangles(const growarray<uint16_t> &l)
{
    std::vector<tri> out;
    for(int i = 0; i + 2 < l.length(); i += 3) out.push_back({ l[i], l[i + 1], l[i + 2] });
    return out;
}

// a flat 64-unit (512 eighths) square of the +z orientation, corners in winding order
const uint16_t square[4][3] = { { 0, 0, 8 }, { 512, 0, 8 }, { 512, 512, 8 }, { 0, 512, 8 } };

struct faces : testing::Test
{
    void SetUp() override { geomworld(12, faceempty); }
    void TearDown() override
    {
        resetcollector();
        freeallchunks();
        tjoints.clear();
    }
    elementnode *set(int slot, int lm = 0, int env = 0)
    {
        return findelementnode({ uint16_t(slot), uint16_t(lm), uint16_t(env) }, false);
    }
};
} // namespace

TEST_F(faces, flatquadgivestwotriangles)
{
    addfacegeometry(5, square, 3, nullptr, nullptr, -1, 0);
    elementnode *n = set(3);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(triangles(n->lists[4]), (std::vector<tri>{ { 2, 0, 1 }, { 0, 2, 3 } }));
    EXPECT_EQ(collector.tricount, 2);
    EXPECT_EQ(collector.verts.length(), 4);
    // an equal corner is shared
    addfacegeometry(5, square, 3, nullptr, nullptr, -1, 0);
    EXPECT_EQ(collector.verts.length(), 4);
}

TEST_F(faces, tjointsfantheedges)
{
    // two t-joints on edge 0 (x = 16, 32 units) and one on edge 1 (y = 32 units), in line steps of 1
    tjoints.append({ 1, 128, 20 });
    tjoints.append({ 2, 256, 20 });
    tjoints.append({ -1, 256, 21 });
    addfacegeometry(5, square, 3, nullptr, nullptr, 0, 0);
    elementnode *n = set(3);
    ASSERT_NE(n, nullptr);
    // c0..c3 are 0..3, t1 = 4, t2 = 5, s1 = 6
    EXPECT_EQ(triangles(n->lists[4]), (std::vector<tri>{ { 2, 0, 4 }, { 2, 4, 5 }, { 5, 1, 6 }, { 5, 6, 2 }, { 0, 2, 3 } }));
    EXPECT_EQ(collector.verts[4].x, 128);
    EXPECT_EQ(collector.verts[6].y, 256);
    EXPECT_EQ(collector.verts[6].x, 512);
}

TEST_F(faces, slotzeroisexplicitsky)
{
    addfacegeometry(5, square, 0, nullptr, nullptr, -1, 0);
    EXPECT_EQ(collector.explicitskyindices.length(), 6);
    EXPECT_EQ(collector.tricount, 0);
    EXPECT_EQ(collector.skyclip, 1);
    EXPECT_EQ(collector.skyfaces, 0x3F & ~(1 << 5));
    EXPECT_EQ(collector.nodecount, 0);
}

TEST_F(faces, shadowlistsonlywithshaders)
{
    geomhook.shadowdir = lightabove;
    addfacegeometry(5, square, 3, nullptr, nullptr, -1, 0);
    EXPECT_EQ(set(3)->lists[4].length(), 6);
    EXPECT_EQ(set(3)->lists[5].length(), 0);
    resetcollector();
    geomhook.renderpath = shaderpath;
    addfacegeometry(5, square, 3, nullptr, nullptr, -1, 0);
    EXPECT_EQ(set(3)->lists[4].length(), 0);
    EXPECT_EQ(set(3)->lists[5].length(), 6);
    // corners 0 and 2 on one point: faces nothing
    const uint16_t folded[4][3] = { { 0, 0, 8 }, { 512, 0, 8 }, { 0, 0, 8 }, { 0, 512, 8 } };
    EXPECT_EQ(shadowfacemask(folded), 0);
}

TEST_F(faces, fullvertextabledropstherestoftheface)
{
    for(int i = 0; i < maxcollectorverts - 2; i++)
        findoraddvertex({ uint16_t(i & 1023), uint16_t(i >> 10), 4000, 0, 0, 128, 128, 128 });
    addfacegeometry(5, square, 3, nullptr, nullptr, -1, 0);
    EXPECT_EQ(collector.verts.length(), maxcollectorverts);
    EXPECT_EQ(collector.tricount, 0);
    EXPECT_EQ(findoraddvertex({ 1, 2, 3, 0, 0, 128, 128, 128 }), -1);
}

namespace
{
// lightmap texture 7 of 512 x 512; unlit texel at (10, 20) or none
void lightmapseven(bool unlit)
{
    lightmaptextures.clear();
    for(int i = 0; i < 8; i++)
    {
        lightmaptex &t = lightmaptextures.add();
        t.w = t.h = i == 7 ? 512 : 1;
        t.kind = 0;
        t.id = 0;
        t.unlitx = i == 7 && unlit ? 10 : -1;
        t.unlity = i == 7 && unlit ? 20 : -1;
    }
}

// one lit triangle (slot 4, lightmap 7) and one ambient triangle sharing vertex 0 (at other coordinates)
void litandambient()
{
    int a = findoraddvertex({ 0, 0, 0, 100, 200, 128, 128, 128 });
    int b = findoraddvertex({ 8, 0, 0, 110, 200, 128, 128, 128 });
    int c = findoraddvertex({ 8, 8, 0, 110, 210, 128, 128, 128 });
    elementnode *lit = findelementnode({ 4, 7, 0 }, true);
    for(int i : { a, b, c }) lit->lists[4].append(uint16_t(i));
    int d = findoraddvertex({ 0, 0, 0, 0, 0, 128, 128, 128 }); // finds a: no lightmap coordinates asked
    int e = findoraddvertex({ 0, 8, 0, 0, 0, 128, 128, 128 });
    int f = findoraddvertex({ 8, 16, 0, 0, 0, 128, 128, 128 });
    EXPECT_EQ(d, a);
    elementnode *amb = findelementnode({ 4, 0, 0 }, true);
    for(int i : { d, e, f }) amb->lists[4].append(uint16_t(i));
    collector.tricount = 2;
}
} // namespace

TEST_F(faces, ambientsetfoldsintoalitsetwithanunlittexel)
{
    lightmapseven(true);
    litandambient();
    optimisetexturebatches();
    ASSERT_EQ(collector.sortedkeys.length(), 1);
    EXPECT_EQ(collector.sortedkeys[0], (elementkey{ 4, 7, 0 }));
    elementnode *lit = set(4, 7);
    ASSERT_EQ(lit->lists[4].length(), 6);
    int16_t u = int16_t(ceilf((10 + 0.5f) * 32767.0f / 512)), v = int16_t(ceilf((20 + 0.5f) * 32767.0f / 512));
    // the shared vertex keeps its coordinates for the lit triangle; the ambient one got a copy
    EXPECT_EQ(collector.verts[0].u, 100);
    EXPECT_EQ(lit->lists[4][0], 0);
    int copied = lit->lists[4][3];
    EXPECT_NE(copied, 0);
    EXPECT_EQ(collector.verts[copied].u, u);
    EXPECT_EQ(collector.verts[copied].v, v);
    // a vertex without coordinates takes the texel's in place
    EXPECT_EQ(collector.verts[lit->lists[4][4]].u, u);
    EXPECT_EQ(collector.verts.length(), 6);
}

TEST_F(faces, ambientsetstaysapartwithoutanunlittexel)
{
    lightmapseven(false);
    litandambient();
    optimisetexturebatches();
    ASSERT_EQ(collector.sortedkeys.length(), 2);
    EXPECT_EQ(collector.sortedkeys[0], (elementkey{ 4, 0, 0 }));
    EXPECT_EQ(collector.sortedkeys[1], (elementkey{ 4, 7, 0 }));
    EXPECT_EQ(collector.verts[0].u, 100);
}

TEST_F(faces, afullcollectorleavestheambientsetunmerged)
{
    lightmapseven(true);
    litandambient();
    while(collector.verts.length() < maxcollectorverts)
        findoraddvertex(
            { uint16_t(collector.verts.length() & 1023), uint16_t(collector.verts.length() >> 10), 4000, 0, 0, 128, 128, 128 });
    optimisetexturebatches();
    ASSERT_EQ(collector.sortedkeys.length(), 2);
    EXPECT_EQ(collector.sortedkeys[0], (elementkey{ 4, 0, 0 }));
    EXPECT_EQ(set(4, 7)->lists[4].length(), 3);
    EXPECT_EQ(set(4, 0)->lists[4].length(), 3);
    EXPECT_EQ(collector.verts[4].u, 0); // nothing was changed
    geomchunk *c = newgeomchunk(0, 0, 0, 64);
    EXPECT_EQ(c->elementsets[0].lightmap, 0);
    EXPECT_EQ(c->trianglecount, 2);
    resetcollector();
}

TEST_F(faces, fixedfunctionkeysorderbyslot)
{
    for(int s : { 9, 2, 5 })
    {
        elementnode *n = findelementnode({ uint16_t(s), 0, 0 }, true);
        n->lists[0].append(0);
    }
    findelementnode({ 2, 3, 0 }, true)->lists[0].append(0);
    optimisetexturebatches();
    std::vector<int> order;
    for(const elementkey &k : collector.sortedkeys) order.push_back(k.texture * 10 + k.lightmap);
    EXPECT_EQ(order, (std::vector<int>{ 20, 23, 50, 90 }));
}

TEST_F(faces, afullsetdropstherestoftheface)
{
    // six lists of one set together may hold at most 65535 indices: their cumulative ends are 16-bit
    elementnode *n = findelementnode({ 3, 0, 0 }, true);
    for(int i = 0; i < 32766; i++)
    {
        n->lists[0].append(0);
        n->lists[2].append(0);
    }
    addfacegeometry(5, square, 3, nullptr, nullptr, -1, 0);
    EXPECT_EQ(n->lists[4].length(), 3); // one triangle still fitted
    EXPECT_EQ(collector.tricount, 1);
    addfacegeometry(5, square, 3, nullptr, nullptr, -1, 0);
    EXPECT_EQ(n->lists[4].length(), 3);
}
