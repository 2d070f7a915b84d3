// The game HUD's numbers and icons and the crosshair choice.
#include <string>
#include <vector>
#include "fpsclienttesting.h"
#include "tests/support/servicefake.h"

namespace
{
// The hooks installed below capture nothing, so they reach the log through this function. The log
// outlives a single test, which is why SetUp empties it.
std::vector<std::string> &hudcalls()
{
    static std::vector<std::string> c;
    return c;
}

struct hudtest : clienttest
{
    // The base fixture is set up first, then the log is cleared and the recorders installed, so a
    // test starts with an empty list and records only what it draws itself.
    void SetUp() override
    {
        clienttest::SetUp();
        hudcalls().clear();
        fakeservices().on.hudspace = [](int w, int h)
        { hudcalls().push_back("space " + std::to_string(w) + " " + std::to_string(h)); };
        fakeservices().on.hudtext = [](const char *t, int x, int y)
        { hudcalls().push_back(std::string("text ") + t + " " + std::to_string(x) + " " + std::to_string(y)); };
        // Ten units for each character and a fixed height of 64 make text positions computable by
        // hand: "SPECTATOR" is 90 wide, "bob" is 30.
        fakeservices().on.hudmeasure = [](const char *t, int &w, int &h)
        {
            w = 10 * (int)strlen(t);
            h = 64;
        };
        fakeservices().on.hudimage =
            [](const char *path, float x0, float y0, float x1, float y1, float u0, float v0, float, float)
        {
            char s[160];
            // The texture origin is turned into a cell of a sheet of six columns and two rows: u0
            // = 0.5 and v0 = 0 are logged as col 3 row 0. An image drawn from the texture's corner
            // gives col 0 row 0.
            snprintf(s, sizeof(s), "icon %s %g %g %g %g col %g row %g", path, x0, y0, x1, y1, u0 * 6, v0 * 2);
            hudcalls().push_back(s);
        };
        fakeservices().on.hudblend = [](bool on) { hudcalls().push_back(on ? "blend on" : "blend off"); };
    }
    // Cuts each icon entry down to its cell, dropping path and position. The cut starts at the
    // blank before "col", so the expected strings begin with a blank too.
    std::string icons()
    {
        std::string out;
        for(auto &c : hudcalls())
            if(!c.compare(0, 4, "icon")) out += c.substr(c.find(" col ")) + ";";
        return out;
    }
    // Joins the texts with their positions in the order they were drawn; substr(5) removes the
    // leading "text ".
    std::string texts()
    {
        std::string out;
        for(auto &c : hudcalls())
            if(!c.compare(0, 4, "text")) out += c.substr(5) + ";";
        return out;
    }
};

TEST_F(hudtest, numbersandicons)
{
    struct row
    {
        const char *what;
        int state, health, armour, armourkind, weapon;
        const char *texts, *icons;
    };
    // Health stands at x 90, armour at 390 and ammunition at 690, and the icons come in the same
    // order. The armour icon's column follows armourkind, held to 0 to 2: 7 ends in column 2 and
    // -4 in column 0.
    const row rows[] = {
        { "alive with armour and the rocket launcher", bodyalive, 87, 50, armourgreen, gunrocket,
          "87 90 822;50 390 822;5 690 822;", " col 3 row 0; col 1 row 0; col 3 row 1;" },
        { "the pistol's icon is on the top row, no armour shows no armour", bodyalive, 100, 0, armourblue, gunpistol,
          "100 90 822;5 690 822;", " col 3 row 0; col 4 row 0;" },
        { "dead: health 0 and only the health icon", bodydead, 40, 50, armourblue, gunrocket, "0 90 822;", " col 3 row 0;" },
        { "a monster's weapon from the network: no ammunition, no icon; armourkind clamped", bodyalive, 30, 20, 7, gunbite,
          "30 90 822;20 390 822;", " col 3 row 0; col 2 row 0;" },
        { "a negative armourkind picks the first armour icon", bodyalive, 30, 20, -4, 99, "30 90 822;20 390 822;",
          " col 3 row 0; col 0 row 0;" },
        { "editing: nothing", bodyediting, 100, 0, 0, gunfist, "", "" },
    };
    for(const row &r : rows)
    {
        SCOPED_TRACE(r.what);
        // The log only grows, so without this a row would also see the icons and texts of the rows
        // before it.
        hudcalls().clear();
        fpsactor *d = cl->localactor;
        d->lifestate = (bodystate)r.state;
        d->health = r.health;
        d->armour = r.armour;
        d->armourkind = r.armourkind;
        d->selectedweapon = r.weapon;
        // With 5 in every counter the ammunition text is the same for each weapon that has one.
        // Where the 5 is missing, the weapon number itself was refused, as for gunbite and 99.
        for(int &a : d->ammo) a = 5;
        cl->drawgamehud(800, 600);
        EXPECT_EQ(texts(), r.texts);
        EXPECT_EQ(icons(), r.icons);
    }
    // the spaces: 1800 and 900 high, as wide as the screen's proportion gives
    hudcalls().clear();
    cl->localactor->lifestate = bodyalive;
    cl->localactor->selectedweapon = gunfist;
    cl->localactor->health = 30;
    cl->localactor->armour = 20;
    cl->localactor->armourkind = armourblue;
    cl->drawgamehud(800, 600);
    // 800 x 600 has the proportion 4/3, so the spaces are 900 * 4/3 = 1200 and 1800 * 4/3 = 2400
    // wide. Numbers are drawn in the first and icons in the second, where coordinates count
    // double: the icon steps of 600 match the text steps of 300. Blending is turned off for the
    // icons and must be on again afterwards.
    const std::vector<std::string> expected = { "space 1200 900",
                                                "text 30 90 822",
                                                "text 20 390 822",
                                                "text 5 690 822",
                                                "space 2400 1800",
                                                "blend off",
                                                "icon packages/hud/items.png 20 1650 140 1770 col 3 row 0",
                                                "icon packages/hud/items.png 620 1650 740 1770 col 0 row 0",
                                                "icon packages/hud/items.png 1220 1650 1340 1770 col 0 row 1",
                                                "blend on" };
    EXPECT_EQ(hudcalls(), expected);
    // The icons' top edge as a part of the height: 1650 / 1800.
    EXPECT_FLOAT_EQ(cl->hudtopfraction(), 0.9166667f);
}

TEST_F(hudtest, spectatorbanner)
{
    cl->localactor->lifestate = bodyspectator;
    cl->localactor->name.copy("me");
    fpsactor *f = cl->clientbynumber(3);
    f->name.copy("bob");
    f->health = 64;
    // following nobody: the banner alone, no numbers
    cl->drawgamehud(800, 600);
    // In the space 2400 wide, 90 for the text and 20 for two blanks leave x = 2290.
    EXPECT_EQ(texts(), "SPECTATOR 2290 1522;");
    // following bob: the banner above bob's name, right-aligned two blanks from the edge, and bob's numbers
    hudcalls().clear();
    cl->followcn = 3;
    cl->drawgamehud(800, 600);
    // The name starts at 2400 - 30 - 20 = 2350, one text height of 64 below the banner. Health 64
    // is bob's, so the numbers come from the followed player and not from the local one.
    EXPECT_EQ(texts(), "SPECTATOR 2290 1522;bob 2350 1586;64 90 822;0 690 822;");
    // a follow index past the list is refused
    hudcalls().clear();
    // clientbynumber(3) left a table of four slots, so 40 must be caught before it is used as an
    // index.
    cl->followcn = 40;
    cl->drawgamehud(800, 600);
    EXPECT_EQ(texts(), "SPECTATOR 2290 1522;");
}

TEST_F(hudtest, assassinradar)
{
    cl->activemode = modeassassin;
    fpsactor *me = cl->localactor;
    me->lifestate = bodyalive;
    me->selectedweapon = gunfist;
    me->pos = fvec3(500, 500, 0);
    me->yaw = 90;
    fpsactor *hunter = cl->clientbynumber(1), *target = cl->clientbynumber(2);
    hunter->pos = fvec3(400, 500, 0);
    target->pos = fvec3(9000, 500, 50);
    cl->assassinmode.hunters.append(hunter);
    cl->assassinmode.targets.append(target);
    cl->assassinmode.radarrange = 0;
    // Keeps the radar's background and blips with their full positions and leaves out the item
    // icons, which other tests cover.
    auto radar = [&]
    {
        std::string out;
        for(auto &c : hudcalls())
            if(c.find("radar.png") != std::string::npos || c.find("blip") != std::string::npos) out += c + ";";
        return out;
    };
    // 800 x 600: the square at x 2400 * 34 / 40, 300 wide; no range of the map: maxradarscale's 1024. The
    // player faces +x: the hunter behind it shows below the middle, the far target ahead on the top rim
    cl->drawgamehud(800, 600);
    char hunterblip[160];
    // A blip is 15 wide, 0.05 of the radar's 300, so offsets run over the remaining 0.95 and the
    // blip stays inside. The hunter is 100 behind: 45 + (100 / 1024 + 1) * 142.5 is about 201.4.
    // The target is 8500 ahead, which is cut to the radius and gives the top edge, 45.
    float hy = 45 + (100 / 1024.0f + 1) * 300 * 0.5f * 0.95f;
    // The numbers go through the same %g as in the recorder, so both strings are rounded alike.
    snprintf(hunterblip, sizeof(hunterblip), "icon packages/hud/blip_grey.png 2182.5 %g 2197.5 %g col 0 row 0", hy, hy + 15);
    EXPECT_EQ(radar(), std::string("icon packages/hud/radar.png 2040 45 2340 345 col 0 row 0;") + hunterblip +
                           ";icon packages/hud/blip_red.png 2182.5 45 2197.5 60 col 0 row 0;");
    // dead: the countdown from 10 over the radar's middle, never below 0
    me->lifestate = bodydead;
    cl->framemillis = 50000;
    me->deathtime = 50000;
    hudcalls().clear();
    cl->drawgamehud(800, 600);
    EXPECT_EQ(texts(), "0 90 822;10 1067 65;");
    // Twelve seconds after the death 10 - 12 would be -2; the text must stop at 0.
    me->deathtime = 38000;
    hudcalls().clear();
    cl->drawgamehud(800, 600);
    EXPECT_EQ(texts(), "0 90 822;0 1079 65;");
    // the hunt is the local player's: a spectator following someone sees no assassin radar
    me->lifestate = bodyspectator;
    // Both lists still hold their players from above, so an empty result comes from the spectator
    // state and not from a lack of anything to show.
    cl->followcn = 1;
    hunter->lifestate = bodyalive;
    hudcalls().clear();
    cl->drawgamehud(800, 600);
    EXPECT_EQ(radar(), "");
}

TEST_F(hudtest, crosshairchoice)
{
    // A lasthitago of -1 stands for no recent hit, and aimteam puts the mate into the line of aim.
    // An expected of -1 means that no crosshair is drawn.
    struct row
    {
        const char *what;
        int mode, state, health, lasthitago, wait;
        bool aimteam;
        int expected;
        float r, g, b;
    };
    // The rows fix the order of the choice: a recent hit (2) beats a team mate (1), which beats
    // the default (0). They also fix the borders: health 25 is already red, and a hit counts up to
    // 424 ms. A waiting weapon halves the team mate's blue to 0.5.
    const row rows[] = {
        { "healthy: the default in white", modeffa, bodyalive, 100, -1, 0, false, 0, 1, 1, 1 },
        { "health 30: orange", modeffa, bodyalive, 30, -1, 0, false, 0, 1, 0.5f, 0 },
        { "health 25: red", modeffa, bodyalive, 25, -1, 0, false, 0, 1, 0, 0 },
        { "health 30 while the weapon waits: dimmed white", modeffa, bodyalive, 30, -1, 200, false, 0, 0.5f, 0.5f, 0.5f },
        { "instagib: never tinted", modeinstagib, bodyalive, 30, -1, 0, false, 0, 1, 1, 1 },
        { "a hit 424 ms ago", modeffa, bodyalive, 30, 424, 0, false, 2, 1, 1, 1 },
        { "a hit 425 ms ago is over", modeffa, bodyalive, 30, 425, 0, false, 0, 1, 0.5f, 0 },
        { "the hit before the team mate", modeteamplay, bodyalive, 100, 10, 0, true, 2, 1, 1, 1 },
        { "a team mate in blue", modeteamplay, bodyalive, 100, -1, 0, true, 1, 0, 0, 1 },
        { "a team mate while the weapon waits", modeteamplay, bodyalive, 100, -1, 100, true, 1, 0, 0, 0.5f },
        { "the same team name without teams is no team mate", modeffa, bodyalive, 100, -1, 0, true, 0, 1, 1, 1 },
        { "dead: none", modeffa, bodydead, 0, -1, 0, false, -1, 1, 1, 1 },
        { "lagged: the default, untinted", modeffa, bodylagged, 10, -1, 0, false, 0, 1, 1, 1 },
    };
    fpsactor *mate = cl->clientbynumber(0);
    mate->name.copy("mate");
    mate->team.copy("good");
    for(const row &r : rows)
    {
        SCOPED_TRACE(r.what);
        fpsactor *d = cl->localactor;
        cl->activemode = r.mode;
        d->lifestate = (bodystate)r.state;
        d->health = r.health;
        d->weaponwait = r.wait;
        // Both players are on "good" in every row, so only the mode decides whether the mate
        // counts as one.
        d->team.copy("good");
        d->pos = fvec3(100, 100, 100);
        cl->framemillis = 10000;
        // Without a hit the time is 0, ten seconds before the clock of 10000 and far outside the
        // hit's span.
        cl->lasthit = r.lasthitago < 0 ? 0 : 10000 - r.lasthitago;
        // The aim runs along x from 100 to 300 at y 100. At (150, 100, 100) the mate stands on
        // that line; at y 300 it is 200 to the side.
        mate->pos = r.aimteam ? fvec3(150, 100, 100) : fvec3(150, 300, 100);
        cl->aimpoint = fvec3(300, 100, 100);
        // The colour starts as white for each row, so a call that leaves it untouched counts as
        // untinted.
        float cr = 1, cg = 1, cb = 1;
        EXPECT_EQ(cl->crosshairchoice(cr, cg, cb), r.expected);
        if(r.expected >= 0)
        {
            EXPECT_FLOAT_EQ(cr, r.r);
            EXPECT_FLOAT_EQ(cg, r.g);
            EXPECT_FLOAT_EQ(cb, r.b);
        }
    }
    // a spectator following nobody has no crosshair
    cl->localactor->lifestate = bodyspectator;
    float cr = 1, cg = 1, cb = 1;
    EXPECT_EQ(cl->crosshairchoice(cr, cg, cb), -1);
    EXPECT_STREQ(cl->crosshairpath(1), "data/teammate.png");
    EXPECT_STREQ(cl->crosshairpath(2), "data/hit.png");
    EXPECT_STREQ(cl->crosshairpath(0), "data/crosshair.png");
    // A number without an image of its own falls back to the default crosshair.
    EXPECT_STREQ(cl->crosshairpath(7), "data/crosshair.png");
}
} // namespace
