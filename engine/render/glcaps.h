// GL capabilities: the extension probe run once after the window opens, the vendor workarounds it
// sets, the entry points it fetches, and the initial GL state with the choice of render path.
// Every other renderer part only reads what is set here.
#pragma once
#include "engine/core/wiring.h"
#include "engine/render/glheaders.h"

// capability flags: false until the probe finds the extension
extern bool glhascombine, glhascombine3, glhascombine4, glhasdot3, glhasmultitex, glhasvbo, glhasdrawrange, glhasmultidraw,
    glhasfloattex, glhasfloatbuffer, glhasfbo, glhasocclusion, glhasvertprograms, glhasfragprograms, glhasglsl, glhasvp2option,
    glhasvp3, glhasprogparams, glhastexrect, glhasdepthstencil, glhasblendminmax, glhascubemap, glhasnpot, glhass3tc, glhasaniso,
    glhasgenmipmap;
// set by the video mode: the window has a stencil buffer
extern bool glhasstencil;

// entry points of the extensions found (null for the missing ones)
struct glentrypoints
{
    // multitexture
    PFNGLACTIVETEXTUREARBPROC activetexture;
    PFNGLCLIENTACTIVETEXTUREARBPROC clientactivetexture;
    PFNGLMULTITEXCOORD2FARBPROC multitexcoord2f;
    PFNGLMULTITEXCOORD3FARBPROC multitexcoord3f;
    // vertex buffer objects
    PFNGLGENBUFFERSARBPROC genbuffers;
    PFNGLBINDBUFFERARBPROC bindbuffer;
    PFNGLBUFFERDATAARBPROC bufferdata;
    PFNGLBUFFERSUBDATAARBPROC buffersubdata;
    PFNGLDELETEBUFFERSARBPROC deletebuffers;
    PFNGLGETBUFFERSUBDATAARBPROC getbuffersubdata;
    // draw range and multi draw
    PFNGLDRAWRANGEELEMENTSEXTPROC drawrangeelements;
    PFNGLMULTIDRAWARRAYSEXTPROC multidrawarrays;
    PFNGLMULTIDRAWELEMENTSEXTPROC multidrawelements;
    // framebuffer objects
    PFNGLBINDRENDERBUFFEREXTPROC bindrenderbuffer;
    PFNGLDELETERENDERBUFFERSEXTPROC deleterenderbuffers;
    PFNGLGENRENDERBUFFERSEXTPROC genrenderbuffers;
    PFNGLRENDERBUFFERSTORAGEEXTPROC renderbufferstorage;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC checkframebufferstatus;
    PFNGLBINDFRAMEBUFFEREXTPROC bindframebuffer;
    PFNGLDELETEFRAMEBUFFERSEXTPROC deleteframebuffers;
    PFNGLGENFRAMEBUFFERSEXTPROC genframebuffers;
    PFNGLFRAMEBUFFERTEXTURE2DEXTPROC framebuffertexture2d;
    PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC framebufferrenderbuffer;
    PFNGLGENERATEMIPMAPEXTPROC generatemipmap;
    // occlusion queries
    PFNGLGENQUERIESARBPROC genqueries;
    PFNGLDELETEQUERIESARBPROC deletequeries;
    PFNGLBEGINQUERYARBPROC beginquery;
    PFNGLENDQUERYARBPROC endquery;
    PFNGLGETQUERYIVARBPROC getqueryiv;
    PFNGLGETQUERYOBJECTIVARBPROC getqueryobjectiv;
    PFNGLGETQUERYOBJECTUIVARBPROC getqueryobjectuiv;
    // assembly programs
    PFNGLGENPROGRAMSARBPROC genprograms;
    PFNGLDELETEPROGRAMSARBPROC deleteprograms;
    PFNGLBINDPROGRAMARBPROC bindprogram;
    PFNGLPROGRAMSTRINGARBPROC programstring;
    PFNGLGETPROGRAMIVARBPROC getprogramiv;
    PFNGLPROGRAMENVPARAMETER4FARBPROC programenvparameter4f;
    PFNGLPROGRAMENVPARAMETER4FVARBPROC programenvparameter4fv;
    PFNGLPROGRAMLOCALPARAMETER4FARBPROC programlocalparameter4f;
    PFNGLPROGRAMLOCALPARAMETER4FVARBPROC programlocalparameter4fv;
    // generic vertex attributes (model tangents in 1, bone weights and indices in 6 and 7)
    PFNGLVERTEXATTRIBPOINTERARBPROC vertexattribpointer;
    PFNGLENABLEVERTEXATTRIBARRAYARBPROC enablevertexattribarray;
    PFNGLDISABLEVERTEXATTRIBARRAYARBPROC disablevertexattribarray;
    // shader objects
    PFNGLCREATEPROGRAMOBJECTARBPROC createprogramobject;
    PFNGLDELETEOBJECTARBPROC deleteobject;
    PFNGLUSEPROGRAMOBJECTARBPROC useprogramobject;
    PFNGLCREATESHADEROBJECTARBPROC createshaderobject;
    PFNGLSHADERSOURCEARBPROC shadersource;
    PFNGLCOMPILESHADERARBPROC compileshader;
    PFNGLGETOBJECTPARAMETERIVARBPROC getobjectparameteriv;
    PFNGLATTACHOBJECTARBPROC attachobject;
    PFNGLGETINFOLOGARBPROC getinfolog;
    PFNGLLINKPROGRAMARBPROC linkprogram;
    PFNGLBINDATTRIBLOCATIONARBPROC bindattriblocation;
    PFNGLGETUNIFORMLOCATIONARBPROC getuniformlocation;
    PFNGLUNIFORM1IARBPROC uniform1i;
    PFNGLUNIFORM4FVARBPROC uniform4fv;
    // program parameter arrays
    PFNGLPROGRAMENVPARAMETERS4FVEXTPROC programenvparameters4fv;
    PFNGLPROGRAMLOCALPARAMETERS4FVEXTPROC programlocalparameters4fv;
    // blend equation (min/max)
    PFNGLBLENDEQUATIONEXTPROC blendequation;

