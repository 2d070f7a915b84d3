/*
 * Tests map entities in a small octree world: linking into cells by box size, attachment, lookup,
 * selection, triggers, spawn points, entity commands and the deepening of the root. The fixture
 * builds a fresh world and a test game module for each test. Entities are appended with add, whose
 * index is then the handle for linking, selecting and reading state. Where the engine would ask
 * about models, bodies or the player, tests put functions into maphook, and file-level variables
 * such as feet, alive and bodynear decide what several of these answer.
 */
#include "tests/engine/world/mapfile/mapfiletesting.h"
#include "engine/world/bodies.h"
#include "engine/world/entities.h"
#include "engine/world/entcommands.h"
#include "engine/world/maphooks.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "engine/world/spawn.h"
#include "engine/world/triggers.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/core/console.h"
#include <gtest/gtest.h>

namespace
{
struct entitytest : ::testing::Test
{
    void SetUp() override
    {
        // The argument is a power of two: 10 gives a world 1024 across, so root cells are 512 wide
        // and the centre is at 512.
        resetmaptestworld(10);
        usemapgame();
        // Entities are not pushed into cells smaller than this, which fixes the sizes the link
        // tests expect.
        octaentsize = 128;
        entselradius = 2;
        attachradius = 100;
        // Starts at 1 because a lasttrigger of 0 is what cleartriggerstate leaves behind.
        gametime = 1;
    }
    void TearDown() override
    {
        resetmaptestworld();
        dropmapgame();
        gametime = 0;
    }
    int add(float x, float y, float z, int type, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0)
    {
        // The list keeps the new record, and the tests do not delete it. The index stays usable
        // because entities are appended at the end.
        entitylist().append(newentity(false, fvec3(x, y, z), type, a1, a2, a3, a4));
        return entitylist().count - 1;
    }
};

// the cells holding an index, with their sizes
void collectlinks(octcube *cells, int size, int index, std::vector<int> &sizes)
{
    // Visits the whole tree, not just the likely branch, so that a link left behind in a wrong
    // cell or a double link shows up as an extra size.
    for(int i = 0; i < 8; i++)
    {
        octcube &c = cells[i];
        // Both records are optional: a cell without extra data or without entities has null here.
        if(c.ext && c.ext->entitylinks)
        {
            cubeentlinks &l = *c.ext->entitylinks;
            if(l.others.find(index) >= 0 || l.mapmodels.find(index) >= 0) sizes.push_back(size);
        }
        if(c.children) collectlinks(c.children, size / 2, index, sizes);
    }
}

std::vector<int> linksof(int index)
{
    std::vector<int> sizes;
    // octroot is the array of the eight top cells, so its cells have half the span of the world.
    collectlinks(octroot, worldspan / 2, index, sizes);
    return sizes;
}

// The call is made for its effect: looking up a cell of the given size creates the cells on the
// way down to it.
void split(int x, int y, int z, int size) { findcube(x, y, z, size); }

bool modelbox(int index, fvec3 &centre, fvec3 &radius)
{
    // Model 3 alone has a box. False for the others makes entitybounds fall back to the small box
    // of an ordinary entity.
    if(index != 3) return false;
    centre = fvec3(0, 0, 0);
    radius = fvec3(99, 99, 10);
    return true;
}

fvec3 feet;
bool alive = true;
bool playerfeet(fvec3 &f, float &r)
{
    f = feet;
    r = 1;
    // False means that there is no living player, and the triggers must then do nothing.
    return alive;
}
bool bodynear = false;
bool bodynearhook(const fvec3 &, float) { return bodynear; }
} // namespace

