// Defaults of the geometry builder's hooks: no shaders, no layers but the primary, no environment
// maps, no material quads, a fixed shadow direction.
#include "engine/render/geomhooks.h"

namespace
{
// Layer mask 1 sets only bit 0, the primary layer; the null shader goes with zero type flags and
// zero parameter overrides.
geomslotinfo noslotinfo(int) { return { nullptr, 0, 0, 1, false }; }
void noloadslot(int) {}
int fixedfunction() { return 0; }
void defaultshadowdir(float dir[3])
{
    dir[0] = 0.7071068f;
    dir[1] = 0;
    dir[2] = 1;
}
void nothing() {}
uint16_t skyenvmap(int, int, int, int, int) { return 2; }
void nomaterialquads(octcube &, int, int, int, int, growarray<materialquad> &, uint8_t &, uint8_t &) {}
// Returning the count unchanged keeps the region's quads as they are, since the merge works in
// place and the caller goes on with the returned number.
int keepmaterialquads(materialquad *, int count) { return count; }
void noprepmaterialquads(int, int) {}
// The initialisers are matched by position, so their order has to follow the members of geomhooks;
// "nothing" fills the five slots that take no arguments and return no value.
constexpr geomhooks defaults = { noslotinfo, noloadslot,      fixedfunction,     defaultshadowdir,    nothing, skyenvmap, nothing,
                                 nothing,    nomaterialquads, keepmaterialquads, noprepmaterialquads, nothing, nothing };
} // namespace

geomhooks geomhook = defaults;
// Runs during static initialisation, for its side effect of registering the table; the int itself
// carries nothing.
static int geomhookwired = wiretable(
    "geomhook", &geomhook, &defaults, sizeof(geomhook), geomhookwiring,
    { WIRINGSLOT(geomhooks, slotinfo), WIRINGSLOT(geomhooks, loadslot), WIRINGSLOT(geomhooks, renderpath),
      WIRINGSLOT(geomhooks, shadowdir), WIRINGSLOT(geomhooks, updateshadowdir), WIRINGSLOT(geomhooks, faceenvmapid),
      WIRINGSLOT(geomhooks, setupenvmaps), WIRINGSLOT(geomhooks, generateenvmaps), WIRINGSLOT(geomhooks, cubematerialquads),
      WIRINGSLOT(geomhooks, mergematerialquads), WIRINGSLOT(geomhooks, prepmaterialquads),
      WIRINGSLOT(geomhooks, forgetqueryowners), WIRINGSLOT(geomhooks, resetoffscreenfx) });
void resetgeomhooks() { geomhook = defaults; }
