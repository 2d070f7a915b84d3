// The rpg client's drawing slots: the HUD, the first-person view, the objects in the scene, the
// queue of object windows and the player window's pages.
#include "rpg/rpgclient.h"
#include "rpg/rpgwindows.h"

void rpgclient::drawgamehud(int, int) {}
void rpgclient::drawviewweapon() {}
void rpgclient::drawgameobjects() {}
void rpgclient::showgamemenus() {}
void rpgclient::fillwindow(g3d_gui &g, bool layout)
{
    fillplayerwindow(objects, g, layout, playerwindowopened, &playerwindowtab, playerwindowpage);
}
