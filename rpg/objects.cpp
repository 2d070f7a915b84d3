// The rpg object world: stat effects, the scripting stack, interned texts, containment, deletion,
// destruction and the world reset, placing objects and their loot in the world, and item use.
#include "rpg/objects.h"
#include <climits>
#include <cmath>
#include <cstring>
#include "common/fixedstring.h"
#include "common/random.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/model/model.h"
#include "engine/world/placement.h"

// Keeps the rpg objects and the raw pointers between them consistent while scripts create, move
// and delete them. Objects hang in containment trees through holder, contents and nextsibling, and
// those placed in the world are also listed in worldobjs with a body. Scripts reach objects
// through the stack, whose front is the current one. Every deletion passes through the rpgobj
// destructor, which frees the whole subtree and has the set clear its pointers to it.
const char *const rpgstatnames[rpgstatcount] = {
    "melee",      "ranged",     "magic",  "hpregen", "manaregen", "maxhp", "maxmana", "attackspeed", "movespeed",
    "jumpheight", "tradeskill", "feared", "stealth", "hostility", "stata", "statb",   "statc",
};
const char *const rpgattrnames[rpgattrcount] = {
    "ai",       "hp",         "mana",     "gold",   "worth", "useamount", "usetype", "damage",   "maxrange",
    "maxangle", "attackrate", "manacost", "effect", "attra", "attrb",     "attrc",   "usesound",
};
int32_t rpgstats::*const rpgattrfields[rpgattrcount] = {
    &rpgstats::ai,      &rpgstats::hp,     &rpgstats::mana,     &rpgstats::gold,     &rpgstats::worth,      &rpgstats::useamount,
    &rpgstats::usetype, &rpgstats::damage, &rpgstats::maxrange, &rpgstats::maxangle, &rpgstats::attackrate, &rpgstats::manacost,
    &rpgstats::effect,  &rpgstats::attra,  &rpgstats::attrb,    &rpgstats::attrc,    &rpgstats::usesound,
};

statcurve statcurves[rpgstatcount];

static int saturate(long long v) { return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : int(v)); }

// 100 plus multiplier times the natural logarithm of value / divisor + 1, with fractions cut off
// at both the division and the product. Divisor 10 and multiplier 20 turn 50 into 100 + 35 = 135,
// and 59 gives the same.
int stateffect(int kind, int value)
{
    if(kind < 0 || kind >= rpgstatcount) return 100;
    const statcurve &c = statcurves[kind];
    // no curve yet, or a logarithm of 0 or less: the neutral 100 (every curve is 0 until a script defines it)
    if(c.divisor == 0) return 100;
    long long q = (long long)value / c.divisor; // 64 bits: INT_MIN / -1 fits
    float x = float(q + 1);
    if(!(x > 0)) return 100;
    double t = double(c.multiplier) * log(double(x));
    t = trunc(t);
    if(t > INT_MAX) t = INT_MAX;
    if(t < INT_MIN) t = INT_MIN;
    return saturate(100 + (long long)t);
}

// ---- records ----

void freechoicechain(chatchoice *c)
{
    // Frees what follows c but not c itself, which the caller still has to delete.
    if(!c) return;
    // from the end back to c
    growarray<chatchoice *> chain;
    for(chatchoice *n = c->next; n; n = n->next) chain.append(n);
    while(!chain.empty()) delete chain.pop();
    c->next = nullptr;
}

rpgbody::rpgbody(rpgobj *owner_, rpgclientseam *client_, const fvec3 &pos_, float yaw_)
    : owner(owner_), client(client_), homepos(pos_)
{
    pos = pos_;
    yaw = yaw_;
    target = client && client->playerbody ? client->playerbody : this;
}

rpgobj::rpgobj(rpgobjset *set, const char *name) : objname(name), objset(set) { lastregen = set ? set->client.lastgametime : 0; }

