// The rpg object world: every named thing of the rpg game (the player, characters, monsters, weapons,
// spells, containers) is an rpgobj with stats, attributes, an inventory and dialogue. rpgobjset owns
// them: the objects placed in the world, the player's object, the scripting stack through which every
// r_* command names the object it acts on, the pool of interned texts and the quest list. Scripts
// build objects through the r_* commands (objectcommands.cpp); tickobjects (objectupdate.cpp) runs
// them every frame. Objects are plain records linked by raw references: whoever takes an object out
// of a chain or of worldobjs clears its links first.
//
// The object world is headless. It reaches the rpg client that owns it through one record,
// rpgclientseam, and the particle system through the engine's client services (gameservices()).
#pragma once
#include <cstdint>
#include "common/geom.h"
#include "engine/core/clientservices.h"
#include "common/growarray.h"
#include "common/keyedtable.h"
#include "engine/ui/gui.h"
#include "engine/world/bodies.h"

// the 17 stats, in storage order
enum rpgstatkind
{
    melee,
    ranged,
    magic,
    hpregen,
    manaregen,
    maxhp,
    maxmana,
    attackspeed,
    movespeed,
    jumpheight,
    tradeskill,
    feared,
    stealth,
    hostility,
    stata,
    statb,
    statc,
    rpgstatcount
};
enum
{
    rpgattrcount = 17
};
// names of the stats and attributes, in order (the r_* command names are made from them)
extern const char *const rpgstatnames[rpgstatcount];
extern const char *const rpgattrnames[rpgattrcount];

// 34 values, all 0 in a new object: the stat values, then the attributes
struct rpgstats
{
    int32_t statvalue[rpgstatcount] = {};
    int32_t ai = 0; // 0 no behaviour of its own, 2 hostile, anything else peaceful
    int32_t hp = 0, mana = 0;
    int32_t gold = 0;
    int32_t worth = 0;     // price as a ware
    int32_t useamount = 0; // uses left, 0 unlimited; the use from 1 to 0 destroys the object
    int32_t usetype = 0;   // as a weapon: 0 none, 1 close, 2 ray, 3 projectile
    int32_t damage = 0, maxrange = 0, maxangle = 0, attackrate = 0, manacost = 0;
    int32_t effect = 0; // particle kind trailing the object's projectile
    int32_t attra = 0, attrb = 0, attrc = 0;
    int32_t usesound = 0;
};
// the attributes in order, for the commands that name them
extern int32_t rpgstats::*const rpgattrfields[rpgattrcount];

// containflags bits (the others are stored without meaning)
enum
{
    containstats = 1,  // the object's stat values count into its holder's
    containloot = 2,   // dropped into the world when the holder dies
    containforsale = 4 // offered when the player buys from the holder
};

// module-wide stat curves {divisor, multiplier}, all 0 at program start; kept over map changes
struct statcurve
{
    int32_t divisor, multiplier;
};
extern statcurve statcurves[rpgstatcount];
// a stat value as a percentage: 100 + trunc(m * ln(v / d + 1)); 100 where that is undefined
// (divisor 0, v / d + 1 not positive, or an unknown kind), saturated to the int range
int stateffect(int kind, int value);

// one quest the player accepted (lives as long as the object world)
struct questentry
{
    questentry *next = nullptr;       // older entry
    const char *questgiver = nullptr; // the giver's name (a namepool text)
    const char *questtext = nullptr;  // the giver's say text when accepted, or none
    bool questdone = false;
};

// one button of an object's dialogue; a choice owns the rest of its chain
struct chatchoice
{
    chatchoice *next = nullptr;       // older choice
    const char *choicetext = nullptr; // namepool texts
    const char *choicescript = nullptr;
    questentry *choicequest = nullptr; // made together with the choice by r_quest
    bool chosen = false;
};
// frees every choice after c and sets c's next to none; c itself stays
void freechoicechain(chatchoice *c);

struct rpgobj;
struct rpgobjset;
struct rpgclientseam;

// the body of an object that stands in the world
struct rpgbody : dynbody
{
    rpgobj *owner = nullptr;
    rpgclientseam *client = nullptr;
    int32_t lastaction = 0; // game time of the latest strike; the time of death once dead
    bool attacking = false;
    bool projectileflying = false;
    fvec3 projectilepos, projectiledir;
    rpgobj *projectileitem = nullptr; // applied to what the projectile hits
    float projectilerange = 0;        // distance it may still travel
    rpgbody *target = nullptr;        // the body the AI pursues (the player's body when made)
    int32_t aistate = 0, aitimer = 0;
    float groundoffset = 0;
    fvec3 homepos; // where the body was made

