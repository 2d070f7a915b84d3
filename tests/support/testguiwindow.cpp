// The GUI test window of the test program: "testguiwindow 1" stands it in the world in front of the
// camera, "testguiwindow 2" puts it on the screen, 0 takes it away. Tab "one" holds a button, a
// slider and a one-line field, tab "two" a line of text with an icon, then a row of an image, a
// texture thumbnail, a fraction bar and a divider, and a fraction bar across. What the player does is echoed:
// "gui button released", "gui slider %d", "gui field committed: %s", "gui tab %d"; testguicursor
// prints the pointer.
#include <cmath>
#include <cstring>
#include "common/fixedstring.h"
#include "engine/core/clocks.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/render/camera.h"
#include "engine/render/texture.h"
#include "engine/ui/gui.h"
#include "engine/world/bodies.h"
#include "engine/world/octree.h"
#include "tests/support/testgame.h"

static int windowmode = 0, tab = 1, shownslider = 5, slider = 5, starttime = 0, showntab = 1;
static fixedstring fieldvalue("hello");
static fvec3 origin;
static const float scale3d = 0.3f;
static int contentheight = 192;

struct testwindow : g3d_callback
{
    void fillwindow(g3d_gui &g, bool layout) override
    {
        g.beginwindow(starttime, windowmode == 1 ? scale3d : 1, &tab, true);
        g.newtab("one");
        if(g.buttonitem("press me", 0xffffff, "action") & guirelease) consoleinfo("gui button released");
        g.slideritem(&slider, 0, 10, 0xffff80);
        if(const char *text = g.fielditem("testfield", 0xffffff, 12, 0, fieldvalue.text, 1))
        {
            fieldvalue.copy(text);
            consoleinfo("gui field committed: %s", fieldvalue.text);
        }
        g.newtab("two");
        g.textitem("second tab", 0x80ff80, "info");
        g.openlist();
        g.imageitem(texturebyname("packages/textures/brick.png"), 1, false);
        g.textureitem(texturebyname("packages/textures/panel.png"), 1, 1, 8, 0, nullptr, nullptr);
        g.fractionbar(0.25f);
        g.dividerbar();
        g.closelist();
        g.fractionbar(0.75f);
        g.endwindow();
        // the measured height places the window in the next frame
        if(layout) contentheight = guilists[static_cast<gui &>(g).nextlist].h;
        if(!layout && slider != shownslider)
        {
            shownslider = slider;
            consoleinfo("gui slider %d", slider);
        }
        if(!layout && tab != showntab)
        {
            showntab = tab;
            consoleinfo("gui tab %d", tab);
        }
    }
} window;

static void queuewindow()
{
    if(!windowmode) return;
    if(windowmode == 1 && viewcamera)
    {
        // upright in front of the camera, its button row under the crosshair
        fvec3 forward(camdir.x, camdir.y, 0);
        forward.normalize();
        origin = viewcamera->pos + forward * 100;
        origin.z = viewcamera->pos.z - (contentheight - 20) * scale3d;
    }
    queueguiwindow(&window, origin, windowmode == 2 ? guiplacealways2d : 0);
}

static void testguiwindow(int *mode)
{
    windowmode = *mode;
    // in the world the camera stands in the middle, so that the crosshair's ray reaches past the window
    if(windowmode == 1 && viewcamera) viewcamera->pos = fvec3(worldspan / 2, worldspan / 2, worldspan / 2);
    starttime = realmillis - 1000;
    testgamemenus = queuewindow;
}
static int registered = registercommand("testguiwindow", testguiwindow, "i");

// prints the GUI pointer ("gui cursor %.3f %.3f")
static void testguicursor()
{
    consoleinfo("gui cursor %.3f %.3f", guicursor[0], guicursor[1]);
    consoleinfo("crosshair %.1f %.1f %.1f camera %.1f %.1f %.1f hit %.1f %.1f", worldpos.x, worldpos.y, worldpos.z,
                viewcamera ? viewcamera->pos.x : 0, viewcamera ? viewcamera->pos.y : 0, viewcamera ? viewcamera->pos.z : 0,
                guihitpos[0], guihitpos[1]);
}
static int cursorregistered = registercommand("testguicursor", testguicursor, "");
