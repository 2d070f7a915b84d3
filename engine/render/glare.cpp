/*
 * Glare is drawn in two steps: one pass has the frame hooks refresh a blurred glare target, and a
 * later one adds that texture over the whole screen. A debug view shows the same texture in a
 * corner. The settings at the top are shared by them all, and both passes do nothing while glare
 * is off or there is no render path.
 */
#include "engine/render/glare.h"
#include <algorithm>
#include "engine/core/ident.h"
#include "engine/render/framehooks.h"
#include "engine/render/glcaps.h"
#include "engine/render/renderframe.h"
#include "engine/render/shader.h"
#include "engine/render/shaderparams.h"
#include "engine/render/shader.h"
#include "engine/render/shaderparams.h"

// The blur settings go along with each update, but a new size needs the old target released.
static void glaresizechanged() { framehook.releaseglaretarget(); }

// Each variable is initialised with the result of its own registration, which also receives its
// address for later changes.
int glare = registerintvar("glare", 0, 0, 1, &glare, nullptr, identpersist);
int glaresize = registerintvar("glaresize", 6, 8, 10, &glaresize, glaresizechanged, identpersist);
int blurglare = registerintvar("blurglare", 0, 4, 7, &blurglare, nullptr, identpersist);
int blurglaresigma = registerintvar("blurglaresigma", 1, 50, 200, &blurglaresigma, nullptr, identpersist);
int debugglare = registerintvar("debugglare", 0, 0, 1, &debugglare, nullptr, 0);
float glarescale = registerfloatvar("glarescale", 1, &glarescale, nullptr, identpersist);

void glaretexturepass()
{
    if(!glare || !renderpath) return;
    // The size is an exponent, so 6 to 10 means 64 to 1024, and sigma is kept in hundredths, 50
    // giving 0.5.
    framehook.updateglaretarget(1 << glaresize, blurglare, blurglaresigma / 100.0f);
}

void glareoverlaypass()
{
    if(!glare || !renderpath) return;
    int tw, th;
    bool rect;
    GLuint tex = framehook.glaretexture(tw, th, rect);
    if(!tex) return;
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // Source and destination are summed in full, so glare can only brighten the picture.
    glBlendFunc(GL_ONE, GL_ONE);
    static shaderrecord *glareshader = nullptr;
    // The lookup is kept once it succeeds and tried again each frame until then.
    if(!glareshader) glareshader = findshader("glare");
    if(glareshader) useshader(glareshader);
    sendshaderlocal("glarescale", true, 0, glarescale, glarescale, glarescale, 0);
    glBindTexture(GL_TEXTURE_2D, tex);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(-1, -1, 0);
    glTexCoord2f(1, 0);
    glVertex3f(1, -1, 0);
    glTexCoord2f(1, 1);
    glVertex3f(1, 1, 0);
    glTexCoord2f(0, 1);
    glVertex3f(-1, 1, 0);
    glEnd();
    extravertcount += 4;
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

void drawglaredebug()
{
    int tw, th;
    bool rect;
    GLuint tex = framehook.glaretexture(tw, th, rect);
    if(!glare || !tex) return;
    SDL_Surface *screen = SDL_GetVideoSurface();
    if(!screen) return;
    // Half the shorter side sets the width, and the height follows the screen's shape: 1024 by 768
    // gives 384 by 288.
    int d = std::min(screen->w, screen->h) / 2, e = screen->h * d / screen->w;
    GLenum target = rect ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;
    useshader(rect ? stockshaderrect : stockshaderdefault);
    glColor3f(1, 1, 1);
    glEnable(target);
    glBindTexture(target, tex);
    // Rectangle textures are addressed in texels, ordinary ones from 0 to 1.
    float s = rect ? tw : 1, t = rect ? th : 1;
    // the glare target is drawn upside down: its t coordinates swap
    glBegin(GL_QUADS);
    glTexCoord2f(0, t);
    glVertex2i(0, 0);
    glTexCoord2f(s, t);
    glVertex2i(d, 0);
    glTexCoord2f(s, 0);
    glVertex2i(d, e);
    glTexCoord2f(0, 0);
    glVertex2i(0, e);
    glEnd();
    useshader(stockshadernotexture);
    glDisable(target);
}
