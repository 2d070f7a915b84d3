/*
 * Test support for saving and loading maps: a stub game client, a way to reset the world, a
 * temporary home folder, gzip helpers and builders for raw map bytes. The stub client takes its
 * settings from the global mapgame and records calls back into it, so tests steer and inspect the
 * game side there. The builders return byte strings to be joined into a map image, which loadbytes
 * passes to readmapdata straight from memory.
 */
#include "tests/engine/world/mapfile/mapfiletesting.h"
#include "engine/world/lightmaps.h"
#include "engine/world/mapfile.h"
#include "engine/world/maphooks.h"
#include "engine/world/octree.h"
#include "engine/world/pvs.h"
#include "engine/world/worldhooks.h"
#include "tests/support/stubgame.h"
#include "common/files.h"
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <unistd.h>
#include <zlib.h>

mapgamerecord mapgame;

namespace
{
struct mapents : stubentities
{
    const char *entitylabel(worldentity *e) override { return e->type == entplayerstart ? "team" : ""; }
    const char *entitykindname(int type) override
    {
        static const char *const names[] = { "none?", "light",     "mapmodel", "playerstart", "envmap",  "particles",
                                             "sound", "spotlight", "shells",   "bullets",     "teleport" };
        // The bound matches the 11 names above, so types 0 to 10 get a name and anything else an
        // empty string.
        return type >= 0 && type < 11 ? names[type] : "";
    }
    int entityextrasize() override { return mapgame.extrasize; }
    void saveentityextra(worldentity *e, unsigned char *buffer) override
    {
        // Copies at most 4 bytes: an extrasize of 6 still moves 4 and leaves the last 2 bytes of
        // the buffer untouched.
        memcpy(buffer, static_cast<testentity *>(e)->gamebytes, mapgame.extrasize < 4 ? mapgame.extrasize : 4);
    }
    void loadentityextra(worldentity *e, const unsigned char *buffer) override
    {
        memcpy(static_cast<testentity *>(e)->gamebytes, buffer, mapgame.extrasize < 4 ? mapgame.extrasize : 4);
    }
    void entitynoise(worldentity *) override { mapgame.noises++; }
    void entitytriggered(worldentity *) override { mapgame.triggers++; }
    bool canattachany(worldentity *) override { return mapgame.attachany; }
    bool canattachto(worldentity *, worldentity *other) override { return other->type == entgamefirst + 2; }
    // The extra-data methods above downcast to testentity, so entities must be created as that
    // type.
    worldentity *createentity() override { return new testentity; }
};

struct mapclient : stubclient
{
    mapents ents;
    const char *gamelabel() override { return mapgame.label; }
    const char *startmapname() override { return "start"; }
    const char *configfilename() override { return "c.cfg"; }
    const char *defaultsfilename() override { return "d.cfg"; }
    const char *autoexecfilename() override { return "a.cfg"; }
    icliententities *entitiesinterface() override { return &ents; }
    const char *currentmapname() override { return "current"; }
    void mapcreated(int size) override
    {
        mapgame.created++;
        mapgame.lastcreated = size;
    }
    void mapbegun(const char *name) override
    {
        mapgame.begun++;
        mapgame.lastbegun = name;
    }
    void storemapextras(growarray<unsigned char> &extras) override
    {
        for(uint8_t v : mapgame.mapextras) extras.append(v);
    }
    void fetchmapextras(growarray<unsigned char> &extras) override
    {
        // The count grows on each call, but assign replaces the bytes, so only the latest fetch is
        // kept.
        mapgame.fetchcalls++;
        mapgame.fetched.assign(extras.items, extras.items + extras.count);
    }
};
mapclient client;

int removeentry(const char *p, const struct stat *, int, struct FTW *) { return remove(p); }
} // namespace

void usemapgame()
{
    // Both globals are set together so that the entity interface matches the one the client
    // returns.
    activegameclient = &client;
    activeclientents = &client.ents;
}

void dropmapgame()
{
    activegameclient = nullptr;
    activeclientents = nullptr;
}

