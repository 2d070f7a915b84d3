/*
 * Asks the driver what it supports, records the answers in global flags and a table of entry
 * points, and turns them into workaround switches, default settings and a render path.
 * probeglextensions has to run first, with a GL context current, because initglstate sets the
 * starting GL state and calls chooserenderpath, which reads the flags. Driver queries in the probe
 * go through the glprobe table, so replacing its functions feeds the same decisions from another
 * source. Settings owned here are written directly through their storage, while many belonging to
 * other parts are set by name with assignintvar. initglstate ends in a hook through which another
 * part sets up its texture units.
 */
#include "engine/render/glcaps.h"
#include <cstdlib>
#include <cstring>
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/render/shader.h"
#include "engine/render/shadervariants.h"
#include "engine/render/texture.h"
#include "engine/client/videosettings.h"

// The probe clears and decides each of these again except glhasstencil, which it leaves alone
// because the video mode sets it.
bool glhascombine = false, glhascombine3 = false, glhascombine4 = false, glhasdot3 = false, glhasmultitex = false,
     glhasvbo = false, glhasdrawrange = false, glhasmultidraw = false, glhasfloattex = false, glhasfloatbuffer = false,
     glhasfbo = false, glhasocclusion = false, glhasvertprograms = false, glhasfragprograms = false, glhasglsl = false,
     glhasvp2option = false, glhasvp3 = false, glhasprogparams = false, glhastexrect = false, glhasdepthstencil = false,
     glhasblendminmax = false, glhascubemap = false, glhasnpot = false, glhass3tc = false, glhasaniso = false,
     glhasgenmipmap = false, glhasstencil = false;
glentrypoints glfn;
int extravertcount = 0;

// Does nothing, so that initglstate can call setuptmus without a null test even when no other part
// has filled the slot.
static void nohook() {}
static constexpr glstatehooks glstatehookdefaults = { nohook, nohook, nohook };
glstatehooks glstatehook = glstatehookdefaults;
// The variable exists for its initialiser: wiretable runs during static initialisation and is
// given the table, its defaults and the names of its three slots.
static int glstatehookwired = wiretable("glstatehook", &glstatehook, &glstatehookdefaults, sizeof(glstatehook), glstatehookwiring,
                                        { WIRINGSLOT(glstatehooks, setuptmus), WIRINGSLOT(glstatehooks, usedefaultshader),
                                          WIRINGSLOT(glstatehooks, usenotextureshader) });

// read-only switches: only the probe writes them, through their storage
#define READONLYVAR(name, value) int name = registerreadonlyintvar(#name, value, &name)
// The bounds are passed reversed, minimum 1 and maximum 0, so no value lies within the range.
// Compare SWITCHVAR, which passes a real lo..hi pair. C++ code can still assign the variable
// directly, which is how the probe and chooserenderpath change it.
static int registerreadonlyintvar(const char *name, int value, int *storage)
{
    return registerintvar(name, 1, value, 0, storage, nullptr, 0);
}
// Taking the variable's address inside its own initialiser is valid because static storage already
// exists by then. The value that registerintvar returns becomes the starting value, so it need not
// be written separately.
#define SWITCHVAR(name, lo, def, hi, flags) int name = registerintvar(#name, lo, def, hi, &name, nullptr, flags)

