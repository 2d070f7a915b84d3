// The Escape key's command (bound by data/defaults.cfg): Escape backs out of whatever window is in
// front, one at a time, and with nothing left open it brings up the main menu, so a player who
// closed the start menu always has a way back to it. It sits with the editor's windowed slots, the
// layer that sees the menus, the texture browser and the game module together.
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include "engine/edit/texturelist.h"
#include "engine/ui/menus.h"
#include "engine/world/entities.h"

namespace
{
// the top menu, else the texture browser, else the game's own windows; none open: the main menu
void escapemenu()
{
    if(popmenus(1) > 0) return;
    if(texturebrowser.shown && ineditmode)
    {
        texturebrowser.shown = false;
        return;
    }
    if(activegameclient && activegameclient->closegamewindows()) return;
    showgui("main");
}
int escapemenureg = registercommand("escapemenu", escapemenu, "");
} // namespace