void resetmaptestworld(int bits)
{
    ineditmode = false;
    releaseallentities();
    discardlightmaps();
    clearpvs();
    entcancel();
    recenttextures.setcount(0);
    // freed while the world's own hooks are in place, so link and surface records go too
    freecubearray(octroot);
    resetworldhooks();
    resetmaphooks();
    resetlightmapglhooks();
    worldspanbits = bits;
    // The span is a power of two: 10 bits give 1024.
    worldspan = 1 << bits;
    octroot = alloccubes(faceempty);
    markworldchanged();
    // Cleared last, so nothing the teardown above may have recorded reaches the next test.
    mapgame = mapgamerecord();
}

maptestfolder::maptestfolder()
{
    // mkdtemp overwrites the X characters in place, so this must be a writable array.
    char name[] = "/tmp/qmmapXXXXXX";
    if(mkdtemp(name)) path = name;
    usehomefolder(path.c_str());
}

maptestfolder::~maptestfolder()
{
    usehomefolder("");
    // FTW_DEPTH visits contents before their folder, since remove fails on a folder that isn't
    // empty; FTW_PHYS keeps the walk from following symbolic links.
    if(!path.empty()) nftw(path.c_str(), removeentry, 16, FTW_DEPTH | FTW_PHYS);
}

std::vector<uint8_t> readgz(const std::string &path)
{
    std::vector<uint8_t> out;
    gzFile f = gzopen(path.c_str(), "rb");
    // A file that can't be opened gives the same empty result as one with no data.
    if(!f) return out;
    uint8_t buf[65536];
    int n;
    while((n = gzread(f, buf, sizeof(buf))) > 0) out.insert(out.end(), buf, buf + n);
    gzclose(f);
    return out;
}

bool writegz(const std::string &path, const std::vector<uint8_t> &data)
{
    gzFile f = gzopen(path.c_str(), "wb9");
    if(!f) return false;
    bool ok = data.empty() || gzwrite(f, data.data(), (unsigned)data.size()) == (int)data.size();
    // gzclose comes first so the file is closed even after a failed write; it also flushes, so its
    // result counts towards success.
    return gzclose(f) == Z_OK && ok;
}

bytes mapheaderbytes(int version, int worldspan, int entities, int pvs, int lightmaps, const char *magic)
{
    bytes h;
    // The second integer, 196, equals the length built here: 28 bytes on this line, then 12, 4, 5,
    // 9, 10 and 128 for the title.
    h.raw(magic, 4).i32(version).i32(196).i32(worldspan).i32(entities).i32(pvs).i32(lightmaps);
    h.i32(32).i32(8).i32(0);          // light precision, error, lod
    h.u8(25).u8(1).u8(2).u8(3);       // ambient, water colour
    h.u8(5).u8(44).u8(2).u8(4).u8(3); // lod size, lerp angle, subdiv, subdiv size, bump error
    h.fill(7, 9);                     // sky, lava and waterfall colours
    h.fill(0, 10);
    char title[128] = "Test Map";
    h.raw(title, 128);
    return h;
}

bytes gamesections(const char *game, int extrasize, const std::vector<uint8_t> &gamedata)
{
    bytes s;
    int n = (int)strlen(game);
    // The length byte excludes the terminating zero, so a three-letter name is written as 3, the
    // letters, then 0.
    s.u8(n).raw(game, n).u8(0).u16(extrasize).u16((int)gamedata.size());
    for(uint8_t v : gamedata) s.u8(v);
    return s;
}

bytes entityrecord(float x, float y, float z, int type, int a1, int a2, int a3, int a4, int a5)
{
    bytes e;
    e.f32(x).f32(y).f32(z).u16(a1).u16(a2).u16(a3).u16(a4).u16(a5).u8(type).u8(0);
    return e;
}

bytes plainbody(int version, int texture)
{
    bytes b;
    for(int i = 0; i < 6; i++)
    {
        // Texture width depends on the version: a body takes 9 bytes at version 6, 7 at version 13
        // and 13 at version 14.
        if(version < 14) b.u8(texture);
        else b.u16(texture);
    }
    if(version < 7) b.fill(0, 3);
    else b.u8(0);
    return b;
}

bytes simpleroot(int version, int solid)
{
    bytes b;
    // With solid at 3, children 0 to 2 get tag 2 and the other five get tag 1.
    for(int i = 0; i < 8; i++) b.u8(i < solid ? 2 : 1).add(plainbody(version));
    return b;
}

bool loadbytes(const bytes &b, const char *name) { return readmapdata(b.b.data(), b.b.size(), name, nullptr); }
