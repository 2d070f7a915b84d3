// Drawing the material surfaces (materials.h) once per view: the main view, water reflections and
// refractions, and the glare scene (lava only). Water tops are the water renderer's; it uses
// emitmaterialface for its fixed-function passes.
#pragma once
#include "common/growarray.h"
#include "engine/render/materialquad.h"

struct texrecord;

// the pass of the frame, reflect scene and glare scene
void drawmaterialquads();
// one liquid side face: scrolling texture, shortened or lengthened at its ends by its fall flags
void drawfallquad(const materialquad &q, texrecord *tex, float scale, float offset, int kind);
// the four corners of a face, vertices only
void emitmaterialface(int orient, int x, int y, int z, int usize, int vsize, float offset);

// the water renderer's slots: a lava top (into the open quad list, or its own grid with vertwater)
// and the waterfall refraction texture on unit with its texture matrix, leaving next active
extern void (*drawlavatophook)(const materialquad &q, texrecord *tex, float scale);
extern void (*bindwaterfallrefractionhook)(int unit, int next);
