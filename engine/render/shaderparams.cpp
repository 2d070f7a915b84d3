/*
 * Compiles shader records and gets parameter values from the engine, texture slots and scripts to
 * the programs that read them. Setters write a value into envparams and either leave it for the
 * next applyshaderparams call or send it to boundshader at once. Assembly programs share GL's
 * environment parameters, so a slot's own state tells whether it needs an upload; GLSL uniforms
 * belong to one program, so each record remembers what it last uploaded. GLSL uploads go to the
 * program in use, so the record must be bound before its parameters are applied. Script commands
 * collect values in pendingshaderparams, from which they are copied into lists that own their
 * names.
 */
#include "engine/render/shaderparams.h"
#include <cstdio>
#include <cstring>
#include "common/fixedstring.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/texslot.h"

// The first index is the kind: 0 vertex, 1 pixel. It equals shaderparamvertex and
// shaderparampixel, and several functions below index with the kind directly.
envparamslot envparams[2][envslotsperkind];
// Set when a slot is left in state envchanged, so that applyshaderparams can skip the slot scan
// for assembly shaders when nothing was queued.
bool envparamsdirty = false;
// Entries own their name strings, so clearpendingshaderparams must run before the array is
// dropped.
growarray<shaderparamdef> pendingshaderparams;

// Declared after the arrays above, so its constructor finds them built and its destructor runs
// while pendingshaderparams still exists.
static struct envstart
{
    envstart() { invalidateallshaderenv(); }
    ~envstart()
    {
        clearpendingshaderparams();
        pendingshaderparams.release();
    }
} envstarted;

// ---- compilation ----

static const char *skipblanks(const char *s)
{
    while(*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') s++;
    return s;
}

// Returns whether the program is within native limits, not whether it compiled: a syntax error
// shows as id 0. Callers have to look at both results.
bool compileasmprogram(GLenum target, GLuint &id, const char *source, const char *kind, const char *name, bool msg,
                       bool nativerequired)
{
    id = 0;
    if(!glfn.genprograms) return false;
    glfn.genprograms(1, &id);
    glfn.bindprogram(target, id);
    glcache.vertexprogram = glcache.fragmentprogram = ~0u; // bound behind the cache's back
    // An assembly program must start with its "!!ARB" header, so blanks left by the script's
    // quoting are skipped. The length and the error position both count from the skipped start.
    source = skipblanks(source);
    GLsizei length = (GLsizei)strlen(source);
    glfn.programstring(target, GL_PROGRAM_FORMAT_ASCII_ARB, length, source);
    GLint errpos = -1;
    glfn.getintegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errpos);
    GLint native = 1;
    // Where the query is skipped, native keeps its initial 1 and the program counts as within
    // limits.
    if(!(target == GL_VERTEX_PROGRAM_ARB && apple_vp_bug)) glfn.getprogramiv(target, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &native);
    if(msg)
    {
        if(errpos < 0 && !native) consolemsg(linekinderror, "%s:%s EXCEEDED NATIVE LIMITS", kind, name);
        else if(errpos >= 0)
        {
            const char *err = (const char *)glfn.getstring(GL_PROGRAM_ERROR_STRING_ARB);
            consolemsg(linekinderror, "COMPILE ERROR (%s:%s) - %s", kind, name, err ? err : "");
            // An error at the very end leaves no text to show after the marker, so the program is
            // deleted here and the source is not printed.
            if(errpos >= length)
            {
                glfn.deleteprograms(1, &id);
                id = 0;
                return native != 0;
            }
            fwrite(source, 1, (size_t)errpos, stdout);
            fputs(" <<HERE>> ", stdout);
            fputs(source + errpos, stdout);
            fputc('\n', stdout);
            fflush(stdout);
        }
    }
    // With nativerequired a program that compiled but exceeds the limits is dropped too; without
    // it the program is kept and the caller learns of the excess from the result.
    if(errpos >= 0 || (!native && nativerequired))
    {
        glfn.deleteprograms(1, &id);
        id = 0;
    }
    return native != 0;
}

