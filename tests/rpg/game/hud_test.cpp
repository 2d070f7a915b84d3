// What the rpg client shows, through recording drawing slots: the HUD text, frame and bars, the fist,
// the world's objects with their ground offsets and health meters, the window queue, the player
// window's pages; and a fight on the start map that ends in a kill and loot on the floor.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "common/files.h"
#include "engine/core/clocks.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "engine/world/physics.h"
#include "engine/world/placement.h"
#include "rpg/rpgclient.h"
#include "rpg/rpghud.h"
#include "tests/rpg/game/rpgclienttesting.h"
#include "tests/support/servicefake.h"

namespace
{
// what the slots were asked to draw, one line each
std::vector<std::string> drawn;
std::vector<std::pair<g3d_callback *, int>> queued;
std::vector<fvec3> queuedat;
bool outside = false;

std::string f(float v)
{
    char b[32];
    snprintf(b, sizeof(b), "%g", v);
    return b;
}

void recordhooks()
{
    drawn.clear();
    queued.clear();
    queuedat.clear();
    outside = false;
    usefakeservices();
    fakeservices().on.hudspace = [](int w, int h) { drawn.push_back("space " + std::to_string(w) + " " + std::to_string(h)); };
    fakeservices().on.hudtext = [](const char *t, int x, int y)
    { drawn.push_back(std::string("text ") + t + " " + std::to_string(x) + " " + std::to_string(y)); };
    fakeservices().on.hudblend = [](bool on) { drawn.push_back(on ? "blend on" : "blend off"); };
    fakeservices().on.hudimage =
        [](const char *path, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1)
    {
        drawn.push_back(std::string("image ") + path + " " + f(x0) + " " + f(y0) + " " + f(x1) + " " + f(y1) + " " + f(u0) + " " +
                        f(v0) + " " + f(u1) + " " + f(v1));
    };
    fakeservices().on.hudquad = [](const char *path, float x0, float y0, float x1, float y1, float r, float g, float b, float a)
    {
        drawn.push_back(std::string("quad ") + path + " " + f(x0) + " " + f(y0) + " " + f(x1) + " " + f(y1) + " " + f(r) + " " +
                        f(g) + " " + f(b) + " " + f(a));
    };
    fakeservices().on.drawmodelinstance = [](instancelight *, const char *name, int anim, const fvec3 &pos, float yaw,
                                             float pitch, int flags, dynbody *d, tagattachment *, int basetime, float speed)
    {
        drawn.push_back(std::string("model ") + name + " " + std::to_string(anim) + " " + f(pos.z) + " " + f(yaw) + " " +
                        f(pitch) + " " + std::to_string(flags) + (d ? " body " : " - ") + std::to_string(basetime) + " " +
                        f(speed));
    };
    fakeservices().on.drawactormodel =
        [](dynbody *, const char *name, tagattachment *, int anim, int window, int lastaction, int pain, float offset)
    {
        drawn.push_back(std::string("actor ") + name + " " + std::to_string(anim) + " " + std::to_string(window) + " " +
                        std::to_string(lastaction) + " " + std::to_string(pain) + " " + f(offset));
    };
    fakeservices().on.meter = [](const fvec3 &pos, float v, int kind, int fade)
    { drawn.push_back("meter " + f(pos.z) + " " + f(v) + " " + std::to_string(kind) + " " + std::to_string(fade)); };
    fakeservices().on.viewoutsideplayer = []() { return outside; };
    fakeservices().on.queuewindow = [](g3d_callback *cb, fvec3 &origin, int placement)
    {
        queued.push_back({ cb, placement });
        queuedat.push_back(origin);
        return false;
    };
}

struct hudtest : rpgclienttest
{
    void SetUp() override
    {
        rpgclienttest::SetUp();
        recordhooks();
        realmillis = 7000;
    }
    void TearDown() override
    {
        usefakeservices();
        ineditmode = false;
        rpgclienttest::TearDown();
    }
    // an object standing in the world with a body at a point
    rpgobj *stand(const char *name, const fvec3 &at, int ai)
    {
        rpgobj *o = new rpgobj(&cl->objects, cl->objects.internname(name));
        rpgbody *b = new rpgbody(o, cl, at, 30);
        b->bodyrole = bodyai;
        o->ai = ai;
        o->modelname = cl->objects.internname("monster/rat");
        o->body = b;
        cl->objects.worldobjs.append(o);
        return o;
    }
};

TEST_F(hudtest, hudtextframeandbars)
{
    statcurves[maxhp] = { 10, 100 };
    rpgobj *p = cl->playerobj();
    const struct
    {
        int hp, maxhpvalue, mana;
        const char *hpbar, *manabar;
    } cases[] = {
        // e(maxhp) 100 at 0, 169 at 10; e(maxmana) is 100 without a curve
        { 100, 0, 50, "quad packages/hud/hbar.png 130 529 323 546 1 0 0 0.5",
          "quad packages/hud/hbar.png 130 559 226 576 0 0 1 0.5" },
        { 50, 10, 100, "quad packages/hud/hbar.png 130 529 187 546 1 0 0 0.5",
          "quad packages/hud/hbar.png 130 559 323 576 0 0 1 0.5" },
        { 250, 0, 0, "quad packages/hud/hbar.png 130 529 612 546 1 0 0 0.5", "" }, // not clamped; no mana, no bar
        { -5, 0, 1, "", "quad packages/hud/hbar.png 130 559 131 576 0 0 1 0.5" },
    };
    for(const auto &c : cases)
    {
        p->hp = c.hp;
        p->mana = c.mana;
        p->statvalue[maxhp] = c.maxhpvalue;
        drawn.clear();
        cl->drawgamehud(800, 600);
        // the frame's badge and slots at their own size, its wood stretched to the right edge
        std::vector<std::string> want = { "space 800 600", "blend on",
                                          "image packages/hud/hud_rpg.png 0 472 336 600 0 0 0.4375 1",
                                          "image packages/hud/hud_rpg.png 336 472 800 600 0.4375 0 1 1" };
        if(c.hpbar[0]) want.push_back(c.hpbar);
        if(c.manabar[0]) want.push_back(c.manabar);
        want.push_back("space 1600 1200");
        want.push_back("text using: (none) 704 1093");
        EXPECT_EQ(drawn, want) << c.hp;
    }
    // caps of 0 or below draw no bar at all
    statcurves[maxhp] = { 10, -100 };
    statcurves[maxmana] = { 1, -200 };
    p->statvalue[maxhp] = 100;
    p->statvalue[maxmana] = 100;
    EXPECT_EQ(stateffect(maxhp, 100), -139);
    drawn.clear();
    cl->drawgamehud(800, 600);
    EXPECT_EQ(drawn.size(), 6u);
    EXPECT_EQ(rpgbarlength(10, 0), 0);
    EXPECT_EQ(rpgbarlength(2000000000, 1), 2147483647);
    // the chosen weapon is named
    eval("r_spawn wand; r_usetype 2; r_use");
    drawn.clear();
    cl->drawgamehud(1024, 768);
    EXPECT_EQ(drawn.back(), "text using: wand 704 1429");
    // on the frame right of the bars at every width; a name too long for the rest of the frame moves left
    // to end 16 units before the edge
    fakeservices().on.hudmeasure = [](const char *text, int &w, int &h)
    {
        w = 30 * (int)strlen(text);
        h = 64;
    };
    const struct
    {
        int width;
        const char *line;
    } placed[] = {
        { 1024, "text using: wand 704 1429" },
        { 800, "text using: wand 704 1093" },
        { 640, "text using: wand 704 853" },
    };
    for(const auto &c : placed)
    {
        drawn.clear();
        cl->drawgamehud(c.width, c.width * 3 / 4);
        EXPECT_EQ(drawn.back(), c.line) << c.width;
    }
    eval("r_spawn [staff of the northern winds]; r_usetype 2; r_use");
    drawn.clear();
    cl->drawgamehud(640, 480);
    EXPECT_EQ(drawn.back(), "text using: staff of the northern winds 244 853");
}

// from 640x480 up to 1920x1080 the frame covers the whole bottom edge without a gap, and the weapon's
// name stands on it right of the bars' slots, inside the screen
TEST_F(hudtest, hudlayoutfromsmalltolargescreens)
{
    const int sizes[][2] = { { 640, 480 }, { 800, 600 }, { 1024, 768 }, { 1280, 1024 }, { 1600, 900 }, { 1920, 1080 } };
    for(const auto &size : sizes)
    {
        int w = size[0], h = size[1];
        drawn.clear();
        cl->drawgamehud(w, h);
        float covered = 0, textx = -1, texty = -1, barend = 0;
        for(const std::string &line : drawn)
        {
            char path[64];
            float x0, y0, x1, y1;
            int tx, ty;
            if(sscanf(line.c_str(), "image %63s %f %f %f %f", path, &x0, &y0, &x1, &y1) == 5 && !strcmp(path, rpghudimage))
            {
                EXPECT_EQ(x0, covered) << w << " the frame's pieces join";
                EXPECT_EQ(y0, h - 128);
                EXPECT_EQ(y1, h);
                covered = x1;
            }
            else if(sscanf(line.c_str(), "quad %63s %f %f %f %f", path, &x0, &y0, &x1, &y1) == 5) barend = std::max(barend, x1);
            else if(sscanf(line.c_str(), "text using: (none) %d %d", &tx, &ty) == 2)
            {
                textx = tx / 2.0f;
                texty = ty / 2.0f;
            }
        }
        EXPECT_EQ(covered, w) << w << "x" << h;
        EXPECT_GT(textx, 327) << "right of the bars' slots at " << w;
        EXPECT_LT(textx + 13 * 14, w) << "the line fits at " << w;
        EXPECT_GT(texty, h - 128 + 40) << "on the frame's wood at " << h;
        EXPECT_LT(texty, h);
        EXPECT_LE(barend, 327) << w;
    }
}

TEST_F(hudtest, fistshootsfor250ms)
{
    cl->body.pos = fvec3(100, 100, 50);
    cl->body.yaw = 30;
    cl->body.pitch = -10;
    cl->body.lastaction = 5000;
    const struct
    {
        int now;
        const char *line;
    } cases[] = {
        { 5000, "model hudguns/fist 18 50 120 -10 64 - 5000 14.7059" },
        { 5249, "model hudguns/fist 18 50 120 -10 64 - 5000 14.7059" },
        { 5250, "model hudguns/fist 275 50 120 -10 64 - 0 0" }, // gun idle, looped
    };
    for(const auto &c : cases)
    {
        cl->lastgametime = c.now;
        drawn.clear();
        cl->drawviewweapon();
        EXPECT_EQ(drawn, std::vector<std::string>{ c.line }) << c.now;
    }
    ineditmode = true;
    drawn.clear();
    cl->drawviewweapon();
    EXPECT_TRUE(drawn.empty());
}

// the view model is the one of the item in use: a thing lying in the world as "vwep/<name>" is held
// as "hudguns/<name>"; a spell (no model), another model or nothing in use leaves the fist
TEST_F(hudtest, theitemintheplayershandisheldinview)
{
    cl->body.pos = fvec3(100, 100, 50);
    cl->lastgametime = 9000;
    cl->body.lastaction = 0;
    rpgobj *sword = new rpgobj(&cl->objects, cl->objects.internname("sword"));
    rpgobj *spell = new rpgobj(&cl->objects, cl->objects.internname("fireball"));
    rpgobj *bag = new rpgobj(&cl->objects, cl->objects.internname("bag"));
    rpgobj *bare = new rpgobj(&cl->objects, cl->objects.internname("odd"));
    sword->modelname = cl->objects.internname("vwep/sword");
    bag->modelname = cl->objects.internname("pallow");
    bare->modelname = cl->objects.internname("vwep/");
    const struct
    {
        rpgobj *item;
        const char *model;
    } cases[] = { { sword, "hudguns/sword" },
                  { spell, "hudguns/fist" },
                  { bag, "hudguns/fist" },
                  { bare, "hudguns/fist" },
                  { nullptr, "hudguns/fist" } };
    for(const auto &c : cases)
    {
        cl->objects.usingobj = c.item;
        drawn.clear();
        cl->drawviewweapon();
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].substr(0, drawn[0].find(' ', 6)), std::string("model ") + c.model)
            << (c.item ? c.item->objname : "nothing");
    }
    cl->objects.usingobj = nullptr;
    for(rpgobj *o : { sword, spell, bag, bare }) delete o;
}

