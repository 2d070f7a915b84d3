// The entity editor on the test world: the edit commands, group edits and their undo, the selection and
// loop commands, remote entity edits and a map reset under a stale selection.
#include "tests/engine/edit/editor/edittesting.h"
#include "engine/edit/entedit.h"
#include "engine/world/mapfile.h"
#include "engine/world/collision.h"
#include "engine/world/raycast.h"
#include "engine/world/bodies.h"

namespace
{
// the engine's own kinds, and every reported change
struct recordingents : stubentities
{
    // Indices in the order they were reported, repeats included, so a test can tell which edits
    // were announced. An empty list means that none was.
    std::vector<int> changed;
    void entitychanged(int index) override { changed.push_back(index); }
    const char *entitykindname(int type) override
    {
        // The position in this table is the entity type, so the order has to match the type
        // numbers. A type below 0 or above 7 gets an empty name.
        static const char *const names[] = { "none?",  "light",     "mapmodel", "playerstart",
                                             "envmap", "particles", "sound",    "spotlight" };
        return type >= 0 && type < 8 ? names[type] : "";
    }
};

struct entedit : editworld
{
    recordingents ents;
    void SetUp() override
    {
        // The base fixture builds the world and installs the hooks first. The entity list is then
        // put in place before the editor's entity state is reset, so that each test starts with
        // nothing selected.
        editworld::SetUp();
        activeclientents = &ents;
        entediting = 1;
        entcancel();
        resetenteditstate();
        entdrop = 0;
    }
    void TearDown() override
    {
        entcancel();
        resetenteditstate();
        // Cleanup runs while activeclientents still points at this fixture's list. The pointer is
        // cleared only afterwards, because ents goes away with the test.
        releaseallentities();
        ents.ents.release();
        activeclientents = nullptr;
        entediting = 0;
        editworld::TearDown();
    }
    // Appends straight to the list and not through the editor's commands, so it adds nothing to
    // changed and selects nothing. The return value is the new entity's index, which is what the
    // selection, hover and focus variables hold.
    int add(float x, float y, float z, int type = entlight, int a1 = 0)
    {
        worldentity *e = new worldentity;
        e->position = fvec3(x, y, z);
        e->type = type;
        e->attrib1 = a1;
        ents.ents.append(e);
        return ents.ents.count - 1;
    }
    fvec3 pos(int i) { return ents.ents[i]->position; }
    std::string eval(const char *script)
    {
        // The caller owns the returned array, so it is copied into the string and then freed with
        // delete[]. A null result reads as an empty string.
        char *r = evalscript(script);
        std::string s = r ? r : "";
        delete[] r;
        return s;
    }
};

TEST_F(entedit, newent_entget_undo_and_redo)
{
    run("newent light 64 255 0 0");
    ASSERT_EQ(ents.ents.count, 1);
    // entget prints the type's name and then four attributes. The focus must already be on the new
    // entity, as nothing here has set it.
    EXPECT_EQ(eval("entget"), "light 64 255 0 0");
    EXPECT_EQ(entselection.count, 1);
    EXPECT_EQ(ents.changed, std::vector<int>{ 0 });
    run("undo");
    ASSERT_EQ(ents.ents.count, 1) << "the slot stays";
    // Undoing a creation turns the entity into entnone and does not remove it from the list. The
    // indices of other entities therefore keep their meaning, and redo can refill the same slot.
    EXPECT_EQ(ents.ents[0]->type, entnone);
    EXPECT_TRUE(entselection.empty());
    run("redo");
    EXPECT_EQ(ents.ents[0]->type, entlight);
    EXPECT_EQ(ents.ents[0]->attrib1, 64);
    // an unknown name creates nothing; the empty slot's name creates nothing silently
    clearconsolelines();
    run("newent lihgt 1 2 3 4; newent none? 1");
    EXPECT_TRUE(consolesays("unknown entity type \"lihgt\""));
    EXPECT_EQ(ents.ents.count, 1);
    // outside edit mode the guard refuses
    ineditmode = false;
    clearconsolelines();
    run("newent light");
    EXPECT_TRUE(consolesays("operation only allowed in edit mode"));
    EXPECT_EQ(ents.ents.count, 1);
}

TEST_F(entedit, flips_and_turns_come_back)
{
    select(0, 0, 0, 4, 4, 1, 8, 5);
    // The selection box is 32 by 32 by 8, so its middle is (16, 16, 4). No entity lies at that
    // height or on the vertical line through it, so a mirror or a quarter turn about the middle
    // has to move each of them.
    int a = add(3, 5, 2), b = add(20, 9, 7), c = add(31, 30, 1);
    for(int i : { a, b, c }) addentselection(i);
    std::vector<fvec3> before = { pos(a), pos(b), pos(c) };
    run("entflip");
    EXPECT_NE(pos(b).z, before[1].z);
    run("entflip");
    for(int i = 0; i < 3; i++) EXPECT_EQ(pos(i), before[i]) << i;
    run("entrotate 1");
    EXPECT_NE(pos(a), before[0]);
    // With the turn above, this makes four quarter turns, a full circle. The comparison is exact,
    // so the turns may not leave a rounding error in the coordinates.
    run("entrotate 1; entrotate 1; entrotate 1");
    for(int i = 0; i < 3; i++) EXPECT_EQ(pos(i), before[i]) << i;
    // one undo step for the whole run of edits on an unchanged selection
    run("undo");
    // The entities already stood at their starting places before the undo. If it took back just
    // the last quarter turn, they would now be three quarter turns round and this would fail.
    for(int i = 0; i < 3; i++) EXPECT_EQ(pos(i), before[i]) << i;
}

TEST_F(entedit, dropent_puts_an_entity_on_the_selected_face)
{
    // a one-cell selection of grid 8 at the origin, its top face (+z)
    select(0, 0, 0, 1, 1, 1, 8, 5);
    int e = add(100, 100, 100);
    addentselection(e);
    entdrop = 2;
    run("dropent");
    // The top face of the cell has its centre at (4, 4, 8), and the entity stands another 4 above
    // it, at z = 12. Its earlier position of (100, 100, 100) has no influence on the result.
    EXPECT_EQ(pos(e), fvec3(4, 4, 12));
    // the bottom face: below it by the box's half height
    select(0, 0, 0, 1, 1, 1, 8, 4);
    run("dropent");
    EXPECT_EQ(pos(e), fvec3(4, 4, -4));
}

TEST_F(entedit, selecting_looping_and_setting)
{
    add(1, 1, 1);
    add(2, 2, 2, entnone);
    add(40, 40, 40, entsound);
    add(3, 3, 3);
    addentselection(3);
    // The script answers 1 for each entity it is asked about. Entity 3 is selected beforehand and
    // must not be added again, while entity 1 is empty and must be passed over, which leaves 0, 2
    // and 3.
    run("entselect [result 1]");
    EXPECT_EQ(entselection.count, 3) << "every non-empty entity once";
    EXPECT_EQ(entselection.find(1), -1);
    EXPECT_EQ(focusedent, 3);
    EXPECT_EQ(eval("enthavesel"), "3");
    // inside a loop, entset edits only the entity the loop is at
    select(0, 0, 0, 1, 1, 1, 8, 5);
    // The selection box reaches from 0 to 8 on each axis. Entities 0 and 3 lie inside it and the
    // sound at (40, 40, 40) does not, so that one keeps its type although it too is selected.
    run("entloop [if (insel) [entset spotlight 9 8 7 6]]");
    EXPECT_EQ(ents.ents[0]->type, entspotlight);
    EXPECT_EQ(ents.ents[3]->type, entspotlight);
    EXPECT_EQ(ents.ents[2]->type, entsound);
    EXPECT_EQ(ents.ents[3]->attrib4, 6);
    // a misspelt type changes nothing
    clearconsolelines();
    run("entset foo 1 2 3 4");
    EXPECT_TRUE(consolesays("unknown entity type \"foo\""));
    EXPECT_EQ(ents.ents[2]->type, entsound);
    // nothing focused: entget and insel answer nothing
    focusedent = -1;
    EXPECT_EQ(eval("entget"), "");
    EXPECT_EQ(eval("insel"), "");
}

TEST_F(entedit, copy_and_paste_scale_with_the_grid)
{
    select(0, 0, 0, 1, 1, 1, 8, 5);
    int e = add(2, 4, 6, entlight, 33);
    ents.ents[e]->attrib5 = 9;
    addentselection(e);
    run("entcopy");
    select(64, 64, 64, 1, 1, 1, 16, 5);
    run("entpaste");
    ASSERT_EQ(ents.ents.count, 2);
    // The offset from the selection's corner grows with the grid: 16 / 8 = 2, so (2, 4, 6) becomes
    // (4, 8, 12), and adding the new corner at 64 gives (68, 72, 76).
    EXPECT_EQ(pos(1), fvec3(68, 72, 76));
    EXPECT_EQ(ents.ents[1]->type, entlight);
    EXPECT_EQ(ents.ents[1]->attrib1, 33);
    // The source had 9 here. The first attribute comes across with the copy, but attrib5 starts
    // again at 0.
    EXPECT_EQ(ents.ents[1]->attrib5, 0);
    EXPECT_EQ(entselection.count, 1);
    run("undo");
    EXPECT_EQ(ents.ents[1]->type, entnone);
}

TEST_F(entedit, the_hovered_entity_is_edited_when_nothing_is_selected)
{
    int a = add(1, 1, 1), b = add(5, 5, 5);
    hoveredent = a;
    // enthavesel counts the hovered entity when the selection is empty. It does so without adding
    // it to entselection, as the next check shows.
    EXPECT_EQ(eval("enthavesel"), "1");
    EXPECT_TRUE(entselection.empty());
    // entpush before the cursor found a face does nothing
    run("entpush 1");
    EXPECT_EQ(pos(a), fvec3(1, 1, 1));
    hoverface = 1; // +x
    editselection.grid = 4;
    run("entpush 1; entpush 1");
    // A push of 1 on the +x face moves the entity one grid step towards -x. Two pushes at grid 4
    // make 8, and 1 - 8 = -7.
    EXPECT_EQ(pos(a), fvec3(-7, 1, 1));
    EXPECT_TRUE(entselection.empty());
    // undo takes back every step of the newest time stamp: the next edit comes later
    realmillis += 10;
    hoveredent = b;
    run("entpush 1");
    run("undo");
    EXPECT_EQ(pos(b), fvec3(5, 5, 5)) << "the other entity is its own step";
    EXPECT_EQ(pos(a), fvec3(-7, 1, 1));
    run("undo");
    EXPECT_EQ(pos(a), fvec3(1, 1, 1)) << "both pushes of the first were one step";
}

TEST_F(entedit, remote_edits_fill_the_list_and_report_nothing)
{
    for(int i = 0; i < 8; i++) add(i, 0, 0);
    // Index 10 lies past the eight existing entities. Slots 8 and 9 are filled with entnone so
    // that the sent index is valid, which brings the count to 11.
    EXPECT_TRUE(applyentedit(10, fvec3(1, 2, 3), entsound, 4, 0, 0, 0));
    ASSERT_EQ(ents.ents.count, 11);
    EXPECT_EQ(ents.ents[8]->type, entnone);
    EXPECT_EQ(ents.ents[9]->type, entnone);
    EXPECT_EQ(ents.ents[10]->type, entsound);
    EXPECT_EQ(ents.ents[10]->position, fvec3(1, 2, 3));
    // A remote edit must not be reported as a local change, or it would be announced again by the
    // client that received it.
    EXPECT_TRUE(ents.changed.empty());
    // an existing entity changes in place; attrib5 stays
    ents.ents[3]->attrib5 = 7;
    EXPECT_TRUE(applyentedit(3, fvec3(9, 9, 9), entspotlight, 1, 2, 3, 4));
    EXPECT_EQ(ents.ents[3]->type, entspotlight);
    EXPECT_EQ(ents.ents[3]->attrib5, 7);
    struct
    {
        // Three bad indices come first: a negative one, the largest int, to which 1 cannot be
        // added without overflow, and the first one past the limit. The last two rows name an
        // existing entity with a type out of range.
        int index, type;
    } refused[] = { { -1, entlight }, { 2147483647, entlight }, { maxeditentityindex + 1, entlight }, { 4, 200 }, { 4, -3 } };
    for(auto &r : refused)
    {
        clearconsolelines();
        EXPECT_FALSE(applyentedit(r.index, fvec3(), r.type, 0, 0, 0, 0)) << r.index << " " << r.type;
        EXPECT_TRUE(consolesays("entity edit refused")) << r.index;
    }
    // Refusal has to come before the list is filled up. Otherwise the large indices would have
    // made it grow even though the edit itself was turned down.
    EXPECT_EQ(ents.ents.count, 11);
    EXPECT_EQ(ents.ents[4]->type, entlight);
    EXPECT_TRUE(ents.changed.empty());
}

TEST_F(entedit, a_smaller_map_after_a_selection_of_high_indices)
{
    for(int i = 0; i < 20; i++) add(i, i, i);
    for(int i = 12; i < 20; i++) addentselection(i);
    hoveredent = 19;
    focusedent = 18;
    undohoverent = 17;
    // a new map: the world's reset goes through the editor's
    resetworldstate();
    add(1, 1, 1);
    add(2, 2, 2);
    EXPECT_EQ(hoveredent, -1);
    EXPECT_EQ(focusedent, -1);
    EXPECT_EQ(undohoverent, -1);
    EXPECT_EQ(eval("entget"), "");
    // With nothing selected, hovered or copied, each command must leave the list alone. entpaste
    // may not add an entity, and undo may not apply a step recorded for the old map.
    run("delent; entmoving 1; entpush 1; entflip; entcopy; entpaste; undo; redo");
    EXPECT_EQ(ents.ents.count, 2);
    EXPECT_EQ(ents.ents[0]->type, entlight);
    // a stale index reaching editentity is refused
    editentity(50, [](worldentity &e) { e.type = entnone; });
    EXPECT_EQ(ents.ents.count, 2);
}
} // namespace