void showglslinfolog(GLhandleARB obj, const char *kind, const char *name)
{
    GLint length = 0;
    glfn.getobjectparameteriv(obj, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    // The length includes the terminating zero, so 1 means an empty log.
    if(length < 2) return;
    consolemsg(linekinderror, "GLSL ERROR (%s:%s)", kind, name);
    char *log = new char[length + 1];
    GLsizei got = 0;
    glfn.getinfolog(obj, length, &got, log);
    // got leaves out the terminator; the clamp keeps the write inside the length + 1 bytes.
    log[got < length ? got : length] = '\0';
    puts(log);
    fflush(stdout);
    delete[] log;
}

// Leaves obj at 0 on failure, which compileshaderrecord takes as the sign not to link.
void compileglslobject(GLenum type, GLhandleARB &obj, const char *source, const char *kind, const char *name, bool msg)
{
    source = skipblanks(source);
    obj = glfn.createshaderobject(type);
    glfn.shadersource(obj, 1, &source, nullptr);
    glfn.compileshader(obj);
    GLint ok = 0;
    glfn.getobjectparameteriv(obj, GL_OBJECT_COMPILE_STATUS_ARB, &ok);
    if(!ok)
    {
        if(msg) showglslinfolog(obj, kind, name);
        glfn.deleteobject(obj);
        obj = 0;
    }
}

// A variant without its own source copies the donor's handle, so the donor has to be compiled
// first. A missing or invalid donor yields 0 and the variant fails to compile.
static bool donorok(shaderrecord *d) { return d && d->valid(); }

// the uniform location of a parameter default: its own name, or "v"/"p" and its slot index
static void locateparam(shaderrecord *s, shaderparamentry &p)
{
    if(p.def.kind == shaderparamuniform)
    {
        p.def.location = p.def.name ? glfn.getuniformlocation(s->glslprogram, p.def.name) : -1;
        return;
    }
    // Parameters given by index go by a made-up name: pixel parameter 3 is looked up as "p3",
    // vertex parameter 3 as "v3".
    char name[32];
    snprintf(name, sizeof(name), "%s%d", p.def.kind == shaderparamvertex ? "v" : "p", p.def.index);
    p.def.location = glfn.getuniformlocation(s->glslprogram, name);
}

bool compileshaderrecord(shaderrecord *s)
{
    // Errors of generated variants stay quiet unless dbgshader is set.
    bool msg = dbgshader || !s->base;
    if(s->isglsl())
    {
        if(!glfn.createshaderobject) return false;
        if(s->vertexsource) compileglslobject(GL_VERTEX_SHADER_ARB, s->glslvertex, s->vertexsource, "VS", s->name, msg);
        else s->glslvertex = donorok(s->vertexdonor) ? s->vertexdonor->glslvertex : 0;
        if(s->fragmentsource) compileglslobject(GL_FRAGMENT_SHADER_ARB, s->glslfragment, s->fragmentsource, "PS", s->name, msg);
        else s->glslfragment = donorok(s->fragmentdonor) ? s->fragmentdonor->glslfragment : 0;
        if(s->glslvertex && s->glslfragment)
        {
            s->glslprogram = glfn.createprogramobject();
            glfn.attachobject(s->glslprogram, s->glslvertex);
            glfn.attachobject(s->glslprogram, s->glslfragment);
            // the generic attributes the model drawing feeds, at the numbers the assembly forms read
            if(glfn.bindattriblocation)
            {
                // Attribute numbers take effect at the next link, so these calls must stay ahead
                // of linkprogram.
                glfn.bindattriblocation(s->glslprogram, 1, "vtangent");
                glfn.bindattriblocation(s->glslprogram, 6, "vweights");
                glfn.bindattriblocation(s->glslprogram, 7, "vbones");
            }
            glfn.linkprogram(s->glslprogram);
            GLint linked = 0;
            glfn.getobjectparameteriv(s->glslprogram, GL_OBJECT_LINK_STATUS_ARB, &linked);
            if(linked)
            {
                // uniform1i writes to the program in use, so it is made current for the sampler
                // setup. Afterwards it is unbound, and the cached program is set to ~0u so that
                // the cache does not name a program that is no longer bound.
                glfn.useprogramobject(s->glslprogram);
                for(int i = 0; i < 8; i++)
                {
                    char name[8];
                    snprintf(name, sizeof(name), "tex%d", i);
                    GLint loc = glfn.getuniformlocation(s->glslprogram, name);
                    if(loc != -1) glfn.uniform1i(loc, i);
                }
                for(shaderparamentry &p : s->defaults) locateparam(s, p);
                glfn.useprogramobject(0);
                glcache.glslprogram = ~0u;
            }
            else
            {
                if(!s->base) showglslinfolog(s->glslprogram, "PROG", s->name);
                glfn.deleteobject(s->glslprogram);
                s->glslprogram = 0;
            }
        }
        return s->glslprogram != 0;
    }
    if(!glfn.genprograms) return false;
    if(s->vertexsource)
    {
        // The last argument asks for native limits from variants only. A base record over the
        // limits keeps its program and is just marked, which lets it still be used or replaced by
        // an alternative.
        if(!compileasmprogram(GL_VERTEX_PROGRAM_ARB, s->vertexprogram, s->vertexsource, "VS", s->name, msg, s->base != nullptr))
            s->native = false;
    }
    else s->vertexprogram = donorok(s->vertexdonor) ? s->vertexdonor->vertexprogram : 0;
    if(s->fragmentsource)
    {
        if(!compileasmprogram(GL_FRAGMENT_PROGRAM_ARB, s->fragmentprogram, s->fragmentsource, "PS", s->name, msg,
                              s->base != nullptr))
            s->native = false;
    }
    else s->fragmentprogram = donorok(s->fragmentdonor) ? s->fragmentdonor->fragmentprogram : 0;
    // A variant that exceeds the limits counts as failed, while a base record passes with both
    // programs present.
    return s->vertexprogram && s->fragmentprogram && (!s->base || s->native);
}

// ---- environment slots ----

void invalidateshaderenv(bool pixel, int first, int count)
{
    if(first < 0) first = 0;
    int last = first + count < envslotsperkind ? first + count : envslotsperkind;
    // Only the state changes; the value stays. A stale slot is not uploaded by the assembly scan
    // until it is set again, and then even an equal value counts as changed.
    for(int i = first; i < last; i++) envparams[pixel ? 1 : 0][i].state = envstale;
}

void invalidateallshaderenv()
{
    invalidateshaderenv(false, 0, envslotsperkind);
    invalidateshaderenv(true, 0, envslotsperkind);
}

int skinslotwrites = 0;

// skinslotwrites counts vertex writes from slot 10 up, even when the GL entry point is absent.
// Those from sendslotparam count as well, since they start at slot 16.
static void uploadenv(bool pixel, int index, const float *v)
{
    if(!pixel && index >= 10) skinslotwrites++;
    if(glfn.programenvparameter4fv)
        glfn.programenvparameter4fv(pixel ? GL_FRAGMENT_PROGRAM_ARB : GL_VERTEX_PROGRAM_ARB, index, v);
}

// Compares as numbers: 0 equals -0, and a NaN differs from itself and so is sent again each time.
// The bitwise path in setenvslot treats both cases the other way round.
static bool samefloats(const float *a, const float *b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3]; }

