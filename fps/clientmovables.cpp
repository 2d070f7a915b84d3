// Movable objects of the single-player modes: boxes and barrels that hits push, barrels that explode
// (and set off their neighbours a moment later), platforms and elevators that run until blocked.
#include <cstdlib>
#include "engine/core/ident.h"
#include "engine/world/bodies.h"
#include "engine/world/entities.h"
#include "engine/world/physics.h"
#include "engine/world/placement.h"
#include "engine/model/mapmodels.h"
#include "engine/model/model.h"
#include "fps/client.h"
#include "fps/gamecues.h"

// Creates the map's boxes, barrels, platforms and elevators, moves them on each update and reacts
// to hits and to the platform script command. resetmovables builds the props from map entities,
// and the set owns them until the next reset. updatemovables then runs movers at their velocity
// and gives the others a physics step only when they need one. A barrel's life goes through
// hitmovable, which either explodes it or sets explodetime for a later update to act on.
static void platformthunk(void *p, int *tag, int *direction) { ((fpsmovableset *)p)->platformcmd(*tag, *direction); }

fpsmovableset::fpsmovableset(fpsclient &owner) : cl(owner) { registercontextcommand("platform", platformthunk, "ii", this); }

fpsmovableset::~fpsmovableset()
{
    for(movableprop *p : movables) delete p;
    movables.release();
}

static bool ismover(const movableprop *p) { return p->entkind == entplatform || p->entkind == entelevator; }

// the velocity of a platform or elevator running one way
static fvec3 runvelocity(const movableprop *p, float speed)
{
    // The sign of speed is the direction: up or down for an elevator, forwards or backwards along
    // the yaw for a platform.
    if(p->entkind == entelevator) return fvec3(0, 0, speed);
    fvec3 d;
    dirfromangles(p->yaw, 0, 1, 0, d);
    return d * speed;
}

void fpsmovableset::resetmovables(int mode)
{
    if(movables.length())
    {
        invalidatedynents();
        for(movableprop *p : movables)
        {
            // Must come before the delete, while the pointer is still valid.
            cl.weapons.clear(p);
            delete p;
        }
        movables.clear();
    }
    if(!modehasmonsters(mode)) return;
    for(worldentity *e : cl.entities.ents)
    {
        // Relies on the four entity types having consecutive numbers from entbox to entelevator.
        if(!e || e->type < entbox || e->type > entelevator) continue;
        movableprop *p = new movableprop;
        p->bodyrole = bodymovable;
        p->entkind = e->type;
        p->mapmodel = e->attrib2;
        p->name.copy("");
        int a = e->attrib1;
        // Rounds to the nearest multiple of 15: 50 becomes 45 and 53 becomes 60.
        p->yaw = (float)(a - (a + 7) % 15 + 7);
        if(ismover(p))
        {
            p->weight = 1000;
            p->tag = e->attrib3;
            // The sign of attrib4 is the direction and its size the speed; 0 means forwards at 8.
            p->direction = e->attrib4 < 0 ? -1 : 1;
            p->topspeed = e->attrib4 ? (float)abs(e->attrib4) : 8;
            // An untagged mover starts at once; a tagged one waits for the platform command.
            if(!p->tag) p->velocity = runvelocity(p, p->direction * p->topspeed);
        }
        else
        {
            p->weight = e->attrib3 == e->type ? e->attrib3 : 25;
            if(p->entkind == entbarrel) p->health = e->attrib4 ? e->attrib4 : 50;
        }
        p->lifestate = bodyalive;
        // the body takes its size from its map model (a row without a loadable model keeps the default)
        if(mapmodelentry *row = mapmodelat(p->mapmodel))
            if(row->name[0]) fitbboxtomodel(p, row->name);
        movables.append(p);
        p->pos = e->position;
        placeinworld(p, true);
        gridlinkdynent(p);
    }
}

void fpsmovableset::explodebarrel(movableprop *p, fpsactor *owner)
{
    // Marked dead before the blast, so a hit on the barrel from its own explosion cannot set it
    // off again.
    p->lifestate = bodydead;
    p->explodetime = 0;
    cl.weapons.detonateshot(true, owner, p->pos, p, 120, gunbarrel);
}

void fpsmovableset::updatemovables(int elapsed)
{
    for(int i = 0; i < movables.length(); i++)
    {
        movableprop *p = movables[i];
        if(p->lifestate != bodyalive) continue;
        if(ismover(p))
        {
            for(int left = elapsed; left > 0 && !p->velocity.iszero(); left -= 20)
            {
                // Long updates are cut into steps of at most 20 ms, 50 becoming 20, 20 and 10, so
                // a blocked mover loses only one short step. Blocked, a tagged mover stops and an
                // untagged one turns back.
                int slice = left < 20 ? left : 20;
                if(shiftplatform(p, p->velocity * (slice / 1000.0f))) continue;
                if(p->tag) p->velocity = fvec3();
                else p->velocity = p->velocity * -1.0f;
            }
            continue;
        }
        if(p->explodetime && cl.framemillis >= p->explodetime)
        {
            // A delayed barrel counts as the owner of its own blast; whoever started the chain is
            // not remembered.
            explodebarrel(p, p);
            gameservices().decal(decalkindscorch, p->pos, fvec3(0, 0, 1), 20, fvec3(255, 255, 255));
            continue;
        }
        physbody *under = p->standingon;
        if(p->inmotion || (under && (under->lifestate != bodyalive || under->lastmovetime >= p->laststeptime)))
            advancephysent(p, 1, true);
    }
}

void fpsmovableset::hitmovable(movableprop *p, int damage, fpsactor *actor, const fvec3 &dir, int weapon)
{
    if(ismover(p)) return;
    // Keeps the division below from meeting zero. Damage 25 on weight 25 adds a speed of 80 along
    // dir.
    int weight = p->weight > 0 ? p->weight : 1;
    p->velocity += dir * (float)((long long)damage * 80 / weight);
    p->inmotion = 1;
    // Boxes and dead barrels are still pushed but take no damage, and a barrel already waiting to
    // explode keeps its time.
    if(p->entkind != entbarrel || p->lifestate != bodyalive || p->explodetime) return;
    p->health -= damage;
    if(p->health > 0) return;
    // The 200 ms wait makes a row of barrels go off one after another instead of nesting each
    // blast inside the last.
    if(weapon == gunbarrel) p->explodetime = cl.framemillis + 200;
    else explodebarrel(p, actor);
}

void fpsmovableset::platformcmd(int tag, int direction)
{
    direction = direction < -1 ? -1 : direction > 1 ? 1 : direction;
    for(movableprop *p : movables)
    {
        if(p->lifestate != bodyalive || !ismover(p) || p->tag != tag) continue;
        // Direction -1 runs a mover against its map direction. Direction 0 stops tagged movers,
        // but turns untagged ones round.
        if(direction) p->velocity = runvelocity(p, direction * p->direction * p->topspeed);
        else if(tag) p->velocity = fvec3();
        else p->velocity = p->velocity * -1.0f;
    }
}
