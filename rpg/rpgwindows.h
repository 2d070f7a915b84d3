// The windows of the rpg world beside an object's own (rpgobj::fillwindow): the player window with
// its inventory, stats and quest pages, and the stat lines shown there. Both build through the GUI's
// g3d_gui and act on clicks in the drawing pass only.
#pragma once
#include "engine/ui/gui.h"
#include "rpg/objects.h"

// one text line per non-zero value: the 17 stats with their effects, then the 17 attributes
void showstatlines(const rpgstats &s, g3d_gui &g);

// the player window: page 2 the player's stats, 3 the quests (active, then completed), any other
// page the inventory, where a click chooses a weapon or spell, or uses any other item on the player
void fillplayerwindow(rpgobjset &set, g3d_gui &g, bool layout, int opened, int *tab, int page);

// the pages of the player window
enum
{
    playerpagestats = 2,
    playerpagequests = 3
};