namespace
{
TEST_F(entedit, entmoving_picks_the_hovered_entity)
{
    int a = add(0, 0, 0);
    addentselection(a);
    hoveredent = a;
    // The first call takes the hovered entity out of the selection and starts no move. The same
    // command given again finds it unselected, so it selects it and begins moving.
    run("entmoving 1");
    EXPECT_TRUE(entselection.empty()) << "a selected hovered entity is deselected";
    EXPECT_EQ(entmoving, 0);
    run("entmoving 1");
    EXPECT_EQ(entselection.count, 1);
    EXPECT_EQ(entmoving, 1);
    hoveredent = -1;
    run("entmoving 0; entmoving 1");
    EXPECT_EQ(entmoving, 0) << "nothing hovered";
    // with nothing hovered, the last selected entity is the focused one
    EXPECT_FALSE(setenthover(-1, 2));
    EXPECT_EQ(focusedent, a);
    EXPECT_TRUE(setenthover(a, 3));
    EXPECT_EQ(hoverface, 3);
}

TEST_F(entedit, a_drag_moves_the_group_and_snaps_to_the_grid)
{
    int c = add(3, 0, 0), b = add(0, 0, 0);
    addentselection(c);
    editselection.grid = 8;
    entselsnap = 1;
    hoveredent = b;
    hoverface = 5;
    // Mode 2 adds the hovered entity to the group, and c stays selected. b joins last, and it is b
    // that the drag below snaps to the grid.
    run("entmoving 2");
    ASSERT_EQ(entmoving, 2);
    ASSERT_EQ(entselection.count, 2);
    // the ray starts at the origin (no player); the first frame fixes the handle
    dragentities(fvec3(0, 0, 1));
    EXPECT_EQ(pos(b), fvec3(0, 0, 0));
    // Normalizing keeps the direction, so at height 2 this ray is still 11.9 along x. The nearest
    // multiple of 8 is 8, while 12.5 further down rounds to 16, since the change comes at 12.
    fvec3 ray(11.9f, 0, 2);
    dragentities(ray.normalize());
    EXPECT_EQ(pos(b), fvec3(8, 0, 0));
    // c is not snapped on its own, which would have put it at 8. It gets the same shift as b: 3 +
    // 8 = 11.
    EXPECT_EQ(pos(c), fvec3(11, 0, 0)) << "the group keeps its shape";
    ray = fvec3(12.5f, 0, 2);
    dragentities(ray.normalize());
    EXPECT_EQ(pos(b), fvec3(16, 0, 0));
    run("entmoving 0");
    entselsnap = 0;
    run("undo");
    EXPECT_EQ(pos(b), fvec3(0, 0, 0)) << "one undo step per drag";
    EXPECT_EQ(pos(c), fvec3(3, 0, 0));
}
} // namespace