static void ensureslotmaps(shaderrecord *s);
static int addglslenvuniform(shaderrecord *s, bool pixel, int index, bool local);

// Grows with every set, changed or not, so comparing two slots' stamps tells which was set last.
static unsigned envstamp = 0;

// the entries of a shader's uniform table that feed the same uniform as entry n take its upload
static void shareupload(shaderrecord *s, int n)
{
    // GL holds one value per location, so the sibling entries must record it too. Say slots 2 and
    // 5 feed one uniform holding 0 and slot 5 uploads 1: if slot 2's entry still said 0, setting
    // slot 2 to 0 later would look already uploaded and be skipped.
    for(int i = 0; i < s->numuniforms; i++)
        if(i != n && s->uniforms[i].location == s->uniforms[n].location)
            memcpy(s->uniforms[i].uploaded, s->uniforms[n].uploaded, sizeof(s->uniforms[i].uploaded));
}
// whether a later-set slot feeds the same uniform as entry n
static bool supersededslot(shaderrecord *s, int n)
{
    // u must have a slot index of 0 or more, as it is used to find the stamp; applyshaderparams
    // skips local entries before calling.
    const glsluniform &u = s->uniforms[n];
    unsigned stamp = envparams[u.kind][u.index].stamp;
    for(int i = 0; i < s->numuniforms; i++)
    {
        const glsluniform &o = s->uniforms[i];
        if(i != n && o.index >= 0 && o.location == u.location && envparams[o.kind][o.index].stamp > stamp) return true;
    }
    return false;
}

