// Blur shaders and the full-screen post-process. Every offscreen render target blurs with the
// separable Gaussian of computeblurweights (engine/render/targetmath.h) through the shaders "blurx1".."blury7" (and their "rect"
// forms); setfullscreenshader picks an optional effect drawn over the finished 3D view, with an
// optional chain of half-size levels made by its "_scale" and "_init" shaders.
#pragma once
#include "engine/render/glheaders.h"

struct shaderrecord;

extern shaderrecord *fullscreenshader;
extern float fullscreenparams[4];
// the level chain of the effect: n passes, each halving the size s times
extern int fullscreenpasses, fullscreenstep;

// binds the blur shader of that axis (0 x, 1 y), radius and target and sends its parameters; size is
// the texture's width or height, 1 for rectangle textures
void setupblurshader(int axis, int size, int radius, const float weights[8], const float offsets[8], GLenum target);
// "setfullscreenshader name x y z w" (empty name: off)
void setfullscreenshader(const char *name, int x, int y, int z, int w);
// step 23 of the frame: the effect over the view of w by h
void fullscreenshaderpass(int w, int h);
// one quad from (-1, -1) to (1, 1) with texture coordinates in source pixels
void drawscreenquad(int w, int h, shaderrecord *shader);
// GL reset: the effect's textures and framebuffers go and the effect is switched off
void releasepostprocess();
