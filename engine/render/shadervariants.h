// Shader variants: the water, shadow-map and dynamic-light forms of a shader, made from the marker
// lines of its sources (the text work is in shadertext.h) and filed in the base record's five rows:
// 0 dynamic lights 1..5, 1 the shadow-map form then its dynamic-light forms, 2 the water form then
// the water forms of row 0, 3 the water forms of row 1, 4 script variants ("variantshader").
#pragma once

struct shaderrecord;

// after "shader" made a record, with shaders in use: every form its markers allow
void genshadervariants(shaderrecord *base, const char *name, const char *vs, const char *ps);
// "variantshader type name row vs ps" (a negative row acts as "shader")
void variantshader(int type, const char *name, int row, const char *vs, const char *ps);
// read-only settings the capability probe writes: interpolators kept free, one per-vertex light only
extern int reserveshadowmaptc, reservedynlighttc, minimizedynlighttcusage;
