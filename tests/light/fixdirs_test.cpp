#include "tests/light/lighttesting.h"
#include "engine/edit/lightbake.h"
#include "engine/world/lightmaps.h"
#include "engine/world/octree.h"

namespace
{
struct fixdirstest : lightfixture {};

// a leaf with face 0 placed at (x, y) size w x h on page id lmid, textured with slot 9
octcube &surfacecell(int lmid, int x, int y, int w, int h)
{
    octcube &c = findcube(512, 512, 512, 32);
    setcellfaces(c, facesolid);
    c.texture[0] = 9;
    allocsurfaces(c);
    facesurface &s = c.ext->surfaces[0];
    s.lmid = uint16_t(lmid);
    s.x = uint16_t(x); s.y = uint16_t(y); s.w = uint8_t(w); s.h = uint8_t(h);
    return c;
}

uint8_t *texel(int page, int x, int y) { return lightmappages[page].texels + (y * lightmapsize + x) * 3; }
}

TEST_F(fixdirstest, rotates_direction_texels_by_the_slot_rotation)
{
    bakehook.slotinfo = [](int slot) { return slot == 9 ? bakeslotinfo{ 1, 1 } : bakeslotinfo{ 0, 0 }; };
    addlightmappage(lmbumpcolour);
    addlightmappage(lmbumpdir);
    surfacecell(lightmapfirstid, 10, 20, 2, 2);
    for(int y = 20; y < 22; y++) for(int x = 10; x < 12; x++) { uint8_t *t = texel(1, x, y); t[0] = 10; t[1] = 20; t[2] = 200; }
    texel(1, 12, 20)[0] = 10;   // outside the rectangle
    fixrotatedlightdirs();
    const uint8_t *t = texel(1, 11, 21);
    EXPECT_EQ(t[0], 20);
    EXPECT_EQ(t[1], 255 - 10);
    EXPECT_EQ(t[2], 200);
    EXPECT_EQ(texel(1, 12, 20)[0], 10);
    EXPECT_EQ(texel(0, 10, 20)[0], 0) << "the colour page stays";
}

TEST_F(fixdirstest, leaves_other_records_alone)
{
    bakehook.slotinfo = [](int) { return bakeslotinfo{ 2, 1 }; };
    // a plain page as the last page: lmid - 5 is no page; a plain page followed by a plain page;
    // a rectangle reaching past the page's edge
    addlightmappage(lmplain);
    addlightmappage(lmplain);
    std::vector<uint8_t> before = pagebytes();
    struct { int lmid, x, y, w, h; } cases[] = { { 7, 0, 0, 4, 4 }, { 6, 0, 0, 4, 4 } };
    for(auto &t : cases)
    {
        surfacecell(t.lmid, t.x, t.y, t.w, t.h);
        fixrotatedlightdirs();
        EXPECT_EQ(pagebytes(), before);
    }
    addlightmappage(lmbumpcolour);
    addlightmappage(lmbumpdir);
    before = pagebytes();
    surfacecell(lightmapfirstid + 2, 500, 500, 20, 20);
    fixrotatedlightdirs();
    EXPECT_EQ(pagebytes(), before);
}
