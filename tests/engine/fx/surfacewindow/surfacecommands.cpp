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

// "waterstate" prints the slots claimed this frame and, for each slot with a height, its height and
// the realmillis it was last rendered: "water slots 2: 64@1234 128@1250"
#include "common/fixedstring.h"
#include "engine/core/console.h"
#include "engine/fx/waterslots.h"
static void waterstate()
{
    fixedstring line;
    fixedformat(line, "water slots %d:", claimedslots);
    for(const reflectionslot &s : reflectionslots)
        if(s.height >= 0)
        {
            fixedstring part;
            fixedformat(part, " %d@%d", s.height, s.lastrendered);
            line.append(part.text);
        }
    consoleinfo("%s", line.text);
}
static int waterstatereg = registercommand("waterstate", waterstate, "");
