// Lightmap pages as data: 512 x 512 RGB pages with their packing trees, the table of shared small
// blocks, the per-cell face surface records and normals blocks, the grouping of pages into lightmap
// textures and the dumplms command. The GL side of the textures goes through lightmapgl, which the
// renderer installs; the default uploads nothing.
#pragma once
#include "engine/core/wiring.h"
#include <cstdint>
#include "common/growarray.h"

struct octcube;

enum
{
    lightmapsize = 512,
    lightmappagebytes = lightmapsize * lightmapsize * 3,
    lightmapfirstid = 6
};
// page kinds
enum
{
    lmplain = 0,
    lmbumpcolour = 1,
    lmbumpdir = 2
};

// a node of a page's packing tree: a leaf or an inner node with both children
struct packnode
{
    packnode *child1 = nullptr, *child2 = nullptr;
    uint16_t x = 0, y = 0, w = 0, h = 0;
    int available = 0; // bound of the side of a square that may still fit below
};

// one lightmap page
struct lightmapatlas
{
    int kind;             // lmplain, lmbumpcolour (always followed by its lmbumpdir partner), lmbumpdir
    int tex;              // lightmaptex holding the page, -1 until uploaded
    int offsetx, offsety; // position inside that texture, -1 until uploaded
    packnode root;
    int lightmaps;      // rectangles placed
    int lumels;         // texels they cover
    int unlitx, unlity; // the page's unlit texel, -1 when none is known
    uint8_t *texels;    // lightmappagebytes, row-major RGB, row 0 first
};

// a face's lightmap placement (16 bytes, stored unchanged in map files)
struct facesurface
{
    uint8_t texcoords[8]; // u, v of the four corners
    uint8_t w, h;         // rectangle size in texels
    uint16_t x, y;        // rectangle position on its page
    uint16_t lmid;        // 0..5 built-in entries, else page index + 6
};
static_assert(sizeof(facesurface) == 16, "face surface record is 16 bytes in map files");

// smoothed corner normals of a cell: per face four corners of three bytes, 128 meaning zero
struct facenormals
{
    uint8_t normals[6][4][3];
};

// a lightmap texture: several pages side by side
struct lightmaptex
{
    int w, h, kind;
    unsigned int id; // GL texture name (0 without a renderer)
    int unlitx, unlity;
};

// the block the lumel generator hands over for placement
struct lumelblock
{
    int kind = 0;     // 0 or 1
    int w = 0, h = 0; // at most 128 x 128
    uint8_t colour[128 * 128 * 3];
    uint8_t direction[128 * 128 * 3];
};

// the GL side of lightmap textures; defaults create nothing
struct lightmapglhooks
{
    // a new 2D RGB texture of that size from pixels (clamped when clamp is set); 0 for none
    unsigned int (*createtexture)(int w, int h, const uint8_t *pixels, bool clamp);
    // fills an existing texture again (built-in entry 2 after a fullbright level change)
    void (*filltexture)(unsigned int id, int w, int h, const uint8_t *pixels, bool clamp);
    void (*deletetexture)(unsigned int id);
};
extern lightmapglhooks lightmapgl;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
// (the dedicated server uploads no lightmap: it holds no world)
inline constexpr wiringneeds lightmapglwiring = { wiredclient, nullptr, "" };
void resetlightmapglhooks();

extern growarray<lightmapatlas> lightmappages;
extern growarray<lightmaptex> lightmaptextures;
extern facesurface brightsurfaces[6]; // shared read-only bright set (lmid 2)
extern uint8_t lightmapsfullbright;   // the renderer draws every face with built-in entry 2
extern lumelblock currentlumels;
extern int lightcompress;    // largest block side shared through the shared-block table
extern int convertlms;       // fixed-function: modulate bump colour pages by their directions
extern int roundlightmaptex; // a texture may double to take leftover pages
extern int batchlightmaps;   // most pages per lightmap texture

// packing
bool packrect(packnode &node, int w, int h, int &x, int &y);
void clearpacknode(packnode &node);
// appends a page in its initial state and returns its index
int addlightmappage(int kind);
// places the current block of that kind; outputs position and id
void insertlumelblock(int kind, int &x, int &y, int &lmid);
// places the current block for one surface (w, h, texcoords set) and fills x, y, lmid
void placesurfacelightmap(int kind, facesurface &surface);
// reserves and records a page's unlit texel
void findunlittexel(int page);
// empties the shared-block table
void clearsharedrects();
// every page takes no further rectangles (after a load or a bake outside edit mode)
void closelightmappages();

// surface and normal records of cells
void allocsurfaces(octcube &c);
void releasesurfaces(octcube &c);
void setbrightsurfaces(octcube &c);
void clearcellsurfaces(octcube *cells);
void allocnormals(octcube &c);
void releasenormals(octcube &c);
bool hasownsurfaces(const octcube &c);

// textures
void createbuiltinlightmaps();
void uploadlightmaps();
void freelightmaptextures();
void discardlightmaps();
// writes every page as "lightmap_<map>_<index>.bmp"; returns the number of files written
int dumplightmaps(const char *mapname);
