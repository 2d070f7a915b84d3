/*
 * Sets up a fighter's health, armour, ammunition and weapon for a spawn and works out what a hit
 * takes from them. A spawn goes through applyspawnloadout, which clears the combatstate and then
 * lets givemodeloadout fill in what the mode hands out. Some starting ammunition is computed from
 * pickuptable, so changing a pick-up row also changes the equipment of the modes that use it. The
 * tables are indexed directly by weapon or entity type, so their row order is part of their
 * meaning.
 */
#include "fps/combat.h"
#include "fps/gamecues.h"
#include "fps/protocol.h"
#include "common/random.h"

// Leaves maxhealth alone, so it must be set before the call; the constructor does so in its
// initialiser.
void combatstate::resetcombat()
{
    health = maxhealth;
    armour = 0;
    armourkind = armourblue;
    quadleft = 0;
    selectedweapon = gunpistol;
    weaponwait = 0;
    for(int &a : ammo) a = 0;
    // Has to follow the loop, which zeroes the fist's counter too.
    ammo[gunfist] = 1;
}

int quadmultiplier(const combatstate &cs) { return cs.quadleft > 0 ? 4 : 1; }

// Armour that runs out passes the remainder on to health: 100 damage on green armour with 30 left
// wants to absorb 50, is capped at 30, and takes 70 health. Health is not clamped and may end
// below zero.
int absorbdamage(combatstate &cs, int damage)
{
    // The product is formed in long long because damage times up to 75 could overflow an int. The
    // division rounds down, so the odd point goes to health: 25 damage on blue armour absorbs 6
    // and takes 19.
    int absorbed = (int)((long long)damage * (cs.armourkind * 25 + 25) / 100);
    if(absorbed > cs.armour) absorbed = cs.armour;
    cs.armour -= absorbed;
    int taken = damage - absorbed;
    cs.health -= taken;
    return taken;
}

// Linear in dist: 120 damage is 120 at the centre and 60 at distance 30. It would reach zero at 60
// and turn negative beyond, so callers must keep dist within blastradius.
int blastdamage(int damage, float dist) { return (int)((1 - dist / 1.5f / blastradius) * damage); }

// Rows stand in weaponkind order, since the weapon number is the index. From the fireball on
// modelfolder is null, and the barrel's sound is -1, so neither may be used unchecked for those
// rows.
const weaponinfo weapontable[weaponcount] = {
    { soundpunch, 250, 50, 0, 0, 1, 12, "fist", "fist" },
    { soundshotgun, 1400, 10, 0, 0, 20, 1024, "shotgun", "shotg" },
    { soundchaingun, 100, 30, 0, 0, 7, 1024, "chaingun", "chaing" },
    { soundrocketlaunch, 800, 120, 80, 0, 10, 1024, "rocketlauncher", "rocket" },
    { soundrifle, 1500, 100, 0, 0, 30, 2048, "rifle", "rifle" },
    { soundlaunch, 500, 75, 80, 0, 10, 1024, "grenadelauncher", "gl" },
    { soundpistol, 500, 25, 0, 0, 7, 1024, "pistol", "pistol" },
    { soundlaunch, 200, 20, 50, partfireball, 1, 1024, "fireball", nullptr },
    { soundiceball, 200, 40, 30, particeball, 1, 1024, "iceball", nullptr },
    { soundslimeball, 200, 30, 160, partslimeball, 1, 1024, "slimeball", nullptr },
    { soundbite, 250, 50, 0, 0, 1, 12, "bite", nullptr },
    { -1, 0, 120, 0, 0, 0, 0, "barrel", nullptr },
};

// The first six rows are the ammunition of weapons 1 to 6 in weaponkind order, which pickupamount
// relies on; shells, entity type 8, are row 0 and belong to gunshotgun, weapon 1.
const pickupinfo pickuptable[pickupcount] = {
    { 10, 30, soundammopickup, "SG", 1 },     { 20, 60, soundammopickup, "CG", 2 },     { 5, 15, soundammopickup, "RL", 3 },
    { 5, 15, soundammopickup, "RI", 4 },      { 10, 30, soundammopickup, "GL", 5 },     { 30, 120, soundammopickup, "PI", 6 },
    { 25, 100, soundhealthpickup, "H", 0 },   { 10, 1000, soundhealthpickup, "MH", 0 }, { 100, 100, soundarmourpickup, "GA", 1 },
    { 200, 200, soundarmourpickup, "YA", 2 }, { 20000, 30000, soundquadfire, "Q", 0 },
};

