// The fps client's GUI slots: its menus, the window queue and where a new window stands (linked by the
// program only, where it has the GUI).
#include "engine/ui/gui.h"
#include "engine/ui/menus.h"
#include "fps/client.h"

static void fpsmenuorigin(fvec3 &v) { menuorigin(v); }

static struct fpsguiinstaller
{
    fpsguiinstaller()
    {
        fpsclienthook.showgui = showgui;
        fpsclienthook.queuewindow = queueguiwindow;
        fpsclienthook.menuorigin = fpsmenuorigin;
    }
} installer;
