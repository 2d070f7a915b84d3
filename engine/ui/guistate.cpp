// The GUI pass: window lists, the shared pointer state, the pointer and key entry points, settings.
#include <algorithm>
#include <climits>
#include <cmath>
#include "engine/core/clocks.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include "engine/ui/gui.h"
#include "engine/ui/texteditor.h"
#include "engine/ui/textlayout.h"

// Runs one GUI frame and takes in the pointer and key events between frames. renderguiwindows
// frees the previous windows, lets the builders queue new ones through queueguiwindow, sorts them
// by distance, has them laid out and then draws them from far to near. Events arriving in between
// gather in guiclickflags and fieldstate and are judged against the windows of the last pass,
// which therefore stay alive until the next one. The guienv and guidraw tables start with defaults
// that work without a screen.
growarray<gui *> guiwindows2d, guiwindows3d;
growarray<guilistrecord> guilists;
// guicursor holds fractions of the screen, 0 to 1 from the top left, and starts in the centre.
// guipresspos is a copy of guihitpos taken when the button goes down.
float guicursor[2] = { 0.5f, 0.5f }, guihitpos[2] = { 0, 0 }, guipresspos[2] = { 0, 0 };
gui *guihitwindow = nullptr;
bool guimousedown = false, gui2dinput = false, guilayoutpass = false, fieldshown = false;
int guiclickflags = 0, fieldstate = fieldnone;
float gui2dextent = 1.0f;
fvec3 guilight(1, 1, 1);

// These repeat the defaults registered below, the middle one of the three numbers, and both places
// must change together.
int guiautotab = 16, guiclicktab = 0, guipushdist = 4, guifollow = 1, gui2d = 1;

void registerguisettings()
{
    registerintvar("guiautotab", 6, 16, 40, &guiautotab, nullptr, identpersist);
    registerintvar("guiclicktab", 0, 0, 1, &guiclicktab, nullptr, identpersist);
    registerintvar("guipushdist", 1, 4, 64, &guipushdist, nullptr, identpersist);
    registerintvar("guifollow", 0, 1, 1, &guifollow, nullptr, identpersist);
    registerintvar("gui2d", 0, 1, 1, &gui2d, nullptr, identpersist);
}

static fvec3 nowhere() { return fvec3(0, 0, 0); }
static fvec3 lookalongx() { return fvec3(1, 0, 0); }
static void defaultscreen(int &w, int &h)
{
    w = 640;
    h = 480;
}
static bool noplayer(float &) { return false; }
static void fulllight(const fvec3 &, float, fvec3 &colour, fvec3 &dir)
{
    colour = fvec3(1, 1, 1);
    dir = fvec3(0, 0, 0);
}
static void noqueue() {}
static void nopop(int) {}
static void noswitch(bool) {}
static bool notediting() { return false; }
static float nofield() { return 0; }
// The entries are matched to the struct's members by position, and neighbours such as
// keytranslation and keyrepeat share a type, so a swapped pair would still compile. Being
// constexpr, the table is copied into guienv before installers in other files run.
static constexpr guienvironment guienvdefaults = { nowhere, nowhere, lookalongx, defaultscreen, noplayer,   fulllight, noqueue,
                                                   noqueue, nopop,   noswitch,   noswitch,      notediting, nofield };
guienvironment guienv = guienvdefaults;
static int guienvwired = wiretable(
    "guienv", &guienv, &guienvdefaults, sizeof(guienv), guienvwiring,
    { WIRINGSLOT(guienvironment, cameraposition), WIRINGSLOT(guienvironment, crosshairpoint),
      WIRINGSLOT(guienvironment, viewforward), WIRINGSLOT(guienvironment, screensize), WIRINGSLOT(guienvironment, followheight),
      WIRINGSLOT(guienvironment, lightat), WIRINGSLOT(guienvironment, queuetexturegui), WIRINGSLOT(guienvironment, queueopenmenu),
      WIRINGSLOT(guienvironment, popmenus), WIRINGSLOT(guienvironment, keytranslation), WIRINGSLOT(guienvironment, keyrepeat),
      WIRINGSLOT(guienvironment, editing), WIRINGSLOT(guienvironment, fieldofview) });