    // a body for the owner at pos (also its home) with a yaw; it targets the client's player body
    // (itself when there is none yet)
    rpgbody(rpgobj *owner, rpgclientseam *client, const fvec3 &pos, float yaw);
};
// states of an object's AI
enum rpgaistate
{
    aiidle = 0,
    aiwander = 1,
    aihunt = 2,
    aievade = 4
};

// An object is also the builder of its own window (rpgwindows.cpp): a creature's dialogue and trade,
// a thing's worth with "take" and "use"
struct rpgobj : g3d_callback, rpgstats
{
    int32_t lastregen = 0;           // game time of the last regeneration step
    rpgobj *holder = nullptr;        // the object that contains this one
    rpgobj *contents = nullptr;      // first content, newest first; owned
    rpgobj *nextsibling = nullptr;   // next in the holder's contents chain
    rpgbody *body = nullptr;         // owned, except the player's
    const char *objname = nullptr;   // never owned
    const char *modelname = nullptr; // a namepool text
    int32_t containflags = containstats;
    chatchoice *chatchoices = nullptr; // newest first; owned
    const char *usescript = nullptr;   // namepool texts
    const char *saytext = nullptr;
    int32_t windowopened = 0;     // realmillis when the window opened, 0 closed
    bool windowdismissed = false; // closed by the player: stays closed until he walks away
    int32_t windowtab = 1;
    int32_t trademode = 0; // 0 normal, 1 the player buys, 2 the player sells
    rpgobjset *objset;
    int32_t spawnslot = -1; // index in objset->spawned for objects made by r_spawn

    rpgobj(rpgobjset *set, const char *name);
    // deletes the contents with everything nested in them, the rest of the own sibling chain (none
    // for a detached object), the body (not the player's) and the dialogue; texts and quests stay.
    // Whatever the set or a body still refers to this object by is cleared.
    ~rpgobj() override;
    rpgobj(const rpgobj &) = delete;
    rpgobj &operator=(const rpgobj &) = delete;

    // the window by trademode: the normal page, buying from the object, selling to it. Clicks act in
    // the drawing pass only; a "use" that used the object up ends the window at once.
    void fillwindow(g3d_gui &g, bool layout) override;
};

// A reference that becomes none when its object is deleted: held on the C++ stack by code that runs
// scripts, which may destroy any object, and looks at the object again afterwards.
struct rpgobjwatch
{
    rpgobjset &set;
    rpgobj *obj;
    rpgobjwatch *next;
    rpgobjwatch(rpgobjset &set, rpgobj *obj);
    ~rpgobjwatch();
    bool alive() const { return obj != nullptr; }
};

// ---- Strikes and item use (rpgattack.cpp) ----
// A body strikes at the aim point with a weapon (an item, or its own object for bare hands) by the
// weapon's usetype: 1 every object in reach within the arc, 2 the nearest one on the ray, 3 a
// projectile sent off (or, with maxrange 0, the weapon used on the striker's own object). A body
// strikes at most once per attackrate ms; every attempt that passes that test restarts the wait.
void strikewithitem(rpgobjset &set, rpgbody *striker, const fvec3 &aim, rpgobj *weapon);
// The item used on a target on behalf of the user body's object: with the mana check the user pays
// the manacost first (the player is told when he cannot) and the use sound plays; then the use
// script runs and a limited item counts down, the last use destroying it.
void applyitem(rpgobjset &set, rpgobj *item, rpgobj *target, rpgbody *user, bool manacheck);

// ---- The seam into the rpg client ----
// Everything the object world needs of the rpg client that owns it: the client's player body, its
// game clock and crosshair point, and its attack and item-use routines. The rpg client fills this
// record (and keeps it current each frame); the routines are the world's own strikes and item use,
// which tests may replace by recorders.
struct rpgclientseam
{
    rpgbody *playerbody = nullptr; // the client's own player body; the world never frees it
    int32_t lastgametime = 0;      // game time handed to the latest tickworld
    fvec3 crosshairpos;            // the world point under the crosshair this frame
    // a body strikes at the aim point with a weapon (close, ray or projectile; keeps to its attack rate)
    void (*strikewithitem)(rpgobjset &set, rpgbody *striker, const fvec3 &aim, rpgobj *weapon) = ::strikewithitem;
    // the item applied to the target on the user's behalf, with or without the mana check
    void (*applyitem)(rpgobjset &set, rpgobj *item, rpgobj *target, rpgbody *user, bool manacheck) = ::applyitem;
};