TEST_F(entitytest, leaf_sizes_follow_the_box)
{
    split(0, 0, 0, 128);
    split(128, 0, 0, 128);
    split(256, 0, 0, 256);
    // a 4-unit box at 8..12: one 128 cell
    int a = add(10, 10, 10, entlight);
    setentinoctree(1, a);
    EXPECT_EQ(linksof(a), (std::vector<int>{ 128 }));
    // crossing the 128 boundary: 256
    int b = add(127, 10, 10, entlight);
    setentinoctree(1, b);
    // The box spans 125..129 and no 128 cell holds it whole, so it goes into the 256 cell above.
    EXPECT_EQ(linksof(b), (std::vector<int>{ 256 }));
    EXPECT_TRUE(entitylist()[b]->inoctree);
    // linking again changes nothing, unlinking empties and frees the record
    setentinoctree(1, b);
    EXPECT_EQ(linksof(b).size(), 1u);
    setentinoctree(0, b);
    EXPECT_TRUE(linksof(b).empty());
    EXPECT_FALSE(entitylist()[b]->inoctree);
    setentinoctree(0, a);
    EXPECT_TRUE(linksof(a).empty());
    // editing flags proceed whatever the entity's flag says: 3 links even when it claims to be linked
    entitylist()[a]->inoctree = true;
    setentinoctree(3, a);
    EXPECT_EQ(linksof(a), (std::vector<int>{ 128 }));
    setentinoctree(2, a);
    EXPECT_TRUE(linksof(a).empty());
    // out-of-range indices are ignored
    setentinoctree(1, 99);
    setentinoctree(1, -1);
}

TEST_F(entitytest, map_models_keep_their_box)
{
    maphook.mapmodelbounds = modelbox;
    split(256, 256, 0, 256);
    int m = add(300, 300, 20, entmapmodel, 0, 3);
    int o[3], s[3];
    ASSERT_TRUE(entitybounds(*entitylist()[m], o, s));
    EXPECT_EQ(s[0], 200);
    // A radius of 99 around 300 gives 201..399, and one unit more on each side makes 200..400, a
    // size of 200.
    EXPECT_EQ(o[0], 200);
    // a 200-unit box crossing a 256 boundary is linked at 512: the root cell
    setentinoctree(1, m);
    EXPECT_EQ(linksof(m), (std::vector<int>{ 512 }));
    ASSERT_TRUE(octroot[0].ext && octroot[0].ext->entitylinks);
    // This pointer holds as long as something is linked in the cell. Unlinking the last entity
    // frees the record, so the final check goes through octroot again.
    cubeentlinks *l = octroot[0].ext->entitylinks;
    EXPECT_EQ(l->mapmodels.count, 1);
    EXPECT_EQ(l->bbmin[0], 200);
    EXPECT_EQ(l->bbmax[0], 400);
    int m2 = add(350, 300, 20, entmapmodel, 0, 3);
    setentinoctree(1, m2);
    // The second model reaches 350 + 99 + 1 = 450, and the cell's box grows to cover both.
    EXPECT_EQ(l->bbmax[0], 450);
    setentinoctree(2, m2);
    EXPECT_EQ(l->mapmodels.count, 1);
    // Removing it must shrink the box again, which means working it out from the models that
    // remain.
    EXPECT_EQ(l->bbmax[0], 400);
    // the last one gone frees the record
    setentinoctree(2, m);
    EXPECT_EQ(octroot[0].ext->entitylinks, nullptr);
    // a map model without a model is an ordinary entity
    int plain = add(300, 300, 20, entmapmodel, 0, 7);
    ASSERT_TRUE(entitybounds(*entitylist()[plain], o, s));
    EXPECT_EQ(s[0], 4);
}

TEST_F(entitytest, freeing_cells_unlinks_their_entities)
{
    split(0, 0, 0, 128);
    int a = add(10, 10, 10, entlight);
    setentinoctree(1, a);
    // Fetches the 256 cell above the linked one; the assertion confirms that its children are
    // still there to be freed.
    octcube &parent = findcube(0, 0, 0, -256);
    ASSERT_NE(parent.children, nullptr);
    releasecube(parent);
    // Freeing a cell has to clear the flag of its entities, otherwise a later plain link request
    // would be skipped as already done.
    EXPECT_FALSE(entitylist()[a]->inoctree);
    EXPECT_TRUE(linksof(a).empty());
}

