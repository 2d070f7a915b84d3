// Shader compilation and parameters: a record's sources become GL objects (assembly programs, or
// GLSL shader objects linked into a program) with compile errors reported in one fixed form; values
// travel from the engine to the bound shader through 48 shared environment slots (24 vertex, 24
// pixel), which assembly shaders read as program environment parameters and GLSL shaders as
// uniforms found by the slot's name. Every upload is change-driven.
#pragma once
#include "common/growarray.h"
#include "engine/render/shader.h"

enum
{
    envslotsperkind = 24,
    envslotsglsl = 16
};
enum
{
    envuploaded = 0,
    envstale = 1,
    envchanged = 2
};

struct envparamslot
{
    const char *name; // not owned: the caller's constant or buffer
    float value[4];
    bool local;     // set by the "local" forms and texture-slot parameters: never flushed automatically
    int state;      // envuploaded, envstale or envchanged
    unsigned stamp; // when it was last set: of two slots feeding one GLSL uniform the later wins
};
// [0] vertex slots, [1] pixel slots
extern envparamslot envparams[2][envslotsperkind];
extern bool envparamsdirty;
// uploads into vertex environment parameters 10 and up, where GPU skinning keeps its bones: the
// skinning code loads them again after any such write
extern int skinslotwrites;
// collected for the next "shader" command or the next texture command
extern growarray<shaderparamdef> pendingshaderparams;

// compiles a record's sources (or takes its donors' programs); true when it can be bound
bool compileshaderrecord(shaderrecord *s);
// one assembly program; returns the native flag; id 0 on failure
bool compileasmprogram(GLenum target, GLuint &id, const char *source, const char *kind, const char *name, bool msg,
                       bool nativerequired);
// one GLSL shader object; 0 on failure
void compileglslobject(GLenum type, GLhandleARB &obj, const char *source, const char *kind, const char *name, bool msg);
// "GLSL ERROR (kind:name)" and the driver's log, when there is one
void showglslinfolog(GLhandleARB obj, const char *kind, const char *name);

// the environment slots (pixel selects the pixel slots; index 0..23)
void queueshaderenv(const char *name, bool pixel, int index, float x, float y, float z, float w);
void queueshaderenvv(const char *name, bool pixel, int index, const float *v);
void sendshaderenv(const char *name, bool pixel, int index, float x, float y, float z, float w);
void sendshaderenvv(const char *name, bool pixel, int index, const float *v);
void sendshaderlocal(const char *name, bool pixel, int index, float x, float y, float z, float w);
void sendshaderlocalv(const char *name, bool pixel, int index, const float *v);
// slots first .. first+count-1 must be uploaded at their next set
void invalidateshaderenv(bool pixel, int first, int count);
// every slot stale (GL reset)
void invalidateallshaderenv();

// after binding: the environment values (GLSL: the uniform table, set up on first use)
void applyshaderparams(shaderrecord *s, texslot *slot);
// a texture slot's parameter overrides and the record's defaults
void applyslotshaderparams(shaderrecord *s, texslot *slot);
// the GLSL uniform table and slot maps go (any release)
void dropglsluniforms(shaderrecord *s);
// a pending parameter (setvertexparam and friends)
void addshaderparam(const char *name, int kind, int index, float x, float y, float z, float w);
// empties pendingshaderparams, freeing the names
void clearpendingshaderparams();
// the owned-name copies of parameter lists
void copyshaderparams(growarray<shaderparamentry> &to, const growarray<shaderparamdef> &from);
void copyshaderparams(growarray<shaderparamentry> &to, const growarray<shaderparamentry> &from);
void freeshaderparams(growarray<shaderparamentry> &list);
void freeshaderparams(growarray<shaderparamdef> &list);