TEST_F(hudtest, objectsmodelsgroundoffsetandmeters)
{
    statcurves[maxhp] = { 10, 100 };
    rpgobj *thing = stand("coin", fvec3(300, 300, 530), 0);
    rpgobj *hurt = stand("hurt", fvec3(320, 300, 530), 2), *whole = stand("whole", fvec3(340, 300, 530), 1);
    rpgobj *dead = stand("dead", fvec3(360, 300, 530), 2);
    stand("down to 0", fvec3(380, 300, 530), 2);
    hurt->hp = 50;
    whole->hp = 100;
    dead->hp = 10;
    dead->body->lifestate = bodydead;
    // the floor lies 2 below the eye's 14: touching it, the offset moves a fifth of the way each frame
    hurt->body->pos.z = 512 + 12;
    hurt->body->contact = contactfloor;
    hurt->body->lastaction = 4321;
    cl->drawgameobjects();
    float offset = hurt->body->groundoffset;
    EXPECT_NEAR(offset, -0.4f, 0.05f);
    EXPECT_EQ(drawn, (std::vector<std::string>{
                         "model monster/rat 279 516 120 0 71 body 0 0", // mapmodel looped, feet on the ground
                         "actor monster/rat 7 300 4321 0 " + f(offset),
                         "meter 529 0.5 17 1",
                         "actor monster/rat 7 300 0 0 0",
                         "actor monster/rat 7 300 0 0 0",
                         "actor monster/rat 7 300 0 0 0",
                         "meter 535 0 17 1",
                     }));
    drawn.clear();
    cl->drawgameobjects();
    EXPECT_FLOAT_EQ(hurt->body->groundoffset, offset + offset * 0.8f);
    EXPECT_EQ(thing->body->groundoffset, 0);
    // a cap of 0 or below shows no meter
    statcurves[maxhp] = { 10, -100 };
    hurt->statvalue[maxhp] = 100;
    drawn.clear();
    cl->drawgameobjects();
    EXPECT_EQ(std::count_if(drawn.begin(), drawn.end(), [](const std::string &l) { return l.rfind("meter", 0) == 0; }), 1);
    // in the air the offset fades
    hurt->body->contact = contactfall;
    float before = hurt->body->groundoffset;
    cl->drawgameobjects();
    EXPECT_FLOAT_EQ(hurt->body->groundoffset, before * 0.8f);
    // the player's own model, when the view is outside him
    outside = true;
    cl->body.lastaction = 777;
    drawn.clear();
    cl->drawgameobjects();
    EXPECT_EQ(drawn[0], "actor monster/ogro 7 300 777 0 0");
}

