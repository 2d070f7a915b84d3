// Strikes and item use in the rpg world. strikewithitem decides who a weapon hits (close combat in an
// arc, an instant ray, or a projectile sent off); applyitem pays the mana, plays the use sound and
// lets the item's use script do the rest. Use scripts may delete any object, the striker and the
// weapon included, so every scan watches what it still needs.
#include "rpg/objects.h"
#include <climits>
#include <cmath>
#include "engine/core/console.h"
#include "engine/world/raycast.h"

namespace
{
const float radtodeg = 180.0f / float(M_PI);

// mana pays with a floor at the int range (a script may set any cost)
void paymana(rpgobj *u, int cost)
{
    long long m = (long long)u->mana - cost;
    u->mana = m < INT_MIN ? INT_MIN : (m > INT_MAX ? INT_MAX : int(m));
}

void usesound(const rpgobj *item, rpgbody *at)
{
    if(item->usesound) gameservices().emitsound(item->usesound, at ? &at->pos : nullptr);
}

// the user pays for the item; false (with the player told) when the mana is short
bool chargemana(rpgobjset &set, rpgobj *item, rpgobj *user)
{
    if(user->mana < item->manacost)
    {
        if(user == set.playerobj) consoleinfo("\f2not enough mana");
        return false;
    }
    paymana(user, item->manacost);
    return true;
}

rpgobj *candidate(rpgobjset &set, int k) { return k < 0 ? set.playerobj : set.worldobjs.items[k]; }

bool alive(const rpgobj *c) { return c->body && c->body->lifestate != bodydead; }

// the least squared horizontal distance from the striker to a point of the candidate's ellipse that
// lies within the striking arc (1e10 when none does); the striker's yaw is kept within 180 degrees of
// each direction tested
float nearestinarc(rpgbody *s, const rpgbody *c, float maxangle)
{
    float best = 1e10f;
    float turn = (c->yaw + 90) / radtodeg, ct = cosf(turn), st = sinf(turn);
    for(int k = 0; k < 32; k++)
    {
        float a = k * 2 * float(M_PI) / 32;
        float ex = cosf(a) * c->boxhalfx, ey = sinf(a) * c->boxhalfy;
        float px = ex * ct - ey * st + c->pos.x, py = ex * st + ey * ct + c->pos.y;
        float d = 180.0f - atan2f(px - s->pos.x, py - s->pos.y) * radtodeg;
        float off = s->yaw - d;
        if(off > 180 || off < -180) s->yaw -= 360 * roundf(off / 360);
        if(!(fabsf(d - s->yaw) <= maxangle)) continue;
        float dx = px - s->pos.x, dy = py - s->pos.y, d2 = dx * dx + dy * dy;
        if(d2 < best) best = d2;
    }
    return best;
}

void closecombat(rpgobjset &set, rpgbody *s, rpgobj *weapon)
{
    usesound(weapon, s);
    rpgobjwatch striker(set, s->owner), held(set, weapon);
    int before = set.deletions;
    for(int k = -1; k < set.worldobjs.length(); k++)
    {
        rpgobj *c = candidate(set, k), *own = s->owner;
        if(!c || c == own || !c->body || c->ai == 0 || !alive(c)) continue;
        if(own && c->ai == own->ai && c->body != s->target) continue;
        rpgbody *cb = c->body;
        float dx = cb->pos.x - s->pos.x, dy = cb->pos.y - s->pos.y;
        if(!(sqrtf(dx * dx + dy * dy) <= weapon->maxrange + cb->radius)) continue;
        if(!(cb->pos.z - cb->eyelevel < s->pos.z + s->headroom && s->pos.z - s->eyelevel < cb->pos.z + cb->headroom)) continue;
        float range = float(weapon->maxrange);
        if(!(nearestinarc(s, cb, float(weapon->maxangle)) <= range * range)) continue;
        set.client.applyitem(set, weapon, c, s, true);
        // the weapon used up, the striker gone, or anything else deleted under the scan: it ends
        if(!held.alive() || !striker.alive() || set.deletions != before) return;
    }
}

void ray(rpgobjset &set, rpgbody *s, const fvec3 &aim, rpgobj *weapon)
{
    usesound(weapon, s);
    gameservices().burst(0, 200, 250, aim);
    gameservices().streak(s->pos - fvec3(0, 0, 2), aim, 600, 10);
    rpgobj *hit = nullptr;
    float nearest = 1e16f;
    for(int k = -1; k < set.worldobjs.length(); k++)
    {
        rpgobj *c = candidate(set, k);
        if(!c || c == s->owner || !alive(c)) continue;
        if(!segmenthitsent(c->body, s->pos, aim)) continue;
        float d = s->pos.dist(c->body->pos);
        if(d < weapon->maxrange && d < nearest)
        {
            nearest = d;
            hit = c;
        }
    }
    if(hit) set.client.applyitem(set, weapon, hit, s, true);
}

void projectile(rpgobjset &set, rpgbody *s, const fvec3 &aim, rpgobj *weapon)
{
    rpgobj *user = s->owner;
    if(weapon->maxrange == 0)
    {
        if(user) set.client.applyitem(set, weapon, user, s, true);
        return;
    }
    if(s->projectileflying || !user) return;
    if(!chargemana(set, weapon, user)) return;
    usesound(weapon, s);
    s->projectileflying = true;
    s->projectileitem = weapon;
    s->projectilepos = s->pos;
    s->projectiledir = aim - s->pos;
    s->projectiledir.normalize();
    float dist = aim.dist(s->pos);
    s->projectilerange = dist < weapon->maxrange ? dist : float(weapon->maxrange);
}
} // namespace

void strikewithitem(rpgobjset &set, rpgbody *s, const fvec3 &aim, rpgobj *weapon)
{
    if(!s || !weapon) return;
    int now = set.client.lastgametime;
    if((long long)now - s->lastaction < weapon->attackrate) return;
    s->lastaction = now;
    switch(weapon->usetype)
    {
        case 1:
            if(weapon->damage) closecombat(set, s, weapon);
            break;
        case 2:
            if(weapon->damage) ray(set, s, aim, weapon);
            break;
        case 3: projectile(set, s, aim, weapon); break;
    }
}

void applyitem(rpgobjset &set, rpgobj *item, rpgobj *target, rpgbody *user, bool manacheck)
{
    if(!item || !item->usescript) return;
    rpgobj *u = user && user->owner ? user->owner : set.playerobj;
    if(manacheck)
    {
        if(!chargemana(set, item, u)) return;
        usesound(item, user);
    }
    set.useitemon(item, target ? target : u, u);
}
