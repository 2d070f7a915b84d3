// Render targets: the part of a frame an effect renders into a texture (glare, depth effect, shadow map).
// The base class sizes the target, creates its texture and framebuffer (or renders into the back
// buffer's top-right corner and copies it out), keeps rendering and blurring inside the dirty box and
// tiles, and blurs in two separable passes; each effect overrides what differs.
#pragma once
#include "engine/render/glheaders.h"
#include "engine/render/targetmath.h"

struct rendertarget
{
    int texw = 0, texh = 0, vieww = 0, viewh = 0;
    GLenum colourformat = 0, depthformat = 0, target = GL_TEXTURE_2D;
    GLuint rendertex = 0, renderfb = 0, renderdepth = 0;
    GLuint blurtex = 0, blurfb = 0, blurdepth = 0;
    int blursize = 0;
    float blursigma = 0;
    // the weights and tap distances of the last blur; bluroffsets[0] stays 0, which the blur shader
    // setup puts beside the first distance in the component of the other axis
    float blurweights[8] = {}, bluroffsets[8] = {};
    dirtyarea dirty;
    // no colour format gave a complete framebuffer: the effect is skipped (warned once)
    bool unusable = false;

    virtual ~rendertarget() {}
    virtual const GLenum *texformatchoices() const;
    virtual const GLenum *depthbufferchoices() const;
    virtual void drawtiledquads();
    virtual bool swapsafterblur() const { return false; }
    virtual bool rendercontent() { return true; }
    virtual bool prepareframe() { return true; }
    virtual void blurpasses(int size, float sigma);
    virtual bool renderclipbox(int &x, int &y, int &w, int &h);
    virtual bool blurclipbox(int &x, int &y, int &w, int &h);
    virtual void cleartarget() {}
    virtual bool screensized() const { return false; }
    virtual bool userectangle() const { return false; }
    virtual bool linearfiltered() const { return true; }
    virtual void drawdebugview(int w, int h)
    {
        (void)w;
        (void)h;
    }
    virtual bool debugupsidedown() const { return true; }
};

// renders the target for this frame at (at most) w x h with a blur of blursize and sigma
void updatetarget(rendertarget &t, int w, int h, int blursize, float sigma);
// frees the target's GL objects (GL reset, size or format changes)
void releasetarget(rendertarget &t);
// the target's texture as a w x h quad at the screen's top-left corner, as the debug views show it
void drawtargettexture(const rendertarget &t, int w, int h);
