/*
 * Tests how blocks of baked light are packed into lightmap pages, how cells refer to them and how
 * the pages are gathered into textures. The placement tests fill the global currentlumels through
 * setblock and then call placesurfacelightmap, which writes the position and page id into a
 * surface record. The texture tests put recordtexture in place of the real texture call, so they
 * need no graphics context. The settings and the upload list are globals, which is why the fixture
 * sets them anew before a test.
 */
#include "tests/engine/world/mapfile/mapfiletesting.h"
#include "engine/world/lightmaps.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "engine/core/config.h"
#include "engine/core/ident.h"
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
struct uploaded
{
    int w, h;
};
std::vector<uploaded> uploads;
unsigned int recordtexture(int w, int h, const uint8_t *, bool)
{
    uploads.push_back({ w, h });
    // The count after the append serves as the texture's name, so names start at 1 and zero is not
    // handed out.
    return (unsigned)uploads.size();
}

struct lightmaptest : ::testing::Test
{
    void SetUp() override
    {
        resetmaptestworld();
        usemapgame();
        lightcompress = 3;
        batchlightmaps = 4;
        roundlightmaptex = 4;
        uploads.clear();
    }
    void TearDown() override
    {
        resetmaptestworld();
        dropmapgame();
    }
};

// Colour bytes rise from the seed and direction bytes fall from 255 less the seed. Equal seeds and
// sizes give identical blocks, and seeds 10 and 11 differ in each byte.
void setblock(int kind, int w, int h, uint8_t seed)
{
    currentlumels.kind = kind;
    currentlumels.w = w;
    currentlumels.h = h;
    for(int i = 0; i < w * h * 3; i++)
    {
        currentlumels.colour[i] = seed + i;
        currentlumels.direction[i] = 255 - seed - i;
    }
}
} // namespace

