/*
 * Sizes, creates, fills and blurs an effect's texture, through framebuffer objects or, without
 * them, by drawing in a corner of the window and copying the pixels out. updatetarget drives a
 * frame: it drops objects that no longer fit, creates new ones, then calls prepareframe,
 * cleartarget, renderclipbox and rendercontent in that order, and blurs last. The dirty area is
 * reset just before prepareframe, so what is collected from then on bounds the scissor boxes and
 * the tiled quads. Both blur paths end with the result in rendertex, which drawtargettexture
 * shows.
 */
#include "engine/render/rendertarget.h"
#include "engine/render/glstate.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/render/glcaps.h"
#include "engine/render/postprocess.h"
#include "engine/render/shader.h"
#include "engine/render/shaderparams.h"
#include "engine/render/texture.h"

// In order of preference: createtarget takes the first format that completes the framebuffer. An
// override must end its list with 0 and return storage that outlives the call.
const GLenum *rendertarget::texformatchoices() const
{
    static const GLenum formats[] = { GL_RGB, GL_RGB8, 0 };
    return formats;
}

const GLenum *rendertarget::depthbufferchoices() const
{
    static const GLenum formats[] = { GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT32, 0 };
    return formats;
}

static bool usefbo() { return glhasfbo && glfn.bindframebuffer; }
static void screensize(int &w, int &h)
{
    // Before a video surface exists the size falls back to 640x480, so the corner offsets still
    // have something to start from.
    SDL_Surface *s = SDL_GetVideoSurface();
    w = s ? s->w : 640;
    h = s ? s->h : 480;
}

void rendertarget::drawtiledquads()
{
    // The view fills only part of a larger texture, so coordinates stop at its edge: a 384 wide
    // view in a 512 texture ends at 0.75. Rectangle textures are addressed in texels, so there the
    // limit is 384 itself.
    float sx = target == GL_TEXTURE_RECTANGLE_ARB ? vieww : float(vieww) / texw,
          sy = target == GL_TEXTURE_RECTANGLE_ARB ? viewh : float(viewh) / texh;
    glBegin(GL_QUADS);
    if(blurtile && !dirty.empty())
    {
        // A row of 32 tiles holds at most 16 runs with gaps between them, hence 32 * 16 for the
        // whole grid.
        tilequad quads[32 * 16];
        int n = tilequads(dirty.tiles, quads, 32 * 16);
        for(int i = 0; i < n; i++)
        {
            // x1 is the last tile included, so it needs the + 1, while rows is already a count.
            // Tiles 8 to 15 give c0 = 0.25 and c1 = 0.5, which is -0.5 to 0 on screen.
            float c0 = quads[i].x0 / 32.0f, c1 = (quads[i].x1 + 1) / 32.0f, r0 = quads[i].y0 / 32.0f,
                  r1 = (quads[i].y0 + quads[i].rows) / 32.0f;
            glTexCoord2f(c0 * sx, r0 * sy);
            glVertex2f(c0 * 2 - 1, r0 * 2 - 1);
            glTexCoord2f(c1 * sx, r0 * sy);
            glVertex2f(c1 * 2 - 1, r0 * 2 - 1);
            glTexCoord2f(c1 * sx, r1 * sy);
            glVertex2f(c1 * 2 - 1, r1 * 2 - 1);
            glTexCoord2f(c0 * sx, r1 * sy);
            glVertex2f(c0 * 2 - 1, r1 * 2 - 1);
        }
    }
    else
    {
        glTexCoord2f(0, 0);
        glVertex2f(-1, -1);
        glTexCoord2f(sx, 0);
        glVertex2f(1, -1);
        glTexCoord2f(sx, sy);
        glVertex2f(1, 1);
        glTexCoord2f(0, sy);
        glVertex2f(-1, 1);
    }
    glEnd();
}

bool rendertarget::blurclipbox(int &x, int &y, int &w, int &h)
{
    return dirtyclipbox(dirty, vieww, viewh, texw, texh, 0, x, y, w, h);
}

bool rendertarget::renderclipbox(int &x, int &y, int &w, int &h)
{
    // Asks for 2 * blursize more than blurclipbox does: the blur reads neighbours of the pixels it
    // writes, and those must hold this frame's content. An empty dirty area gets no such margin.
    return dirtyclipbox(dirty, vieww, viewh, texw, texh, dirty.empty() ? 0 : 2 * blursize, x, y, w, h);
}