TEST_F(entitytest, attachments)
{
    int spot = add(0, 0, 0, entspotlight);
    int far = add(200, 0, 0, entlight);
    attachallentities();
    // The light is 200 away and attachradius is 100, so nothing is in reach.
    EXPECT_EQ(entitylist()[spot]->attached, nullptr);
    int l1 = add(50, 0, 0, entlight);
    int l2 = add(-50, 0, 0, entlight);
    linknearestent(*entitylist()[spot]);
    // Both new lights are 50 away; on a tie the one added first wins.
    EXPECT_EQ(entitylist()[spot]->attached, entitylist()[l1]);
    EXPECT_EQ(entitylist()[l1]->attached, entitylist()[spot]);
    // a light already attached is not a candidate
    int spot2 = add(0, 0, 0, entspotlight);
    linknearestent(*entitylist()[spot2]);
    EXPECT_EQ(entitylist()[spot2]->attached, entitylist()[l2]);
    // Attachment is mutual, so detaching one side must clear the pointer on the other, or it would
    // keep naming a partner that has let go.
    detachentity(*entitylist()[spot]);
    EXPECT_EQ(entitylist()[l1]->attached, nullptr);
    (void)far;
    // game entities attach through the module
    mapgame.attachany = true;
    int g = add(0, 0, 0, entgamefirst);
    int target = add(10, 0, 0, entgamefirst + 2);
    linknearestent(*entitylist()[g]);
    EXPECT_EQ(entitylist()[g]->attached, entitylist()[target]);
}

TEST_F(entitytest, records_and_lookups)
{
    worldentity *e = newentity(true, fvec3(1, 2, 3), entplayerstart, 10, 20, 30, 40);
    // For a player start the given values move up one place: 10 goes to attrib2, 20 to attrib3, 30
    // to attrib4, and 40 has no place left.
    EXPECT_EQ(e->attrib2, 10);
    EXPECT_EQ(e->attrib3, 20);
    EXPECT_EQ(e->attrib4, 30);
    EXPECT_EQ(e->attrib1, 0);
    EXPECT_EQ(e->gamevalue, -1);
    EXPECT_EQ(e->lightcolour, fvec3(1, 1, 1));
    // This record never went into the entity list, so the test has to free it.
    delete e;
    EXPECT_EQ(findenttype("teleport"), 10);
    // 0 is the answer for an unknown name, so it cannot be read as a found type.
    EXPECT_EQ(findenttype("nosuch"), 0);
    add(0, 0, 0, entlight, 5, 1);
    add(0, 0, 0, entplayerstart, 5, 2);
    add(0, 0, 0, entlight, 6, 1);
    // The second argument is the index to start from; the last two match attrib1 and attrib2, with
    // -1 accepting any value. From 1 the player start is passed over and the light at 2 found.
    EXPECT_EQ(seekentity(entlight, 1, -1, -1), 2);
    EXPECT_EQ(seekentity(entlight, 0, 5, -1), 0);
    EXPECT_EQ(seekentity(entlight, 1, -1, 1), 2);
    // A start beyond the end of the list still finds the light at index 2.
    EXPECT_EQ(seekentity(entlight, 99, 6, -1), 2);
    EXPECT_EQ(seekentity(entsound, 0, -1, -1), -1);
    EXPECT_STREQ(entitylabeltext(*entitylist()[1]), "@playerstart: team");
    EXPECT_STREQ(entitylabeltext(*entitylist()[0]), "@light");
}

TEST_F(entitytest, selection)
{
    EXPECT_FALSE(anyentselected());
    entundonext = false;
    // The list is still empty: the selection stores bare indices and accepts 3 without looking the
    // entity up. The result says whether the index is selected afterwards.
    EXPECT_TRUE(toggleentselection(3));
    // Selecting asks for a new undo record before the next change to the selection.
    EXPECT_TRUE(entundonext);
    EXPECT_FALSE(toggleentselection(3));
    EXPECT_FALSE(anyentselected());
    add(1, 2, 3, entlight, 7);
    addentselection(0);
    growarray<entundorecord> undo;
    // Copies the selected entities into the record, and reports false when none is selected, as
    // the check after entcancel shows.
    ASSERT_TRUE(snapshotentundo(undo));
    ASSERT_EQ(undo.count, 1);
    EXPECT_EQ(undo[0].ent.attrib1, 7);
    entcancel();
    EXPECT_FALSE(snapshotentundo(undo));
    int o[3] = { 0, 0, 0 }, s[3] = { 2, 2, 2 };
    // Two cells of grid size 8 cover 0..16. The upper edge still counts as inside, and 16.5 does
    // not.
    EXPECT_TRUE(selectioncontains(o, s, 8, fvec3(16, 16, 16)));
    EXPECT_FALSE(selectioncontains(o, s, 8, fvec3(16.5f, 0, 0)));
    ineditmode = false;
    EXPECT_TRUE(noentedit());
    ineditmode = true;
    entediting = 0;
    // Entity editing needs both edit mode and entediting; either one missing is enough to refuse.
    EXPECT_TRUE(noentedit());
    entediting = 1;
    EXPECT_FALSE(noentedit());
    entediting = 0;
}