READONLYVAR(renderpath, 0);
// Unlike the other workaround switches below it, this one carries identpersist. The probe does not
// set it either, so its value comes from the default or from the script side.
SWITCHVAR(ati_skybox_bug, 0, 0, 1, identpersist);
// The probe raises workaround switches such as this one by plain assignment to 1, without going
// through the script system. It has no matching assignment to 0.
SWITCHVAR(ati_texgen_bug, 0, 0, 1, 0);
SWITCHVAR(ati_oq_bug, 0, 0, 1, 0);
SWITCHVAR(ati_minmax_bug, 0, 0, 1, 0);
SWITCHVAR(ati_dph_bug, 0, 0, 1, 0);
SWITCHVAR(nvidia_texgen_bug, 0, 0, 1, 0);
SWITCHVAR(nvidia_scissor_bug, 0, 0, 1, 0);
SWITCHVAR(apple_glsldepth_bug, 0, 0, 1, 0);
SWITCHVAR(apple_ff_bug, 0, 0, 1, 0);
SWITCHVAR(apple_vp_bug, 0, 0, 1, 0);
SWITCHVAR(intel_quadric_bug, 0, 0, 1, 0);
SWITCHVAR(mesa_program_bug, 0, 0, 1, 0);
READONLYVAR(avoidshaders, 0);
READONLYVAR(minimizetcusage, 0);
READONLYVAR(emulatefog, 0);
READONLYVAR(usevp2, 0);
READONLYVAR(usevp3, 0);
READONLYVAR(usetexrect, 0);
// These three start enabled. The probe turns rtsharefb off on NVIDIA and leaves the other two as
// they are.
SWITCHVAR(rtscissor, 0, 1, 1, 0);
SWITCHVAR(blurtile, 0, 1, 1, 0);
SWITCHVAR(rtsharefb, 0, 1, 1, 0);

// mouse settings registered at GL start-up (the view settings are the camera's)
SWITCHVAR(zoomsens, 1, 1, 10000, identpersist);
SWITCHVAR(zoomautosens, 0, 1, 1, identpersist);
SWITCHVAR(sensitivity, 0, 3, 10000, identpersist);
SWITCHVAR(sensitivityscale, 1, 1, 10000, identpersist);
SWITCHVAR(invmouse, 0, 0, 1, identpersist);

static const char *glstring(GLenum name) { return (const char *)glGetString(name); }
static int glinteger(GLenum name)
{
    // Starting from 0 gives a defined answer when the query writes nothing, for example when GL
    // rejects the name.
    GLint v = 0;
    if(name == GL_QUERY_COUNTER_BITS_ARB)
    {
        // Counter bits are not a glGetIntegerv value and need the occlusion query extension's own
        // call. That pointer must already have been fetched; while it is null the answer is 0,
        // which the probe reads as no usable queries.
        if(glfn.getqueryiv) glfn.getqueryiv(GL_SAMPLES_PASSED_ARB, GL_QUERY_COUNTER_BITS_ARB, &v);
    }
    else glGetIntegerv(name, &v);
    return v;
}
static float glfloat(GLenum name)
{
    GLfloat v = 0;
    glGetFloatv(name, &v);
    return v;
}
static void *glproc(const char *name) { return SDL_GL_GetProcAddress(name); }
static bool glslloopprobe();
glprobesource glprobe = { glstring, glinteger, glfloat, glproc, glslloopprobe };

static const char *glextensionstext()
{
    // glGetString can return null, for example without a current context. An empty text then makes
    // each extension lookup fail normally instead of passing null to strstr.
    const char *e = glprobe.string(GL_EXTENSIONS);
    return e ? e : "";
}

// Searches for the name as a substring, then accepts a hit only if it is bounded by spaces or the
// ends of the text. Looking for GL_EXT_texture in "GL_EXT_texture3D GL_EXT_texture" first hits the
// longer name, where the next character is '3', so the search moves on and accepts the second one.
// Without the boundary test, a longer name would be taken for a shorter one.
bool hasglextension(const char *name)
{
    size_t len = strlen(name);
    // strstr finds an empty name at the current position, and the loop would then advance by zero
    // characters and could spin forever.
    if(!len) return false;
    const char *exts = glextensionstext();
    // Skipping the whole length after a rejected hit cannot miss a real token: one starting inside
    // the hit would need a space within the name, and extension names contain none.
    for(const char *p = exts; (p = strstr(p, name)); p += len)
    {
        bool startok = p == exts || p[-1] == ' ';
        bool endok = p[len] == '\0' || p[len] == ' ';
        if(startok && endok) return true;
    }
    return false;
}

