// GL state cache: the active texture unit, the 2D texture bound on each unit and the bound programs,
// so that binding code calls GL only for a change. Every call goes through the entry-point table
// (glfn). Code that binds behind the cache's back (texture uploads) calls forgetboundtextures.
#pragma once
#include "engine/render/glheaders.h"

enum
{
    maxtexunits = 8
};

struct glstatecache
{
    int activeunit;                        // -1: unknown
    GLuint texture2d[maxtexunits];         // ~0u: unknown
    GLuint vertexprogram, fragmentprogram; // assembly programs bound (~0u: unknown)
    GLhandleARB glslprogram;               // program object in use (~0u: unknown)
};
extern glstatecache glcache;

// makes texture unit 'unit' (0..7) active
void setactivetexunit(int unit);
// binds tex to GL_TEXTURE_2D of the active unit
void bindtexture2d(GLuint tex);
// binds an assembly program on GL_VERTEX_PROGRAM_ARB or GL_FRAGMENT_PROGRAM_ARB
void bindasmprogram(GLenum target, GLuint id);
// uses a GLSL program object (0: none)
void useglslprogram(GLhandleARB program);
// the cached texture bindings are unknown again (after binding directly)
void forgetboundtextures();
// everything is unknown again: start-up and every GL reset
void resetglstatecache();
