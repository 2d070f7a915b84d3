// Motion of the other players: the channel-0 reader, the push out of the local player, the lag
// estimate, the smoothing of small corrections and the per-frame step of each remote body.
#include <cmath>
#include "engine/net/clientconnect.h"
#include "engine/world/physics.h"
#include "fps/client.h"
#include "fps/messages.h"

// Turns motion messages into the state of remote bodies, then carries each body forward on frames
// without one. readpositions stores the new state in physpos and the smooth angles while the body
// keeps its old place, and leaves the difference in interpdelta and the yaw and pitch deltas.
// moveremoteplayer steps the physics from physpos and adds back a share of that difference that
// shrinks to nothing. Both rely on lastupdate and smoothstart, taken from framemillis.
void fpsclientcom::readpositions(bytecursor &p)
{
    netmessage m;
    while(!p.atend())
    {
        bool whole = readmessage(p, m, dirdown);
        if(m.type != msgplayermotion)
        {
            reportbadmessage("type");
            return;
        }
        // a motion cut by the packet's end is not applied: zeros would throw the player to the origin
        if(!whole) return;
        const int *f = m.ints.items;
        int cn = f[motioncn], flags = f[motionflags], keys = f[motionbits];
        fvec3 pos(unpackx16(f[motionx]), unpackx16(f[motiony]), unpackx16(f[motionz]));
        fvec3 vel((float)f[motionvelx], (float)f[motionvely], (float)f[motionvelz]);
        fvec3 fall((float)f[motionfallx], (float)f[motionfally], (float)f[motionfallz]);
        float yaw = (float)f[motionyaw], pitch = (float)f[motionpitch], roll = (float)f[motionroll];
        fpsactor *d = cl.remoteactors.inrange(cn) ? cl.remoteactors[cn] : nullptr;
        // Bit 6 of the flags holds the low bit of the sender's life sequence, so a late motion
        // from the previous life is skipped: flags 0x40 match life 5 but not life 6.
        if(!d || ((flags >> 6) & 1) != (d->lifesequence & 1)) continue;
        fvec3 oldpos = d->pos;
        float oldyaw = d->yaw, oldpitch = d->pitch;
        d->yaw = yaw;
        d->pitch = pitch;
        d->roll = roll;
        // Two bits per axis, with 3 standing for -1: keys 13 (binary 1101) give a sidemove of 1
        // and a forwardmove of -1.
        int strafe = keys & 3, move = (keys >> 2) & 3;
        d->sidemove = (int8_t)(strafe == 3 ? -1 : strafe);
        d->forwardmove = (int8_t)(move == 3 ? -1 : move);
        if(cl.moveallowed(d))
        {
            d->pos = pos;
            d->velocity = vel;
            d->fallvelocity = fall;
            d->contact = (contactstate)(flags & 0xF);
            refreshgroundstate(d);
            fpsactor *me = cl.localactor;
            float r = me->radius + d->radius;
            fvec3 dd = me->pos - d->pos;
            if(fabsf(dd.x) < r && fabsf(dd.y) < r && fabsf(dd.z) < me->headroom + d->eyelevel && !cl.isspectator(me) &&
               d->lifestate != bodydead)
            {
                // Pushes along the axis with the larger separation, which is the shorter way out:
                // with r 8 and dd (2, -5) the body moves 3 along y.
                if(fabsf(dd.y) > fabsf(dd.x)) d->pos.y += dd.y > 0 ? -(r - fabsf(dd.y)) : r - fabsf(dd.y);
                else d->pos.x += dd.x > 0 ? -(r - fabsf(dd.x)) : r - fabsf(dd.x);
            }
            int gap = cl.framemillis - d->lastupdate;
            if(gap)
            {
                // A running average with weight 5 to 1: a lag of 60 and a gap of 120 give 70. The
                // first motion after a spawn is left out, as lifestate only turns alive further
                // down.
                if(d->lifestate != bodyspawning && d->lastupdate) d->packetlag = (d->packetlag * 5 + gap) / 6;
                d->lastupdate = cl.framemillis;
            }
        }
        // A negative smoothstart suppresses smoothing for one motion, since the other branch sets
        // it back to 0.
        if(d->lifestate != bodydead && cl.smoothmove && d->smoothstart >= 0 && oldpos.dist(d->pos) < cl.smoothdist)
        {
            d->physpos = d->pos;
            d->smoothyaw = d->yaw;
            d->smoothpitch = d->pitch;
            d->pos = oldpos;
            d->yaw = oldyaw;
            d->pitch = oldpitch;
            d->interpdelta = oldpos - d->physpos;
            d->smoothpitchdelta = oldpitch - d->smoothpitch;
            d->smoothyawdelta = oldyaw - d->smoothyaw;
            // Takes the short way round: from 350 to 10 the difference 340 becomes -20.
            if(d->smoothyawdelta > 180) d->smoothyawdelta -= 360;
            else if(d->smoothyawdelta < -180) d->smoothyawdelta += 360;
            d->smoothstart = cl.framemillis;
        }
        else
        {
            d->smoothstart = 0;
            if(d->lifestate == bodydead)
            {
                d->physpos = d->pos;
                d->interpdelta = fvec3();
            }
        }
        if(d->lifestate == bodyspawning || d->lifestate == bodylagged) d->lifestate = bodyalive;
    }
}

void fpsclient::moveremoteplayer(fpsactor *d)
{
    if(d->lastupdate == framemillis || inintermission) return;
    // A lagged body matches neither branch below, so it stands still until readpositions makes it
    // alive again.
    if(framemillis - d->lastupdate > 1000 && d->lifestate == bodyalive)
    {
        d->lifestate = bodylagged;
        return;
    }
    if(d->lifestate == bodyalive || d->lifestate == bodyediting)
    {
        if(smoothmove && d->smoothstart > 0)
        {
            // Physics must start from the uncorrected state, or the visual offset would build up
            // in physpos.
            d->pos = d->physpos;
            d->yaw = d->smoothyaw;
            d->pitch = d->smoothpitch;
            advancephysent(d, 1, false);
            d->physpos = d->pos;
            // Falls from 1 to 0 over smoothmove milliseconds: 25 elapsed out of 100 leave 0.75 of
            // the offset.
            float k = 1.0f - float(framemillis - d->smoothstart) / smoothmove;
            if(k > 0)
            {
                d->pos += d->interpdelta * k;
                d->yaw += d->smoothyawdelta * k;
                if(d->yaw < 0) d->yaw += 360;
                else if(d->yaw >= 360) d->yaw -= 360;
                d->pitch += d->smoothpitchdelta * k;
            }
        }
        else advancephysent(d, 1, false);
    }
    else if(d->lifestate == bodydead && framemillis - d->deathtime <= 1999) advancephysent(d, 1, true);
}
