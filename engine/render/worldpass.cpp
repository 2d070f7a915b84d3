#include "engine/render/worldpass.h"
#include "engine/core/ident.h"
#include "engine/render/culling.h"

renderstatistics renderstats;

#define PASSVAR(name, lo, def, hi, flags) int name = registerintvar(#name, lo, def, hi, &name, nullptr, flags)
PASSVAR(zpass, 0, 1, 1, 0);
PASSVAR(oqdist, 0, 256, 1024, 0);
PASSVAR(oqgeom, 0, 1, 1, 0);
PASSVAR(oqbatch, 0, 1, 1, 0);
PASSVAR(batchgeom, 0, 1, 1, 0);
PASSVAR(glowpass, 0, 1, 1, 0);
PASSVAR(caustics, 0, 1, 1, identpersist);
PASSVAR(causticscale, 0, 100, 10000, identmapsetting);
PASSVAR(causticmillis, 0, 75, 1000, identmapsetting);
PASSVAR(oqmm, 0, 4, 8, 0);
PASSVAR(outline, 0, 0, 0xFFFFFF, 0);
PASSVAR(dtoutline, 0, 1, 1, 0);

// the chunk walks draw the geometry chunks of the world builder; until a map has chunks the view
// holds no world geometry and these passes have nothing to walk
void cullgeomchunks(float fovx, float fovy) { setmainviewfrustum(fovx, fovy); }
void worldgeometrypass(float causticsblend, bool fogpass) { (void)causticsblend; (void)fogpass; }
void reflectedgeometrypass(bool caustics, bool fogpass) { (void)caustics; (void)fogpass; }
void mapmodelpass() {}
void renderreflectedmapmodels() {}
void editoutlinepass() {}
void releasechunkresources() { deleteallqueries(); }
int worldtrianglecount() { return 0; }
int worldvertexcount() { return 0; }
int worldchunkcount() { return 0; }
