/*
 * Draws the logo screen and the progress bars directly to the window and swaps the buffers itself.
 * Both screens use virtual coordinates of at least 1024 by 768, so the fixed picture sizes fit
 * small windows too. drawloadingscreen sets up its matrices and leaves them so, while
 * drawprogressscreen pushes and pops them around its work. Code that knows only progressservice
 * reaches the bars through clientprogress.
 */
#include "engine/client/loadscreen.h"
#include "engine/core/keys.h"
#include "engine/client/mainloop.h"
#include "engine/core/progress.h"
#include <cmath>
#include "engine/client/video.h"
#include "engine/render/glcaps.h"
#include "engine/render/texture.h"
#include "engine/ui/font.h"
#include "engine/net/clientconnect.h"

// While this is false drawprogressscreen returns at once; drawloadingscreen does not look at it.
bool progressallowed = false;
const char *const loadinglogo = "data/quill_logo_512_256a.png";

// the progress screens of every long operation, and Escape polled from the window's events
namespace
{
struct windowprogress : progressservice
{
    void show(float fraction1, const char *text1, float fraction2, const char *text2, unsigned int gltex) override
    {
        drawprogressscreen(fraction1, text1, fraction2, text2, gltex);
    }
    bool escapepressed() override { return pollforkey(keyescape); }
} clientprogress;
// The comma expression supplies a value, so the registration can run as a static initialiser.
int progressinstalled = (setprogressservice(&clientprogress), 0);
} // namespace

void loadscreensize(int w, int h, int &vw, int &vh)
{
    // The larger factor is used for both sides, which keeps the proportions: 512 by 768 gives
    // factors 2 and 1 and becomes 1024 by 1536.
    float fw = w < 1024 ? 1024.0f / w : 1, fh = h < 768 ? 768.0f / h : 1;
    float f = fw > fh ? fw : fh;
    vw = (int)ceilf(w * f);
    vh = (int)ceilf(h * f);
}

void drawtexturedquad(float x, float y, float w, float h)
{
    glBegin(GL_QUADS);
    // Callers set projections with y growing downwards, so texture row 0 lands at the top.
    glTexCoord2f(0, 0);
    glVertex2f(x, y);
    glTexCoord2f(1, 0);
    glVertex2f(x + w, y);
    glTexCoord2f(1, 1);
    glVertex2f(x + w, y + h);
    glTexCoord2f(0, 1);
    glVertex2f(x, y + h);
    glEnd();
}

void drawloadingscreen(const char *caption, unsigned int previewtex, const char *info)
{
    if(!screensurface) return;
    int w = screensurface->w, h = screensurface->h, W, H;
    loadscreensize(w, h, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, W, H, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0.15f, 0.15f, 0.15f, 1);
    glColor3f(1, 1, 1);
    if(renderpath) glstatehook.usedefaultshader();
    // Without a font the texts are left out, but the pictures are still drawn.
    int lh = activefont ? activefont->defaultheight : 0;
    texrecord *logo = texturebyname(loadinglogo, 3, true, false);
    // Drawing and swapping twice puts the same picture in both buffers of a double-buffered
    // window.
    for(int pass = 0; pass < 2; pass++)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        if(caption && activefont)
        {
            glPushMatrix();
            // At a third of the size, positions count threefold: x 70 lands about 23 units from
            // the left.
            glScalef(1 / 3.0f, 1 / 3.0f, 1);
            painttext(caption, 70, (int)(2.5f * lh));
            glPopMatrix();
        }
        // 384 is the logo's lower edge, as it covers 128 to 384.
        int py = H - 256 < 384 ? H - 256 : 384;
        if(previewtex)
        {
            // With blending off the preview is opaque whatever its alpha says.
            glDisable(GL_BLEND);
            glBindTexture(GL_TEXTURE_2D, previewtex);
            drawtexturedquad((W - 256) / 2.0f, py, 256, 256);
            glEnable(GL_BLEND);
        }
        if(info && activefont)
        {
            glPushMatrix();
            glScalef(1 / 2.0f, 1 / 2.0f, 1);
            int tw = measuretextwidth(info);
            // Coordinates are doubled here, so the 256-wide preview measures 512. Text that fits
            // is set against its right edge with a margin of lh / 3: for W = 1024 that edge is 768
            // + 512 = 1280. Wider text is centred on the screen instead, where W is the doubled
            // middle.
            if(previewtex && tw < 512 - lh / 3)
                painttext(info, 2 * ((W - 256) / 2) - tw - lh / 3 + 512, 2 * py - 4 * lh / 3 + 512);
            else if(previewtex) painttext(info, W - tw / 2, 2 * py - 4 * lh / 3 + 512);
            else painttext(info, W - tw / 2, 2 * py - lh / 2 + 256);
            glPopMatrix();
        }
        if(logo)
        {
            glBindTexture(GL_TEXTURE_2D, logo->gltex);
            glColor3f(1, 1, 1);
            drawtexturedquad((W - 512) / 2.0f, 128, 512, 256);
        }
        // the screen stays up while the work goes on outside the frame: what a script asked to see next
        // is this screen
        if(pass == 1) takependingscreenshots();
        SDL_GL_SwapBuffers();
    }
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
}

