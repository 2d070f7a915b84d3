/*
 * Renders the shadow casters near the camera into a square texture and projects that texture onto
 * the world. shadowmappass updates the target, whose rendercontent fixes smview and smmatrices,
 * lets the game objects register themselves as casters and then draws the receivers. After that,
 * chunkinshadowmap picks the chunks to shade, and pushshadowmap, adjustshadowmaporigin and
 * popshadowmap bracket their drawing. These lean on the state left by the last render, so the pass
 * has to come before them. The world renderer reaches them through framehook and geomhook, which
 * installshadowmap fills in when effects load.
 */
#include "engine/render/shadowmap.h"
#include "engine/core/lifecycle.h"
#include <algorithm>
#include "engine/core/ident.h"
#include "engine/render/camera.h"
#include "engine/render/framehooks.h"
#include "engine/render/geomchunk.h"
#include "engine/render/geomhooks.h"
#include "engine/render/glstate.h"
#include "engine/render/glcaps.h"
#include "engine/render/renderframe.h"
#include "engine/render/rendertarget.h"
#include "engine/render/shader.h"
#include "engine/render/shaderparams.h"
#include "engine/render/worldpass.h"
#include "engine/world/bodies.h"
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"

// Hook of the variables that decide the size or the pixel format: the old target is dropped rather
// than altered in place.
static void targetchanged() { releaseshadowmaptarget(); }

int shadowmap = registerintvar("shadowmap", 0, 0, 1, &shadowmap, nullptr, identpersist);
// The side as a power of two: 9 gives 1 << 9 = 512 texels, and the range runs from 128 to 2048.
int shadowmapsize = registerintvar("shadowmapsize", 7, 9, 11, &shadowmapsize, targetchanged, identpersist);
// Half the side of the covered square in world units. With 96 and 512 texels, one texel covers 192
// / 512 = 0.375 units.
int shadowmapradius = registerintvar("shadowmapradius", 64, 96, 256, &shadowmapradius, nullptr, identpersist);
int shadowmapheight = registerintvar("shadowmapheight", 0, 32, 128, &shadowmapheight, nullptr, 0);
int shadowmapdist = registerintvar("shadowmapdist", 128, 256, 512, &shadowmapdist, nullptr, identpersist);
int fpshadowmap = registerintvar("fpshadowmap", 0, 0, 1, &fpshadowmap, targetchanged, identpersist);
int shadowmapprecision = registerintvar("shadowmapprecision", 0, 0, 1, &shadowmapprecision, targetchanged, identpersist);
int shadowmapambient = registerintvar("shadowmapambient", 0, 0, 0xFFFFFF, &shadowmapambient, nullptr, identmapsetting);
int blurshadowmap = registerintvar("blurshadowmap", 0, 1, 3, &blurshadowmap, nullptr, identpersist);
int blursmsigma = registerintvar("blursmsigma", 1, 100, 200, &blursmsigma, nullptr, identpersist);
int shadowmapcastersvar = registerintvar("shadowmapcasters", 0, 0, 0, &shadowmapcasters, nullptr, 0); // read-only
// Both biases are in world units and are divided by shadowmapdist before use, so changing the
// distance changes the values the shader gets.
int shadowmapbias = registerintvar("shadowmapbias", 0, 5, 1024, &shadowmapbias, nullptr, identpersist);
int shadowmappeelbias = registerintvar("shadowmappeelbias", 0, 20, 1024, &shadowmappeelbias, nullptr, identpersist);
int smdepthpeel = registerintvar("smdepthpeel", 0, 1, 1, &smdepthpeel, nullptr, 0);
int smoothshadowmappeel = registerintvar("smoothshadowmappeel", 0, 0, 0, &smoothshadowmappeel, nullptr, 0); // read-only
int debugsm = registerintvar("debugsm", 0, 0, 1, &debugsm, nullptr, 0);

// Written by rendercontent and read afterwards by the caster and chunk tests, so it describes the
// map as last rendered, not the present camera.
static shadowview smview;
// [0] is the projection and [1] the modelview matrix of the last render; pushshadowmap multiplies
// them into the texture matrix.
static double smmatrices[2][16];

