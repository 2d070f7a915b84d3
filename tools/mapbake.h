// The map generators' bake: lightmaps and PVS for the world just built, then the map file
// (tools/mapbake.cpp).
#pragma once
#include "engine/edit/lightbake.h"

// the calclight quality the shipped maps are baked at (every shadow ray, the most antialiasing, map
// model shadows) and their lightprecision (a lumel of 16 units: twice the default's detail)
const int bakequality = 3, bakeprecision = 16;
// called once before any map is built: the world, map, geometry and baker slots go back to their
// defaults (the world code alone) and are kept as the state every bake returns to
void plainworldhooks();
// bakes the built world's lightmaps at bakequality, the slots answering the baker as the map's
// settings make them (slots past the table: rotation 0, the standard shader), computes its PVS with
// view cells of 32 and writes it as writebuiltmap does; false with a console error when any failed
bool bakeandwrite(const char *path, const bakeslotinfo *slots, int count);
