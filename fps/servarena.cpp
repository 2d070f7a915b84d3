// Arena rounds on the server: everyone spawns together, the last player (or team) standing wins,
// and the next round starts five seconds later.
#include <cstring>
#include "fps/server.h"

bool arenaservmode::spawnallowed(playerrecord *ci, bool connecting)
{
    // a respawn request, or a spectator back in play, waits for the next round
    if(!connecting) return false;
    int playing = 0;
    for(playerrecord *o : server->clients)
        if(o != ci && o->state != statespectator) playing++;
    return playing < 2;
}

// alive, or dead with a spawn granted and not yet confirmed
static bool stillin(const playerrecord *ci) { return ci->state == statealive || (ci->state == statedead && ci->lastspawn != -1); }

void arenaservmode::onframe()
{
    fpsserver &s = *server;
    if(s.intermissionend || (nextroundtime && s.gamemillis < nextroundtime)) return;
    bool anyone = false;
    for(playerrecord *o : s.clients)
        if(o->state != statespectator) anyone = true;
    if(!anyone) return;
    if(nextroundtime)
    {
        nextroundtime = 0;
        for(playerrecord *o : s.clients)
        {
            if(o->state != statealive && o->state != statedead) continue;
            o->resetfordeath();
            o->lastspawn = -1;
            s.spawnclient(o);
        }
        return;
    }
    bool teams = modehasteams(s.gamemode), out = false;
    playerrecord *first = nullptr;
    for(playerrecord *o : s.clients)
    {
        if(o->state != statealive && o->state != statedead) continue;
        if(!stillin(o))
        {
            out = true;
            continue;
        }
        if(!first)
        {
            first = o;
            continue;
        }
        // two still in, on different sides: the round goes on
        if(!teams || strcmp(first->team, o->team)) return;
    }
    if(!out) return;
    s.sendmsg(-1, makemsg(msgroundover, { first ? first->cn : -1 }));
    nextroundtime = wrapadd(s.gamemillis, arenaroundpause);
}
