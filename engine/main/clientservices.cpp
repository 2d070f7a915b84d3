// The windowed program's client services to the game module (engine/core/clientservices.h): the sound
// system, the particles, decals and dynamic lights, the camera and the HUD overlay's damage feedback,
// the GUI, immediate-mode GL with the active font, and the model layer. Installed at "init: gl: effects",
// once the effects exist (a dedicated server never gets there and keeps the do-nothing form); the game
// modules call nothing of the windowed layers but this.
#include <algorithm>
#include <cstdint>
#include "engine/client/sound.h"
#include "engine/core/clientservices.h"
#include "engine/core/lifecycle.h"
#include "engine/fx/decals.h"
#include "engine/fx/dynlights.h"
#include "engine/fx/particles.h"
#include "engine/model/actormodel.h"
#include "engine/model/modelbatch.h"
#include "engine/model/modelinstance.h"
#include "engine/render/camera.h"
#include "engine/render/glcaps.h"
#include "engine/render/hud.h"
#include "engine/render/hudoverlay.h"
#include "engine/render/renderframe.h"
#include "engine/render/texture.h"
#include "engine/ui/font.h"
#include "engine/ui/gui.h"
#include "engine/ui/menus.h"

namespace
{
// Adapter with no data of its own: a call from the game module comes in through the virtual
// interface and is passed to a free function, answered from a renderer global, or, for the HUD
// image, quad and blend calls, turned into immediate-mode GL on the spot. The single instance
// below is handed over by installservices, which a lifecycle listener registered at static
// initialisation runs. The drawing calls rely on the GL state and projection current when they are
// made.
struct windowservices final : clientservices
{
    // The leading :: is needed wherever a method shares its target's name: without it the call
    // would find this member again and recurse without end.
    void emitsound(int sound, const fvec3 *pos) override { ::emitsound(sound, pos); }
    void emitnamedsound(const char *name, const fvec3 *pos) override { ::emitnamedsound(name, pos, 0); }

    void spawntextlabel(const fvec3 &pos, const char *text, int kind, int fade) override
    {
        ::spawntextlabel(pos, text, kind, fade);
    }
    void dropownedparticles(physbody *owner) override { ::dropownedparticles(owner); }
    void burst(int kind, int count, int fade, const fvec3 &pos) override { spawnburst(kind, count, fade, pos); }
    void throttledburst(int kind, int count, int fade, const fvec3 &pos, int chance) override
    {
        ::throttledburst(kind, count, fade, pos, chance);
    }
    void streak(const fvec3 &from, const fvec3 &to, int fade, int kind) override { spawnstreak(from, to, fade, kind); }
    // The target takes fade second, not last. Kind and fade are both ints here, so swapping them
    // would still compile.
    void alongline(int kind, const fvec3 &from, const fvec3 &to, int fade) override { spawnalongline(kind, fade, from, to); }
    void explosion(const fvec3 &pos, float maxsize, int kind, int fade) override { spawnexplosion(pos, maxsize, kind, fade); }
    void meter(const fvec3 &pos, float value, int kind, int fade) override { spawnprogressbar(pos, value, kind, fade); }
    void decal(int kind, const fvec3 &pos, const fvec3 &normal, float radius, const fvec3 &colour) override
    {
        // Colour components run from 0 to 255, not 0 to 1. Clamping comes before the cast because
        // converting an out-of-range float to uint8_t is undefined; 300 becomes 255, -5 becomes 0
        // and 127.9 is cut to 127.
        const uint8_t c[3] = { (uint8_t)std::clamp(colour.x, 0.0f, 255.0f), (uint8_t)std::clamp(colour.y, 0.0f, 255.0f),
                               (uint8_t)std::clamp(colour.z, 0.0f, 255.0f) };
        placedecal(kind, pos, normal, radius, c, 0);
    }
    void light(const fvec3 &origin, float radius, const fvec3 &colour, int fade, int peak, int flags, float initradius,
               const fvec3 &initcolour) override
    {
        // Unlike a decal's, these colours go on as floats, neither clamped nor rounded.
        spawndynlight(origin, radius, colour, fade, peak, flags, initradius, initcolour);
    }

