// Shader records: every programmable effect is a named record kept in one table for the program's
// life. Scripts define them ("data/stdshader.cfg" the standard ones); drawing code finds a record
// once with findshader, keeps the pointer and binds it with useshader before drawing. A GL reset
// releases the records' GL objects and recompiles them from their kept sources.
#pragma once
#include "common/growarray.h"
#include "engine/render/glheaders.h"

struct texslot;

// the type word of a record (the first argument of "shader")
enum shadertypeflags
{
    shadernormallm = 1,  // world shader with normal-mapped lightmaps ("lmcolor", "lmdir")
    shaderenvmapped = 2, // environment-mapped ("envmap")
    shaderglsl = 4,      // GLSL; else assembly vertex and fragment programs
    shaderinvalid = -1   // failed or released in full: lookups treat it as missing
};

// kinds of a shader parameter
enum
{
    shaderparamvertex = 0,
    shaderparampixel = 1,
    shaderparamuniform = 2
};

// one parameter value: of a shader's defaults, a texture slot's overrides, or pending for the next
// shader or texture command
struct shaderparamdef
{
    const char *name; // owned copy, or null for a parameter given by slot index only
    int kind;         // shaderparamvertex, shaderparampixel or shaderparamuniform
    int index;        // environment slot index (or, in a GLSL slot override, the default's number); -1 none
    int location;     // GLSL uniform location, -1 none
    float value[4];
};

// a parameter default with the value last uploaded from it
struct shaderparamentry
{
    shaderparamdef def;
    float uploaded[4];
};

// one GLSL uniform the record reads from an environment slot (or a local slot)
struct glsluniform
{
    const char *name; // the slot's name (not owned)
    int kind;         // 0 vertex slot, 1 pixel slot
    int index;        // slot index, -1 for a local slot
    int location;
    float uploaded[4];
    bool shared; // another entry feeds the same uniform (one name in two slots)
};

enum
{
    shadervariantrows = 5,
    shaderfastlevels = 3
};

struct shaderrecord
{
    char *name = nullptr;         // the table key (shared with the table node)
    char *vertexsource = nullptr; // owned; null once released in full
    char *fragmentsource = nullptr;
    int type = shaderinvalid;
    GLuint vertexprogram = 0, fragmentprogram = 0;                 // assembly programs
    GLhandleARB glslprogram = 0, glslvertex = 0, glslfragment = 0; // GLSL objects
    growarray<shaderparamentry> defaults;                          // parameter defaults
    shaderrecord *base = nullptr;                                  // the record this one is a variant of
    shaderrecord *alternative = nullptr;                           // set by altshader: findshader returns it instead
    shaderrecord *fast[shaderfastlevels] = {};                     // for shaderdetail 0..2 (the record itself unless fastshader)
    growarray<shaderrecord *> variants[shadervariantrows];
    bool standard = false;               // made while "data/stdshader.cfg" ran
    bool samplersbound = false;          // GLSL samplers and uniform table set up
    bool native = true;                  // assembly programs within the hardware's native limits
    shaderrecord *vertexdonor = nullptr; // whose compiled program a variant reuses
    shaderrecord *fragmentdonor = nullptr;
    int numuniforms = 0, maxuniforms = 0;
    glsluniform *uniforms = nullptr;
    unsigned char *vertexmap = nullptr; // environment slot 0..15 -> uniform entry (255 not looked up, 254 absent)
    unsigned char *pixelmap = nullptr;

    bool valid() const { return type != shaderinvalid; }
    bool isglsl() const { return type >= 0 && (type & shaderglsl); }
};

// the record whose programs are bound (null after a release)
extern shaderrecord *boundshader;
// the standard shaders, found after "data/stdshader.cfg" ran (rect and later may be null)
extern shaderrecord *stockshaderdefault, *stockshaderstdworld, *stockshaderrect, *stockshadernotexture, *stockshadernocolor,
    *stockshaderfogged, *stockshaderfoggednotex;
// the shader the next texture commands give their slots (setshader)
extern shaderrecord *slotshader;
extern bool loadingstdshaders;
// settings: 0..2 use the fast alternatives, 3 the records themselves; nativeshaders lets altshader
// replace records that compiled beyond the native limits; dbgshader reports variant errors too
extern int shaderdetail, nativeshaders, dbgshader;
extern int maxvpenvparams, maxvplocalparams, maxfpenvparams, maxfplocalparams, reservevpparams;

// the record of name (its alternative when one is set); null when missing or invalid
shaderrecord *findshader(const char *name);
// the record of name as stored, valid or not; null when missing
shaderrecord *lookupshaderrecord(const char *name);
// binds the record's programs unless it is boundshader
void makeshadercurrent(shaderrecord *s);
// the binding idiom: with shaders, the record's shaderdetail alternative made current unless the
// record is bound already, then its parameters applied
void useshader(shaderrecord *s);
// makes (or remakes) a record and compiles it; a variant when base is given (filed in that row)
shaderrecord *newshader(int type, const char *name, const char *vs, const char *ps, shaderrecord *base, int row);
// releases a record's GL objects; in full (and always for a standard record) it becomes invalid
void cleanupshader(shaderrecord *s, bool full);
// "shader": defines a shader and its generated variants
void defineshader(int type, const char *name, const char *vs, const char *ps);
// start-up and GL reset: runs "data/stdshader.cfg"; fatal without "default" or "stdworld"
void loadstdshaders();
// GL reset: every GL object of the shaders goes (the records stay) ...
void releaseshaders();
// ... and comes back: the standard shaders anew, the others recompiled from their sources
void recompileshaders();
// every record in the table (tests and the reset)
void walkshaders(void (*visit)(shaderrecord &s, void *data), void *data);
