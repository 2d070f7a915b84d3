/*
 * Registers the water settings and colour commands during static initialisation and answers which
 * liquid colour applies. Changing a setting registered with freewater calls through a replaceable
 * hook, so this code does not depend on the code that owns the water textures. The colour commands
 * write straight into the map header, and the getters read it on each call, so a new colour shows
 * at once.
 */
#include "engine/fx/watersettings.h"
#include "engine/core/wiring.h"
#include <cstring>
#include "engine/core/ident.h"
#include "engine/fx/particles.h"
#include "engine/render/camera.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"

// Default that makes a setting change harmless while no water code is installed.
static void nofreewater() {}
void (*freewaterbuffershook)() = nofreewater;
static int freewaterbuffershookwired = wirepointer("freewaterbuffershook", &freewaterbuffershook, nofreewater, wiredclient);
// Reads the hook at each change; registering its value directly would miss a later replacement.
static void freewater() { freewaterbuffershook(); }

// Defines the variable and registers it under its own name in one step, so the two cannot differ.
#define WATERVAR(name, lo, def, hi, hook, flags) int name = registerintvar(#name, lo, def, hi, &name, hook, flags)
WATERVAR(waterreflect, 0, 1, 1, freewater, identpersist);
WATERVAR(waterrefract, 0, 1, 1, freewater, identpersist);
WATERVAR(waterenvmap, 0, 1, 1, freewater, identpersist);
WATERVAR(waterfallrefract, 0, 0, 1, freewater, identpersist);
WATERVAR(refractfog, 0, 1, 1, nullptr, identpersist);
WATERVAR(watersubdiv, 0, 2, 3, nullptr, identpersist);
WATERVAR(waterlod, 0, 1, 3, nullptr, identpersist);
WATERVAR(waterspec, 0, 150, 1000, nullptr, identmapsetting);
WATERVAR(oqwater, 0, 1, 1, nullptr, 0);
WATERVAR(waterfade, 0, 1, 1, freewater, identpersist);
WATERVAR(reflectsize, 6, 8, 10, freewater, identpersist);
WATERVAR(maxreflect, 1, 1, 8, nullptr, identpersist);
WATERVAR(maskreflect, 0, 2, 16, nullptr, 0);
WATERVAR(reflectscissor, 0, 1, 1, nullptr, 0);
WATERVAR(reflectvfc, 0, 1, 1, nullptr, 0);

// the camera's fog reads the same colours: one rule for water and lava
void currentwatercolour(uint8_t rgb[3]) { liquidcolour(matwater, rgb); }

// the fountain particle style sprays in the same colour
static int fountaincolour()
{
    uint8_t c[3];
    currentwatercolour(c);
    // Packs red highest: 20, 70, 80 becomes 0x144650.
    return c[0] << 16 | c[1] << 8 | c[2];
}
// The comma expression exists for its assignment; the integer only gives it a place to run at
// start-up.
static int fountaincolourinstalled = (particlehook.watercolour = fountaincolour, 0);
void currentlavacolour(uint8_t rgb[3]) { liquidcolour(matlava, rgb); }

void currentwaterfallcolour(uint8_t rgb[3])
{
    const uint8_t *c = worldheader.waterfallcolour;
    if(c[0] || c[1] || c[2]) memcpy(rgb, c, 3);
    else currentwatercolour(rgb);
}

// Without the limits the cast would wrap, turning 300 into 44 instead of 255.
static uint8_t clampbyte(int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

void setliquidcolour(uint8_t header[3], int r, int g, int b)
{
    header[0] = clampbyte(r);
    header[1] = clampbyte(g);
    header[2] = clampbyte(b);
}

static void watercolourcmd(int *r, int *g, int *b) { setliquidcolour(worldheader.watercolour, *r, *g, *b); }
static void waterfallcolourcmd(int *r, int *g, int *b) { setliquidcolour(worldheader.waterfallcolour, *r, *g, *b); }
static void lavacolourcmd(int *r, int *g, int *b) { setliquidcolour(worldheader.lavacolour, *r, *g, *b); }
static int watercolourreg = registercommand("watercolour", watercolourcmd, "iii");
static int waterfallcolourreg = registercommand("waterfallcolour", waterfallcolourcmd, "iii");
static int lavacolourreg = registercommand("lavacolour", lavacolourcmd, "iii");
