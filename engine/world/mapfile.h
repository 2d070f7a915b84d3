// The ".ogz" map file: its header, the reader with the conversions of every older version, the writer
// with backups, the names derived from a map name, the world reset, new and enlarged worlds, and the
// map commands. A map file is outside input (maps arrive from other players): the reader checks
// every count, code, id and link against the file and its tables and refuses a damaged map whole.
#pragma once
#include <cstdint>
#include "common/fixedstring.h"
#include "common/geom.h"
#include "common/growarray.h"

enum
{
    mapversion = 27,
    mapheadersize = 196
};

// the 196-byte map header, also held in memory for the loaded map
struct mapheader
{
    char magic[4];      // "OCTA"
    int32_t version;    // the writer stores 27
    int32_t headersize; // 196, carried through
    int32_t worldspan;  // power of two 1024..1048576
    int32_t entitycount;
    int32_t pvscount; // view-cell PVS entries (0: no PVS section)
    int32_t lightmapcount;
    int32_t lightprecision;
    int32_t lighterror;
    int32_t lightlod;
    uint8_t ambient;
    uint8_t watercolour[3];
    uint8_t lodsize;
    uint8_t lerpangle;
    uint8_t lerpsubdiv;
    uint8_t lerpsubdivsize;
    uint8_t bumperror;
    uint8_t skylight[3];
    uint8_t lavacolour[3];
    uint8_t waterfallcolour[3];
    uint8_t reserved[10];
    char maptitle[128];
};
static_assert(sizeof(mapheader) == mapheadersize, "map header is 196 bytes");

// the header of the loaded map (settings' change hooks write into it)
extern mapheader worldheader;
extern int savebak;                        // 0 no backups, 1 one per map, 2 one per save
extern growarray<uint16_t> recenttextures; // the editor's recent texture slots, saved with the map

// paths of the current map, filled by setmapfilenames
struct mapfilenames
{
    fixedstring mappath, backuppath, previewpath, packagecfg, mapcfg;
};
extern mapfilenames mapfiles;

// a map name may become a path: segments of letters, digits, '_', '-' and '.', separated by '/', no "..",
// no leading '/', no ':' or '\\', not empty; used for every name from outside (console, network, files)
bool safemapname(const char *name);
// a path a writing command may write: no "..", not absolute; prints an error naming the command otherwise
bool safewritepath(const char *path, const char *command);

// parsing step of the names: package folder, map path stem, configuration stem
void splitmapname(const char *mapname, const char *cfgname, fixedstring &package, fixedstring &mapstem, fixedstring &cfgstem);
void setmapfilenames(const char *mapname, const char *cfgname);
// renames the existing map file to the backup name (failures ignored)
void backupmapfile(const char *mappath, const char *backuppath);

// writes the map; send leaves out lighting and PVS and keeps every entity; false (reported) on failure
bool writemapfile(const char *name, bool send);
// reads a map; cfgname (may be null) names the configuration files; false (reported) on failure, with the
// world as it was when the file or its header was refused and an empty world after a later refusal
bool readmapfile(const char *mapname, const char *cfgname);
// reads a map image from memory (the parsing half of readmapfile, used by tests and the fuzzer);
// label names the map in messages
bool readmapdata(const uint8_t *data, size_t length, const char *label, const char *cfgname);
// the decompressed map file into out, at most 128 MiB (the rest is not read); false when it cannot be read
bool readmapimage(const char *path, growarray<uint8_t> &out);

// where a map's entities stand, in the order and numbering the map loader gives them, read without
// loading the map (a server that has no world checks its clients against it)
struct mapentityspot
{
    fvec3 position;
    int type;
};
// from a map image of the named game (version 16 and later); false for a damaged or foreign image
bool readmapentityspots(const uint8_t *data, size_t length, const char *gamelabel, growarray<mapentityspot> &out);
// from the file of a map name as readmapfile finds it; false when there is none or it does not read
bool readmapentityfile(const char *mapname, const char *gamelabel, growarray<mapentityspot> &out);

// the reset before a new or loaded map
void resetworldstate();
// an empty world of 2^scale (clamped to 10..20); false outside edit mode without force, and (with a
// message) when it would hold more cells than a loaded map may
bool freshworld(int scale, bool force, const char *name);
// the cells freshworld(scale) makes, and whether they are within the map loader's budget
long long newworldcells(int scale);
bool newworldfits(int scale);
// doubles the world; false outside edit mode without force, at the largest size, or (with a message)
// when the larger world would hold more cells than a loaded map may
bool growworld(bool force);
// the empty world a refused map leaves behind
void emptyworld();

int getworldspan();
int mapformatversion();
