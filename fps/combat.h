// Fighting state and the constant weapon, pick-up and entity-name tables that fps client and server share,
// with the one spawn rule both apply.
#pragma once

enum weaponkind
{
    gunfist = 0,
    gunshotgun,
    gunchaingun,
    gunrocket,
    gunrifle,
    gungrenade,
    gunpistol,
    gunfireball,
    guniceball,
    gunslimeball,
    gunbite,
    gunbarrel,
    weaponcount
};
// the weapons a player may hold: 0..6
inline bool isplayerweapon(int gun) { return gun >= gunfist && gun <= gunpistol; }

enum armourkind
{
    armourblue = 0,
    armourgreen,
    armouryellow
};

struct combatstate
{
    int health, maxhealth;
    int armour, armourkind;
    int quadleft; // ms of quad damage left
    int selectedweapon;
    int weaponwait; // ms after the last shot before the next
    int ammo[weaponcount];

    combatstate() : maxhealth(100) { resetcombat(); }
    // health back to the maximum, no armour or quad, pistol selected, only the fist's counter
    void resetcombat();
};

struct weaponinfo
{
    short sound, attackdelay, damage, projspeed, projparticle, kickback, range;
    const char *name, *modelfolder;
};
extern const weaponinfo weapontable[weaponcount];

struct pickupinfo
{
    int amount, maximum, sound;
    const char *label;
    int info; // weaponkind of ammunition rows, armourkind of armour rows
};
// rows for entity types 8..18 (row = type - 8)
enum
{
    firstpickuptype = 8,
    lastpickuptype = 18,
    pickupcount = 11
};
extern const pickupinfo pickuptable[pickupcount];

// fps names of entity types 0..34
enum
{
    fpsenttypecount = 35
};
extern const char *const fpsenttypenames[fpsenttypecount];
// the name of a type, "" outside 0..34
const char *fpsenttypename(int type);

// the rules of a hit that the server applies to players and the single-player client to its own player
// and monsters: one copy, so the two cannot disagree
// quad damage multiplies every weapon's damage by 4
int quadmultiplier(const combatstate &cs);
// a hit of damage through the armour: the armour takes 25, 50 or 75 percent of it (blue, green, yellow)
// while any is left, the health the rest; returns the health taken
int absorbdamage(combatstate &cs, int damage);
// a blast hurts bodies closer than this to its centre
enum
{
    blastradius = 40
};
// a blast's damage dist from its centre, falling to a third at the radius
int blastdamage(int damage, float dist);

// resets the state for a spawn and hands out the mode's starting equipment
void applyspawnloadout(combatstate &cs, int mode);
// the mode's starting equipment only, without the reset (a fresh record needs none)
void givemodeloadout(combatstate &cs, int mode);
