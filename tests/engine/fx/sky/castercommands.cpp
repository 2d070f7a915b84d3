// Test-only commands of the shadow test program (the test game module, which draws no objects of its
// own): "loadtestmap name" reads a map file; "testcaster x y z r h" makes the game objects one box of
// half width r and half height h at a point, drawn magenta in the view and, in the shadow-map pass,
// registered as a caster and drawn with the caster shader, as a model would be; "testdecal kind x y z
// nx ny nz radius" places a decal as the game would (white, sub-image 0); "testexplosion x y z size kind
// fade" sets off an explosion of a particle kind.
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/fx/decals.h"
#include "engine/fx/depthfx.h"
#include "engine/fx/particles.h"
#include "engine/render/glheaders.h"
#include "engine/render/renderframe.h"
#include "engine/render/shader.h"
#include "engine/render/shadowmap.h"
#include "engine/world/mapfile.h"
#include "tests/support/testgame.h"

static bool casteron = false;
static fvec3 castercentre;
static float casterradius = 0, casterheight = 0;

static void drawbox(const fvec3 &c, float r, float h)
{
    static const int faces[6][4] = { { 0, 2, 6, 4 }, { 1, 5, 7, 3 }, { 0, 4, 5, 1 },
                                     { 2, 3, 7, 6 }, { 0, 1, 3, 2 }, { 4, 6, 7, 5 } };
    glBegin(GL_QUADS);
    for(const auto &f : faces)
        for(int i : f) glVertex3f(c.x + (i & 1 ? r : -r), c.y + (i & 2 ? r : -r), c.z + (i & 4 ? h : -h));
    glEnd();
}

static void drawcaster()
{
    if(!casteron) return;
    GLboolean culling = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_CULL_FACE);
    if(inshadowpass)
    {
        if(!shadowmapcasts(castercentre, casterradius))
        {
            if(culling) glEnable(GL_CULL_FACE);
            return;
        }
        noteshadowcaster(castercentre, casterradius, casterheight);
        useshader(findshader("shadowmapcaster"));
        drawbox(castercentre, casterradius, casterheight);
    }
    else
    {
        useshader(stockshadernotexture);
        glDisable(GL_TEXTURE_2D);
        glColor3f(1, 0, 1);
        drawbox(castercentre, casterradius, casterheight);
        glColor3f(1, 1, 1);
        glEnable(GL_TEXTURE_2D);
    }
    if(culling) glEnable(GL_CULL_FACE);
}

static void testcaster(float *x, float *y, float *z, float *r, float *h)
{
    castercentre = fvec3(*x, *y, *z);
    casterradius = *r;
    casterheight = *h;
    casteron = *r > 0;
    testgameobjects = drawcaster;
}
static int testcasterreg = registercommand("testcaster", testcaster, "fffff");

static void loadtestmap(const char *name) { readmapfile(name, nullptr); }
static int loadtestmapreg = registercommand("loadtestmap", loadtestmap, "s");

static void testdecal(int *kind, float *x, float *y, float *z, float *nx, float *ny, float *nz, float *radius)
{
    const uint8_t white[3] = { 255, 255, 255 };
    placedecal(*kind, fvec3(*x, *y, *z), fvec3(*nx, *ny, *nz), *radius, white, 0);
}
static int testdecalreg = registercommand("testdecal", testdecal, "ifffffff");

static void testexplosion(float *x, float *y, float *z, float *size, int *kind, int *fade)
{
    spawnexplosion(fvec3(*x, *y, *z), *size, *kind, *fade);
}
static int testexplosionreg = registercommand("testexplosion", testexplosion, "ffffii");

// "explosionstats": the explosion pass's mesh draws so far and the soft explosions kept this frame
static void explosionstats() { consoleinfo("explosion draws %d soft %d", explosiondraws, softpartcount); }
static int explosionstatsreg = registercommand("explosionstats", explosionstats, "");

// "decalstats": the latest decal pass's draw calls and the bullet holes' ring
static void decalstats()
{
    const decalbank &b = decalbanks[decalbullet];
    consoleinfo("decal calls %d ring %d %d", decaldrawcalls, b.startvert, b.endvert);
}
static int decalstatsreg = registercommand("decalstats", decalstats, "");