static void nopass(bool, bool, bool) {}
static void nothing() {}
static void nowindow(const gui &, bool, float) {}
static void noskin(int, int, int, int, int, int, bool) {}
static void notext(const char *, int, int, int, int, int, int) {}
static void noquad(int, int, int, int, int, int) {}
static void nooutline(int, int, int, int, float, float, float) {}
static void nocell(texrecord *, bool, bool, int, int, int, bool, bool, int, int, int, texrecord *, const fvec3 *) {}
static void noicon(const char *, int, int, int, bool, bool) {}
static void noslider(int, int, int, int, bool, float) {}
static void noeditor(texteditor &, int, int, int, bool) {}
static constexpr guidrawing guidrawdefaults = { nopass, noswitch,  nothing, nowindow, nothing,  noskin,  notext,
                                                noquad, nooutline, nocell,  noicon,   noslider, noeditor };
guidrawing guidraw = guidrawdefaults;
static int guidrawwired =
    wiretable("guidraw", &guidraw, &guidrawdefaults, sizeof(guidraw), guidrawwiring,
              { WIRINGSLOT(guidrawing, beginpass), WIRINGSLOT(guidrawing, switchpass), WIRINGSLOT(guidrawing, endpass),
                WIRINGSLOT(guidrawing, pushwindow), WIRINGSLOT(guidrawing, popwindow), WIRINGSLOT(guidrawing, skin),
                WIRINGSLOT(guidrawing, text), WIRINGSLOT(guidrawing, quad), WIRINGSLOT(guidrawing, outline),
                WIRINGSLOT(guidrawing, imagecell), WIRINGSLOT(guidrawing, icon), WIRINGSLOT(guidrawing, sliderquad),
                WIRINGSLOT(guidrawing, editor) });

// Follows the player's height by writing to the caller's origin, not just to the window's copy.
// originptr keeps pointing at that origin because wheelwindow moves windows through it, so it must
// outlive the window, which the list owns until the next pass.
bool queueguiwindow(g3d_callback *cb, fvec3 &origin, int placement)
{
    // guiplacealways2d wins over the gui2d setting, while guiplace2d needs it on. A window that
    // ends up 2D does not follow the player.
    bool twod = (placement & guiplacealways2d) || ((placement & guiplace2d) && gui2d);
    if(!twod && (placement & guiplacefollow) && guifollow)
    {
        float z;
        if(guienv.followheight(z)) origin.z = z;
    }
    gui *g = new gui;
    g->originptr = &origin;
    g->callback = cb;
    g->origin = origin;
    g->is2d = twod;
    g->dist = guienv.cameraposition().dist(origin);
    (twod ? guiwindows2d : guiwindows3d).append(g);
    return twod;
}

// Pointers to these windows dangle afterwards, so both callers also reset guihitwindow.
static void clearwindows(growarray<gui *> &list)
{
    for(int i = list.count - 1; i >= 0; i--) delete list[i];
    list.count = 0;
}

void cleargui()
{
    clearwindows(guiwindows2d);
    clearwindows(guiwindows3d);
    guilists.count = 0;
    guihitwindow = nullptr;
}

static bool nearerfirst(const gui *a, const gui *b) { return a->dist < b->dist; }

static bool editingfield() { return fieldstate != fieldnone; }

