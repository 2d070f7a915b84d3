/*
 * Turns combine expressions into fixed-function texture environment state and sends GL just the
 * fields that changed. The setters copy the unit's cached state, alter their own fields and pass
 * the copy to setunitstate, which compares it with the cache, issues the GL calls and stores it.
 * GL applies those calls to the active unit, so the unit must be active beforehand. A static
 * object puts the cache into its not-set state at program start, and another hooks setuptmus into
 * GL start-up, where the units are counted.
 */
#include "engine/render/combiners.h"
#include <cstring>
#include "engine/core/ident.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/imageload.h"

// Has to mirror what GL holds: texture environment changes made past setunitstate leave it stale,
// and later calls would then skip values that GL needs.
texunitstate texunitstates[8];

// read-only: set by setuptmus through their storage
int maxtmus = registerintvar("maxtmus", 1, 0, 0, &maxtmus, nullptr, 0);
int nowater = registerintvar("nowater", 1, 0, 0, &nowater, nullptr, 0);
static int nomasksreg = registerintvar("nomasks", 1, 0, 0, &nomasks, nullptr, 0);

// Used when no colour expression is given: texture times previous unit at scale 1. Modulate reads
// the first two sources; the other two just fill the slots.
static const combinehalf defaultrgb = { GL_MODULATE,
                                        { GL_TEXTURE, GL_PREVIOUS_ARB, GL_CONSTANT_ARB, GL_ZERO },
                                        { GL_SRC_COLOR, GL_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR },
                                        1 };
static const combinehalf defaultalpha = { GL_MODULATE,
                                          { GL_TEXTURE, GL_PREVIOUS_ARB, GL_CONSTANT_ARB, GL_ZERO },
                                          { GL_SRC_ALPHA, GL_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA },
                                          1 };

static struct unitsstart
{
    unitsstart() { resettexunitstates(); }
} unitsstarted;

void resettexunitstates()
{
    for(texunitstate &u : texunitstates)
    {
        u.mode = 0;
        for(float &c : u.colour) c = -1;
        for(combinehalf *h : { &u.rgb, &u.alpha })
        {
            h->function = 0;
            h->sources[0] = h->sources[1] = h->sources[2] = 0;
            // GL_ZERO has the value 0 and is the fourth source of the default halves, so a 0 here
            // would look as if it had already been sent.
            h->sources[3] = (GLenum)-1;
            memset(h->operands, 0, sizeof(h->operands));
            h->scale = 0;
        }
    }
}

