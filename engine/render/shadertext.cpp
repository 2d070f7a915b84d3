/*
 * Builds new shader sources by copying a vertex and a fragment text and inserting generated lines
 * after the marker line in each. An assembly form first scans the vertex text for texcoord writes
 * to learn which interpolators, or single components, are still free, and writes its lines around
 * them; a GLSL form just declares varyings. Each maker clears its outputs before it copies the
 * sources, so vs and ps must not point into outvs or outps. Dynamic lights take two calls:
 * plandynlights picks the interpolators once, then makedynlighttext writes the text for a given
 * number of lights from that plan.
 */
#include "engine/render/shadertext.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>

// The buffer ends in a null character between calls: it is popped, the bytes go in and a new one
// follows, which keeps text() a C string and length() equal to count - 1. A zero or negative n
// leaves the text as it was.
void shadertext::put(const char *s, int n)
{
    if(n <= 0) return;
    buf.pop();
    buf.appendrange(s, n);
    buf.append('\0');
}
void shadertext::put(const char *s) { put(s, (int)strlen(s)); }
void shadertext::format(const char *fmt, ...)
{
    char line[1024];
    va_list args;
    va_start(args, fmt);
    int n = vsnprintf(line, sizeof(line), fmt, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, so longer output is cut to its
    // first 1023 characters; long generated code has to be split over several calls. A negative
    // result adds nothing, because put ignores it.
    put(line, n < (int)sizeof(line) ? n : (int)sizeof(line) - 1);
}

static const char *const watermarker = "#pragma TESK2_water";
static const char *const shadowmarker = "#pragma TESK2_shadowmap";
static const char *const dynlightmarker = "#pragma TESK2_dynlight";
static const char componentletters[] = "xyzw";

static int componentbit(char c)
{
    switch(c)
    {
        case 'x':
        case 'r': return 1;
        case 'y':
        case 'g': return 2;
        case 'z':
        case 'b': return 4;
        case 'w':
        case 'a': return 8;
        default: return 0;
    }
}

// the component masks written to each texcoord 0..15
static void texcoordmasks(const char *vs, int masks[16])
{
    // A plain text search, so a mention inside a source comment counts as a write too.
    memset(masks, 0, sizeof(int) * 16);
    static const char tag[] = "result.texcoord[";
    for(const char *p = vs; (p = strstr(p, tag));)
    {
        p += sizeof(tag) - 1;
        int n = 0, digits = 0;
        // a long run of digits must not overflow: any number above 15 is no texcoord
        while(*p >= '0' && *p <= '9')
        {
            // n stops growing once it passes 15, so it reaches 159 at most and still fails the
            // range test below.
            if(n <= 15) n = n * 10 + (*p - '0');
            p++;
            digits++;
        }
        if(!digits || n > 15 || *p != ']') continue;
        p++;
        int mask = 0;
        if(*p == '.')
            for(p++; componentbit(*p); p++) mask |= componentbit(*p);
        // A write without a suffix fills the whole register. Several writes add up:
        // result.texcoord[2].xy and result.texcoord[2].z give masks[2] = 3 | 4 = 7.
        masks[n] |= mask ? mask : 15;
    }
}

int usedtexcoords(const char *vs)
{
    int masks[16], used = 0;
    texcoordmasks(vs, masks);
    for(int i = 0; i < 16; i++)
        if(masks[i]) used |= 1 << i;
    return used;
}

bool findfreetexcoordcomponent(const char *vs, int &texcoord, int &component)
{
    int masks[16];
    texcoordmasks(vs, masks);
    for(int i = 0; i < 16; i++)
    {
        // An unwritten texcoord is skipped like a full one, since using it would cost another
        // interpolator; freetexcoord looks for those. If masks[2] is 7 and the lower masks are 0
        // or 15, the answer is texcoord 2, component 3. The outputs stay untouched on false.
        if(!masks[i] || masks[i] == 15) continue;
        for(int c = 0; c < 4; c++)
            if(!(masks[i] & (1 << c)))
            {
                texcoord = i;
                component = c;
                return true;
            }
    }
    return false;
}

// the end of the marker's line (just past its line feed), or null
static const char *markerlineend(const char *source, const char *marker)
{
    const char *m = strstr(source, marker);
    if(!m) return nullptr;
    const char *nl = strchr(m, '\n');
    // A marker on a last line without a line feed yields the end of the text, not null.
    return nl ? nl + 1 : m + strlen(m);
}

bool markercolour(const char *ps, const char *marker, char *colour, int size)
{
    const char *m = strstr(ps, marker);
    if(!m) return false;
    m += strlen(marker);
    while(*m == ' ' || *m == '\t') m++;
    int n = 0;
    while(m[n] && m[n] != ' ' && m[n] != '\t' && m[n] != '\r' && m[n] != '\n') n++;
    // Fails when no colour follows the marker on its line, or when the name and its terminator do
    // not fit: a size of 64 takes names of up to 63 characters.
    if(!n || n >= size) return false;
    memcpy(colour, m, n);
    colour[n] = '\0';
    return true;
}

// Appends to out without clearing it, which lets callers put declarations first. The marker line
// is copied along, so a finished form still carries its markers and can serve as the source of a
// further form. Without the marker, out is left alone.
bool insertaftermarker(shadertext &out, const char *source, const char *marker, const char *insert)
{
    const char *end = markerlineend(source, marker);
    if(!end) return false;
    out.put(source, (int)(end - source));
    if(end > source && end[-1] != '\n') out.put("\n");
    out.put(insert);
    out.put(end);
    return true;
}

// replaces the first (or every) occurrence of a word in a text
static void replacetext(shadertext &t, const char *from, const char *to, bool all, const char *notfollowedby1 = nullptr,
                        const char *notfollowedby2 = nullptr)
{
    // Built in a second text because src points into t, which is overwritten only at the end.
    shadertext out;
    const char *src = t.text(), *p = src;
    size_t flen = strlen(from);
    bool done = false;
    while(!done)
    {
        const char *m = strstr(p, from);
        // Occurrences followed by an excluded suffix are stepped over but not lost: p stays behind
        // them, so the next put copies them unchanged.
        while(m && ((notfollowedby1 && !strncmp(m + flen, notfollowedby1, strlen(notfollowedby1))) ||
                    (notfollowedby2 && !strncmp(m + flen, notfollowedby2, strlen(notfollowedby2)))))
            m = strstr(m + flen, from);
        if(!m) break;
        out.put(p, (int)(m - p));
        out.put(to);
        p = m + flen;
        if(!all) done = true;
    }
    out.put(p);
    t.set(out.text());
}

// Turns the vertex fog output into an ordinary interpolated component and replaces the fixed fog
// option by instructions at the end of the fragment program. Both texts are edited in place, so
// this has to run after other code has been inserted.
void emulatefogtext(shadertext &vs, shadertext &ps, int texcoord, int component)
{
    char vref[64], fref[64];
    snprintf(vref, sizeof(vref), "result.texcoord[%d].%c", texcoord, componentletters[component & 3]);
    snprintf(fref, sizeof(fref), "fragment.texcoord[%d].%c", texcoord, componentletters[component & 3]);
    // The longer form is tried first because vref brings its own component: replacing only the
    // short one would turn result.fogcoord.x into something like result.texcoord[2].w.x.
    if(strstr(vs.text(), "result.fogcoord.x")) replacetext(vs, "result.fogcoord.x", vref, false);
    else replacetext(vs, "result.fogcoord", vref, false);
    replacetext(ps, "OPTION ARB_fog_linear;", "TEMP emufogcolor;     ", false);
    // Colour writes go to a temporary so that fog can be blended in afterwards, while alpha writes
    // stay on the real output, as fog changes only rgb. This must precede the closing code below,
    // whose own result.color would otherwise be renamed too.
    replacetext(ps, "result.color", " emufogcolor", true, ".a", ".w");
    replacetext(ps, "fragment.fogcoord.x", fref, false);
    const char *end = strstr(ps.text(), "END");
    shadertext cut;
    cut.put(ps.text(), end ? (int)(end - ps.text()) : ps.length());
    // The factor is (end - distance) / (end - start), clamped to 0..1: with fog from 10 to 50, a
    // distance of 20 gives 30 / 40 = 0.75, so three quarters of the shader's colour and one
    // quarter fog colour. The text from the first END on was cut so that these lines come before
    // the new END.
    cut.format("TEMP emufog;\nSUB emufog, state.fog.params.z, %s;\nMUL_SAT emufog, emufog, state.fog.params.w;\n"
               "LRP result.color.rgb, emufog, emufogcolor, state.fog.color;\nEND\n",
               fref);
    ps.set(cut.text());
}

// the lowest free texcoord below the available limit, or -1
static int freetexcoord(int used, int available)
{
    // If texcoords 0, 1 and 3 are used (mask 11) and the limit is 8, this gives 2. A limit of zero
    // or less gives -1.
    for(int i = 0; i < available && i < 16; i++)
        if(!(used & (1 << i))) return i;
    return -1;
}

bool makewatertext(const variantcontext &ctx, int reserve, const char *vs, const char *ps, shadertext &outvs, shadertext &outps)
{
    if(!strstr(vs, watermarker) || !strstr(ps, watermarker)) return false;
    outvs.clear();
    outps.clear();
    if(ctx.glsl)
    {
        outvs.put("varying float waterfade;\n");
        insertaftermarker(outvs, vs, watermarker, "waterfade = gl_Vertex.z*fogselect.y + fogselect.z;\n");
        outps.put("varying float waterfade;\n");
        insertaftermarker(outps, ps, watermarker, "gl_FragColor.a = waterfade;\n");
        return true;
    }
    int tc = -1, comp = 3;
    // A spare component of a texcoord already in use comes first, as it costs no interpolator.
    // Only then is a whole free one taken, below the reserved ones, using its w.
    if(!findfreetexcoordcomponent(vs, tc, comp))
    {
        tc = freetexcoord(usedtexcoords(vs), ctx.maxtexcoords - reserve);
        comp = 3;
    }
    char line[256];
    if(tc >= 0)
    {
        snprintf(line, sizeof(line), "MAD result.texcoord[%d].%c, vertex.position.z, program.env[8].y, program.env[8].z;\n", tc,
                 componentletters[comp]);
        insertaftermarker(outvs, vs, watermarker, line);
        snprintf(line, sizeof(line), "MOV result.color.a, fragment.texcoord[%d].%c;\n", tc, componentletters[comp]);
        insertaftermarker(outps, ps, watermarker, line);
    }
    else
    {
        outvs.put(vs);
        // With no interpolator left the vertex program stays as it is and alpha is derived from
        // the fog coordinate: a value of 1 gives 0.75, and 2 gives 1.
        insertaftermarker(outps, ps, watermarker, "MAD result.color.a, fragment.fogcoord.x, 0.25, 0.5;\n");
    }
    return true;
}

// the reserved texcoord may carry new values once the fog moves out of the way
static bool canmovefog(const variantcontext &ctx, int reserve, int used, const char *vs, const char *ps)
{
    // The first reserved index, 7 for 8 texcoords with 1 reserved. The range test comes before the
    // shift that uses it, and both fog strings must be present because emulatefogtext works by
    // replacing them.
    int reserved = ctx.maxtexcoords - reserve;
    return ctx.emulatefog && reserve >= 1 && reserved >= 0 && reserved < 16 && !(used & (1 << reserved)) &&
           strstr(ps, "OPTION ARB_fog_linear;") && strstr(vs, "result.fogcoord");
}

bool makeshadowmaptext(const variantcontext &ctx, const char *vs, const char *ps, shadertext &outvs, shadertext &outps)
{
    char colour[64];
    if(!strstr(vs, shadowmarker) || !markercolour(ps, shadowmarker, colour, sizeof(colour))) return false;
    outvs.clear();
    outps.clear();
    char line[512];
    if(ctx.glsl)
    {
        outvs.put("varying vec3 shadowmaptc;\n");
        insertaftermarker(outvs, vs, shadowmarker, "shadowmaptc = vec3(gl_TextureMatrix[2] * gl_Vertex);\n");
        outps.put("varying vec3 shadowmaptc;\n");
        outps.put("uniform sampler2D shadowmap;\nuniform vec4 shadowmapambient;\n");
        // A second declaration of the same uniform would not compile, so any mention of the word
        // in the source counts as declared.
        if(!strstr(ps, "ambient")) outps.put("uniform vec4 ambient;\n");
        shadertext code;
        // The smooth test takes w while the scaled depth is below x, then fades it out below z at
        // eight times the difference: with z 0.2, w 0.5 and depth 0.15 it leaves 0.5 - 8 * 0.05 =
        // 0.1. The plain test gives w strictly between z and x, and 0 elsewhere.
        if(ctx.smoothshadowmappeel)
            code.put("vec4 smvals = texture2D(shadowmap, shadowmaptc.xy);\nvec2 smdiff = clamp(smvals.xz - "
                     "shadowmaptc.zz*smvals.y, 0.0, 1.0);\n"
                     "float shadowed = clamp((smdiff.x > 0.0 ? smvals.w : 0.0) - 8.0*smdiff.y, 0.0, 1.0);\n");
        else
            code.put("vec4 smvals = texture2D(shadowmap, shadowmaptc.xy);\nfloat smtest = shadowmaptc.z*smvals.y;\n"
                     "float shadowed = smtest < smvals.x && smtest > smvals.z ? smvals.w : 0.0;\n");
        code.format("%s.rgb -= shadowed*clamp(%s.rgb - shadowmapambient.rgb, 0.0, 1.0);\n", colour, colour);
        insertaftermarker(outps, ps, shadowmarker, code.text());
    }
    else
    {
        int used = usedtexcoords(vs);
        int s = freetexcoord(used, ctx.maxtexcoords - ctx.reserveshadowmaptc);
        int fogtc = -1, fogcomp = 0;
        if(s < 0)
        {
            // All unreserved texcoords are taken, so the shadow coordinates can only use the
            // reserved one, and only if the fog fits into a spare component elsewhere. On this
            // failure the outputs are already cleared.
            if(!canmovefog(ctx, ctx.reserveshadowmaptc, used, vs, ps) || !findfreetexcoordcomponent(vs, fogtc, fogcomp))
                return false;
            s = ctx.maxtexcoords - ctx.reserveshadowmaptc;
        }
        snprintf(line, sizeof(line),
                 "DP4 result.texcoord[%d].x, state.matrix.texture[2].row[0], vertex.position;\n"
                 "DP4 result.texcoord[%d].y, state.matrix.texture[2].row[1], vertex.position;\n"
                 "DP4 result.texcoord[%d].z, state.matrix.texture[2].row[2], vertex.position;\n",
                 s, s, s);
        insertaftermarker(outvs, vs, shadowmarker, line);
        shadertext code;
        if(ctx.smoothshadowmappeel)
            code.format("TEMP smvals, smdiff, smambient;\nTEX smvals, fragment.texcoord[%d], texture[7], 2D;\n"
                        "MAD_SAT smdiff.xz, -fragment.texcoord[%d].z, smvals.y, smvals;\nCMP smvals.w, -smdiff.x, smvals.w, 0;\n"
                        "MAD_SAT smvals.w, -8, smdiff.z, smvals.w;\n",
                        s, s);
        else
            code.format("TEMP smvals, smtest, smambient;\nTEX smvals, fragment.texcoord[%d], texture[7], 2D;\n"
                        "MUL smtest.z, fragment.texcoord[%d].z, smvals.y;\nSLT smtest.xz, smtest.z, smvals;\n"
                        "MAD_SAT smvals.w, smvals.w, smtest.x, -smtest.z;\n",
                        s, s);
        // Only the part of the colour above the ambient level is darkened: colour 0.9, ambient 0.3
        // and shadow 0.5 give 0.9 - 0.5 * 0.6 = 0.6. A colour at or below ambient stays unchanged.
        code.format("SUB_SAT smambient.rgb, %s, program.env[7];\nMAD %s.rgb, smvals.w, -smambient, %s;\n", colour, colour,
                    colour);
        insertaftermarker(outps, ps, shadowmarker, code.text());
        // Comes after the insertion so that inserted lines writing to result.color are redirected
        // as well.
        if(fogtc >= 0) emulatefogtext(outvs, outps, fogtc, fogcomp);
    }
    // without framebuffer objects the shadow map keeps its test value in y
    if(!ctx.hasfbo) replacetext(outps, "smvals.w", "smvals.y", true);
    return true;
}

bool plandynlights(const variantcontext &ctx, int reserve, const char *vs, const char *ps, dynlightplan &plan)
{
    char colour[64];
    plan = dynlightplan();
    if(!strstr(vs, dynlightmarker) || !markercolour(ps, dynlightmarker, colour, sizeof(colour))) return false;
    int wanted = ctx.minimizedynlighttcusage ? 1 : 5;
    if(ctx.glsl)
    {
        // GLSL varyings are placed by the linker, so only the count matters and texcoords stays
        // unset.
        plan.count = wanted;
        return true;
    }
    int used = usedtexcoords(vs), available = ctx.maxtexcoords - reserve;
    for(int i = 0; i < available && i < 16 && plan.count < wanted; i++)
        if(!(used & (1 << i))) plan.texcoords[plan.count++] = i;
    // Moving the fog gains one interpolator and costs fragment instructions, so it is done only
    // when at least two are lacking. If 0 to 4 of 8 texcoords are written and 1 is reserved, 5 and
    // 6 are free and the fog move adds 7, making three. With a single light wanted it never
    // happens.
    if(plan.count < wanted - 1 && canmovefog(ctx, reserve, used, vs, ps))
    {
        int reserved = ctx.maxtexcoords - reserve;
        plan.texcoords[plan.count++] = reserved;
        plan.fogmoved = true;
        if(!findfreetexcoordcomponent(vs, plan.fogtexcoord, plan.fogcomponent))
        {
            // A light direction needs only xyz, so the fog can share the reserved texcoord in w.
            plan.fogtexcoord = reserved;
            plan.fogcomponent = 3;
        }
    }
    return plan.count > 0;
}

// "dynlight0pos, dynlight1pos" for lights first..last-1
static void namelist(shadertext &t, const char *decl, const char *what, int first, int last)
{
    // An empty range must give no text, as a declaration without names would not compile.
    if(first >= last) return;
    t.put(decl);
    for(int i = first; i < last; i++) t.format("%sdynlight%d%s%s", i > first ? ", " : "", i, what, "");
    t.put(";\n");
}

bool makedynlighttext(const variantcontext &ctx, const dynlightplan &plan, int lights, const char *vs, const char *ps,
                      shadertext &outvs, shadertext &outps)
{
    char colour[64];
    if(!markercolour(ps, dynlightmarker, colour, sizeof(colour)) || lights < 1 || lights > 5 || plan.count < 1) return false;
    // The first v lights get a direction from the vertex shader; the others are computed per pixel
    // from light 0's, which exists because both counts are at least 1.
    int v = plan.count < lights ? plan.count : lights;
    shadertext vcode, pcode;
    outvs.clear();
    outps.clear();
    if(ctx.glsl)
    {
        namelist(outvs, "uniform vec4 ", "pos", 0, v);
        namelist(outvs, "varying vec3 ", "dir", 0, v);
        namelist(outps, "uniform vec4 ", "pos", v, lights);
        namelist(outps, "uniform vec4 ", "color", 0, lights);
        namelist(outps, "varying vec3 ", "dir", 0, v);
        for(int i = 0; i < lights; i++)
        {
            // For the later lights the input is light 0's scaled direction, not the vertex
            // position, so their pos values have to be given relative to that space.
            if(i < v) vcode.format("dynlight%ddir = gl_Vertex.xyz*dynlight%dpos.w + dynlight%dpos.xyz;\n", i, i, i);
            else pcode.format("vec3 dynlight%ddir = dynlight0dir*dynlight%dpos.w + dynlight%dpos.xyz;\n", i, i, i);
            // Brightness is one minus the squared length: a direction of length 0.5 adds 0.75 of
            // the light's colour, and from length 1 on nothing is added.
            pcode.format("%s.rgb += dynlight%dcolor.rgb * (1.0 - clamp(dot(dynlight%ddir, dynlight%ddir), 0.0, 1.0));\n", colour,
                         i, i, i);
        }
    }
    else
    {
        bool firstother = true;
        for(int i = 0; i < lights; i++)
        {
            // The same number serves two register sets: vertex parameter 10 + i holds a light's
            // position and scale, pixel parameter 10 + i its colour.
            int p = 10 + i;
            const char *temp = i == 0 ? "TEMP dynlight;\n" : "";
            if(i < v)
            {
                int t = plan.texcoords[i];
                // The DPH form needs a constant 1 in w, which would overwrite the fog value when
                // that is kept in the same texcoord.
                bool dp3 = ctx.atidphbug || (plan.fogmoved && plan.fogtexcoord == t);
                vcode.format("MAD result.texcoord[%d].xyz, vertex.position, program.env[%d].w, program.env[%d];\n", t, p, p);
                if(dp3)
                    pcode.format(
                        "%sDP3_SAT dynlight.x, fragment.texcoord[%d], fragment.texcoord[%d];\nSUB dynlight.x, 1, dynlight.x;\n"
                        "MAD %s.rgb, program.env[%d], dynlight.x, %s;\n",
                        temp, t, t, colour, p, colour);
                else
                {
                    vcode.format("MOV result.texcoord[%d].w, 1;\n", t);
                    // DPH adds the second operand's w to the three-component product, so this
                    // yields 1 - length squared in one instruction, where DP3 needs a subtraction
                    // after it.
                    pcode.format("%sDPH_SAT dynlight.x, -fragment.texcoord[%d], fragment.texcoord[%d];\n"
                                 "MAD %s.rgb, program.env[%d], dynlight.x, %s;\n",
                                 temp, t, t, colour, p, colour);
                }
            }
            else
            {
                // Positions of the per-pixel lights sit in pixel parameters i - 1, so lights 1 to
                // 4 use 0 to 3. The temporary is declared once, at the first such light.
                pcode.format("%sMAD dynlightdir.xyz, fragment.texcoord[%d], program.env[%d].w, program.env[%d];\n",
                             firstother ? "TEMP dynlightdir;\n" : "", plan.texcoords[0], i - 1, i - 1);
                firstother = false;
                pcode.format("DP3_SAT dynlight.x, dynlightdir, dynlightdir;\nSUB dynlight.x, 1, dynlight.x;\n"
                             "MAD %s.rgb, program.env[%d], dynlight.x, %s;\n",
                             colour, p, colour);
            }
        }
    }
    // On failure the outputs may already hold declarations or one finished text, so they are
    // usable only after a true result.
    if(!insertaftermarker(outvs, vs, dynlightmarker, vcode.text())) return false;
    if(!insertaftermarker(outps, ps, dynlightmarker, pcode.text())) return false;
    if(!ctx.glsl && plan.fogmoved && lights == plan.count) emulatefogtext(outvs, outps, plan.fogtexcoord, plan.fogcomponent);
    return true;
}
