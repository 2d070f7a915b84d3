/*
 * Keeps the named shader records, compiles their programs and binds them while remembering which
 * one is current. Script commands reach defineshader, which fills a record through newshader and
 * then generates its variants; findshader resolves a name to its record or alternative, and
 * useshader may swap in a faster one before it binds and applies parameters. releaseshaders drops
 * the GL objects, and recompileshaders rebuilds them, reading the standard shaders from their
 * script again and the others from the sources kept in their records. With renderpath 0 records
 * are made, but nothing is compiled or bound.
 */
#include "engine/render/shader.h"
#include "engine/core/progress.h"
#include <cstdio>
#include <cstring>
#include "common/fixedstring.h"
#include "common/keyedtable.h"
#include "engine/core/console.h"
#include "engine/core/fatal.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/render/combiners.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/postprocess.h"
#include "engine/render/shaderparams.h"
#include "engine/render/shadervariants.h"
#include "engine/render/texslot.h"

// the table owns its key texts (shared with the records' names) and the records' sources
struct shadertable
{
    keyedtable<shaderrecord> records{ 1024 };
    ~shadertable()
    {
        // The keys are gathered first and freed last, because the table refers to them until clear
        // has run.
        growarray<char *> keys;
        records.walk(
            [&](const char *key, shaderrecord &s)
            {
                delete[] s.vertexsource;
                delete[] s.fragmentsource;
                freeshaderparams(s.defaults);
                dropglsluniforms(&s);
                keys.append((char *)key);
            });
        records.clear();
        keys.deletearrays();
    }
};
static keyedtable<shaderrecord> &shaders()
{
    // Built on first use, so it exists for whichever caller comes first, even during static
    // initialisation.
    static shadertable table;
    return table.records;
}

// The shader really bound, which can be a fast substitute of the one asked for. Null forces the
// next makeshadercurrent to bind.
shaderrecord *boundshader = nullptr;
shaderrecord *stockshaderdefault = nullptr, *stockshaderstdworld = nullptr, *stockshaderrect = nullptr,
             *stockshadernotexture = nullptr, *stockshadernocolor = nullptr, *stockshaderfogged = nullptr,
             *stockshaderfoggednotex = nullptr;
shaderrecord *slotshader = nullptr;
// newshader copies this into the record's standard flag, which later decides how much
// cleanupshader throws away.
bool loadingstdshaders = false;

int shaderdetail = registerintvar("shaderdetail", 0, 3, 3, &shaderdetail, nullptr, identpersist);
int nativeshaders = registerintvar("nativeshaders", 0, 1, 1, &nativeshaders, nullptr, 0);
int dbgshader = registerintvar("dbgshader", 0, 0, 1, &dbgshader, nullptr, 0);
// read-only: only the shader loader writes them, through their storage
int reservevpparams = registerintvar("reservevpparams", 1, 16, 0, &reservevpparams, nullptr, 0);
int maxvpenvparams = registerintvar("maxvpenvparams", 1, 0, 0, &maxvpenvparams, nullptr, 0);
int maxvplocalparams = registerintvar("maxvplocalparams", 1, 0, 0, &maxvplocalparams, nullptr, 0);
int maxfpenvparams = registerintvar("maxfpenvparams", 1, 0, 0, &maxfpenvparams, nullptr, 0);
int maxfplocalparams = registerintvar("maxfplocalparams", 1, 0, 0, &maxfplocalparams, nullptr, 0);

// the loading screen and the console bind the standard shaders through the GL state hooks
static void usedefault() { useshader(stockshaderdefault); }
static void usenotexture() { useshader(stockshadernotexture ? stockshadernotexture : stockshaderdefault); }
static struct shaderglhooks
{
    shaderglhooks()
    {
        glstatehook.usedefaultshader = usedefault;
        glstatehook.usenotextureshader = usenotexture;
    }
} shaderglhooked;

shaderrecord *lookupshaderrecord(const char *name) { return name ? shaders().find(name) : nullptr; }