// Reads left to right, filling source slots in order. "C * T x 2" puts the vertex colour in slot 0
// and the texture in slot 1, sets modulate and scale 2, and leaves slots 2 and 3 alone.
void parsecombineexpr(const char *expr, combinehalf &half, bool alpha, bool &combine4)
{
    (void)alpha;
    int n = 0, last = -1;
    auto operand = [&](GLenum source, GLenum mode)
    {
        // A fifth operand is dropped, and last stays on slot 3, so a following modifier still
        // changes the fourth operand.
        if(n >= 4) return;
        half.sources[n] = source;
        half.operands[n] = mode;
        last = n++;
    };
    for(const char *p = expr; *p; p++) switch(*p)
        {
            case 'T':
            case 't': operand(GL_TEXTURE, GL_SRC_COLOR); break;
            case 'P':
            case 'p': operand(GL_PREVIOUS_ARB, GL_SRC_COLOR); break;
            case 'C':
            case 'c': operand(GL_PRIMARY_COLOR_ARB, GL_SRC_COLOR); break;
            case 'K':
            case 'k': operand(GL_CONSTANT_ARB, GL_SRC_COLOR); break;
            case '0': operand(GL_ZERO, GL_SRC_COLOR); break;
            // One is expressed as zero inverted, since there is no source for it.
            case '1': operand(GL_ZERO, GL_ONE_MINUS_SRC_COLOR); break;
            case '~':
                if(last >= 0) half.operands[last] = GL_ONE_MINUS_SRC_COLOR;
                break;
            case 'a':
            case 'A':
                // Keeps an inversion made before it: "T~a" gives one minus the texture's alpha,
                // and "1a" is still one.
                if(last >= 0)
                    half.operands[last] = half.operands[last] == GL_ONE_MINUS_SRC_COLOR ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
                break;
            case '*': half.function = GL_MODULATE; break;
            case '+': half.function = GL_ADD; break;
            case '-': half.function = GL_SUBTRACT_ARB; break;
            case ',':
            case '@': half.function = GL_INTERPOLATE_ARB; break;
            case '.': half.function = GL_DOT3_RGB_ARB; break;
            case '=': half.function = GL_REPLACE; break;
            // Computes source 0 times source 2, plus source 1, so the order of operands in the
            // text matters.
            case '3': half.function = GL_MODULATE_ADD_ATI; break;
            case '4':
                // In combine4 mode GL_ADD means source 0 times source 1 plus source 2 times source
                // 3, which is why the flag has to reach the unit's mode.
                half.function = GL_ADD;
                combine4 = true;
                break;
            case 'x':
            case 'X':
            {
                // the next digit is the scale; "x" without one keeps the scale
                const char *d = p + 1;
                while(*d == ' ' || *d == '\t') d++;
                if(*d >= '0' && *d <= '9')
                {
                    half.scale = *d - '0';
                    // Steps over the digit so the loop does not read it again as an operand or
                    // function: the 4 of "x 4" would otherwise switch to combine4.
                    p = d;
                }
                break;
            }
            default: break;
        }
}

// Shader render paths do not use this state, and the bound of 8 keeps the index inside
// texunitstates.
static bool unitusable(int unit) { return renderpath == 0 && unit >= 0 && unit < maxtmus && unit < 8; }

static void sendhalf(const combinehalf &want, combinehalf &have, bool alpha, bool combine4)
{
    static const GLenum rgbnames[] = { GL_COMBINE_RGB_ARB, GL_SOURCE0_RGB_ARB,  GL_SOURCE1_RGB_ARB,  GL_SOURCE2_RGB_ARB,
                                       GL_SOURCE3_RGB_NV,  GL_OPERAND0_RGB_ARB, GL_OPERAND1_RGB_ARB, GL_OPERAND2_RGB_ARB,
                                       GL_OPERAND3_RGB_NV, GL_RGB_SCALE_ARB };
    static const GLenum alphanames[] = { GL_COMBINE_ALPHA_ARB,  GL_SOURCE0_ALPHA_ARB,  GL_SOURCE1_ALPHA_ARB,
                                         GL_SOURCE2_ALPHA_ARB,  GL_SOURCE3_ALPHA_NV,   GL_OPERAND0_ALPHA_ARB,
                                         GL_OPERAND1_ALPHA_ARB, GL_OPERAND2_ALPHA_ARB, GL_OPERAND3_ALPHA_NV,
                                         GL_ALPHA_SCALE };
    // Both tables share one layout: function at 0, sources at 1 to 4, operands at 5 to 8, scale at
    // 9.
    const GLenum *names = alpha ? alphanames : rgbnames;
    if(want.function != have.function) glfn.texenvi(GL_TEXTURE_ENV, names[0], want.function);
    // The fourth source and operand belong to the NV combine4 extension and are sent in that mode
    // alone.
    int count = combine4 ? 4 : 3;
    for(int i = 0; i < count; i++)
        if(want.sources[i] != have.sources[i]) glfn.texenvi(GL_TEXTURE_ENV, names[1 + i], want.sources[i]);
    for(int i = 0; i < count; i++)
        if(want.operands[i] != have.operands[i]) glfn.texenvi(GL_TEXTURE_ENV, names[5 + i], want.operands[i]);
    if(want.scale != have.scale) glfn.texenvi(GL_TEXTURE_ENV, names[9], want.scale);
}

