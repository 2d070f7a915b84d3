// The engine's client services to a game module: sound, effects, the view, GUI windows, HUD drawing and
// models, in one interface the engine hands to the module (gameservices()). A game module reaches the
// windowed layers only through it and includes or links none of them; no engine library includes or
// links a game module. The windowed program installs the real services (engine/main/clientservices.cpp);
// the dedicated server and headless tests run with the do-nothing form, which draws, plays and spawns
// nothing and answers the least correct value. Progress screens are the progress service
// (engine/core/progress.h).
#pragma once
#include "common/geom.h"

struct physbody;
struct dynbody;
struct g3d_callback;
struct tagattachment;
struct instancelight;

struct clientservices
{
    virtual ~clientservices() = default;

    // ---- sound ----
    // a registered game sound (data/sounds.cfg order) at a position; null: the local player's own, unpositioned
    virtual void emitsound(int sound, const fvec3 *pos) = 0;
    // a game sound by its sample name, registered on first use, at the default volume
    virtual void emitnamedsound(const char *name, const fvec3 *pos) = 0;

    // ---- effects (partkind and decalkind numbers as the effects layer defines them) ----
    // a rising text; a text starting with "@" is copied by the particle
    virtual void spawntextlabel(const fvec3 &pos, const char *text, int kind, int fade) = 0;
    // the particles that follow a body (its labels, meters) go with it
    virtual void dropownedparticles(physbody *owner) = 0;
    // count particles of a kind from a point (count 0 or less: none)
    virtual void burst(int kind, int count, int fade, const fvec3 &pos) = 0;
    // the same, only on particle emit frames and with a chance of 1 in chance (0: always)
    virtual void throttledburst(int kind, int count, int fade, const fvec3 &pos, int chance) = 0;
    // a streak of a particle kind from one point to another
    virtual void streak(const fvec3 &from, const fvec3 &to, int fade, int kind) = 0;
    // particles spread along a line
    virtual void alongline(int kind, const fvec3 &from, const fvec3 &to, int fade) = 0;
    // a growing fireball
    virtual void explosion(const fvec3 &pos, float maxsize, int kind, int fade) = 0;
    // a one-frame meter particle (value 0..100)
    virtual void meter(const fvec3 &pos, float value, int kind, int fade) = 0;
    // a decal on the world's faces around pos (colour components 0..255)
    virtual void decal(int kind, const fvec3 &pos, const fvec3 &normal, float radius, const fvec3 &colour) = 0;
    // a dynamic light
    virtual void light(const fvec3 &origin, float radius, const fvec3 &colour, int fade, int peak, int flags, float initradius,
                       const fvec3 &initcolour) = 0;

    // ---- the view ----
    // the damage feedback of the viewed player: the red blend and the compass quadrant facing the source
    virtual void blend(int damage) = 0;
    virtual void compass(int damage, const fvec3 &source) = 0;
    // the frame's view is not the player's own eyes (third person, detached camera)
    virtual bool viewoutsideplayer() = 0;
    // the camera's up and right axes
    virtual void cameraaxes(fvec3 &up, fvec3 &right) = 0;
    // the frame is drawing the shadow map: effects emitted once per frame wait for the main pass
    virtual bool inshadowmappass() = 0;

    // ---- GUI windows ----
    // opens a menu by name
    virtual void showgui(const char *menu) = 0;
    // queues a window for this frame (false: not queued) and where a newly opened window stands in the world
    virtual bool queuewindow(g3d_callback *cb, fvec3 &origin, int placement) = 0;
    virtual void menuorigin(fvec3 &origin) = 0;

    // ---- HUD drawing, inside the game's HUD pass ----
    // the current matrix becomes an orthographic space of width x height (origin top left, y down)
    virtual void hudspace(int width, int height) = 0;
    // white text in the active font with its top left at (x, y), and its size
    virtual void hudtext(const char *text, int x, int y) = 0;
    virtual void hudmeasure(const char *text, int &width, int &height) = 0;
    // a textured quad of an image (clamped) with its texture rectangle, in white
    virtual void hudimage(const char *path, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) = 0;
    // the whole image on a quad in a colour whose alpha blends it over what lies below
    virtual void hudquad(const char *path, float x0, float y0, float x1, float y1, float r, float g, float b, float a) = 0;
    // blending on or off for what follows
    virtual void hudblend(bool enabled) = 0;

    // ---- models (flags of engine/model/drawflags.h; times in game milliseconds) ----
    // the batch around a frame's game objects
    virtual void openmodelbatch() = 0;
    virtual void flushmodelbatches() = 0;
    // an actor in its body's pose (sink: below the floor); attachments may be null
    virtual void drawactormodel(dynbody *d, const char *name, tagattachment *attachments, int attackanimcode, int attackdelay,
                                int basetime, int lastpain, float sink) = 0;
    // one model instance; light and attachments may be null
    virtual void drawmodelinstance(instancelight *light, const char *name, int animcode, const fvec3 &pos, float yaw, float pitch,
                                   int flags, dynbody *d, tagattachment *attachments, int basetime, float speed) = 0;
};

// the do-nothing form: the dedicated server's and the tests' (tests derive from it and record)
struct noclientservices : clientservices
{
    void emitsound(int, const fvec3 *) override {}
    void emitnamedsound(const char *, const fvec3 *) override {}
    void spawntextlabel(const fvec3 &, const char *, int, int) override {}
    void dropownedparticles(physbody *) override {}
    void burst(int, int, int, const fvec3 &) override {}
    void throttledburst(int, int, int, const fvec3 &, int) override {}
    void streak(const fvec3 &, const fvec3 &, int, int) override {}
    void alongline(int, const fvec3 &, const fvec3 &, int) override {}
    void explosion(const fvec3 &, float, int, int) override {}
    void meter(const fvec3 &, float, int, int) override {}
    void decal(int, const fvec3 &, const fvec3 &, float, const fvec3 &) override {}
    void light(const fvec3 &, float, const fvec3 &, int, int, int, float, const fvec3 &) override {}
    void blend(int) override {}
    void compass(int, const fvec3 &) override {}
    bool viewoutsideplayer() override { return false; }
    void cameraaxes(fvec3 &up, fvec3 &right) override { up = right = fvec3(); }
    bool inshadowmappass() override { return false; }
    void showgui(const char *) override {}
    bool queuewindow(g3d_callback *, fvec3 &, int) override { return false; }
    void menuorigin(fvec3 &) override {}
    void hudspace(int, int) override {}
    void hudtext(const char *, int, int) override {}
    void hudmeasure(const char *, int &width, int &height) override { width = height = 0; }
    void hudimage(const char *, float, float, float, float, float, float, float, float) override {}
    void hudquad(const char *, float, float, float, float, float, float, float, float) override {}
    void hudblend(bool) override {}
    void openmodelbatch() override {}
    void flushmodelbatches() override {}
    void drawactormodel(dynbody *, const char *, tagattachment *, int, int, int, int, float) override {}
    void drawmodelinstance(instancelight *, const char *, int, const fvec3 &, float, float, int, dynbody *, tagattachment *, int,
                           float) override
    {
    }
};

// the services the engine hands to the game module: the do-nothing form until the program installs its own
clientservices &gameservices();
// installs the services (null puts the do-nothing form back); the windowed program does so at
// "init: gl: effects", tests around what they record
void setgameservices(clientservices *services);
// true while the do-nothing form is in use (the program's wiring check reports it on the client)
bool gameservicesdonothing();