// Follows a single link, which is enough because altshadercmd stores an alternative that
// findshader has already resolved.
shaderrecord *findshader(const char *name)
{
    shaderrecord *s = lookupshaderrecord(name);
    if(!s || !s->valid()) return nullptr;
    return s->alternative ? s->alternative : s;
}

void walkshaders(void (*visit)(shaderrecord &s, void *data), void *data)
{
    shaders().walk([&](const char *, shaderrecord &s) { visit(s, data); });
}

void makeshadercurrent(shaderrecord *s)
{
    if(!s || s == boundshader) return;
    if(s->isglsl()) useglslprogram(s->glslprogram);
    else
    {
        // A GLSL program in use overrides the assembly programs, so it must be unbound first.
        // Going the other way needs no such step.
        if(boundshader && boundshader->isglsl()) useglslprogram(0);
        bindasmprogram(GL_VERTEX_PROGRAM_ARB, s->vertexprogram);
        bindasmprogram(GL_FRAGMENT_PROGRAM_ARB, s->fragmentprogram);
    }
    boundshader = s;
}

void useshader(shaderrecord *s)
{
    if(!renderpath || !s) return;
    // fast[] holds the shader itself unless fastshader changed it. After a substitution
    // boundshader differs from s, so a repeated call comes through here again, and
    // makeshadercurrent returns at once.
    if(s != boundshader) makeshadercurrent(shaderdetail < shaderfastlevels && s->fast[shaderdetail] ? s->fast[shaderdetail] : s);
    applyshaderparams(boundshader, nullptr);
}

// the record of a name, made empty (the key copied once, shared with the record) when missing
static shaderrecord *recordof(const char *name)
{
    if(shaderrecord *s = shaders().find(name)) return s;
    char *key = duplicatetext(name);
    shaderrecord blank;
    shaderrecord *s = shaders().store(key, blank);
    // Name and key are the same memory, so it is freed once: by the table's destructor, or by
    // newshader after it removes the record.
    s->name = key;
    return s;
}

// a variant source "row , index" names the program of one of the base's variants; empty: the base's
static shaderrecord *donorof(shaderrecord *base, const char *source, bool &dropped)
{
    // dropped tells the caller that the text was a reference and not program source, so it must
    // not be kept as source.
    dropped = false;
    if(!base) return nullptr;
    if(!source || !source[0])
    {
        dropped = true;
        return base;
    }
    int row = 0, index = 0;
    char tail;
    // "2 , 1" picks row 2, index 1, and a lone "2" picks index 0. Program text that starts with no
    // number matches nothing and returns with dropped still false, so it stays a source.
    int n = sscanf(source, " %d , %d %c", &row, &index, &tail);
    if(n != 1 && n != 2)
    {
        if(sscanf(source, " %d %c", &row, &tail) != 1) return nullptr;
        index = 0;
    }
    dropped = true;
    // Only variants already appended to the base can be named, so a donor has to be created before
    // the variants that borrow from it.
    if(row < 0 || row >= shadervariantrows || index < 0 || index >= base->variants[row].count) return nullptr;
    return base->variants[row][index];
}

