// The importer of the earlier game's maps (".kgz"): a grid of vertical squares (floor and ceiling
// heights with corner and sloped variants) becomes a 4096-unit octree world of 4-unit cells with the
// file's entities converted, started as the current map. A ".kgz" file is outside input: it is read
// and checked whole before the world is replaced, so a damaged file is refused with a message and
// leaves the world as it was.
#pragma once
#include <cstddef>
#include <cstdint>
#include "common/growarray.h"

// one square of the grid
struct teskquare
{
    uint8_t type; // 0 solid, 1 corner, 2 sloped floor, 3 sloped ceiling, 4 and 5 open
    int8_t floor, ceil;
    uint8_t wtex, ftex, ctex, vdelta, utex;
};

// one entity record of the file
struct teskentity
{
    int16_t x, y, z, attr1;
    uint8_t type, attr2, attr3, attr4;
};

// a parsed and checked file
struct teskmap
{
    char magic[5];
    int version, sfactor, side;
    bool withentities;
    growarray<teskentity> entities;
    growarray<teskquare> squares; // side * side, index x + y * side
};

extern int importteskremip; // remip after this many 128s of new cell arrays (0: only at the end)

// parses and checks a decompressed file; false (reported, naming path) when it is damaged
bool parseteskmap(const uint8_t *data, size_t length, const char *path, teskmap &out);
// the conversion of a checked map into the current world (smoothing included), started as "tesk/<name>"
void convertteskmap(teskmap &map, const char *name, const char *path);
// the importtesk command: refused in multiplayer and for unsafe names; false when nothing was imported
bool importtesk(const char *name);
