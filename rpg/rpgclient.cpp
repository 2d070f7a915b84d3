// The rpg client: its construction, the engine's slots, the map start, the frame of the player (the
// objects, his projectile, movement, regeneration, strikes and the respawn after a fall), the
// movement sounds and the map command.
#include "rpg/rpgclient.h"
#include <cstring>
#include "common/files.h"
#include "engine/core/clocks.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/world/mapfile.h"
#include "engine/world/physics.h"
#include "engine/world/spawn.h"
#include "engine/world/triggers.h"

rpgclient *activerpgclient = nullptr;

// the player is back home this long after he fell
static const int respawnwait = 5000;

void rpgdummycom::requestmap(const char *name) { readmapfile(name ? name : "", nullptr); }

static rpgclient *ctx(void *p) { return (rpgclient *)p; }
// a destroyed client leaves its commands registered with no client: they do nothing
static void mapthunk(void *p, const char *name)
{
    if(p) ctx(p)->loadmap(name);
}
static void showplayerguithunk(void *p, int *page)
{
    if(p) ctx(p)->showplayergui(*page);
}

rpgclientseam &rpgclient::seamwithbody()
{
    playerbody = &body;
    return *this;
}

rpgclient::rpgclient(const char *configfile)
    : entities(*this), body(nullptr, this, fvec3(0, 0, 0), 0), objects(seamwithbody(), configfile)
{
    // the object world made the player object on the body the seam names
    body.owner = objects.playerobj;
    body.target = &body;
    registercontextcommand("map", mapthunk, "s", this);
    registercontextcommand("showplayergui", showplayerguithunk, "i", this);
    activerpgclient = this;
}

rpgclient::~rpgclient()
{
    if(activerpgclient == this) activerpgclient = nullptr;
    registercontextcommand("map", mapthunk, "s", nullptr);
    registercontextcommand("showplayergui", showplayerguithunk, "i", nullptr);
    invalidatedynents();
}

bool rpgclient::loadmap(const char *name) { return readmapfile(name ? name : "", nullptr); }

dynbody *rpgclient::dynentbyindex(int index)
{
    if(index == 0) return &body;
    if(index >= 1 && index <= objects.worldobjs.length())
    {
        rpgobj *o = objects.worldobjs[index - 1];
        return o ? o->body : nullptr;
    }
    return nullptr;
}

void rpgclient::mapbegun(const char *name)
{
    if(!name) name = "";
    objects.resetobjectworld();
    copytext(mapname, name, sizeof(mapname));
    startstamp = 0;
    choosespawnpoint(&body, -1, -1);
    rpgobj *p = objects.playerobj;
    if(name[0])
    {
        p->hp = stateffect(maxhp, p->statvalue[maxhp]);
        p->mana = stateffect(maxmana, p->statvalue[maxmana]);
    }
    entities.lastedited = nullptr;
    // the spawn scripts may add entities (none should): walk by index
    for(int i = 0; i < entities.ents.length(); i++)
    {
        worldentity *e = entities.ents[i];
        if(e && e->type == entspawn) entities.spawnatentity((rpgmapent *)e);
    }
    // the console's r_* commands act on the player once the map is running
    objects.resetobjstack();
}

void rpgclient::respawnplayer()
{
    consoleinfo("\f2you were found unconscious, and have been carried back home");
    choosespawnpoint(&body, -1, -1);
    body.lifestate = bodyalive;
    body.attacking = false;
    objects.playerobj->hp = 10;
    gameservices().burst(2, 1000, 500, body.pos);
}

void rpgclient::tickworld(const fvec3 &worldpos, int gamestep, int gametime)
{
    if(!startstamp)
    {
        startstamp = gamestep + gametime;
        return;
    }
    lastgametime = gametime;
    crosshairpos = worldpos;
    if(!gamestep) return;
    stepphysicsclock();
    objects.tickobjects(gamestep);
    rpgobj *p = objects.playerobj;
    if(body.projectileflying && p) objects.flyprojectile(p, gamestep);
    p = objects.playerobj;
    if(body.lifestate == bodydead)
    {
        if(lastgametime - body.lastaction > respawnwait) respawnplayer();
    }
    else if(p)
    {
        advancephysent(&body, 20, true);
        regenerate(p, lastgametime);
        // bare hands: the player's own attributes serve as the weapon
        if(body.attacking) strikewithitem(objects, &body, worldpos, objects.usingobj ? objects.usingobj : p);
    }
    updatemaptriggers();
}

void rpgclient::physicsevent(physbody *b, bool local, int floorlevel, int waterlevel, int)
{
    if(!b) return;
    bool own = b == &body;
    if(waterlevel) gameservices().emitnamedsound(waterlevel > 0 ? "free/splash1" : "free/splash2", own ? nullptr : &b->pos);
    if(floorlevel)
    {
        const char *sound = floorlevel > 0 ? "morv/jump" : "morv/land";
        if(local) gameservices().emitnamedsound(sound, nullptr);
        else if(b->bodyrole == bodyai) gameservices().emitnamedsound(sound, &b->pos);
    }
}

void rpgclient::showplayergui(int page)
{
    if(playerwindowopened && (page == 0 || page == playerwindowpage))
    {
        playerwindowopened = 0;
        return;
    }
    if(page == 0) return;
    if(!playerwindowopened) playerwindowopened = realmillis ? realmillis : 1;
    playerwindowpage = page;
    gameservices().menuorigin(playerwindowpos);
}

bool rpgclient::closegamewindows()
{
    if(playerwindowopened)
    {
        playerwindowopened = 0;
        return true;
    }
    bool closed = false;
    for(int i = 0; i < objects.worldobjs.length(); i++)
    {
        rpgobj *o = objects.worldobjs[i];
        if(!o || !o->windowopened) continue;
        o->windowopened = 0;
        o->windowdismissed = true;
        closed = true;
    }
    return closed;
}