TEST_F(entitytest, trigger_kinds)
{
    maphook.localplayerfeet = playerfeet;
    maphook.bodynearpoint = bodynearhook;
    alive = true;
    bodynear = false;
    // The third attribute selects the kind of trigger and the fourth its tag, 0 here. The models
    // stand 100 apart so that each visit sets off just one of them.
    int once = add(0, 0, 0, entmapmodel, 0, 0, 1, 0);
    int rearm = add(100, 0, 0, entmapmodel, 0, 0, 5, 0);
    int stays = add(200, 0, 0, entmapmodel, 0, 0, 3, 0);
    int gone = add(300, 0, 0, entmapmodel, 0, 0, 12, 0);
    auto state = [&](int i) { return (int)entitylist()[i]->trigstate; };
    // One full visit: the player arrives and sets the trigger off, 1000 ms later its movement has
    // ended, and then the player is far away. That last update matters, since some kinds react to
    // the player leaving.
    auto visit = [&](float x)
    {
        feet = fvec3(x, 0, 0);
        gametime += 10;
        updatemaptriggers();
        gametime += 1000;
        updatemaptriggers();
        feet = fvec3(5000, 0, 0);
        gametime += 10;
        updatemaptriggers();
    };
    visit(0);
    EXPECT_EQ(state(once), 0);
    visit(0);
    feet = fvec3(0, 0, 0);
    // The player is back at the model, but it has fired before and must stay at 0.
    updatemaptriggers();
    EXPECT_EQ(state(once), 0); // fires only once
    visit(100);
    EXPECT_EQ(state(rearm), 0);
    feet = fvec3(100, 0, 0);
    updatemaptriggers();
    EXPECT_EQ(state(rearm), 1); // opens again after the player left
    visit(200);
    // State 2 is open: this kind does not close when the player leaves.
    EXPECT_EQ(state(stays), 2);
    visit(300);
    // State 4 marks a model that has vanished for good, until the states are cleared.
    EXPECT_EQ(state(gone), 4);
    cleartriggerstate();
    EXPECT_EQ(state(gone), 0);
    EXPECT_EQ(entitylist()[gone]->lasttrigger, 0);
    EXPECT_GT(mapgame.triggers, 0);
}

TEST_F(entitytest, locked_triggers_and_tags)
{
    maphook.localplayerfeet = playerfeet;
    maphook.bodynearpoint = bodynearhook;
    alive = true;
    bodynear = false;
    int walk = add(0, 0, 0, entmapmodel, 0, 0, 5, 3);
    int locked = add(500, 0, 0, entmapmodel, 0, 0, 11, 3);
    definealias("level_trigger_3", duplicatetext(""));
    triggerstate = 0;
    // Standing at the locked model does not start it; it waits for another trigger with the same
    // tag.
    feet = fvec3(500, 0, 0);
    updatemaptriggers();
    EXPECT_EQ(entitylist()[locked]->trigstate, 0);
    feet = fvec3(0, 0, 0);
    gametime += 10;
    updatemaptriggers();
    EXPECT_EQ(entitylist()[walk]->trigstate, 1);
    EXPECT_EQ(entitylist()[locked]->trigstate, 0);
    EXPECT_EQ(triggerstate, 1);
    // The locked model is still at 0 while the first one moves, and starts when an update finds
    // that movement finished.
    gametime += 1000;
    updatemaptriggers();
    EXPECT_EQ(entitylist()[locked]->trigstate, 1);
    // trigger 0 closes only locked models that are open; a body near a solid one keeps it open
    entitylist()[locked]->trigstate = 2;
    runscript("trigger 3 0");
    // 3 is the closing state, entered from 2, which is open.
    EXPECT_EQ(entitylist()[locked]->trigstate, 3);
    entitylist()[locked]->trigstate = 2;
    // A body in the way would be caught by the closing model, so the same command now leaves it at
    // 2.
    bodynear = true;
    runscript("trigger 3 0");
    EXPECT_EQ(entitylist()[locked]->trigstate, 2);
    entitylist()[locked]->trigstate = 0;
    runscript("trigger 3 1");
    EXPECT_EQ(entitylist()[locked]->trigstate, 1);
    // nothing happens while the player is not alive
    alive = false;
    // Puts the trigger back as if it had never fired, with the player still at it, so that alive
    // is the one thing holding it back.
    entitylist()[walk]->trigstate = 0;
    entitylist()[walk]->lasttrigger = 0;
    updatemaptriggers();
    EXPECT_EQ(entitylist()[walk]->trigstate, 0);
}

