// The immediate-mode GUI: window builders (g3d_callback) queue windows every frame; the pass lays each
// window out and then draws it through the one g3d_gui implementation, gui. This layer is headless:
// what it needs of the camera, the screen and the menus comes through guienv, and every picture goes
// through the guidraw slots that the drawing side fills (defaults draw nothing).
#pragma once
#include "engine/core/wiring.h"
#include "common/geom.h"
#include "common/growarray.h"

struct texrecord;

// bits of guiclickflags and of the answers of items
enum
{
    guipress = 1,
    guirelease = 2,
    guiheld = 4,
    guiover = 8,
    guidragged = 16
};
// queueguiwindow placement bits
enum
{
    guiplace2d = 1,
    guiplacefollow = 2,
    guiplacealways2d = 4
};
// fieldstate values
enum
{
    fieldcommit = 0,
    fieldcancel = 1,
    fieldediting = 2,
    fieldnone = 3
};

struct g3d_gui
{
    virtual ~g3d_gui() {}
    virtual void beginwindow(int starttime, float basescale, int *tab = nullptr, bool allowinput = true) = 0;
    virtual void endwindow() = 0;
    virtual int textitem(const char *text, int colour, const char *icon = nullptr) = 0;
    virtual int buttonitem(const char *text, int colour, const char *icon = nullptr) = 0;
    virtual void backdrop(int colour, int upwidth = 0, int upheight = 0) = 0;
    virtual void openlist() {}
    virtual void closelist() {}
    virtual void autotabmode(bool on) = 0;
    virtual bool tabisfull() { return false; }
    virtual void newtab(const char *name, int colour = 0) = 0;
    virtual int titleitem(const char *text, int colour, const char *icon = nullptr) = 0;
    virtual int imageitem(texrecord *t, float scale, bool overlaid) = 0;
    virtual int textureitem(texrecord *t, float scale, int rotation, int xoffset, int yoffset, texrecord *glow,
                            const fvec3 *glowcolour) = 0;
    virtual void slideritem(int *value, int minimum, int maximum, int colour, const char *label = nullptr) = 0;
    virtual void dividerbar() = 0;
    virtual void fractionbar(float fraction) = 0;
    virtual void padacross(int count) = 0;
    virtual void padalong(int count) = 0;
    virtual const char *fielditem(const char *name, int colour, int length, int height, const char *initial, int mode) = 0;
    virtual void widehits(bool on) = 0;

    // print into 260 characters, then textitem / buttonitem
    int textitemf(const char *fmt, int colour, const char *icon, ...) __attribute__((format(printf, 2, 5)));
    int buttonitemf(const char *fmt, int colour, const char *icon, ...) __attribute__((format(printf, 2, 5)));
};

struct g3d_callback
{
    virtual ~g3d_callback() {}
    // called twice a frame: layout true to measure, then false to draw
    virtual void fillwindow(g3d_gui &g, bool layout) = 0;
};

struct gui : g3d_gui
{
    int nextlist = 0;
    fvec3 origin, scale;
    fvec3 *originptr = nullptr;
    float dist = 0;
    g3d_callback *callback = nullptr;
    bool is2d = false;

    void beginwindow(int starttime, float basescale, int *tab, bool allowinput) override;
    void endwindow() override;
    int textitem(const char *text, int colour, const char *icon) override;
    int buttonitem(const char *text, int colour, const char *icon) override;
    void backdrop(int colour, int upwidth, int upheight) override;
    void openlist() override;
    void closelist() override;
    void autotabmode(bool on) override;
    bool tabisfull() override;
    void newtab(const char *name, int colour) override;
    int titleitem(const char *text, int colour, const char *icon) override;
    int imageitem(texrecord *t, float scale, bool overlaid) override;
    int textureitem(texrecord *t, float scale, int rotation, int xoffset, int yoffset, texrecord *glow,
                    const fvec3 *glowcolour) override;
    void slideritem(int *value, int minimum, int maximum, int colour, const char *label) override;
    void dividerbar() override;
    void fractionbar(float fraction) override;
    void padacross(int count) override;
    void padalong(int count) override;
    const char *fielditem(const char *name, int colour, int length, int height, const char *initial, int mode) override;
    void widehits(bool on) override;

    // shared item steps
    bool visible() const;
    bool autotab();
    bool ishit(int w, int h, int x, int y) const;
    void layoutitem(int w, int h);
    int textline(const char *text, int colour, const char *icon, int kind);
    int imagecell(texrecord *t, float scale, bool overlaid, bool world, int rotation, int xoffset, int yoffset, texrecord *glow,
                  const fvec3 *glowcolour);
    void bar(float fraction, bool divider);
};

