// The object windows and the player window against a recording GUI: their lines, dialogue, trade,
// taking and using things, the stat lines and the quest pages.
#include "tests/rpg/game/rpgtesting.h"
#include "rpg/rpgwindows.h"
#include "tests/rpg/game/rpgclienttesting.h"

namespace
{
struct windowtest : rpgtest
{
    recordinggui gui;
    void SetUp() override
    {
        rpgtest::SetUp();
        seam.applyitem = applyitem;
        seam.strikewithitem = strikewithitem;
    }
    // one frame of an object's window as the GUI builds it, layout then drawing, clicking a label
    std::vector<std::string> frame(rpgobj *o, const char *click = "")
    {
        gui.lines.clear();
        gui.clicklabel = click;
        rpgobjwatch w(*set, o);
        o->fillwindow(gui, true);
        if(!w.alive()) return { "deleted in the layout pass" };
        gui.lines.clear();
        o->fillwindow(gui, false);
        return gui.lines;
    }
    std::vector<std::string> playerframe(int page, const char *click = "")
    {
        int tab = 1;
        gui.lines.clear();
        gui.clicklabel = click;
        fillplayerwindow(*set, gui, true, 1, &tab, page);
        gui.lines.clear();
        fillplayerwindow(*set, gui, false, 1, &tab, page);
        return gui.lines;
    }
    // an item made by a spawn script, held by the holder with the flags
    rpgobj *ware(const char *name, int worth, rpgobj *holder, int flags)
    {
        rpgobj *o = set->spawnobject(name);
        o->worth = worth;
        set->containin(o, holder, flags);
        set->resetobjstack();
        return o;
    }
    static bool has(const std::vector<std::string> &lines, const std::string &l)
    {
        return std::find(lines.begin(), lines.end(), l) != lines.end();
    }
};
typedef std::vector<std::string> lines;

TEST_F(windowtest, creaturepageanddialogue)
{
    rpgobj *monk = placed("monk", 530, 512, 1);
    set->pushobj(monk);
    eval("r_say [peace be with you]; r_action first [r_gold (+ (r_get_gold) 1)]; r_action second []; r_action third [r_pop; "
         "r_attra 5]");
    set->resetobjstack();
    EXPECT_EQ(frame(monk), (lines{ "tab monk ffffff", "text peace be with you ddffdd", "button first ffffff chat",
                                   "button second ffffff chat", "button third ffffff chat" }));
    // a click runs its script once, with the speaker current and the player behind it; it turns grey
    frame(monk, "first");
    EXPECT_EQ(monk->gold, 1);
    frame(monk, "third");
    EXPECT_EQ(set->playerobj->attra, 5);
    EXPECT_EQ(frame(monk)[4], "button third aaaaaa chat");
    EXPECT_EQ(frame(monk)[2], "button first aaaaaa chat");
    EXPECT_EQ(frame(monk)[3], "button second ffffff chat"); // an empty script does nothing
    frame(monk, "first");
    EXPECT_EQ(monk->gold, 2); // and can be clicked again
    EXPECT_EQ(set->pendingquest, nullptr);
    EXPECT_EQ(gui.begins, gui.ends);
    // goods for sale bring the trade buttons
    ware("scroll", 4, monk, containstats);
    EXPECT_FALSE(has(frame(monk), "button buy ffffff coins"));
    ware("herb", 4, monk, containforsale);
    EXPECT_TRUE(has(frame(monk), "button buy ffffff coins"));
    EXPECT_TRUE(has(frame(monk), "button sell ffffff coins"));
    frame(monk, "sell");
    EXPECT_EQ(monk->trademode, 2);
    monk->trademode = 7;
    EXPECT_TRUE(frame(monk).empty());
}

// a long say text is broken at spaces into lines of at most 36 characters, so that the window stays
// narrow; a quest line of the player window the same
TEST_F(windowtest, longtextswraptothewindow)
{
    rpgobj *merchant = placed("merchant", 530, 512, 1);
    const struct
    {
        const char *say;
        lines want;
    } cases[] = {
        { "Welcome, traveller! Potions, blades, and a fair price for whatever you found.",
          { "text Welcome, traveller! Potions, blades, ddffdd", "text and a fair price for whatever you ddffdd",
            "text found. ddffdd" } },
        // exactly 36 fits; a word longer than a line is cut; colour codes take no room
        { "abcdefghijklmnopqrstuvwxyz0123456789", { "text abcdefghijklmnopqrstuvwxyz0123456789 ddffdd" } },
        { "abcdefghijklmnopqrstuvwxyz0123456789ABC de",
          { "text abcdefghijklmnopqrstuvwxyz0123456789 ddffdd", "text ABC de ddffdd" } },
        { "\f2abcdefghijklmnopqrstuvwxy 0123456789", { "text \f2abcdefghijklmnopqrstuvwxy 0123456789 ddffdd" } },
        { "  two   spaces\nand a line", { "text two   spaces ddffdd", "text and a line ddffdd" } },
        { "", { "text  ddffdd" } },
    };
    for(const auto &c : cases)
    {
        merchant->saytext = set->internname(c.say);
        lines got = frame(merchant);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(lines(got.begin() + 1, got.end()), c.want) << c.say;
    }
    set->pushobj(merchant);
    eval("r_say [I found a gem for you, and it was deep in the cave.]; r_quest gem []");
    set->resetobjstack();
    EXPECT_EQ(playerframe(3), (lines{ "tab active quests 0fffff", "text merchant: I found a gem for you, and aaaaaa info",
                                      "text it was deep in the cave. aaaaaa", "tab completed quests 0fffff" }));
}

TEST_F(windowtest, buyingandselling)
{
    rpgobj *trader = placed("trader", 530, 512, 1), *player = set->playerobj;
    rpgobj *sword = ware("sword", 11, trader, containforsale);
    ware("shield", 30, trader, containforsale | containstats);
    ware("secret", 99, trader, containstats);
    sword->statvalue[melee] = 3;
    player->gold = 11;
    trader->gold = 2;
    trader->trademode = 1;
    EXPECT_EQ(frame(trader),
              (lines{ "tab buying from: trader ffffff", "button shield (30) ffffff coins", "button sword (11) ffffff coins",
                      "text you have 11 gold aaaaaa info", "button done buying ffffff coins" }));
    frame(trader, "shield (30)");
    EXPECT_EQ(linesmatching("you cannot afford this item!"), 1);
    // exact gold buys it, once, though the GUI reported the click in both passes
    frame(trader, "sword (11)");
    EXPECT_EQ(linesmatching("you bought sword for 11 gold"), 1);
    EXPECT_EQ(player->gold, 0);
    EXPECT_EQ(trader->gold, 13);
    EXPECT_EQ(player->contents, sword);
    EXPECT_EQ(sword->containflags, containstats);
    EXPECT_EQ(player->statvalue[melee], 3);
    frame(trader, "done buying");
    EXPECT_EQ(trader->trademode, 0);

    // selling it back brings half its worth, and the trader offers it for the whole again
    rpgobj *pebble = ware("pebble", 1, player, 0);
    set->usingobj = sword;
    trader->trademode = 2;
    EXPECT_EQ(frame(trader),
              (lines{ "tab selling to: trader ffffff", "button pebble (0) ffffff coins", "button sword (5) ffffff coins",
                      "text you have 0 gold aaaaaa info", "button done selling ffffff coins" }));
    frame(trader, "pebble (0)");
    EXPECT_EQ(linesmatching("you cannot sell pebble"), 1);
    EXPECT_EQ(pebble->holder, player);
    frame(trader, "sword (5)");
    EXPECT_EQ(linesmatching("you sold sword for 5 gold"), 1);
    EXPECT_EQ(player->gold, 5);
    EXPECT_EQ(trader->gold, 8);
    EXPECT_EQ(sword->holder, trader);
    EXPECT_EQ(sword->containflags, containforsale);
    EXPECT_EQ(player->statvalue[melee], 0);
    EXPECT_EQ(set->usingobj, sword);
    trader->trademode = 1;
    EXPECT_TRUE(has(frame(trader), "button sword (11) ffffff coins"));
    // a buyer without the money
    trader->gold = 0;
    rpgobj *gem = ware("gem", 40, player, 0);
    trader->trademode = 2;
    frame(trader, "gem (20)");
    EXPECT_EQ(linesmatching("trader cannot afford to buy gem from you!"), 1);
    EXPECT_EQ(gem->holder, player);
}

TEST_F(windowtest, takingathing)
{
    rpgobj *coin = placed("coin", 520, 512, 0);
    coin->worth = 7;
    coin->usetype = 1;
    coin->containflags = containloot | containstats;
    coin->statvalue[stealth] = 4;
    set->pointedobj = coin;
    EXPECT_EQ(frame(coin), (lines{ "tab coin ffffff", "text worth 7 aaaaaa coins", "button take ffffff hand" }));
    frame(coin, "take");
    EXPECT_EQ(linesmatching("you take a coin (worth 7 gold)"), 1);
    EXPECT_EQ(set->worldobjs.length(), 0);
    EXPECT_EQ(coin->body, nullptr);
    EXPECT_EQ(coin->holder, set->playerobj);
    EXPECT_EQ(set->playerobj->contents, coin);
    EXPECT_EQ(coin->containflags, 0);
    EXPECT_EQ(set->playerobj->statvalue[stealth], 0);
    EXPECT_EQ(set->pointedobj, nullptr);
}

TEST_F(windowtest, usingathingtoitslastuse)
{
    rpgobj *potion = placed("potion", 520, 512, 0);
    potion->useamount = 2;
    potion->manacost = 2;
    potion->usescript = set->internname("r_pop; r_hp (+ (r_get_hp) 10)");
    set->playerobj->mana = 3;
    set->playerobj->hp = 0;
    EXPECT_TRUE(has(frame(potion), "button use ffffff hand"));
    frame(potion, "use");
    EXPECT_EQ(set->playerobj->hp, 10);
    frame(potion, "use");
    EXPECT_EQ(linesmatching("not enough mana"), 1);
    set->playerobj->mana = 2;
    // the last use ends the window at once; the GUI's click in both passes used it once
    lines last = frame(potion, "use");
    EXPECT_EQ(set->playerobj->hp, 20);
    EXPECT_EQ(set->worldobjs.length(), 0);
    EXPECT_EQ(last.back(), "button use ffffff hand");
    EXPECT_EQ(gui.begins, gui.ends);
    EXPECT_TRUE(stackisplayer());
}

TEST_F(windowtest, inventorypage)
{
    rpgobj *player = set->playerobj;
    rpgobj *potion = ware("potion", 9, player, 0), *wand = ware("wand", 20, player, containstats);
    ware("apple", 3, player, 0);
    wand->usetype = 3;
    potion->useamount = 1;
    potion->usescript = set->internname("r_pop; r_hp (+ (r_get_hp) 25)");
    player->gold = 12;
    EXPECT_EQ(playerframe(0), (lines{ "tab inventory 0fffff", "button apple (1) ffffff coins", "button wand (10) ffffff coins",
                                      "button potion (4) ffffff coins", "text you have 12 gold aaaaaa info" }));
    EXPECT_EQ(playerframe(5), playerframe(1));
    playerframe(1, "wand (10)");
    EXPECT_EQ(set->usingobj, wand);
    EXPECT_EQ(linesmatching("using: wand"), 1);
    // the last potion: used once, gone from the next frame on, the rest of the list still shown
    playerframe(1, "potion (4)");
    EXPECT_EQ(player->hp, 25);
    EXPECT_EQ(playerframe(1), (lines{ "tab inventory 0fffff", "button apple (1) ffffff coins", "button wand (10) ffffff coins",
                                      "text you have 12 gold aaaaaa info" }));
    EXPECT_EQ(set->usingobj, wand);
}

TEST_F(windowtest, statsandquests)
{
    statcurves[maxhp] = { 10, 50 };
    rpgobj *player = set->playerobj;
    player->statvalue[maxhp] = 20;
    player->statvalue[statc] = -3;
    player->ai = 1;
    player->usesound = 4;
    EXPECT_EQ(playerframe(2),
              (lines{ "tab stats 0fffff", "text maxhp: 20 => 154% ffffff info", "text statc: -3 => 100% ffffff info",
                      "text ai: 1 ffaaaa info", "text usesound: 4 ffaaaa info" }));
    // a quest accepted, then finished by handing the item over through the dialogue
    rpgobj *hermit = placed("hermit", 530, 512, 1);
    set->pushobj(hermit);
    eval("r_say [bring me a mushroom]; r_quest mushroom [r_take mushroom [r_gold 1] []]");
    set->pushobj(placed("owl", 560, 512, 1));
    eval("r_say [hoot]; r_quest feather []");
    set->resetobjstack();
    EXPECT_EQ(linesmatching("you have accepted a quest for hermit"), 1);
    EXPECT_EQ(playerframe(3), (lines{ "tab active quests 0fffff", "text owl: hoot aaaaaa info",
                                      "text hermit: bring me a mushroom aaaaaa info", "tab completed quests 0fffff" }));
    ware("mushroom", 1, player, 0);
    frame(hermit, "mushroom");
    EXPECT_EQ(linesmatching("you hand over a mushroom"), 1);
    EXPECT_EQ(linesmatching("you finish a quest for hermit"), 1);
    EXPECT_EQ(hermit->gold, 1);
    EXPECT_EQ(playerframe(3), (lines{ "tab active quests 0fffff", "text owl: hoot aaaaaa info", "tab completed quests 0fffff",
                                      "text hermit: bring me a mushroom aaaaaa info" }));
}
} // namespace