namespace
{
TEST_F(entedit, entautoview_steps_through_the_selection_and_wraps)
{
    int a = add(1, 0, 0), b = add(2, 0, 0), c = add(3, 0, 0);
    for(int i : { a, b, c }) addentselection(i);
    // The index into the selection starts at 0 and wraps both ways over three entities. It goes 0
    // - 1 to 2, 2 + 1 to 0, then 1, then 1 + 4 = 5 to 2, and last 2 - 2 = 0.
    struct
    {
        int step, focused;
    } steps[] = { { -1, c }, { 1, a }, { 1, b }, { 4, c }, { -2, a } };
    for(auto &s : steps)
    {
        std::string cmd = "entautoview " + std::to_string(s.step);
        run(cmd.c_str());
        EXPECT_EQ(focusedent, s.focused) << s.step;
    }
}
} // namespace

namespace
{
TEST_F(entedit, cell_commands_do_nothing_while_the_cursor_is_on_an_entity)
{
    // the edit cursor empties the cell selection while it hovers an entity
    select(0, 0, 448, 1, 1, 1, 64, 5);
    // Just the size is emptied. The origin and grid still name a real floor cell, so a command
    // that looked at those alone would change the world.
    editselection.size[0] = editselection.size[1] = editselection.size[2] = 0;
    selectionactive = false;
    std::string before = worldbytes();
    game.ops.clear();
    run("editface 1 0; editface -1 0; delcube; flip; rotate 1; editmat water");
    EXPECT_EQ(worldbytes(), before);
    EXPECT_TRUE(game.ops.empty()) << "nothing reported to the other players";
}
} // namespace

