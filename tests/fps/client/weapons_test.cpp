// Firing on a small world built here (solid below z = 512, open above): hit resolution and the shot
// message, ranges and bullet holes, rockets in flight, blast damage, grenade fuses, gibs and debris.
#include <climits>
#include <cmath>
#include "engine/core/clocks.h"
#include "engine/world/physics.h"
#include "tests/fps/client/fpsclienttesting.h"

namespace
{
struct weapontest : worldclienttest
{
    void SetUp() override
    {
        worldclienttest::SetUp();
        cl->mapstarttime = 1;
        me->pos = fvec3(500, 500, 600);
        me->attacking = true;
    }
    fpsactor *body(int cn, const fvec3 &pos, float size = 4.1f)
    {
        fpsactor *d = cl->clientbynumber(cn);
        d->pos = pos;
        d->radius = d->eyelevel = d->headroom = size;
        d->lifestate = bodyalive;
        d->lifesequence = cn * 10;
        return d;
    }
    void arm(int gun, int ammo = 10)
    {
        me->selectedweapon = gun;
        me->ammo[gun] = ammo;
        me->lastaction = 0;
        me->weaponwait = 0;
    }
    // the end point of the only queued shot
    fvec3 shotend()
    {
        auto shots = queued(msgfireshot);
        EXPECT_EQ(shots.size(), 1u);
        if(shots.empty()) return fvec3();
        return fvec3(shots[0].ints[5] / 16.0f, shots[0].ints[6] / 16.0f, shots[0].ints[7] / 16.0f);
    }
    // runs frames of the game and physics clocks
    void frames(int count, int ms)
    {
        for(int i = 0; i < count; i++)
        {
            gamestep = ms;
            stepphysicsclock();
            gametime += ms;
            cl->framemillis += ms;
            cl->weapons.advancemissiles(ms);
            cl->weapons.updatebouncers(ms);
        }
    }
};
} // namespace

TEST_F(weapontest, a_shotgun_blast_on_two_bodies_reports_both_in_one_shot)
{
    cl->activemode = modeffa;
    // two wide bodies side by side across the aim: every ray strikes one of them
    fpsactor *left = body(1, fvec3(560, 480, 600), 20), *right = body(2, fvec3(560, 520, 600), 20);
    arm(gunshotgun);
    cl->weapons.fireweapon(me, fvec3(560, 500, 600));
    auto shots = queued(msgfireshot);
    ASSERT_EQ(shots.size(), 1u);
    const netmessage &m = shots[0];
    EXPECT_EQ(m.ints[1], gunshotgun);
    ASSERT_EQ(m.ints[8], 2);
    ASSERT_EQ(m.ints.length(), 9 + 12);
    int rays = 0;
    for(int h = 0; h < 2; h++)
    {
        const int *r = &m.ints[9 + h * 6];
        fpsactor *t = r[0] == 1 ? left : right;
        EXPECT_EQ(r[1], t->lifesequence);
        EXPECT_GE(r[2], 1);
        rays += r[2];
        EXPECT_GT(r[3], 90); // the direction times 100, along x
    }
    EXPECT_NE(m.ints[9], m.ints[15]);
    EXPECT_EQ(rays, 20);
    EXPECT_TRUE(hooked().decals.empty()); // no ray missed
    EXPECT_EQ(me->ammo[gunshotgun], 9);
    EXPECT_EQ(me->weaponwait, weapontable[gunshotgun].attackdelay);
    EXPECT_EQ(me->damagefired, 200);
    EXPECT_EQ(cl->lasthit, cl->framemillis);
}