namespace
{
struct shadowmaptexture : rendertarget
{
    const GLenum *texformatchoices() const override
    {
        // One list in falling order of precision, ended by 0. The three cases differ in where they
        // start, so a better choice still has the lesser formats behind it.
        static const GLenum formats[] = { GL_RGBA16F_ARB, GL_RGBA16, GL_RGBA, GL_RGBA8, 0 };
        if(fpshadowmap && glhasfloattex && glhasfbo) return formats;
        if(shadowmapprecision && glhasfbo) return formats + 1;
        return formats + 2;
    }
    bool swapsafterblur() const override { return true; }
    bool debugupsidedown() const override { return false; }
    void cleartarget() override
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    bool renderclipbox(int &x, int &y, int &w, int &h) override
    {
        // Leaves a frame of two texels around the drawing: a view of 512 gives a box of 508 x 508
        // at (2, 2).
        x = y = 2;
        w = vieww - 4;
        h = viewh - 4;
        return true;
    }
    bool blurclipbox(int &x, int &y, int &w, int &h) override
    {
        // Widens the dirty box by twice the blur radius and keeps it inside the two-texel frame.
        // With a view of 512, radius 1 and a box from -0.5 to 0.5, x is 128 - 2 = 126 and w is 386
        // - 126 = 260. An empty dirty box gives a negative w and h while the result is still true,
        // so rendercontent tests both sizes.
        int b = 2 * blursize;
        x = std::max(2, (int)floorf((dirty.box[0] + 1) / 2 * vieww) - b);
        y = std::max(2, (int)floorf((dirty.box[1] + 1) / 2 * viewh) - b);
        w = std::min((int)ceilf((dirty.box[2] + 1) / 2 * vieww) + b, vieww - 2) - x;
        h = std::min((int)ceilf((dirty.box[3] + 1) / 2 * viewh) + b, viewh - 2) - y;
        return true;
    }
    bool rendercontent() override;
    void drawdebugview(int w, int h) override;
};
shadowmaptexture smtarget;
} // namespace

bool shadowmaptexture::rendercontent()
{
    physbody *v = viewbody();
    // Leaves before any matrix is pushed, so the stacks stay balanced.
    if(!v) return false;
    int R = shadowmapradius, H = shadowmapheight, D = shadowmapdist;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-R, R, -R, R, -D, D);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Has to run before the matrix below is built, which takes lx, ly, sx and sy from it.
    setupshadowview(smview, v->pos, v->yaw, v->pitch, R, H, D, vieww, viewh);
    smview.blursize = blursize;
    fvec3 f;
    dirfromangles(v->yaw, v->pitch, 1, 0, f);
    // The length of the horizontal part of the view direction times R. It pushes the square ahead
    // of the camera: fully when looking level, not at all when looking straight down.
    // shadowmaprect writes the same shift as radius * cos(pitch).
    float q = sqrtf(R * f.x * R * f.x + R * f.y * R * f.y);
    // A shear in column order: x and y slide by lx and ly per unit of height, so the points along
    // one light ray fall on the same texel.
    GLfloat m[16] = { 1, 0, 0, 0, 0, 1, 0, 0, smview.lx, smview.ly, 1, 0, 0, 0, 0, 1 };
    glLoadMatrixf(m);
    // The shear also acts on the drop by H, and the H * lx and H * ly terms cancel that. What
    // remains sideways is the snap and q, just as shadowmaprect computes it; the two must be
    // changed together.
    glTranslatef(H * smview.lx + smview.sx, H * smview.ly + smview.sy + q, -H);
    glRotatef(v->yaw, 0, 0, -1);
    glTranslatef(-v->pos.x, -v->pos.y, -v->pos.z);
    // Read back before the matrices are popped, because the receivers are projected with exactly
    // what the casters were drawn with.
    glGetDoublev(GL_PROJECTION_MATRIX, smmatrices[0]);
    glGetDoublev(GL_MODELVIEW_MATRIX, smmatrices[1]);
    float peel = smoothshadowmappeel ? 0 : shadowmappeelbias;
    // With the defaults 5, 20 and 256 the shader gets -5 / 256 = -0.020 and 1 - 25 / 256 = 0.902;
    // with the smooth peel the second is 1 - 5 / 256 = 0.980.
    queueshaderenv("shadowmapbias", false, 0, -shadowmapbias / float(D), 1 - (peel + shadowmapbias) / D, 0, 0);
    // Counting starts anew here; notecaster adds to it during the pass below, and the receiver
    // tests and the return value depend on it.
    shadowmapcasters = 0;
    // shadowmapcasts answers false unless this is set, so it must enclose the object pass and
    // nothing else.
    inshadowpass = true;
    gameobjectspass();
    inshadowpass = false;
    if(shadowmapcasters && smdepthpeel)
    {
        int x, y, w, h;
        if(!rtscissor) drawshadowmapreceivers();
        else if(blurclipbox(x, y, w, h) && w > 0 && h > 0)
        {
            SDL_Surface *s = SDL_GetVideoSurface();
            // Without framebuffer objects the box is offset to the upper right corner of the
            // window: for a window of 1024 x 768 and a view of 512 the offset is (512, 256).
            int ox = glhasfbo || !s ? 0 : s->w - vieww, oy = glhasfbo || !s ? 0 : s->h - viewh;
            glScissor(ox + x, oy + y, w, h);
            glEnable(GL_SCISSOR_TEST);
            drawshadowmapreceivers();
            glDisable(GL_SCISSOR_TEST);
        }
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // False when nothing cast into the map, although the matrices and smview have been renewed by
    // then.
    return shadowmapcasters > 0;
}