void setunitstate(int unit, const texunitstate &wanted)
{
    if(!unitusable(unit)) return;
    texunitstate &have = texunitstates[unit];
    if(wanted.mode != have.mode) glfn.texenvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, wanted.mode);
    if(memcmp(wanted.colour, have.colour, sizeof(have.colour)))
        glfn.texenvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, wanted.colour);
    bool combine4 = wanted.mode == GL_COMBINE4_NV;
    sendhalf(wanted.rgb, have.rgb, false, combine4);
    sendhalf(wanted.alpha, have.alpha, true, combine4);
    have = wanted;
}

void setupunitcombine(int unit, const char *rgb, const char *alpha)
{
    if(!unitusable(unit)) return;
    // Starting from the cached state means that what an expression leaves out carries over: after
    // "C * T x 2", a plain "C * T" still has scale 2. A null expression takes the default half
    // with scale 1 instead.
    texunitstate want = texunitstates[unit];
    bool combine4 = false;
    if(rgb) parsecombineexpr(rgb, want.rgb, false, combine4);
    else want.rgb = defaultrgb;
    if(alpha) parsecombineexpr(alpha, want.alpha, true, combine4);
    else want.alpha = defaultalpha;
    // The mode covers both halves, so a "4" in either expression switches the whole unit to
    // combine4.
    want.mode = combine4 ? GL_COMBINE4_NV : GL_COMBINE_ARB;
    setunitstate(unit, want);
}

void setunitenvcolour(int unit, float r, float g, float b, float a)
{
    if(!unitusable(unit)) return;
    texunitstate want = texunitstates[unit];
    want.colour[0] = r;
    want.colour[1] = g;
    want.colour[2] = b;
    want.colour[3] = a;
    setunitstate(unit, want);
}

void setunitcombinescale(int unit, int rgbscale, int alphascale)
{
    if(!unitusable(unit)) return;
    texunitstate want = texunitstates[unit];
    // A scale of 0 means leave this half's scale as it is.
    if(rgbscale) want.rgb.scale = rgbscale;
    if(alphascale) want.alpha.scale = alphascale;
    setunitstate(unit, want);
}

void resetunitenv(int unit)
{
    if(!unitusable(unit)) return;
    // The combine halves stay cached, because plain modulate mode ignores them and a later combine
    // then sends just its differences.
    texunitstate want = texunitstates[unit];
    want.mode = GL_MODULATE;
    want.rgb.scale = want.alpha.scale = 1;
    setunitstate(unit, want);
}

void setuptmus()
{
    if(glhascombine)
    {
        if(glhasmultitex && glfn.activetexture)
        {
            GLint units = 1;
            glfn.getintegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
            // Clamped to the size of texunitstates, so 16 reported units become 8. It must be set
            // before the loop, since resetunitenv ignores units at or above maxtmus.
            maxtmus = units < 1 ? 1 : (units > 8 ? 8 : units);
            for(int i = 0; i < maxtmus; i++)
            {
                setactivetexunit(i);
                resetunitenv(i);
            }
            // Leaves unit 0 active after the loop has walked through the others.
            setactivetexunit(0);
        }
        else
        {
            maxtmus = 1;
            resetunitenv(0);
        }
    }
    if(renderpath == 0)
    {
        if(maxtmus < 4) assignintvar("caustics", 0, false);
        // With a single unit or no combine support the multi-texture effects are turned off, so
        // the passes need not check the hardware themselves.
        if(maxtmus <= 1 || !glhascombine)
        {
            nowater = nomasks = 1;
            // the geometry's read-only lightmap switch, written through its storage
            if(ident *id = lookupident("nolights"))
                if(id->kind == identintvar && id->storage.intvar) *id->storage.intvar = 1;
            assignintvar("lightmodels", 0, false);
            assignintvar("refractfog", 0, false);
        }
    }
}

static struct combinerhooks
{
    combinerhooks() { glstatehook.setuptmus = setuptmus; }
} combinerhooked;