namespace
{
// the collision shapes of map-model rows 0..2; row 3 has no model
const mapmodelshape *shapeofrow(int index)
{
    static mapmodelshape rows[3];
    static bool made = false;
    if(!made)
    {
        rows[0].centre = fvec3(1, 2, 3);
        rows[0].halfextents = fvec3(4, 5, 6);
        rows[1].centre = fvec3(7, 7, 7);
        rows[1].halfextents = fvec3(9, 9, 9);
        // The cylinder's numbers differ from the half extents of 9, so the expected box shows
        // which of the two shapes was used.
        rows[1].collideradius = 3;
        rows[1].collideheight = 10;
        rows[2].centre = fvec3(2, 0, 4);
        rows[2].halfextents = fvec3(4, 6, 8);
        rows[2].collide = false;
        made = true;
    }
    return index >= 0 && index < 3 ? &rows[index] : nullptr;
}
bool shapehook(int index, mapmodelshape &out)
{
    const mapmodelshape *s = shapeofrow(index);
    if(s) out = *s;
    // For a row without a model, out is left as the caller had it, and false tells the caller to
    // ignore it.
    return s != nullptr;
}
// At namespace scope because the localplayer hook below is a lambda without captures and can only
// reach objects that outlive the call.
physbody boxplayer;
} // namespace

