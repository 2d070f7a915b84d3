#include "engine/world/worldhooks.h"
#include "engine/world/entities.h"
#include "engine/world/lightmaps.h"

namespace
{
void nofreegeomchunk(geomchunk *, bool) {}
// without a renderer there are no chunks; a chunk that does turn up is treated as holding merges
int nochunkmergeflags(const geomchunk *) { return 3; }
void norebuildgeometry(bool) {}
void nocellhook(octcube &) {}
void noeditperformed(int, int, int, int) {}

constexpr worldhooks defaulthooks = { nofreegeomchunk, nochunkmergeflags, norebuildgeometry, nocellhook,
                                      nocellhook,      nocellhook,        nocellhook,        noeditperformed };

// the world's own cell slots
void installcellslots()
{
    worldhook.releasesurfaces = releasesurfaces;
    worldhook.releasenormals = releasenormals;
    worldhook.setbrightsurfaces = setbrightsurfaces;
    worldhook.freecubeentlinks = freecubeentlinks;
}
} // namespace

worldhooks worldhook = defaulthooks;
static int worldhookwired = wiretable("worldhook", &worldhook, &defaulthooks, sizeof(worldhook), worldhookwiring,
                                      { WIRINGSLOT(worldhooks, freegeomchunk), WIRINGSLOT(worldhooks, chunkmergeflags),
                                        WIRINGSLOT(worldhooks, rebuildgeometry), WIRINGSLOT(worldhooks, releasesurfaces),
                                        WIRINGSLOT(worldhooks, releasenormals), WIRINGSLOT(worldhooks, setbrightsurfaces),
                                        WIRINGSLOT(worldhooks, freecubeentlinks), WIRINGSLOT(worldhooks, editperformed) });

// after the table itself, in the same file: its initialisation comes first
static int cellslotsinstalled = (installcellslots(), 0);

void resetworldhooks()
{
    worldhook = defaulthooks;
    installcellslots();
}
