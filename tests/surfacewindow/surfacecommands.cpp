// Test-only command of the surface test program: "testdynlight x y z radius r g b" spawns a dynamic
// light of that radius and colour (0..255 per channel) that lasts ten seconds without fading.
#include "engine/core/ident.h"
#include "engine/fx/dynlights.h"

static void testdynlight(float *x, float *y, float *z, float *radius, int *r, int *g, int *b)
{
    fvec3 colour(*r / 255.0f, *g / 255.0f, *b / 255.0f);
    spawndynlight(fvec3(*x, *y, *z), *radius, colour, 10000, 0, dynlightflat, *radius, colour);
}
static int testdynlightreg = registercommand("testdynlight", testdynlight, "ffffiii");