// stores a value in a slot; true when it changed (state 2)
static envparamslot *setenvslot(const char *name, bool pixel, int index, const float *v, bool bitwise, bool local)
{
    // Null means the index is out of range and nothing was stored. Otherwise the slot is returned
    // even if its value did not change, because the bound GLSL program may still lack it.
    if(index < 0 || index >= envslotsperkind) return nullptr;
    envparamslot &e = envparams[pixel ? 1 : 0][index];
    // The pointer is kept, not a copy, so the name must outlive the slot's use; addglslenvuniform
    // reads it later.
    e.name = name;
    e.stamp = ++envstamp;
    bool differs = bitwise ? memcmp(e.value, v, sizeof(e.value)) != 0 : !samefloats(e.value, v);
    if(e.state == envstale || differs)
    {
        memcpy(e.value, v, sizeof(e.value));
        e.state = envchanged;
    }
    e.local = local;
    if(e.state == envchanged) envparamsdirty = true;
    return &e;
}

// uploads one slot to the bound shader at once
static void sendenvslot(envparamslot &e, bool pixel, int index)
{
    shaderrecord *s = boundshader;
    if(s && s->isglsl())
    {
        // The slot's state is left alone on the GLSL path: an envchanged value still has to reach
        // the assembly environment when such a shader is next applied.
        if(index >= envslotsglsl) return;
        ensureslotmaps(s);
        unsigned char *map = pixel ? s->pixelmap : s->vertexmap;
        // 255 asks for a lookup, 254 does not. After it, either marker fails the range test below
        // and nothing is sent.
        if(map[index] == 255) addglslenvuniform(s, pixel, index, e.local);
        int n = map[index];
        if(n < envslotsglsl && n < s->numuniforms)
        {
            glsluniform &u = s->uniforms[n];
            if(!samefloats(u.uploaded, e.value))
            {
                memcpy(u.uploaded, e.value, sizeof(u.uploaded));
                glfn.uniform4fv(u.location, 1, e.value);
                if(u.shared) shareupload(s, n);
            }
        }
        return;
    }
    // Also reached with no shader bound: assembly environment parameters belong to the GL target,
    // not to a program.
    if(e.state == envchanged)
    {
        uploadenv(pixel, index, e.value);
        e.state = envuploaded;
    }
}

// Only stores the value; it reaches GL when applyshaderparams next runs. The send functions below
// store and upload in one step.
void queueshaderenv(const char *name, bool pixel, int index, float x, float y, float z, float w)
{
    float v[4] = { x, y, z, w };
    setenvslot(name, pixel, index, v, false, false);
}
void queueshaderenvv(const char *name, bool pixel, int index, const float *v) { setenvslot(name, pixel, index, v, true, false); }

