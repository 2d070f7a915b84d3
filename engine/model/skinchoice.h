// The choices skin binding makes before it touches GL: which textures a skin draws with, whether
// its masks stay, which model shader it takes, the shader path's colour and ambient, and the vertex
// layout a part's skins need. Plain decisions on the skin records and the renderer's facts.
#pragma once
#include "engine/model/animmodel.h"

// what the renderer tells skin binding (GL facts and pass state)
struct skinfacts
{
    int renderpath = 0;         // 0 fixed function, 1 assembly, 2 GLSL
    bool cubemap = false;       // zede maps available
    int maxtmus = 1;            // texture units of the fixed-function path
    bool refractfading = false; // a water refraction with fog is drawn
};

// the diffuse texture: the bump diffuse on shader paths with a normal map, bumpmodels and one set
texrecord *skindiffuse(const modelskin &s, const skinfacts &f);
// the normal map drawn with (shader paths with bumpmodels), else none
texrecord *skinnormalmap(const modelskin &s, const skinfacts &f);
// the masks drawn with: the skin's, or the fallback texture when they are a placeholder or when
// nothing lit, glowing or environment-mapped reads them
texrecord *skinmasks(const modelskin &s, int animcode, const skinfacts &f);
// the model shader's name for a skin without its own shader (masks: whether skinmasks kept them)
const char *skinshadername(const modelskin &s, int animcode, bool masks, const skinfacts &f);
// the shader path's colour (rgb from the light, alpha the translucency) and "ambient" value
void skinshadercolour(const modelskin &s, int animcode, const fvec3 &light, float colour[4], float &ambient);
// the vertex layout a part's skins need: normals and tangents
void choosevertlayout(const animmodel::part *p, const skinfacts &f, bool &normals, bool &tangents);
// whether some skin of the model is environment-mapped on this path (zede maps and envmapmodels on,
// an env-map maximum above 0; the fixed-function path needs a third unit, a fourth while a faded
// refraction is drawn)
bool modelusesenvmap(animmodel *m, const skinfacts &f);
