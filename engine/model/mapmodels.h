// The map-model table: map-model entities carry an index into it; a map's configuration fills it
// with mmodel (or the older mapmodel) lines. Rows do not own their models (the model cache does).
#pragma once
#include "common/fixedstring.h"
#include "common/growarray.h"

struct model;

struct mapmodelentry
{
    char name[fixedstringsize]; // cut to 259 characters
    model *loaded;              // none until first acquired with this row's index
};
extern growarray<mapmodelentry> mapmodeltable;

// the row of an index; none outside the table
mapmodelentry *mapmodelat(int index);
// appends a row (the mmodel command)
void addmapmodel(const char *name);
// rows that hold the model forget it (before the model is destroyed)
void forgetmapmodel(model *m);
// fills the map and physics slots that ask for map-model boxes, loads and collision shapes, and the
// world reset's step that forgets unloadable names; the program does it at start, tests call it
void installmodelhooks();
