/*
 * Replaces entries of the glfn table with functions that append their name and a few arguments to
 * a fixed array, and that answer queries from the active glrecording or with fixed values.
 * Constructing a glrecording saves the table, installs these functions and empties the record;
 * destroying it puts the table back. In between, the code under test calls through glfn, and the
 * test reads the record by index, count or text. The record and the uniform names are shared by
 * the whole file, so recordings must not overlap.
 */
#include "tests/support/glrecorder.h"
#include <cstdio>
#include <cstdint>
#include <cstring>

namespace
{
// a fixed record: recording allocates nothing, so allocation counts around it stay exact
enum
{
    maxcalls = 1 << 16
};
recordedglcall calls[maxcalls];
int ncalls = 0;
// The recording functions are plain functions without an object, so they reach the answers set on
// the glrecording through this pointer; while it is null they answer with success and an empty
// log.
glrecording *active = nullptr;
const char *const *uniformnames = nullptr;
int nuniforms = 0;
// Starts at 1 because GL reserves 0 for "no object". Neither the constructor nor clear() resets
// it, so tests should compare names with each other, not with fixed numbers.
unsigned int nextname = 1;

void record(const char *fn, unsigned a = 0, unsigned b = 0, unsigned c = 0, unsigned d = 0, const float *v = nullptr, int nv = 0)
{
    // Once 65536 calls are held, further ones are dropped and count() stays at that number.
    if(ncalls >= maxcalls) return;
    recordedglcall &r = calls[ncalls++];
    // The pointer is stored, not the text, so fn has to outlive the record; the callers here pass
    // string literals.
    r.fn = fn;
    r.args[0] = a;
    r.args[1] = b;
    r.args[2] = c;
    r.args[3] = d;
    // Slots are reused after clear(), so values that were not supplied are written as 0 rather
    // than left from an earlier call.
    for(int i = 0; i < 4; i++) r.values[i] = v && i < nv ? v[i] : 0;
}

void APIENTRY enable(GLenum cap) { record("enable", cap); }
void APIENTRY disable(GLenum cap) { record("disable", cap); }
void APIENTRY getintegerv(GLenum name, GLint *out)
{
    record("getintegerv", name);
    // GL reports -1 as the error position when a program string was accepted.
    if(name == GL_PROGRAM_ERROR_POSITION_ARB) *out = active ? active->errorposition : -1;
    else if(name == GL_MAX_TEXTURE_UNITS_ARB) *out = 4;
    else if(name == GL_MAX_TEXTURE_COORDS_ARB) *out = 8;
    else *out = 0;
}
const GLubyte *APIENTRY getstring(GLenum name)
{
    record("getstring", name);
    return (const GLubyte *)"recorded error";
}
void APIENTRY texenvi(GLenum target, GLenum name, GLint value) { record("texenvi", target, name, (unsigned)value); }
void APIENTRY texenvfv(GLenum target, GLenum name, const GLfloat *v) { record("texenvfv", target, name, 0, 0, v, 4); }
void APIENTRY bindtexture(GLenum target, GLuint tex) { record("bindtexture", target, tex); }
void APIENTRY bindbuffer(GLenum target, GLuint id) { record("bindbuffer", target, id); }
// draws are recorded, not made: the index position is kept as the fourth argument
void APIENTRY drawrangeelements(GLenum, GLuint lo, GLuint hi, GLsizei count, GLenum, const void *indices)
{
    // The position is cut to 32 bits; with an index buffer bound it is a byte offset, which fits
    // in practice.
    record("drawrangeelements", lo, hi, (unsigned)count, (unsigned)(uintptr_t)indices);
}
void APIENTRY activetexture(GLenum unit) { record("activetexture", unit); }
void APIENTRY clientactivetexture(GLenum unit) { record("clientactivetexture", unit); }
void APIENTRY vertexattribpointer(GLuint index, GLint size, GLenum, GLboolean, GLsizei stride, const void *p)
{
    record("vertexattribpointer", index, (unsigned)size, (unsigned)stride, (unsigned)(uintptr_t)p);
}
void APIENTRY beginquery(GLenum target, GLuint id) { record("beginquery", target, id); }
void APIENTRY endquery(GLenum target) { record("endquery", target); }
void APIENTRY enablevertexattribarray(GLuint index) { record("enablevertexattribarray", index); }
void APIENTRY disablevertexattribarray(GLuint index) { record("disablevertexattribarray", index); }
void APIENTRY bindattriblocation(GLhandleARB p, GLuint index, const GLcharARB *) { record("bindattriblocation", p, index); }
void APIENTRY genprograms(GLsizei n, GLuint *ids)
{
    record("genprograms", n);
    // With nextname at 5 and n at 3 the ids are 5, 6 and 7; the record keeps n but not the ids.
    for(int i = 0; i < n; i++) ids[i] = nextname++;
}
// The first id alone is kept, and it is read only when n is not 0, as the array may then be empty.
void APIENTRY deleteprograms(GLsizei n, const GLuint *ids) { record("deleteprograms", n, n ? ids[0] : 0); }
void APIENTRY bindprogram(GLenum target, GLuint id) { record("bindprogram", target, id); }
void APIENTRY programstring(GLenum target, GLenum format, GLsizei len, const void *)
{
    record("programstring", target, format, len);
}
void APIENTRY getprogramiv(GLenum target, GLenum name, GLint *out)
{
    record("getprogramiv", target, name);
    *out = name == GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB ? (active ? active->nativelimits : 1) : 96;
}
void APIENTRY programenvparameter4fv(GLenum target, GLuint index, const GLfloat *v)
{
    record("programenvparameter4fv", target, index, 0, 0, v, 4);
}
void APIENTRY programlocalparameter4fv(GLenum target, GLuint index, const GLfloat *v)
{
    record("programlocalparameter4fv", target, index, 0, 0, v, 4);
}
GLhandleARB APIENTRY createprogramobject()
{
    record("createprogramobject");
    // Programs and shaders draw on the same counter as genprograms, so a handle in the record
    // identifies one object.
    return nextname++;
}
GLhandleARB APIENTRY createshaderobject(GLenum type)
{
    record("createshaderobject", type);
    return nextname++;
}
void APIENTRY deleteobject(GLhandleARB obj) { record("deleteobject", obj); }
void APIENTRY useprogramobject(GLhandleARB obj) { record("useprogramobject", obj); }
void APIENTRY shadersource(GLhandleARB obj, GLsizei n, const GLcharARB **, const GLint *) { record("shadersource", obj, n); }
void APIENTRY compileshader(GLhandleARB obj) { record("compileshader", obj); }
void APIENTRY attachobject(GLhandleARB p, GLhandleARB s) { record("attachobject", p, s); }
void APIENTRY linkprogram(GLhandleARB p) { record("linkprogram", p); }
void APIENTRY getobjectparameteriv(GLhandleARB obj, GLenum name, GLint *out)
{
    record("getobjectparameteriv", obj, name);
    // The length includes the terminating zero, as GL counts it: an empty log gives 1, "bad" gives
    // 4.
    const char *log = active ? active->infolog : "";
    if(name == GL_OBJECT_COMPILE_STATUS_ARB) *out = active ? active->compileok : 1;
    else if(name == GL_OBJECT_LINK_STATUS_ARB) *out = active ? active->linkok : 1;
    else if(name == GL_OBJECT_INFO_LOG_LENGTH_ARB) *out = (GLint)strlen(log) + 1;
    else *out = 0;
}
void APIENTRY getinfolog(GLhandleARB obj, GLsizei max, GLsizei *len, GLcharARB *out)
{
    record("getinfolog", obj);
    const char *log = active ? active->infolog : "";
    snprintf(out, max, "%s", log);
    // The reported length leaves the terminator out and follows any cut: "error" with max 4 is
    // written as "err", length 3.
    if(len) *len = (GLsizei)strlen(out);
}
// Locations are the index in the setuniforms list plus one, so the first name is 1; a name not
// listed gets -1, GL's answer for an inactive uniform.
GLint APIENTRY getuniformlocation(GLhandleARB, const GLcharARB *name)
{
    // looking names up is not counted: only what reaches the program
    for(int i = 0; i < nuniforms; i++)
        if(!strcmp(uniformnames[i], name)) return i + 1;
    return -1;
}
void APIENTRY uniform1i(GLint loc, GLint v) { record("uniform1i", (unsigned)loc, (unsigned)v); }
// Of an array of n vectors the first one is recorded, with n as the second argument.
void APIENTRY uniform4fv(GLint loc, GLsizei n, const GLfloat *v) { record("uniform4fv", (unsigned)loc, n, 0, 0, v, 4); }
} // namespace

