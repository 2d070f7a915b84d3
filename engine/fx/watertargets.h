// The water slots' textures and passes (watertargets.cpp) and the drawing of the water surfaces
// (waterdraw.cpp): the frame's entries, the texture matrices and the GL reset's release.
#pragma once

struct reflectionslot;
struct materialquad;
struct texrecord;

// after the world geometry: this frame's surfaces into slots, with their occlusion queries
void gatherwatersurfaces();
// renders at most maxreflect slots' reflections and refractions (and the waterfalls' refraction)
void drawreflectiontargets();
// deletes every water texture, the framebuffer and the renderbuffer; the slots become free
void freewaterbuffers();
// the framebuffers failed for every format (the water is drawn plain until the next free)
bool watertargetsfailed();
// the slot's query of this frame found it hidden; a query not answered yet counts as seen (no waiting)
bool occludedslot(reflectionslot &s);
// loads the slot's texture matrix (taken from the view when the slot was rendered this frame)
void loadslottexmatrix(reflectionslot &s);
// the waterfall refraction on unit with its matrix in matrixunit's texture matrix, matrixunit active
void bindwaterfallrefraction(int unit, int matrixunit);
// fills the slots' and the material drawing's hooks
void installwatertargets();

// the upward water surfaces of the claimed slots, after decals and in the glare scene
void drawwatersurfaces();
// a lava top (the material drawing's slot): waves with vertwater, else a flat quad into the open batch
void drawlavasurface(const materialquad &q, texrecord *tex, float scale);
