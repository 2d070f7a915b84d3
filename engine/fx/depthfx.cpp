/*
 * Renders a small depth image around the visible explosions and hands out the numbers with which
 * their shaders read it. On the frame's call, updatedepthfx updates the target, whose prepareframe
 * gathers the explosions into the softpart globals and the dirty area, and whose rendercontent
 * draws the geometry inside the gathered box. The queries further down read the same globals and
 * the target's format, so they are meaningful after that update and until the next one. The way
 * depth is encoded is chosen both when rendering and when computing a ball's parameters, and the
 * two choices must agree.
 */
#include "engine/fx/depthfx.h"
#include "engine/core/lifecycle.h"
#include <algorithm>
#include <cmath>
#include "engine/core/clocks.h"
#include "engine/core/ident.h"
#include "engine/fx/particles.h"
#include "engine/render/camera.h"
#include "engine/render/culling.h"
#include "engine/render/framehooks.h"
#include "engine/render/glcaps.h"
#include "engine/render/rendertarget.h"
#include "engine/render/shader.h"
#include "engine/render/worldpass.h"
#include "engine/world/bodies.h"
#include "engine/world/collision.h"

// Settings that decide the target's size, format or filtering drop the existing target, so that it
// is not used on with the old values. Settings read afresh at each use need no callback.
static void targetchanged() { releasedepthfx(); }

int depthfx = registerintvar("depthfx", 0, 1, 1, &depthfx, nullptr, identpersist);
// An exponent: 7 gives a target of 128 x 128 texels, and the range 6..12 gives 64 to 4096.
int depthfxsize = registerintvar("depthfxsize", 6, 7, 12, &depthfxsize, targetchanged, identpersist);
int depthfxrect = registerintvar("depthfxrect", 0, 0, 1, &depthfxrect, targetchanged, identpersist);
int depthfxfilter = registerintvar("depthfxfilter", 0, 1, 1, &depthfxfilter, targetchanged, identpersist);
int fpdepthfx = registerintvar("fpdepthfx", 0, 0, 1, &fpdepthfx, targetchanged, identpersist);
int depthfxprecision = registerintvar("depthfxprecision", 0, 0, 1, &depthfxprecision, targetchanged, identpersist);
int depthfxemuprecision = registerintvar("depthfxemuprecision", 0, 1, 1, &depthfxemuprecision, nullptr, identpersist);
int depthfxfpscale = registerintvar("depthfxfpscale", 1, 4096, 65536, &depthfxfpscale, nullptr, identpersist);
int depthfxscale = registerintvar("depthfxscale", 1, 64, 256, &depthfxscale, nullptr, identpersist);
int depthfxblend = registerintvar("depthfxblend", 1, 16, 64, &depthfxblend, nullptr, identpersist);
int depthfxmargin = registerintvar("depthfxmargin", 0, 16, 64, &depthfxmargin, nullptr, 0);
int depthfxbias = registerintvar("depthfxbias", 0, 1, 64, &depthfxbias, nullptr, 0);
int blurdepthfx = registerintvar("blurdepthfx", 0, 1, 7, &blurdepthfx, nullptr, identpersist);
// In hundredths: 50 is passed on as a sigma of 0.5.
int blurdepthfxsigma = registerintvar("blurdepthfxsigma", 1, 50, 200, &blurdepthfxsigma, nullptr, identpersist);
// At 2 each ball adds its own screen bounds to the dirty area; at lower values one box around the
// kept balls is projected instead.
int depthfxscissor = registerintvar("depthfxscissor", 0, 2, 2, &depthfxscissor, nullptr, 0);
int debugdepthfx = registerintvar("debugdepthfx", 0, 0, 1, &debugdepthfx, nullptr, 0);

fvec3 softpartboxmin, softpartboxmax;
// Parallel to softpartdepths and sorted by rising depth, with the first softpartcount entries in
// use. The pointers serve to recognise a particle again and are not followed here.
const void *softpartnearest[4] = {};
float softpartdepths[4] = {};
int softpartcount = 0;

// Formats precise enough to hold the depth in one piece, scaled by depthfxfpscale. The others need
// the depth spread over channels or stored relative to the nearest explosions.
static bool highformat(GLenum f) { return f == 0x8886 || f == GL_RGB16F_ARB || f == GL_RGB16; }

static void collectsoftparticles(dirtyarea &dirty, int blursize, int vieww, int viewh, GLenum format);

