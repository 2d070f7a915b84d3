// The fps client's HUD slots drawn with immediate-mode GL and the active font (linked by the program only).
#include "engine/render/glcaps.h"
#include "engine/render/hud.h"
#include "engine/render/hudoverlay.h"
#include "engine/render/renderframe.h"
#include "engine/render/texture.h"
#include "engine/ui/font.h"
#include "engine/ui/textlayout.h"
#include "fps/client.h"

static void hudtext(const char *text, int x, int y) { painttext(text, x, y); }

static void hudmeasure(const char *text, int &w, int &h) { measuretext(text, w, h); }

static void hudimage(const char *path, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1)
{
    bindtexturebyname(path, 3);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(u0, v0); glVertex2f(x0, y0);
    glTexCoord2f(u1, v0); glVertex2f(x1, y0);
    glTexCoord2f(u1, v1); glVertex2f(x1, y1);
    glTexCoord2f(u0, v1); glVertex2f(x0, y1);
    glEnd();
    extravertcount += 4;
}

static void hudblend(bool on)
{
    if(on) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
}

static struct fpshudinstaller
{
    fpshudinstaller()
    {
        fpsclienthook.hudspace = orthoprojection;
        fpsclienthook.hudtext = hudtext;
        fpsclienthook.hudmeasure = hudmeasure;
        fpsclienthook.hudimage = hudimage;
        fpsclienthook.hudblend = hudblend;
        fpsclienthook.inshadowmappass = []() { return inshadowpass; };
        // a hit on the viewed player flashes the screen and turns the compass toward the shooter
        fpsclienthook.blend = adddamageblend;
        fpsclienthook.compass = adddamagecompass;
    }
} installer;