rpgobj::~rpgobj()
{
    // Has to come first: it takes this object out of the holder's chain and clears nextsibling,
    // which the code below would otherwise follow and delete the siblings too.
    if(holder) objset->detachfromholder(this);
    // the contents trees and the own sibling chain, without recursion: each is cut loose first
    growarray<rpgobj *> doomed;
    if(contents) doomed.append(contents);
    if(nextsibling) doomed.append(nextsibling);
    contents = nextsibling = nullptr;
    // Each object loses its links before its own destructor runs, so nesting stays one level deep:
    // with A holding B and B holding C, B is popped, C queued, B deleted, then C.
    while(!doomed.empty())
    {
        rpgobj *x = doomed.pop();
        if(x->contents) doomed.append(x->contents);
        if(x->nextsibling) doomed.append(x->nextsibling);
        x->contents = x->nextsibling = x->holder = nullptr;
        delete x;
    }
    objset->freebody(this);
    if(chatchoices)
    {
        freechoicechain(chatchoices);
        delete chatchoices;
        chatchoices = nullptr;
    }
    objset->forgetobject(this);
}

rpgobjwatch::rpgobjwatch(rpgobjset &set_, rpgobj *obj_) : set(set_), obj(obj_), next(set_.watches) { set.watches = this; }
rpgobjwatch::~rpgobjwatch()
{
    for(rpgobjwatch **w = &set.watches; *w; w = &(*w)->next)
        if(*w == this)
        {
            *w = next;
            break;
        }
}

// ---- the set ----

rpgobjset::rpgobjset(rpgclientseam &client_, const char *configfile) : client(client_), namepool(1024)
{
    registercommands(this);
    // the spawn scripts and stat curves must exist before the first spawn_player runs: the engine
    // runs the file again at the end of its start, after the saved configuration; its aliases are the
    // game's, never the player's to save
    if(configfile)
    {
        bool persist = aliaspersist;
        aliaspersist = false;
        runscriptfile(configfile);
        aliaspersist = persist;
    }
    resetobjectworld();
}

rpgobjset::~rpgobjset()
{
    registercommands(nullptr);
    if(client.playerbody && client.playerbody->owner == playerobj) client.playerbody->owner = nullptr;
    freebody(playerobj);
    delete playerobj;
    playerobj = nullptr;
    while(!worldobjs.empty()) delete worldobjs.pop();
    while(!spawned.empty())
    {
        rpgobj *root = spawned.last();
        while(root->holder) root = root->holder;
        delete root;
    }
    objstack.clear();
    while(questlist)
    {
        questentry *q = questlist;
        questlist = q->next;
        delete q;
    }
    pendingquest = nullptr;
    // Key and value are one allocation, so it is freed once, and only after the objects and quests
    // that point into the pool are gone.
    namepool.walk([](const char *, const char *&text) { delete[] text; });
    namepool.clear();
}

void rpgobjset::pushobj(rpgobj *o)
{
    if(!o) o = playerobj; // the current object always exists
    if(objstack.empty())
    {
        objstack.append(o);
        return;
    }
    // The length stays the same: everything moves back one place and the entry at the end drops
    // out.
    for(int i = objstack.length() - 1; i > 0; i--) objstack.items[i] = objstack.items[i - 1];
    objstack.items[0] = o;
}

void rpgobjset::resetobjstack()
{
    objstack.clear();
    for(int i = 0; i < 10; i++) objstack.append(playerobj);
}

const char *rpgobjset::internname(const char *text)
{
    if(!text) text = "";
    if(const char **found = namepool.find(text)) return *found;
    char *copy = duplicatetext(text);
    namepool.store(copy, copy);
    return copy;
}

// Replaces the holder's stats instead of adding to them: two marked items with 3 and 4 in a stat
// give 7 whatever was set before, and no marked item gives 0. Saturating at each step keeps the
// sum within int.
void rpgobjset::sumcontainedstats(rpgobj *h)
{
    long long sum[rpgstatcount] = {};
    for(rpgobj *c = h->contents; c; c = c->nextsibling)
        if(c->containflags & containstats)
            for(int k = 0; k < rpgstatcount; k++) sum[k] = saturate(sum[k] + c->statvalue[k]);
    for(int k = 0; k < rpgstatcount; k++) h->statvalue[k] = int(sum[k]);
}

