// Stand-ins for the rpg client's attack and item-use routines, for the programs that run the object
// world without the client (the script fuzzer, the world benchmark): items are used without the mana
// check, and a projectile weapon fires toward the aim point once its attack rate allows.
#pragma once
#include <algorithm>
#include "rpg/objects.h"

inline void standinapplyitem(rpgobjset &set, rpgobj *item, rpgobj *target, rpgbody *user, bool)
{
    set.useitemon(item, target, user ? user->owner : set.playerobj);
}

inline void standinstrike(rpgobjset &set, rpgbody *b, const fvec3 &aim, rpgobj *weapon)
{
    int now = set.client.lastgametime;
    if((long long)now - b->lastaction < weapon->attackrate) return;
    b->lastaction = now;
    if(weapon->usetype != 3 || b->projectileflying) return;
    b->projectileflying = true;
    b->projectileitem = weapon;
    b->projectilepos = b->pos;
    b->projectiledir = (aim - b->pos).normalize();
    b->projectilerange = std::min(aim.dist(b->pos), float(weapon->maxrange));
}

// fills the seam's routines with the stand-ins
inline void usestandins(rpgclientseam &seam)
{
    seam.applyitem = standinapplyitem;
    seam.strikewithitem = standinstrike;
}