TEST_F(hudtest, windowqueueandplayerwindow)
{
    rpgobj *a = stand("a", fvec3(300, 300, 530), 1), *b = stand("b", fvec3(320, 300, 530), 1);
    stand("c", fvec3(340, 300, 530), 0);
    a->windowopened = 5;
    b->windowopened = 6;
    cl->showgamemenus();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].second, 0);
    EXPECT_FLOAT_EQ(queuedat[1].z, 532);
    // a queued window whose object was deleted before the GUI built it shows nothing
    recordinggui gui;
    EXPECT_EQ(gui.build(queued[0].first)[0], "tab a ffffff");
    g3d_callback *bw = queued[1].first;
    cl->objects.destroyobject(b);
    EXPECT_TRUE(gui.build(bw).empty());

    // the player window, while open, after the objects' windows
    eval("showplayergui 2");
    queued.clear();
    cl->showgamemenus();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[1].first, (g3d_callback *)cl);
    EXPECT_EQ(queued[1].second, 1);
    eval("showplayergui 5");
    EXPECT_EQ(gui.build(cl)[0], "tab inventory 0fffff");
    eval("showplayergui 0");
    EXPECT_EQ(cl->playerwindowopened, 0);
}

// a window stands 2 above its object's eye; one over an object closer than 30 to the player across the
// ground stands back on the line from the player's eye through that point, 30 from the eye across the
// ground, so that it fits the view as at the opening distance; farther ones, and one right above the
// eye, stay where they are
TEST_F(hudtest, awindowveryclosestandsbacktobereached)
{
    cl->body.pos = fvec3(300, 300, 530);
    const struct
    {
        fvec3 object, window;
    } cases[] = {
        { fvec3(310, 300, 530), fvec3(330, 300, 536) }, { fvec3(300, 288, 526), fvec3(300, 270, 525) },
        { fvec3(306, 308, 530), fvec3(318, 324, 536) }, { fvec3(330, 300, 530), fvec3(330, 300, 532) },
        { fvec3(340, 300, 520), fvec3(340, 300, 522) }, { fvec3(300, 300, 560), fvec3(300, 300, 562) },
    };
    for(const auto &c : cases)
    {
        rpgobj *o = stand("someone", c.object, 1);
        o->windowopened = 5;
        queued.clear();
        queuedat.clear();
        cl->showgamemenus();
        ASSERT_EQ(queuedat.size(), 1u);
        EXPECT_NEAR(queuedat[0].x, c.window.x, 0.01f) << c.object.x << " " << c.object.y;
        EXPECT_NEAR(queuedat[0].y, c.window.y, 0.01f) << c.object.x << " " << c.object.y;
        EXPECT_NEAR(queuedat[0].z, c.window.z, 0.01f) << c.object.x << " " << c.object.y;
        cl->objects.destroyobject(o);
    }
}

