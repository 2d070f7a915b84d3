// The fps client's map entities: what the engine asks of them (names, models, new records, edits,
// triggers, old-map conversions), the pick-up rule and effect, and the local player's touches of
// items, teleporters, jump pads and respawn points.
#include <cmath>
#include "engine/core/console.h"
#include "engine/world/bodies.h"
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"
#include "engine/world/placement.h"
#include "fps/client.h"
#include "fps/gamecues.h"
#include "fps/serveritems.h"

// Answers the engine's questions about single entities by type, and once per call of touchentities
// acts on whatever the local player's feet are near. Attribute meanings are shared between these
// parts: normaliseentity puts the yaw first and moves a destination's tag to the second attribute,
// where both the teleporter's drawn line and the teleport itself look for it. Pick-ups are asked
// of the server by entity index, while teleports, jump pads and respawn points take effect here at
// once.
static const char *const entitymodeltable[32] = {
    nullptr,       nullptr,        nullptr,        nullptr,        nullptr,         nullptr,           nullptr,  nullptr,
    "ammo/shells", "ammo/bullets", "ammo/rockets", "ammo/rrounds", "ammo/grenades", "ammo/cartridges", "health", "boost",
    "armor/green", "armor/yellow", "quad",         "teleporter",   nullptr,         nullptr,           "carrot", nullptr,
    nullptr,       "checkpoint",   nullptr,        nullptr,        nullptr,         nullptr,           nullptr,  nullptr
};

// The bound must match the table's size. A null result means the type has no model or is outside
// the table.
const char *entitymodelfolder(int type) { return type >= 0 && type < 32 ? entitymodeltable[type] : nullptr; }

static bool ispickup(int type) { return type >= firstpickuptype && type <= lastpickuptype; }

// Type, position and attributes are not set here. The light starts as plain white from straight
// above.
worldentity *fpsclientents::createentity()
{
    worldentity *e = new worldentity;
    e->lightcolour = fvec3(1, 1, 1);
    e->lightdir = fvec3(0, 0, 1);
    e->attached = nullptr;
    e->trigstate = 0;
    e->lasttrigger = 0;
    return e;
}

// The field order is the one onentitychange unpacks: index, position times 16, type, then the four
// attributes. A bad index or an empty slot sends nothing.
void fpsclientents::entitychanged(int index)
{
    if(!ents.inrange(index) || !ents[index]) return;
    worldentity &e = *ents[index];
    cl.clientcom.queuegamemessage(
        makemsg(msgentitychange, { index, packx16(e.position.x), packx16(e.position.y), packx16(e.position.z), (int)e.type,
                                   (int)e.attrib1, (int)e.attrib2, (int)e.attrib3, (int)e.attrib4 }));
}

void fpsclientents::loadentityextra(worldentity *e, const unsigned char *)
{
    int version = mapformatversion();
    // Type numbers of old maps are moved up to make room for types added since. In version 10 a 7
    // becomes 9; in version 12 a 7 stays and an 8 becomes 9. The branches exclude each other
    // because the shift by 2 already covers the later one: running both would turn that first 7
    // into 10.
    if(version <= 10)
    {
        if(e->type >= 7) e->type += 2;
    }
    else if(version <= 12)
    {
        if(e->type >= 8) e->type += 1;
    }
}

float fpsclientents::dropclearance(worldentity *e)
{
    return e->type == entmapmodel || e->type == entbase || e->type == entflag ? 0 : 4;
}

void fpsclientents::entitynoise(worldentity *e) { gameservices().emitsound(soundentitynoise, &e->position); }

void fpsclientents::entitytriggered(worldentity *e)
{
    if(e->attrib3 == 29) cl.monsters.endsp();
}

// Makes the first attribute the local player's yaw in whole degrees and moves the given ones up a
// place. A flag given as team 2 while facing 90 ends up with 90 and 2, which is where the flag
// mode reads the team.
void fpsclientents::normaliseentity(worldentity *e)
{
    int yaw = (int)cl.localactor->yaw;
    switch(e->type)
    {
        case entrespawnpoint: e->attrib1 = yaw; break;
        case entteledest:
        case entmonster:
            e->attrib2 = e->attrib1;
            e->attrib1 = yaw;
            break;
        case entbox:
        case entbarrel:
        case entplatform:
        case entelevator:
        case entflag:
            // Copied from the last attribute down, as the other order would spread the first value
            // over all of them. The old fourth value is lost.
            e->attrib4 = e->attrib3;
            e->attrib3 = e->attrib2;
            e->attrib2 = e->attrib1;
            e->attrib1 = yaw;
            break;
        default: break;
    }
}

// the low byte of an attribute as a signed number
static int lowbyte(int16_t v) { return (int8_t)(v & 0xFF); }

