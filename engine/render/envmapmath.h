// Environment maps without GL: the zede-face table, the entries made from the map's envmap entities,
// the lookups that give a point or a face its environment map, and the sizes of a capture.
// Ids: 0 none, 1 and 2 the sky's map, 3 + i entry i.
#pragma once
#include <cstdint>
#include "common/geom.h"
#include "common/growarray.h"

// one face of a zede map: GL face target, file suffix, and the flips and swap that turn an image in
// the sky-box convention into the face's GL orientation
struct cubemapface
{
    unsigned target;
    const char *suffix;
    bool flipx, flipy, swapxy;
};
extern const cubemapface cubemapfaces[6];

struct envmapentry
{
    int radius; // covers points closer than this
    int size;   // size exponent, 0 for envmapsize
    fvec3 o;
    unsigned tex; // GL zede-map texture, 0 until baked
};
extern growarray<envmapentry> envmapentries;
// the sky box's six faces in the table's order (the sky loads them; null for none)
struct texrecord;
extern texrecord *skyboxfaces[6];
extern unsigned skycubetexture;
extern int envmapsize, envmapradius, aaenvmap;

// the entry of an envmap entity's first two attributes at a position
envmapentry makeenvmapentry(int attrib1, int attrib2, const fvec3 &o);
// the entry nearest to p that covers it (3 + index; the first of equal distances), else 2
uint16_t nearestenvmapid(const fvec3 &p);
// the id of the centre of a cell face (orientation o, cell corner and size)
uint16_t faceenvmapid(int o, int x, int y, int z, int size);
// the GL texture of an id (entries not yet baked give the sky's map)
unsigned envmaptexbyid(int id);
// render size r and stored size t of a capture of exponent s on a screen w x h
void envcapturesizes(int s, int aa, int w, int h, int hwcube, int maxtex, int &r, int &t);
