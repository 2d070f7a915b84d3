/*
 * Sends blur kernels to cached shaders and runs an optional effect over the finished view. For the
 * effect, setfullscreenshader picks the shaders and works out the level chain from the name;
 * fullscreenshaderpass then copies the view into level 0, shrinks it level by level and draws the
 * result back. The level textures are made on the first pass and again when the view size changes.
 * releasepostprocess forgets textures, size and shaders together, so an effect must be chosen
 * again afterwards.
 */
#include "engine/render/postprocess.h"
#include <cmath>
#include <cstring>
#include "common/fixedstring.h"
#include "engine/core/clocks.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/shaderparams.h"
#include "engine/render/texture.h"

// ---- blur ----

// looked up once per axis, radius and target kind; a missing shader is remembered as none
static shaderrecord *blurshaders[2][16];
// Separates "not looked up yet" from "looked up and missing", since both leave a null shader.
static bool blurlookedup[2][16];

void setupblurshader(int axis, int size, int radius, const float weights[8], const float offsets[8], GLenum target)
{
    if(radius < 1 || radius > 7) return;
    // Even slots are x and odd slots y: radius 3 on y gives slot 7, and radius 7 on y gives 15,
    // the last one.
    int rect = target == GL_TEXTURE_RECTANGLE_ARB ? 1 : 0, slot = (axis ? 1 : 0) + 2 * radius;
    if(!blurlookedup[rect][slot])
    {
        fixedstring name;
        // Radius 3 on the y axis for a rectangle target gives "blury3rect".
        fixedformat(name, "blur%c%d%s", axis ? 'y' : 'x', radius, rect ? "rect" : "");
        blurshaders[rect][slot] = findshader(name.text);
        blurlookedup[rect][slot] = true;
    }
    if(blurshaders[rect][slot] && renderpath) useshader(blurshaders[rect][slot]);
    // Offsets come in texels and are divided by the size to become texture coordinates; a size of
    // 0 or less counts as 1, which also avoids a division by zero.
    float s = size > 0 ? (float)size : 1;
    sendshaderlocal("weights", true, 0, weights[0], weights[1], weights[2], weights[3]);
    sendshaderlocal("weights2", true, 2, weights[4], weights[5], weights[6], weights[7]);
    if(axis == 0) sendshaderlocal("offsets", true, 1, offsets[1] / s, offsets[0] / s, offsets[2] / s, offsets[3] / s);
    else sendshaderlocal("offsets", true, 1, offsets[0] / s, offsets[1] / s, offsets[2] / s, offsets[3] / s);
    sendshaderlocal("offsets2", true, 3, offsets[4] / s, offsets[5] / s, offsets[6] / s, offsets[7] / s);
}

// ---- full-screen effect ----

shaderrecord *fullscreenshader = nullptr;
static shaderrecord *scaleshader = nullptr, *initshader = nullptr;
float fullscreenparams[4] = { 0, 0, 0, 0 };
int fullscreenpasses = 7, fullscreenstep = 1;

// There is one framebuffer fewer than levels because level 0 is filled by copying the view;
// framebuffer k draws into level k + 1.
enum
{
    fslevels = 7,
    fsbuffers = 6
};
static GLuint fstextures[fslevels], fsframebuffers[fsbuffers];
static int fswidth = 0, fsheight = 0;

void releasepostprocess()
{
    if(fstextures[0]) glDeleteTextures(fslevels, fstextures);
    if(fsframebuffers[0] && glfn.deleteframebuffers) glfn.deleteframebuffers(fsbuffers, fsframebuffers);
    memset(fstextures, 0, sizeof(fstextures));
    memset(fsframebuffers, 0, sizeof(fsframebuffers));
    // A zero size makes the next pass differ from it and so build the levels again.
    fswidth = fsheight = 0;
    fullscreenshader = scaleshader = initshader = nullptr;
}

// An empty name, or a card without rectangle textures, switches the effect off. An unknown name or
// a chain that is too long is reported and leaves the current effect running.
void setfullscreenshader(const char *name, int x, int y, int z, int w)
{
    if(!glhastexrect || !name || !name[0])
    {
        fullscreenshader = nullptr;
        return;
    }
    shaderrecord *s = findshader(name);
    if(!s)
    {
        consolemsg(linekinderror, "no such fullscreen shader: %s", name);
        return;
    }
    fixedstring other;
    fixedformat(other, "%s_scale", name);
    shaderrecord *scale = findshader(other.text);
    fixedformat(other, "%s_init", name);
    shaderrecord *init = findshader(other.text);
    int n = 7, step = 1;
    size_t len = strlen(name);
    // The digits at the end of the name count only when a "_scale" shader exists; otherwise the
    // defaults stay. One digit is the number of levels; with two, the first is that number and the
    // second the step. A name ending in "42" means 4 levels of step 2, whose deepest level is (4 -
    // 1) * 2 = 6, just within the chain.
    if(scale && len && name[len - 1] >= '0' && name[len - 1] <= '9')
    {
        n = name[len - 1] - '0';
        if(len > 1 && name[len - 2] >= '0' && name[len - 2] <= '9')
        {
            n = name[len - 2] - '0';
            step = name[len - 1] - '0';
        }
    }
    // the chain reads levels L0..L6 on at most eight texture units
    if(n > 8 || (n - 1) * step > fslevels - 1)
    {
        consolemsg(linekinderror, "fullscreen shader %s needs %d levels of step %d: more than the effect holds", name, n, step);
        return;
    }
    // State changes only from here on, after all the checks, so shaders, level count and step stay
    // matched.
    fullscreenshader = s;
    scaleshader = scale;
    initshader = init;
    fullscreenpasses = n;
    fullscreenstep = step;
    consoleinfo("now rendering with: %s", name);
    fullscreenparams[0] = x / 255.0f;
    fullscreenparams[1] = y / 255.0f;
    fullscreenparams[2] = z / 255.0f;
    fullscreenparams[3] = w / 255.0f;
}
static void setfullscreenshadercmd(char *name, int *x, int *y, int *z, int *w) { setfullscreenshader(name, *x, *y, *z, *w); }
static int setfullscreenshaderreg = registercommand("setfullscreenshader", setfullscreenshadercmd, "siiii");