TEST_F(weapontest, ranges_walls_and_bullet_holes)
{
    cl->activemode = modeffa;
    struct
    {
        int gun;
        fvec3 aim;
        float length;
        int decals;
        float radius;
    } cases[] = {
        { gunrifle, fvec3(500 + 5000, 500, 600), 2048, 1, 3 }, // open air: exactly the range
        { gunpistol, fvec3(500 + 5000, 500, 600), 1024, 1, 2 },
        { gunrifle, fvec3(500, 500, 0), 88, 1, 3 },        // the ground 88 below is nearer
        { gunfist, fvec3(500 + 100, 500, 600), 12, 0, 0 }, // the fist leaves no hole
    };
    for(auto &c : cases)
    {
        installhookrecorder();
        cl->clientcom.sendqueue.clear();
        arm(c.gun);
        cl->weapons.fireweapon(me, c.aim);
        fvec3 end = shotend();
        EXPECT_NEAR(end.dist(me->pos), c.length, 0.2f) << c.gun;
        ASSERT_EQ((int)hooked().decals.size(), c.decals) << c.gun;
        if(c.decals) { EXPECT_EQ(hooked().decals[0].radius, c.radius); }
    }
    // the wait: no second shot before the attack delay has passed
    cl->clientcom.sendqueue.clear();
    cl->framemillis = me->lastaction + weapontable[gunfist].attackdelay - 1;
    cl->weapons.fireweapon(me, fvec3(600, 500, 600));
    EXPECT_TRUE(queued(msgfireshot).empty());
    cl->framemillis++;
    cl->weapons.fireweapon(me, fvec3(600, 500, 600));
    EXPECT_EQ(queued(msgfireshot).size(), 1u);
}

TEST_F(weapontest, an_empty_weapon_switches_to_the_next_with_ammunition)
{
    arm(gunrocket, 0);
    me->ammo[gunchaingun] = 5;
    cl->weapons.fireweapon(me, fvec3(600, 500, 600));
    EXPECT_TRUE(queued(msgfireshot).empty());
    auto switched = queued(msgweaponswitch);
    ASSERT_EQ(switched.size(), 1u);
    EXPECT_EQ(switched[0].ints[0], gunchaingun);
    EXPECT_EQ(me->selectedweapon, gunchaingun);
    EXPECT_EQ(me->weaponwait, 600);
    EXPECT_EQ(me->lastattackweapon, -1);
    EXPECT_TRUE(hooked().heard(15));
}

TEST_F(weapontest, rockets_fly_at_their_speed_and_never_past_the_destination)
{
    cl->activemode = modeffa;
    arm(gunrocket);
    cl->weapons.fireweapon(me, fvec3(1000, 500, 600));
    ASSERT_EQ(cl->weapons.missiles.length(), 1);
    EXPECT_FLOAT_EQ(cl->weapons.missiles[0].speed, 320);
    frames(1, 100);
    ASSERT_EQ(cl->weapons.missiles.length(), 1);
    EXPECT_NEAR(cl->weapons.missiles[0].pos.x, 532, 0.01f);
    // a destination 20 units ahead is reached, not passed, then the rocket explodes there
    cl->weapons.clear();
    cl->clientcom.sendqueue.clear();
    arm(gunrocket);
    cl->weapons.fireweapon(me, fvec3(520, 500, 600));
    frames(1, 100);
    ASSERT_EQ(cl->weapons.missiles.length(), 1);
    EXPECT_NEAR(cl->weapons.missiles[0].pos.x, 520, 0.01f);
    frames(1, 100);
    EXPECT_EQ(cl->weapons.missiles.length(), 0);
    auto blasts = queued(msgdetonation);
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_EQ(blasts[0].ints[1], gunrocket);
    EXPECT_EQ(hooked().explosions, 1);
}

TEST_F(weapontest, blast_damage_falls_with_distance_and_spares_the_rocket_owner)
{
    cl->activemode = modesp;
    fpsactor *t = body(1, fvec3(700, 500, 600));
    // the blast centre 30 units from the middle of the body: half damage
    fvec3 middle = t->pos;
    middle.z += (t->headroom - t->eyelevel) / 2;
    struct
    {
        fpsactor *target;
        float distance;
        int gun;
        int damage;
    } cases[] = {
        { t, 30, gunrocket, 50 },   { t, 0, gunrocket, 100 },
        { t, 40, gunrocket, 0 },    { me, 0, gunrocket, 50 }, // the owner's own rocket: half
        { me, 0, gungrenade, 100 },                           // the owner's own grenade: full
    };
    for(auto &c : cases)
    {
        fpsactor *d = c.target;
        d->health = d->maxhealth = 1000;
        d->armour = 0;
        fvec3 centre = d->pos;
        centre.z += (d->headroom - d->eyelevel) / 2;
        centre.x -= c.distance;
        cl->weapons.detonateshot(true, me, centre, nullptr, 100, c.gun);
        EXPECT_EQ(1000 - d->health, c.damage) << c.distance << " " << c.gun;
    }
    // a remote player's explosion deals nothing
    t->health = 1000;
    cl->weapons.detonateshot(false, t, middle, nullptr, 100, gunrocket);
    EXPECT_EQ(t->health, 1000);
}