TEST_F(entitytest, spawn_cycle)
{
    struct placed
    {
        fvec3 pos;
        float yaw;
        bool posed, stop;
    };
    // The hooks are lambdas without captures, so what they record has to be static, and it is
    // cleared here because it would survive a repeated run of the test.
    static std::vector<placed> placements;
    static bool occupied = false;
    static std::vector<physbody *> spawned;
    placements.clear();
    spawned.clear();
    maphook.placebody = [](physbody *, const fvec3 &pos, float yaw, bool posed, bool stop)
    {
        placements.push_back({ pos, yaw, posed, stop });
        // With stop set, the caller asks whether the body fits and may be refused; without it the
        // body is placed in any case.
        return !(stop && occupied);
    };
    maphook.bodyspawned = [](physbody *b) { spawned.push_back(b); };
    spawncycleindex = -1;
    spawnwarmup = 4;
    // no player start: the world's centre
    physbody body;
    body.yaw = 135;
    EXPECT_EQ(choosespawnpoint(&body, -1, -1), -1);
    EXPECT_EQ(placements.back().pos, fvec3(512, 512, 512));
    EXPECT_FLOAT_EQ(placements.back().yaw, 135) << "no start to face along: the yaw stays";
    EXPECT_EQ(spawned, std::vector<physbody *>(1, &body)) << "the camera hears of every spawn";
    for(int i = 0; i < 10; i++) add(0, 0, 0, entlight);
    // The type is changed in place instead of calling add with a player start, which would move
    // the attributes, so attrib1 and attrib2 keep the meaning of yaw and tag used below.
    entitylist()[2]->type = entplayerstart;
    entitylist()[5]->type = entplayerstart;
    entitylist()[9]->type = entplayerstart;
    entitylist()[5]->attrib2 = 1;
    entitylist()[9]->attrib1 = 90;
    // The call above may have moved both values. From this state the three starts come up in index
    // order: 2, 5, 9.
    spawncycleindex = -1;
    spawnwarmup = 4;
    EXPECT_EQ(choosespawnpoint(nullptr, -1, -1), 2);
    EXPECT_EQ(choosespawnpoint(nullptr, -1, -1), 5);
    EXPECT_EQ(choosespawnpoint(nullptr, -1, -1), 9);
    EXPECT_FLOAT_EQ(placements.back().yaw, 90);
    // The last argument asks for a tag, compared with attrib2, and 5 is the one start tagged 1.
    EXPECT_EQ(choosespawnpoint(nullptr, -1, 1), 5);
    EXPECT_EQ(choosespawnpoint(nullptr, -1, 7), -1); // a tag nobody has: the centre
    // forced to an entity that is no player start, occupied, with no free start: still put there
    occupied = true;
    placements.clear();
    // The first try at entity 0 is refused, no start carries tag 7, and so the body goes to entity
    // 0 after all, this time without stop.
    EXPECT_EQ(choosespawnpoint(nullptr, 0, 7), 0);
    EXPECT_FALSE(placements.back().stop);
    occupied = false;
    // one player start: every call picks it
    for(int i : { 2, 5 }) entitylist()[i]->type = entlight;
    for(int i = 0; i < 5; i++) EXPECT_EQ(choosespawnpoint(nullptr, -1, -1), 9);
    // 1 call at the centre, 3 for the cycle, 2 by tag, 1 forced and 5 with a single start make 12;
    // null bodies are reported too.
    EXPECT_EQ(spawned.size(), 12u);
}

