// Helpers shared by the world tests: a fresh world and tree walks that check invariants.
#pragma once
#include "engine/world/octree.h"
#include "engine/world/remip.h"
#include "engine/world/worldhooks.h"
#include <functional>

// replaces the world by 8 root cells of the given face word, with default settings and hooks
inline void newworld(int spanbits, uint32_t faceword)
{
    freecubearray(octroot);
    worldspanbits = spanbits;
    worldspan = 1 << spanbits;
    octroot = alloccubes(faceword);
    markworldchanged();
    resetworldhooks();
    mipvis = 0;
    minface = 1;
    maxmerge = 6;
}

// visits every cell with its origin and size (parents before children)
inline void walkcells(octcube *cells, int x, int y, int z, int size,
                      const std::function<void(octcube &, int, int, int, int)> &visit)
{
    for(int i = 0; i < 8; i++)
    {
        int cx = x + (i & 1) * size, cy = y + ((i >> 1) & 1) * size, cz = z + ((i >> 2) & 1) * size;
        visit(cells[i], cx, cy, cz, size);
        if(cells[i].children) walkcells(cells[i].children, cx, cy, cz, size / 2, visit);
    }
}
inline void walkworld(const std::function<void(octcube &, int, int, int, int)> &visit)
{
    walkcells(octroot, 0, 0, 0, worldspan / 2, visit);
}

// number of 8-cell arrays reachable from the root (the root array included)
inline int countarrays()
{
    int n = 1;
    walkworld(
        [&](octcube &c, int, int, int, int)
        {
            if(c.children) n++;
        });
    return n;
}

// a leaf that validatecells would keep: every edge ordered within 0..8 and no axis collapsed, or empty
inline bool leafvalid(const octcube &c)
{
    if(iscellempty(c)) return true;
    for(int d = 0; d < 3; d++)
    {
        bool allzero = true;
        for(int k = 0; k < 4; k++)
        {
            uint8_t e = c.edges[4 * d + k];
            if(edgehigh(e) > 8 || edgehigh(e) < edgelow(e)) return false;
            if(edgehigh(e) != edgelow(e)) allzero = false;
        }
        if(allzero) return false;
    }
    return true;
}

// sets the heights of a cell's top (+z) face at its four column corners (x0y0, x1y0, x0y1, x1y1), bottom at 0
inline void settopheights(octcube &c, int h00, int h10, int h01, int h11)
{
    // z edges: byte 8 + 2c + r with r along x and c along y
    c.edges[8] = uint8_t(h00 << 4);
    c.edges[9] = uint8_t(h10 << 4);
    c.edges[10] = uint8_t(h01 << 4);
    c.edges[11] = uint8_t(h11 << 4);
}
