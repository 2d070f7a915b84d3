#include "engine/world/worldhooks.h"

namespace
{
void nofreegeomchunk(geomchunk *, bool) {}
// without a renderer there are no chunks; a chunk that does turn up is treated as holding merges
int nochunkmergeflags(const geomchunk *) { return 3; }
void norebuildgeometry(bool) {}
void nocellhook(octcube &) {}
void noeditperformed(int, int, int, int) {}

const worldhooks defaulthooks =
{
    nofreegeomchunk, nochunkmergeflags, norebuildgeometry, nocellhook, nocellhook, nocellhook, nocellhook,
    noeditperformed
};
}

worldhooks worldhook = defaulthooks;

void resetworldhooks() { worldhook = defaulthooks; }