// the script's question is looser than the probe's: any part of the extension string counts
static void glextcmd(char *name) { setresultint(name && strstr(glextensionstext(), name) ? 1 : 0); }
static int glextreg = registercommand("glext", glextcmd, "s");

// T is deduced from the slot, so the untyped address is cast to exactly the function type declared
// in glentrypoints. The name string is not checked against that type: a mismatched pair still
// compiles and fails only when called.
template <class T> static void fetchentry(T &slot, const char *name) { slot = (T)glprobe.procaddress(name); }

// drivers that cannot run loops bounded by a uniform get no GLSL path
static bool glslloopprobe()
{
    // glprobe.glsltest() is called after the shader entry points are fetched. Running this test
    // earlier would find null pointers here and report no GLSL.
    if(!glfn.createshaderobject || !glfn.createprogramobject) return false;
    // The loop bound N is a uniform, so its value is unknown when the shader is compiled and the
    // compiler cannot simply unroll the loop a fixed number of times. The result feeds
    // gl_FragColor, which keeps the loop from being dropped as dead code.
    static const char *source = "uniform int N;\n"
                                "uniform vec4 delta;\n"
                                "void main(void) {\n"
                                "   vec4 colour = vec4(0.0, 0.0, 0.0, 0.0);\n"
                                "   for(int i = 0; i < N; i++) colour += delta;\n"
                                "   gl_FragColor = colour;\n"
                                "}\n";
    GLhandleARB shader = glfn.createshaderobject(GL_FRAGMENT_SHADER_ARB);
    if(!shader) return false;
    glfn.shadersource(shader, 1, &source, nullptr);
    glfn.compileshader(shader);
    // The status is preset to failure, so a query that writes nothing counts as a failed compile.
    GLint ok = 0;
    glfn.getobjectparameteriv(shader, GL_OBJECT_COMPILE_STATUS_ARB, &ok);
    if(!ok)
    {
        glfn.deleteobject(shader);
        return false;
    }
    GLhandleARB program = glfn.createprogramobject();
    bool linked = false;
    if(program)
    {
        glfn.attachobject(program, shader);
        glfn.linkprogram(program);
        glfn.getobjectparameteriv(program, GL_OBJECT_LINK_STATUS_ARB, &ok);
        // The result is copied before the program is deleted, since the status cannot be asked for
        // afterwards. Deleting the program also detaches the shader, so the deletion further down
        // can really free it.
        linked = ok != 0;
        glfn.deleteobject(program);
    }
    glfn.deleteobject(shader);
    return linked;
}

// A null text counts as not containing the part, so driver strings can be passed in directly.
static bool contains(const char *text, const char *part) { return text && strstr(text, part) != nullptr; }

// the first number in the renderer string lies in lo..hi
static bool renderernumberin(const char *renderer, int lo, int hi)
{
    for(const char *p = renderer; *p; p++)
        if(*p >= '0' && *p <= '9')
        {
            // atoi stops at the first non-digit, and the function returns after this first number
            // whatever it is. "GeForce4 MX 440" is therefore judged by 4 and not by 440. A string
            // without digits gives false.
            int n = atoi(p);
            return n >= lo && n <= hi;
        }
    return false;
}