TEST_F(hudtest, questfromthewindowlistedcompleted)
{
    execfile("data/game_rpg.cfg");
    ASSERT_TRUE(readmapfile("base/rpg_01", nullptr));
    rpgobj *elder = worldobject("elder"), *mushroom = worldobject("mushroom");
    ASSERT_NE(elder, nullptr);
    ASSERT_NE(mushroom, nullptr);
    recordinggui gui;
    gui.build(mushroom, "take");
    EXPECT_EQ(mushroom->holder, cl->playerobj());
    gui.build(elder, "What do you need?");
    EXPECT_EQ(linesmatching("you have accepted a quest for elder"), 1);
    gui.build(elder, "Here is a mushroom.");
    EXPECT_EQ(linesmatching("you finish a quest for elder"), 1);
    EXPECT_EQ(linesmatching("you receive a amulet"), 1);
    eval("showplayergui 3");
    std::vector<std::string> page = gui.build(cl);
    EXPECT_EQ(page, (std::vector<std::string>{ "tab active quests 0fffff", "tab completed quests 0fffff",
                                               "text elder: Bring me a mushroom from your aaaaaa info",
                                               "text home, and the amulet is yours. aaaaaa" }));
}

TEST_F(hudtest, akilldropstheloot)
{
    execfile("data/game_rpg.cfg");
    ASSERT_TRUE(readmapfile("base/rpg_01", nullptr));
    rpgobj *goblin = worldobject("goblin");
    ASSERT_NE(goblin, nullptr);
    int before = cl->objects.worldobjs.length();
    // the player stands beside the goblin, facing it, and strikes until it falls
    cl->body.pos = cl->body.physpos = goblin->body->pos + fvec3(-18, 0, 0);
    cl->body.yaw = 90;
    cl->body.attacking = true;
    gametime = 1000;
    frame();
    for(int i = 0; i < 3000 && !linesmatching("player killed: goblin"); i++)
    {
        cl->body.yaw =
            180 - atan2f(goblin->body->pos.x - cl->body.pos.x, goblin->body->pos.y - cl->body.pos.y) * 180 / float(M_PI);
        frame();
    }
    ASSERT_EQ(linesmatching("player killed: goblin"), 1);
    EXPECT_LT(cl->playerobj()->hp, stateffect(maxhp, cl->playerobj()->statvalue[maxhp])) << "the goblin struck back";
    EXPECT_EQ(goblin->body->lifestate, bodydead);
    // its club and its coins, newest first
    ASSERT_EQ(cl->objects.worldobjs.length(), before + 2);
    rpgobj *coins = cl->objects.worldobjs[before];
    EXPECT_STREQ(coins->objname, "coins");
    EXPECT_STREQ(cl->objects.worldobjs.last()->objname, "club");
    EXPECT_STREQ(coins->modelname, "pallow/moneybag");
    ASSERT_NE(coins->body, nullptr);
    EXPECT_LT(coins->body->pos.dist(goblin->body->pos), 40);
    // and it is drawn as a still thing
    drawn.clear();
    cl->drawgameobjects();
    EXPECT_EQ(drawn.back().rfind("model pallow/moneybag 279", 0), 0u) << drawn.back();
}
} // namespace