TEST_F(entedit, map_model_boxes_are_the_shapes_a_body_meets)
{
    physhook.mapmodelshapeof = shapehook;
    boxplayer.headroom = 1.5f;
    edithook.localplayer = [] { return &boxplayer; };
    entselradius = 2;
    struct row
    {
        const char *what;
        int type, model, yaw;
        fvec3 origin, size;
    };
    // Row 0: centre (-1, -2, 3) minus half extents (4, 5, 6) gives (-5, -7, -3), and the headroom
    // of 1.5 lowers that to -4.5. Row 1: radius 3 and height 10 stand on the entity's position,
    // and the box centre of 7 is dropped. Row 2: the turned half extents (6, 4, 8) are halved to
    // (3, 2, 4), giving (-3, -4, 0), with no lowering.
    const row rows[] = {
        // yaw 0 is a half turn of the model: its box centre (1, 2, 3) moves to (-1, -2, 3)
        { "a colliding model's box, lowered by the player's height above the eye", entmapmodel, 0, 0, fvec3(-5, -7, -4.5f),
          fvec3(8, 10, 12) },
        { "a collision cylinder replaces the box and a quarter turn swaps x and y", entmapmodel, 1, 90, fvec3(-3, -3, -1.5f),
          fvec3(6, 6, 10) },
        { "a passable model's box is turned (centre (0, -2, 4)), then halved", entmapmodel, 2, 90, fvec3(-3, -4, 0),
          fvec3(6, 4, 8) },
        { "a model that does not load", entmapmodel, 3, 0, fvec3(-2, -2, -2), fvec3(4, 4, 4) },
        { "any other entity", entlight, 0, 0, fvec3(-2, -2, -2), fvec3(4, 4, 4) },
    };
    for(const row &r : rows)
    {
        // A map model keeps its yaw in attrib1 and its model row in attrib2. The light ignores
        // both and gets a cube reaching entselradius to each side.
        int i = add(100, 200, 300, r.type, r.yaw);
        ents.ents[i]->attrib2 = r.model;
        fvec3 o, s;
        entityboxof(*ents.ents[i], o, s);
        EXPECT_EQ(o, fvec3(100, 200, 300) + r.origin) << r.what;
        EXPECT_EQ(s, r.size) << r.what;
    }
    resetphyshooks();
}

