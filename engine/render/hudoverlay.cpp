/*
 * Draws the overlay over the finished view, with drawhudoverlay as the entry. The edit cursor
 * comes first, in the projection the caller left; then a flat projection serves the untextured
 * tint and compass, and one three times as fine serves the pointer, the text and the command line.
 * Drawing the tint and the compass also advances their fades, so a second call in a frame would
 * fade them twice. On return blending and texturing are off and the depth test is on.
 */
#include "engine/render/hudoverlay.h"
#include <algorithm>
#include <cmath>
#include "engine/client/framestep.h"
#include "engine/client/loadscreen.h"
#include "engine/core/clocks.h"
#include "engine/core/commandline.h"
#include "engine/core/config.h"
#include "engine/core/console.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/render/camera.h"
#include "engine/render/culling.h"
#include "engine/render/framehooks.h"
#include "engine/render/glare.h"
#include "engine/render/glcaps.h"
#include "engine/render/hud.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/render/worldpass.h"
#include "engine/ui/font.h"
#include "engine/world/entities.h"
#include "engine/world/lightmaps.h"
#include "engine/world/octree.h"
#include "engine/world/pvs.h"

static texrecord *crosshairs[crosshairslots] = { nullptr, nullptr, nullptr, nullptr };

void loadcrosshair(const char *name, int index)
{
    if(crosshairslot(index) < 0 || !name) return;
    texrecord *t = texturebyname(name, 3, true);
    if(t == fallbacktexture) t = texturebyname(defaultcrosshair(index), 3, true);
    crosshairs[index] = t;
    // the saved configuration names the image the slot holds (the default after a failed load)
    crosshairnames[index].copy(t != fallbacktexture && t->name ? t->name : "");
}
static void loadcrosshaircmd(char *name, int *index) { loadcrosshair(name, *index); }
static int loadcrosshairreg = registercommand("loadcrosshair", loadcrosshaircmd, "si");
static int savecrosshairsreg = (savecrosshairshook = savecrosshairs, 0);

// one textured quad (x, y) .. (x + w, y + h), counted
static void drawtexquad(float x, float y, float w, float h)
{
    drawtexturedquad(x, y, w, h);
    extravertcount += 4;
}

static void blendfortexture(const texrecord *t)
{
    // An image without 32 bits is taken to have no alpha and is added to the view, so its black
    // parts vanish.
    if(t->bpp == 32) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    else glBlendFunc(GL_ONE, GL_ONE);
}

void orthoprojection(int w, int h)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

static void drawtint(int W, int H, int fogmat, float fogblend, int abovemat)
{
    bool liquid = fogmat == matwater || fogmat == matlava;
    if(!damageflash && !liquid) return;
    float rgb[3];
    // The amount in damageflash sets how long the red lasts, not how strong it is, and meanwhile
    // the flash replaces the liquid tint.
    if(damageflash)
    {
        rgb[0] = 1;
        rgb[1] = 0.1f;
        rgb[2] = 0.1f;
        fadedamageflash(gamestep);
    }
    else liquidtint(fogmat, abovemat, fogblend, rgb);
    // Multiplies the view by the colour: during a flash red stays, while green and blue fall to a
    // tenth.
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    glColor3fv(rgb);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(W, 0);
    glVertex2f(W, H);
    glVertex2f(0, H);
    glEnd();
    extravertcount += 4;
}

