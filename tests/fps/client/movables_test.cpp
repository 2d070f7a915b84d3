// Movable objects in a small world built here (solid below z = 512, open above): creation from the
// map, hits on boxes and barrels, chained barrel explosions, platforms, elevators and `platform`.
#include "engine/core/script.h"
#include "engine/edit/selection.h"
#include "engine/world/triggers.h"
#include "tests/fps/client/fpsclienttesting.h"

namespace
{
struct movabletest : worldclienttest
{
    fpsmovableset &mv() { return cl->movables; }
};
} // namespace

TEST_F(movabletest, made_only_in_the_monster_modes_with_yaw_weight_and_health)
{
    add(entbarrel, fvec3(100, 100, 530), 7);
    add(entbox, fvec3(200, 100, 530), 8, 0, entbox);
    add(entbarrel, fvec3(300, 100, 530), 0, 0, 0, 80);
    mv().resetmovables(modeffa);
    EXPECT_EQ(mv().movables.length(), 0);
    mv().resetmovables(modesp);
    ASSERT_EQ(mv().movables.length(), 3);
    EXPECT_EQ(mv().movables[0]->yaw, 0);
    EXPECT_EQ(mv().movables[1]->yaw, 15);
    EXPECT_EQ(mv().movables[0]->weight, 25);
    EXPECT_EQ(mv().movables[1]->weight, entbox);
    EXPECT_EQ(mv().movables[0]->health, 50);
    EXPECT_EQ(mv().movables[2]->health, 80);
    EXPECT_EQ(cl->dynentcount(), 4);
    EXPECT_EQ(cl->dynentbyindex(3), mv().movables[2]);
}

TEST_F(movabletest, hits_push_boxes_and_barrels_explode_at_once_or_in_a_chain)
{
    add(entbox, fvec3(100, 100, 530));
    add(entbarrel, fvec3(300, 100, 530));
    add(entbarrel, fvec3(500, 100, 530));
    mv().resetmovables(modesp);
    movableprop *box = mv().movables[0], *first = mv().movables[1], *second = mv().movables[2];
    box->velocity = fvec3();
    cl->weapons.dealhit(100, box, me, fvec3(1, 0, 0), gunrocket, 0);
    EXPECT_FLOAT_EQ(box->velocity.x, 320);
    cl->weapons.dealhit(30, first, me, fvec3(1, 0, 0), gunshotgun, 1);
    EXPECT_EQ(first->health, 20);
    EXPECT_EQ(first->lifestate, bodyalive);
    cl->weapons.dealhit(30, first, me, fvec3(1, 0, 0), gunshotgun, 1);
    EXPECT_EQ(first->lifestate, bodydead);
    // a barrel's blast sets the next one off 200 ms later
    cl->weapons.dealhit(60, second, first, fvec3(1, 0, 0), gunbarrel, 0);
    EXPECT_EQ(second->lifestate, bodyalive);
    EXPECT_EQ(second->explodetime, cl->framemillis + 200);
    cl->framemillis += 199;
    mv().updatemovables(1);
    EXPECT_EQ(second->lifestate, bodyalive);
    cl->framemillis += 1;
    hooked().decals.clear();
    mv().updatemovables(1);
    EXPECT_EQ(second->lifestate, bodydead);
    ASSERT_FALSE(hooked().decals.empty());
    EXPECT_EQ(hooked().decals.back().kind, 0);
}

TEST_F(movabletest, elevators_and_platforms_run_reverse_stop_and_obey_platform)
{
    add(entelevator, fvec3(100, 100, 512), 0, 0, 0, -16);
    add(entelevator, fvec3(300, 100, 512), 0, 0, 4, -16);
    add(entplatform, fvec3(500, 100, 600), 90, 0, 4, 10);
    mv().resetmovables(modesp);
    movableprop *down = mv().movables[0], *tagged = mv().movables[1], *platform = mv().movables[2];
    EXPECT_FLOAT_EQ(down->velocity.z, -16);
    EXPECT_TRUE(tagged->velocity.iszero());
    // the untagged elevator on the ground is blocked and turns up
    for(int i = 0; i < 200 && down->velocity.z < 0; i++) mv().updatemovables(20);
    EXPECT_FLOAT_EQ(down->velocity.z, 16);
    runscript("platform 4 1");
    EXPECT_FLOAT_EQ(tagged->velocity.z, -16);
    fvec3 run = platform->velocity;
    EXPECT_FLOAT_EQ(run.magnitude(), 10);
    runscript("platform 4 1");
    EXPECT_FLOAT_EQ(platform->velocity.x, run.x);
    EXPECT_FLOAT_EQ(platform->velocity.y, run.y);
    // blocked, the tagged elevator stops
    for(int i = 0; i < 200 && !tagged->velocity.iszero(); i++) mv().updatemovables(20);
    EXPECT_TRUE(tagged->velocity.iszero());
    runscript("platform 4 0");
    EXPECT_TRUE(platform->velocity.iszero());
    float before = down->velocity.z;
    runscript("platform 0 0");
    EXPECT_FLOAT_EQ(down->velocity.z, -before);
    // hits never push platforms
    cl->weapons.dealhit(100, platform, me, fvec3(1, 0, 0), gunrocket, 0);
    EXPECT_TRUE(platform->velocity.iszero());
}

// entering edit mode in single player clears the play state: the map's triggered models are back at rest,
// in the other modes they stay as they are
TEST_F(movabletest, an_edit_toggle_in_single_player_resets_the_triggers)
{
    worldentity *door = add(entmapmodel, fvec3(100, 100, 530), 0, 0, 5, 3);
    worldentity *plain = add(entmapmodel, fvec3(200, 100, 530), 0, 1, 0, 0);
    for(int mode : { modeffa, modesp })
    {
        cl->activemode = mode;
        door->trigstate = trigopen;
        door->lasttrigger = 9000;
        plain->trigstate = trigopen;
        ASSERT_FALSE(ineditmode);
        switcheditmode(false);
        ASSERT_TRUE(ineditmode);
        switcheditmode(false);
        EXPECT_EQ(door->trigstate, mode == modesp ? trigrest : trigopen) << mode;
        EXPECT_EQ(door->lasttrigger, mode == modesp ? 0 : 9000) << mode;
        EXPECT_EQ(plain->trigstate, trigopen) << "not a triggered model";
    }
}
