// The shadow map: on the shader paths game objects cast soft shadows onto the world through a square
// render target seen along one light direction, centred ahead of the camera and snapped to whole texels.
// Casters register their bounds while inshadowpass is set, so that only their part is rendered, blurred
// and applied. The arithmetic is in shadowmath.h.
#pragma once
#include "engine/render/shadowmath.h"

extern int shadowmap, shadowmapsize, shadowmapradius, shadowmapheight, shadowmapdist, fpshadowmap, shadowmapprecision,
    shadowmapambient, blurshadowmap, blursmsigma, shadowmapbias, shadowmappeelbias, smdepthpeel, smoothshadowmappeel, debugsm;

// renders the map for this frame
void shadowmappass();
// whether a sphere may cast into the map (models ask in the shadow pass)
bool shadowmapcasts(const fvec3 &c, float r);
// registers a caster: a vertical segment c +- h widened by r; false outside the map
bool noteshadowcaster(const fvec3 &c, float r, float h);
// frees the target (GL reset, size and format changes)
void releaseshadowmaptarget();
// the map and its dirty box and tiles in the HUD's corner (debugsm)
void drawshadowmapdebug();
