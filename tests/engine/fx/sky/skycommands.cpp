// Test-only commands of the sky test program: "placecamera x y z yaw pitch" puts the local player (floating, as in
// edit mode) at a point with a direction and stops it, so that a shot looks where the test wants; the
// others below make what a test needs without the editor or print what it asks.
#include "engine/client/mainloop.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/render/cubemaps.h"
#include "engine/render/framehooks.h"
#include "engine/world/bodies.h"
#include "engine/world/entities.h"

static void placecamera(float *x, float *y, float *z, float *yaw, float *pitch)
{
    if(!localplayer) return;
    localplayer->pos = localplayer->physpos = fvec3(*x, *y, *z);
    localplayer->interpdelta = fvec3();
    localplayer->velocity = localplayer->fallvelocity = fvec3();
    localplayer->yaw = *yaw;
    localplayer->pitch = *pitch;
    localplayer->lifestate = bodyediting; // floats: no gravity, no collision
}
static int placecamerareg = registercommand("placecamera", placecamera, "fffff");

// "glaretarget": prints the glare target's view size (0 0 before it exists)
static void glaretarget()
{
    int w, h;
    bool rect;
    unsigned tex = framehook.glaretexture(w, h, rect);
    consoleinfo("glare target %d %d texture %s", w, h, tex ? "yes" : "no");
}
static int glaretargetreg = registercommand("glaretarget", glaretarget, "");

// "addenvmap x y z radius size": an envmap entity without the editor
static void addenvmap(float *x, float *y, float *z, int *radius, int *size)
{
    entitylist().append(newentity(false, fvec3(*x, *y, *z), entenvmap, *radius, *size, 0, 0));
}
static int addenvmapreg = registercommand("addenvmap", addenvmap, "fffii");

// "loadcubemap name" loads a zede map by file pattern, "loadenvmap name" by envmap name; both print
// "cubemap <name> <size>" (size 0 when it did not load)
static void printcubemap(const char *name, texrecord *t) { consoleinfo("cubemap %s %d", name, t ? t->width : 0); }
static void loadcubemap(const char *name) { printcubemap(name, loadcubemaptexture(nullptr, name, false, true)); }
static int loadcubemapreg = registercommand("loadcubemap", loadcubemap, "s");
static void loadenvmap(const char *name) { printcubemap(name, loadenvcubemap(name, false, true)); }
static int loadenvmapreg = registercommand("loadenvmap", loadenvmap, "s");