glrecording::glrecording()
{
    // Has to come before the assignments below, or the destructor would restore the recording
    // functions instead of the previous ones.
    saved = glfn;
    active = this;
    ncalls = 0;
    // Names from an earlier recording are forgotten here, so setuniforms has to be called after
    // construction.
    uniformnames = nullptr;
    nuniforms = 0;
    glfn.enable = enable;
    glfn.disable = disable;
    glfn.getintegerv = getintegerv;
    glfn.getstring = getstring;
    glfn.texenvi = texenvi;
    glfn.texenvfv = texenvfv;
    glfn.bindtexture = bindtexture;
    glfn.activetexture = activetexture;
    glfn.clientactivetexture = clientactivetexture;
    glfn.vertexattribpointer = vertexattribpointer;
    glfn.enablevertexattribarray = enablevertexattribarray;
    glfn.disablevertexattribarray = disablevertexattribarray;
    glfn.bindattriblocation = bindattriblocation;
    glfn.beginquery = beginquery;
    glfn.endquery = endquery;
    glfn.bindbuffer = bindbuffer;
    glfn.drawrangeelements = drawrangeelements;
    glfn.genprograms = genprograms;
    glfn.deleteprograms = deleteprograms;
    glfn.bindprogram = bindprogram;
    glfn.programstring = programstring;
    glfn.getprogramiv = getprogramiv;
    glfn.programenvparameter4fv = programenvparameter4fv;
    glfn.programlocalparameter4fv = programlocalparameter4fv;
    glfn.createprogramobject = createprogramobject;
    glfn.createshaderobject = createshaderobject;
    glfn.deleteobject = deleteobject;
    glfn.useprogramobject = useprogramobject;
    glfn.shadersource = shadersource;
    glfn.compileshader = compileshader;
    glfn.attachobject = attachobject;
    glfn.linkprogram = linkprogram;
    glfn.getobjectparameteriv = getobjectparameteriv;
    glfn.getinfolog = getinfolog;
    glfn.getuniformlocation = getuniformlocation;
    glfn.uniform1i = uniform1i;
    glfn.uniform4fv = uniform4fv;
}

