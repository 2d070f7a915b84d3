/*
 * Keeps the table of function pointers through which world code calls higher layers, filled at
 * first with defaults that do nothing or return a fixed answer. The table is copied from a
 * constant set, then its address, that set and its slot names go to the wiring registration. World
 * code calls through the table without testing for null, so each slot must hold a function from
 * the start.
 */
#include "engine/world/maphooks.h"

namespace
{
// False leaves both vectors unwritten, so a caller must test the result before it reads them.
bool nomodelbounds(int, fvec3 &, fvec3 &) { return false; }
int noloadmapmodel(int, const char *&name)
{
    name = "";
    return 0;
}
void nothing() {}
void nochunklinks(geomchunk *, cubeentlinks *) {}
void nochunk(geomchunk *) {}
bool nochunkstale(geomchunk *) { return false; }
void noinvalidate(int) {}
void noshade(worldentity *, int) {}
void noscreen(const char *, const char *, const char *) {}
bool nomultiplayer(bool) { return false; }
float nocamerayaw() { return 0; }
fvec3 nocameraposition() { return fvec3(); }
bool nobodies(const fvec3 &, float) { return false; }
bool noplayer(fvec3 &, float &) { return false; }
// Reports success without moving the body, so a caller does not take the default for a lack of
// free space.
bool noplacebody(physbody *, const fvec3 &, float, bool, bool) { return true; }
void nospawn(physbody *) {}

// Matched to the slots by position: two slots of the same signature can be swapped without a
// compile error, and a forgotten last entry would be null.
const maphooks defaulthooks = { nomodelbounds, noloadmapmodel, nochunklinks,     nochunklinks, nochunk,  nochunkstale, nochunk,
                                noinvalidate,  noshade,        nothing,          nothing,      nothing,  noscreen,     nothing,
                                nomultiplayer, nocamerayaw,    nocameraposition, nobodies,     noplayer, noplacebody,  nospawn };
} // namespace

maphooks maphook = defaulthooks;
static int maphookwired = wiretable("maphook", &maphook, &defaulthooks, sizeof(maphook), maphookwiring,
                                    { WIRINGSLOT(maphooks, mapmodelbounds),     WIRINGSLOT(maphooks, loadmapmodel),
                                      WIRINGSLOT(maphooks, chunkaddmodels),     WIRINGSLOT(maphooks, chunkremovemodels),
                                      WIRINGSLOT(maphooks, chunkboundsstale),   WIRINGSLOT(maphooks, chunkboundsarestale),
                                      WIRINGSLOT(maphooks, refreshchunkbounds), WIRINGSLOT(maphooks, invalidatelightcache),
                                      WIRINGSLOT(maphooks, shadeentity),        WIRINGSLOT(maphooks, clearlighting),
                                      WIRINGSLOT(maphooks, refreshlighting),    WIRINGSLOT(maphooks, fixrotatedlightdirs),
                                      WIRINGSLOT(maphooks, loadingscreen),      WIRINGSLOT(maphooks, liftplayer),
                                      WIRINGSLOT(maphooks, multiplayer),        WIRINGSLOT(maphooks, camerayaw),
                                      WIRINGSLOT(maphooks, cameraposition),     WIRINGSLOT(maphooks, bodynearpoint),
                                      WIRINGSLOT(maphooks, localplayerfeet),    WIRINGSLOT(maphooks, placebody),
                                      WIRINGSLOT(maphooks, bodyspawned) });

// Copies the whole table, so a layer's installed functions are gone until it installs them again.
void resetmaphooks() { maphook = defaulthooks; }