void shadowmaptexture::drawdebugview(int w, int h)
{
    if(!shadowmapcasters) return;
    // The colour masks tell the overlays apart: the dirty box goes to red, the tiles to blue.
    glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_FALSE);
    if(rtscissor && !dirty.empty())
    {
        glBegin(GL_QUADS);
        float x1 = (dirty.box[0] + 1) / 2 * w, y1 = (dirty.box[1] + 1) / 2 * h, x2 = (dirty.box[2] + 1) / 2 * w,
              y2 = (dirty.box[3] + 1) / 2 * h;
        glVertex2f(x1, y1);
        glVertex2f(x2, y1);
        glVertex2f(x2, y2);
        glVertex2f(x1, y2);
        glEnd();
    }
    glColorMask(GL_FALSE, GL_FALSE, GL_TRUE, GL_FALSE);
    if(blurtile)
    {
        // Room for the worst case: 32 rows with 16 separate runs, every other tile being set.
        tilequad quads[32 * 16];
        int n = tilequads(dirty.tiles, quads, 32 * 16);
        for(int pass = 0; pass < 2; pass++)
        {
            if(pass) glColor3f(1, 1, 1);
            else glColor3f(1, 1, 0.5f);
            for(int i = 0; i < n; i++)
            {
                // x1 is the last column of the run, hence the + 1, while rows is already a count.
                float x1 = quads[i].x0 / 32.0f * w, x2 = (quads[i].x1 + 1) / 32.0f * w, y1 = quads[i].y0 / 32.0f * h,
                      y2 = (quads[i].y0 + quads[i].rows) / 32.0f * h;
                glBegin(pass ? GL_LINE_LOOP : GL_QUADS);
                glVertex2f(x1, y1);
                glVertex2f(x2, y1);
                glVertex2f(x2, y2);
                glVertex2f(x1, y2);
                glEnd();
            }
        }
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glColor3f(1, 1, 1);
}

void shadowmappass()
{
    if(!shadowmap || !renderpath) return;
    // Fog is switched off for the whole update, as the values drawn into the map are not scene
    // colours.
    glDisable(GL_FOG);
    updatetarget(smtarget, 1 << shadowmapsize, 1 << shadowmapsize, blurshadowmap, blursmsigma / 100.0f);
    glEnable(GL_FOG);
}

// Refreshes the blur radius from the target on each use, since margins() widens boxes and tiles by
// it.
static shadowview &liveview()
{
    smview.blursize = smtarget.blursize;
    return smview;
}

bool shadowmapcasts(const fvec3 &c, float r) { return inshadowpass && shadowcasts(liveview(), c, r); }
bool noteshadowcaster(const fvec3 &c, float r, float h) { return notecaster(liveview(), smtarget.dirty, c, r, h); }

static bool chunkinshadowmap(geomchunk *c)
{
    if(!shadowmap || !renderpath || !shadowmapcasters) return false;
    return boxinshadowmap(liveview(), smtarget.dirty, c->shadowmin, c->shadowmax, blurtile != 0);
}