void drawscreenquad(int w, int h, shaderrecord *shader)
{
    if(shader && renderpath) useshader(shader);
    glViewport(0, 0, w, h);
    // A chain pass reads a level that is 2^step times larger than the one it draws. Rectangle
    // textures take pixel coordinates, so a target 400 wide with step 1 reads up to 800. The final
    // pass reads at its own size.
    int shift = shader && (shader == scaleshader || shader == initshader) ? fullscreenstep : 0;
    float tw = (float)(w << shift), th = (float)(h << shift);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(tw, 0);
    glVertex2f(1, -1);
    glTexCoord2f(0, th);
    glVertex2f(-1, 1);
    glTexCoord2f(tw, th);
    glVertex2f(1, 1);
    glEnd();
}

// Texture and framebuffer names are generated once, while their storage is set up anew for each
// view size.
static void makelevels(int w, int h)
{
    if(!fstextures[0])
    {
        glGenTextures(fslevels, fstextures);
        if(glhasfbo && glfn.genframebuffers) glfn.genframebuffers(fsbuffers, fsframebuffers);
    }
    for(int k = 0; k < fslevels; k++)
    {
        // Deep levels of a small view shift down to 0, for example 40 >> 6, so each side is kept
        // at 1 or more.
        int lw = w >> k, lh = h >> k;
        setupgltexture(fstextures[k], lw > 0 ? lw : 1, lh > 0 ? lh : 1, nullptr, 3, false, GL_RGB, GL_TEXTURE_RECTANGLE_ARB,
                       false, true);
    }
    if(glhasfbo && fsframebuffers[0])
    {
        for(int k = 0; k < fsbuffers; k++)
        {
            glfn.bindframebuffer(GL_FRAMEBUFFER_EXT, fsframebuffers[k]);
            glfn.framebuffertexture2d(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB, fstextures[k + 1],
                                      0);
        }
        glfn.bindframebuffer(GL_FRAMEBUFFER_EXT, 0);
    }
    fswidth = w;
    fsheight = h;
    forgetboundtextures();
}

void fullscreenshaderpass(int w, int h)
{
    if(!fullscreenshader || !renderpath) return;
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
    if(w != fswidth || h != fsheight) makelevels(w, h);
    queueshaderenvv("fsparams", true, 0, fullscreenparams);
    float t = gametime / 1000.0f;
    queueshaderenv("millis", false, 1, t, t, t, 0);

    setactivetexunit(0);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, fstextures[0]);
    // Takes the view from the framebuffer before a later quad can draw over it.
    glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 0, 0, w, h);
    int n = fullscreenpasses, s = fullscreenstep;
    if(scaleshader)
    {
        bool fbo = glhasfbo && fsframebuffers[0];
        // Makes n - 1 levels, each from the one before: with n = 3 and s = 2 the passes go from
        // level 0 to 2 and from 2 to 4.
        for(int i = 0; i + 1 < n; i++)
        {
            int from = i * s, to = (i + 1) * s;
            int lw = w >> to, lh = h >> to;
            shaderrecord *pass = i == 0 && initshader ? initshader : scaleshader;
            glBindTexture(GL_TEXTURE_RECTANGLE_ARB, fstextures[from]);
            if(fbo) glfn.bindframebuffer(GL_FRAMEBUFFER_EXT, fsframebuffers[to - 1]);
            drawscreenquad(lw, lh, pass);
            // Without framebuffers the small quad lands in a corner of the view itself and is
            // copied from there. The damage does not last, because level 0 holds the view and the
            // final quad covers it all.
            if(!fbo)
            {
                glBindTexture(GL_TEXTURE_RECTANGLE_ARB, fstextures[to]);
                glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 0, 0, lw, lh);
            }
        }
        // The final quad must land in the window, not in the last level.
        if(fbo) glfn.bindframebuffer(GL_FRAMEBUFFER_EXT, 0);
        // Texture unit i gets level i * s, so with n = 3 and s = 2 units 0, 1 and 2 hold levels 0,
        // 2 and 4.
        for(int i = 0; i < n; i++)
        {
            setactivetexunit(i);
            glEnable(GL_TEXTURE_RECTANGLE_ARB);
            glBindTexture(GL_TEXTURE_RECTANGLE_ARB, fstextures[i * s]);
        }
        setactivetexunit(0);
    }
    drawscreenquad(w, h, fullscreenshader);
    if(scaleshader)
        for(int i = 0; i < n; i++)
        {
            setactivetexunit(i);
            glDisable(GL_TEXTURE_RECTANGLE_ARB);
        }
    // Leaves unit 0 active, also after the loop above has ended on a higher one.
    setactivetexunit(0);
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}