static void drawdamagecompass(int w, int h)
{
    int m = std::min(w, h);
    // For a shorter side of 600 and the default size of 30, s = 0.3 * 600 / 2 = 90: a full
    // triangle is 90 high and its tip lies 45 + 150 = 195 from the centre.
    float s = damagecompasssize / 100.0f * m / 2;
    bool first = true;
    for(int i = 0; i < 4; i++)
    {
        float v = damagecompassvalues[i];
        if(v <= 0) continue;
        if(first)
        {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glColor4f(1, 0, 0, damagecompassalpha / 100.0f);
            first = false;
        }
        glPushMatrix();
        glTranslatef(w / 2, h / 2, 0);
        // With y growing downwards a positive angle turns clockwise on screen, which matches the
        // order of the quadrants.
        glRotatef(90 * i, 0, 0, 1);
        glTranslatef(0, -(s / 2 + m / 4.0f), 0);
        float k = s * compassscale(v);
        glScalef(k, k, 0);
        glBegin(GL_TRIANGLES);
        glVertex2f(1, 1);
        glVertex2f(-1, 1);
        // The tip is at the origin and the base lies towards the centre, so the triangle points
        // outwards and a stronger hit makes it grow inwards.
        glVertex2f(0, 0);
        glEnd();
        glPopMatrix();
        extravertcount += 3;
    }
    // Fading after the drawing lets a new hit show once at its unfaded size.
    fadedamagecompass(gamestep);
}

static void drawpointer(int W, int H)
{
    // The GUI pointer is handled before the hidehud test, so it stays visible while the HUD is
    // hidden.
    if(framehook.guipointerhit())
    {
        static texrecord *cursor = nullptr;
        if(!cursor) cursor = texturebyname("data/guicursor.png", 3, true);
        float x, y, size = W * cursorsize / 300.0f;
        framehook.readguicursor(x, y);
        glColor3f(1, 1, 1);
        blendfortexture(cursor);
        glBindTexture(GL_TEXTURE_2D, cursor->gltex);
        // x and y are scaled as fractions of the screen, and the image hangs from that point by
        // its top left corner; the crosshair below is centred instead.
        drawtexquad(x * 3 * W, y * 3 * H, size, size);
        return;
    }
    if(hidehud) return;
    float r = 1, g = 1, b = 1;
    int index = 0;
    if(crosshairfx && activegameclient) index = activegameclient->crosshairchoice(r, g, b);
    else r = g = b = 1;
    // the game may answer outside the four slots: no crosshair then, as for a negative answer
    int slot = crosshairslot(index);
    if(slot < 0) return;
    if(!crosshairs[slot]) crosshairs[slot] = texturebyname(defaultcrosshair(slot), 3, true);
    texrecord *t = crosshairs[slot];
    // The projection is 3 * W wide, so the default of 15 gives W / 20, a sixtieth of the screen's
    // width.
    float size = W * crosshairsize / 300.0f;
    glColor3f(r, g, b);
    blendfortexture(t);
    glBindTexture(GL_TEXTURE_2D, t->gltex);
    drawtexquad(1.5f * W - size / 2, 1.5f * H - size / 2, size, size);
}

// the two lines of editing statistics above the baseline; returns the top of the text
static int drawstatistics(int baseline, int L)
{
    // The lower bound of 1 keeps an empty world from dividing by zero. The order of the entries is
    // the index into s in the two lines of text below.
    int now[heldstatcount] = { (renderstats.trisdrawn * 100) / std::max(worldtrianglecount(), 1),
                               (renderstats.vertsdrawn * 100) / std::max(worldvertexcount(), 1),
                               extravertcount / 1024,
                               renderstats.extrachunkverts / 1024,
                               renderstats.drawcalls,
                               renderstats.texbatches,
                               querycount(),
                               framehook.reflectionslots() };
    updateheldstats(editstats, now, realmillis, statrate);
    const int *s = editstats.shown;
    painttextf("wtr:%dk(%d%%) wvt:%dk(%d%%) evt:%dk eva:%dk", L / 2, baseline - 2 * L, worldtrianglecount() / 1024, s[0],
               worldvertexcount() / 1024, s[1], s[2], s[3]);
    painttextf("ond:%d va:%d gl:%d(%d) oq:%d lm:%d rp:%d pvs:%d", L / 2, baseline - L, cubearraycount * 8, worldchunkcount(),
               s[4], s[5], s[6], lightmappages.count, s[7], viewcellcount());
    return baseline - 2 * L;
}