static void sendslot(const char *name, bool pixel, int index, const float *v, bool bitwise, bool local)
{
    if(envparamslot *e = setenvslot(name, pixel, index, v, bitwise, local)) sendenvslot(*e, pixel, index);
}
void sendshaderenv(const char *name, bool pixel, int index, float x, float y, float z, float w)
{
    float v[4] = { x, y, z, w };
    sendslot(name, pixel, index, v, false, false);
}
void sendshaderenvv(const char *name, bool pixel, int index, const float *v) { sendslot(name, pixel, index, v, true, false); }
// A local value is for the shader bound now: applyshaderparams passes local slots and entries by,
// so it has to be sent again after another shader is bound.
void sendshaderlocal(const char *name, bool pixel, int index, float x, float y, float z, float w)
{
    float v[4] = { x, y, z, w };
    sendslot(name, pixel, index, v, false, true);
}
void sendshaderlocalv(const char *name, bool pixel, int index, const float *v) { sendslot(name, pixel, index, v, true, true); }

// ---- GLSL uniform table ----

void dropglsluniforms(shaderrecord *s)
{
    // The entries' names belong to the setters' callers and are not freed. The slot maps go too,
    // since they hold entry numbers.
    delete[] s->uniforms;
    delete[] s->vertexmap;
    delete[] s->pixelmap;
    s->uniforms = nullptr;
    s->vertexmap = s->pixelmap = nullptr;
    s->numuniforms = s->maxuniforms = 0;
}

static void ensureslotmaps(shaderrecord *s)
{
    // Both maps are made and dropped together, so testing one covers both.
    if(s->vertexmap) return;
    s->vertexmap = new unsigned char[envslotsglsl];
    s->pixelmap = new unsigned char[envslotsglsl];
    memset(s->vertexmap, 255, envslotsglsl);
    memset(s->pixelmap, 255, envslotsglsl);
}

// Finds the uniform by the slot's name, then by its numbered form, and returns the entry number or
// the marker 254 or 255. The maps must exist already.
static int addglslenvuniform(shaderrecord *s, bool pixel, int index, bool local)
{
    envparamslot &e = envparams[pixel ? 1 : 0][index];
    unsigned char *map = pixel ? s->pixelmap : s->vertexmap;
    GLint loc = e.name ? glfn.getuniformlocation(s->glslprogram, e.name) : -1;
    if(loc != -1)
    {
        // The slot already leads to this uniform, so no second entry is added when the table is
        // filled again.
        if(map[index] < s->numuniforms && s->uniforms[map[index]].location == loc) return map[index];
    }
    else
    {
        char name[32];
        snprintf(name, sizeof(name), "%s%d", pixel ? "p" : "v", index);
        loc = glfn.getuniformlocation(s->glslprogram, name);
        if(loc == -1)
        {
            // An absent local uniform is marked 254 so that later sends skip the lookup. Other
            // slots stay at 255 and are looked up again at the next send, by whatever name the
            // slot then has.
            map[index] = local ? 254 : 255;
            return map[index];
        }
    }
    // a uniform the shader sets from its own parameters (a texture slot's glow colour) is theirs
    // alone: an environment slot that happens to share its name (the models' "glowscale") would
    // otherwise overwrite it whenever that slot's value changes, behind the parameters' upload check
    for(const shaderparamentry &p : s->defaults)
        if(p.def.location == loc)
        {
            map[index] = local ? 254 : 255;
            return map[index];
        }
    if(s->numuniforms >= s->maxuniforms)
    {
        // Grows by four entries. This comes before the reference below is taken, as the old array
        // is deleted.
        glsluniform *grown = new glsluniform[s->maxuniforms + 4];
        if(s->numuniforms) memcpy(grown, s->uniforms, sizeof(glsluniform) * s->numuniforms);
        delete[] s->uniforms;
        s->uniforms = grown;
        s->maxuniforms += 4;
    }
    glsluniform &u = s->uniforms[s->numuniforms];
    u.name = e.name;
    u.kind = pixel ? 1 : 0;
    // -1 keeps applyshaderparams and supersededslot from reading a slot for a local entry.
    u.index = local ? -1 : index;
    u.location = loc;
    memset(u.uploaded, 0, sizeof(u.uploaded));
    // one uniform fed by two slots of the same name ("camera" of the world and of models): whichever
    // was set last is uploaded
    u.shared = false;
    for(int i = 0; i < s->numuniforms; i++)
        if(s->uniforms[i].location == loc) u.shared = s->uniforms[i].shared = true;
    // A map byte cannot name entries from 254 up, as those values are markers. Such an entry is
    // still served by applyshaderparams, which walks the table itself.
    map[index] = (unsigned char)(s->numuniforms < 254 ? s->numuniforms : 254);
    return s->numuniforms++;
}