// The order matters throughout: the vendor branches read glhasfloattex and glhasocclusion, and
// later tests read the vendor flags, glhasfbo and the program flags. A block moved above the ones
// it depends on would see the cleared values.
void probeglextensions()
{
    // every flag and entry point is decided afresh
    glhascombine = glhascombine3 = glhascombine4 = glhasdot3 = glhasmultitex = glhasvbo = glhasdrawrange = glhasmultidraw =
        glhasfloattex = glhasfloatbuffer = glhasfbo = glhasocclusion = glhasvertprograms = glhasfragprograms = glhasglsl =
            glhasvp2option = glhasvp3 = glhasprogparams = glhastexrect = glhasdepthstencil = glhasblendminmax = glhascubemap =
                glhasnpot = glhass3tc = glhasaniso = glhasgenmipmap = false;
    // Value initialisation makes the extension slots null again and gives the core slots, such as
    // enable and bindtexture, their real GL functions from the member initialisers. Zeroing the
    // struct with memset would lose those.
    glfn = glentrypoints();
    const char *vendor = glprobe.string(GL_VENDOR);
    const char *renderer = glprobe.string(GL_RENDERER);
    const char *version = glprobe.string(GL_VERSION);
    // The strings are printed with %s below, and renderernumberin walks the renderer text without
    // a null test, so null must be replaced first.
    if(!vendor) vendor = "";
    if(!renderer) renderer = "";
    if(!version) version = "";
    consolemsg(linekindstartup, "Renderer: %s (%s)", renderer, vendor);
    consolemsg(linekindstartup, "Driver: %s", version);

    // At most one of the three flags is true, with ATI tested first. The match is case sensitive,
    // which matters: "NVIDIA Corporation" does not match "ATI", though an all-capitals
    // "CORPORATION" would.
    bool ati = contains(vendor, "ATI"), nvidia = !ati && contains(vendor, "NVIDIA"),
         intel = !ati && !nvidia && contains(vendor, "Intel");
    // Kept apart from lowend, which includes it, because it alone selects mesa_program_bug once
    // assembly programs are found.
    bool tungsten = contains(vendor, "Tungsten");
    bool lowend = !ati && !nvidia && !intel &&
                  (tungsten || contains(vendor, "Mesa") || contains(vendor, "Microsoft") || contains(vendor, "S3 Graphics"));

    // The three finer combine flags are looked up only inside this block, so any of them being
    // true implies glhascombine.
    if(hasglextension("GL_EXT_texture_env_combine") || hasglextension("GL_ARB_texture_env_combine"))
    {
        glhascombine = true;
        glhascombine3 = hasglextension("GL_ATI_texture_env_combine3");
        glhascombine4 = hasglextension("GL_NV_texture_env_combine4");
        glhasdot3 = hasglextension("GL_EXT_texture_env_dot3") || hasglextension("GL_ARB_texture_env_dot3");
    }
    else consolemsg(linekindwarning, "WARNING: No texture_env_combine extension! (your video card is WAY too old)");

    if(hasglextension("GL_ARB_multitexture"))
    {
        glhasmultitex = true;
        fetchentry(glfn.activetexture, "glActiveTextureARB");
        fetchentry(glfn.clientactivetexture, "glClientActiveTextureARB");
        fetchentry(glfn.multitexcoord2f, "glMultiTexCoord2fARB");
        fetchentry(glfn.multitexcoord3f, "glMultiTexCoord3fARB");
    }
    else consolemsg(linekindwarning, "WARNING: No multitexture extension!");

    if(hasglextension("GL_ARB_vertex_buffer_object"))
    {
        glhasvbo = true;
        fetchentry(glfn.genbuffers, "glGenBuffersARB");
        fetchentry(glfn.bindbuffer, "glBindBufferARB");
        fetchentry(glfn.bufferdata, "glBufferDataARB");
        fetchentry(glfn.buffersubdata, "glBufferSubDataARB");
        fetchentry(glfn.deletebuffers, "glDeleteBuffersARB");
        fetchentry(glfn.getbuffersubdata, "glGetBufferSubDataARB");
    }
    else consolemsg(linekindwarning, "WARNING: No vertex_buffer_object extension! (geometry heavy maps will be SLOW)");

    if(hasglextension("GL_EXT_draw_range_elements"))
    {
        glhasdrawrange = true;
        fetchentry(glfn.drawrangeelements, "glDrawRangeElementsEXT");
    }
    if(hasglextension("GL_EXT_multi_draw_arrays"))
    {
        glhasmultidraw = true;
        fetchentry(glfn.multidrawarrays, "glMultiDrawArraysEXT");
        fetchentry(glfn.multidrawelements, "glMultiDrawElementsEXT");
    }
    glhasfloattex = hasglextension("GL_ARB_texture_float") || hasglextension("GL_ATI_texture_float");
    glhasfloatbuffer = hasglextension("GL_NV_float_buffer");

    if(hasglextension("GL_EXT_framebuffer_object"))
    {
        glhasfbo = true;
        fetchentry(glfn.bindrenderbuffer, "glBindRenderbufferEXT");
        fetchentry(glfn.deleterenderbuffers, "glDeleteRenderbuffersEXT");
        fetchentry(glfn.genrenderbuffers, "glGenRenderbuffersEXT");
        fetchentry(glfn.renderbufferstorage, "glRenderbufferStorageEXT");
        fetchentry(glfn.checkframebufferstatus, "glCheckFramebufferStatusEXT");
        fetchentry(glfn.bindframebuffer, "glBindFramebufferEXT");
        fetchentry(glfn.deleteframebuffers, "glDeleteFramebuffersEXT");
        fetchentry(glfn.genframebuffers, "glGenFramebuffersEXT");
        fetchentry(glfn.framebuffertexture2d, "glFramebufferTexture2DEXT");
        fetchentry(glfn.framebufferrenderbuffer, "glFramebufferRenderbufferEXT");
        fetchentry(glfn.generatemipmap, "glGenerateMipmapEXT");
    }
    else consolemsg(linekindwarning, "WARNING: No framebuffer object support. (reflective water may be slow)");

    // The extension's presence is not enough: a driver may offer the calls yet report a counter of
    // zero bits, which can count no samples. Both cases end in the same fallback settings below.
    bool hasqueries = false;
    if(hasglextension("GL_ARB_occlusion_query"))
    {
        fetchentry(glfn.genqueries, "glGenQueriesARB");
        fetchentry(glfn.deletequeries, "glDeleteQueriesARB");
        fetchentry(glfn.beginquery, "glBeginQueryARB");
        fetchentry(glfn.endquery, "glEndQueryARB");
        fetchentry(glfn.getqueryiv, "glGetQueryivARB");
        fetchentry(glfn.getqueryobjectiv, "glGetQueryObjectivARB");
        fetchentry(glfn.getqueryobjectuiv, "glGetQueryObjectuivARB");
        // getqueryiv has to be fetched before this, because the default integer probe calls it
        // through glfn.
        hasqueries = glprobe.integer(GL_QUERY_COUNTER_BITS_ARB) > 0;
    }
    if(hasqueries)
    {
        glhasocclusion = true;
        if(ati_oq_bug)
            consolemsg(linekindwarning,
                       "WARNING: Using ATI occlusion query bug workaround. (use \"/ati_oq_bug 0\" to disable if unnecessary)");
    }
    else
    {
        consolemsg(linekindwarning, "WARNING: No occlusion query support! (large maps may be SLOW)");
        assignintvar("zpass", 0, false);
        assignintvar("vacubesize", 64, false);
        assignintvar("waterreflect", 0, false);
    }
    // a software rasterizer hides a fragment behind the depth buffer for about what it costs to
    // shade it, so a depth-only pass first doubles the frame's raster work and saves nothing: the
    // occlusion queries go around the colour pass's chunks instead. Near chunks are queried too: a
    // query around a chunk that is drawn anyway costs nothing there, while a near chunk behind a wall
    // drawn unqueried costs all its fragments
    if(contains(renderer, "llvmpipe") || contains(renderer, "softpipe"))
    {
        assignintvar("zpass", 0, false);
        assignintvar("oqdist", 0, false);
    }

    // The branches exclude each other, and a vendor matching none of them keeps the existing
    // defaults. Script settings assigned here overwrite whatever value they held before the probe.
    if(ati)
    {
        ati_texgen_bug = 1;
        minimizetcusage = 1;
        emulatefog = 1;
        assignintvar("floatvtx", 1, false);
        reservedynlighttc = 2; // read-only settings: written through their storage
        reserveshadowmaptc = 3;
        if(glhasfloattex) assignintvar("depthfxprecision", 1, false);
    }
    else if(nvidia)
    {
        nvidia_texgen_bug = 1;
        // Written directly, so it replaces the default of 1 registered above.
        rtsharefb = 0;
        reservevpparams = 10;
        if(!hasglextension("GL_EXT_gpu_shader4")) assignintvar("filltjoints", 0, false);
        // Excludes GeForce renderers whose first number is 6000 to 6599. "GeForce 6200" gives 6200
        // and is left out, while "GeForce 6600" lies just above the range and gets fpdepthfx. A
        // renderer string without "GeForce" passes whatever its number.
        if(glhasfloattex && !(contains(renderer, "GeForce") && renderernumberin(renderer, 6000, 6599)))
            assignintvar("fpdepthfx", 1, false);
    }
    else if(intel || lowend)
    {
        if(intel) intel_quadric_bug = 1;
        // This affects just the automatic choice: chooserenderpath ignores it when shaders is 1.
        // It has to be set before initglstate runs.
        avoidshaders = 1;
        assignintvar("maxtexsize", 256, false);
        reservevpparams = 20;
        assignintvar("batchlightmaps", 0, false);
        // Relies on the occlusion query block above having already settled glhasocclusion.
        if(!glhasocclusion) assignintvar("waterrefract", 0, false);
        if(!intel) assignintvar("floatvtx", 1, false);
    }
    // Applies to each vendor, including the low-end branch, as long as either float texture
    // extension was found.
    if(glhasfloattex)
    {
        assignintvar("shadowmap", 1, false);
        assignintvar("smoothshadowmappeel", 1, false);
    }

    // Vertex and fragment programs are accepted only as a pair, so one without the other leaves
    // both flags false. The GLSL extensions are looked up inside this block, which means glhasglsl
    // also implies both program flags.
    if(hasglextension("GL_ARB_vertex_program") && hasglextension("GL_ARB_fragment_program"))
    {
        glhasvertprograms = glhasfragprograms = true;
        fetchentry(glfn.genprograms, "glGenProgramsARB");
        fetchentry(glfn.deleteprograms, "glDeleteProgramsARB");
        fetchentry(glfn.bindprogram, "glBindProgramARB");
        fetchentry(glfn.programstring, "glProgramStringARB");
        fetchentry(glfn.getprogramiv, "glGetProgramivARB");
        fetchentry(glfn.programenvparameter4f, "glProgramEnvParameter4fARB");
        fetchentry(glfn.programenvparameter4fv, "glProgramEnvParameter4fvARB");
        fetchentry(glfn.programlocalparameter4f, "glProgramLocalParameter4fARB");
        fetchentry(glfn.programlocalparameter4fv, "glProgramLocalParameter4fvARB");
        fetchentry(glfn.vertexattribpointer, "glVertexAttribPointerARB");
        fetchentry(glfn.enablevertexattribarray, "glEnableVertexAttribArrayARB");
        fetchentry(glfn.disablevertexattribarray, "glDisableVertexAttribArrayARB");

        if(hasglextension("GL_ARB_shading_language_100") && hasglextension("GL_ARB_shader_objects") &&
           hasglextension("GL_ARB_vertex_shader") && hasglextension("GL_ARB_fragment_shader"))
        {
            fetchentry(glfn.createprogramobject, "glCreateProgramObjectARB");
            fetchentry(glfn.deleteobject, "glDeleteObjectARB");
            fetchentry(glfn.useprogramobject, "glUseProgramObjectARB");
            fetchentry(glfn.createshaderobject, "glCreateShaderObjectARB");
            fetchentry(glfn.shadersource, "glShaderSourceARB");
            fetchentry(glfn.compileshader, "glCompileShaderARB");
            fetchentry(glfn.getobjectparameteriv, "glGetObjectParameterivARB");
            fetchentry(glfn.attachobject, "glAttachObjectARB");
            fetchentry(glfn.getinfolog, "glGetInfoLogARB");
            fetchentry(glfn.linkprogram, "glLinkProgramARB");
            fetchentry(glfn.bindattriblocation, "glBindAttribLocationARB");
            fetchentry(glfn.getuniformlocation, "glGetUniformLocationARB");
            fetchentry(glfn.uniform1i, "glUniform1iARB");
            fetchentry(glfn.uniform4fv, "glUniform4fvARB");
            // Listing the four extensions is not sufficient; the test shader must also compile and
            // link. On failure the entry points stay filled, so code must test glhasglsl or
            // renderpath and not the pointers.
            glhasglsl = glprobe.glsltest();
            if(glhasglsl && apple_glsldepth_bug)
                consolemsg(
                    linekindwarning,
                    "WARNING: Using Apple GLSL depth bug workaround. (use \"/apple_glsldepth_bug 0\" to disable if unnecessary");
        }
        // Depends on assembly programs alone, so it is set even when the GLSL test failed.
        if(ati) ati_dph_bug = 1;
        else if(tungsten) mesa_program_bug = 1;
    }

    if(hasglextension("GL_NV_vertex_program2_option"))
    {
        glhasvp2option = true;
        // The flag records what the driver has, while this separate variable exposes the choice to
        // scripts as read-only. usevp3 and usetexrect follow the same pattern.
        usevp2 = 1;
    }
    if(hasglextension("GL_NV_vertex_program3"))
    {
        glhasvp3 = true;
        usevp3 = 1;
    }
    if(hasglextension("GL_EXT_gpu_program_parameters"))
    {
        glhasprogparams = true;
        fetchentry(glfn.programenvparameters4fv, "glProgramEnvParameters4fvEXT");
        fetchentry(glfn.programlocalparameters4fv, "glProgramLocalParameters4fvEXT");
    }
    // Either extension name is enough. When both are missing, the warning is printed only if
    // multitexture and assembly programs exist, because full screen shaders would be out of reach
    // anyway without them.
    if(hasglextension("GL_EXT_texture_rectangle") || hasglextension("GL_ARB_texture_rectangle"))
    {
        glhastexrect = true;
        usetexrect = 1;
    }
    else if(glhasmultitex && glhasvertprograms)
        consolemsg(linekindwarning, "WARNING: No texture rectangle support. (no full screen shaders)");
    glhasdepthstencil = hasglextension("GL_EXT_packed_depth_stencil") || hasglextension("GL_NV_packed_depth_stencil");
    if(hasglextension("GL_EXT_blend_minmax"))
    {
        glhasblendminmax = true;
        fetchentry(glfn.blendequation, "glBlendEquationEXT");
        if(ati) ati_minmax_bug = 1;
    }
    if(hasglextension("GL_ARB_texture_cube_map"))
    {
        glhascubemap = true;
        // The limit is read only when cube maps exist, as the name is not valid for glGetIntegerv
        // otherwise. Without the extension hwcubetexsize keeps its earlier value.
        hwcubetexsize = glprobe.integer(GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB);
    }
    else consolemsg(linekindwarning, "WARNING: No cube map texture support. (no reflective glass)");
    glhasnpot = hasglextension("GL_ARB_texture_non_power_of_two");
    if(!glhasnpot) consolemsg(linekindwarning, "WARNING: Non-power-of-two textures not supported!");
    glhass3tc = hasglextension("GL_EXT_texture_compression_s3tc");
    if(hasglextension("GL_EXT_texture_filter_anisotropic"))
    {
        glhasaniso = true;
        // GL reports this limit as a float; the cast drops any fraction, so 16.0 becomes 16.
        hwmaxaniso = (int)glprobe.floatvalue(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT);
    }
    glhasgenmipmap = hasglextension("GL_SGIS_generate_mipmap");
    // Must come after both flags are decided. It singles out NVIDIA drivers that have framebuffer
    // objects but no float textures.
    if(nvidia && glhasfbo && !glhasfloattex) nvidia_scissor_bug = 1;

    hwtexsize = glprobe.integer(GL_MAX_TEXTURE_SIZE);
}