// Push, adjust and pop all ask this. Its answer must not change between them, or the texture
// matrix stack of unit 2 goes out of balance.
static bool hastarget() { return shadowmap && smtarget.rendertex && !smtarget.unusable; }

// the receivers' units: the map on 7, its projection as unit 2's texture matrix
static void pushshadowmap()
{
    if(!hastarget()) return;
    setactivetexunit(7);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, smtarget.rendertex);
    setactivetexunit(2);
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // Reads from the bottom up: world to map square, -1..1 to 0..1, and depth reversed. With a
    // bias of 5 and a distance of 256, the height of the projection centre gives 1 - 5 / 256 =
    // 0.980, and 256 units below it gives -0.020.
    glTranslatef(0.5f, 0.5f, 1 - shadowmapbias / float(shadowmapdist));
    glScalef(0.5f, 0.5f, -1);
    glMultMatrixd(smmatrices[0]);
    glMultMatrixd(smmatrices[1]);
    // Keeps a clean copy of the projection under the one that adjustshadowmaporigin changes for
    // each chunk origin.
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    setactivetexunit(0);
    if(glfn.clientactivetexture) glfn.clientactivetexture(GL_TEXTURE0_ARB);
    float c[3];
    shadowambientcolour(shadowmapambient, worldheader.ambient, worldheader.skylight, c);
    queueshaderenv("shadowmapambient", true, 7, c[0], c[1], c[2], 0);
}

static void popshadowmap()
{
    if(!hastarget()) return;
    setactivetexunit(7);
    glDisable(GL_TEXTURE_2D);
    setactivetexunit(2);
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    setactivetexunit(0);
}

// Chunk vertices are stored relative to an origin and scaled, and the texture matrix has to undo
// that: with origin 512 and scale 0.25, a coordinate of 8 becomes 512 + 2 = 514.
static void adjustshadowmaporigin(const int origin[3], float scale)
{
    if(!hastarget()) return;
    setactivetexunit(2);
    glMatrixMode(GL_TEXTURE);
    // Pop and push bring the clean projection back first; otherwise the origins of successive
    // chunks would add up.
    glPopMatrix();
    glPushMatrix();
    glTranslatef((float)origin[0], (float)origin[1], (float)origin[2]);
    glScalef(scale, scale, scale);
    glMatrixMode(GL_MODELVIEW);
    setactivetexunit(0);
}

void releaseshadowmaptarget() { releasetarget(smtarget); }

void drawshadowmapdebug()
{
    if(!hastarget()) return;
    SDL_Surface *screen = SDL_GetVideoSurface();
    if(!screen) return;
    // Keeps the proportions of the screen: 1024 x 768 gives 384 x 288.
    int c = std::min(screen->w, screen->h) / 2, h = screen->h * c / screen->w;
    drawtargettexture(smtarget, c, h);
    smtarget.drawdebugview(c, h);
}

namespace
{
void lightdir(float dir[3])
{
    dir[0] = shadowmaplightdir.x;
    dir[1] = shadowmaplightdir.y;
    dir[2] = shadowmaplightdir.z;
}
void showdebug() { drawshadowmapdebug(); }
void releaseshadow() { releaseshadowmaptarget(); }
void installshadowmap()
{
    // float textures make the shadow map and the smooth peel usable
    if(glhasfloattex)
    {
        // Assigned directly, which does not go through the console, where smoothshadowmappeel has
        // no range to be set in.
        shadowmap = 1;
        smoothshadowmappeel = 1;
    }
    framehook.shadowmappass = shadowmappass;
    framehook.showshadowmapdebug = showdebug;
    framehook.isshadowmapreceiver = chunkinshadowmap;
    framehook.pushshadowmap = pushshadowmap;
    framehook.adjustshadowmaporigin = adjustshadowmaporigin;
    framehook.popshadowmap = popshadowmap;
    geomhook.shadowdir = lightdir;
    geomhook.updateshadowdir = estimateshadowdir;
}
struct installer
{
    // Runs during static initialisation and merely registers the listeners; the choice that
    // depends on glhasfloattex waits for lifeloadeffects.
    installer()
    {
        addlistener(lifeloadeffects, "shadowmap", installshadowmap);
        addlistener(lifereleasegl, "shadowmap", releaseshadow);
    }
} installed;
} // namespace
