// The world's cell tree written out as bytes, so that a test compares whole worlds, and a remote
// editor's selection of a cube of cells.
#pragma once
#include <string>
#include "engine/edit/selection.h"
#include "engine/world/octree.h"

// the cells in tree order: a children flag, face words, textures, material
inline void appendcells(const octcube *cells, std::string &out)
{
    for(int i = 0; i < 8; i++)
    {
        const octcube &c = cells[i];
        out += c.children ? 'P' : 'L';
        out.append((const char *)c.faces, sizeof(c.faces));
        out.append((const char *)c.texture, sizeof(c.texture));
        out += char(cellmaterial(c));
        if(c.children) appendcells(c.children, out);
    }
}
inline std::string worldbytes()
{
    std::string s;
    appendcells(octroot, s);
    return s;
}

// size cells along each axis from (x, y, z) on a grid, picked on face orient, with whole-face corners
inline cubeselection remotesel(int x, int y, int z, int size, int grid, int orient)
{
    cubeselection s = {};
    s.origin[0] = x;
    s.origin[1] = y;
    s.origin[2] = z;
    s.size[0] = s.size[1] = s.size[2] = size;
    s.grid = grid;
    s.orient = orient;
    s.cxs = s.cys = 2 * size;
    return s;
}
