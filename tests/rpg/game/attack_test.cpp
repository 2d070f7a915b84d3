// Strikes and item use with the world's own routines: the attack rate, close combat's reach, arc and
// skipping rules, the ray's nearest hit, projectiles and self spells, mana and the use sound.
#include "tests/rpg/game/rpgtesting.h"
#include "tests/support/servicefake.h"

namespace
{
std::vector<int> sounds;

// every application is recorded, then done for real
void recordedapply(rpgobjset &set, rpgobj *item, rpgobj *target, rpgbody *user, bool manacheck)
{
    rpgrec.calls.push_back({ "apply", item, target, manacheck ? 1 : 0 });
    applyitem(set, item, target, user, manacheck);
}

struct attacktest : rpgtest
{
    rpgobj *weapon = nullptr;
    void SetUp() override
    {
        rpgtest::SetUp();
        seam.strikewithitem = strikewithitem;
        seam.applyitem = recordedapply;
        sounds.clear();
        fakeservices().on.emitsound = [](int n, const fvec3 *) { sounds.push_back(n); };
        weapon = set->spawnobject("weapon");
        set->containin(weapon, set->playerobj, containstats);
        set->resetobjstack();
        weapon->usescript = set->internname("r_pop; r_attra (+ (r_get_attra) 1)");
        playerbody->yaw = 90; // facing +x
        set->playerobj->ai = 1;
    }
    void closeweapon(int range, int angle)
    {
        weapon->usetype = 1;
        weapon->damage = 5;
        weapon->maxrange = range;
        weapon->maxangle = angle;
    }
    // a strike of the player at game time now
    void strike(int now, const fvec3 &aim = fvec3(600, 512, groundeye))
    {
        seam.lastgametime = now;
        seam.strikewithitem(*set, playerbody, aim, weapon);
    }
    std::vector<rpgobj *> hit() const
    {
        std::vector<rpgobj *> v;
        for(const rpgcall &c : rpgrec.calls)
            if(c.what == "apply") v.push_back(c.b);
        return v;
    }
};

TEST_F(attacktest, attackrate)
{
    closeweapon(20, 45);
    weapon->attackrate = 500;
    rpgobj *orc = placed("orc", 512 + 12, 512, 2);
    playerbody->lastaction = 0;
    const struct
    {
        int now;
        bool acts;
    } cases[] = { { 1000, true }, { 1400, false }, { 1500, true }, { 1999, false }, { 2000, true } };
    for(const auto &c : cases)
    {
        rpgrec.calls.clear();
        strike(c.now);
        EXPECT_EQ(hit().size(), c.acts ? 1u : 0u) << c.now;
    }
    EXPECT_EQ(orc->attra, 3);
    EXPECT_EQ(playerbody->lastaction, 2000);
    // an attempt that passes the wait restarts it even when the weapon cannot strike
    weapon->damage = 0;
    strike(2600);
    EXPECT_EQ(playerbody->lastaction, 2600);
    weapon->usetype = 7;
    weapon->damage = 5;
    strike(3200);
    EXPECT_EQ(playerbody->lastaction, 3200);
    EXPECT_EQ(orc->attra, 3);
}

TEST_F(attacktest, closecombatreachandskips)
{
    closeweapon(20, 45);
    rpgobj *victim = placed("victim", 512 + 15, 512, 2);
    struct closecase
    {
        const char *name;
        float x, y, z;
        int ai;
        bool dead;
        bool hits;
    };
    const closecase cases[] = {
        { "in reach", 512 + 15, 512 + 3, groundeye, 2, false, true },
        { "reach plus radius", 512 + 24, 512, groundeye, 2, false, true }, // 20 + 4.1 from the centre
        { "too far", 512 + 26, 512, groundeye, 2, false, false },
        { "behind", 512 - 15, 512, groundeye, 2, false, false },
        { "outside the arc", 512 + 8, 512 + 14, groundeye, 2, false, false },
        { "a thing", 512 + 12, 512, groundeye, 0, false, false },
        { "same ai as the striker", 512 + 12, 512 - 2, groundeye, 1, false, false },
        { "dead", 512 + 12, 512 + 2, groundeye, 2, true, false },
        { "above", 512 + 12, 512, groundeye + 16, 2, false, false },
        { "feet just below the top", 512 + 12, 512, groundeye + 14.9f, 2, false, true },
    };
    std::vector<rpgobj *> objs;
    for(const closecase &c : cases)
    {
        rpgobj *o = placed(c.name, c.x, c.y, c.ai);
        o->body->pos.z = c.z;
        if(c.dead) o->body->lifestate = bodydead;
        objs.push_back(o);
    }
    strike(20000);
    std::vector<rpgobj *> h = hit();
    EXPECT_NE(std::find(h.begin(), h.end(), victim), h.end());
    for(size_t i = 0; i < objs.size(); i++)
        EXPECT_EQ(std::find(h.begin(), h.end(), objs[i]) != h.end(), cases[i].hits) << cases[i].name;
    // every hit is applied with the mana check
    for(const rpgcall &c : rpgrec.calls) EXPECT_EQ(c.n, 1);
}

TEST_F(attacktest, hostilestrikerskipsitskindexceptitstarget)
{
    rpgobj *orc = placed("orc", 600, 512, 2), *other = placed("other", 612, 512, 2), *wolf = placed("wolf", 612, 514, 2);
    rpgobj *club = set->spawnobject("club");
    club->usetype = 1;
    club->damage = 3;
    club->maxrange = 20;
    club->maxangle = 90;
    club->usescript = set->internname("r_pop; r_attra 1");
    orc->body->yaw = 90;
    // the player stands in reach too, with an ai of his own
    playerbody->pos = fvec3(610, 510, groundeye);
    orc->body->target = wolf->body;
    seam.lastgametime = 30000;
    strikewithitem(*set, orc->body, fvec3(700, 512, groundeye), club);
    EXPECT_EQ(other->attra, 0);
    EXPECT_EQ(wolf->attra, 1);
    EXPECT_EQ(set->playerobj->attra, 1);
    EXPECT_EQ(orc->attra, 0);
    // the player with ai 0 is a still thing to it
    set->playerobj->ai = 0;
    set->playerobj->attra = 0;
    seam.lastgametime += 1000;
    strikewithitem(*set, orc->body, fvec3(700, 512, groundeye), club);
    EXPECT_EQ(set->playerobj->attra, 0);
}

TEST_F(attacktest, closecombatpaysperhitandstopswhentheweaponisusedup)
{
    closeweapon(30, 90);
    weapon->manacost = 4;
    weapon->usesound = 7;
    set->playerobj->mana = 10;
    rpgobj *a = placed("a", 512 + 10, 512, 2), *b = placed("b", 512 + 14, 512 + 4, 2), *c = placed("c", 512 + 18, 512 - 4, 2);
    strike(40000);
    // two hits paid, the third refused for lack of mana
    EXPECT_EQ(a->attra + b->attra + c->attra, 2);
    EXPECT_EQ(set->playerobj->mana, 2);
    EXPECT_EQ(linesmatching("not enough mana"), 1);
    EXPECT_EQ(sounds, (std::vector<int>{ 7, 7, 7 })); // at the strike, then at each paid use
    // a weapon with one use left hits once and is gone (a freed weapon would fault under ASan)
    weapon->manacost = 0;
    weapon->useamount = 1;
    rpgrec.calls.clear();
    strike(50000);
    EXPECT_EQ(hit().size(), 1u);
    EXPECT_EQ(set->playerobj->contents, nullptr);
    EXPECT_TRUE(stackisplayer());
}

TEST_F(attacktest, rayhitsthenearer)
{
    weapon->usetype = 2;
    weapon->damage = 5;
    weapon->maxrange = 1000;
    rpgobj *far = placed("far", 600, 512, 2), *near = placed("near", 560, 512, 0), *aside = placed("aside", 550, 540, 2);
    strike(1000, fvec3(700, 512, groundeye));
    EXPECT_EQ(hit(), std::vector<rpgobj *>{ near }); // things too
    EXPECT_EQ(rpgrec.bursts, std::vector<int>{ 200 });
    // dead ones are passed through; the range counts from the striker
    near->body->lifestate = bodydead;
    rpgrec.calls.clear();
    strike(2000, fvec3(700, 512, groundeye));
    EXPECT_EQ(hit(), std::vector<rpgobj *>{ far });
    weapon->maxrange = 88;
    rpgrec.calls.clear();
    strike(3000, fvec3(700, 512, groundeye));
    EXPECT_TRUE(hit().empty());
    (void)aside;
}

TEST_F(attacktest, projectilesandselfspells)
{
    weapon->usetype = 3;
    weapon->maxrange = 100;
    weapon->manacost = 6;
    weapon->usesound = 3;
    set->playerobj->mana = 10;
    strike(1000, fvec3(512 + 300, 512, groundeye));
    EXPECT_TRUE(playerbody->projectileflying);
    EXPECT_EQ(playerbody->projectileitem, weapon);
    EXPECT_FLOAT_EQ(playerbody->projectilerange, 100);
    EXPECT_FLOAT_EQ(playerbody->projectiledir.x, 1);
    EXPECT_EQ(set->playerobj->mana, 4);
    EXPECT_EQ(sounds, std::vector<int>{ 3 });
    // one in flight at a time; the wait still restarts
    strike(2000);
    EXPECT_EQ(set->playerobj->mana, 4);
    EXPECT_EQ(playerbody->lastaction, 2000);
    // too little mana: only the player is told
    playerbody->projectileflying = false;
    strike(3000);
    EXPECT_FALSE(playerbody->projectileflying);
    EXPECT_EQ(linesmatching("not enough mana"), 1);
    rpgobj *mage = placed("mage", 700, 700, 2);
    mage->mana = 0;
    seam.lastgametime = 4000;
    strikewithitem(*set, mage->body, playerbody->pos, weapon);
    EXPECT_FALSE(mage->body->projectileflying);
    EXPECT_EQ(linesmatching("not enough mana"), 1);
    // a short aim: the range is the distance to it
    set->playerobj->mana = 10;
    strike(5000, fvec3(512 + 30, 512, groundeye));
    EXPECT_FLOAT_EQ(playerbody->projectilerange, 30);

    // a self spell pays and works on its user
    playerbody->projectileflying = false;
    weapon->maxrange = 0;
    set->playerobj->mana = 10;
    rpgrec.calls.clear();
    strike(6000);
    ASSERT_EQ(rpgrec.calls.size(), 1u);
    EXPECT_EQ(rpgrec.calls[0].b, set->playerobj);
    EXPECT_EQ(set->playerobj->mana, 4);
    EXPECT_EQ(set->playerobj->attra, 1);
    EXPECT_FALSE(playerbody->projectileflying);
}

TEST_F(attacktest, applyingitems)
{
    rpgobj *potion = set->spawnobject("potion");
    set->containin(potion, set->playerobj, containstats);
    set->usingobj = potion;
    potion->useamount = 2;
    potion->manacost = 3;
    potion->usesound = 9;
    potion->usescript = set->internname("r_pop; r_hp (+ (r_get_hp) 10)");
    set->playerobj->mana = 5;
    const struct
    {
        bool check;
        int mana, hp, uses;
    } steps[] = {
        { true, 2, 10, 1 },  // pays and plays its sound
        { true, 2, 10, 1 },  // too little mana: nothing
        { false, 2, 20, 0 }, // no check: free; the last use destroys it
    };
    for(const auto &s : steps)
    {
        applyitem(*set, potion, set->playerobj, playerbody, s.check);
        EXPECT_EQ(set->playerobj->mana, s.mana);
        EXPECT_EQ(set->playerobj->hp, s.hp);
        if(s.uses) { EXPECT_EQ(potion->useamount, s.uses); }
    }
    EXPECT_EQ(sounds, std::vector<int>{ 9 });
    EXPECT_EQ(set->playerobj->contents, weapon);
    EXPECT_EQ(set->usingobj, nullptr);
    EXPECT_TRUE(stackisplayer());
    // without a use script nothing is paid; an empty one still counts down
    rpgobj *rock = set->spawnobject("rock");
    rock->manacost = 1;
    applyitem(*set, rock, set->playerobj, playerbody, true);
    EXPECT_EQ(set->playerobj->mana, 2);
    rock->usescript = set->internname("");
    rock->useamount = 3;
    applyitem(*set, rock, set->playerobj, playerbody, true);
    EXPECT_EQ(set->playerobj->mana, 1);
    EXPECT_EQ(rock->useamount, 2);
}
} // namespace
