// The object world's records: stat effects, the stack, containment, deletion, destruction, the reset.
#include "tests/rpg/game/rpgtesting.h"
#include <climits>
#include <cmath>

namespace
{
struct effectcase
{
    int divisor, multiplier, value, expected;
};

TEST(stateffect, curvesandundefinedinputs)
{
    const effectcase cases[] = {
        { 10, 50, 0, 100 },
        { 10, 50, 9, 100 },
        { 10, 50, 10, 134 },
        { 10, 50, 20, 154 },
        { 10, 50, 100, 219 },
        { 10, 50, -5, 100 },
        { 10, 100, 1000, 561 },
        { 0, 50, 100, 100 },              // no curve defined yet: no division by zero
        { 10, 50, -100, 100 },            // q + 1 = -9: no logarithm of a negative number
        { 10, 50, -10, 100 },             // q + 1 = 0
        { 1, INT_MAX, INT_MAX, INT_MAX }, // m * l far beyond the int range saturates
        { 1, INT_MIN, INT_MAX, INT_MIN + 100 },
        { -1, 50, INT_MIN, 100 + int(50 * log(2147483648.0)) }, // INT_MIN / -1 does not overflow
    };
    for(const effectcase &c : cases)
    {
        statcurves[maxhp] = { c.divisor, c.multiplier };
        EXPECT_EQ(stateffect(maxhp, c.value), c.expected) << c.divisor << " " << c.multiplier << " " << c.value;
    }
    statcurves[maxhp] = { 0, 0 };
    EXPECT_EQ(stateffect(-1, 5), 100);
    EXPECT_EQ(stateffect(rpgstatcount, 5), 100);
}

TEST_F(rpgtest, stackpushesandreset)
{
    EXPECT_TRUE(stackisplayer());
    rpgobj *a = set->spawnobject("a"), *b = set->spawnobject("b"), *c = set->spawnobject("c");
    EXPECT_EQ(set->stackat(0), c);
    EXPECT_EQ(set->stackat(1), b);
    EXPECT_EQ(set->stackat(2), a);
    for(int i = 3; i < 10; i++) EXPECT_EQ(set->stackat(i), set->playerobj) << i;
    EXPECT_EQ(set->objstack.length(), 10);
    // ten more pushes drop the three off the bottom
    for(int i = 0; i < 10; i++) set->pushobj(set->playerobj);
    EXPECT_TRUE(stackisplayer());
    set->pushobj(nullptr);
    EXPECT_TRUE(stackisplayer());
}

TEST_F(rpgtest, internedtextsareshared)
{
    const char *a = set->internname("shield");
    std::string copy = "shield";
    EXPECT_EQ(set->internname(copy.c_str()), a);
    EXPECT_NE(set->internname("shields"), a);
    EXPECT_STREQ(a, "shield");
}

TEST_F(rpgtest, containmentsumsthestatsofcountedcontents)
{
    rpgobj *h = set->spawnobject("holder"), *x = set->spawnobject("x"), *y = set->spawnobject("y"), *z = set->spawnobject("z");
    h->statvalue[melee] = 99;
    x->statvalue[melee] = 3;
    x->statvalue[statc] = 1;
    y->statvalue[melee] = 4;
    z->statvalue[melee] = 1000;
    struct step
    {
        rpgobj *o;
        int flags;
        bool in;
        int melee, statc;
    };
    const step steps[] = {
        { x, containstats, true, 3, 1 }, // the sum replaces the holder's own 99
        { y, containstats | containloot, true, 7, 1 },
        { z, containloot, true, 7, 1 }, // without bit 1 it never counts
        { z, 0, false, 7, 1 },
        { x, 0, false, 4, 0 },
        { y, 0, false, 0, 0 }, // the last counted content leaves: all 0
    };
    for(const step &s : steps)
    {
        if(s.in) set->containin(s.o, h, s.flags);
        else set->detachfromholder(s.o);
        EXPECT_EQ(h->statvalue[melee], s.melee) << s.o->objname << (s.in ? " in" : " out");
        EXPECT_EQ(h->statvalue[statc], s.statc);
        EXPECT_EQ(s.o->holder, s.in ? h : nullptr);
    }
    EXPECT_EQ(h->contents, nullptr);
    // the chain is newest first
    set->containin(x, h, 1);
    set->containin(y, h, 1);
    EXPECT_EQ(h->contents, y);
    EXPECT_EQ(y->nextsibling, x);
    EXPECT_TRUE(rpgobjset::isinside(x, h));
    EXPECT_FALSE(rpgobjset::isinside(h, x));
}

TEST_F(rpgtest, destroyingaholderfreesitstreeandclearsreferences)
{
    rpgobj *bag = placed("bag", 600, 512);
    rpgobj *inner = set->spawnobject("inner"), *deep = set->spawnobject("deep"), *side = set->spawnobject("side");
    set->containin(inner, bag, 1);
    set->containin(side, bag, 0);
    set->containin(deep, inner, 1);
    inner->chatchoices = new chatchoice;
    inner->chatchoices->next = new chatchoice;
    set->pointedobj = bag;
    set->usingobj = deep;
    int before = set->deletions;
    set->destroyobject(bag);
    // the whole tree went (ASan reports anything left), and nothing refers to it
    EXPECT_EQ(set->deletions - before, 4);
    EXPECT_EQ(set->pointedobj, nullptr);
    EXPECT_EQ(set->usingobj, nullptr);
    EXPECT_TRUE(set->worldobjs.empty());
    EXPECT_TRUE(set->spawned.empty());
    EXPECT_TRUE(stackisplayer());
    // the player's object is never destroyed
    rpgobj *p = set->playerobj;
    set->destroyobject(p);
    EXPECT_EQ(set->playerobj, p);
}

TEST_F(rpgtest, freeingabodypointsitshuntersattheplayer)
{
    rpgobj *a = placed("a", 600, 512), *b = placed("b", 700, 512);
    b->body->target = a->body;
    playerbody->target = a->body;
    set->destroyobject(a);
    EXPECT_EQ(b->body->target, playerbody);
    EXPECT_EQ(playerbody->target, playerbody);
}

TEST_F(rpgtest, resetkeepsquestsandcurves)
{
    definealias("spawn_player", duplicatetext("r_gold 7"));
    statcurves[magic] = { 3, 4 };
    eval("r_spawn giver; r_say hello; r_quest ask [r_gold 1]");
    ASSERT_NE(set->questlist, nullptr);
    placed("x", 600, 512);
    rpgobj *loosething = set->spawnobject("never placed");
    (void)loosething;
    rpgobj *oldplayer = set->playerobj;
    seam.lastgametime = 42000;
    set->resetobjectworld();
    EXPECT_NE(set->questlist, nullptr);
    EXPECT_STREQ(set->questlist->questgiver, "giver");
    EXPECT_STREQ(set->questlist->questtext, "hello");
    EXPECT_EQ(statcurves[magic].divisor, 3);
    EXPECT_TRUE(set->worldobjs.empty());
    // the objects r_spawn made that never got a holder or a place went with the reset
    EXPECT_TRUE(set->spawned.empty());
    EXPECT_TRUE(stackisplayer());
    EXPECT_NE(set->playerobj, nullptr);
    (void)oldplayer;
    EXPECT_EQ(playerbody->owner, set->playerobj);
    EXPECT_EQ(set->playerobj->body, playerbody);
    EXPECT_STREQ(set->playerobj->objname, "player");
    EXPECT_EQ(set->playerobj->gold, 7);          // spawn_player ran on the new player
    EXPECT_EQ(set->playerobj->lastregen, 42000); // made at the current game time
    definealias("spawn_player", duplicatetext(""));
}

TEST_F(rpgtest, spawnscriptnameislookedupnotparsed)
{
    clearconsolelines();
    definealias("ranwrongly", duplicatetext("0"));
    eval("r_spawn [x;ranwrongly = 1]");
    EXPECT_STREQ(aliasvalue("ranwrongly"), "0");
    EXPECT_EQ(linesmatching("unknown command: spawn_x;ranwrongly = 1"), 1);
    EXPECT_EQ(consolelines.length(), 1);
    // an alias of exactly that name runs
    definealias("spawn_a;b", duplicatetext("r_gold 5"));
    eval("r_spawn [a;b]");
    EXPECT_EQ(set->current()->gold, 5);
    definealias("spawn_a;b", duplicatetext(""));
}
} // namespace