    void blend(int damage) override { adddamageblend(damage); }
    void compass(int damage, const fvec3 &source) override { adddamagecompass(damage, source); }
    bool viewoutsideplayer() override { return ::viewoutsideplayer(); }
    // Copies the camera globals as they stand at the call, so the caller's vectors do not follow
    // later camera changes.
    void cameraaxes(fvec3 &up, fvec3 &right) override
    {
        up = camup;
        right = camright;
    }
    bool inshadowmappass() override { return inshadowpass; }

    void showgui(const char *menu) override { ::showgui(menu); }
    bool queuewindow(g3d_callback *cb, fvec3 &origin, int placement) override { return queueguiwindow(cb, origin, placement); }
    void menuorigin(fvec3 &origin) override { ::menuorigin(origin); }

    void hudspace(int width, int height) override { orthoprojection(width, height); }
    void hudtext(const char *text, int x, int y) override { painttext(text, x, y); }
    void hudmeasure(const char *text, int &width, int &height) override { measuretext(text, width, height); }
    void hudimage(const char *path, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) override
    {
        bindtexturebyname(path, 3);
        // The current colour persists between draws, so it is set to white here to keep an earlier
        // tint off the image; glColor3f also sets alpha to 1.
        glColor3f(1, 1, 1);
        glBegin(GL_QUADS);
        // Corners go round the rectangle, as GL_QUADS needs. Texture coordinates 0, 0, 0.5, 1
        // stretch the left half of the image over it.
        glTexCoord2f(u0, v0);
        glVertex2f(x0, y0);
        glTexCoord2f(u1, v0);
        glVertex2f(x1, y0);
        glTexCoord2f(u1, v1);
        glVertex2f(x1, y1);
        glTexCoord2f(u0, v1);
        glVertex2f(x0, y1);
        glEnd();
        extravertcount += 4;
    }
    void hudquad(const char *path, float x0, float y0, float x1, float y1, float r, float g, float b, float a) override
    {
        bindtexturebyname(path, 3);
        glEnable(GL_BLEND);
        // With a texture alpha of 1 and a = 0.25, a quarter of the quad's colour is mixed with
        // three quarters of the background. Blending is still enabled on return, so a later
        // hudimage blends too until hudblend(false).
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(r, g, b, a);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(x0, y0);
        glTexCoord2f(1, 0);
        glVertex2f(x1, y0);
        glTexCoord2f(1, 1);
        glVertex2f(x1, y1);
        glTexCoord2f(0, 1);
        glVertex2f(x0, y1);
        glEnd();
        // Back to opaque white, so that this tint does not carry over to the next draw.
        glColor4f(1, 1, 1, 1);
        extravertcount += 4;
    }
    void hudblend(bool enabled) override
    {
        // Switches blending only; the blend function stays whatever was set last, for instance by
        // hudquad.
        if(enabled) glEnable(GL_BLEND);
        else glDisable(GL_BLEND);
    }

    void openmodelbatch() override { ::openmodelbatch(); }
    void flushmodelbatches() override { ::flushmodelbatches(); }
    void drawactormodel(dynbody *d, const char *name, tagattachment *attachments, int attackanimcode, int attackdelay,
                        int basetime, int lastpain, float sink) override
    {
        ::drawactormodel(d, name, attachments, attackanimcode, attackdelay, basetime, lastpain, sink);
    }
    void drawmodelinstance(instancelight *light, const char *name, int animcode, const fvec3 &pos, float yaw, float pitch,
                           int flags, dynbody *d, tagattachment *attachments, int basetime, float speed) override
    {
        ::drawmodelinstance(light, name, animcode, pos, yaw, pitch, flags, d, attachments, basetime, speed);
    }
} services;
// The instance has static storage, so the pointer passed on stays valid while the program runs.
void installservices() { setgameservices(&services); }
// The variable exists for its initialiser, which registers the listener before main;
// installservices itself waits for the lifeloadeffects stage.
bool installed = addlistener(lifeloadeffects, "gameservices", installservices);
} // namespace
