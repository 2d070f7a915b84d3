/*
 * Checks that baked light directions are turned by the rotation of the texture slot on a face,
 * first by calling fixrotatedlightdirs on hand-made records, then by reading back a map file
 * marked as version 25. The hand-made tests append pages first, then point a single leaf face at a
 * rectangle of them and compare bytes before and after. bakehook.slotinfo supplies the slot data,
 * so each test sets it before the directions are processed.
 */
#include "tests/engine/edit/light/lighttesting.h"
#include "engine/edit/lightbake.h"
#include "engine/world/lightmaps.h"
#include "engine/world/octree.h"
#include "engine/world/mapfile.h"
#include "engine/core/ident.h"
#include <zlib.h>
#include <cstring>

namespace
{
struct fixdirstest : lightfixture
{
};

// a leaf with face 0 placed at (x, y) size w x h on page id lmid, textured with slot 9
octcube &surfacecell(int lmid, int x, int y, int w, int h)
{
    octcube &c = findcube(512, 512, 512, 32);
    setcellfaces(c, facesolid);
    c.texture[0] = 9;
    // The surface records hang off c.ext, so they have to be allocated before face 0 can be filled
    // in.
    allocsurfaces(c);
    facesurface &s = c.ext->surfaces[0];
    s.lmid = uint16_t(lmid);
    s.x = uint16_t(x);
    s.y = uint16_t(y);
    s.w = uint8_t(w);
    s.h = uint8_t(h);
    return c;
}

// Takes a page index counted from 0, not an lmid; callers subtract lightmapfirstid first. Texels
// are three bytes each, in rows of lightmapsize.
uint8_t *texel(int page, int x, int y) { return lightmappages[page].texels + (y * lightmapsize + x) * 3; }
} // namespace

TEST_F(fixdirstest, rotates_direction_texels_by_the_slot_rotation)
{
    bakehook.slotinfo = [](int slot) { return slot == 9 ? bakeslotinfo{ 1, 1 } : bakeslotinfo{ 0, 0 }; };
    addlightmappage(lmbumpcolour);
    addlightmappage(lmbumpdir);
    // The record names page 0, the colour page; its directions are at the same rectangle on the
    // page after it, page 1.
    surfacecell(lightmapfirstid, 10, 20, 2, 2);
    for(int y = 20; y < 22; y++)
        for(int x = 10; x < 12; x++)
        {
            uint8_t *t = texel(1, x, y);
            t[0] = 10;
            t[1] = 20;
            t[2] = 200;
        }
    // The rectangle covers x 10 and 11, so this is the first texel to its right and shows whether
    // the loop runs one column too far.
    texel(1, 12, 20)[0] = 10; // outside the rectangle
    fixrotatedlightdirs();
    const uint8_t *t = texel(1, 11, 21);
    // A turned texel (a, b, c) becomes (b, 255 - a, c): here (10, 20, 200) gives (20, 245, 200).
    EXPECT_EQ(t[0], 20);
    EXPECT_EQ(t[1], 255 - 10);
    EXPECT_EQ(t[2], 200);
    EXPECT_EQ(texel(1, 12, 20)[0], 10);
    EXPECT_EQ(texel(0, 10, 20)[0], 0) << "the colour page stays";
}

