// The rpg module's particle, sound and GUI slots filled with the engine's own (linked by the program only).
#include "engine/core/lifecycle.h"
#include "engine/client/sound.h"
#include "engine/fx/particles.h"
#include "engine/ui/gui.h"
#include "engine/ui/menus.h"
#include "rpg/rpgclient.h"


static void fillrpgslots()
{
    rpghook.spawnburst = [](int kind, int count, int fade, const fvec3 &pos) { spawnburst(kind, count, fade, pos); };
    rpghook.throttledburst = throttledburst;
    rpghook.spawntextlabel = [](const fvec3 &pos, const char *text, int kind, int fade) { spawntextlabel(pos, text, kind, fade); };
    rpghook.spawnstreak = [](const fvec3 &from, const fvec3 &to, int fade, int kind) { spawnstreak(from, to, fade, kind); };
    rpghook.emitsound = [](int n, const fvec3 *pos) { emitsound(n, pos); };
    rpgclienthook.emitnamedsound = [](const char *name, const fvec3 *pos) { emitnamedsound(name, pos, 0); };
    rpgclienthook.queuewindow = queueguiwindow;
    rpgclienthook.menuorigin = [](fvec3 &v) { menuorigin(v); };
}

// the slots are filled once the program runs, not at static initialisation, whose order is open
static struct rpgeffectstages
{
    rpgeffectstages()
    {
        addlistener(lifeloadeffects, "rpgeffects", fillrpgslots);
    }
} rpgeffectsstaged;
