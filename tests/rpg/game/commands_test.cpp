// The r_* commands through the real script engine.
#include "tests/rpg/game/rpgtesting.h"
#include "engine/core/ident.h"

namespace
{
// Defines aliases for the length of one test. The destructor sets each name it was given to empty
// text, and it also runs when a failed ASSERT leaves the test early, so spawn scripts don't reach
// the next test. An earlier value of an alias is not restored.
struct aliasscope
{
    std::vector<std::string> names;
    void set(const char *name, const char *text)
    {
        names.push_back(name);
        definealias(name, duplicatetext(text));
    }
    ~aliasscope()
    {
        for(const std::string &n : names) definealias(n.c_str(), duplicatetext(""));
    }
};

TEST_F(rpgtest, registrationorderandkinds)
{
    const char *first[] = { "r_get_t", "r_melee", "r_get_melee", "r_ranged" };
    // These names are checked for their kind and context too, while those in the first list only
    // have to exist.
    const char *spot[] = { "r_statc",     "r_get_statc", "r_ai",        "r_get_ai",    "r_usesound", "r_get_usesound",
                           "r_def_melee", "r_eff_melee", "r_def_statc", "r_eff_statc", "r_model",    "r_get_name" };
    for(const char *n : first) ASSERT_NE(lookupident(n), nullptr) << n;
    for(const char *n : spot)
    {
        ident *id = lookupident(n);
        ASSERT_NE(id, nullptr) << n;
        EXPECT_EQ(id->kind, identcontextcmd) << n;
        // The context pointer ties a command to the set it works on, here the fixture's own.
        EXPECT_EQ(id->context.pointer, set) << n;
    }
    int count = 0;
    // The lambda captures nothing, so the counter travels through the void pointer. Only context
    // commands with the r_ prefix count; adding or removing one changes the expected total.
    walkidents(
        [](ident &id, void *n)
        {
            if(!strncmp(id.name, "r_", 2) && id.kind == identcontextcmd) (*(int *)n)++;
        },
        &count);
    EXPECT_EQ(count, 117);
    // The text holds one letter per argument: two integers as in "r_def_maxhp 10 50", three
    // strings for r_take's name and two scripts, one integer for the damage.
    EXPECT_STREQ(lookupident("r_def_maxhp")->content.text, "ii");
    EXPECT_STREQ(lookupident("r_take")->content.text, "sss");
    EXPECT_STREQ(lookupident("r_applydamage")->content.text, "i");
}

TEST_F(rpgtest, commandsofadestroyedsetdonothing)
{
    delete set;
    set = nullptr;
    // Even the getter gives empty text here, not "0", since there is no player left to read.
    EXPECT_EQ(eval("r_hp 5; r_spawn x; r_pop; r_applydamage 3; r_get_hp"), "");
    // A new set on the same seam makes the same command names work again, and gives the fixture a
    // live set back.
    set = new rpgobjset(seam);
    EXPECT_EQ(eval("r_hp 5; r_get_hp"), "5");
}

struct scriptcase
{
    const char *script, *expected;
};

TEST_F(rpgtest, fieldcommands)
{
    // The rows run in order on the same player, so later rows read what earlier ones set. The 219
    // agrees with 100 + 50 * ln(1 + 100 / 10) = 219.9, cut to an integer. Setting maxhp leaves hp
    // at 0.
    const scriptcase cases[] = {
        { "r_def_maxhp 10 50; r_maxhp 100; r_eff_maxhp", "219" },
        { "r_get_maxhp", "100" },
        { "r_get_hp", "0" },
        { "r_get_name", "player" },
        { "r_hp 250; r_get_hp", "250" }, // no cap on setting
        { "r_usesound -3; r_get_usesound", "-3" },
        { "r_eff_melee", "100" },              // no curve defined yet
        { "r_statc 0x10; r_get_statc", "16" }, // integer arguments take any base prefix
        { "r_get_t abc", "abc" },
    };
    // r_get_t also prints its argument to standard output, so the capture has to surround the
    // evals.
    testing::internal::CaptureStdout();
    for(const scriptcase &c : cases) EXPECT_EQ(eval(c.script), c.expected) << c.script;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Hello rpg abc "), std::string::npos);
    // each setter wrote its own field
    rpgobj *p = set->playerobj;
    // The field keeps the raw 100; the 219 above is worked out from it and the curve.
    EXPECT_EQ(p->statvalue[maxhp], 100);
    EXPECT_EQ(p->hp, 250);
    EXPECT_EQ(p->usesound, -3);
    EXPECT_EQ(statcurves[maxhp].divisor, 10);
    EXPECT_EQ(statcurves[maxhp].multiplier, 50);
}

TEST_F(rpgtest, everyfamilymemberreachesitsfield)
{
    // Each stat gets a different value, never 0, so a command bound to a neighbour's field or to
    // none at all shows up.
    for(int k = 0; k < rpgstatcount; k++)
    {
        std::string set1 = std::string("r_") + rpgstatnames[k] + " " + std::to_string(k + 1);
        eval(set1.c_str());
        EXPECT_EQ(set->playerobj->statvalue[k], k + 1) << rpgstatnames[k];
        EXPECT_EQ(eval((std::string("r_get_") + rpgstatnames[k]).c_str()), std::to_string(k + 1));
    }
    for(int k = 0; k < rpgattrcount; k++)
    {
        eval((std::string("r_") + rpgattrnames[k] + " " + std::to_string(100 + k)).c_str());
        // Names and member pointers are parallel arrays: entry k of both must mean the same
        // attribute.
        EXPECT_EQ(set->playerobj->*rpgattrfields[k], 100 + k) << rpgattrnames[k];
        EXPECT_EQ(eval((std::string("r_get_") + rpgattrnames[k]).c_str()), std::to_string(100 + k));
    }
}

TEST_F(rpgtest, textsettersshareinternedtexts)
{
    // The brackets make the use script one text argument, so r_hp 1 is stored and not run.
    eval("r_say [well met]; r_model knight; r_action_use [r_hp 1]");
    rpgobj *p = set->playerobj;
    EXPECT_STREQ(p->saytext, "well met");
    EXPECT_STREQ(p->modelname, "knight");
    EXPECT_STREQ(p->usescript, "r_hp 1");
    rpgobj *o = set->spawnobject("other");
    eval("r_say [well met]");
    // This compares pointers, not characters: equal texts set on two objects must be one interned
    // copy. The spawn made the other object current, so the second r_say wrote to it.
    EXPECT_EQ(o->saytext, p->saytext);
}

TEST_F(rpgtest, guardspawnsholdingitssword)
{
    aliasscope a;
    a.set("spawn_sword", "r_melee 5; r_ranged 2");
    // r_spawn puts the new object on top of the stack and runs its spawn_ alias. So the sword lies
    // above the guard when r_contain puts the current object into the one below it, and r_pop then
    // makes the guard current again. Popping before r_contain would leave the sword out of the
    // guard.
    a.set("spawn_guard", "r_melee 50; r_spawn sword; r_contain 3; r_pop");
    eval("r_spawn guard");
    rpgobj *guard = set->current();
    ASSERT_STREQ(guard->objname, "guard");
    rpgobj *sword = guard->contents;
    ASSERT_NE(sword, nullptr);
    EXPECT_STREQ(sword->objname, "sword");
    EXPECT_EQ(sword->containflags, 3);
    EXPECT_EQ(sword->holder, guard);
    EXPECT_EQ(guard->statvalue[melee], 5); // the sum of its counted contents replaced its own
    EXPECT_EQ(guard->statvalue[ranged], 2);
    EXPECT_EQ(set->stackat(9), sword); // r_pop moved the sword to the bottom
    // ten pops in a row give the stack back; a swap exchanges the top two
    std::vector<rpgobj *> before(set->objstack.items, set->objstack.items + 10);
    // A pop moves the top entry to index 9 and the others up by one, so no entry is lost and ten
    // pops are a full turn.
    for(int i = 0; i < 10; i++) eval("r_pop");
    EXPECT_EQ(std::vector<rpgobj *>(set->objstack.items, set->objstack.items + 10), before);
    eval("r_swap");
    EXPECT_EQ(set->stackat(0), before[1]);
    EXPECT_EQ(set->stackat(1), before[0]);
}

TEST_F(rpgtest, containflagsreadasdecimal)
{
    // Reading stops at the first character that is not a digit, so "0x4" gives 0, unlike the
    // integer arguments of r_statc, where 0x10 gives 16.
    const scriptcase cases[] = { { "0x4", "0" }, { "  -6", "-6" }, { "12abc", "12" }, { "abc", "0" }, { "+5", "5" } };
    for(const scriptcase &c : cases)
    {
        // Without the reset the previous row's thing would lie below the new one and become its
        // holder instead of the player.
        set->resetobjstack();
        rpgobj *o = set->spawnobject("thing");
        // The brackets keep leading blanks as part of the argument.
        std::string s = std::string("r_contain [") + c.script + "]";
        eval(s.c_str());
        EXPECT_EQ(std::to_string(o->containflags), c.expected) << c.script;
        EXPECT_EQ(o->holder, set->playerobj);
    }
}

TEST_F(rpgtest, containrefusescycles)
{
    // after a reset the stack holds only the player: he can't hold himself
    eval("r_contain 1");
    EXPECT_EQ(set->playerobj->holder, nullptr);
    EXPECT_EQ(set->playerobj->contents, nullptr);
    // A refusal prints one line naming the command. The lines are not cleared in this test, so the
    // count grows to 2 and 3 below.
    EXPECT_EQ(linesmatching("r_contain"), 1);
    // a bag can't go into the purse it holds
    rpgobj *bag = set->spawnobject("bag");
    rpgobj *purse = set->spawnobject("purse");
    eval("r_contain 1"); // purse into bag
    ASSERT_EQ(purse->holder, bag);
    eval("r_swap"); // bag current, purse below
    eval("r_contain 1");
    EXPECT_EQ(bag->holder, nullptr);
    EXPECT_EQ(linesmatching("r_contain"), 2);
    // a thing standing in the world is not put into an inventory
    rpgobj *w = placed("statue", 700, 512);
    // The statue is pushed last, so it is the current object and the bag below it the would-be
    // holder.
    set->pushobj(bag);
    set->pushobj(w);
    eval("r_contain 1");
    EXPECT_EQ(w->holder, nullptr);
    EXPECT_EQ(linesmatching("r_contain"), 3);
}

TEST_F(rpgtest, dialogueandquests)
{
    rpgobj *giver = set->spawnobject("hermit");
    // The second r_action under the same name adds no choice and leaves the first script in place.
    eval("r_say [bring me a mushroom]; r_action hi [r_gold 1]; r_action hi [r_gold 2]");
    ASSERT_NE(giver->chatchoices, nullptr);
    EXPECT_EQ(giver->chatchoices->next, nullptr);
    EXPECT_STREQ(giver->chatchoices->choicescript, "r_gold 1");
    clearconsolelines();
    // Asking for the same quest twice gives one acceptance line and one entry. The quest takes its
    // text from what the giver says, and its choice goes in front of "hi" in the list.
    eval("r_quest mushroom [r_take mushroom [] []]; r_quest mushroom [r_gold 3]");
    EXPECT_EQ(linesmatching("you have accepted a quest for hermit"), 1);
    ASSERT_NE(set->questlist, nullptr);
    EXPECT_EQ(set->questlist->next, nullptr);
    EXPECT_STREQ(set->questlist->questtext, "bring me a mushroom");
    EXPECT_FALSE(set->questlist->questdone);
    EXPECT_EQ(giver->chatchoices->choicequest, set->questlist);
    EXPECT_STREQ(giver->chatchoices->choicetext, "mushroom");
}

TEST_F(rpgtest, takeandgive)
{
    rpgobj *first = set->spawnobject("mushroom");
    eval("r_contain 1");
    // Without this the second mushroom would go into the first one, which is still on top of the
    // stack.
    set->resetobjstack();
    rpgobj *second = set->spawnobject("mushroom");
    eval("r_contain 1");
    ASSERT_EQ(set->playerobj->contents, second);
    // The hermit is now current and so receives what r_take removes from the player, although a
    // mushroom, not the player, lies directly below him.
    rpgobj *hermit = set->spawnobject("hermit");
    definealias("took", duplicatetext("0"));
    clearconsolelines();
    // the newest mushroom goes, and the quest of the running choice is finished
    questentry q;
    q.questgiver = "hermit";
    set->pendingquest = &q;
    eval("r_take mushroom [took = yes] [took = no]");
    // The entry is a local variable, so the set must not keep pointing at it; the next r_take also
    // runs without a quest.
    set->pendingquest = nullptr;
    EXPECT_STREQ(aliasvalue("took"), "yes");
    EXPECT_EQ(second->holder, hermit);
    EXPECT_EQ(second->containflags, 0);
    EXPECT_EQ(first->holder, set->playerobj);
    EXPECT_TRUE(q.questdone);
    EXPECT_EQ(linesmatching("you hand over a mushroom"), 1);
    EXPECT_EQ(linesmatching("you finish a quest for hermit"), 1);
    // The player still holds the first mushroom, so only the capital letter makes this fail and
    // run the second script.
    eval("r_take [Mushroom] [took = yes] [took = no]"); // case matters
    EXPECT_STREQ(aliasvalue("took"), "no");
    // and the hermit gives it back
    eval("r_give mushroom");
    EXPECT_EQ(second->holder, set->playerobj);
    EXPECT_EQ(set->playerobj->contents, second);
    EXPECT_EQ(linesmatching("you receive a mushroom"), 1);
    eval("r_give nothing");
    EXPECT_EQ(linesmatching("you receive"), 1);
    definealias("took", duplicatetext(""));
}

TEST_F(rpgtest, usingitems)
{
    aliasscope a;
    // The script starts with the potion on top and its target below. The first swap makes the
    // target current for r_hp, the second restores the order.
    a.set("spawn_potion", "r_useamount 1; r_action_use [r_swap; r_hp 30; r_swap]");
    eval("r_spawn potion; r_contain 0");
    rpgobj *potion = set->current();
    ASSERT_EQ(potion->holder, set->playerobj);
    eval("r_use");
    ASSERT_EQ(rpgrec.calls.size(), 1u);
    EXPECT_EQ(rpgrec.calls[0].what, "apply");
    EXPECT_EQ(rpgrec.calls[0].n, 1);   // with the mana check
    EXPECT_EQ(set->playerobj->hp, 30); // its script ran on the target at index 1
    // With an amount of 1 a single use takes the potion out of the player's contents and off the
    // stack; its pointer is not read after r_use.
    EXPECT_EQ(set->playerobj->contents, nullptr);
    EXPECT_TRUE(stackisplayer());
    // a weapon is chosen instead of used
    eval("r_spawn sword; r_usetype 1; r_use");
    EXPECT_STREQ(set->usingobj->objname, "sword");
    // Still the one call from the potion: choosing a weapon applies nothing.
    EXPECT_EQ(rpgrec.calls.size(), 1u);
    EXPECT_EQ(linesmatching("using: sword"), 1);
}

TEST_F(rpgtest, damagekillsanddropsloot)
{
    rpgobj *hero = placed("hero", 560, 512);
    rpgobj *orc = placed("orc", 600, 512, 2);
    rpgobj *coin = set->spawnobject("coin"), *axe = set->spawnobject("axe"), *ring = set->spawnobject("ring");
    set->containin(coin, orc, containloot);
    set->containin(axe, orc, containstats);
    // The ring is both loot and counted in the stats, so its drop must also take its 9 melee off
    // the orc.
    set->containin(ring, orc, containloot | containstats);
    ring->statvalue[melee] = 9;
    set->sumcontainedstats(orc);
    orc->hp = 40;
    set->pushobj(hero);
    // The current object takes the damage and the one below it deals it, so the order of these two
    // pushes matters.
    set->pushobj(orc);
    clearconsolelines();
    seam.lastgametime = 20000;
    eval("r_applydamage 15");
    EXPECT_EQ(orc->hp, 25);
    EXPECT_EQ(orc->body->target, hero->body);
    // Five particles for each point of damage: 15 * 5 = 75.
    EXPECT_EQ(rpgrec.bursts, std::vector<int>{ 75 });
    EXPECT_EQ(rpgrec.labels, std::vector<std::string>{ "@15" });
    eval("r_applydamage 25");
    // 40 - 15 - 25 is exactly 0, which already counts as dead.
    EXPECT_EQ(orc->hp, 0);
    EXPECT_EQ(orc->body->lifestate, bodydead);
    EXPECT_EQ(orc->body->lastaction, 20000);
    EXPECT_EQ(linesmatching("hero killed: orc"), 1);
    // the loot items went into the world, newest first; the axe stays
    ASSERT_EQ(set->worldobjs.length(), 4);
    EXPECT_EQ(set->worldobjs[2], ring);
    EXPECT_EQ(set->worldobjs[3], coin);
    // The contents ran ring, axe, coin. Both neighbours of the axe are unlinked, so it must end up
    // as the whole list.
    EXPECT_EQ(orc->contents, axe);
    EXPECT_EQ(axe->nextsibling, nullptr);
    // The sum is made again after the drop, and the axe left in it adds 0.
    EXPECT_EQ(orc->statvalue[melee], 0);
    EXPECT_EQ(set->stackat(0), coin);
    EXPECT_EQ(set->stackat(1), ring);
    EXPECT_STREQ(coin->modelname, "pallow/moneybag");
    EXPECT_NE(coin->body, nullptr);
    EXPECT_EQ(coin->body->bodyrole, bodyai);
    EXPECT_EQ(coin->hp, 100);
    EXPECT_EQ(coin->lastregen, 20000);
    // the dead take no further damage: no second kill line, no second drop
    set->pushobj(hero);
    // The dropped coin and ring took the top of the stack, so hero and orc are pushed again to be
    // attacker and target.
    set->pushobj(orc);
    rpgrec.bursts.clear();
    eval("r_applydamage 5");
    EXPECT_EQ(linesmatching("killed"), 1);
    EXPECT_TRUE(rpgrec.bursts.empty());
    EXPECT_EQ(set->worldobjs.length(), 4);
}

TEST_F(rpgtest, damageedges)
{
    rpgobj *a = placed("a", 560, 512), *b = placed("b", 600, 512);
    // Enough to outlive the rows before the last: 3 + 200 + 1000 leaves 98797.
    b->hp = 100000;
    set->pushobj(a);
    set->pushobj(b);
    const struct
    {
        const char *amount;
        // -1 means that no burst is expected. Otherwise it is five times the amount, at most 1000:
        // 3 gives 15, 200 just reaches the cap, and the largest int must not overflow on the way.
        int burst;
    } cases[] = {
        { "0", -1 }, { "-5", -1 }, { "3", 15 }, { "200", 1000 }, { "1000", 1000 }, { "2147483647", 1000 },
    };
    for(const auto &c : cases)
    {
        rpgrec.bursts.clear();
        eval((std::string("r_applydamage ") + c.amount).c_str());
        if(c.burst < 0) EXPECT_TRUE(rpgrec.bursts.empty()) << c.amount;
        else EXPECT_EQ(rpgrec.bursts, std::vector<int>{ c.burst }) << c.amount;
    }
    // The last hit is far larger than the hp left, which stops at 0 instead of going negative.
    EXPECT_EQ(b->hp, 0);
    // without both bodies nothing happens
    rpgobj *ghost = set->spawnobject("ghost");
    // The ghost was spawned without being placed, so it has no body. Its hp is above 0, so being
    // dead can't be why the hit does nothing.
    ghost->hp = 10;
    set->pushobj(a);
    set->pushobj(ghost);
    rpgrec.labels.clear();
    eval("r_applydamage 50");
    EXPECT_EQ(ghost->hp, 10);
    EXPECT_TRUE(rpgrec.labels.empty());
    // Now the other way round: the attacker has no body and the target has one.
    set->pushobj(ghost);
    set->pushobj(a);
    int hp = a->hp;
    eval("r_applydamage 50");
    EXPECT_EQ(a->hp, hp);
}
} // namespace