namespace
{
struct depthfxtexture : rendertarget
{
    // The list runs from most to least demanding and ends in 0; returning a later start leaves out
    // the formats that the card or the settings rule out. Without float textures or framebuffer
    // objects it starts at the 8-bit formats.
    const GLenum *texformatchoices() const override
    {
        static const GLenum formats[] = { 0x8886, GL_RGB16F_ARB, GL_RGB16, GL_RGBA, GL_RGBA8, GL_RGB, GL_RGB8, 0 };
        if(!glhasfloattex || !glhasfbo) return formats + 3;
        if(fpdepthfx && glhasfloatbuffer && userectangle() && !depthfxfilter) return formats;
        if(fpdepthfx) return formats + 1;
        if(depthfxprecision) return formats + 2;
        return formats + 3;
    }
    bool screensized() const override { return depthfxrect != 0; }
    bool userectangle() const override { return depthfxrect && glhastexrect; }
    bool linearfiltered() const override { return depthfxfilter != 0; }
    // Collecting comes first because it fills both the count and the dirty area tested next.
    // Debugging forces an update even with no explosions.
    bool prepareframe() override
    {
        collectsoftparticles(dirty, blursize, vieww, viewh, colourformat);
        return (softpartcount > 0 && !dirty.empty()) || debugdepthfx;
    }
    void cleartarget() override
    {
        // White is the greatest value a channel can hold, so texels where no geometry is drawn
        // read as far away.
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    bool rendercontent() override
    {
        // reflectside is shared with other passes, so it is changed just for this one and then
        // restored.
        int was = reflectside;
        reflectside = 1;
        // The order of these tests must match softexplosionparams, or the shaders would decode the
        // depth with the wrong weights. Only the last case needs the nearest depths, since it
        // stores depth relative to them.
        if(highformat(colourformat)) depthfxgeometrypass(softpartboxmin, softpartboxmax, (float)depthfxfpscale, nullptr, 0);
        else if(depthfxemuprecision && !depthfxfilter)
            depthfxgeometrypass(softpartboxmin, softpartboxmax, (float)depthfxfpscale, nullptr, -3);
        else depthfxgeometrypass(softpartboxmin, softpartboxmax, (float)depthfxscale, softpartdepths, softpartcount);
        reflectside = was;
        return softpartcount > 0;
    }
    void drawdebugview(int w, int h) override
    {
        if(!softpartcount) return;
        if(rtscissor && !dirty.empty())
        {
            glColor3f(0, 1, 0);
            // Maps -1..1 to pixels, turning y over because the HUD counts downwards: with w 400, a
            // left edge of -0.5 lands at 0.5 / 2 x 400 = 100.
            float x1 = (dirty.box[0] + 1) / 2 * w, x2 = (dirty.box[2] + 1) / 2 * w, y1 = (1 - dirty.box[1]) / 2 * h,
                  y2 = (1 - dirty.box[3]) / 2 * h;
            glBegin(GL_LINE_LOOP);
            glVertex2f(x1, y1);
            glVertex2f(x2, y1);
            glVertex2f(x2, y2);
            glVertex2f(x1, y2);
            glEnd();
        }
        if(blurtile)
        {
            glColor3f(0, 0, 1);
            // A row of 32 tiles holds at most 16 separate runs, so 32 x 16 quads are enough for
            // the 32 rows.
            tilequad quads[32 * 16];
            int n = tilequads(dirty.tiles, quads, 32 * 16);
            for(int i = 0; i < n; i++)
            {
                // x1 is the last tile of the run, hence the + 1, while y0 + rows is already one
                // past the end.
                float x1 = quads[i].x0 / 32.0f * w, x2 = (quads[i].x1 + 1) / 32.0f * w, y1 = (1 - quads[i].y0 / 32.0f) * h,
                      y2 = (1 - (quads[i].y0 + quads[i].rows) / 32.0f) * h;
                glBegin(GL_LINE_LOOP);
                glVertex2f(x1, y1);
                glVertex2f(x2, y1);
                glVertex2f(x2, y2);
                glVertex2f(x1, y2);
                glEnd();
            }
        }
        glColor3f(1, 1, 1);
    }
};
depthfxtexture depthtarget;
} // namespace

// Takes a world point to eye space with the column-major modelview matrix; points ahead of the
// camera get a negative z.
static fvec3 eyepoint(const fvec3 &p)
{
    const float *m = mvmatrix;
    return fvec3(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                 m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
}

// Tests a still, temporary body the size of the ball. collisiontest returns false on contact,
// hence the negation.
static bool touchesworld(const fvec3 &o, float r)
{
    physbody ball;
    ball.pos = ball.physpos = o;
    ball.radius = ball.boxhalfx = ball.boxhalfy = r;
    ball.eyelevel = ball.headroom = r;
    return !collisiontest(&ball, fvec3(), 0, false);
}

// Puts each fireball through a chain of tests, then adds the survivors to the world box and to the
// list of nearest ones. Balls beyond the four nearest still enlarge the box, so softpartcount may
// be less than the number of balls it covers.
static void collectsoftparticles(dirtyarea &dirty, int blursize, int vieww, int viewh, GLenum format)
{
    softpartboxmin = fvec3(1e16f, 1e16f, 1e16f);
    softpartboxmax = fvec3(0, 0, 0);
    int n = 0;
    // The cast is unchecked: slot 14 must hold a listrenderer.
    listrenderer *balls = static_cast<listrenderer *>(partrenderers[14]);
    fvec3 cam = viewcamera ? viewcamera->pos : fvec3();
    // Converts the vertical view angle from degrees and takes the cotangent of its half: 90
    // degrees gives 1.
    float k = 1 / tanf(fovy * 0.5f * 0.017453292f);
    for(partrecord *p = balls->list; p; p = p->next)
    {
        float g = p->payload.f, t = explosiongrowth(p->fademillis, p->birthtime, gametime);
        // Compares the final diameter, not the present one, so a ball does not turn soft halfway
        // through its growth. With size 4, growth 2 and a blend of 16, 2 x 6 x 1.25 = 15 is too
        // small.
        if(2 * (p->size + g) * 1.25f < depthfxblend) continue;
        float r = (p->size + t * g) * 1.25f;
        // Relative depths reach no further than depthfxscale, so with 64 and a bias of 1 a ball of
        // radius above 63 is left out in that encoding.
        if(!highformat(format) && (!depthfxemuprecision || depthfxfilter) && r > depthfxscale - depthfxbias) continue;
        int v = spherevisibility(r, p->origin);
        if(v != 0 && v != 1) continue;
        if(!touchesworld(p->origin, r)) continue;
        // This call both tests and records, so it comes after the other tests; a ball rejected
        // earlier must leave no mark on the dirty area.
        if(depthfxscissor == 2 && !addspherebounds(dirty, blursize, vieww, viewh, eyepoint(p->origin), r, k, aspect)) continue;
        fvec3 towards = cam - p->origin;
        float m = towards.magnitude();
        // The ball's point nearest the camera: a centre 100 straight ahead with radius 20 gives
        // depth 80. A camera at the centre would divide by zero, so the centre itself is used, and
        // a point behind the eye counts as depth 0.
        fvec3 near = m > 0 ? p->origin + towards * (r / m) : p->origin;
        float depth = std::max(0.0f, -eyepoint(near).z);
        softpartboxmin = fvec3(std::min(softpartboxmin.x, p->origin.x - r), std::min(softpartboxmin.y, p->origin.y - r),
                               std::min(softpartboxmin.z, p->origin.z - r));
        softpartboxmax = fvec3(std::max(softpartboxmax.x, p->origin.x + r), std::max(softpartboxmax.y, p->origin.y + r),
                               std::max(softpartboxmax.z, p->origin.z + r));
        n = insertnearest(softpartnearest, softpartdepths, n, p, depth);
    }
    fvec3 margin(depthfxmargin, depthfxmargin, depthfxmargin);
    softpartboxmin -= margin;
    softpartboxmax += margin;
    softpartcount = n;
    if(depthfxscissor == 2 || !n) return;
    float lo[2] = { 1e16f, 1e16f }, hi[2] = { -1e16f, -1e16f };
    for(int i = 0; i < 8; i++)
    {
        // The low three bits of i pick the corner: 5 takes the maximum x, minimum y and maximum z.
        fvec3 c(i & 1 ? softpartboxmax.x : softpartboxmin.x, i & 2 ? softpartboxmax.y : softpartboxmin.y,
                i & 4 ? softpartboxmax.z : softpartboxmin.z);
        const float *m = mvpmatrix;
        float x = m[0] * c.x + m[4] * c.y + m[8] * c.z + m[12], y = m[1] * c.x + m[5] * c.y + m[9] * c.z + m[13],
              w = m[3] * c.x + m[7] * c.y + m[11] * c.z + m[15];
        if(w == 0) continue;
        lo[0] = std::min(lo[0], x / w);
        hi[0] = std::max(hi[0], x / w);
        lo[1] = std::min(lo[1], y / w);
        hi[1] = std::max(hi[1], y / w);
    }
    // A box wholly off the screen leaves the dirty area as it was.
    if(lo[0] >= 1 || lo[1] >= 1 || hi[0] <= -1 || hi[1] <= -1) return;
    dirty.box[0] = std::min(dirty.box[0], std::max(lo[0], -1.0f));
    dirty.box[1] = std::min(dirty.box[1], std::max(lo[1], -1.0f));
    dirty.box[2] = std::max(dirty.box[2], std::min(hi[0], 1.0f));
    dirty.box[3] = std::max(dirty.box[3], std::min(hi[1], 1.0f));
    // Room for the blur, which reads neighbouring texels. The view is 2 units wide, so with
    // blursize 1 and 128 texels dx is 0.03125, or two texels.
    float mb = 4.0f * blursize, dx = mb / std::max(vieww, 1), dy = mb / std::max(viewh, 1);
    int c1 = std::min(31, (int)lroundf((lo[0] - dx + 1) / 2 * 32)), c2 = std::min(31, (int)lroundf((hi[0] + dx + 1) / 2 * 32));
    int r1 = std::clamp((int)lroundf((lo[1] - dy + 1) / 2 * 32), 0, 31),
        r2 = std::clamp((int)lroundf((hi[1] + dy + 1) / 2 * 32), 0, 31);
    if(c2 < 0) return;
    // Sets bits c1 to c2: 2 and 4 give 31 & ~3 = 28. Column 31 is handled apart because shifting a
    // 32-bit value by 32 is undefined.
    uint32_t bits = (c2 == 31 ? ~0u : ((1u << (c2 + 1)) - 1)) & (c1 <= 0 ? ~0u : ~((1u << c1) - 1));
    for(int y = r1; y <= r2; y++) dirty.tiles[y] |= bits;
}

void updatedepthfx()
{
    if(!depthfx || !renderpath) return;
    // Fog would blend its colour into values that stand for depth.
    glDisable(GL_FOG);
    updatetarget(depthtarget, 1 << depthfxsize, 1 << depthfxsize, blurdepthfx, blurdepthfxsigma / 100.0f);
    glEnable(GL_FOG);
}

void releasedepthfx() { releasetarget(depthtarget); }

bool softexplosions() { return depthfx && depthtarget.rendertex && !depthtarget.unusable && softpartcount > 0; }
bool depthfxrectangle() { return depthtarget.target == GL_TEXTURE_RECTANGLE_ARB; }
bool depthfxhighprecision() { return highformat(depthtarget.colourformat); }
unsigned depthfxtex() { return depthtarget.rendertex; }

// Half the view, because screen units span 2. Rectangle textures are addressed in texels and
// others in 0..1, hence the division by the texture's size in the second case.
void depthfxviewscale(float &sx, float &sy)
{
    if(depthfxrectangle())
    {
        sx = 0.5f * depthtarget.vieww;
        sy = 0.5f * depthtarget.viewh;
    }
    else
    {
        sx = 0.5f * depthtarget.vieww / std::max(depthtarget.texw, 1);
        sy = 0.5f * depthtarget.viewh / std::max(depthtarget.texh, 1);
    }
}

softparams softexplosionparams(const partrecord *p, float d)
{
    depthfxformat format = depthfxhighprecision()                  ? depthfxhigh
                           : depthfxemuprecision && !depthfxfilter ? depthfxspread
                                                                   : depthfxranges;
    // Stays -1 for a ball not among the nearest, which in the relative encoding leaves it without
    // soft fading.
    int range = -1;
    for(int i = 0; i < softpartcount; i++)
        if(softpartnearest[i] == p) range = i;
    return explosionsoftparams(format, depthfxblend, depthfxfpscale, depthfxscale, depthfxbias, d, range,
                               range >= 0 ? softpartdepths[range] : 0);
}

void showdepthfxdebug()
{
    if(!depthfx || !depthtarget.rendertex) return;
    SDL_Surface *screen = SDL_GetVideoSurface();
    if(!screen) return;
    // Keeps the screen's proportions, multiplying first so that integer division loses little:
    // 1024 x 768 gives w 384 and h 288.
    int w = std::min(screen->w, screen->h) / 2, h = screen->h * w / screen->w;
    drawtargettexture(depthtarget, w, h);
    depthtarget.drawdebugview(w, h);
}

namespace
{
void installdepthfx()
{
    framehook.updatedepthfx = updatedepthfx;
    framehook.showdepthfxdebug = showdepthfxdebug;
    installexplosiondrawing();
}
void releasedepthfxgl() { releasedepthfx(); }
struct installer
{
    installer()
    {
        addlistener(lifeloadeffects, "depthfx", installdepthfx);
        addlistener(lifereleasegl, "depthfx", releasedepthfxgl);
    }
} installed;
} // namespace
