/*
 * Bakes a lit map through the light fixture and checks what that leaves behind: lightmap pages,
 * surface records naming them, the printed summary and a single rebuild. The map has to load
 * before calclight, which works on the loaded world. A disabled second test bakes a map chosen by
 * the environment and dumps its pages for a look by hand.
 */
#include "tests/light/lighttesting.h"
#include "engine/edit/lightbake.h"
#include "engine/edit/lightsampling.h"
#include "engine/world/lightmaps.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "engine/net/netprogress.h"
#include "engine/core/ident.h"
#include <cstdio>
#include <cstring>
#include "common/files.h"

namespace
{
struct baketest : lightfixture {};

// the leaves whose surface records name a page
int litcells(octcube *cells)
{
    int n = 0;
    for(int i = 0; cells && i < 8; i++)
    {
        octcube &c = cells[i];
        if(c.children) { n += litcells(c.children); continue; }
        if(!hasownsurfaces(c)) continue;
        // The break counts a leaf once, however many of its six faces name a page.
        for(int o = 0; o < 6; o++) if(c.ext->surfaces[o].lmid >= lightmapfirstid) { n++; break; }
    }
    return n;
}

bool summaryline(const std::string &line, const char *verb)
{
    int lightmaps = 0, percent = 0, pages = 0;
    float seconds = 0;
    char format[128];
    // snprintf halves the percent signs: %%d reaches sscanf as %d, and %%%% as %%, which matches
    // one literal percent sign.
    snprintf(format, sizeof(format), "%s %%d lightmaps using %%d%%%% of %%d textures (%%f seconds)", verb);
    return sscanf(line.c_str(), format, &lightmaps, &percent, &pages, &seconds) == 4;
}
}

TEST_F(baketest, closed_room_bakes_pages_and_prints_the_summary)
{
    ASSERT_TRUE(loadlightmap("lighttest/room"));
    calclight(1);
    EXPECT_GE(lightmappages.count, 1);
    EXPECT_GT(litcells(octroot), 0);
    EXPECT_TRUE(summaryline(lastline(), "generated")) << lastline();
    EXPECT_EQ(rebuilds, 1);
}

TEST_F(baketest, DISABLED_dump_pages)
{
    const char *map = getenv("LIGHTMAP") ? getenv("LIGHTMAP") : "lighttest/room";
    ASSERT_TRUE(loadlightmap(map));
    if(getenv("SLOTNINE")) bakehook.slotinfo = [](int slot) { return slot == 9 ? bakeslotinfo{1, 1} : bakeslotinfo{0, 0}; };
    calclight(1);
    usehomefolder("/tmp/bakedump");
    dumplightmaps(map);
}
