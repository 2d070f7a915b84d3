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
        for(auto &p : given)
            if(p.first == g) want = p.second;
        EXPECT_EQ(cs.ammo[g], want) << weapontable[g].name;
    }
}
} // namespace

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
    expectammo(cs, { { gunrifle, 100 } });

    applyspawnloadout(cs, modeefficiency);
    EXPECT_EQ(cs.armour, 100);
    EXPECT_EQ(cs.armourkind, armourgreen);
    EXPECT_EQ(cs.selectedweapon, gunchaingun);
    EXPECT_EQ(cs.health, 100);
    expectammo(cs, { { gunshotgun, 20 }, { gunchaingun, 20 }, { gunrocket, 10 }, { gunrifle, 10 }, { gungrenade, 20 } });

    applyspawnloadout(cs, modectf);
    EXPECT_EQ(cs.armour, 50);
    EXPECT_EQ(cs.armourkind, armourblue);
    expectammo(cs, { { gunpistol, 40 }, { gungrenade, 1 } });

    applyspawnloadout(cs, modecaptureregen);
    EXPECT_EQ(cs.armour, 0);
    EXPECT_EQ(cs.armourkind, armourgreen);

    applyspawnloadout(cs, modesp);
    expectammo(cs, { { gunpistol, 80 }, { gungrenade, 1 } });

    applyspawnloadout(cs, modedemo);
    EXPECT_EQ(cs.selectedweapon, gunfist);
    expectammo(cs, {});

    for(int mode : { 0, 1, 2, 3, 15, 19, -6, 1000 })
    {
        applyspawnloadout(cs, mode);
        EXPECT_EQ(cs.selectedweapon, gunpistol) << mode;
        EXPECT_EQ(cs.armour, 0) << mode;
        expectammo(cs, { { gunpistol, 40 }, { gungrenade, 1 } });
    }
}

TEST(combat, randomloadouts)
{
    seedrandom(12345);
    for(int round = 0; round < 200; round++)
        for(int mode : { modetacticsarena, modetacticsclanarena, modecapture })
        {
            combatstate cs;
            applyspawnloadout(cs, mode);
            EXPECT_EQ(cs.armour, 100);
            EXPECT_EQ(cs.armourkind, armourgreen);
            EXPECT_EQ(cs.ammo[gunpistol], 80);
            int times = mode == modecapture ? 1 : 2, held = 0;
            bool grenades = false;
            for(int g = gunshotgun; g <= gungrenade; g++)
                if(cs.ammo[g] > (g == gungrenade && mode != modecapture ? 1 : 0))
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

// the hit rules the server and the single-player client both apply
TEST(combat, armourabsorbs)
{
    struct row
    {
        int kind, armour, health, damage, taken, armourleft, healthleft;
    };
    const row rows[] = {
        { armourblue, 0, 100, 40, 40, 0, 60 },       // no armour: all of it goes to health
        { armourblue, 50, 100, 40, 30, 40, 70 },     // blue takes a quarter
        { armourgreen, 100, 100, 40, 20, 80, 80 },   // green half
        { armouryellow, 200, 100, 40, 10, 170, 90 }, // yellow three quarters
        { armouryellow, 5, 100, 40, 35, 0, 65 },     // the armour takes at most what is left
        { armourgreen, 100, 100, 3, 2, 99, 98 },     // the armour's share rounds down
        { armourblue, 100, 100, 0, 0, 100, 100 },
        { armourgreen, 100, 20, 120, 60, 40, -40 },                         // health may fall below zero: the kill
        { armouryellow, 200, 100, 2000000000, 1999999800, 0, -1999999700 }, // no overflow in the share
    };
    for(const row &r : rows)
    {
        combatstate cs;
        cs.armourkind = r.kind;
        cs.armour = r.armour;
        cs.health = r.health;
        EXPECT_EQ(absorbdamage(cs, r.damage), r.taken) << r.kind << " " << r.armour << " " << r.damage;
        EXPECT_EQ(cs.armour, r.armourleft) << r.kind << " " << r.armour << " " << r.damage;
        EXPECT_EQ(cs.health, r.healthleft) << r.kind << " " << r.armour << " " << r.damage;
        EXPECT_EQ(cs.armourkind, r.kind);
    }
}

TEST(combat, quadandblast)
{
    combatstate cs;
    EXPECT_EQ(quadmultiplier(cs), 1);
    cs.quadleft = 1;
    EXPECT_EQ(quadmultiplier(cs), 4);
    cs.quadleft = 0;
    EXPECT_EQ(quadmultiplier(cs), 1);

    struct row
    {
        int damage;
        float dist;
        int want;
    };
    const row rows[] = {
        { 120, 0, 120 },          // the full damage at the centre
        { 120, 30, 60 },          // half at three quarters of the radius
        { 120, blastradius, 40 }, // a third at the radius
        { 480, 15, 360 },         // quad damage falls off the same way
        { 75, 10, 62 },           // rounded toward zero
        { 0, 5, 0 },
    };
    for(const row &r : rows) EXPECT_EQ(blastdamage(r.damage, r.dist), r.want) << r.damage << " at " << r.dist;
}