static void deletefb(GLuint &fb)
{
    if(fb && glfn.deleteframebuffers) glfn.deleteframebuffers(1, &fb);
    fb = 0;
}
static void deleterb(GLuint &rb)
{
    if(rb && glfn.deleterenderbuffers) glfn.deleterenderbuffers(1, &rb);
    rb = 0;
}
static void deletetex(GLuint &t)
{
    if(t) glDeleteTextures(1, &t);
    t = 0;
}

static void releaseblur(rendertarget &t)
{
    deletefb(t.blurfb);
    deletetex(t.blurtex);
    deleterb(t.blurdepth);
    // A zero size differs from any real one, so the next blurpasses computes its weights again.
    t.blursize = 0;
    t.blursigma = 0;
}

void releasetarget(rendertarget &t)
{
    deletefb(t.renderfb);
    deleterb(t.renderdepth);
    deletetex(t.rendertex);
    t.texw = t.texh = 0;
    releaseblur(t);
    // Forgetting the formats makes the next createtarget search the lists from the start. A mere
    // size change in updatetarget keeps the colour format.
    t.colourformat = t.depthformat = 0;
    t.unusable = false;
}

static void setuptargettexture(rendertarget &t, GLuint tex, GLenum format, bool filter)
{
    setupgltexture(tex, t.texw, t.texh, nullptr, 3, false, format, t.target, false, filter);
}

// Needs the formats createtarget settled on, and renderfb bound if there are framebuffers. The
// blur gets a framebuffer of its own only when the textures swap without rtsharefb; otherwise
// renderfb serves both textures in turn.
static void makeblur(rendertarget &t)
{
    if(t.blurtex) return;
    glGenTextures(1, &t.blurtex);
    setuptargettexture(t, t.blurtex, t.colourformat, true);
    if(t.swapsafterblur() && !rtsharefb)
    {
        glfn.genframebuffers(1, &t.blurfb);
        glfn.bindframebuffer(GL_FRAMEBUFFER_EXT, t.blurfb);
        glfn.framebuffertexture2d(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, t.target, t.blurtex, 0);
        // After a swap the scene content is drawn through this framebuffer, so it needs a depth
        // buffer just like renderfb.
        glfn.genrenderbuffers(1, &t.blurdepth);
        glfn.bindrenderbuffer(GL_RENDERBUFFER_EXT, t.blurdepth);
        glfn.renderbufferstorage(GL_RENDERBUFFER_EXT, t.depthformat, t.texw, t.texh);
        glfn.framebufferrenderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, t.blurdepth);
        glfn.bindframebuffer(GL_FRAMEBUFFER_EXT, t.renderfb);
    }
}

