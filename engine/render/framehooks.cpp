/*
 * Supplies one do-nothing function per distinct slot signature and lays them out in a constant
 * table, from which the live table framehook is copied. Callers can therefore call through a slot
 * without testing it for null. wiretable receives both tables and the name of each slot while
 * statics are initialised. Resetting copies the constant table back, and skyinstalled tells
 * whether a slot was replaced by comparing its pointer with the default.
 */
#include "engine/render/framehooks.h"

static void nothing() {}
static bool no() { return false; }
static int none() { return 0; }
static void noskylayers(int, bool) {}
static void nodecals(int) {}
static void nochunk(geomchunk *) {}
static int nolights(geomchunk *, const int *) { return 0; }
static bool noreceiver(geomchunk *) { return false; }
static void noshadoworigin(const int *, float) {}
static unsigned noenvmap(int) { return 0; }
static void noglaretarget(int, int, float) {}
// Writes all three outputs as well as returning 0, so a caller that passes uninitialised variables
// still reads an empty size and a plain texture kind.
static unsigned noglaretexture(int &w, int &h, bool &rect)
{
    w = h = 0;
    rect = false;
    return 0;
}
static void noquery(queryslot *) {}
static void nopostprocess(int, int) {}
static void nomapmodel(worldentity *, int, int, const fvec3 &, float, float, int, int) {}
// Pointer units run from 0 to 1, so 0.5 on both axes is the middle of the screen.
static void centredcursor(float &x, float &y) { x = y = 0.5f; }
static void noextent(float) {}
static void nostrip(int, int) {}

// constexpr: the table is filled before any file's static initialisation, so parts may install their slots then
static constexpr framehooks defaults = {
    nothing,        no,      noskylayers,   nothing,  nothing,        nodecals, nothing,  nothing,
    nothing,        nothing, nothing,       nothing,  none,           nochunk,  nolights, nothing,
    nothing,        nothing, noreceiver,    nothing,  noshadoworigin, nothing,  noenvmap, noglaretarget,
    noglaretexture, nothing, nopostprocess, nothing,  noquery,        nothing,  nothing,  nomapmodel,
    nothing,        no,      centredcursor, noextent, nothing,        nostrip,  none
};
// The initialiser of defaults is positional: a slot added to or moved in framehooks needs the same
// change there and in the name list below, or neighbours with equal signatures swap silently.
framehooks framehook = defaults;
// The variable exists only so that its initialiser makes the wiretable call at start-up.
static int framehookwired =
    wiretable("framehook", &framehook, &defaults, sizeof(framehook), framehookwiring,
              { WIRINGSLOT(framehooks, agedynlights),          WIRINGSLOT(framehooks, skybeforeworld),
                WIRINGSLOT(framehooks, drawskylayers),         WIRINGSLOT(framehooks, gatherwatersurfaces),
                WIRINGSLOT(framehooks, drawreflectiontargets), WIRINGSLOT(framehooks, drawdecals),
                WIRINGSLOT(framehooks, drawwatersurfaces),     WIRINGSLOT(framehooks, drawgrasspass),
                WIRINGSLOT(framehooks, drawmaterialquads),     WIRINGSLOT(framehooks, drawparticles),
                WIRINGSLOT(framehooks, updatedepthfx),         WIRINGSLOT(framehooks, showdepthfxdebug),
                WIRINGSLOT(framehooks, reflectionslots),       WIRINGSLOT(framehooks, assignvalights),
                WIRINGSLOT(framehooks, bindvalights),          WIRINGSLOT(framehooks, collectvisiblelights),
                WIRINGSLOT(framehooks, shadowmappass),         WIRINGSLOT(framehooks, showshadowmapdebug),
                WIRINGSLOT(framehooks, isshadowmapreceiver),   WIRINGSLOT(framehooks, pushshadowmap),
                WIRINGSLOT(framehooks, adjustshadowmaporigin), WIRINGSLOT(framehooks, popshadowmap),
                WIRINGSLOT(framehooks, envmaptexture),         WIRINGSLOT(framehooks, updateglaretarget),
                WIRINGSLOT(framehooks, glaretexture),          WIRINGSLOT(framehooks, releaseglaretarget),
                WIRINGSLOT(framehooks, fullscreenshaderpass),  WIRINGSLOT(framehooks, openmodelbatch),
                WIRINGSLOT(framehooks, attachmodelquery),      WIRINGSLOT(framehooks, flushmodelquery),
                WIRINGSLOT(framehooks, flushmodelbatches),     WIRINGSLOT(framehooks, drawmapmodel),
                WIRINGSLOT(framehooks, renderguiwindows),      WIRINGSLOT(framehooks, guipointerhit),
                WIRINGSLOT(framehooks, readguicursor),         WIRINGSLOT(framehooks, setgui2dextent),
                WIRINGSLOT(framehooks, updateeditcursor),      WIRINGSLOT(framehooks, drawtexturestrip),
                WIRINGSLOT(framehooks, selectioncellcount) });

// This also drops what the parts installed at start-up, and nothing here installs it again.
void resetframehooks() { framehook = defaults; }

// Compares addresses, so a replacement with an empty body still counts as an installed sky.
bool skyinstalled() { return framehook.drawskylayers != noskylayers; }
