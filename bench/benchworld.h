// The ground the world benchmarks stand on: a 1024-unit world of air over a flat floor 64 units deep.
#pragma once
#include "engine/world/octree.h"

inline void makeflatground()
{
    freecubearray(octroot);
    worldspanbits = 10;
    worldspan = 1024;
    octroot = alloccubes(faceempty);
    for(int x = 0; x < 1024; x += 64)
        for(int y = 0; y < 1024; y += 64) setcellfaces(findcube(x, y, 0, 64), facesolid);
    markworldchanged();
}