void rpgobjset::detachfromholder(rpgobj *o)
{
    rpgobj *h = o->holder;
    if(!h) return;
    for(rpgobj **p = &h->contents; *p; p = &(*p)->nextsibling)
        if(*p == o)
        {
            *p = o->nextsibling;
            break;
        }
    o->holder = o->nextsibling = nullptr;
    if(o->containflags & containstats) sumcontainedstats(h);
}

// Expects o to have no holder and h to be neither o nor inside it; nothing here checks that. The
// flags are stored before the sum, which reads them from o.
void rpgobjset::containin(rpgobj *o, rpgobj *h, int flags)
{
    o->holder = h;
    o->nextsibling = h->contents;
    h->contents = o;
    o->containflags = flags;
    if(flags & containstats) sumcontainedstats(h);
}

bool rpgobjset::isinside(const rpgobj *o, const rpgobj *h)
{
    for(const rpgobj *p = o ? o->holder : nullptr; p; p = p->holder)
        if(p == h) return true;
    return false;
}

void rpgobjset::removeworldentry(int i)
{
    worldobjs.remove(i);
    // the world walk stays on the entry that followed
    if(walkindex < 0) return;
    // With the walk on entry 5, removing 2 moves it to 4; removing 5 leaves the index, which now
    // names the next entry, and walkremoved records that.
    if(i < walkindex) walkindex--;
    else if(i == walkindex) walkremoved = true;
}

void rpgobjset::freebody(rpgobj *o)
{
    if(!o || !o->body) return;
    rpgbody *b = o->body;
    o->body = nullptr;
    // The player's body belongs to the client, so it is only unlinked; its owner pointer is left
    // to the caller.
    if(b == client.playerbody) return;
    // hunters of this body fall back to the player's body
    rpgbody *fallback = client.playerbody;
    if(fallback && fallback->target == b) fallback->target = fallback;
    for(int i = 0; i < worldobjs.length(); i++)
    {
        rpgobj *w = worldobjs.items[i];
        if(w && w->body && w->body->target == b) w->body->target = fallback ? fallback : w->body;
    }
    invalidatedynents();
    delete b;
}

// The last step of a deletion and the place where the set's raw pointers to an object are dropped;
// a new pointer kept elsewhere needs clearing here too.
void rpgobjset::forgetobject(rpgobj *o)
{
    deletions++;
    if(pointedobj == o) pointedobj = nullptr;
    if(usingobj == o) usingobj = nullptr;
    if(playerobj == o) playerobj = nullptr;
    for(rpgobjwatch *w = watches; w; w = w->next)
        if(w->obj == o) w->obj = nullptr;
    for(int i = worldobjs.length() - 1; i >= 0; i--)
        if(worldobjs.items[i] == o) removeworldentry(i);
    // playerobj is already null here if the player itself is going, so its entries turn null until
    // resetobjstack fills them again; no script may run in between.
    for(int i = 0; i < objstack.length(); i++)
        if(objstack.items[i] == o) objstack.items[i] = playerobj;
    // a projectile whose item went ends where it is
    if(client.playerbody && client.playerbody->projectileitem == o)
    {
        client.playerbody->projectileitem = nullptr;
        client.playerbody->projectileflying = false;
    }
    for(int i = 0; i < worldobjs.length(); i++)
    {
        rpgbody *b = worldobjs.items[i] ? worldobjs.items[i]->body : nullptr;
        if(b && b->projectileitem == o)
        {
            b->projectileitem = nullptr;
            b->projectileflying = false;
        }
    }
    if(o->spawnslot >= 0 && o->spawnslot < spawned.length() && spawned.items[o->spawnslot] == o)
    {
        rpgobj *moved = spawned.removeunordered(o->spawnslot);
        (void)moved;
        // The last entry moved into the hole and must learn its new slot: after removing slot 0 of
        // three, the object from slot 2 has slot 0.
        if(o->spawnslot < spawned.length()) spawned.items[o->spawnslot]->spawnslot = o->spawnslot;
        o->spawnslot = -1;
    }
}

void rpgobjset::removefromworld(rpgobj *o)
{
    for(int i = worldobjs.length() - 1; i >= 0; i--)
        if(worldobjs.items[i] == o) removeworldentry(i);
    freebody(o);
}