TEST_F(fixdirstest, leaves_other_records_alone)
{
    // Every slot reports a rotation here, so an unchanged page can only come from the checks on
    // the record and its pages.
    bakehook.slotinfo = [](int) { return bakeslotinfo{ 2, 1 }; };
    // a plain page as the last page: lmid - 5 is no page; a plain page followed by a plain page;
    // a rectangle reaching past the page's edge
    addlightmappage(lmplain);
    addlightmappage(lmplain);
    std::vector<uint8_t> before = pagebytes();
    struct
    {
        // With two pages, 7 - 5 = 2 is past the end of the list, while 6 - 5 = 1 exists but is
        // plain and holds no directions.
        int lmid, x, y, w, h;
    } cases[] = { { 7, 0, 0, 4, 4 }, { 6, 0, 0, 4, 4 } };
    for(auto &t : cases)
    {
        surfacecell(t.lmid, t.x, t.y, t.w, t.h);
        fixrotatedlightdirs();
        EXPECT_EQ(pagebytes(), before);
    }
    addlightmappage(lmbumpcolour);
    addlightmappage(lmbumpdir);
    // The copy is taken again because the two added pages make pagebytes longer.
    before = pagebytes();
    // This page does have a direction page after it, so only the rectangle, which ends at 520 on
    // both axes, is a reason to skip it.
    surfacecell(lightmapfirstid + 2, 500, 500, 20, 20);
    fixrotatedlightdirs();
    EXPECT_EQ(pagebytes(), before);
}

// a baked map saved and read back as version 25: the reader has the directions of every
// normal-mapped face turned by its slot's rotation
TEST_F(fixdirstest, reading_a_version_25_map_rotates_the_directions)
{
    ASSERT_TRUE(loadlightmap("lighttest/bentwall"));
    bakehook.slotinfo = [](int slot) { return slot == 9 ? bakeslotinfo{ 1, 1 } : bakeslotinfo{ 0, 0 }; };
    assignintvar("lightprecision", 64, true);
    calclight(0);
    octcube *c = &findcube(512, 384, 320, -32);
    ASSERT_TRUE(hasownsurfaces(*c));
    // Copied by value: loading the saved map replaces the octree, after which the old cell pointer
    // must not be used.
    facesurface s = c->ext->surfaces[0];
    int page = s.lmid - lightmapfirstid;
    ASSERT_TRUE(lightmappages.inrange(page + 1));
    ASSERT_EQ(lightmappages[page + 1].kind, lmbumpdir);
    ASSERT_GT(s.w, 3) << "a block of its own, not shared with another face";
    // before holds all pages, while dirs holds just this face's direction texels, row by row, in
    // the order the final loop walks them.
    std::vector<uint8_t> before = pagebytes(), dirs;
    for(int y = s.y; y < s.y + s.h; y++)
        for(int x = s.x; x < s.x + s.w; x++) dirs.insert(dirs.end(), texel(page + 1, x, y), texel(page + 1, x, y) + 3);
    savebak = 0;
    ASSERT_TRUE(writemapfile("lighttest/old", false));
    std::string path = home + "/packages/lighttest/old.ogz";
    gzFile in = gzopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    // The version field lies inside the compressed stream, so the whole file is unpacked, changed
    // in memory and packed again.
    std::vector<uint8_t> file;
    uint8_t buf[65536];
    for(int n; (n = gzread(in, buf, sizeof(buf))) > 0;) file.insert(file.end(), buf, buf + n);
    gzclose(in);
    ASSERT_GT(file.size(), 8u);
    file[4] = 25; // the version field
    gzFile out = gzopen(path.c_str(), "wb");
    gzwrite(out, file.data(), unsigned(file.size()));
    gzclose(out);

    ASSERT_TRUE(loadlightmap("lighttest/old"));
    c = &findcube(512, 384, 320, -32);
    ASSERT_TRUE(hasownsurfaces(*c));
    ASSERT_EQ(c->ext->surfaces[0].lmid, s.lmid);
    size_t i = 0;
    for(int y = s.y; y < s.y + s.h; y++)
        for(int x = s.x; x < s.x + s.w; x++, i += 3)
        {
            const uint8_t *t = texel(page + 1, x, y);
            EXPECT_EQ(t[0], dirs[i + 1]);
            EXPECT_EQ(t[1], 255 - dirs[i]);
            EXPECT_EQ(t[2], dirs[i + 2]);
        }
    // colour pages stay as they were
    EXPECT_EQ(memcmp(lightmappages[page].texels, before.data() + 3 + size_t(page) * (3 + lightmappagebytes), lightmappagebytes),
              0);
}