struct rpgobjset
{
    rpgclientseam &client;
    growarray<rpgobj *> worldobjs;      // objects placed in the world, each with a body; owned
    growarray<rpgobj *> objstack;       // always 10 entries; index 0 is the current object; owns nothing
    keyedtable<const char *> namepool;  // interned texts, key and value the same heap copy
    rpgobj *pointedobj = nullptr;       // the world object under the crosshair this frame
    rpgobj *playerobj = nullptr;        // owned
    rpgobj *usingobj = nullptr;         // the player's chosen weapon or spell
    questentry *questlist = nullptr;    // newest first; owned
    questentry *pendingquest = nullptr; // set while a quest choice's script runs

    // objects made by r_spawn (each knows its slot); those still without a holder or a place at the
    // next reset are freed there
    growarray<rpgobj *> spawned;
    rpgobjwatch *watches = nullptr; // live rpgobjwatch records, newest first
    int deletions = 0;              // objects deleted so far (a hit that deleted any ends a scan)
    // the world walk of tickobjects: the index it is at, and whether that entry was removed under it
    int walkindex = -1;
    bool walkremoved = false;

    // registers the r_* commands bound to this set, then resetobjectworld
    // registers the object commands, runs the module's configuration file when one is named (quietly:
    // the engine's start reports a missing one), then makes the player object
    explicit rpgobjset(rpgclientseam &client, const char *configfile = nullptr);
    // frees every object, quest and text; the r_* commands stay registered but do nothing
    ~rpgobjset();
    rpgobjset(const rpgobjset &) = delete;
    rpgobjset &operator=(const rpgobjset &) = delete;

    rpgobj *current() const { return objstack.items[0]; }
    rpgobj *stackat(int i) const { return objstack.items[i]; }

    // stack: o goes to index 0, the last entry drops out; resetobjstack refills it with the player
    void pushobj(rpgobj *o);
    void resetobjstack();
    // the namepool copy of a text
    const char *internname(const char *text);

    // containment upkeep: detachfromholder unlinks o from its holder (resumming the holder's stats
    // when o counted into them); containin links o at the head of h's contents with the flags
    void detachfromholder(rpgobj *o);
    void sumcontainedstats(rpgobj *h);
    void containin(rpgobj *o, rpgobj *h, int flags);
    // o lies somewhere inside h's contents tree
    static bool isinside(const rpgobj *o, const rpgobj *h);

    // a used-up object leaves the world, its holder, the pointers and the stack, and is deleted
    // (the player's object is never destroyed)
    void destroyobject(rpgobj *o);
    // deletes the player and every world object, makes a fresh player object, refills the stack and
    // runs "spawn_player"; the quests and the stat curves stay
    void resetobjectworld();

    // a new object as r_spawn makes it, on the stack only, with its spawn script run
    rpgobj *spawnobject(const char *name);
    // runs the identifier named "spawn_" + name by lookup
    void runspawnscript(const char *name);
    // puts an object with its new body into the world (model, size, free space, hp and mana)
    void placeobject(rpgobj *o, rpgbody *b);
    // drops every loot content of a dead object (with a body) into the world around it
    void scatterloot(rpgobj *dead);
    // an item used on a target without the mana check: the use script runs with the item at index
    // 0, the target at 1 and the user at 2, then a limited item counts down and is destroyed at 0.
    // Returns whether the item still exists.
    bool useitemon(rpgobj *item, rpgobj *target, rpgobj *user);
    // frees o's body (not the player's) and points whoever hunted it at the player's body
    void freebody(rpgobj *o);
    // takes o out of worldobjs (every entry) and frees its body
    void removefromworld(rpgobj *o);

    // the per-frame update of every world object (objectupdate.cpp)
    void tickobjects(int frametime);
    // one step of the flight of o's projectile: trail, range, then every object the step passes
    // through gets the item (o itself is skipped); a hit that deleted anything ends the scan
    void flyprojectile(rpgobj *o, int frametime);

    // used by the object's destructor: drops every reference the set and the bodies hold to o
    void forgetobject(rpgobj *o);

private:
    void registercommands(rpgobjset *context);
    void removeworldentry(int i);
    void updateai(rpgobj *o, float d, int frametime);
};
// one regeneration step once a second has passed since the last (a lagging object catches up one
// step per call): hp and mana grow by their regen effects and are capped by maxhp and maxmana
void regenerate(rpgobj *o, int now);