void rpgobjset::destroyobject(rpgobj *o)
{
    if(!o || o == playerobj) return;
    removefromworld(o);
    detachfromholder(o);
    if(pointedobj == o) pointedobj = nullptr;
    if(usingobj == o) usingobj = nullptr;
    // Drops every stack entry, not just o, so objects the caller pushed are gone from it as well.
    resetobjstack();
    delete o;
}

void rpgobjset::resetobjectworld()
{
    if(playerobj)
    {
        freebody(playerobj);
        delete playerobj;
    }
    rpgobj *p = new rpgobj(this, "player");
    p->body = client.playerbody;
    if(p->body) p->body->owner = p;
    // Set before the deletions below, so that forgetobject puts the new player in place of stack
    // entries that vanish.
    playerobj = p;
    pointedobj = usingobj = nullptr;
    while(!worldobjs.empty())
    {
        rpgobj *o = worldobjs.pop();
        delete o;
    }
    if(walkindex >= 0)
    {
        walkindex = 0;
        walkremoved = true;
    }
    // objects made by r_spawn that never got a holder or a place: free each loose tree from its root
    while(!spawned.empty())
    {
        rpgobj *root = spawned.last();
        while(root->holder) root = root->holder;
        if(root == playerobj)
        {
            spawned.last()->spawnslot = -1;
            spawned.pop();
            continue;
        }
        delete root;
    }
    resetobjstack();
    runspawnscript(playerobj->objname);
}

void rpgobjset::runspawnscript(const char *name)
{
    fixedstring script;
    fixedformat(script, "spawn_%s", name ? name : "");
    runnamedident(script.text);
}

rpgobj *rpgobjset::spawnobject(const char *name)
{
    rpgobj *o = new rpgobj(this, internname(name));
    o->spawnslot = spawned.length();
    spawned.append(o);
    // Pushed before its spawn script runs, since the r_ commands there act on the current object.
    pushobj(o);
    runspawnscript(o->objname);
    return o;
}

// Hands b to o, which must not have a body or a world entry yet. Health and mana are overwritten
// with the stat effects, so an object without a maxhp curve starts with 100 health.
void rpgobjset::placeobject(rpgobj *o, rpgbody *b)
{
    if(!o->modelname) o->modelname = internname("pallow/moneybag");
    o->body = b;
    b->owner = o;
    fitbboxtomodel(b, o->modelname);
    placeinworld(b, false);
    o->hp = stateffect(maxhp, o->statvalue[maxhp]);
    o->mana = stateffect(maxmana, o->statvalue[maxmana]);
    o->lastregen = client.lastgametime;
    worldobjs.append(o);
}

void rpgobjset::scatterloot(rpgobj *dead)
{
    for(;;)
    {
        if(!dead->body) return;
        // The search restarts from the head each time, as detaching changes the chain; contents
        // without containloot stay with the dead object.
        rpgobj *loot = dead->contents;
        while(loot && !(loot->containflags & containloot)) loot = loot->nextsibling;
        if(!loot) return;
        detachfromholder(loot);
        pushobj(loot);
        float yaw = float((nextrandom() & 0xFFFFFF) % 360);
        rpgbody *b = new rpgbody(current(), &client, dead->body->pos, yaw);
        b->homepos = dead->body->homepos;
        b->bodyrole = bodyai;
        b->topspeed = 40;
        placeobject(current(), b);
    }
}

bool rpgobjset::useitemon(rpgobj *item, rpgobj *target, rpgobj *user)
{
    // The result tells whether the item still exists: false for null, true for one without a
    // script, which is not used up.
    if(!item || !item->usescript) return item != nullptr;
    rpgobjwatch w(*this, item);
    if(item->usescript[0])
    {
        // Leaves the item at index 0, the target at 1 and the user at 2 for the script.
        pushobj(user);
        pushobj(target);
        pushobj(item);
        runscript(item->usescript);
        if(!w.alive()) return false;
    }
    // 0 means unlimited uses. From 2, the first use leaves 1 and the second destroys the item;
    // destroyobject spares the player object, so the watch gives the result.
    if(item->useamount != 0 && --item->useamount == 0)
    {
        destroyobject(item);
        return w.alive();
    }
    return true;
}