// GLSL samplers by name: the lightmap, environment and shadow maps, then the slot's layers in order
static void bindglslsamplers(shaderrecord *s, texslot *slot)
{
    if(slot)
    {
        // Units are handed out by counting, and a sampler the shader lacks still uses up its
        // number, so the texture binding has to count the same way. With normal lightmaps and an
        // environment map: lmcolor 1, lmdir 2, envmap 3, and the first further layer gets 4.
        int unit = 1;
        auto sampler = [&](const char *name, int u)
        {
            GLint loc = glfn.getuniformlocation(s->glslprogram, name);
            if(loc != -1) glfn.uniform1i(loc, u);
        };
        if(s->type & shadernormallm)
        {
            sampler("lmcolor", 1);
            sampler("lmdir", 2);
            unit = 3;
        }
        else
        {
            sampler("lightmap", 1);
            unit = 2;
        }
        if(s->type & shaderenvmapped) sampler("envmap", unit++);
        sampler("shadowmap", 7);
        int unspecified = 0;
        for(texslotlayer &l : slot->layers)
        {
            const char *name = nullptr;
            char stex[16];
            switch(l.kind)
            {
                case texlayerprimary: sampler("diffusemap", 0); continue;
                case texlayerunknown:
                    snprintf(stex, sizeof(stex), "stex%d", unspecified++);
                    name = stex;
                    break;
                case texlayerdecal: name = "decal"; break;
                case texlayernormal: name = "normalmap"; break;
                case texlayerglow: name = "glowmap"; break;
                case texlayerspecular:
                    // A layer combined into another has no texture of its own here and must not
                    // advance the unit.
                    if(l.combinedinto >= 0) continue;
                    name = "specmap";
                    break;
                case texlayerdepth:
                    if(l.combinedinto >= 0) continue;
                    name = "depthmap";
                    break;
                default: continue;
            }
            sampler(name, unit++);
        }
    }
    ensureslotmaps(s);
    for(int pixel = 0; pixel < 2; pixel++)
        for(int i = 0; i < envslotsglsl; i++)
        {
            envparamslot &e = envparams[pixel][i];
            // Local slots are left out; their entries are added when sendenvslot first meets them.
            if(e.name && !e.local) addglslenvuniform(s, pixel != 0, i, false);
        }
}

void applyshaderparams(shaderrecord *s, texslot *slot)
{
    if(!s) return;
    if(s->isglsl())
    {
        // Done once until samplersbound is cleared, so the units follow the slot passed in that
        // first call.
        if(!s->samplersbound) bindglslsamplers(s, slot);
        for(int i = 0; i < s->numuniforms; i++)
        {
            glsluniform &u = s->uniforms[i];
            if(u.index < 0) continue;
            // Without this, two slots with different values would overwrite each other in table
            // order instead of the last one set winning.
            if(u.shared && supersededslot(s, i)) continue;
            envparamslot &e = envparams[u.kind][u.index];
            if(samefloats(u.uploaded, e.value)) continue;
            memcpy(u.uploaded, e.value, sizeof(u.uploaded));
            glfn.uniform4fv(u.location, 1, e.value);
            if(u.shared) shareupload(s, i);
        }
    }
    else if(envparamsdirty)
    {
        for(int pixel = 0; pixel < 2; pixel++)
            for(int i = 0; i < envslotsglsl; i++)
            {
                envparamslot &e = envparams[pixel][i];
                // Stale slots are passed over along with uploaded ones; their values may be out of
                // date.
                if(e.local || e.state != envchanged) continue;
                uploadenv(pixel != 0, i, e.value);
                e.state = envuploaded;
            }
        envparamsdirty = false;
    }
    s->samplersbound = true;
}