// Fills the record of that name in place, so pointers to it stay good across a redefinition. A
// base makes it a variant in the given row; without one the row is ignored and the pending
// parameters become its defaults.
shaderrecord *newshader(int type, const char *name, const char *vs, const char *ps, shaderrecord *base, int row)
{
    if(base && (row < 0 || row >= shadervariantrows))
    {
        consolemsg(linekinderror, "no variant row %d of shader %s", row, base->name);
        return nullptr;
    }
    shaderrecord *s = recordof(name);
    // The old sources go before the new ones are copied, so vs and ps must not point into this
    // record.
    delete[] s->vertexsource;
    delete[] s->fragmentsource;
    s->vertexsource = duplicatetext(vs ? vs : "");
    s->fragmentsource = duplicatetext(ps ? ps : "");
    s->type = type;
    s->vertexdonor = s->fragmentdonor = nullptr;
    s->base = base;
    s->alternative = nullptr;
    s->standard = loadingstdshaders;
    s->native = true;
    s->samplersbound = false;
    for(shaderrecord *&f : s->fast) f = s;
    for(growarray<shaderrecord *> &v : s->variants) v.clear();
    freeshaderparams(s->defaults);
    if(base)
    {
        bool dropped = false;
        shaderrecord *donor = donorof(base, vs, dropped);
        if(dropped)
        {
            delete[] s->vertexsource;
            s->vertexsource = nullptr;
            // The donor keeps owning the program; cleanupshader deletes a record's program only
            // where no donor is set.
            s->vertexdonor = donor;
        }
        donor = donorof(base, ps, dropped);
        if(dropped)
        {
            delete[] s->fragmentsource;
            s->fragmentsource = nullptr;
            s->fragmentdonor = donor;
        }
        copyshaderparams(s->defaults, base->defaults);
    }
    else copyshaderparams(s->defaults, pendingshaderparams);

    if(renderpath && !compileshaderrecord(s))
    {
        bool standard = s->standard;
        // A failed standard shader leaves the table altogether. Any other stays as an invalid
        // record, which a later definition of the same name fills again.
        cleanupshader(s, !standard);
        if(standard)
        {
            // The key is needed to find the entry and the record is gone after remove, so the
            // pointer is saved first and freed last.
            char *key = s->name;
            freeshaderparams(s->defaults);
            shaders().remove(key);
            delete[] key;
        }
        return nullptr;
    }
    // Reached only after a successful compile, or with renderpath 0, so a variant that failed
    // takes no index in its row.
    if(base) base->variants[row].append(s);
    return s;
}

// Without full, a shader that is not standard keeps its sources, defaults and variants, which is
// what recompileshaders needs to build it again.
void cleanupshader(shaderrecord *s, bool full)
{
    s->samplersbound = false;
    s->native = true;
    if(glfn.deleteprograms && !s->vertexdonor && s->vertexprogram) glfn.deleteprograms(1, &s->vertexprogram);
    if(glfn.deleteprograms && !s->fragmentdonor && s->fragmentprogram) glfn.deleteprograms(1, &s->fragmentprogram);
    if(glfn.deleteobject)
    {
        if(!s->vertexdonor && s->glslvertex) glfn.deleteobject(s->glslvertex);
        if(!s->fragmentdonor && s->glslfragment) glfn.deleteobject(s->glslfragment);
        if(s->glslprogram) glfn.deleteobject(s->glslprogram);
    }
    s->vertexprogram = s->fragmentprogram = 0;
    s->glslprogram = s->glslvertex = s->glslfragment = 0;
    dropglsluniforms(s);
    // A new program starts without these values. Clearing the record of what was uploaded keeps
    // old entries from passing for current ones.
    for(shaderparamentry &p : s->defaults) memset(p.uploaded, 0, sizeof(p.uploaded));
    if(boundshader == s) boundshader = nullptr;
    // Standard shaders are emptied either way: defineshader skips names that are still valid, so
    // otherwise the script could not define them again after a release.
    if(full || s->standard)
    {
        s->type = shaderinvalid;
        for(growarray<shaderrecord *> &v : s->variants) v.clear();
        delete[] s->vertexsource;
        delete[] s->fragmentsource;
        s->vertexsource = s->fragmentsource = nullptr;
        s->fragmentdonor = s->vertexdonor = nullptr;
        freeshaderparams(s->defaults);
        s->alternative = nullptr;
    }
}

// the parts of a source a shader needs that this driver may lack
static bool shadercanrun(int type, const char *ps)
{
    if((type & shaderglsl) && renderpath != 2) return false;
    // Each pair looks for the GLSL function name and for the texture target as assembly programs
    // write it.
    if(!glhascubemap && ps && (strstr(ps, "textureCube") || strstr(ps, "CUBE;"))) return false;
    if(!glhastexrect && ps && (strstr(ps, "texture2DRect") || strstr(ps, "RECT;"))) return false;
    return true;
}