glrecording::~glrecording()
{
    glfn = saved;
    active = nullptr;
}

void glrecording::clear() { ncalls = 0; }
int glrecording::count() const { return ncalls; }
int glrecording::count(const char *fn) const
{
    int n = 0;
    for(int i = 0; i < ncalls; i++)
        if(!strcmp(calls[i].fn, fn)) n++;
    return n;
}
// i must be from 0 to count() - 1. The reference points into the shared array, so calls recorded
// after a clear() overwrite what it shows.
const recordedglcall &glrecording::at(int i) const { return calls[i]; }

std::string glrecording::describe() const
{
    std::string s;
    char line[160];
    for(int i = 0; i < ncalls; i++)
    {
        const recordedglcall &c = calls[i];
        // Arguments print in hex and values in %g: binding texture 5 to GL_TEXTURE_2D gives
        // "bindtexture de1 5 0 0 0 0 0 0".
        snprintf(line, sizeof(line), "%s %x %x %x %x %g %g %g %g\n", c.fn, c.args[0], c.args[1], c.args[2], c.args[3],
                 c.values[0], c.values[1], c.values[2], c.values[3]);
        s += line;
    }
    return s;
}

std::string glrecording::texenv() const
{
    std::string s;
    char line[64];
    for(int i = 0; i < ncalls; i++)
    {
        if(strcmp(calls[i].fn, "texenvi")) continue;
        // The target is left out and the pairs are joined by commas: setting GL_TEXTURE_ENV_MODE
        // to GL_MODULATE gives "2200 2100".
        snprintf(line, sizeof(line), "%s%x %x", s.empty() ? "" : ", ", calls[i].args[1], calls[i].args[2]);
        s += line;
    }
    return s;
}

void glrecording::setuniforms(const char *const *names, int n)
{
    // The array is not copied, so it and its strings must stay alive while locations are looked
    // up.
    uniformnames = names;
    nuniforms = n;
}
