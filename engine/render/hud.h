// The HUD overlay over the finished view: the damage flash and liquid tint, the damage compass, the
// crosshair or GUI pointer, the game's HUD, the frame and editing statistics, the edit HUD text and the
// console with its command line. hud.cpp holds the state and arithmetic (no GL); hudoverlay.cpp draws.
#pragma once
#include <cstdio>
#include "common/fixedstring.h"
#include "common/geom.h"

// settings
extern int damagecompass, damagecompassfade, damagecompasssize, damagecompassalpha, damagecompassmin, damagecompassmax,
    damageblend, damageblendfactor, hidestats, hidehud, crosshairsize, cursorsize, crosshairfx, showfpsrange, showeditstats,
    statrate;

// quadrant 0 ahead, then every 90 degrees clockwise seen from above
extern float damagecompassvalues[4];
extern float damageflash; // ms of red flash left

// the flash grows by amount (when damageblend is on)
void adddamageblend(int amount);
// a hit of damage from source grows the compass quadrant it came from
void adddamagecompass(int damage, const fvec3 &source);
// the quadrant of a source for a camera at eye looking along yaw (degrees)
int damagequadrant(const fvec3 &eye, float yaw, const fvec3 &source);
// the scale log(31v + 1) / log(32) a quadrant value is drawn at, and one frame's fade of the values
float compassscale(float v);
void fadedamagecompass(int step);
// one frame's decay of the flash
void fadedamageflash(int step);

// the tint of the screen for a camera in fogmat (blend of it, the rest in abovemat)
void liquidtint(int fogmat, int abovemat, float blend, float rgb[3]);

// ---- the editing statistics, refreshed at most once per statrate ms ----
enum
{
    heldstatcount = 8
};
struct heldstats
{
    int shown[heldstatcount] = { 0 }, previous[heldstatcount] = { 0 };
    int lastupdate = 0;
};
extern heldstats editstats;
// this frame's values; each shown number changes at most once per period (statrate 0: every frame)
void updateheldstats(heldstats &s, const int now[heldstatcount], int millis, int rate);

// ---- crosshairs: four slots, each an image name ----
enum
{
    crosshairslots = 4
};
extern fixedstring crosshairnames[crosshairslots]; // empty: unset or the fallback
// the slot an index from the game draws, or -1 (outside 0..3: no crosshair)
int crosshairslot(int index);
// the default image of a slot: the game's, else "data/crosshair.png"
const char *defaultcrosshair(int index);
// the "loadcrosshair" lines of the saved configuration
void savecrosshairs(FILE *f);
