// The fps client's frame: missiles, the local player's shot, bouncing bodies, remote players, the
// network, the local player's movement and touches and the send, in that order; and the local player's spawning and respawn.
#include <cmath>
#include <cstring>
#include "engine/core/clocks.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/net/clientconnect.h"
#include "engine/world/entities.h"
#include "engine/world/physics.h"
#include "engine/world/spawn.h"
#include "engine/world/triggers.h"
#include "fps/client.h"
#include "fps/gamecues.h"

// seconds a dead player waits before a respawn, 0 none
static int respawnwait(int mode)
{
    switch(mode)
    {
        case modecapture: return 10;
        case modeinstacapture: return 5;
        case modectf:
        case modeinstactf: return 5;
        default: return 0;
    }
}

void fpsclient::tickworld(const fvec3 &aim, int elapsed, int clock)
{
    // The first call after a map start only records the start times. Play begins with the next
    // call.
    if(!mapstarttime)
    {
        mapstarttime = clock + elapsed;
        mapstartreal = realmillis;
        return;
    }
    // Set before the rest of the frame because the timers below compare with it.
    framemillis = clock;
    aimpoint = aim;
    fpsactor *me = localactor;
    // The game speed follows the local player's health, and health returns more slowly the higher
    // it is: the wait is half its square, 50 ms at 10 health and 5000 ms at 100. This stands above
    // the elapsed test, so it also runs in a frame without game time.
    if(modeisslowmo(activemode))
    {
        assignintvar("gamespeed", inintermission ? 100 : me->health, false);
        if(me->health < me->maxhealth && framemillis - regentime > me->health * me->health / 2)
        {
            regentime = framemillis;
            me->health++;
        }
    }
    if(!elapsed) return;
    stepphysicsclock();
    if(me->quadleft)
    {
        me->quadleft -= elapsed;
        if(me->quadleft < 1)
        {
            me->quadleft = 0;
            gameservices().emitsound(soundquadover, nullptr);
            consolemsg(linegameevent, "\f2quad damage is over");
        }
    }
    // Missiles move before the shot, so one fired now is not also advanced by this frame's time.
    weapons.advancemissiles(elapsed);
    if(me->clientnum >= 0 && me->lifestate == bodyalive) weapons.fireweapon(me, aim);
    weapons.updatebouncers(elapsed);
    for(fpsactor *d : remoteactors)
        if(d)
        {
            if(d->lifestate == bodyalive)
            {
                if(framemillis - d->lastaction >= d->weaponwait) d->weaponwait = 0;
                if(d->quadleft)
                {
                    d->quadleft -= elapsed;
                    if(d->quadleft <= 0)
                    {
                        d->quadleft = 0;
                        gameservices().emitsound(soundquadover, &d->pos);
                    }
                }
            }
            // Called for remote players in other states too; only the weapon and quad timers need
            // a living one.
            moveremoteplayer(d);
        }
    serviceclientnet();
    movables.updatemovables(elapsed);
    monsters.updatemonsters(elapsed);
    if(me->lifestate == bodydead)
    {
        // A fresh corpse keeps moving for two seconds, with its own steering cleared.
        if(framemillis - me->deathtime < 2000)
        {
            me->forwardmove = me->sidemove = 0;
            advancephysent(me, 10, false);
        }
        else if((activemode == modeassassin || activemode == modeinstaassassin) && (framemillis - me->deathtime) / 1000 >= 10 &&
                respawnrequestlife != me->lifesequence)
        {
            clientcom.queuegamemessage(makemsg(msgrespawnrequest));
            respawnrequestlife = me->lifesequence;
        }
    }
    else if(!inintermission)
    {
        advancephysent(me, 10, true);
        fpsactor *sway = me;
        // In first person a spectator sees the followed player's sway, or none when the number is
        // out of range.
        if(!intvarvalue("thirdperson") && isspectator(me))
            sway = remoteactors.inrange(followcn) ? remoteactors[followcn] : nullptr;
        if(sway && !isspectator(sway))
        {
            if(sway->contact > contactslide) swaytime += elapsed;
            // Fades by 0.7 per 10 ms whatever the frame length, so 20 ms gives 0.49. Dividing by
            // at least the top speed keeps the added part within (1 - k) / 15.
            float k = powf(0.7f, elapsed / 10.0f);
            fvec3 v = sway->velocity + sway->fallvelocity;
            float m = v.magnitude();
            if(m < sway->topspeed) m = sway->topspeed;
            if(m > 0) swayvector = swayvector * k + v * ((1 - k) / (m * 15));
        }
        if(!ineditmode && !clientcom.spectating) entities.touchentities();
        if(modeisclassicsp(activemode)) updatemaptriggers();
        else if(modehasbases(activemode)) capture.autorefill();
        else if(modehasflags(activemode)) ctfmode.touchflags();
    }
    // Sent last, so that the update carries this frame's movement.
    if(me->clientnum >= 0) sendclientupdate(me, 33);
}

