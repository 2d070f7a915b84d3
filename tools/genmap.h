// The fps map generator's tables (tools/genmap.cpp): every shipped map with the function that builds it,
// and the places a body must be able to reach on each. The content tests link the generator and read them.
#pragma once

struct gamemapfile
{
    const char *path;
    bool (*build)();
    const char *purpose;
    const char *settings;
};
extern const gamemapfile gamemapfiles[]; // ends with a null path
struct mapplace
{
    const char *map, *name;
    float x, y, z;
};
extern const mapplace mapplaces[]; // ends with a null map