void renderguiwindows()
{
    guihitwindow = nullptr;
    // Adds the held bit for a pass in which the button is still down, beside a press recorded
    // since the last pass.
    if(guimousedown) guiclickflags |= guiheld;
    guilists.count = 0;
    clearwindows(guiwindows2d);
    clearwindows(guiwindows3d);

    guienv.queuetexturegui();
    guienv.queueopenmenu();
    if(activegameclient) activegameclient->showgamemenus();

    // Index 0 is the nearest window. The drawing loops count down, so it is painted last and lies
    // on top.
    std::sort(guiwindows2d.items, guiwindows2d.items + guiwindows2d.count, nearerfirst);
    std::sort(guiwindows3d.items, guiwindows3d.items + guiwindows3d.count, nearerfirst);

    // Persistent editors start as used; others must be marked during this pass or are freed after
    // it.
    for(int i = 0; i < editors.count; i++) editors[i]->used = editors[i]->mode == editorpersistent;

    // Taken before the callbacks run, since they may start or end the editing of a field.
    bool wasediting = editingfield();
    fieldshown = false;
    gui2dinput = false;
    // Measuring is finished for the whole set of windows before the first one is drawn. 2D windows
    // come first here but last in drawing, where they cover the 3D ones.
    guilayoutpass = true;
    for(int i = 0; i < guiwindows2d.count; i++) guiwindows2d[i]->callback->fillwindow(*guiwindows2d[i], true);
    for(int i = 0; i < guiwindows3d.count; i++) guiwindows3d[i]->callback->fillwindow(*guiwindows3d[i], true);
    guilayoutpass = false;

    bool any = guiwindows2d.count || guiwindows3d.count;
    if(any)
    {
        // The last argument has to match the test around switchpass, because endpass pops the
        // matrices on the strength of it.
        guidraw.beginpass(true, guiwindows3d.count > 0, guiwindows2d.count > 0);
        for(int i = guiwindows3d.count - 1; i >= 0; i--) guiwindows3d[i]->callback->fillwindow(*guiwindows3d[i], false);
        if(guiwindows2d.count)
        {
            guidraw.switchpass(true);
            for(int i = guiwindows2d.count - 1; i >= 0; i--) guiwindows2d[i]->callback->fillwindow(*guiwindows2d[i], false);
        }
        guidraw.endpass();
    }

    // Runs backwards so that a removal does not make the loop skip an editor.
    for(int i = editors.count - 1; i >= 0; i--)
        if(!editors[i]->used)
        {
            freeeditor(editors[i]);
            editors.remove(i);
        }

    // Editing ends when no callback showed a field in this pass, for example because its window
    // has closed.
    if(!fieldshown) fieldstate = fieldnone;
    if(wasediting != editingfield())
    {
        guienv.keytranslation(editingfield());
        // Key repeat stays on after a field closes if edit mode still wants it.
        guienv.keyrepeat(editingfield() || guienv.editing());
    }
    // Clicks count for one pass. Clearing them at the end leaves room for events that arrive
    // before the next one.
    guiclickflags = 0;
}

// 2D windows take the pointer when gui2dinput is set, even if it is over none of them; a 3D window
// takes it while it is the hit window.
static bool ownspointer() { return (guiwindows2d.count && gui2dinput) || (guihitwindow && !guihitwindow->is2d); }

// The bits are added, so a quick click between two passes is not lost: press and release together
// give 1 + 2 = 3, without the held bit.
static void recordbutton(bool pressed)
{
    if(pressed)
    {
        guimousedown = true;
        guipresspos[0] = guihitpos[0];
        guipresspos[1] = guihitpos[1];
        guiclickflags |= guipress;
    }
    else
    {
        guimousedown = false;
        guiclickflags |= guirelease;
    }
}

// With act, on is the state of the button. Without act, on false closes one menu if a window is
// hit, and on true just asks who owns the pointer.
bool guipointerhit(bool on, bool act)
{
    if(act) recordbutton(on);
    else if(!on && guihitwindow) guienv.popmenus(1);
    return ownspointer();
}

void readguicursor(float &x, float &y)
{
    if(guiwindows2d.count)
    {
        x = guicursor[0];
        y = guicursor[1];
    }
    else x = y = 0.5f;
}

