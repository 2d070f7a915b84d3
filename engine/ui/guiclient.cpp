// The GUI in the program: what it reads of the camera, the screen and the player, and the slots of
// the frame, the key dispatch and the server browser that it fills. The client shell, which links
// the GUI, calls its pointer and menu actions itself (engine/ui/gui.h, menus.h); the point under the
// crosshair comes from the frame, which fills that slot. The game modules
// reach the GUI through the engine's client services (engine/main/clientservices.cpp).
#include <SDL.h>
#include "engine/client/videosettings.h"
#include "engine/core/commandline.h"
#include "engine/core/keys.h"
#include "engine/edit/lightsampling.h"
#include "engine/net/netprogress.h"
#include "engine/render/camera.h"
#include "engine/render/framehooks.h"
#include "engine/world/bodies.h"
#include "engine/world/entities.h"
#include "engine/net/serverbrowser.h"
#include "engine/render/restartnotice.h"
#include "engine/render/texture.h"
#include "engine/ui/gui.h"
#include "engine/ui/menus.h"

static fvec3 cameraposition() { return viewcamera ? viewcamera->pos : fvec3(0, 0, 0); }
static fvec3 viewforward() { return camdir; }
static void screensize(int &w, int &h)
{
    w = scr_w;
    h = scr_h;
}
// the body the view follows is the local player
static bool followheight(float &z)
{
    physbody *player = camerasubject();
    if(!player) return false;
    z = player->pos.z - (player->eyelevel - 1);
    return true;
}
// 3D windows are tinted by the world's light where they stand
static void lightat(const fvec3 &p, float minimum, fvec3 &colour, fvec3 &dir) { sumlightat(p, colour, dir, nullptr, minimum); }
static void keytranslation(bool on) { SDL_EnableUNICODE(on ? 1 : 0); }
static bool editing() { return ineditmode; }
static void keyrepeat(bool on) { commandlinehook.keyrepeat(on); }
static float fieldofview() { return curfov; }

// a menu image that cannot be loaded shows the alternative or nothing
static texrecord *menutexture(const char *path)
{
    texrecord *t = texturebyname(path, 0, true, false);
    return t == fallbacktexture ? nullptr : t;
}

static bool framepointerhit() { return guipointerhit(true, false); }

static void openlistof(g3d_gui *g) { g->openlist(); }
static void closelistof(g3d_gui *g) { g->closelist(); }
static bool tabisfullof(g3d_gui *g) { return g->tabisfull(); }
static void newtabof(g3d_gui *g) { g->newtab(nullptr); }

static struct guiclientinstaller
{
    guiclientinstaller()
    {
        guienv.cameraposition = cameraposition;
        guienv.viewforward = viewforward;
        guienv.screensize = screensize;
        guienv.followheight = followheight;
        guienv.lightat = lightat;
        guienv.keytranslation = keytranslation;
        guienv.keyrepeat = keyrepeat;
        guienv.editing = editing;
        guienv.fieldofview = fieldofview;
        framehook.renderguiwindows = renderguiwindows;
        framehook.guipointerhit = framepointerhit;
        framehook.readguicursor = readguicursor;
        framehook.setgui2dextent = setgui2dextent;
        keyhook.guikey = guikeyevent;
        netbrowser.openlist = openlistof;
        netbrowser.closelist = closelistof;
        netbrowser.tabisfull = tabisfullof;
        netbrowser.newtab = newtabof;
        menuenv.texture = menutexture;
        menuenv.listservers = listservergui;
        restartnoticehook.addpendingchange = addpendingchange;
        restartnoticehook.clearpendingchanges = droppendingchanges;
    }
} installer;
