// Fighting state, the constant tables and the spawn loadout of each mode.
#include <gtest/gtest.h>
#include "fps/combat.h"
#include "fps/protocol.h"
#include "common/random.h"

namespace
{
    void expectammo(const combatstate &cs, std::initializer_list<std::pair<int, int>> given)
    {
        for(int g = 0; g < weaponcount; g++)
        {
            int want = g == gunfist ? 1 : 0;
            for(auto &p : given) if(p.first == g) want = p.second;
            EXPECT_EQ(cs.ammo[g], want) << weapontable[g].name;
        }
    }
}

TEST(combat, newstate)
{
    combatstate cs;
    EXPECT_EQ(cs.health, 100);
    EXPECT_EQ(cs.maxhealth, 100);
    EXPECT_EQ(cs.armour, 0);
    EXPECT_EQ(cs.selectedweapon, gunpistol);
    expectammo(cs, {});
}

TEST(combat, tables)
{
    EXPECT_STREQ(weapontable[gunfist].name, "fist");
    EXPECT_STREQ(weapontable[gungrenade].modelfolder, "gl");
    EXPECT_EQ(weapontable[gunrifle].range, 2048);
    EXPECT_EQ(weapontable[gunpistol].sound, 51);
    EXPECT_EQ(weapontable[gunbarrel].sound, -1);
    EXPECT_EQ(weapontable[gunbarrel].modelfolder, nullptr);
    EXPECT_EQ(weapontable[gunshotgun].attackdelay, 1400);
    EXPECT_EQ(pickuptable[18 - firstpickuptype].amount, 20000);
    EXPECT_STREQ(pickuptable[15 - firstpickuptype].label, "MH");
    // ammunition row of player weapon w is row w - 1 and names w
    for(int w = gunshotgun; w <= gunpistol; w++) EXPECT_EQ(pickuptable[w - 1].info, w);
    EXPECT_STREQ(fpsenttypename(3), "playerstart");
    EXPECT_STREQ(fpsenttypename(30), "flag");
    EXPECT_STREQ(fpsenttypename(31), "");
    EXPECT_STREQ(fpsenttypename(35), "");
    EXPECT_STREQ(fpsenttypename(-1), "");
    EXPECT_TRUE(isplayerweapon(0));
    EXPECT_TRUE(isplayerweapon(6));
    EXPECT_FALSE(isplayerweapon(7));
    EXPECT_FALSE(isplayerweapon(-1));
}

TEST(combat, fixedloadouts)
{
    combatstate cs;
    applyspawnloadout(cs, modeinstagib);
    EXPECT_EQ(cs.health, 1);
    EXPECT_EQ(cs.maxhealth, 100);
    EXPECT_EQ(cs.armour, 0);
    EXPECT_EQ(cs.selectedweapon, gunrifle);
    expectammo(cs, {{gunrifle, 100}});

    applyspawnloadout(cs, modeefficiency);
    EXPECT_EQ(cs.armour, 100);
    EXPECT_EQ(cs.armourkind, armourgreen);
    EXPECT_EQ(cs.selectedweapon, gunchaingun);
    EXPECT_EQ(cs.health, 100);
    expectammo(cs, {{gunshotgun, 20}, {gunchaingun, 20}, {gunrocket, 10}, {gunrifle, 10}, {gungrenade, 20}});

    applyspawnloadout(cs, modectf);
    EXPECT_EQ(cs.armour, 50);
    EXPECT_EQ(cs.armourkind, armourblue);
    expectammo(cs, {{gunpistol, 40}, {gungrenade, 1}});

    applyspawnloadout(cs, modecaptureregen);
    EXPECT_EQ(cs.armour, 0);
    EXPECT_EQ(cs.armourkind, armourgreen);

    applyspawnloadout(cs, modesp);
    expectammo(cs, {{gunpistol, 80}, {gungrenade, 1}});

    applyspawnloadout(cs, modedemo);
    EXPECT_EQ(cs.selectedweapon, gunfist);
    expectammo(cs, {});

    for(int mode : {0, 1, 2, 3, 15, 19, -6, 1000})
    {
        applyspawnloadout(cs, mode);
        EXPECT_EQ(cs.selectedweapon, gunpistol) << mode;
        EXPECT_EQ(cs.armour, 0) << mode;
        expectammo(cs, {{gunpistol, 40}, {gungrenade, 1}});
    }
}

TEST(combat, randomloadouts)
{
    seedrandom(12345);
    for(int round = 0; round < 200; round++) for(int mode : {modetacticsarena, modetacticsclanarena, modecapture})
    {
        combatstate cs;
        applyspawnloadout(cs, mode);
        EXPECT_EQ(cs.armour, 100);
        EXPECT_EQ(cs.armourkind, armourgreen);
        EXPECT_EQ(cs.ammo[gunpistol], 80);
        int times = mode == modecapture ? 1 : 2, held = 0;
        bool grenades = false;
        for(int g = gunshotgun; g <= gungrenade; g++) if(cs.ammo[g] > (g == gungrenade && mode != modecapture ? 1 : 0))
        {
            held++;
            if(g == gungrenade) grenades = true;
            else EXPECT_EQ(cs.ammo[g], times * pickuptable[g - 1].amount);
        }
        EXPECT_EQ(held, 2) << "two different weapons";
        EXPECT_GE(cs.selectedweapon, gunshotgun);
        EXPECT_LE(cs.selectedweapon, gungrenade);
        EXPECT_GT(cs.ammo[cs.selectedweapon], 0);
        if(mode == modecapture) EXPECT_EQ(cs.ammo[gungrenade], grenades ? 10 : 0);
        else EXPECT_EQ(cs.ammo[gungrenade], grenades ? 21 : 1);
    }
}

TEST(combat, boostedmaximumsurvivesrespawn)
{
    combatstate cs;
    cs.maxhealth = 110;
    cs.health = 3;
    applyspawnloadout(cs, modeffa);
    EXPECT_EQ(cs.health, 110);
}