TEST_F(entedit, the_editor_picks_a_map_model_by_that_box)
{
    physhook.mapmodelshapeof = shapehook;
    entselradius = 2;
    // a passable model whose box stands 4 above its position: 2 .. 6 up, where the plain box is not
    int i = add(800, 500, 700, entmapmodel);
    ents.ents[i]->attrib2 = 2;
    // add only puts the entity in the list. A ray finds entities through the octree, so it must be
    // linked there first, and it is unlinked again before TearDown frees it.
    setentinoctree(1, i);
    fvec3 hit;
    int face = -1, ent = -1;
    // The ray passes 5 above the entity's position, while a plain box of radius 2 would end at
    // 702. It travels towards +x and so enters through the low x side, which is face 0.
    editorraypick(fvec3(700, 501, 705), fvec3(1, 0, 0), hit, 0, raytestents | rayentboxes, 0, face, ent, entityboxof);
    EXPECT_EQ(ent, i);
    EXPECT_EQ(face, 0);
    editorraypick(fvec3(700, 501, 705), fvec3(1, 0, 0), hit, 0, raytestents | rayentboxes, 0, face, ent);
    // ent still held i from the call before, so -1 shows that a miss overwrites the old result.
    EXPECT_EQ(ent, -1) << "the box it is linked by lies lower";
    setentinoctree(0, i);
    resetphyshooks();
}