TEST_F(lightmaptest, packing_cases)
{
    packnode root;
    root.w = root.h = 512;
    root.available = 512;
    int x = -1, y = -1;
    ASSERT_TRUE(packrect(root, 512, 512, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(root.available, 0);
    EXPECT_FALSE(packrect(root, 1, 1, x, y));

    packnode a;
    a.w = a.h = 512;
    a.available = 512;
    // The first cut follows the side with more left over: 512 - 50 = 462 below against 512 - 100 =
    // 412 beside, so it runs across at height 50 and the second cut is at width 100. For the 50 x
    // 100 block further down, the first cut is at width 50.
    ASSERT_TRUE(packrect(a, 100, 50, x, y));
    ASSERT_NE(a.child1, nullptr);
    EXPECT_EQ(a.child1->w, 512);
    EXPECT_EQ(a.child1->h, 50);
    EXPECT_EQ(a.child2->y, 50);
    EXPECT_EQ(a.child2->h, 462);
    ASSERT_NE(a.child1->child1, nullptr);
    EXPECT_EQ(a.child1->child1->w, 100);
    EXPECT_EQ(a.child1->child2->x, 100);
    EXPECT_EQ(a.child1->child2->w, 412);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    clearpacknode(a);

    packnode b;
    b.w = b.h = 512;
    b.available = 512;
    ASSERT_TRUE(packrect(b, 50, 100, x, y));
    EXPECT_EQ(b.child1->w, 50);
    EXPECT_EQ(b.child1->h, 512);
    EXPECT_EQ(b.child2->x, 50);
    EXPECT_EQ(b.child2->w, 462);
    clearpacknode(b);
}

TEST_F(lightmaptest, identical_small_blocks_share_a_placement)
{
    facesurface s1 = {}, s2 = {}, s3 = {};
    setblock(0, 3, 3, 10);
    placesurfacelightmap(0, s1);
    setblock(0, 3, 3, 10);
    placesurfacelightmap(0, s2);
    EXPECT_EQ(s1.x, s2.x);
    EXPECT_EQ(s1.y, s2.y);
    EXPECT_EQ(s1.lmid, s2.lmid);
    EXPECT_EQ(lightmappages[0].lightmaps, 1);
    setblock(0, 3, 3, 11);
    placesurfacelightmap(0, s3);
    EXPECT_FALSE(s3.x == s1.x && s3.y == s1.y);
    // With sharing off, the block of seed 10 gets a second place although its twin is still on the
    // page.
    lightcompress = 0;
    facesurface s4 = {};
    setblock(0, 3, 3, 10);
    placesurfacelightmap(0, s4);
    EXPECT_FALSE(s4.x == s1.x && s4.y == s1.y);
}

TEST_F(lightmaptest, bump_blocks_land_on_pairs)
{
    facesurface s = {};
    setblock(1, 5, 4, 3);
    placesurfacelightmap(1, s);
    ASSERT_EQ(lightmappages.count, 2);
    EXPECT_EQ(lightmappages[0].kind, lmbumpcolour);
    EXPECT_EQ(lightmappages[1].kind, lmbumpdir);
    EXPECT_EQ(s.lmid, lightmapfirstid);
    const uint8_t *d = lightmappages[1].texels + (s.y * lightmapsize + s.x) * 3;
    EXPECT_EQ(d[0], currentlumels.direction[0]);
    EXPECT_EQ(lightmappages[1].lightmaps, 1);
    facesurface p = {};
    setblock(0, 4, 4, 1);
    placesurfacelightmap(0, p);
    // The bump block took a colour page and the direction page after it. A plain block goes on
    // neither, so it opens a third page.
    EXPECT_EQ(p.lmid, lightmapfirstid + 2);
    findunlittexel(0);
    EXPECT_GE(lightmappages[0].unlitx, 0);
    findunlittexel(1);
    EXPECT_EQ(lightmappages[1].unlitx, -1);
}

TEST_F(lightmaptest, textures_group_pages)
{
    lightmapgl.createtexture = recordtexture;
    for(int i = 0; i < 5; i++) addlightmappage(lmplain);
    uploadlightmaps();
    // Six textures come before those of the pages. Pages 0 to 3 fill one of 1024 x 1024 as two
    // rows of two, which puts page 3 at (512, 512), and page 4 gets a texture of its own.
    ASSERT_EQ(lightmaptextures.count, 8);
    EXPECT_EQ(lightmaptextures[6].w, 1024);
    EXPECT_EQ(lightmaptextures[6].h, 1024);
    EXPECT_EQ(lightmaptextures[7].w, 512);
    EXPECT_EQ(lightmappages[3].offsetx, 512);
    EXPECT_EQ(lightmappages[3].offsety, 512);
    EXPECT_EQ(lightmappages[4].tex, 7);
    EXPECT_EQ(uploads.size(), 8u);
    discardlightmaps();

    for(int i = 0; i < 3; i++) addlightmappage(lmplain);
    uploadlightmaps();
    ASSERT_EQ(lightmaptextures.count, 7);
    EXPECT_EQ(lightmaptextures[6].w, 1024);
    EXPECT_EQ(lightmaptextures[6].h, 1024);
    discardlightmaps();

    // Without rounding up, three pages become a pair in 1024 x 512 and a single 512. The rounding
    // above gave them one 1024 square with a quarter unused.
    roundlightmaptex = 0;
    for(int i = 0; i < 3; i++) addlightmappage(lmplain);
    uploadlightmaps();
    ASSERT_EQ(lightmaptextures.count, 8);
    EXPECT_EQ(lightmaptextures[6].w, 1024);
    EXPECT_EQ(lightmaptextures[6].h, 512);
    EXPECT_EQ(lightmaptextures[7].w, 512);
    // black texels of the first rows become the unlit texel
    EXPECT_EQ(lightmappages[0].unlitx, 0);
    EXPECT_EQ(lightmappages[0].texels[0], worldheader.ambient);
}

TEST_F(lightmaptest, surface_records)
{
    octcube &c = octroot[0];
    allocsurfaces(c);
    ASSERT_TRUE(hasownsurfaces(c));
    setbrightsurfaces(c);
    EXPECT_EQ(c.ext->surfaces, brightsurfaces);
    allocsurfaces(c);
    EXPECT_TRUE(hasownsurfaces(c));
    allocnormals(c);
    EXPECT_EQ(c.ext->normals->normals[3][2][1], 128);
    clearcellsurfaces(octroot);
    EXPECT_EQ(c.ext->surfaces, nullptr);
    EXPECT_EQ(c.ext->normals, nullptr);
    setbrightsurfaces(c);
    releasesurfaces(c);
    EXPECT_EQ(c.ext->surfaces, nullptr);
    // This is read after the release on purpose: cells share brightsurfaces, so releasing one
    // cell's records must drop its pointer and leave the table alone.
    EXPECT_EQ(brightsurfaces[0].lmid, 2);
}

TEST_F(lightmaptest, dumplms_writes_bitmaps)
{
    maptestfolder home;
    EXPECT_EQ(dumplightmaps("dm/castle"), 0);
    int page = addlightmappage(lmplain);
    lightmappages[page].texels[0] = 10;
    lightmappages[page].texels[2] = 30;
    EXPECT_EQ(dumplightmaps("dm/castle"), 1);
    std::vector<uint8_t> bmp = readgz(home.file("lightmap_castle_0.bmp"));
    // The bitmap's headers take 14 + 40 = 54 bytes, so the first texel's blue sits at 54 and its
    // red at 56.
    ASSERT_EQ(bmp.size(), 54u + lightmappagebytes);
    EXPECT_EQ(bmp[0], 'B');
    // page row 0 is the first row stored (the image's bottom), blue first
    EXPECT_EQ(bmp[54], 30);
    EXPECT_EQ(bmp[56], 10);
    EXPECT_EQ(dumplightmaps(".."), 0);
}

TEST_F(lightmaptest, texture_grouping_settings_stay_out_of_the_saved_configuration)
{
    maptestfolder home;
    batchlightmaps = 0;
    roundlightmaptex = 2;
    convertlms = 0;
    ASSERT_TRUE(writecfgto(home.file("config.cfg").c_str(), "defaults.cfg", "autoexec.cfg"));
    std::vector<uint8_t> raw = readgz(home.file("config.cfg"));
    std::string written(raw.begin(), raw.end());
    ASSERT_FALSE(written.empty());
    for(const char *name : { "batchlightmaps", "roundlightmaptex", "convertlms" })
        EXPECT_EQ(written.find(name), std::string::npos) << name;
    // The fixture does not set convertlms, so the value has to be put back here for later tests.
    convertlms = 1;
}

TEST_F(lightmaptest, fixed_function_textures_take_no_direction_pages)
{
    // Static because the registered variable is given this address, which has to outlive the test.
    static int renderpath = 0;
    if(!lookupident("renderpath")) registerintvar("renderpath", 0, 0, 2, &renderpath, nullptr, 0);
    assignintvar("renderpath", 0, false);
    lightmapgl.createtexture = recordtexture;
    facesurface s = {};
    setblock(1, 4, 4, 9);
    placesurfacelightmap(1, s);
    addlightmappage(lmplain);
    uploadlightmaps();
    for(int i = 6; i < lightmaptextures.count; i++) EXPECT_NE(lightmaptextures[i].kind, lmbumpdir);
    // The direction page is left without a texture, while bump colour page 0 and plain page 2
    // share one.
    EXPECT_EQ(lightmappages[1].tex, -1);
    EXPECT_EQ(lightmappages[0].tex, lightmappages[2].tex);
    assignintvar("renderpath", 1, false);
}
