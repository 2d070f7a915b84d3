/*
 * Derives further shaders from a base shader's marked sources and files each one in a row of the
 * base record. The text makers produce the new sources, and newshader compiles and files them
 * under a name prefixed with the kind of form. Forms are chained: shadow-map text is fed to the
 * dynamic-light maker, and each dynamic-light text to the water maker. The order of the calls
 * matters, because it sets the order of the entries within a row.
 */
#include "engine/render/shadervariants.h"
#include <cstdio>
#include <cstring>
#include "common/fixedstring.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/render/glcaps.h"
#include "engine/render/shader.h"
#include "engine/render/shaderparams.h"
#include "engine/render/shadertext.h"

// read-only: the capability probe writes them
int reserveshadowmaptc = registerintvar("reserveshadowmaptc", 1, 0, 0, &reserveshadowmaptc, nullptr, 0);
int reservedynlighttc = registerintvar("reservedynlighttc", 1, 0, 0, &reservedynlighttc, nullptr, 0);
int minimizedynlighttcusage = registerintvar("minimizedynlighttcusage", 1, 0, 0, &minimizedynlighttcusage, nullptr, 0);

static variantcontext currentcontext(int type)
{
    variantcontext c;
    c.glsl = (type & shaderglsl) != 0;
    // Without a renderer there is no GL to ask and 8 stands. The cap of 16 matches the size of the
    // texcoord masks in the text code.
    GLint tc = 8;
    if(renderpath) glfn.getintegerv(GL_MAX_TEXTURE_COORDS_ARB, &tc);
    c.maxtexcoords = tc > 16 ? 16 : tc;
    c.reserveshadowmaptc = reserveshadowmaptc;
    c.reservedynlighttc = reservedynlighttc;
    c.minimizedynlighttcusage = minimizedynlighttcusage;
    c.emulatefog = emulatefog;
    c.atidphbug = ati_dph_bug;
    c.smoothshadowmappeel = intvarvalue("smoothshadowmappeel");
    c.hasfbo = glhasfbo;
    return c;
}

// rows 1 and 3 keep the shadow map's interpolators free, the others the dynamic lights'
static int reservefor(const variantcontext &c, int row)
{
    return row == 1 || row == 3 ? c.reserveshadowmaptc : c.reservedynlighttc;
}

static void prefixed(fixedstring &out, const char *prefix, const char *name)
{
    out.copy(prefix);
    out.append(name);
}

static void genwatervariant(shaderrecord *base, const char *name, const char *vs, const char *ps, int row)
{
    variantcontext c = currentcontext(base->type);
    shadertext nvs, nps;
    if(!makewatertext(c, reservefor(c, row), vs, ps, nvs, nps)) return;
    fixedstring vname;
    prefixed(vname, "<water>", name);
    newshader(base->type, vname.text, nvs.text(), nps.text(), base, row);
}

static void gendynlightvariants(shaderrecord *base, const char *name, const char *vs, const char *ps, int row)
{
    variantcontext c = currentcontext(base->type);
    dynlightplan plan;
    // One plan serves all five light counts, so each form uses the same interpolators for the
    // lights it shares with the others.
    if(!plandynlights(c, reservefor(c, row), vs, ps, plan)) return;
    for(int k = 1; k <= 5; k++)
    {
        shadertext nvs, nps;
        // A failure ends the series instead of skipping one count, since an entry's position in
        // the row tells its number of lights.
        if(!makedynlighttext(c, plan, k, vs, ps, nvs, nps)) return;
        fixedstring vname;
        fixedformat(vname, "<dynlight %d>%s", k, name);
        if(!newshader(base->type, vname.text, nvs.text(), nps.text(), base, row)) return;
        // The water form of a lit shader goes two rows further: row 0 to 2, row 1 to 3. From row 4
        // there is no such row and none is made.
        if(row + 2 < shadervariantrows) genwatervariant(base, vname.text, nvs.text(), nps.text(), row + 2);
    }
}

void genshadervariants(shaderrecord *base, const char *name, const char *vs, const char *ps)
{
    if(!base || !vs || !ps) return;
    // Has to come before the dynamic lights, which append their own water forms to row 2 behind
    // this one.
    if(strstr(vs, "#pragma TESK2_water")) genwatervariant(base, name, vs, ps, 2);
    if(strstr(vs, "#pragma TESK2_shadowmap"))
    {
        variantcontext c = currentcontext(base->type);
        shadertext nvs, nps;
        if(makeshadowmaptext(c, vs, ps, nvs, nps))
        {
            fixedstring vname;
            prefixed(vname, "<shadowmap>", name);
            // The forms below depend on this one: without it as the first entry of row 1, the lit
            // forms behind it would sit one place too low.
            if(newshader(base->type, vname.text, nvs.text(), nps.text(), base, 1))
            {
                genwatervariant(base, vname.text, nvs.text(), nps.text(), 3);
                if(strstr(vs, "#pragma TESK2_dynlight")) gendynlightvariants(base, vname.text, nvs.text(), nps.text(), 1);
            }
        }
    }
    if(strstr(vs, "#pragma TESK2_dynlight")) gendynlightvariants(base, name, vs, ps, 0);
}

void variantshader(int type, const char *name, int row, const char *vs, const char *ps)
{
    if(row < 0)
    {
        defineshader(type, name, vs, ps);
        return;
    }
    if(row >= shadervariantrows)
    {
        consolemsg(linekinderror, "variant row %d of shader %s: rows are 0..%d", row, name, shadervariantrows - 1);
        // Parameters collected for this command would otherwise be taken by the next shader
        // command.
        clearpendingshaderparams();
        return;
    }
    if(loadingstdshaders && !renderpath) return;
    shaderrecord *base = findshader(name);
    if(!base) return;
    if((type & shaderglsl) && renderpath != 2) return;
    fixedstring vname;
    // The current number of entries makes the name unique within the base: the third script
    // variant in row 4 of "world" becomes "<variant:2,4>world".
    fixedformat(vname, "<variant:%d,%d>%s", base->variants[row].count, row, name);
    bool programbug = mesa_program_bug && loadingstdshaders && renderpath;
    // On drivers with this bug both program targets are enabled just while the standard shaders
    // compile, and disabled again whether or not newshader succeeded.
    if(programbug)
    {
        glfn.enable(GL_VERTEX_PROGRAM_ARB);
        glfn.enable(GL_FRAGMENT_PROGRAM_ARB);
    }
    shaderrecord *v = newshader(type, vname.text, vs, ps, base, row);
    if(programbug)
    {
        glfn.disable(GL_VERTEX_PROGRAM_ARB);
        glfn.disable(GL_FRAGMENT_PROGRAM_ARB);
    }
    // The lit forms are filed under the base record, in the same row behind the variant they came
    // from.
    if(v && renderpath && vs && strstr(vs, "#pragma TESK2_dynlight")) gendynlightvariants(base, vname.text, vs, ps, row);
}

static void variantshadercmd(int *type, char *name, int *row, char *vs, char *ps) { variantshader(*type, name, *row, vs, ps); }
static int variantshaderreg = registercommand("variantshader", variantshadercmd, "isiss");
