// The rpg module's map entities: their names and kinds for the editor, the 64 name bytes each keeps
// in the map file, the spawnname command, and the object a "spawn" entity creates at map start.
// Names come from map files, which are outside input: an object holds the name pool's copy of its
// entity's name (never the entity's bytes, which go with the map), and its spawn script is found
// by looking the name up, so a name never runs as script text.
#include "rpg/rpgclient.h"
#include <cstring>
#include "common/fixedstring.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"

static const char *const rpgenttypenames[] = {
    "none?", "light", "mapmodel", "playerstart", "envmap", "particles", "sound", "spotlight", "spawn",
};

void entityobjectname(const rpgmapent &e, char out[entnamesize])
{
    size_t n = strnlen(e.entname, entnamesize - 1);
    memcpy(out, e.entname, n);
    out[n] = '\0';
}

static void spawnnamethunk(void *p, const char *name)
{
    if(p) ((rpgentities *)p)->spawnname(name);
}

rpgentities::rpgentities(rpgclient &owner) : cl(owner) { registercontextcommand("spawnname", spawnnamethunk, "s", this); }

rpgentities::~rpgentities()
{
    registercontextcommand("spawnname", spawnnamethunk, "s", nullptr);
    ents.release();
}

const char *rpgentities::entitylabel(worldentity *e)
{
    // shown while editing; the bytes themselves may lack their end
    static char label[entnamesize];
    if(!e) return "";
    entityobjectname(*(rpgmapent *)e, label);
    return label;
}

const char *rpgentities::entitykindname(int type) { return type >= 0 && type <= entspawn ? rpgenttypenames[type] : ""; }

void rpgentities::saveentityextra(worldentity *e, unsigned char *buffer)
{
    memcpy(buffer, ((rpgmapent *)e)->entname, entnamesize);
}

void rpgentities::loadentityextra(worldentity *e, const unsigned char *buffer)
{
    memcpy(((rpgmapent *)e)->entname, buffer, entnamesize);
}

void rpgentities::entitynoise(worldentity *e)
{
    if(e) gameservices().emitnamedsound("free/rumble", &e->position);
}

void rpgentities::normaliseentity(worldentity *e)
{
    lastedited = (rpgmapent *)e;
    if(e && e->type == entspawn) e->attrib1 = (int16_t)(int)cl.body.yaw;
}

worldentity *rpgentities::createentity()
{
    rpgmapent *e = new rpgmapent;
    e->lightcolour = fvec3(1, 1, 1);
    e->lightdir = fvec3(0, 0, 1);
    e->trigstate = 0;
    e->lasttrigger = 0;
    e->attached = nullptr;
    return e;
}

void rpgentities::spawnname(const char *name)
{
    // the editor may have deleted the entity since
    if(!lastedited || ents.find(lastedited) < 0)
    {
        lastedited = nullptr;
        return;
    }
    rpgmapent *e = lastedited;
    memset(e->entname, 0, entnamesize);
    copytext(e->entname, name ? name : "", entnamesize);
    spawnatentity(e);
}

void rpgentities::spawnatentity(rpgmapent *e)
{
    rpgobjset &set = cl.objects;
    char name[entnamesize];
    entityobjectname(*e, name);
    set.spawnobject(name);
    rpgobj *o = set.current();
    // the script may leave an object on the stack that cannot stand in the world: the player, one
    // already placed, or one held by another
    if(!o || o == set.playerobj || o->body || o->holder)
    {
        consolemsg(linekinderror, "spawn_%s leaves %s on the stack, which cannot be placed in the world", name,
                   o && o->objname ? o->objname : "nothing");
        return;
    }
    rpgbody *b = new rpgbody(o, &cl, e->position, e->attrib1);
    b->bodyrole = bodyai;
    b->topspeed = 40;
    set.placeobject(o, b);
}
