// Shader source rewriting, as plain text code without GL: the water, shadow-map and dynamic-light
// forms of a world or model shader are made by inserting code after the marker lines
// "#pragma TESK2_water", "#pragma TESK2_shadowmap [colour]" and "#pragma TESK2_dynlight [colour]"
// of its sources, in GLSL or in assembly, where the new code needs free texture-coordinate
// interpolators and, when they run out, an emulation of linear fog in a spare component.
#pragma once
#include "common/growarray.h"

// a growing text
struct shadertext
{
    growarray<char> buf;
    shadertext() { buf.append('\0'); }
    const char *text() const { return buf.items; }
    int length() const { return buf.count - 1; }
    void put(const char *s, int n);
    void put(const char *s);
    void format(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    void clear()
    {
        buf.clear();
        buf.append('\0');
    }
    void set(const char *s)
    {
        clear();
        put(s);
    }
};

// what the rewriting depends on of the driver and the settings
struct variantcontext
{
    bool glsl = true;
    int maxtexcoords = 8; // GL_MAX_TEXTURE_COORDS
    int reserveshadowmaptc = 0, reservedynlighttc = 0, minimizedynlighttcusage = 0;
    int emulatefog = 0, atidphbug = 0, smoothshadowmappeel = 0;
    bool hasfbo = true;
};

// the texture coordinates an assembly vertex program writes (bit N for "result.texcoord[N]")
int usedtexcoords(const char *vs);
// the lowest partly written texcoord and its first unwritten component (0 x .. 3 w)
bool findfreetexcoordcomponent(const char *vs, int &texcoord, int &component);
// the colour a fragment marker names ("#pragma TESK2_shadowmap diffuse" gives "diffuse"); false without
bool markercolour(const char *ps, const char *marker, char *colour, int size);
// text after the end of the marker's line (false when the marker is missing)
bool insertaftermarker(shadertext &out, const char *source, const char *marker, const char *insert);
// linear fog moved into component c of texcoord t (assembly)
void emulatefogtext(shadertext &vs, shadertext &ps, int texcoord, int component);

// the water form; false when a source lacks the marker
bool makewatertext(const variantcontext &ctx, int reserve, const char *vs, const char *ps, shadertext &outvs, shadertext &outps);
// the shadow-map form (needs the fragment marker to name a colour and a free interpolator)
bool makeshadowmaptext(const variantcontext &ctx, const char *vs, const char *ps, shadertext &outvs, shadertext &outps);

// the interpolators of the dynamic-light forms: lights[0..count-1] get per-vertex directions;
// fogmoved tells that the fog value moved to (fogtexcoord, fogcomponent)
struct dynlightplan
{
    int count = 0;
    int texcoords[5] = {};
    bool fogmoved = false;
    int fogtexcoord = -1, fogcomponent = 3;
};
// false when no form can be made (no colour named, or no interpolator free)
bool plandynlights(const variantcontext &ctx, int reserve, const char *vs, const char *ps, dynlightplan &plan);
// the form for 1..5 lights
bool makedynlighttext(const variantcontext &ctx, const dynlightplan &plan, int lights, const char *vs, const char *ps,
                      shadertext &outvs, shadertext &outps);
