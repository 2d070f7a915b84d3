// A client services fake for tests: each service runs the function a test put in its slot of `on`, else
// the do-nothing form's answer. fakeservices() is one shared fake; usefakeservices() empties its slots and
// hands it to the game module, dropfakeservices() puts the do-nothing form back. forwardservices wraps
// other services.
#pragma once
#include "engine/core/clientservices.h"

// Each override looks at its slot when it is called, so a test can fill, change or clear a slot
// while the fake is installed. A filled slot replaces the do-nothing form for that call; the two
// never both run.
struct servicefake : noclientservices
{
    // The slots are plain function pointers, so a lambda put in one cannot capture: what a test
    // wants to record goes into static or global variables. The initialiser makes them all null,
    // which is what sends a call to the do-nothing form.
    struct
    {
        void (*emitsound)(int, const fvec3 *);
        void (*emitnamedsound)(const char *, const fvec3 *);
        void (*spawntextlabel)(const fvec3 &, const char *, int, int);
        void (*dropownedparticles)(physbody *);
        void (*burst)(int, int, int, const fvec3 &);
        void (*throttledburst)(int, int, int, const fvec3 &, int);
        void (*streak)(const fvec3 &, const fvec3 &, int, int);
        void (*alongline)(int, const fvec3 &, const fvec3 &, int);
        void (*explosion)(const fvec3 &, float, int, int);
        void (*meter)(const fvec3 &, float, int, int);
        void (*decal)(int, const fvec3 &, const fvec3 &, float, const fvec3 &);
        void (*light)(const fvec3 &, float, const fvec3 &, int, int, int, float, const fvec3 &);
        void (*blend)(int);
        void (*compass)(int, const fvec3 &);
        bool (*viewoutsideplayer)();
        void (*cameraaxes)(fvec3 &, fvec3 &);
        bool (*inshadowmappass)();
        void (*showgui)(const char *);
        bool (*queuewindow)(g3d_callback *, fvec3 &, int);
        void (*menuorigin)(fvec3 &);
        void (*hudspace)(int, int);
        void (*hudtext)(const char *, int, int);
        void (*hudmeasure)(const char *, int &, int &);
        void (*hudimage)(const char *, float, float, float, float, float, float, float, float);
        void (*hudquad)(const char *, float, float, float, float, float, float, float, float);
        void (*hudblend)(bool);
        void (*openmodelbatch)();
        void (*flushmodelbatches)();
        void (*drawactormodel)(dynbody *, const char *, tagattachment *, int, int, int, int, float);
        void (*drawmodelinstance)(instancelight *, const char *, int, const fvec3 &, float, float, int, dynbody *,
                                  tagattachment *, int, float);
    } on = {};