void initglstate(int width, int height, int colourbits, int depthbits, int fsaasamples)
{
    (void)colourbits;
    (void)depthbits;
    glViewport(0, 0, width, height);
    // The fog colour below repeats these numbers, so geometry that fades completely into fog
    // matches the cleared background. Change both together.
    glClearColor(0.5f, 0.6f, 0.7f, 1);
    glClearDepth(1);
    // With GL_LESS, a fragment at exactly the stored depth is rejected. A pass that redraws the
    // same surface has to change the depth function.
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);

    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_DENSITY, 0.25f);
    glHint(GL_FOG_HINT, GL_NICEST);
    GLfloat fogc[4] = { 0.5f, 0.6f, 0.7f, 1.0f };
    glFogfv(GL_FOG_COLOR, fogc);
    glEnable(GL_FOG);

    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    // Front faces are the ones removed. Under GL's default winding those are counter-clockwise on
    // screen, so visible polygons must be wound clockwise; swapping this would show the insides of
    // closed objects.
    glCullFace(GL_FRONT);
    glEnable(GL_CULL_FACE);

    // Must precede setuptmus, so that the hook finds renderpath already decided for this context.
    chooserenderpath();

    // Zero or a negative count leaves the multisample state untouched and does not disable it.
    if(fsaasamples > 0) glEnable(GL_MULTISAMPLE_ARB);
    glstatehook.setuptmus();
}