    // core GL calls of the shader, parameter and texture-unit code: reached through this table too,
    // so that one recording shim in the tests sees everything they send (the real functions here)
    void(APIENTRY *enable)(GLenum cap) = glEnable;
    void(APIENTRY *disable)(GLenum cap) = glDisable;
    void(APIENTRY *getintegerv)(GLenum name, GLint *out) = glGetIntegerv;
    const GLubyte *(APIENTRY *getstring)(GLenum name) = glGetString;
    void(APIENTRY *texenvi)(GLenum target, GLenum name, GLint value) = glTexEnvi;
    void(APIENTRY *texenvfv)(GLenum target, GLenum name, const GLfloat *value) = glTexEnvfv;
    void(APIENTRY *bindtexture)(GLenum target, GLuint tex) = glBindTexture;
};
// not in the wiring check (engine/core/wiring.h): the capability probe fills it from the driver in this unit,
// and an entry the driver lacks stays null by design
extern glentrypoints glfn;

// 0 fixed-function, 1 assembly programs, 2 GLSL; set by initglstate
extern int renderpath;
// workaround switches and conservative defaults the probe chooses (script variables)
extern int ati_skybox_bug, ati_texgen_bug, ati_oq_bug, ati_minmax_bug, ati_dph_bug, nvidia_texgen_bug, nvidia_scissor_bug,
    apple_glsldepth_bug, apple_ff_bug, apple_vp_bug, intel_quadric_bug, mesa_program_bug, avoidshaders, minimizetcusage,
    emulatefog, usevp2, usevp3, usetexrect, rtscissor, blurtile, rtsharefb;
// mouse and view settings read by the frame loop's mouse handling
extern int sensitivity, sensitivityscale, invmouse, zoomsens, zoomautosens, zoom, zoomfov, fov;

// where the probe reads the driver: the current GL context by default; tests install a recorded driver
struct glprobesource
{
    const char *(*string)(GLenum name);     // GL_VENDOR, GL_RENDERER, GL_VERSION, GL_EXTENSIONS
    int (*integer)(GLenum name);            // glGetIntegerv names, and GL_QUERY_COUNTER_BITS_ARB of samples passed
    float (*floatvalue)(GLenum name);       // glGetFloatv names
    void *(*procaddress)(const char *name); // an entry point
    bool (*glsltest)();                     // the GLSL loop test (a uniform-bounded loop compiles and links)
};
// not in the wiring check (engine/core/wiring.h): its defaults are the engine's own answers, which tests replace
extern glprobesource glprobe;

// whether the extension string holds exactly this token (the string is long: no fixed buffers)
bool hasglextension(const char *name);
// the probe: flags, entry points, warnings, workarounds; once per process, after the window exists
void probeglextensions();
// initial GL state and render path; at start-up and after every GL reset
void initglstate(int width, int height, int colourbits, int depthbits, int fsaasamples);
// the render path from shaders, avoidshaders and the flags, with its report lines (part of initglstate)
void chooserenderpath();

// what later renderer parts add to the initial GL state
struct glstatehooks
{
    // sets up the fixed-function texture units (called last by initglstate)
    void (*setuptmus)();
    // makes the standard shader "default" or "notexture" current (shader paths only)
    void (*usedefaultshader)();
    void (*usenotextureshader)();
};
extern glstatehooks glstatehook;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
inline constexpr wiringneeds glstatehookwiring = { wiredclient, nullptr, "" };

// frame statistics: vertices drawn outside the world passes (text, overlays)
extern int extravertcount;
