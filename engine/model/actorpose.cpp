// The body-state table of actor drawing: plain decisions on a body's fields.
#include "engine/model/actorpose.h"
#include "engine/model/animation.h"
#include "engine/model/modelconfig.h"
#include "engine/model/drawflags.h"
#include "engine/world/bodies.h"

namespace
{
enum
{
    dead = 0,
    dying = 1,
    idle = 2,
    forward = 3,
    backward = 4,
    left = 5,
    right = 6,
    pain = 9,
    jump = 10,
    sink = 11,
    swim = 12,
    edit = 13,
    lag = 14
};
int looped(int a) { return a | animloop; }
} // namespace

// An animoverride of -1 or above 0 beats the body's state. Otherwise the lifestate picks the main
// animation, and only the default branch adds movement as a second one. Callers must test drawn
// first, since the early returns leave the pose half set.
actorpose chooseactorpose(const dynbody *d, bool local, bool canmove, int attackanimcode, int attackwindow, int lastaction,
                          int lastpain, float extradepth, int now)
{
    actorpose p;
    p.pos = d->pos;
    p.pos.z -= d->eyelevel + extradepth;
    p.yaw = d->yaw + 90;
    p.pitch = d->pitch;
    bool other = false;
    if(animoverride == -1) p.animcode = looped(animallframes) | looped(idle) << animsecondshift;
    else if(animoverride > 0) p.animcode = looped(animoverride);
    else switch(d->lifestate)
        {
            case bodydead:
            {
                // For a dead body lastpain serves as the time of death: nothing is drawn after 20
                // seconds, or when that time lies ahead of now.
                int t = now - lastpain;
                if(t > 20000 || t < 0)
                {
                    p.drawn = false;
                    return p;
                }
                p.basetime = lastpain;
                p.pitch = 0;
                if(t <= 1000) p.animcode = dying;
                else
                {
                    p.animcode = looped(dead);
                    if(t > 1600)
                    {
                        // The corpse sinks with the cube of the time past 1.6 seconds, slowly at
                        // first: 6.25 units at 11600 ms, about 39 at 20000 ms.
                        float s = float(t - 1600);
                        p.pos.z -= s * s * s * 0.0625f / 1e10f;
                        if(p.pos.z < -1000)
                        {
                            p.drawn = false;
                            return p;
                        }
                    }
                }
                break;
            }
            case bodyediting:
            case bodyspectator: p.animcode = looped(edit); break;
            case bodylagged: p.animcode = looped(lag); break;
            default:
                other = true;
                // Pain shows for 300 ms and then gives way to idle, even inside the attack window,
                // unless an action came later than the pain.
                if(now - lastpain <= 299)
                {
                    p.animcode = pain;
                    p.basetime = lastpain;
                }
                else if(lastpain >= lastaction) p.animcode = looped(idle);
                else if(attackanimcode < 0)
                {
                    // A negative code is an action animation with no time limit. It is tested
                    // before bodyrole, so it also plays for a bodyai body, which ignores positive
                    // codes.
                    p.animcode = -attackanimcode;
                    p.basetime = lastaction;
                }
                else if(d->bodyrole == bodyai) p.animcode = looped(idle);
                else if(now - lastaction < attackwindow)
                {
                    p.animcode = attackanimcode;
                    p.basetime = lastaction;
                }
                else p.animcode = looped(idle);
                break;
        }
    if(other)
    {
        int second = 0;
        int move = canmove ? d->forwardmove : 0, strafe = canmove ? d->sidemove : 0;
        // The order is the rule: liquid beats air, air beats ground, and forward beats strafing,
        // which beats backward, so moving back and left shows left.
        if(d->inliquid && (d->contact == contactfloat || d->contact == contactfall))
            second = (canmove && (d->forwardmove || d->sidemove)) || d->velocity.z + d->fallvelocity.z > 0 ? looped(swim)
                                                                                                           : looped(sink);
        else if(d->airtime > 100) second = jump | animholdlast;
        else if(move > 0) second = looped(forward);
        else if(strafe > 0) second = looped(left);
        else if(strafe < 0) second = looped(right);
        else if(move < 0) second = looped(backward);
        if(second)
        {
            // Idle gives way to the movement. Any other animation keeps the low bits and the
            // movement goes above it, so pain while running forward is 9 | 0x103 << 12 = 0x103009.
            if((p.animcode & animnumbermask) == idle) p.animcode = second;
            else p.animcode |= second << animsecondshift;
        }
    }
    // An empty second animation becomes idle, so a part with no variant for the main number still
    // has idle to try.
    if(!((p.animcode >> animsecondshift) & 0xFF)) p.animcode |= looped(idle) << animsecondshift;
    p.flags = (d->bodyrole == bodyplayer ? mdlfullbright : mdlculldistance) | mdllight;
    if(!local) p.flags |= mdlcullfrustum | mdlcullocclusion | mdlquery;
    if(d->lifestate == bodylagged) p.flags |= mdltranslucent;
    else if(p.animcode & animnumbermask) p.flags |= mdldynshadow;
    if(local)
    {
        if(testpitch) p.pitch = float(testpitch);
        if(testanims) p.yaw = 0;
    }
    return p;
}