static fvec3 jumppadpush(const worldentity &e)
{
    // The third attribute drives x and the second y, each as a signed byte, while the first drives
    // z in full. Attributes 20, 0 and 255 give a push of (-10, 0, 250), since 255 reads as -1.
    return fvec3(lowbyte(e.attrib3) * 10.0f, lowbyte(e.attrib2) * 10.0f, e.attrib1 * 12.5f);
}

// Types without a case, and teleporters without a matching destination, leave radius and direction
// as the caller set them.
void fpsclientents::entityextent(worldentity *e, float &radius, float &, fvec3 &direction)
{
    switch(e->type)
    {
        case entmapmodel:
        case entteledest:
        case entmonster:
        case entrespawnpoint:
        case entbox:
        case entbarrel:
        case entplatform:
        case entelevator:
        case entflag:
            radius = 4;
            dirfromangles(e->attrib1, 0, 1, 0, direction);
            break;
        case entjumppad:
        {
            radius = 4;
            fvec3 push = jumppadpush(*e);
            // a pad that pushes nowhere points up
            direction = push.iszero() ? fvec3(0, 0, 1) : push.normalize();
            break;
        }
        case entteleport:
            // The first destination whose tag matches is used, and the radius is the distance to
            // it, so the line ends at the destination.
            for(worldentity *t : ents)
                if(t && t->type == entteledest && t->attrib2 == e->attrib1)
                {
                    fvec3 to = t->position - e->position;
                    radius = to.magnitude();
                    direction = to.normalize();
                    break;
                }
            break;
        default: break;
    }
}

void fpsclientents::touchentities()
{
    fpsactor *d = cl.localactor;
    fvec3 feet = d->pos;
    feet.z -= d->eyelevel;
    for(int i = 0; i < ents.length(); i++)
    {
        worldentity *e = ents[i];
        if(!e || e->type == entnone) continue;
        // These types work whatever their spawned flag says; everything else must be spawned to be
        // touched.
        bool always = e->type == entteleport || e->type == entjumppad || e->type == entrespawnpoint;
        if(!e->spawned && !always) continue;
        if(e->position.dist(feet) >= (e->type == entteleport ? 16 : 12)) continue;
        if(ispickup(e->type))
        {
            if(!canpickup(*d, e->type)) continue;
            cl.clientcom.queuegamemessage(makemsg(msgitemgrab, { i }));
            // Cleared without waiting for the server, so the request is not repeated on each call
            // while the player stands there.
            e->spawned = false;
        }
        else if(e->type == entteleport)
        {
            // A teleporter is ignored for 499 ms after the last one: used at 1000, it works again
            // at 1500. Kind and time are shared with jump pads, so touching a pad in between ends
            // this wait.
            if(d->lasttouchkind == entteleport && cl.framemillis - d->lasttouchtime <= 499) continue;
            d->lasttouchkind = entteleport;
            // Noted before the search, so a teleporter without a destination doesn't print its
            // message on every call.
            d->lasttouchtime = cl.framemillis;
            int first = seekentity(entteledest, 0, -1, -1), dest = -1;
            for(int at = first; at >= 0;)
            {
                if(ents[at]->attrib2 == e->attrib1)
                {
                    dest = at;
                    break;
                }
                at = seekentity(entteledest, at + 1, -1, -1);
                // The search wraps round, and arriving at the first destination again means that
                // no tag matched. Without this test the loop would not end.
                if(at == first) break;
            }
            if(dest < 0)
            {
                consolemsg(2, "no teleport destination for tag %d", e->attrib1);
                continue;
            }
            worldentity &t = *ents[dest];
            d->pos = t.position;
            d->yaw = t.attrib1;
            d->pitch = 0;
            d->velocity = fvec3();
            // The position was set directly, so the player is fitted into the world at the new
            // place and then linked into the grid there.
            placeinworld(d, false);
            gridlinkdynent(d);
            cl.clientcom.queuegamemessage(makemsg(msgsoundcue, { soundteleport }));
            gameservices().emitsound(soundteleport, nullptr);
        }
        else if(e->type == entjumppad)
        {
            if(d->lasttouchkind == entjumppad && cl.framemillis - d->lasttouchtime <= 299) continue;
            d->lasttouchkind = entjumppad;
            d->lasttouchtime = cl.framemillis;
            // The fall so far is wiped and the push replaces the velocity, so a pad throws equally
            // far however the player arrives.
            d->airtime = 0;
            d->fallvelocity = fvec3();
            d->velocity = jumppadpush(*e);
            cl.clientcom.queuegamemessage(makemsg(msgsoundcue, { soundjumppad }));
            gameservices().emitsound(soundjumppad, nullptr);
        }
        else if(e->type == entrespawnpoint && i != cl.checkpointent)
        {
            cl.checkpointent = i;
            consolemsg(linegameevent, "\f2respawn point set!");
            gameservices().emitsound(soundrespawnpoint, nullptr);
        }
    }
}
