/*
 * Drops GL calls that would bind what is already bound, by comparing each request with glcache and
 * recording it after the call.
 */
#include "engine/render/glstate.h"
#include "engine/render/glcaps.h"

glstatecache glcache;

// Zeroed memory would read as unit 0 active with texture 0 bound, so the cache is marked unknown
// before main runs.
static struct glcachestart
{
    glcachestart() { resetglstatecache(); }
} glcachestarted;

void setactivetexunit(int unit)
{
    if(unit == glcache.activeunit || unit < 0 || unit >= maxtexunits) return;
    if(glfn.activetexture) glfn.activetexture(GL_TEXTURE0_ARB + unit);
    else if(unit) return;
    glcache.activeunit = unit;
}

void bindtexture2d(GLuint tex)
{
    // Until a unit has been selected the bind goes to GL and is not recorded, since its unit is
    // unknown.
    int unit = glcache.activeunit < 0 ? 0 : glcache.activeunit;
    if(glcache.activeunit >= 0 && glcache.texture2d[unit] == tex) return;
    glfn.bindtexture(GL_TEXTURE_2D, tex);
    if(glcache.activeunit >= 0) glcache.texture2d[unit] = tex;
}

void bindasmprogram(GLenum target, GLuint id)
{
    GLuint &bound = target == GL_VERTEX_PROGRAM_ARB ? glcache.vertexprogram : glcache.fragmentprogram;
    if(bound == id || !glfn.bindprogram) return;
    glfn.bindprogram(target, id);
    bound = id;
}

void useglslprogram(GLhandleARB program)
{
    if(glcache.glslprogram == program || !glfn.useprogramobject) return;
    glfn.useprogramobject(program);
    glcache.glslprogram = program;
}

void forgetboundtextures()
{
    for(GLuint &t : glcache.texture2d) t = ~0u;
}

void resetglstatecache()
{
    glcache.activeunit = -1;
    forgetboundtextures();
    glcache.vertexprogram = glcache.fragmentprogram = ~0u;
    glcache.glslprogram = ~0u;
}