const char *const fpsenttypenames[fpsenttypecount] = { "none?",
                                                       "light",
                                                       "mapmodel",
                                                       "playerstart",
                                                       "envmap",
                                                       "particles",
                                                       "sound",
                                                       "spotlight",
                                                       "shells",
                                                       "bullets",
                                                       "rockets",
                                                       "riflerounds",
                                                       "grenades",
                                                       "cartridges",
                                                       "health",
                                                       "healthboost",
                                                       "greenarmour",
                                                       "yellowarmour",
                                                       "quaddamage",
                                                       "teleport",
                                                       "teledest",
                                                       "monster",
                                                       "carrot",
                                                       "jumppad",
                                                       "base",
                                                       "respawnpoint",
                                                       "box",
                                                       "barrel",
                                                       "platform",
                                                       "elevator",
                                                       "flag",
                                                       "",
                                                       "",
                                                       "",
                                                       "" };

// Takes any int, including one read from a packet, and returns a string rather than null, so
// callers may look at its first character at once.
const char *fpsenttypename(int type) { return type >= 0 && type < fpsenttypecount ? fpsenttypenames[type] : ""; }

// ammunition pick-up amount of player weapon 1..6
static int pickupamount(int gun) { return pickuptable[gun - 1].amount; }

// Yields 1 to 5, shotgun to grenade launcher, leaving out fist and pistol. The mask keeps the
// operand non-negative, so the remainder cannot be negative; a masked value of 7 gives 7 % 5 + 1 =
// 3, the rocket launcher.
static int randomweapon() { return (int)((nextrandom() & 0xFFFFFF) % 5) + 1; }

// Writes only the counters the mode hands out and leaves the others as they are, so the state must
// be fresh or just reset.
void givemodeloadout(combatstate &cs, int mode)
{
    if(mode == modedemo)
    {
        cs.armour = 0;
        cs.armourkind = armourblue;
        cs.health = cs.maxhealth;
        cs.selectedweapon = gunfist;
        return;
    }
    // Returns before the common line that fills health to the maximum, which would undo the single
    // health point.
    if(modeisinsta(mode))
    {
        cs.armour = 0;
        cs.armourkind = armourblue;
        cs.health = 1;
        cs.selectedweapon = gunrifle;
        cs.ammo[gunrifle] = 100;
        return;
    }
    cs.health = cs.maxhealth;
    switch(mode)
    {
        case modeefficiency:
        case modeefficiencyteam:
            cs.armour = 100;
            cs.armourkind = armourgreen;
            cs.selectedweapon = gunchaingun;
            // Two pick-ups' worth for weapons 1 to 5: 20 shells, 40 bullets, 10 rockets, 10 rifle
            // rounds and 20 grenades. The next line halves the bullets to 20.
            for(int g = gunshotgun; g <= gungrenade; g++) cs.ammo[g] = 2 * pickupamount(g);
            cs.ammo[gunchaingun] /= 2;
            return;
        case modetacticsarena:
        case modetacticsclanarena:
        case modecapture:
        {
            // The arena modes hand out two pick-ups' worth of both random weapons, capture one.
            int times = mode == modecapture ? 1 : 2;
            cs.armour = 100;
            cs.armourkind = armourgreen;
            cs.ammo[gunpistol] = 80;
            int first = randomweapon(), second;
            // Draws again until the weapons differ; a repeated draw would leave the player with
            // one random weapon instead of two.
            do second = randomweapon();
            while(second == first);
            cs.selectedweapon = first;
            cs.ammo[first] = times * pickupamount(first);
            cs.ammo[second] = times * pickupamount(second);
            // Added after the assignments above, which would overwrite it when a drawn weapon is
            // the grenade launcher; in that case the arena player ends with 2 * 10 + 1 = 21
            // grenades.
            if(mode != modecapture) cs.ammo[gungrenade] += 1;
            return;
        }
        case modecaptureregen:
            cs.armour = 0;
            // The kind has no effect while armour is 0, because absorbdamage caps its share at
            // what is left.
            cs.armourkind = armourgreen;
            cs.selectedweapon = gunpistol;
            cs.ammo[gunpistol] = 40;
            cs.ammo[gungrenade] = 1;
            return;
        case modectf:
            cs.armour = 50;
            cs.armourkind = armourblue;
            cs.selectedweapon = gunpistol;
            cs.ammo[gunpistol] = 40;
            cs.ammo[gungrenade] = 1;
            return;
        case modeslowmosp:
        case modeslowmodmsp:
        case modesp:
        case modedmsp:
            cs.armour = 0;
            cs.armourkind = armourblue;
            cs.selectedweapon = gunpistol;
            cs.ammo[gunpistol] = 80;
            cs.ammo[gungrenade] = 1;
            return;
        default:
            cs.armour = 0;
            cs.armourkind = armourblue;
            cs.selectedweapon = gunpistol;
            cs.ammo[gunpistol] = 40;
            cs.ammo[gungrenade] = 1;
            return;
    }
}

void applyspawnloadout(combatstate &cs, int mode)
{
    // The reset has to come first: afterwards it would wipe the equipment, and without it
    // ammunition and quad time from the previous life would carry over.
    cs.resetcombat();
    givemodeloadout(cs, mode);
}
