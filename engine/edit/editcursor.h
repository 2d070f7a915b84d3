// The edit cursor of the frame's 2D overlay: each frame the ray under the crosshair picks a grid cell and
// face, drags or moves the selection, and the cursor, selection box and its grid are drawn as lines.
#pragma once
#include "common/geom.h"

// once per frame while editing (polygon mode lines, depth writes off)
void updateeditcursor();
// the six faces of the box origin .. origin + size * grid
void outlinebox(const int origin[3], const int size[3], int grid);
// one face of a box (origin, extent) as a quad, pushed out a little while the outline is on
void drawboxface(int orient, const fvec3 &origin, const fvec3 &size);
// the inner grid lines of a selection face of cells cells along its row and column axes
void drawfacegrid(int orient, const fvec3 &origin, const int cells[3], int grid);