// an assembly texture-slot parameter: environment slot 16 + index, kept local
static void sendslotparam(bool pixel, int index, const float *v)
{
    // Parameters 0 to 7 land in slots 16 to 23, above the range applyshaderparams scans, so pixel
    // parameter 2 is slot 18.
    int slot = 16 + index;
    if(index < 0 || slot >= envslotsperkind) return;
    envparamslot &e = envparams[pixel ? 1 : 0][slot];
    bool differs = !samefloats(e.value, v);
    // A stale slot is sent even when the value matches, since GL may no longer hold it.
    if(differs || e.state != envuploaded)
    {
        if(differs) memcpy(e.value, v, sizeof(e.value));
        uploadenv(pixel, slot, e.value);
    }
    e.local = true;
    e.state = envuploaded;
}

// Sends the texture slot's overrides first and then the defaults not overridden, so no parameter
// is uploaded twice for one slot. Defaults are compared too, which undoes the overrides left by
// the slot drawn before.
void applyslotshaderparams(shaderrecord *s, texslot *slot)
{
    if(!s) return;
    // overridden defaults (GLSL: by number, bit per default) or slot indices (assembly: per kind)
    unsigned int overridden[2] = { 0, 0 };
    unsigned long long glsldone = 0;
    bool glsl = s->isglsl();
    if(slot)
        for(shaderparamdef &o : slot->params)
        {
            if(glsl)
            {
                // For GLSL the override's index is the number of a default in this record, not an
                // environment slot.
                if(o.index < 0 || o.index >= s->defaults.count) continue;
                shaderparamentry &d = s->defaults[o.index];
                if(!samefloats(d.uploaded, o.value))
                {
                    // Recording the override here is what makes a later slot without it see a
                    // difference and put the default back.
                    memcpy(d.uploaded, o.value, sizeof(d.uploaded));
                    if(d.def.location != -1) glfn.uniform4fv(d.def.location, 1, o.value);
                }
                if(o.index < 64) glsldone |= 1ull << o.index;
            }
            else
            {
                // overridden has room for the vertex and pixel kinds only, so uniform parameters
                // must be rejected before the kind is used as an index.
                if(o.kind == shaderparamuniform || o.index < 0 || o.index >= 8) continue;
                sendslotparam(o.kind == shaderparampixel, o.index, o.value);
                overridden[o.kind] |= 1u << o.index;
            }
        }
    for(int i = 0; i < s->defaults.count; i++)
    {
        shaderparamentry &d = s->defaults[i];
        if(glsl)
        {
            if(i < 64 && (glsldone >> i) & 1) continue;
            if(samefloats(d.uploaded, d.def.value)) continue;
            memcpy(d.uploaded, d.def.value, sizeof(d.uploaded));
            if(d.def.location != -1) glfn.uniform4fv(d.def.location, 1, d.def.value);
        }
        else
        {
            if(d.def.kind == shaderparamuniform || d.def.index < 0 || d.def.index >= 8) continue;
            if((overridden[d.def.kind] >> d.def.index) & 1) continue;
            envparamslot &e = envparams[d.def.kind][16 + d.def.index];
            // All three tests are needed: the slot may be stale, set through the general setters,
            // or hold another shader's value.
            if(e.state == envuploaded && e.local && samefloats(e.value, d.def.value)) continue;
            sendslotparam(d.def.kind == shaderparampixel, d.def.index, d.def.value);
        }
    }
}

