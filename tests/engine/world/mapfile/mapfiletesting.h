// Helpers of the map file tests: a small game module with four bytes of game data per entity, a
// scratch home folder, a fresh world, and a builder for map files of any version byte by byte.
#pragma once
#include "common/growarray.h"
#include "engine/core/gamemodule.h"
#include "engine/world/entities.h"
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// the module's entity: four game bytes saved with the map
struct testentity : worldentity
{
    uint8_t gamebytes[4] = { 0, 0, 0, 0 };
};

struct mapgamerecord
{
    const char *label = "mapgame";
    int extrasize = 4;
    int noises = 0, triggers = 0, begun = 0, created = 0, lastcreated = 0;
    std::string lastbegun;
    std::vector<uint8_t> mapextras; // written by storemapextras
    std::vector<uint8_t> fetched;   // what fetchmapextras received
    int fetchcalls = 0;
    bool attachany = false; // canattachany for game entities
};
extern mapgamerecord mapgame;

// installs the module as the active game (entities, client) and empties its list
void usemapgame();
// uninstalls it: the engine falls back to its own list
void dropmapgame();
// a world of 2^bits with empty cells, hooks reset, nothing loaded
void resetmaptestworld(int bits = 10);

// a home folder under a fresh scratch folder for the test; removed at destruction
struct maptestfolder
{
    std::string path;
    maptestfolder();
    ~maptestfolder();
    std::string file(const std::string &rest) const { return path + "/" + rest; }
};

// the decompressed bytes of a gzip (or plain) file; empty when missing
std::vector<uint8_t> readgz(const std::string &path);
// writes bytes gzip-compressed
bool writegz(const std::string &path, const std::vector<uint8_t> &bytes);

// little-endian byte builder for map files
struct bytes
{
    std::vector<uint8_t> b;
    bytes &u8(int v)
    {
        b.push_back((uint8_t)v);
        return *this;
    }
    bytes &u16(int v)
    {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
        return *this;
    }
    bytes &i32(int32_t v)
    {
        for(int i = 0; i < 4; i++) u8(((uint32_t)v >> (8 * i)) & 0xFF);
        return *this;
    }
    bytes &f32(float f)
    {
        int32_t v;
        memcpy(&v, &f, 4);
        return i32(v);
    }
    bytes &raw(const void *p, size_t n)
    {
        const uint8_t *q = (const uint8_t *)p;
        b.insert(b.end(), q, q + n);
        return *this;
    }
    bytes &fill(int v, size_t n)
    {
        b.insert(b.end(), n, (uint8_t)v);
        return *this;
    }
    bytes &add(const bytes &o)
    {
        b.insert(b.end(), o.b.begin(), o.b.end());
        return *this;
    }
    size_t size() const { return b.size(); }
};

// a 196-byte header
bytes mapheaderbytes(int version, int worldspan, int entities, int pvs, int lightmaps, const char *magic = "OCTA");
// sections 2 to 4 (versions 16 and up): game id, extra size, game data
bytes gamesections(const char *game, int extrasize, const std::vector<uint8_t> &gamedata = {});
// a 24-byte entity record
bytes entityrecord(float x, float y, float z, int type, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0, int a5 = 0);
// a leaf cell body of the given version: textures, then (version 7 on) mask 0
bytes plainbody(int version, int texture = 1);
// eight leaves (all empty but the first n solid) as root nodes of a given version
bytes simpleroot(int version, int solid = 4);
// loads a map image through readmapdata
bool loadbytes(const bytes &b, const char *name = "test");
