#include "tests/engine/edit/light/lighttesting.h"
#include "engine/edit/lightbake.h"
#include "engine/edit/lightsampling.h"
#include "engine/edit/lumels.h"
#include "engine/world/lightmaps.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "engine/core/ident.h"

namespace
{
struct lumeltest : lightfixture
{
};

// a flat face in the plane z = 0 from (0, 0) to (size, size), facing up
void flatface(float size, fvec3 corners[4], fvec3 normals[4], fvec3 planes[2])
{
    corners[0] = fvec3(0, 0, 0);
    corners[1] = fvec3(size, 0, 0);
    corners[2] = fvec3(size, size, 0);
    corners[3] = fvec3(0, size, 0);
    for(int i = 0; i < 4; i++) normals[i] = fvec3(0, 0, 1);
    planes[0] = fvec3(0, 0, 1);
}

// a leaf's surface record of face o, null when it has none
const facesurface *surfaceat(int x, int y, int z, int size, int o)
{
    octcube &c = findcube(x, y, z, -size);
    return hasownsurfaces(c) ? &c.ext->surfaces[o] : nullptr;
}
} // namespace

TEST_F(lumeltest, face_under_an_open_sky_collapses_to_one_lumel)
{
    // solid ground below z = 512 and nothing above: the ground's top sees the whole sky
    for(int i = 0; i < 4; i++) setcellfaces(octroot[i], facesolid);
    markworldchanged();
    worldheader.skylight[0] = worldheader.skylight[1] = worldheader.skylight[2] = 120;
    assignintvar("lightprecision", 1024, true);
    calclight(-2);
    const facesurface *s = surfaceat(0, 0, 0, 512, 5);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 1);
    EXPECT_EQ(s->h, 1);
    ASSERT_GE(s->lmid, lightmapfirstid);
    const uint8_t *t = lightmappages[s->lmid - lightmapfirstid].texels + (s->y * lightmapsize + s->x) * 3;
    EXPECT_EQ(t[0], 120);
}

TEST_F(lumeltest, dark_face_under_a_dull_sky_gets_no_lightmap)
{
    fvec3 c[4], n[4], planes[2];
    flatface(32, c, n, planes);
    uint8_t tc[8];
    // no light and a sky no brighter than ambient: nothing reaches the face
    worldheader.skylight[0] = worldheader.skylight[1] = worldheader.skylight[2] = 20;
    EXPECT_FALSE(gatherfacelights(0, 0, 0, 32, c, n, nullptr));
    currentlumels.kind = 0;
    EXPECT_FALSE(setupsurfacelightmap(1, planes, c, n, nullptr, tc));

    // in a baked map such a face keeps the ambient entry: the closed room with its light far away
    ASSERT_TRUE(loadlightmap("lighttest/room"));
    worldentity *light = entitylist()[0];
    light->attrib1 = 40; // reaches only the corner near (320, 320, 352)
    calclight(-2);
    EXPECT_GE(lightmappages.count, 1);
    const facesurface *far = surfaceat(480, 480, 256 - 32, 32, 5);
    EXPECT_TRUE(!far || far->lmid == 0);
}

TEST_F(lumeltest, one_unit_face_gets_two_lumels_a_side)
{
    fvec3 c[4], n[4], planes[2];
    flatface(1, c, n, planes);
    worldentity *l = addlight(fvec3(0, 0, 0.5f), 0, 255, 255, 255);
    facelights1.setcount(0);
    facelights1.append(l);
    facelights2.setcount(0);
    assignintvar("lighterror", 1, true);
    currentlumels.kind = 0;
    uint8_t tc[8];
    ASSERT_TRUE(setupsurfacelightmap(1, planes, c, n, nullptr, tc));
    EXPECT_EQ(currentlumels.w, 2);
    EXPECT_EQ(currentlumels.h, 2);
    EXPECT_EQ(tc[0], 0);
    EXPECT_EQ(tc[2], 255) << "corner 1 lies at the far end of u";
}

TEST_F(lumeltest, bent_face_with_a_thin_first_band_lights_both_bands)
{
    // fold along corner 0 - corner 2 (the x axis); triangle 1 is a sliver, triangle 2 is long
    fvec3 c[4] = { fvec3(0, 0, 0), fvec3(32, -1, 0), fvec3(64, 0, 0), fvec3(32, 0, 400) };
    fvec3 planes[2] = { fvec3(0, 0, 1), fvec3(0, -1, 0) };
    fvec3 fold = fvec3(planes[0] + planes[1]).normalize();
    fvec3 n[4] = { fold, planes[0], fold, planes[1] }, second[3] = { fold, fold, planes[1] };
    worldentity *above = addlight(fvec3(32, -0.5f, 8), 0, 255, 255, 255);
    // reaches only the far end of triangle 2, not the rows next to the fold
    worldentity *front = addlight(fvec3(32, -40, 380), 100, 255, 255, 255);
    facelights1.setcount(0);
    facelights2.setcount(0);
    facelights1.append(above);
    facelights2.append(front);
    assignintvar("lightprecision", 16, true);
    currentlumels.kind = 0;
    uint8_t tc[8];
    ASSERT_TRUE(setupsurfacelightmap(2, planes, c, n, second, tc));
    ASSERT_EQ(currentlumels.h, 128);
    // band 1 (the first rows, two at least) and band 2 (the last) are each lit by their own light
    auto rowmax = [](int y)
    {
        int m = 0;
        for(int x = 0; x < currentlumels.w; x++) m = std::max(m, int(currentlumels.colour[(y * currentlumels.w + x) * 3]));
        return m;
    };
    EXPECT_GT(rowmax(0), 25 + 8);
    EXPECT_GT(rowmax(1), 25 + 8);
    EXPECT_GT(rowmax(127), 25 + 8);
    EXPECT_GE(tc[7], tc[1]) << "corner 3 lies in band 2, below band 1's rows";
}

TEST_F(lumeltest, blur_keeps_centre_values_for_missing_neighbours)
{
    uint8_t block[2 * 2 * 3] = { 16, 16, 16, 32, 32, 32, 48, 48, 48, 64, 64, 64 };
    blurlumels(block, 2, 2, 2);
    // the 5 x 5 kernel: of its 52 weights, 34 fall outside the block and count the centre texel
    EXPECT_EQ(block[0], (8 * 16 + 4 * 32 + 4 * 48 + 2 * 64 + 34 * 16) / 52);
    EXPECT_EQ(block[9], (8 * 64 + 2 * 16 + 4 * 32 + 4 * 48 + 34 * 64) / 52);
    uint8_t one[3] = { 10, 20, 30 };
    blurlumels(one, 1, 1, 1);
    EXPECT_EQ(one[0], 10);
}
