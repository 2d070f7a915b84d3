// The heightmap brush: with hmapedit set, editface treats the surface under the cursor as a height field of
// 64 by 64 grid corners, paints the brush into it (or smooths it with an empty brush), rewrites the cells of
// every touched column and ripples the change outward. One undo step per stroke. Headless.
#pragma once
#include "common/growarray.h"

extern int brushx, brushy;
extern int brush[64][64];                // depth in eighths of a cell, 0..8, index [x][y]
extern bool paintbrush;                  // some entry above 0: a stroke paints, else it smooths
extern growarray<int> heightmaptextures; // slots the brush leaves alone unless a selection is active

// one stroke at the cursor: direction >= 1 lowers, < 0 raises; mode < 0 with a selection smooths it
void heightmapstroke(int direction, int mode);