// Three inputs decide: whether the hardware is capable, the shaders setting and avoidshaders. With
// shaders at -1 and avoidshaders at 1 the fixed-function path is taken; with shaders at 1 the same
// machine gets shaders if it is capable; with shaders at 0 it does not.
void chooserenderpath()
{
    bool capable = glhasmultitex && glhasvertprograms && glhasfragprograms;
    const char *nosupport = "WARNING: No shader support! Using fixed-function fallback. (no fancy visuals for you)";
    if(shaders == 1 || (shaders < 0 && !avoidshaders))
    {
        if(capable)
        {
            // Being capable means having assembly programs, so path 1 is the fallback when the
            // GLSL loop test failed.
            renderpath = glhasglsl ? 2 : 1;
            consolemsg(linekindstartup, glhasglsl ? "Rendering using the OpenGL 1.5 GLSL shader path."
                                                  : "Rendering using the OpenGL 1.5 assembly shader path.");
        }
        else consolemsg(linekindwarning, "%s", nosupport);
    }
    else
    {
        // An explicit shaders 0 on capable hardware gets no warning, since it was asked for. An
        // automatic refusal is explained only when float textures are missing too.
        if(!capable) consolemsg(linekindwarning, "%s", nosupport);
        else if(shaders < 0 && !glhasfloattex)
            consolemsg(linekindwarning,
                       "WARNING: Disabling shaders for extra performance. (use \"/shaders 1\" to enable shaders if desired)");
    }
    // Negates the whole success condition, so a refused request and missing hardware support share
    // one fallback. renderpath is written here as well because this can run again after a GL
    // reset, when an earlier 1 or 2 would otherwise remain.
    if(!(capable && (shaders == 1 || (shaders < 0 && !avoidshaders))))
    {
        renderpath = 0;
        consolemsg(linekindstartup, "Rendering using the OpenGL 1.5 fixed-function path.");
        // The texgen workarounds are reported only when the fixed-function path was chosen; on the
        // shader paths the switches keep their values silently.
        if(ati_texgen_bug)
            consolemsg(linekindwarning,
                       "WARNING: Using ATI texgen bug workaround. (use \"/ati_texgen_bug 0\" to disable if unnecessary)");
        if(nvidia_texgen_bug)
            consolemsg(linekindwarning,
                       "WARNING: Using NVIDIA texgen bug workaround. (use \"/nvidia_texgen_bug 0\" to disable if unnecessary)");
    }
}
