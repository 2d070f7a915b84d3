// The console drawn with the active font in the HUD overlay's three-times projection.
#include "common/fixedstring.h"
#include "engine/core/commandline.h"
#include "engine/core/console.h"
#include "engine/core/clocks.h"
#include "engine/render/glcaps.h"
#include "engine/ui/font.h"

// drawconsole hands this to placeconsole as a callback, so wrapped line heights come from the
// active font; the measured width is dropped.
static int measureconsoleline(const char *text, int wrapwidth)
{
    int w, h;
    measuretext(text, w, h, wrapwidth);
    return h;
}

static void drawbackdrop(int x1, int y1, int x2, int y2)
{
    if(renderpath) glstatehook.usenotextureshader();
    glDepthMask(GL_FALSE);
    glDisable(GL_TEXTURE_2D);
    // Source zero with one minus source colour multiplies what is already on screen, so the quad
    // darkens it: 0.5, 0.3, 0.4 keeps 50% of red, 70% of green and 60% of blue.
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
    glBegin(GL_QUADS);
    glColor3f(0.5f, 0.3f, 0.4f);
    glVertex2i(x1, y1);
    glVertex2i(x2, y1);
    glVertex2i(x2, y2);
    glVertex2i(x1, y2);
    glEnd();
    // With blending off and polygons in line mode, the same four corners give a plain coloured
    // outline. Fill mode and blending must be restored before the text is painted.
    glDisable(GL_BLEND);
    glColor3f(0.2f, 0.7f, 0.4f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBegin(GL_QUADS);
    glVertex2i(x1, y1);
    glVertex2i(x2, y1);
    glVertex2i(x2, y2);
    glVertex2i(x1, y2);
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glDepthMask(GL_TRUE);
    extravertcount += 8;
    if(renderpath) glstatehook.usedefaultshader();
}

int drawconsole(int w, int h)
{
    if(!activefont) return 0;
    consoleplacement place;
    placeconsole(w, h, activefont->defaultheight, realmillis, measureconsoleline, place);
    if(place.view.full) drawbackdrop(place.backdropx1, place.backdropy1, place.backdropx2, place.backdropy2);
    for(int i = 0; i < place.lines.count; i++)
    {
        const consoleplacedline &l = place.lines[i];
        painttext(consolelines[l.index].text, l.x, l.y, 255, 255, 255, 255, -1, place.view.wrapwidth);
    }
    return place.height;
}

int drawcommandline(int x, int y, int width)
{
    fixedstring text;
    int cursor = -1;
    if(!activefont || !commandlinetext(text, cursor)) return 0;
    // A negative cursor becomes the text length, putting the underscore after the last character;
    // passed on as it is, painttext would draw no cursor.
    painttext(text.text, x, y, 255, 255, 255, 255, cursor < 0 ? text.length() : cursor, width);
    int w, h;
    measuretext(text.text, w, h, width);
    return h;
}
