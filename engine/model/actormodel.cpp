// Drawing an actor: its pose from the body-state table, then the instance draw.
#include "engine/model/actormodel.h"
#include "engine/model/modelinstance.h"
#include "engine/client/mainloop.h"
#include "engine/core/clocks.h"
#include "engine/core/gamemodule.h"
#include "engine/world/bodies.h"

// Asks chooseactorpose for a pose at the current gametime and passes it to drawmodelinstance,
// unless the pose says not to draw. Without an activegameclient the body counts as free to move,
// and only the localplayer gets the local pose.
void drawactormodel(dynbody *d, const char *name, tagattachment *attachments, int attackanimcode, int attackwindow,
                    int lastaction, int lastpain, float extradepth)
{
    bool canmove = !activegameclient || activegameclient->moveallowed(d);
    actorpose p =
        chooseactorpose(d, d == localplayer, canmove, attackanimcode, attackwindow, lastaction, lastpain, extradepth, gametime);
    if(!p.drawn) return;
    drawmodelinstance(nullptr, name, p.animcode, p.pos, p.yaw, p.pitch, p.flags, d, attachments, p.basetime, 0);
}