// one measured list: its parent's index (-1 for a root) and its size
struct guilistrecord
{
    int parent, w, h;
};

// ---- the pass's state ----
// windows queued this frame (owned; no byte copies of objects with virtual functions)
extern growarray<gui *> guiwindows2d, guiwindows3d;
extern growarray<guilistrecord> guilists;
extern float guicursor[2], guihitpos[2], guipresspos[2];
extern gui *guihitwindow;
extern bool guimousedown, gui2dinput, guilayoutpass, fieldshown;
extern int guiclickflags, fieldstate;
extern float gui2dextent;
extern fvec3 guilight;
// settings
extern int guiautotab, guiclicktab, guipushdist, guifollow, gui2d;
// registers the five settings; called once at start-up right after the text commands
void registerguisettings();

// what the GUI needs of the program around it; each default is the headless answer
struct guienvironment
{
    fvec3 (*cameraposition)();
    fvec3 (*crosshairpoint)(); // the world point under the crosshair (the 3D pointer ray's end)
    fvec3 (*viewforward)();
    void (*screensize)(int &w, int &h);
    // the local player's feet plus one unit (guifollow); false without a player
    bool (*followheight)(float &z);
    // light colour and direction at a point, at least minimum (full light by default)
    void (*lightat)(const fvec3 &p, float minimum, fvec3 &colour, fvec3 &dir);
    // marked slots of the queueing step: the texture browser and the open menu
    void (*queuetexturegui)();
    void (*queueopenmenu)();
    void (*popmenus)(int count);
    // Unicode translation and key repeat of the window system, and whether edit mode is on
    void (*keytranslation)(bool on);
    void (*keyrepeat)(bool on);
    bool (*editing)();
    // the view's horizontal field of view in degrees; 0 (the default) keeps 3D windows where they stand
    float (*fieldofview)();
};
extern guienvironment guienv;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
inline constexpr wiringneeds guienvwiring = { wiredclient, nullptr, "" };

// the drawing of the windows; each default draws nothing
struct guidrawing
{
    // pass state: blending on/off, 3D depth setup, the 2D projection (push and pop)
    void (*beginpass)(bool any, bool threed, bool twod);
    void (*switchpass)(bool to2d);
    void (*endpass)();
    // model-view of a window: a 2D window's translate and scale, or a 3D window standing facing the camera
    void (*pushwindow)(const gui &g, bool threed, float yaw);
    void (*popwindow)();
    // the skin patches first..last with texel (0, 0) at (x, y) and the stretch size
    void (*skin)(int first, int last, int x, int y, int stretchw, int stretchh, bool threed);
    void (*text)(const char *text, int x, int y, int colour, int alpha, int cursor, int wrapwidth);
    // untextured quad and outline in 0xRRGGBB with alpha 0..255
    void (*quad)(int x0, int y0, int x1, int y1, int colour, int alpha);
    void (*outline)(int x0, int y0, int x1, int y1, float r, float g, float b);
    // an image cell (icons, images, thumbnails)
    void (*imagecell)(texrecord *t, bool overlaid, bool world, int x, int y, int size, bool pointed, bool held, int rotation,
                      int xoffset, int yoffset, texrecord *glow, const fvec3 *glowcolour);
    // an icon by name ("packages/icons/%s.jpg")
    void (*icon)(const char *name, int x, int y, int size, bool pointed, bool held);
    // the slider image over a rectangle (turned a quarter when across), in guilight at alpha 0..1
    void (*sliderquad)(int x0, int y0, int x1, int y1, bool turned, float alpha);
    // the text editor's text in its box
    void (*editor)(struct texteditor &e, int x, int y, int colour, bool showcursor);
};
extern guidrawing guidraw;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
inline constexpr wiringneeds guidrawwiring = { wiredclient, nullptr, "" };

bool queueguiwindow(g3d_callback *cb, fvec3 &origin, int placement);
void renderguiwindows();
bool guipointerhit(bool on, bool act);
void readguicursor(float &x, float &y);
bool shiftguicursor(int dx, int dy);
void centreguicursor();
void setgui2dextent(float e);
// the key dispatch's first stop; true when consumed
bool guikeyevent(int code, bool pressed, int cha);
// empties the window lists and list records (tests, exit)
void cleargui();