    // The base call names its class, which bypasses virtual dispatch; an unqualified call would
    // come back to this override and never end. The overrides below follow the same pattern. The
    // position is a pointer and is passed on unchecked, so a slot's function gets a null if the
    // caller gave one.
    void emitsound(int sound, const fvec3 *pos) override
    {
        if(on.emitsound) on.emitsound(sound, pos);
        else noclientservices::emitsound(sound, pos);
    }
    void emitnamedsound(const char *name, const fvec3 *pos) override
    {
        if(on.emitnamedsound) on.emitnamedsound(name, pos);
        else noclientservices::emitnamedsound(name, pos);
    }
    // The text pointer is handed on as it is, not copied. A test that looks at it after the call
    // should keep its own copy of the characters.
    void spawntextlabel(const fvec3 &pos, const char *text, int kind, int fade) override
    {
        if(on.spawntextlabel) on.spawntextlabel(pos, text, kind, fade);
        else noclientservices::spawntextlabel(pos, text, kind, fade);
    }
    // The owner is passed by address, so a test can compare it with the body it expects without
    // reading through it.
    void dropownedparticles(physbody *owner) override
    {
        if(on.dropownedparticles) on.dropownedparticles(owner);
        else noclientservices::dropownedparticles(owner);
    }
    void burst(int kind, int count, int fade, const fvec3 &pos) override
    {
        if(on.burst) on.burst(kind, count, fade, pos);
        else noclientservices::burst(kind, count, fade, pos);
    }
    // The chance is handed to the slot as given and no throttling is done here, so a test sees
    // each call that reaches the service, not a thinned-out share of them.
    void throttledburst(int kind, int count, int fade, const fvec3 &pos, int chance) override
    {
        if(on.throttledburst) on.throttledburst(kind, count, fade, pos, chance);
        else noclientservices::throttledburst(kind, count, fade, pos, chance);
    }
    // Here the fade comes before the kind, while alongline() takes the kind first and the fade
    // last. Both are ints, so a slot function with the two swapped still compiles and records the
    // wrong values.
    void streak(const fvec3 &from, const fvec3 &to, int fade, int kind) override
    {
        if(on.streak) on.streak(from, to, fade, kind);
        else noclientservices::streak(from, to, fade, kind);
    }
    void alongline(int kind, const fvec3 &from, const fvec3 &to, int fade) override
    {
        if(on.alongline) on.alongline(kind, from, to, fade);
        else noclientservices::alongline(kind, from, to, fade);
    }
    void explosion(const fvec3 &pos, float maxsize, int kind, int fade) override
    {
        if(on.explosion) on.explosion(pos, maxsize, kind, fade);
        else noclientservices::explosion(pos, maxsize, kind, fade);
    }
    // The slot has the same type as that of explosion(), so a function put in the wrong one of the
    // two compiles without a warning; only the meaning of the float differs.
    void meter(const fvec3 &pos, float value, int kind, int fade) override
    {
        if(on.meter) on.meter(pos, value, kind, fade);
        else noclientservices::meter(pos, value, kind, fade);
    }
    // The position, the normal and the colour share one vector type, so their order is all that
    // tells them apart in a slot's function.
    void decal(int kind, const fvec3 &pos, const fvec3 &normal, float radius, const fvec3 &colour) override
    {
        if(on.decal) on.decal(kind, pos, normal, radius, colour);
        else noclientservices::decal(kind, pos, normal, radius, colour);
    }
    // Three ints stand in a row (fade, peak, flags) between the two colour and radius pairs: the
    // first pair is the light's own, the last its initial one.
    void light(const fvec3 &origin, float radius, const fvec3 &colour, int fade, int peak, int flags, float initradius,
               const fvec3 &initcolour) override
    {
        if(on.light) on.light(origin, radius, colour, fade, peak, flags, initradius, initcolour);
        else noclientservices::light(origin, radius, colour, fade, peak, flags, initradius, initcolour);
    }
    void blend(int damage) override
    {
        if(on.blend) on.blend(damage);
        else noclientservices::blend(damage);
    }
    void compass(int damage, const fvec3 &source) override
    {
        if(on.compass) on.compass(damage, source);
        else noclientservices::compass(damage, source);
    }
    // Services with a result return the slot's answer directly, so a test can steer the code that
    // asks as well as watch it.
    bool viewoutsideplayer() override
    {
        return on.viewoutsideplayer ? on.viewoutsideplayer() : noclientservices::viewoutsideplayer();
    }
    // Both vectors are outputs. With the slot filled the do-nothing form is skipped, so the test's
    // function has to set them both, or the caller goes on with whatever they held before.
    void cameraaxes(fvec3 &up, fvec3 &right) override
    {
        if(on.cameraaxes) on.cameraaxes(up, right);
        else noclientservices::cameraaxes(up, right);
    }
    bool inshadowmappass() override { return on.inshadowmappass ? on.inshadowmappass() : noclientservices::inshadowmappass(); }
    void showgui(const char *menu) override
    {
        if(on.showgui) on.showgui(menu);
        else noclientservices::showgui(menu);
    }
    // The origin is a reference that is not const, so a slot's function can change the caller's
    // vector. The callback is only handed over here; a test that wants the window's content built
    // has to invoke it itself.
    bool queuewindow(g3d_callback *cb, fvec3 &origin, int placement) override
    {
        return on.queuewindow ? on.queuewindow(cb, origin, placement) : noclientservices::queuewindow(cb, origin, placement);
    }
    // The origin is the only way a result gets back, so a function in this slot should write it.
    void menuorigin(fvec3 &origin) override
    {
        if(on.menuorigin) on.menuorigin(origin);
        else noclientservices::menuorigin(origin);
    }
    void hudspace(int width, int height) override
    {
        if(on.hudspace) on.hudspace(width, height);
        else noclientservices::hudspace(width, height);
    }
    void hudtext(const char *text, int x, int y) override
    {
        if(on.hudtext) on.hudtext(text, x, y);
        else noclientservices::hudtext(text, x, y);
    }
    // The caller reads the size from the two references. A test whose code lays out text by
    // measured size should set fixed numbers for both, which also makes the layout independent of
    // any font.
    void hudmeasure(const char *text, int &width, int &height) override
    {
        if(on.hudmeasure) on.hudmeasure(text, width, height);
        else noclientservices::hudmeasure(text, width, height);
    }
    void hudimage(const char *path, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) override
    {
        if(on.hudimage) on.hudimage(path, x0, y0, x1, y1, u0, v0, u1, v1);
        else noclientservices::hudimage(path, x0, y0, x1, y1, u0, v0, u1, v1);
    }
    // The slot has the same type as that of hudimage(), but the last four floats are a colour here
    // and texture coordinates there. A function shared by both slots cannot tell which it was
    // given.
    void hudquad(const char *path, float x0, float y0, float x1, float y1, float r, float g, float b, float a) override
    {
        if(on.hudquad) on.hudquad(path, x0, y0, x1, y1, r, g, b, a);
        else noclientservices::hudquad(path, x0, y0, x1, y1, r, g, b, a);
    }
    void hudblend(bool enabled) override
    {
        if(on.hudblend) on.hudblend(enabled);
        else noclientservices::hudblend(enabled);
    }
    // This slot and that of flushmodelbatches() take no arguments, so a test that checks that
    // drawing falls between the two has to log the order of the calls itself.
    void openmodelbatch() override
    {
        if(on.openmodelbatch) on.openmodelbatch();
        else noclientservices::openmodelbatch();
    }
    void flushmodelbatches() override
    {
        if(on.flushmodelbatches) on.flushmodelbatches();
        else noclientservices::flushmodelbatches();
    }
    // Four ints follow the attachments: animation code, attack delay, base time and last pain.
    // They convert silently into one another, so a slot's function should keep exactly this order.
    void drawactormodel(dynbody *d, const char *name, tagattachment *attachments, int attackanimcode, int attackdelay,
                        int basetime, int lastpain, float sink) override
    {
        if(on.drawactormodel) on.drawactormodel(d, name, attachments, attackanimcode, attackdelay, basetime, lastpain, sink);
        else noclientservices::drawactormodel(d, name, attachments, attackanimcode, attackdelay, basetime, lastpain, sink);
    }
    // The animation code comes before the position here, and the base time near the end, unlike in
    // drawactormodel(); the body comes after the flags instead of first.
    void drawmodelinstance(instancelight *light, const char *name, int animcode, const fvec3 &pos, float yaw, float pitch,
                           int flags, dynbody *d, tagattachment *attachments, int basetime, float speed) override
    {
        if(on.drawmodelinstance)
            on.drawmodelinstance(light, name, animcode, pos, yaw, pitch, flags, d, attachments, basetime, speed);
        else noclientservices::drawmodelinstance(light, name, animcode, pos, yaw, pitch, flags, d, attachments, basetime, speed);
    }
};