int fpsclient::spawnteamtag() { return modehasflags(activemode) ? flagteamindex(localactor->team.text) : 0; }

void fpsclient::putatspawnpoint(fpsactor *d)
{
    choosespawnpoint(d, modehasbases(activemode) ? capture.spawnentity(d) : checkpointent, spawnteamtag());
    applyspawnloadout(*d, activemode);
    // Spectating goes before editing, and only the local player can be put into the editing state.
    d->lifestate = clientcom.spectating ? bodyspectator : d == localactor && ineditmode ? bodyediting : bodyalive;
}

// Either places the local player or leaves it dead and returns; jumpallowed reads the life state
// afterwards to tell which.
void fpsclient::tryrespawn()
{
    fpsactor *me = localactor;
    int wait = respawnwait(activemode);
    // Whole seconds are compared: in a 10 second wait, 3400 ms after death counts as 3, and 7
    // remain.
    if(wait && wait - (framemillis - me->deathtime) / 1000 > 0)
    {
        spawnblockedtime = framemillis;
        return;
    }
    int mode = activemode;
    // In these modes the server is asked for the respawn, so the player is still dead on return.
    // Repeated tries in one life queue a single request.
    if((mode >= 0 && mode <= 7) || (mode >= 12 && mode <= 18))
    {
        if(respawnrequestlife != me->lifesequence)
        {
            clientcom.queuegamemessage(makemsg(msgrespawnrequest));
            respawnrequestlife = me->lifesequence;
        }
        return;
    }
    if(mode >= 8 && mode <= 11)
    {
        consolemsg(linegameevent, "\f2waiting for new round to start...");
        return;
    }
    // An invasion starts over by requesting the current map in the same mode.
    if(modeisinvasion(mode))
    {
        pendingmode = activemode;
        clientcom.requestmap(currentmap.text);
        return;
    }
    putatspawnpoint(me);
    scoreboardshown = false;
    lasthit = 0;
    if(modehasbases(mode)) capture.lastrefillbase = -1;
    if(modeisclassicsp(mode))
    {
        consolemsg(linegameevent, "\f2You wasted another life! The monsters stole your armour and some ammo...");
        for(int i = 0; i < weaponcount; i++)
            if(i != gunpistol)
            {
                int n = deathcopy.ammo[i];
                // Overrides the loadout just applied with a third of the ammo held at death, but
                // at least 5 where there was more than 5: 30 leaves 10, 12 leaves 5 and 4 stays 4.
                me->ammo[i] = n > 5 ? (n / 3 > 5 ? n / 3 : 5) : n;
            }
    }
}

// For a dead player the jump key means respawn, and the jump is allowed only if that worked at
// once.
bool fpsclient::jumpallowed()
{
    if(inintermission) return false;
    if(localactor->lifestate != bodydead) return true;
    localactor->attacking = false;
    tryrespawn();
    return localactor->lifestate != bodydead;
}

// A player stands still for the second a taunt lasts; bodies that are not players are not held.
bool fpsclient::moveallowed(physbody *body)
{
    if(!body || body->bodyrole != bodyplayer) return true;
    fpsactor *d = (fpsactor *)body;
    return !d->lasttaunt || framemillis - d->lasttaunt >= 1000;
}
