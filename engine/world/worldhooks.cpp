#include "engine/world/worldhooks.h"

namespace
{
void nofreegeomchunk(geomchunk *, bool) {}
// without a renderer there are no chunks; a chunk that does turn up is treated as holding merges
int nochunkmergeflags(const geomchunk *) { return 3; }
void norebuildgeometry(bool) {}
void nocellhook(octcube &) {}
void noeditperformed(int, int, int, int) {}

const worldhooks defaulthooks = { nofreegeomchunk, nochunkmergeflags, norebuildgeometry, nocellhook,
                                  nocellhook,      nocellhook,        nocellhook,        noeditperformed };
} // namespace

worldhooks worldhook = defaulthooks;
static int worldhookwired = wiretable("worldhook", &worldhook, &defaulthooks, sizeof(worldhook), worldhookwiring,
                                      { WIRINGSLOT(worldhooks, freegeomchunk), WIRINGSLOT(worldhooks, chunkmergeflags),
                                        WIRINGSLOT(worldhooks, rebuildgeometry), WIRINGSLOT(worldhooks, releasesurfaces),
                                        WIRINGSLOT(worldhooks, releasenormals), WIRINGSLOT(worldhooks, setbrightsurfaces),
                                        WIRINGSLOT(worldhooks, freecubeentlinks), WIRINGSLOT(worldhooks, editperformed) });

void resetworldhooks() { worldhook = defaulthooks; }
