/*
 * Loads small test maps, bakes their light with calclight or patchlight, and checks the pages, the
 * surface records that point into them, the last console line and the number of geometry rebuilds.
 * A bake writes its results to the global page list and to the cells under octroot, so a map has
 * to be loaded first and results must be copied before the next bake or load replaces them. The
 * helpers reduce that state to values that can be compared: a count of lit leaves, the parsed
 * summary line and a hash of the texels.
 */
#include "tests/engine/edit/light/lighttesting.h"
#include "tests/support/progressfake.h"
#include "engine/edit/lightbake.h"
#include "engine/edit/lightsampling.h"
#include "engine/world/lightmaps.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "engine/core/ident.h"
#include <cstdio>
#include <functional>
#include <cstring>

namespace
{
struct baketest : lightfixture
{
};

// the leaves whose surface records name a page
int litcells(octcube *cells)
{
    int n = 0;
    // The null test lets a caller pass a missing array, which counts as no cells.
    for(int i = 0; cells && i < 8; i++)
    {
        octcube &c = cells[i];
        if(c.children)
        {
            n += litcells(c.children);
            continue;
        }
        // This test has to come before the loop, which reads c.ext without checking it.
        if(!hasownsurfaces(c)) continue;
        for(int o = 0; o < 6; o++)
            if(c.ext->surfaces[o].lmid >= lightmapfirstid)
            {
                // Leaving after the first lit face counts the cell once, however many of its six
                // faces have a page.
                n++;
                break;
            }
    }
    return n;
}

bool summaryline(const std::string &line, const char *verb)
{
    int lightmaps = 0, percent = 0, pages = 0;
    float seconds = 0;
    char format[128];
    // The format is expanded twice. snprintf fills in the verb and turns %%d into %d and %%%% into
    // %%, which sscanf then reads as a number and a literal percent sign. A result of 4 means the
    // line matched as far as the seconds.
    snprintf(format, sizeof(format), "%s %%d lightmaps using %%d%%%% of %%d textures (%%f seconds)", verb);
    return sscanf(line.c_str(), format, &lightmaps, &percent, &pages, &seconds) == 4;
}
} // namespace

TEST_F(baketest, closed_room_bakes_pages_and_prints_the_summary)
{
    ASSERT_TRUE(loadlightmap("lighttest/room"));
    calclight(1);
    EXPECT_GE(lightmappages.count, 1);
    EXPECT_GT(litcells(octroot), 0);
    EXPECT_TRUE(summaryline(lastline(), "generated")) << lastline();
    EXPECT_EQ(rebuilds, 1);
}

TEST_F(baketest, quality_out_of_range_changes_nothing)
{
    ASSERT_TRUE(loadlightmap("lighttest/room"));
    calclight(1);
    std::vector<uint8_t> before = pagebytes();
    int lit = litcells(octroot);
    // The first bake gives the refused calls something they could damage. Clearing the counter
    // leaves only their own rebuilds to be counted.
    rebuilds = 0;
    // These are the nearest values outside the range on either side.
    for(int q : { 4, -3 })
    {
        calclight(q);
        EXPECT_EQ(lastline(), "valid range for calclight quality is -2..3");
    }
    // patchlight also demands edit mode. It is switched on so that the quality message is the one
    // that appears, and off again below with a valid quality so that the other refusal does.
    ineditmode = true;
    patchlight(9);
    EXPECT_EQ(lastline(), "valid range for patchlight quality is -2..3");
    ineditmode = false;
    patchlight(0);
    EXPECT_EQ(lastline(), "operation only allowed in edit mode");
    EXPECT_EQ(pagebytes(), before);
    EXPECT_EQ(litcells(octroot), lit);
    EXPECT_EQ(rebuilds, 0);
}

TEST_F(baketest, saving_and_reloading_keeps_the_pages)
{
    ASSERT_TRUE(loadlightmap("lighttest/room"));
    calclight(0);
    std::vector<uint8_t> baked = pagebytes();
    int lit = litcells(octroot);
    // Without this, a bake that made no pages would pass, since two empty results are equal.
    ASSERT_FALSE(baked.empty());
    savebak = 0;
    ASSERT_TRUE(writemapfile("lighttest/saved", false));
    ASSERT_TRUE(loadlightmap("lighttest/saved"));
    EXPECT_EQ(pagebytes(), baked);
    EXPECT_EQ(litcells(octroot), lit);
}

TEST_F(baketest, baking_twice_gives_the_same_pages)
{
    ASSERT_TRUE(loadlightmap("lighttest/tworooms"));
    assignintvar("lightprecision", 64, true);
    calclight(0);
    std::vector<uint8_t> first = pagebytes();
    // The second bake starts from a world that is already lit. It has to replace the old pages, as
    // adding to them would make the bytes longer.
    calclight(0);
    EXPECT_EQ(pagebytes(), first);
}

TEST_F(baketest, patchlight_after_calclight_in_edit_mode_adds_nothing)
{
    ASSERT_TRUE(loadlightmap("lighttest/room"));
    ineditmode = true;
    calclight(-2);
    int pages = lightmappages.count;
    patchlight(0);
    EXPECT_TRUE(summaryline(lastline(), "patched")) << lastline();
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test. It leaves out the page count and the time, which may vary.
    EXPECT_EQ(lastline().rfind("patched 0 lightmaps using 0% of ", 0), 0u) << lastline();
    EXPECT_EQ(lightmappages.count, pages);
    // One rebuild for each command, even though the patch added nothing.
    EXPECT_EQ(rebuilds, 2);
}