// services that hand every call on to others (a test build's program wraps the real ones with it)
struct forwardservices : clientservices
{
    // Not owned: the wrapped services must outlive this object, and must not be null, since calls
    // go through the pointer unchecked.
    clientservices *target;
    // A program derives from this, overrides the services it wants to watch and calls the
    // forwardservices form from there to pass the call on. Calls the target makes to its own
    // services do not come back through the wrapper.
    explicit forwardservices(clientservices *services) : target(services) {}

    // The forwards add nothing and keep the argument order, so a wrapper with no overrides behaves
    // like its target.
    void emitsound(int sound, const fvec3 *pos) override { target->emitsound(sound, pos); }
    void emitnamedsound(const char *name, const fvec3 *pos) override { target->emitnamedsound(name, pos); }
    void spawntextlabel(const fvec3 &pos, const char *text, int kind, int fade) override
    {
        target->spawntextlabel(pos, text, kind, fade);
    }
    void dropownedparticles(physbody *owner) override { target->dropownedparticles(owner); }
    void burst(int kind, int count, int fade, const fvec3 &pos) override { target->burst(kind, count, fade, pos); }
    void throttledburst(int kind, int count, int fade, const fvec3 &pos, int chance) override
    {
        target->throttledburst(kind, count, fade, pos, chance);
    }
    void streak(const fvec3 &from, const fvec3 &to, int fade, int kind) override { target->streak(from, to, fade, kind); }
    void alongline(int kind, const fvec3 &from, const fvec3 &to, int fade) override { target->alongline(kind, from, to, fade); }
    void explosion(const fvec3 &pos, float maxsize, int kind, int fade) override { target->explosion(pos, maxsize, kind, fade); }
    void meter(const fvec3 &pos, float value, int kind, int fade) override { target->meter(pos, value, kind, fade); }
    void decal(int kind, const fvec3 &pos, const fvec3 &normal, float radius, const fvec3 &colour) override
    {
        target->decal(kind, pos, normal, radius, colour);
    }
    void light(const fvec3 &origin, float radius, const fvec3 &colour, int fade, int peak, int flags, float initradius,
               const fvec3 &initcolour) override
    {
        target->light(origin, radius, colour, fade, peak, flags, initradius, initcolour);
    }
    void blend(int damage) override { target->blend(damage); }
    void compass(int damage, const fvec3 &source) override { target->compass(damage, source); }
    // Answers come from the target at each call and are not kept, so they follow its state from
    // frame to frame.
    bool viewoutsideplayer() override { return target->viewoutsideplayer(); }
    // References are passed through, so what the target writes lands directly in the caller's
    // variables; the same holds for the window origin, the menu origin and the text size below.
    void cameraaxes(fvec3 &up, fvec3 &right) override { target->cameraaxes(up, right); }
    bool inshadowmappass() override { return target->inshadowmappass(); }
    void showgui(const char *menu) override { target->showgui(menu); }
    bool queuewindow(g3d_callback *cb, fvec3 &origin, int placement) override
    {
        return target->queuewindow(cb, origin, placement);
    }
    void menuorigin(fvec3 &origin) override { target->menuorigin(origin); }
    void hudspace(int width, int height) override { target->hudspace(width, height); }
    void hudtext(const char *text, int x, int y) override { target->hudtext(text, x, y); }
    void hudmeasure(const char *text, int &width, int &height) override { target->hudmeasure(text, width, height); }
    void hudimage(const char *path, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) override
    {
        target->hudimage(path, x0, y0, x1, y1, u0, v0, u1, v1);
    }
    void hudquad(const char *path, float x0, float y0, float x1, float y1, float r, float g, float b, float a) override
    {
        target->hudquad(path, x0, y0, x1, y1, r, g, b, a);
    }
    // The parameter on is just the blend switch; this type has no table of slots like that of
    // servicefake.
    void hudblend(bool on) override { target->hudblend(on); }
    void openmodelbatch() override { target->openmodelbatch(); }
    void flushmodelbatches() override { target->flushmodelbatches(); }
    void drawactormodel(dynbody *d, const char *name, tagattachment *attachments, int attackanimcode, int attackdelay,
                        int basetime, int lastpain, float sink) override
    {
        target->drawactormodel(d, name, attachments, attackanimcode, attackdelay, basetime, lastpain, sink);
    }
    void drawmodelinstance(instancelight *light, const char *name, int animcode, const fvec3 &pos, float yaw, float pitch,
                           int flags, dynbody *d, tagattachment *attachments, int basetime, float speed) override
    {
        target->drawmodelinstance(light, name, animcode, pos, yaw, pitch, flags, d, attachments, basetime, speed);
    }
};

// The static is built on the first call and, as the function is inline, is the same object in each
// source file that includes this header. Slots filled in one file are therefore seen from another.
inline servicefake &fakeservices()
{
    static servicefake fake;
    return fake;
}
inline servicefake &usefakeservices()
{
    servicefake &f = fakeservices();
    // Emptied before it is installed, so nothing an earlier test left can run. It also means slots
    // are filled after this call, through the returned reference; what was put in through
    // fakeservices() beforehand is lost.
    f.on = {};
    setgameservices(&f);
    return f;
}
// The slots keep their functions after this; they are only out of use until the next
// usefakeservices() clears them.
inline void dropfakeservices() { setgameservices(nullptr); }
