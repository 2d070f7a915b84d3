// The depth effect of soft explosions: a render target holding the world's eye depth around the
// visible explosions of the glare fireball renderer that touch geometry, so that the explosion shaders
// fade each ball where it nears what lies behind it. Its arithmetic is in depthfxmath.h; the balls
// themselves are drawn by explosiongl.cpp.
#pragma once
#include "engine/fx/depthfxmath.h"

struct partrecord;

extern int depthfx, depthfxsize, depthfxrect, depthfxfilter, fpdepthfx, depthfxprecision, depthfxemuprecision, depthfxfpscale,
    depthfxscale, depthfxblend, depthfxmargin, depthfxbias, blurdepthfx, blurdepthfxsigma, depthfxscissor, debugdepthfx;

// the shared results of the last collection
extern fvec3 softpartboxmin, softpartboxmax;
extern const void *softpartnearest[4];
extern float softpartdepths[4];
extern int softpartcount;

// renders the target for this frame (the frame calls it)
void updatedepthfx();
// frees the target's GL objects (GL reset, the target's settings)
void releasedepthfx();
// the target and its bounds in the HUD's corner (debugdepthfx)
void showdepthfxdebug();

// whether the balls of this frame use the soft shaders: depthfx on, a target texture, a kept explosion
bool softexplosions();
bool depthfxrectangle();
// whether the target's format holds the depth at 16 bits or more
bool depthfxhighprecision();
// the shaders' scale from screen units to target texture coordinates
void depthfxviewscale(float &sx, float &sy);
unsigned depthfxtex();
// the soft parameters of one ball of final diameter d (2.5 x (size + growth))
softparams softexplosionparams(const partrecord *p, float d);

// mesh draws of the latest explosion pass (for tests)
extern int explosiondraws;
// fills the particle drawing's fireball slots (GL side)
void installexplosiondrawing();
