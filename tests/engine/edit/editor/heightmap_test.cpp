// The heightmap brush on the test world's floor: a brush raises the surface at the cursor and one undo takes
// the stroke back, an empty brush smooths, the excluded textures toggle, and a clamped grid strokes where the
// cursor is.
#include "tests/engine/edit/editor/edittesting.h"
#include "engine/edit/heightmap.h"

namespace
{
struct heightmap : editworld
{
    void SetUp() override
    {
        editworld::SetUp();
        run("clearbrush; hmapcancel");
    }
    void TearDown() override
    {
        run("hmapedit 0; clearbrush; hmapcancel");
        heightmapfacevalid = false;
        editworld::TearDown();
    }
    // the cursor on the top face of the floor cell at x, y, z (grid gridstep), nearest its low corner
    void cursorat(int x, int y, int z)
    {
        selectionactive = false;
        cursorcell[0] = x;
        cursorcell[1] = y;
        cursorcell[2] = z;
        cursorface = 5;
        editselection = cubeselection();
        editselection.orient = 5;
        editselection.corner = 0;
        editselection.grid = gridstep;
        for(int k = 0; k < 3; k++) editselection.origin[k] = cursorcell[k];
        editselection.size[0] = editselection.size[1] = editselection.size[2] = 1;
        // a grid change leaves heightmap mode: it is entered after
        run("hmapedit 1");
        heightmapfacevalid = true;
    }
    bool solidat(int x, int y, int z, int size)
    {
        octcube &c = findcube(x, y, z, -size);
        return !c.children && !iscellempty(c);
    }
};

TEST_F(heightmap, a_brush_raises_the_floor_at_the_cursor_and_undo_takes_it_back)
{
    run("gridpower 3");
    cursorat(256, 256, 504);
    std::string flat = worldbytes();
    EXPECT_FALSE(solidat(248, 248, 512, 8));
    run("brushvert 32 32 4; editface -1 0");
    // the brush's handle lands on the grid corner nearest the cursor: the four cells around it rise
    for(int x : { 248, 256 })
        for(int y : { 248, 256 }) EXPECT_TRUE(solidat(x, y, 512, 8)) << x << " " << y;
    EXPECT_FALSE(solidat(264, 264, 512, 8));
    EXPECT_FALSE(solidat(240, 240, 512, 8));
    std::string raised = worldbytes();
    EXPECT_NE(raised, flat);
    run("undo");
    EXPECT_EQ(worldbytes(), flat);
    // a brush of zero depths smooths: the single raised corner goes back to the floor's height
    run("redo");
    EXPECT_EQ(worldbytes(), raised);
    realmillis += 10;
    run("clearbrush; brushvert 29 29 0; brushvert 36 36 0");
    EXPECT_FALSE(paintbrush);
    run("editface 1 0");
    for(int x : { 248, 256 })
        for(int y : { 248, 256 }) EXPECT_FALSE(solidat(x, y, 512, 8)) << x << " " << y;
}

TEST_F(heightmap, excluded_textures_toggle_and_are_left_alone)
{
    run("gridpower 3");
    cursorat(256, 256, 504);
    int tex = findcube(256, 256, 504, 0).texture[5];
    run("hmapselect");
    ASSERT_EQ(heightmaptextures.count, 1);
    EXPECT_EQ(heightmaptextures[0], tex);
    std::string flat = worldbytes();
    run("brushvert 32 32 4; editface -1 0");
    EXPECT_FALSE(solidat(248, 248, 512, 8)) << "the floor's texture is excluded";
    run("hmapselect");
    EXPECT_TRUE(heightmaptextures.empty());
}

TEST_F(heightmap, a_clamped_grid_strokes_where_the_cursor_is)
{
    makeworld(12);
    run("gridpower 12");
    ASSERT_EQ(gridstep, 2048);
    cursorat(2048, 2048, 0);
    run("brushvert 32 32 4; editface -1 0");
    EXPECT_TRUE(solidat(2048, 2048, 2048, 2048));
    EXPECT_TRUE(solidat(0, 0, 2048, 2048));
}

TEST_F(heightmap, brushvert_outside_the_table_and_small_grids_do_nothing)
{
    run("brushvert 200 0 4; brushvert 32 32 12");
    EXPECT_EQ(brush[33][33], 8);
    run("gridpower 2");
    cursorat(256, 256, 508);
    std::string before = worldbytes();
    run("editface -1 0");
    EXPECT_EQ(worldbytes(), before);
}
} // namespace
namespace
{
TEST_F(heightmap, the_other_direction_digs_into_the_floor)
{
    run("gridpower 4");
    cursorat(256, 256, 496);
    run("brushvert 32 32 3; brushvert 31 32 2; editface 1 0");
    // the floor cell at the handle's corner is cut down but not away
    octcube &c = findcube(240, 240, 496, -16);
    EXPECT_FALSE(iscellempty(c));
    EXPECT_FALSE(isentirelysolid(c));
    EXPECT_FALSE(solidat(240, 240, 512, 16));
}
} // namespace