static void shaderprogress(const char *name)
{
    fixedstring line;
    fixedformat(line, "shader %s", name);
    drawprogressbar(0, line.text, 0, nullptr, 0);
}

void defineshader(int type, const char *name, const char *vs, const char *ps)
{
    if(!name) return;
    // The first valid definition of a name wins; running a script twice does not recompile its
    // shaders.
    if(findshader(name)) return;
    if(!shadercanrun(type, ps))
    {
        clearpendingshaderparams();
        return;
    }
    if(renderpath) shaderprogress(name);
    // loadstdshaders enables both program targets only at its end, so definitions made while it
    // runs need them switched on here and off again.
    bool programbug = mesa_program_bug && loadingstdshaders && renderpath;
    if(programbug)
    {
        glfn.enable(GL_VERTEX_PROGRAM_ARB);
        glfn.enable(GL_FRAGMENT_PROGRAM_ARB);
    }
    shaderrecord *s = newshader(type, name, vs, ps, nullptr, 0);
    if(s && renderpath) genshadervariants(s, name, vs, ps);
    if(programbug)
    {
        glfn.disable(GL_VERTEX_PROGRAM_ARB);
        glfn.disable(GL_FRAGMENT_PROGRAM_ARB);
    }
    clearpendingshaderparams();
}

// Gives 0 when the driver has no such query function.
static int readlimit(GLenum target, GLenum name)
{
    GLint v = 0;
    if(glfn.getprogramiv) glfn.getprogramiv(target, name, &v);
    return v;
}

void loadstdshaders()
{
    if(renderpath)
    {
        // Read before the script runs, so the definitions in it can already see the limits.
        maxvpenvparams = readlimit(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB);
        maxvplocalparams = readlimit(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB);
        maxfpenvparams = readlimit(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB);
        maxfplocalparams = readlimit(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB);
    }
    loadingstdshaders = true;
    execfile("data/stdshader.cfg");
    loadingstdshaders = false;
    stockshaderdefault = findshader("default");
    stockshaderstdworld = findshader("stdworld");
    // Only these two are required. The others may stay null: useshader ignores a null shader, and
    // usenotexture falls back to the default one.
    if(!stockshaderdefault || !stockshaderstdworld) fatalerror("cannot find shader definitions");
    dummytexslot.shader = stockshaderstdworld;
    stockshaderrect = findshader("rect");
    stockshadernotexture = findshader("notexture");
    stockshadernocolor = findshader("nocolor");
    stockshaderfogged = findshader("fogged");
    stockshaderfoggednotex = findshader("foggednotexture");
    if(renderpath)
    {
        glfn.enable(GL_VERTEX_PROGRAM_ARB);
        glfn.enable(GL_FRAGMENT_PROGRAM_ARB);
        useshader(stockshaderdefault);
    }
}

void releaseshaders()
{
    releasepostprocess();
    stockshaderdefault = stockshadernotexture = stockshadernocolor = stockshaderfogged = stockshaderfoggednotex = nullptr;
    // Not a full cleanup, so shaders outside the standard set keep what recompiling needs.
    shaders().walk([](const char *, shaderrecord &s) { cleanupshader(&s, false); });
    boundshader = nullptr;
    if(renderpath)
    {
        if(glfn.bindprogram)
        {
            glfn.bindprogram(GL_VERTEX_PROGRAM_ARB, 0);
            glfn.bindprogram(GL_FRAGMENT_PROGRAM_ARB, 0);
        }
        glfn.disable(GL_VERTEX_PROGRAM_ARB);
        glfn.disable(GL_FRAGMENT_PROGRAM_ARB);
        if(renderpath == 2 && glfn.useprogramobject) glfn.useprogramobject(0);
    }
    // The programs and bindings these caches describe are gone; stale entries would make later
    // binds and uploads look unnecessary.
    resetglstatecache();
    invalidateallshaderenv();
    resettexunitstates();
}