// the texture, framebuffer and depth buffer, trying the format lists until the framebuffer is complete
static void createtarget(rendertarget &t, int tw, int th)
{
    bool fbo = usefbo();
    t.texw = tw;
    t.texh = th;
    if(fbo)
    {
        if(!t.renderfb) glfn.genframebuffers(1, &t.renderfb);
        glfn.bindframebuffer(GL_FRAMEBUFFER_EXT, t.renderfb);
    }
    glGenTextures(1, &t.rendertex);
    t.target = t.userectangle() ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;
    const GLenum *formats = t.texformatchoices();
    // Without framebuffer objects there is nothing to test, so the first format is accepted as it
    // is and i stays 0.
    bool complete = !fbo;
    int i = 0;
    for(;; i++)
    {
        GLenum format = t.colourformat ? t.colourformat : formats[i];
        if(!format) break;
        setuptargettexture(t, t.rendertex, format, t.linearfiltered());
        if(!fbo) break;
        glfn.framebuffertexture2d(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, t.target, t.rendertex, 0);
        if(glfn.checkframebufferstatus(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT)
        {
            complete = true;
            break;
        }
        // Stops on the last real entry, so i never reaches the terminating 0. A format kept from
        // an earlier creation gets one try and no substitutes.
        if(t.colourformat || !formats[i + 1]) break;
    }
    if(!t.colourformat) t.colourformat = complete ? formats[i] : 0;
    if(fbo)
    {
        if(!t.renderdepth)
        {
            glfn.genrenderbuffers(1, &t.renderdepth);
            // A new renderbuffer has no storage. With an old depthformat left in place the loop
            // below would skip renderbufferstorage and attach it empty.
            t.depthformat = 0;
        }
        glfn.bindrenderbuffer(GL_RENDERBUFFER_EXT, t.renderdepth);
        const GLenum *depths = t.depthbufferchoices();
        for(int j = 0; t.depthformat || depths[j]; j++)
        {
            GLenum format = t.depthformat ? t.depthformat : depths[j];
            if(!t.depthformat) glfn.renderbufferstorage(GL_RENDERBUFFER_EXT, format, tw, th);
            glfn.framebufferrenderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, t.renderdepth);
            bool ok = glfn.checkframebufferstatus(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
            if(ok || t.depthformat)
            {
                t.depthformat = format;
                break;
            }
            if(!depths[j + 1]) break;
        }
        glfn.bindframebuffer(GL_FRAMEBUFFER_EXT, 0);
        // without a complete framebuffer the texture would be sampled undefined every frame: the
        // effect is skipped instead, and said once
        if(!complete)
        {
            // rendertex stays set, so later frames return early instead of searching again; a size
            // change or releasetarget clears the flag and allows another attempt.
            t.unusable = true;
            consolemsg(linekindwarning,
                       "no colour format gives a complete framebuffer for a %dx%d render target; its effect is off", tw, th);
        }
    }
}

void updatetarget(rendertarget &t, int w, int h, int blursize, float sigma)
{
    bool fbo = usefbo();
    int sw, sh, tw, th;
    screensize(sw, sh);
    targetfit fit = { t.userectangle(), t.screensized(), fbo, hwtexsize ? hwtexsize : 2048, sw, sh };
    fittargetsize(fit, w, h, tw, th, t.vieww, t.viewh);
    GLenum wanttarget = t.userectangle() ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;
    bool wantblurfb = t.swapsafterblur() && !rtsharefb;
    // Rebuilds when the fitted size or the texture target changed, or when the blur framebuffer's
    // presence no longer agrees with rtsharefb and swapsafterblur. Framebuffer, depth buffer and
    // textures go together because they must match in size.
    if(tw != t.texw || th != t.texh || (t.rendertex && wanttarget != t.target) || (fbo && t.blurfb && !wantblurfb) ||
       (fbo && wantblurfb && t.blurtex && !t.blurfb))
    {
        deletefb(t.renderfb);
        deleterb(t.renderdepth);
        deletetex(t.rendertex);
        t.texw = t.texh = 0;
        releaseblur(t);
        t.unusable = false;
    }
    if(!t.linearfiltered())
    {
        blursize = 0;
        releaseblur(t);
    }
    if(!t.rendertex) createtarget(t, tw, th);
    if(t.unusable) return;
    t.dirty.reset();
    // A false return skips the frame before the viewport or the content is touched, so the texture
    // keeps what it had.
    if(!t.prepareframe()) return;

    // GL counts rows from the bottom, so this is the top-right corner: a 256x256 view in a
    // 1024x768 window starts at 768, 512. A framebuffer of its own starts at 0, 0.
    int ox = fbo ? 0 : sw - t.vieww, oy = fbo ? 0 : sh - t.viewh;
    if(fbo)
    {
        if(blursize && !t.blurtex)
        {
            glfn.bindframebuffer(GL_FRAMEBUFFER_EXT, t.renderfb);
            makeblur(t);
        }
        if(t.swapsafterblur() && blursize)
        {
            // Last frame's result becomes the blur's intermediate texture and the new content goes
            // into the other one. Framebuffers and depth buffers swap along so that each texture
            // stays with the framebuffer it is attached to; with rtsharefb the single framebuffer
            // gets the new rendertex attached below instead.
            std::swap(t.rendertex, t.blurtex);
            if(!rtsharefb)
            {
                std::swap(t.renderfb, t.blurfb);
                std::swap(t.renderdepth, t.blurdepth);
            }
        }
        glfn.bindframebuffer(GL_FRAMEBUFFER_EXT, t.renderfb);
        if(t.swapsafterblur() && blursize && rtsharefb)
            glfn.framebuffertexture2d(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, t.target, t.rendertex, 0);
    }
    glViewport(ox, oy, t.vieww, t.viewh);
    // Runs before the scissor test is enabled, so an override's clear is not cut to the dirty box.
    t.cleartarget();

    int x, y, bw, bh;
    bool scissor = rtscissor && t.renderclipbox(x, y, bw, bh) && bw > 0 && bh > 0;
    if(!scissor)
    {
        x = y = 0;
        bw = t.vieww;
        bh = t.viewh;
    }
    if(scissor)
    {
        glScissor(ox + x, oy + y, bw, bh);
        glEnable(GL_SCISSOR_TEST);
    }
    // False means nothing was drawn: neither the copy nor the blur runs.
    bool drawn = t.rendercontent();
    if(scissor) glDisable(GL_SCISSOR_TEST);
    if(drawn)
    {
        if(!fbo)
        {
            glBindTexture(t.target, t.rendertex);
            // The box loses the corner offset on its way into the texture: with ox 768 and x 32,
            // window column 800 lands in texel column 32.
            glCopyTexSubImage2D(t.target, 0, x, y, ox + x, oy + y, bw, bh);
        }
        if(blursize) t.blurpasses(blursize, sigma);
    }
    if(fbo) glfn.bindframebuffer(GL_FRAMEBUFFER_EXT, 0);
    glViewport(0, 0, sw, sh);
    // the target's own textures were bound past the cache: a later bind of what the cache still
    // names (a shadow caster's frame, then the world's first texture) would be skipped and sample them
    forgetboundtextures();
}

// The first pass goes from rendertex to blurtex, the second back. Without framebuffers blurtex is
// not used: each pass draws rendertex into the window corner and copies the result over it.
void rendertarget::blurpasses(int size, float sigma)
{
    bool fbo = usefbo();
    int sw, sh;
    screensize(sw, sh);
    int ox = fbo ? 0 : sw - vieww, oy = fbo ? 0 : sh - viewh;
    int x, y, w, h;
    bool scissor = rtscissor && blurclipbox(x, y, w, h) && w > 0 && h > 0;
    if(!scissor)
    {
        x = y = 0;
        w = vieww;
        h = viewh;
    }
    if(fbo && !blurtex) makeblur(*this);
    if(size != blursize || (size && sigma != blursigma))
    {
        computeblurweights(size, sigma, blurweights, bluroffsets);
        blursize = size;
        blursigma = sigma;
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    if(scissor)
    {
        glScissor(ox + x, oy + y, w, h);
        glEnable(GL_SCISSOR_TEST);
    }
    // the quads span the view in -1..1: the content's (or the caller's) camera must not move them
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The same condition under which makeblur creates blurfb, so a separate framebuffer is bound
    // only where one exists.
    bool separate = fbo && swapsafterblur() && !rtsharefb;
    for(int pass = 0; pass < 2; pass++)
    {
        // Tap distances are in texels. Rectangle textures take them unscaled; others need the full
        // texture size along the pass's axis, not the view's.
        int extent = target == GL_TEXTURE_RECTANGLE_ARB ? 1 : (pass ? texh : texw);
        setupblurshader(pass, extent, size, blurweights, bluroffsets, target);
        GLuint from = pass ? blurtex : rendertex, to = pass ? rendertex : blurtex;
        if(fbo)
        {
            // With one framebuffer the second pass leaves rendertex attached, ready for the next
            // frame's content.
            if(separate) glfn.bindframebuffer(GL_FRAMEBUFFER_EXT, pass ? renderfb : blurfb);
            else glfn.framebuffertexture2d(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, target, to, 0);
        }
        glBindTexture(target, fbo ? from : rendertex);
        drawtiledquads();
        if(!fbo) glCopyTexSubImage2D(target, 0, x, y, ox + x, oy + y, w, h);
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    if(scissor) glDisable(GL_SCISSOR_TEST);
    // Both tests are switched on whatever their state was before, so code that wants them off
    // after a blur must say so.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
}

void drawtargettexture(const rendertarget &t, int w, int h)
{
    bool rect = t.target == GL_TEXTURE_RECTANGLE_ARB;
    useshader(rect ? stockshaderrect : stockshaderdefault);
    glColor3f(1, 1, 1);
    glEnable(t.target);
    glBindTexture(t.target, t.rendertex);
    // Row 0 of a GL texture is the bottom one, so debugupsidedown puts the highest coordinate at
    // the quad's top edge.
    float s = rect ? t.vieww : 1, v = rect ? t.viewh : 1, t0 = t.debugupsidedown() ? v : 0, t1 = t.debugupsidedown() ? 0 : v;
    glBegin(GL_QUADS);
    glTexCoord2f(0, t0);
    glVertex2i(0, 0);
    glTexCoord2f(s, t0);
    glVertex2i(w, 0);
    glTexCoord2f(s, t1);
    glVertex2i(w, h);
    glTexCoord2f(0, t1);
    glVertex2i(0, h);
    glEnd();
    glDisable(t.target);
    useshader(stockshadernotexture);
}
