// The rpg client's drawing slots filled with immediate-mode GL, the active font, the model layer and
// the particles (linked by the program only).
#include "engine/fx/particles.h"
#include "engine/model/actormodel.h"
#include "engine/model/modelinstance.h"
#include "engine/render/camera.h"
#include "engine/render/glcaps.h"
#include "engine/render/hudoverlay.h"
#include "engine/render/texture.h"
#include "engine/ui/font.h"
#include "engine/ui/textlayout.h"
#include "rpg/rpghud.h"

static void hudtext(const char *text, int x, int y) { painttext(text, x, y); }
static void hudmeasure(const char *text, int &w, int &h) { measuretext(text, w, h); }

// Stretches the whole image over the rectangle, with texture coordinates 0 to 1 on both axes, so
// the picture's own size plays no part. The colour multiplies the texture and its alpha weighs the
// blend: a of 0.5 on an opaque texel mixes it half and half with what is behind.
static void hudquad(const char *path, float x0, float y0, float x1, float y1, float r, float g, float b, float a)
{
    bindtexturebyname(path, 3);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    // The corners go round the edge; a zigzag order would fold the quad over itself.
    glTexCoord2f(0, 0); glVertex2f(x0, y0);
    glTexCoord2f(1, 0); glVertex2f(x1, y0);
    glTexCoord2f(1, 1); glVertex2f(x1, y1);
    glTexCoord2f(0, 1); glVertex2f(x0, y1);
    glEnd();
    // The current colour outlives glEnd, so without this reset the tint would carry over to
    // whatever is drawn next.
    glColor4f(1, 1, 1, 1);
    extravertcount += 4;
}

static void model(const char *name, int animcode, const fvec3 &pos, float yaw, float pitch, int flags, dynbody *d,
                  int basetime, float speed)
{
    drawmodelinstance(nullptr, name, animcode, pos, yaw, pitch, flags, d, nullptr, basetime, speed);
}

static void actor(dynbody *d, const char *name, int attackanim, int attackwindow, int lastaction, int lastpain, float groundoffset)
{
    drawactormodel(d, name, nullptr, attackanim, attackwindow, lastaction, lastpain, groundoffset);
}

static void meter(const fvec3 &pos, float value, int kind, int fade) { spawnprogressbar(pos, value, kind, fade); }

// Being a static object, its constructor fills the slots during static initialisation and nobody
// has to call it. The wrappers above have just the parameters their slots take; orthoprojection
// and viewoutsideplayer already fit and go in directly.
static struct rpgrenderinstaller
{
    rpgrenderinstaller()
    {
        rpgdrawhook.hudspace = orthoprojection;
        rpgdrawhook.hudtext = hudtext;
        rpgdrawhook.hudmeasure = hudmeasure;
        rpgdrawhook.hudquad = hudquad;
        rpgdrawhook.model = model;
        rpgdrawhook.actor = actor;
        rpgdrawhook.meter = meter;
        rpgdrawhook.viewoutsideplayer = viewoutsideplayer;
    }
} installer;