bool shiftguicursor(int dx, int dy)
{
    if(!guiwindows2d.count || !gui2dinput) return false;
    int w, h;
    guienv.screensize(w, h);
    // The movement still counts as consumed, but without a screen size there is nothing to divide
    // by.
    if(w <= 0 || h <= 0) return true;
    // 500 steps cross the screen's height, and h / w makes sideways steps equally long in pixels.
    // At 640x480, dx 100 gives 0.15 of the width and dy 100 gives 0.2 of the height, 96 pixels
    // each.
    guicursor[0] = std::max(0.0f, std::min(1.0f, guicursor[0] + dx * (float)h / (w * 500.0f)));
    guicursor[1] = std::max(0.0f, std::min(1.0f, guicursor[1] + dy / 500.0f));
    return true;
}

void centreguicursor() { guicursor[0] = guicursor[1] = 0.5f; }

void setgui2dextent(float e) { gui2dextent = e; }

// the wheel over a window: a 3D window moves along the view, 2D windows change their order
static void wheelwindow(gui *w, bool down)
{
    fvec3 fwd = guienv.viewforward();
    if(!w->is2d)
    {
        *w->originptr += fwd * (float)(down ? -guipushdist : guipushdist);
        return;
    }
    // Finds the window's place in the order of the last pass, nearest first.
    int n = guiwindows2d.count, k = 0;
    while(k < n && guiwindows2d[k] != w) k++;
    if(k == n) return;
    fvec3 cam = guienv.cameraposition();
    auto O = [&](int i) -> fvec3 & { return *guiwindows2d[i]->originptr; };
    // The origins change hands, not the windows, and the next pass sorts by them. With A, B, C at
    // distances 1, 2, 3 they get 2, 3, 1, so C comes to the front. If the distances tie, C is
    // pulled towards the viewer.
    if(down)
    {
        fvec3 first = O(0);
        for(int i = 0; i < n - 1; i++) O(i) = O(i + 1);
        O(n - 1) = first;
        if(n >= 2 && !(cam.dist(O(n - 1)) < cam.dist(O(0)))) O(n - 1) -= fwd;
    }
    else
    {
        // The pointed window takes the farthest origin and those behind it move up. Pointing at A
        // with distances 1, 2, 3 gives A 3, B 1 and C 2; nearer windows keep their places, and a
        // tie pushes the window further away.
        fvec3 last = O(n - 1);
        for(int i = n - 1; i > k; i--) O(i) = O(i - 1);
        O(k) = last;
        if(n >= 2 && !(cam.dist(O(n - 1)) < cam.dist(O(k)))) O(k) += fwd;
    }
}

// The order of the checks matters: pointer buttons first, then the field being edited, then the
// wheel over a window. A false answer leaves the key to the caller.
bool guikeyevent(int code, bool pressed, int cha)
{
    if(code == -1)
    {
        recordbutton(pressed);
        if(ownspointer()) return true;
    }
    else if(code == -3)
    {
        if(!pressed && guihitwindow) guienv.popmenus(1);
        if(ownspointer()) return true;
    }
    texteditor *e = focusededitor();
    if(e && fieldstate != fieldnone)
    {
        int lh = activefont ? activefont->defaultheight : 0;
        switch(code)
        {
            case 27:
                if(pressed) fieldstate = fieldcancel;
                return true;
            case 271:
                if(pressed) fieldstate = fieldcommit;
                return true;
            case 13:
            case 9:
                // These two codes commit the field when they carry no character or the editor has
                // a single line; in a larger editor they go on as input.
                if(!cha || e->maxy == 1)
                {
                    if(pressed) fieldstate = fieldcommit;
                    return true;
                }
                break;
        }
        // Codes above 31 count as text if they carry a character, so code 97 with cha 0 is not
        // consumed and remains available to the caller.
        bool editkey = code == 8 || code == 127 || code == 13 || code == 9 || (code >= 273 && code <= 281 && code != 277) ||
                       code == -4 || code == -5 || (cha & 0xff) == 10 || (code > 31 && (cha & 0xff));
        if(!editkey) return false;
        // A release is consumed as well, but does not reach the editor.
        if(pressed) editorkey(*e, code, cha, lh);
        return true;
    }
    if(!guihitwindow) return false;
    if(code == -4 || code == -5)
    {
        if(pressed) wheelwindow(guihitwindow, code == -5);
        return true;
    }
    return false;
}