void recompileshaders()
{
    bool persist = aliaspersist;
    // Off only while the standard script runs; the caller's value comes back afterwards.
    aliaspersist = false;
    loadstdshaders();
    aliaspersist = persist;
    if(!renderpath) return;
    growarray<shaderrecord *> plain;
    shaders().walk(
        [&](const char *, shaderrecord &s)
        {
            // Variants are left out here and compiled after their base below, since they may
            // borrow its programs. Standard shaders are fresh from the script.
            if(!s.standard && s.valid() && !s.base) plain.append(&s);
        });
    for(shaderrecord *s : plain)
    {
        shaderprogress(s->name);
        if(!compileshaderrecord(s))
        {
            // This also empties the variant rows, so no variant of a failed base is compiled.
            cleanupshader(s, true);
            continue;
        }
        for(growarray<shaderrecord *> &row : s->variants)
            for(shaderrecord *v : row)
            {
                // A donor earlier in these rows may just have failed and been made invalid. A
                // variant that is cleaned up keeps its place in the row, so the indexes of the
                // others do not shift.
                bool donorsok = (!v->vertexdonor || v->vertexdonor->valid()) && (!v->fragmentdonor || v->fragmentdonor->valid());
                if(!donorsok || !compileshaderrecord(v)) cleanupshader(v, true);
            }
    }
}

// ---- commands ----

static void shadercmd(int *type, char *name, char *vs, char *ps) { defineshader(*type, name, vs, ps); }
static int shaderreg = registercommand("shader", shadercmd, "isss");

static void setshadercmd(char *name)
{
    slotshader = findshader(name);
    // slotshader is null after a miss, but without renderpath that is not reported.
    if(!slotshader && renderpath) consolemsg(linekinderror, "no such shader: %s", name);
    clearpendingshaderparams();
}
static int setshaderreg = registercommand("setshader", setshadercmd, "s");

static void altshadercmd(char *name, char *altname)
{
    shaderrecord *alt = findshader(altname);
    if(!alt) return;
    shaderrecord *s = lookupshaderrecord(name);
    if(!s || !s->valid())
    {
        // a placeholder: findshader(name) yields the alternative
        if(!s) s = recordof(name);
        s->type = 0;
        for(shaderrecord *&f : s->fast) f = s;
        s->alternative = alt;
        return;
    }
    shaderrecord *current = s->alternative ? s->alternative : s;
    // Looks at the alternative already in place, if there is one, so of several altshader lines a
    // later one counts only while the choice so far is not native.
    if(nativeshaders && !current->native) s->alternative = alt;
}
static int altshaderreg = registercommand("altshader", altshadercmd, "ss");

static void fastshadercmd(char *name, char *fastname, int *detail)
{
    shaderrecord *s = lookupshaderrecord(name);
    if(!s || !s->valid() || s->alternative || *detail < 0) return;
    shaderrecord *fast = findshader(fastname);
    if(!fast) return;
    // Fills every level up to detail: with 1, shaderdetail 0 and 1 use the fast shader and higher
    // settings keep the original. Larger values are cut to the last level.
    int top = *detail < shaderfastlevels - 1 ? *detail : shaderfastlevels - 1;
    for(int i = 0; i <= top; i++) s->fast[i] = fast;
}
static int fastshaderreg = registercommand("fastshader", fastshadercmd, "ssi");

static void isshaderdefinedcmd(char *name)
{
    shaderrecord *s = lookupshaderrecord(name);
    setresultint(s && s->valid() ? 1 : 0);
}
static int isshaderdefinedreg = registercommand("isshaderdefined", isshaderdefinedcmd, "s");

static void isshadernativecmd(char *name)
{
    shaderrecord *s = lookupshaderrecord(name);
    // Judges the shader that would really be used, so a name with a native alternative counts as
    // native.
    shaderrecord *used = s && s->valid() ? findshader(name) : nullptr;
    setresultint(used && used->native ? 1 : 0);
}
static int isshadernativereg = registercommand("isshadernative", isshadernativecmd, "s");