TEST_F(weapontest, single_player_armour_absorbs_by_kind)
{
    cl->activemode = modesp;
    fpsactor *t = body(1, fvec3(700, 500, 600));
    struct
    {
        int kind, armour, damage, health, left;
    } cases[] = {
        { armouryellow, 100, 40, 70, 70 }, // 75 % absorbed
        { armourblue, 100, 40, 70, 90 },   // 25 %
        { armouryellow, 10, 40, 70, 0 },   // absorbs only what is left
    };
    for(auto &c : cases)
    {
        t->health = 100;
        t->armourkind = c.kind;
        t->armour = c.armour;
        cl->weapons.dealhit(c.damage, t, me, fvec3(1, 0, 0), gunrifle, 1);
        EXPECT_EQ(t->armour, c.left);
        EXPECT_EQ(t->health, 100 - (c.damage - (c.armour - c.left)));
    }
    // a rocket that hits its own shooter pushes five times as hard as a bullet would
    me->velocity = fvec3();
    me->health = 1000;
    cl->weapons.dealhit(10, me, me, fvec3(1, 0, 0), gunrocket, 0);
    EXPECT_FLOAT_EQ(me->velocity.x, 5 * 10 * 80 / 100);
}

TEST_F(weapontest, grenades_explode_within_their_fuse)
{
    cl->activemode = modeffa;
    // thrown straight up into open air: it is still in flight when the fuse runs out
    arm(gungrenade);
    cl->weapons.fireweapon(me, fvec3(500, 500, 1000));
    ASSERT_EQ(cl->weapons.bouncers.length(), 1);
    resetphysicsclock();
    gametime = 0;
    frames(19, 100);
    ASSERT_EQ(cl->weapons.bouncers.length(), 1);
    EXPECT_TRUE(queued(msgdetonation).empty());
    frames(2, 100);
    auto blasts = queued(msgdetonation);
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_EQ(blasts[0].ints[1], gungrenade);
    // what is left are the explosion's debris
    for(bouncebody *b : cl->weapons.bouncers) EXPECT_EQ(b->kind, bouncedebris);
}

TEST_F(weapontest, gibs_and_debris_counts)
{
    cl->activemode = modesp;
    struct
    {
        int health;
        int gibs;
    } cases[] = { { -24, 1 }, { -1000, 41 }, { -5000, 41 }, { 0, 0 }, { INT_MIN, 41 } };
    for(auto &c : cases)
    {
        cl->weapons.clear();
        fpsactor *t = body(1, fvec3(700, 500, 600));
        t->health = c.health;
        cl->reportkill(t, me);
        EXPECT_EQ(cl->weapons.bouncers.length(), c.gibs) << c.health;
        for(bouncebody *b : cl->weapons.bouncers) EXPECT_EQ(b->kind, bouncegib);
    }
    // debris of a barrel at the smallest setting, and of an explosion
    cl->weapons.clear();
    cl->weapons.maxbarreldebris = 5;
    cl->weapons.detonateshot(false, me, fvec3(800, 500, 600), nullptr, 120, gunbarrel);
    EXPECT_EQ(cl->weapons.bouncers.length(), 5);
    for(int i = 0; i < 20; i++)
    {
        cl->weapons.clear();
        cl->weapons.maxdebris = 10;
        cl->weapons.detonateshot(false, me, fvec3(800, 500, 600), nullptr, 120, gunrocket);
        EXPECT_GE(cl->weapons.bouncers.length(), 5);
        EXPECT_LE(cl->weapons.bouncers.length(), 9);
    }
    // a gib lives at most its lifetime, stepped in slices
    cl->weapons.clear();
    cl->weapons.tossbouncebody(fvec3(800, 500, 900), me, bouncegib, nullptr);
    ASSERT_EQ(cl->weapons.bouncers.length(), 1);
    cl->weapons.bouncers[0]->lifetime = 1000;
    cl->weapons.updatebouncers(975);
    EXPECT_EQ(cl->weapons.bouncers.length(), 1);
    cl->weapons.updatebouncers(75);
    EXPECT_EQ(cl->weapons.bouncers.length(), 0);
}
