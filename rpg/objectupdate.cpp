// The per-frame update of the objects placed in the world: projectile flight, the simple AI (idle,
// wander, hunt, evade), regeneration, the physics step, windows opening by the player's distance and
// the choice of the object under the crosshair. Scripts run from here (projectile hits, strikes) may
// destroy any object, so the walk and the scans hold their objects through watches.
#include "rpg/objects.h"
#include <climits>
#include <cmath>
#include "common/random.h"
#include "engine/core/clocks.h"
#include "engine/world/physics.h"
#include "engine/world/raycast.h"

namespace
{
// A hunt begins within 64 units of the player but is given up beyond 256, so a target hovering
// near the notice distance does not make the hunter flicker between states.
const float noticedist = 64, chaselimit = 256, homeradius = 128, hitradius = 32;
const float turnspeed = 200, pointdist = 50;
const int regenperiod = 1000;

// Masking to 24 bits keeps the result non-negative, so a remainder taken from it is a valid range
// or chance.
int draw24() { return int(nextrandom() & 0xFFFFFF); }

// the heading toward p from s, in degrees
float headingto(const fvec3 &s, const fvec3 &p) { return 180.0f - atan2f(p.x - s.x, p.y - s.y) * 180.0f / float(M_PI); }

void face(rpgbody *b, const fvec3 &p)
{
    b->aimyaw = headingto(b->pos, p);
    b->turnrate = turnspeed;
}

// Adds 90 to 269 degrees, so the new heading is at least a quarter turn from the old one on either
// side.
void randomturn(rpgbody *b) { b->aimyaw += float(90 + draw24() % 180); }

void wanderleg(rpgbody *b, int now)
{
    // Beyond 128 units from home the leg leads back there, which keeps random walks from drifting
    // away for good.
    if(b->pos.dist(b->homepos) <= homeradius) randomturn(b);
    else face(b, b->homepos);
    b->aistate = aiwander;
    b->forwardmove = 1;
    b->turnrate = turnspeed;
    b->aitimer = now + 1000;
}

// Heading and turn rate stay as they were, so a face() just before still takes effect while the
// body stands.
void idle(rpgbody *b, int now)
{
    b->aistate = aiidle;
    b->forwardmove = 0;
    b->aitimer = now + 500;
}

void hunt(rpgbody *b, int now, int wait)
{
    b->aistate = aihunt;
    b->forwardmove = 1;
    b->aitimer = now + wait;
}

// The sum is made in 64 bits and clamped, so INT_MAX plus 2 stays INT_MAX instead of wrapping
// negative.
int addsat(int a, long long b)
{
    long long v = (long long)a + b;
    return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : int(v));
}

// the weapon an object strikes with: its first counted content that is a weapon, else itself
rpgobj *chooseweapon(rpgobj *o)
{
    for(rpgobj *c = o->contents; c; c = c->nextsibling)
        if((c->containflags & containstats) && c->usetype) return c;
    return o;
}
} // namespace

void regenerate(rpgobj *o, int now)
{
    if((long long)now - o->lastregen <= regenperiod) return;
    // Advancing by the period rather than to now keeps the remainder: from 0 at time 2500, two
    // calls give steps to 1000 and 2000, and 500 ms carry over.
    o->lastregen += regenperiod;
    // An effect of 100 percent gives 2 hp here and 3 mana below.
    o->hp = addsat(o->hp, stateffect(hpregen, o->statvalue[hpregen]) / 50);
    o->mana = addsat(o->mana, (3LL * stateffect(manaregen, o->statvalue[manaregen])) / 100);
    int hpcap = stateffect(maxhp, o->statvalue[maxhp]), manacap = stateffect(maxmana, o->statvalue[maxmana]);
    if(o->hp > hpcap) o->hp = hpcap;
    if(o->mana > manacap) o->mana = manacap;
}

void rpgobjset::flyprojectile(rpgobj *o, int frametime)
{
    rpgbody *b = o->body;
    rpgobj *item = b->projectileitem;
    if(!item)
    {
        b->projectileflying = false;
        return;
    }
    gameservices().throttledburst(1, 2, 300, b->projectilepos, 0);
    gameservices().burst(item->effect, 1, 1, b->projectilepos);
    // Five milliseconds move the projectile one unit, so a 20 ms frame makes a step of 4.
    float s = frametime / 5.0f;
    b->projectilerange -= s;
    if(b->projectilerange < 0)
    {
        b->projectileflying = false;
        return;
    }
    fvec3 from = b->projectilepos, to = from + b->projectiledir * s;
    rpgobjwatch shooter(*this, o);
    int before = deletions;
    // the player first, then the world in order; one step can hit several objects
    for(int k = -1; k < worldobjs.length(); k++)
    {
        rpgobj *c = k < 0 ? playerobj : worldobjs.items[k];
        if(!c || c == b->owner || !c->body) continue;
        // The distance from the start of the step is tested first, so the segment test runs just
        // for bodies within 32 units.
        if(!(c->body->pos.dist(from) < hitradius) || !segmenthitsent(c->body, from, to)) continue;
        // Cleared before the item is used, because its script may delete the shooter and this body
        // with it.
        b->projectileflying = false;
        useitemon(item, c, b->owner);
        // a hit that deleted anything (the item, the shooter, a listed object) ends the scan
        if(deletions != before) break;
    }
    if(shooter.alive()) b->projectilepos = to;
}

