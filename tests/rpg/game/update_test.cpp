// tickobjects on the flat ground world: noticing, hunting, facing, chasing, projectiles, windows,
// pointing and regeneration.
#include "tests/rpg/game/rpgtesting.h"

namespace
{
struct updatetest : rpgtest
{
    // one frame of frame ms at the seam's game time, which then advances
    void frame(int ms = 10)
    {
        stepphysicsclock();
        set->tickobjects(ms);
        seam.lastgametime += ms;
    }
};

TEST_F(updatetest, hostilenoticestheplayernearerthan64)
{
    rpgobj *near = placed("near", 512 + 63, 512, 2), *far = placed("far", 512, 512 + 64, 2);
    frame();
    EXPECT_EQ(near->body->aistate, aihunt);
    EXPECT_EQ(near->body->target, playerbody);
    EXPECT_EQ(near->body->forwardmove, 1);
    EXPECT_EQ(near->body->aitimer, 10000 + 200);
    EXPECT_NE(far->body->aistate, aihunt);
}

TEST_F(updatetest, peacefulfacestheplayerandstands)
{
    rpgobj *o = placed("monk", 512 + 30, 512, 1);
    for(int i = 0; i < 20; i++)
    {
        frame();
        EXPECT_EQ(o->body->aistate, aiidle);
        EXPECT_EQ(o->body->forwardmove, 0);
    }
    EXPECT_FLOAT_EQ(o->body->aimyaw, 270); // the player lies toward -x
    EXPECT_EQ(o->body->aitimer, seam.lastgametime - 10 + 500);
    EXPECT_TRUE(rpgrec.calls.empty()); // never strikes unless hurt
}

TEST_F(updatetest, chaseendsbeyond256)
{
    rpgobj *o = placed("wolf", 512 + 300, 512, 2);
    o->body->aistate = aihunt;
    frame();
    EXPECT_EQ(o->body->aistate, aiwander); // the chase is given up
    EXPECT_EQ(o->body->forwardmove, 1);
    EXPECT_EQ(o->body->aitimer, 10000 + 1000);
    // away from home it heads back there
    rpgobj *h = placed("homesick", 512 + 300, 512 + 200, 2);
    h->body->homepos = fvec3(512 + 300, 512 + 400, groundeye);
    h->body->aistate = aihunt;
    frame();
    EXPECT_EQ(h->body->aistate, aiwander);
    EXPECT_FLOAT_EQ(h->body->aimyaw, 180); // toward +y
    EXPECT_EQ(h->body->turnrate, 200);
}

TEST_F(updatetest, huntingstrikeswithitsweaponwithinrange)
{
    rpgobj *o = placed("archer", 512 + 100, 512, 2);
    rpgobj *bow = set->spawnobject("bow");
    bow->usetype = 3;
    bow->maxrange = 150;
    set->containin(bow, o, containstats);
    o->body->aistate = aihunt;
    frame();
    ASSERT_EQ(rpgrec.calls.size(), 1u);
    EXPECT_EQ(rpgrec.calls[0].what, "strike");
    EXPECT_EQ(rpgrec.calls[0].a, o);
    EXPECT_EQ(rpgrec.calls[0].b, bow);
    EXPECT_EQ(o->body->aistate, aihunt);
    EXPECT_EQ(o->body->aitimer, 10000 + 100);
    // without a weapon in reach it strikes with itself, and only when its reach is long enough
    bow->maxrange = 50;
    seam.lastgametime += 200;
    frame();
    EXPECT_EQ(rpgrec.calls.size(), 1u);
}

TEST_F(updatetest, hurtobjecthuntsandablockedonesevades)
{
    rpgobj *o = placed("deer", 800, 800, 1);
    o->hp = 50;
    frame();
    EXPECT_EQ(o->body->aistate, aihunt);
    rpgobj *b = placed("boar", 200, 200, 1);
    b->body->wasblocked = 1;
    frame();
    EXPECT_EQ(b->body->aistate, aievade);
    EXPECT_EQ(b->body->aitimer, seam.lastgametime - 10 + 1000);
}

// a flying projectile of a shooter far away, at p heading +x with range r
rpgobj *shooting(updatetest &t, rpgobj *item, fvec3 p, float range)
{
    rpgobj *s = t.placed("shooter", 100, 100, 1);
    s->body->lifestate = bodydead; // keeps the shooter from deciding anything
    s->body->projectileflying = true;
    s->body->projectileitem = item;
    s->body->projectilepos = p;
    s->body->projectiledir = fvec3(1, 0, 0);
    s->body->projectilerange = range;
    return s;
}

TEST_F(updatetest, projectilerangeexactlyzeroflieson)
{
    rpgobj *item = set->spawnobject("arrow");
    rpgobj *s = shooting(*this, item, fvec3(300, 300, groundeye), 2);
    frame(); // 10 ms: 2 units, range exactly 0
    EXPECT_TRUE(s->body->projectileflying);
    EXPECT_FLOAT_EQ(s->body->projectilepos.x, 302);
    frame();
    EXPECT_FALSE(s->body->projectileflying);
    EXPECT_FLOAT_EQ(s->body->projectilepos.x, 302);
}

TEST_F(updatetest, oneprojectilestephitstwoobjectsinorder)
{
    rpgobj *item = set->spawnobject("bolt");
    item->usescript = set->internname("r_swap; r_get_t (r_get_name); r_hp 55; r_swap");
    rpgobj *s = shooting(*this, item, fvec3(300, 300, groundeye), 100);
    rpgobj *a = placed("first", 301, 300), *b = placed("second", 302, 300);
    testing::internal::CaptureStdout();
    frame();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Hello rpg first Hello rpg second ");
    EXPECT_EQ(a->hp, 55);
    EXPECT_EQ(b->hp, 55);
    EXPECT_FALSE(s->body->projectileflying);
    EXPECT_EQ(set->stackat(0), item); // the last hit's stack: item, target, shooter
    EXPECT_EQ(set->stackat(2), s);
}

TEST_F(updatetest, hitthatusesuptheitemendsthescan)
{
    rpgobj *item = set->spawnobject("dart");
    item->useamount = 1;
    item->usescript = set->internname("r_swap; r_hp 55; r_swap");
    rpgobj *s = shooting(*this, item, fvec3(300, 300, groundeye), 100);
    rpgobj *a = placed("first", 301, 300), *b = placed("second", 302, 300);
    frame();
    EXPECT_EQ(a->hp, 55);
    EXPECT_EQ(b->hp, 100); // the destroyed dart is not applied again
    EXPECT_EQ(s->body->projectileitem, nullptr);
    EXPECT_TRUE(stackisplayer());
}

TEST_F(updatetest, hitthatdestroysanotherobjectendsthescan)
{
    // the bolt makes its first victim use itself up: a listed object goes in the middle of the scan
    rpgobj *item = set->spawnobject("bolt");
    item->usescript = set->internname("r_swap; r_use; r_swap");
    rpgobj *s = shooting(*this, item, fvec3(300, 300, groundeye), 100);
    rpgobj *a = placed("first", 301, 300), *b = placed("second", 302, 300);
    a->useamount = 1;
    a->usescript = set->internname("");
    b->useamount = 1;
    b->usescript = set->internname("");
    frame();
    ASSERT_EQ(set->worldobjs.length(), 2);
    EXPECT_EQ(set->worldobjs[0], s);
    EXPECT_EQ(set->worldobjs[1], b); // not hit after the scan ended
    EXPECT_EQ(b->useamount, 1);
    EXPECT_EQ(s->body->projectileitem, item);
    EXPECT_FALSE(s->body->projectileflying);
}

TEST_F(updatetest, hitthatdestroystheshooteritselfleavesthewalkvalid)
{
    // a shooter without a weapon fires itself; its last use destroys it in the middle of the walk
    rpgobj *before = placed("before", 900, 900, 1);
    rpgobj *s = placed("shooter", 100, 100, 1);
    s->useamount = 1;
    s->usescript = set->internname("r_swap; r_gold 1; r_swap");
    s->body->lifestate = bodydead;
    s->body->projectileflying = true;
    s->body->projectileitem = s;
    s->body->projectilepos = fvec3(300, 300, groundeye);
    s->body->projectiledir = fvec3(1, 0, 0);
    s->body->projectilerange = 100;
    rpgobj *victim = placed("victim", 301, 300);
    rpgobj *after = placed("after", 900, 100, 1);
    after->hp = 10;
    frame();
    ASSERT_EQ(set->worldobjs.length(), 3);
    EXPECT_EQ(set->worldobjs[0], before);
    EXPECT_EQ(set->worldobjs[1], victim);
    EXPECT_EQ(victim->gold, 1);
    EXPECT_EQ(after->body->aistate, aihunt); // the object after the shooter was still updated
}

TEST_F(updatetest, windowsopenandclosebydistance)
{
    rpgobj *thing = placed("thing", 512 + 23, 512), *monk = placed("monk", 512 + 39, 512 + 2, 1);
    rpgobj *brute = placed("brute", 512, 512 + 20, 2);
    brute->body->target = brute->body; // hunts nothing near the player
    frame();
    EXPECT_EQ(thing->windowopened, 5000);
    EXPECT_EQ(monk->windowopened, 5000);
    EXPECT_EQ(brute->windowopened, 0); // a hostile object never opens one
    const struct
    {
        rpgobj *o;
        float x;
        bool open;
    } steps[] = {
        { thing, 512 + 47, true }, { thing, 512 + 49, false }, { thing, 512 + 30, false },
        { monk, 512 + 95, true },  { monk, 512 + 97, false },
    };
    for(const auto &s : steps)
    {
        s.o->body->pos.x = s.x;
        s.o->body->pos.y = 512;
        frame();
        EXPECT_EQ(s.o->windowopened != 0, s.open) << s.o->objname << " at " << s.x - 512;
    }
    // a dead object's window does not reopen
    thing->body->lifestate = bodydead;
    thing->body->pos.x = 512 + 10;
    frame();
    EXPECT_EQ(thing->windowopened, 0);
}

TEST_F(updatetest, earlierofequallynearobjectsispointed)
{
    rpgobj *a = placed("a", 512 + 30, 512), *b = placed("b", 512 + 30, 512), *c = placed("c", 512 + 20, 512 + 20);
    (void)c;
    frame();
    EXPECT_EQ(set->pointedobj, a);
    placed("nearer", 512 + 20, 512);
    frame();
    EXPECT_STREQ(set->pointedobj->objname, "nearer");
    (void)b;
    // nothing within 50 on the line
    set->destroyobject(set->pointedobj);
    a->body->pos.x = b->body->pos.x = 512 + 60;
    frame();
    EXPECT_EQ(set->pointedobj, nullptr);
}

TEST_F(updatetest, regenerationoncepersecond)
{
    rpgobj *o = placed("healer", 900, 900, 1);
    o->hp = 50;
    o->mana = 10;
    o->lastregen = seam.lastgametime;
    for(int t = 0; t < 3000; t += 100) frame(100);
    // 2 hp and 3 mana per second with all effects at 100; > 1000 ms: steps at 1100, 2100
    EXPECT_EQ(o->hp, 54);
    EXPECT_EQ(o->mana, 16);
    // caps at the effects of maxhp and maxmana
    o->hp = 99;
    o->mana = 99;
    seam.lastgametime += 2000;
    frame();
    EXPECT_EQ(o->hp, 100);
    EXPECT_EQ(o->mana, 100);
}

TEST_F(updatetest, laggingobjectcatchesuponesteperframe)
{
    rpgobj *o = placed("sleeper", 900, 900, 1);
    o->mana = 0;
    o->lastregen = seam.lastgametime - 5000;
    for(int i = 1; i <= 5; i++)
    {
        set->tickobjects(0);
        EXPECT_EQ(o->mana, 3 * (i < 4 ? i : 4)) << i;
    }
}

TEST_F(updatetest, freshobjectdoesnotregenerateatonce)
{
    seam.lastgametime = 50000;
    rpgobj *dead = placed("dead", 900, 900);
    rpgobj *loot = set->spawnobject("loot");
    set->containin(loot, dead, containloot);
    set->scatterloot(dead);
    ASSERT_NE(loot->body, nullptr);
    loot->ai = 1;
    loot->mana = 0;
    frame();
    EXPECT_EQ(loot->mana, 0);
    // nor does an r_spawn object, nor the player
    EXPECT_EQ(set->spawnobject("new")->lastregen, 50010);
    EXPECT_EQ(set->playerobj->lastregen, 10000);
}
} // namespace