// a capsule from x = 2L to 2L + p * (3W - 4L) on row r, ends half circles of radius L
static void capsule(int row, float fraction, int lh, int W, float r, float g, float b)
{
    // The fraction is capped at 1 so the bar cannot leave its track. With W = 1024 and lh = 64 a
    // full bar's straight part runs from 128 to 2944, and half a bar ends at 1536.
    float L = lh, left = 2 * L, right = 2 * L + (fraction < 1 ? fraction : 1) * (3 * W - 4 * L);
    glColor3f(r, g, b);
    glBegin(GL_TRIANGLE_STRIP);
    for(int i = 0; i < 10; i++)
    {
        // The angle goes from 90 to 270 degrees in steps of 20, where the cosine is never
        // positive, so both ends bulge outwards. Each pair of points shares its y, and the strip
        // fills the space between them.
        float a = (float)M_PI / 2 + i * (float)M_PI / 9;
        float y = row * L + L * (1 + sinf(a));
        glVertex2f(right - L * cosf(a), y);
        glVertex2f(left + L * cosf(a), y);
    }
    glEnd();
}

void drawprogressscreen(float fraction1, const char *text1, float fraction2, const char *text2, unsigned int gltex)
{
    if(!progressallowed || !screensurface || !activefont) return;
    idleclientnet();
    int W, H;
    loadscreensize(screensurface->w, screensurface->h, W, H);
    int lh = activefont->defaultheight;
    // Nothing is cleared here: the bars go over whatever the back buffer holds.
    glDisable(GL_DEPTH_TEST);
    // the strips wind either way depending on the projection: none may be culled
    GLboolean culling = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Three units per virtual pixel make unscaled text appear at a third of its size, as the
    // caption does in drawloadingscreen. Sizes meant in virtual pixels must therefore be tripled.
    glOrtho(0, 3 * W, 3 * H, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    if(renderpath) glstatehook.usenotextureshader();
    if(text1)
    {
        capsule(4, 1, lh, W, 0, 0, 0.8f);
        // The bright part goes over a full-length dark track. It is skipped at 0 because a capsule
        // without length would still show its two round ends.
        if(fraction1 > 0) capsule(4, fraction1, lh, W, 0, 0.5f, 1);
    }
    if(fraction2 > 0)
    {
        capsule(6, 1, lh, W, 0.5f, 0, 0);
        capsule(6, fraction2, lh, W, 0.75f, 0, 0);
    }
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    if(renderpath) glstatehook.usedefaultshader();
    // A bar is 2 * lh high, so starting lh / 2 below its top centres a line of height lh.
    if(text1) painttext(text1, 2 * lh, 4 * lh + lh / 2);
    if(fraction2 > 0 && text2) painttext(text2, 2 * lh, 6 * lh + lh / 2);
    if(gltex)
    {
        glDisable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, gltex);
        glColor3f(1, 1, 1);
        int py = H - 256 < 384 ? H - 256 : 384;
        // The same place as the preview in drawloadingscreen, tripled: 256 becomes 768.
        drawtexturedquad(3 * ((W - 256) / 2), 3 * py, 768, 768);
    }
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
    // Culling returns to the caller's setting, whereas the depth test is switched on regardless.
    if(culling) glEnable(GL_CULL_FACE);
    SDL_GL_SwapBuffers();
}
