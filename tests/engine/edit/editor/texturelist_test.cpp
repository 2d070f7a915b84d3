// Recent textures on the test world: edittex steps through the list from its front, gettex makes a
// selection's texture the next choice, the browser needs edit mode, and with no slots nothing is applied.
#include "tests/engine/edit/editor/edittesting.h"
#include "engine/edit/texturelist.h"
#include "engine/world/mapfile.h"

namespace
{
int slots = 5;

struct texturelist : editworld
{
    void SetUp() override
    {
        editworld::SetUp();
        slots = 5;
        edithook.slotcount = [] { return slots; };
        recenttextures.setcount(0);
        recentindex = -1;
        // the floor's top cells at grid 64
        select(0, 0, 448, 1, 1, 1, 64, 5);
    }
    void TearDown() override
    {
        recenttextures.setcount(0);
        recentindex = -1;
        texturebrowser.shown = false;
        editworld::TearDown();
    }
    int seltex()
    {
        char *r = evalscript("getseltex");
        int t = r && r[0] ? atoi(r) : -1;
        delete[] r;
        return t;
    }
};

TEST_F(texturelist, edittex_starts_at_the_front_and_gettex_picks_the_next_choice)
{
    for(int s : { 3, 0, 1, 2, 4 }) recenttextures.append(uint16_t(s));
    run("edittex 1");
    EXPECT_EQ(seltex(), 3) << "the most recent slot, not the second";
    run("edittex 1");
    EXPECT_EQ(seltex(), 0);
    run("edittex 1");
    EXPECT_EQ(seltex(), 1);
    // other cells: the choice moves to the front first
    select(64, 0, 448, 1, 1, 1, 64, 5);
    run("edittex 1");
    EXPECT_EQ(seltex(), 1);
    EXPECT_EQ(recenttextures[0], 1);
    run("edittex 1");
    EXPECT_EQ(seltex(), 3);
    // the texture found by gettex is what edittex 0 applies to the next selection
    run("gettex");
    select(128, 0, 448, 1, 1, 1, 64, 5);
    run("edittex 0");
    EXPECT_EQ(seltex(), 3);
    char *cur = evalscript("getcurtex");
    EXPECT_STREQ(cur, "3");
    delete[] cur;
}

TEST_F(texturelist, the_list_follows_the_slots)
{
    for(int s : { 9, 2, 7 }) recenttextures.append(uint16_t(s));
    synctexturelist();
    std::vector<int> got(recenttextures.items, recenttextures.items + recenttextures.count);
    EXPECT_EQ(got, (std::vector<int>{ 2, 0, 1, 3, 4 }));
}

TEST_F(texturelist, no_slots_and_no_edit_mode)
{
    int before = seltex();
    slots = 0;
    run("edittex 1");
    EXPECT_EQ(seltex(), before);
    clearconsolelines();
    ineditmode = false;
    run("showtexgui 1");
    EXPECT_TRUE(consolesays("operation only allowed in edit mode"));
    EXPECT_FALSE(texturebrowser.shown);
    ineditmode = true;
    run("showtexgui 1");
    EXPECT_TRUE(texturebrowser.shown);
    run("showtexgui 0");
    EXPECT_FALSE(texturebrowser.shown);
}
} // namespace