TEST_F(baketest, escape_aborts_and_keeps_the_pages_made_so_far)
{
    ASSERT_TRUE(loadlightmap("lighttest/room"));
    // dense lumels make the bake last many timer ticks; Escape is "pressed" once a page exists
    assignintvar("lightprecision", 8, true);
    // The condition becomes true only once a page exists, so the abort falls in the middle of the
    // bake. The object has to stay in scope while calclight runs.
    progressfake progress([] { return lightmappages.count > 0; });
    calclight(3);
    EXPECT_EQ(lastline(), "calclight aborted");
    ASSERT_GE(lightmappages.count, 1);
    EXPECT_GT(lightmappages[0].lumels, 0);
    EXPECT_EQ(rebuilds, 1);
    // every record that names a page names one that exists
    std::function<void(octcube *)> check = [&](octcube *cells)
    {
        for(int i = 0; cells && i < 8; i++)
        {
            if(cells[i].children)
            {
                check(cells[i].children);
                continue;
            }
            if(!hasownsurfaces(cells[i])) continue;
            for(int o = 0; o < 6; o++)
            {
                int id = cells[i].ext->surfaces[o].lmid;
                // Ids below lightmapfirstid name no page. From there on, the difference is the
                // index into lightmappages.
                EXPECT_TRUE(id < lightmapfirstid || lightmappages.inrange(id - lightmapfirstid));
            }
        }
    };
    check(octroot);
}

TEST_F(baketest, normal_mapped_slot_bakes_colour_and_direction_pages)
{
    ASSERT_TRUE(loadlightmap("lighttest/bentwall"));
    bakehook.slotinfo = [](int slot) { return slot == 9 ? bakeslotinfo{ 1, 1 } : bakeslotinfo{ 0, 0 }; };
    assignintvar("lightprecision", 64, true);
    calclight(0);
    EXPECT_TRUE(summaryline(lastline(), "generated")) << lastline();
    int colourpages = 0;
    for(int i = 0; i < lightmappages.count; i++)
    {
        if(lightmappages[i].kind != lmbumpcolour) continue;
        colourpages++;
        // A colour page must be followed directly by its direction page. This stops the test
        // before the next line could read past the end of the list.
        ASSERT_TRUE(lightmappages.inrange(i + 1));
        EXPECT_EQ(lightmappages[i + 1].kind, lmbumpdir);
    }
    EXPECT_GE(colourpages, 1);
    // the bent wall's cells keep their smoothed corner normals, pointing into the room (-x)
    octcube &c = findcube(512, 384, 320, -32);
    ASSERT_TRUE(c.ext && c.ext->normals);
    // The indices are face 0, corner k and the x component. The components are bytes, and a value
    // below 128 points towards -x.
    for(int k = 0; k < 4; k++) EXPECT_LT(c.ext->normals->normals[0][k][0], 128) << "corner " << k;
    ASSERT_TRUE(hasownsurfaces(c));
    // The surface record names just the colour page. The direction page is found as the one after
    // it.
    EXPECT_EQ(lightmappages[c.ext->surfaces[0].lmid - lightmapfirstid].kind, lmbumpcolour);
}

// FNV-1a over every page's texels in page order
uint64_t texelhash()
{
    // Each step depends on all bytes before it, so the order and number of pages count as well as
    // their contents. The multiplication wraps at 64 bits, which is well defined for an unsigned
    // type.
    uint64_t h = 0xcbf29ce484222325ull;
    for(const lightmapatlas &p : lightmappages)
        for(int i = 0; i < lightmappagebytes; i++) h = (h ^ p.texels[i]) * 0x100000001b3ull;
    return h;
}

// speed work on the baker must leave its output byte for byte as it was: these hashes were taken
// from the baker before its samples were batched, and a regenerated test map needs new ones
TEST_F(baketest, the_test_maps_bake_to_their_recorded_bytes)
{
    struct bakecase
    {
        const char *map;
        int quality;
        bool normalmapped; // every slot normal-mapped, rotated by its number, some environment-mapped
        uint64_t hash;
    };
    const bakecase cases[] = {
        { "lighttest/room", 1, false, 0x2dd660fd61f3e913ull },     // one light, full anti-aliasing
        { "lighttest/tworooms", 3, false, 0x5d4620cb67496f0full }, // a spotlight, the sky, map-model shadows
        { "lighttest/bentwall", 1, true, 0xb202679efc5c56e3ull },  // bent faces, light directions
        { "lighttest/tworooms", 3, true, 0x4379d22c62a9cb9dull },
    };
    for(const bakecase &c : cases)
    {
        // The map is loaded afresh for each case, so a bake never starts from the lit cells of the
        // case before.
        ASSERT_TRUE(loadlightmap(c.map)) << c.map;
        // The second value is 1, or 3 when the slot number has bit 2 set. Slot 9 gives rotation 3
        // and 1, and slot 6 gives rotation 0 and 3.
        if(c.normalmapped) bakehook.slotinfo = [](int slot) { return bakeslotinfo{ slot % 6, 1 + (slot & 2) }; };
        else resetbakehooks();
        calclight(c.quality);
        EXPECT_EQ(texelhash(), c.hash) << c.map << " at quality " << c.quality << (c.normalmapped ? ", normal-mapped" : "");
    }
    resetbakehooks();
}