// ---- parameter lists ----

void clearpendingshaderparams()
{
    for(shaderparamdef &p : pendingshaderparams) delete[] p.name;
    pendingshaderparams.clear();
}

void addshaderparam(const char *name, int kind, int index, float x, float y, float z, float w)
{
    // A named parameter needs no index, and the uniform command passes -1; an unnamed one has
    // nothing but its index to go by.
    if(!name && (index < 0 || index > 7))
    {
        consolemsg(linekinderror, "shader param index must be 0..%d\n", 7);
        return;
    }
    float v[4] = { x, y, z, w };
    for(shaderparamdef &p : pendingshaderparams)
    {
        if(p.kind != kind) continue;
        // Within a kind, named entries match by name and unnamed ones by index. Setting pixel
        // parameter 2 twice leaves one entry with the second value.
        if(name ? p.name && !strcmp(p.name, name) : !p.name && p.index == index)
        {
            memcpy(p.value, v, sizeof(v));
            return;
        }
    }
    shaderparamdef &p = pendingshaderparams.add();
    p.name = name ? duplicatetext(name) : nullptr;
    p.kind = kind;
    p.index = index;
    // Unknown until locateparam asks the linked program.
    p.location = -1;
    memcpy(p.value, v, sizeof(v));
}

void copyshaderparams(growarray<shaderparamentry> &to, const growarray<shaderparamdef> &from)
{
    for(const shaderparamdef &p : from)
    {
        shaderparamentry &e = to.add();
        e.def = p;
        // The struct copy above shares the source's name pointer; replacing it with a copy lets
        // each list free its own.
        e.def.name = p.name ? duplicatetext(p.name) : nullptr;
        // GL sets the uniforms of a newly linked program to zero, so a zero default needs no
        // upload.
        memset(e.uploaded, 0, sizeof(e.uploaded));
    }
}

void copyshaderparams(growarray<shaderparamentry> &to, const growarray<shaderparamentry> &from)
{
    for(const shaderparamentry &p : from)
    {
        shaderparamentry &e = to.add();
        e.def = p.def;
        e.def.name = p.def.name ? duplicatetext(p.def.name) : nullptr;
        // The source's uploaded values describe another record's program and must not be carried
        // over.
        memset(e.uploaded, 0, sizeof(e.uploaded));
    }
}

void freeshaderparams(growarray<shaderparamentry> &list)
{
    // Names are freed first, because clearing the list does not release them.
    for(shaderparamentry &p : list) delete[] p.def.name;
    list.clear();
}

void freeshaderparams(growarray<shaderparamdef> &list)
{
    for(shaderparamdef &p : list) delete[] p.name;
    list.clear();
}

static void setvertexparamcmd(int *index, float *x, float *y, float *z, float *w)
{
    addshaderparam(nullptr, shaderparamvertex, *index, *x, *y, *z, *w);
}
static void setpixelparamcmd(int *index, float *x, float *y, float *z, float *w)
{
    addshaderparam(nullptr, shaderparampixel, *index, *x, *y, *z, *w);
}
static void setuniformparamcmd(char *name, float *x, float *y, float *z, float *w)
{
    // The name is copied by addshaderparam, so the command's argument string need not outlive the
    // call.
    addshaderparam(name, shaderparamuniform, -1, *x, *y, *z, *w);
}
// Registration runs at static initialisation. The format string must match the handler's arguments
// in order: i for int, f for float, s for text.
static int setvertexparamreg = registercommand("setvertexparam", setvertexparamcmd, "iffff");
static int setpixelparamreg = registercommand("setpixelparam", setpixelparamcmd, "iffff");
static int setuniformparamreg = registercommand("setuniformparam", setuniformparamcmd, "sffff");