TEST_F(entitytest, entity_commands_refuse_until_the_editor_is_there)
{
    // the commands that change entities refuse outside edit mode; the others answer with nothing
    // hovered or focused
    resetentcommandhooks();
    ineditmode = false;
    const char *guarded[] = {
        "entautoview 1",
        "entflip",
        "entrotate 1",
        "entpush 1",
        "attachent",
        "newent light 1 2 3 4",
        "delent",
        "dropent",
        "entcopy",
        "entpaste",
        "entset light 1 2 3 4",
        "entselect [result 1]",
        "entloop [echo x]",
    };
    for(const char *cmd : guarded)
    {
        // Cleared for each command, so exactly one error line must come from that command alone.
        clearconsolelines();
        runscript(cmd);
        ASSERT_EQ(consolelines.count, 1) << cmd;
        EXPECT_STREQ(consolelines[0].text, "operation only allowed in edit mode") << cmd;
        EXPECT_EQ(consolelines[0].kind, linekinderror) << cmd;
    }
    add(1, 2, 3, entlight);
    EXPECT_FALSE(anyentselected()) << "entselect selected nothing";
    addentselection(0);
    clearconsolelines();
    EXPECT_EQ(runscript("enthavesel"), 1);
    // The result is an array the caller owns and frees with delete[], which also accepts the null
    // expected here.
    char *got = evalscript("insel; entget");
    EXPECT_EQ(got, nullptr) << "no entity is focused: no result";
    delete[] got;
    EXPECT_EQ(consolelines.count, 0);
    // The selection is shared state, so it is emptied before the next test.
    entcancel();
}

TEST_F(entitytest, deepening)
{
    // 12 gives a world 4096 across with root cells of 2048, which are small enough to stay whole.
    resetmaptestworld(12);
    setcellfaces(octroot[0], facesolid);
    deepenroot(octroot, 2048);
    for(int i = 0; i < 8; i++) EXPECT_EQ(octroot[i].children, nullptr);
    // 14 gives a span of 16384 and root cells of 8192, which have to be split.
    resetmaptestworld(14);
    setcellfaces(octroot[0], facesolid);
    octroot[1].faces[0] = 0x12345678;
    deepenroot(octroot, 8192);
    ASSERT_NE(octroot[0].children, nullptr);
    EXPECT_TRUE(isentirelysolid(octroot[0].children[3]));
    EXPECT_TRUE(isentirelysolid(octroot[1].children[0])); // partly solid gives solid children
    EXPECT_TRUE(iscellempty(octroot[2].children[0]));
    // One level is enough: the children measure 4096 and are not split further.
    EXPECT_EQ(octroot[0].children[0].children, nullptr);
}

TEST_F(entitytest, entities_far_outside_the_world_link_safely)
{
    // Several of these do not fit into an int, and NaN compares false with everything, so the
    // coordinates must be brought into range before they choose cells. Linking and unlinking have
    // to finish, and a box must still come out.
    float far[] = { 1e30f, -1e30f, 1e9f, -5000.0f, __builtin_nanf("") };
    for(float v : far)
    {
        int i = add(v, 10, v, entlight);
        setentinoctree(1, i);
        setentinoctree(0, i);
        int o[3], s[3];
        EXPECT_TRUE(entitybounds(*entitylist()[i], o, s));
    }
    maphook.mapmodelbounds = [](int, fvec3 &centre, fvec3 &radius)
    {
        centre = fvec3(1e30f, 0, 0);
        radius = fvec3(1e30f, 1e30f, 1e30f);
        return true;
    };
    // Position, centre and radius are all huge, so their sum has to be limited as well, not just
    // the entity's position.
    int m = add(1e30f, 0, 0, entmapmodel, 45, 1);
    setentinoctree(1, m);
    setentinoctree(0, m);
}