void drawhudoverlay(int w, int h, int fogmat, float fogblend, int abovemat)
{
    if(ineditmode && !hidehud)
    {
        // The edit cursor is drawn as lines and leaves the depth buffer unchanged; it has to come
        // before the depth test is switched off.
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glDepthMask(GL_FALSE);
        framehook.updateeditcursor();
        glDepthMask(GL_TRUE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    glDisable(GL_DEPTH_TEST);
    int W = w, H = h;
    scaletextscreen(W, H);
    orthoprojection(W, H);
    glColor3f(1, 1, 1);
    if(intvarvalue("debugsm")) framehook.showshadowmapdebug();
    if(debugglare) drawglaredebug();
    if(intvarvalue("debugdepthfx")) framehook.showdepthfxdebug();

    glEnable(GL_BLEND);
    drawtint(W, H, fogmat, fogblend, abovemat);
    if(damagecompass) drawdamagecompass(w, h);

    glEnable(GL_TEXTURE_2D);
    useshader(stockshaderdefault);
    orthoprojection(3 * W, 3 * H);
    drawpointer(W, H);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor3f(1, 1, 1);

    int L = activefont ? activefont->defaultheight : 0;
    int baseline = 3 * H - L;
    // Maps a y of 0 .. 3 * H to -1 .. 1: with 3 * H = 1800, a baseline of 1740 gives 1680 / 1800 =
    // 0.93.
    if(hidehud) framehook.setgui2dextent((2.0f * baseline - 3 * H) / (3 * H));
    else
    {
        drawconsole(W, H);
        if(!hidestats)
        {
            int fps, best, worst;
            framestats(fps, best, worst);
            // the rate stands above the game's HUD where that reaches up to its line (the rpg game's
            // frame fills the whole bottom edge)
            int y = 3 * H - 100;
            if(!ineditmode && !showeditstats && activegameclient)
                y = std::min(y, (int)(activegameclient->hudtopfraction() * 3 * H) - L);
            if(showfpsrange) painttextf("fps %d+%d-%d", 3 * W - 7 * L, y, fps, best, worst);
            else painttextf("fps %d", 3 * W - 5 * L, y, fps);
            if(ineditmode || showeditstats)
            {
                int top = drawstatistics(baseline, L);
                framehook.setgui2dextent((2.0f * top - 3 * H) / (3 * H));
                if(ineditmode)
                {
                    int n = framehook.selectioncellcount();
                    // A negative count stands for a fraction: -8 prints 1/8, while 4 prints 4.
                    painttextf("zede %s%d", L / 2, top - L, n < 0 ? "1/" : "", n < 0 ? -n : n);
                    const char *edithud = aliasvalue("edithud");
                    if(edithud && edithud[0])
                    {
                        // run a copy: the script may redefine edithud while it runs
                        char *script = duplicatetext(edithud);
                        char *text = evalscript(script);
                        delete[] script;
                        if(text && text[0]) painttext(text, L / 2, top - 2 * L);
                        // The result of evalscript is owned here; delete[] accepts the null of a
                        // script without one.
                        delete[] text;
                    }
                }
            }
        }
        if(!ineditmode && !showeditstats && activegameclient)
        {
            activegameclient->drawgamehud(W, H);
            // Moves the command line drawn at the end above the game's HUD.
            baseline = (int)(activegameclient->hudtopfraction() * 3 * H);
            framehook.setgui2dextent((2.0f * baseline - 3 * H) / (3 * H));
        }
        framehook.drawtexturestrip(W, H);
    }

    // The game's HUD and the texture strip may have left another projection and blend function, so
    // both are set again for the command line.
    orthoprojection(3 * W, 3 * H);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawcommandline(L / 2, baseline - 3 * L / 2, 3 * W - L);

    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
}
