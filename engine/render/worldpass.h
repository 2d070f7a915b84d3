// The world geometry passes of one view (depth pre-pass with occlusion queries, the colour pass,
// chunks beyond the fog, glow, caustics and water fog), the map-model pass, the edit outline, the
// depth-effect geometry, the sky faces and shadow receivers of the visible chunks, and the frame's
// drawing statistics they count.
#pragma once
#include "common/geom.h"

// drawing statistics of this frame (the HUD shows them)
struct renderstatistics
{
    int drawcalls;       // "gl": draw calls of the world passes
    int texbatches;      // "gl(...)": texture batches
    int trisdrawn;       // world triangles drawn ("wtr" percentage)
    int vertsdrawn;      // world vertices drawn ("wvt" percentage)
    int extrachunkverts; // "eva": chunk vertices drawn outside the colour pass
    int modelverts;      // model vertices drawn
};
extern renderstatistics renderstats;
// settings of the passes
extern int zpass, oqdist, oqgeom, oqbatch, batchgeom, glowpass, caustics, causticscale, causticmillis, oqmm, outline, dtoutline;

// the world's faces for the current view; causticsblend 0..1, fogpass for a refraction seen from above
void worldgeometrypass(float causticsblend, bool fogpass);
// the same for a water reflection or refraction (culls the reflected chunks first)
void reflectedgeometrypass(bool caustics, bool fogpass);
// the map models of the visible chunks, and those of a water pass or the glare scene
void mapmodelpass();
void renderreflectedmapmodels();
// in edit mode: the wire outline of the visible faces
void editoutlinepass();
// frees every chunk's GL objects, the queries, the fog ramp and the caustics textures (GL reset)
void releasechunkresources();
// the world's totals: triangles, vertices and geometry chunks ("wtr", "wvt", "va")
int worldtrianglecount();
int worldvertexcount();
int worldchunkcount();

struct worldentity;
// the animation word and yaw a map-model entity is drawn with, and its base time
void mapmodelanimation(const worldentity &e, int &animcode, float &yaw, int &basetime);
// an untriggered model, or a triggered one that is not gone
bool mapmodeleligible(const worldentity &e);
// one map-model entity through the model hook
void drawmapmodelentity(worldentity &e);
// a samples-passed query on a slot begun, and ended (GL flushed where the driver needs it)
struct queryslot;
void beginquery(queryslot *q);
void endquery();
// the faces of a box (origin, size) turned towards the eye, relative to ref and shifted left by shift
void drawqueryboxfaces(const int bo[3], const int bs[3], const fvec3 &eye, int shift, const int ref[3]);
// the world's depth into the depth-effect target, for the chunks overlapping the box
void depthfxgeometrypass(const fvec3 &boxmin, const fvec3 &boxmax, float scale, const float *offsets, int count);
// the depth-effect scales and offsets of a pass (count < 0: split over -count channels)
void depthfxparams(float scale, const float *offsets, int count, float scales[4], float offs[4]);
// the sky faces of the visible chunks; true when any sky index was found
bool drawskygeometry(bool explicitonly);
extern int visibleskyfaces, skyclipheight;
// the shadow-map receivers of the visible chunks
void drawshadowmapreceivers();
