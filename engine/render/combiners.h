// Fixed-function texture combiners: on render path 0 the passes describe how each texture unit mixes
// its inputs with a short text (a combine expression such as "C * T x 2") instead of a shader. The
// texts become GL texture-environment combine state; a cached copy of every unit's state lets only
// changed fields reach GL.
//
// Expression characters: operands T (this unit's texture), P (previous unit), C (vertex colour),
// K (constant colour), 0, 1; after an operand "~" inverts it and "a" takes its alpha; the function
// is "*" modulate, "+" add, "-" subtract, "," or "@" interpolate, "." dot3, "=" replace,
// "3" modulate-add (ATI), "4" add in combine4 mode (NV); "x" and a digit set the scale. Other
// characters are ignored.
#pragma once
#include "engine/render/glheaders.h"

struct combinehalf
{
    GLenum function;
    GLenum sources[4];
    GLenum operands[4];
    int scale;
};

struct texunitstate
{
    GLenum mode; // 0: not yet set
    float colour[4];
    combinehalf rgb, alpha;
};

extern texunitstate texunitstates[8];
// read-only settings: the units the fixed-function path may use, and water, which weak
// fixed-function hardware goes without (as it goes without lightmaps: nolights of the geometry)
extern int maxtmus, nowater;

// parses an expression into a combine half (fields it does not name stay as they were)
void parsecombineexpr(const char *expr, combinehalf &half, bool alpha, bool &combine4);
// the caller has made the unit active; nothing happens unless renderpath is 0 and unit < maxtmus
void setupunitcombine(int unit, const char *rgb, const char *alpha);
void setunitenvcolour(int unit, float r, float g, float b, float a);
void setunitcombinescale(int unit, int rgbscale, int alphascale);
void resetunitenv(int unit);
void setunitstate(int unit, const texunitstate &wanted);
// every unit's cache back to the not-set template (GL reset)
void resettexunitstates();
// GL start-up: counts the units and resets them; weak hardware loses features
void setuptmus();