void rpgobjset::updateai(rpgobj *o, float d, int frametime)
{
    int now = client.lastgametime;
    rpgbody *b = o->body;
    rpgobjwatch self(*this, o);
    // Flight comes before the death test, so a projectile already sent off goes on after its
    // shooter dies.
    if(b->projectileflying)
    {
        flyprojectile(o, frametime);
        if(!self.alive()) return;
    }
    if(b->lifestate == bodydead)
    {
        b->forwardmove = b->sidemove = 0;
        b->jumprequest = 0;
        b->keyleft = b->keyright = b->keyforward = b->keyback = 0;
        b->turnrate = 0;
        b->aimyaw = 0;
        regenerate(o, now);
        return;
    }
    if(!b->target) b->target = client.playerbody ? client.playerbody : b;
    // Hunters keep pressing against an obstacle, and a body already evading does not restart its
    // timer.
    if(b->wasblocked && b->aistate != aihunt && b->aistate != aievade)
    {
        b->wasblocked = 0;
        b->aistate = aievade;
        b->forwardmove = 1;
        b->turnrate = turnspeed;
        randomturn(b);
        b->aitimer = now + 1000;
    }
    // Any loss of hp starts a hunt, even for a peaceful object, and overrides an evasion chosen
    // just above.
    if(o->hp < stateffect(maxhp, o->statvalue[maxhp]) && b->aistate != aihunt)
    {
        face(b, b->target->pos);
        hunt(b, now, 200);
    }
    // Read after the triggers above have set their timers, so a hunt begun this frame waits out
    // its 200 ms before the first strike.
    bool due = b->aitimer < now;
    switch(b->aistate)
    {
        case aiidle:
            if(d < noticedist && client.playerbody)
            {
                if(o->ai == 2)
                {
                    b->target = client.playerbody;
                    face(b, b->target->pos);
                    hunt(b, now, 200);
                }
                else
                {
                    // Renewing the idle timer each frame keeps a peaceful object standing and
                    // facing the player while he is near.
                    face(b, client.playerbody->pos);
                    idle(b, now);
                }
            }
            else if(due)
            {
                // One expired timer in ten starts a walk; the others wait another 500 ms.
                if(draw24() % 10 == 0) wanderleg(b, now);
                else idle(b, now);
            }
            break;
        case aiwander:
            // Going idle hands the decision to the idle case, which turns to the player or hunts
            // him on the next frame.
            if(d < noticedist) idle(b, now);
            else if(due)
            {
                if(draw24() % 10 == 0) wanderleg(b, now);
                else idle(b, now);
            }
            break;
        case aihunt:
            if(due)
            {
                fvec3 aim;
                if(clearsightline(b->pos, b->target->pos, aim))
                {
                    rpgobj *w = chooseweapon(o);
                    // Attempts come about every 100 ms, but strikewithitem drops those inside the
                    // weapon's attackrate.
                    if(float(w->maxrange) > b->pos.dist(aim))
                    {
                        client.strikewithitem(*this, b, aim, w);
                        // The strike may run a script that deletes this object, and the body used
                        // below goes with it.
                        if(!self.alive()) return;
                    }
                }
                if(b->target->pos.dist(b->pos) > chaselimit) wanderleg(b, now);
                else
                {
                    face(b, b->target->pos);
                    hunt(b, now, 100);
                }
            }
            break;
        case aievade:
            if(due) wanderleg(b, now);
            break;
    }
    regenerate(o, now);
}

void rpgobjset::tickobjects(int frametime)
{
    pointedobj = nullptr;
    rpgbody *player = client.playerbody;
    // The index stays put when the current entry was removed, since the next one has moved into
    // its place: with B gone from A, B, C, index 1 now holds C.
    for(walkindex = 0; walkindex < worldobjs.length(); walkindex += walkremoved ? 0 : 1)
    {
        walkremoved = false;
        rpgobj *o = worldobjs.items[walkindex];
        if(!o || !o->body) continue;
        rpgobjwatch self(*this, o);
        // Without a player the huge distance means nobody notices anything and open windows close.
        float d = player ? o->body->pos.dist(player->pos) : 1e16f;
        if(o->ai)
        {
            updateai(o, d, frametime);
            if(!self.alive()) continue;
        }
        rpgbody *b = o->body;
        // Physics follows the AI so that this frame's movement choices take effect at once.
        stepphysent(b, 10, false, frametime);
        bool withai = o->ai != 0;
        // Opening within 40 units and closing beyond 96 (24 and 48 without AI) leaves a band where
        // the window keeps its state, so small movements do not toggle it.
        if(!o->windowopened && !o->windowdismissed && d < (withai ? 40 : 24) && b->lifestate == bodyalive && o->ai <= 1)
        {
            o->windowopened = realmillis;
            o->trademode = 0;
        }
        else if(d > (withai ? 96 : 48))
        {
            o->windowopened = 0;
            o->windowdismissed = false;
        }
        if(player)
        {
            float e = player->pos.dist(b->pos);
            // The nearest body on the crosshair line within 50 units wins; an earlier choice that
            // has since lost its body is replaced.
            if(e < pointdist && segmenthitsent(b, player->pos, client.crosshairpos) &&
               (!pointedobj || !pointedobj->body || e < player->pos.dist(pointedobj->body->pos)))
                pointedobj = o;
        }
    }
    // Minus one marks that no walk is running, so later removals have no current entry to match.
    walkindex = -1;
    walkremoved = false;
}
