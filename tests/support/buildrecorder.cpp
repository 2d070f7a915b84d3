// Test-only commands of a test program: "recordgeometrybuilds" puts a counter in front of the world's
// geometry build (once the program has installed its own), and "geometrybuilds" prints how often the
// world was built since ("geometry builds N") and starts the count again, so that a test reads from
// the output how often an operation rebuilt the world.
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/world/worldhooks.h"

static void (*realbuild)(bool load) = nullptr;
static int builds = 0;

static void countedbuild(bool load)
{
    builds++;
    realbuild(load);
}

static void recordgeometrybuilds()
{
    if(!realbuild)
    {
        realbuild = worldhook.rebuildgeometry;
        worldhook.rebuildgeometry = countedbuild;
    }
    builds = 0;
}
static int recordreg = registercommand("recordgeometrybuilds", recordgeometrybuilds, "");

static void geometrybuilds()
{
    consoleinfo("geometry builds %d", builds);
    builds = 0;
}
static int buildsreg = registercommand("geometrybuilds", geometrybuilds, "");
