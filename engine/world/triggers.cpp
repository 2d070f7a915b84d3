/*
 * Steps each triggered map model through rest, opening, open, closing and gone, driven by the
 * local player's distance and the game clock. updatemaptriggers does the per-frame work: a tagged
 * trigger tells the level script through leveltrigger, and when its motion ends it moves the
 * locked triggers of that tag through settriggerstate. The state is kept in the entities as
 * trigstate and lasttrigger, where a lasttrigger of 0 means ready to fire.
 */
#include "engine/world/triggers.h"
#include "engine/world/entities.h"
#include "engine/world/maphooks.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "common/fixedstring.h"
#include <cstdio>

const int32_t triggerflags[16] = { 0, 0, 0x20, 0x02, 0x22, 0x04, 0x24, 0x06, 0x26, 0x23, 0x33, 0x63, 0x08, 0x28, 0x49, 0 };

int triggerstate = registerintvar("triggerstate", -1, 0, 1, &triggerstate, nullptr, 0);

namespace
{
void noise(worldentity &e, int f)
{
    if((f & trignoisy) && activeclientents) activeclientents->entitynoise(&e);
}

void triggered(worldentity &e)
{
    if(activeclientents) activeclientents->entitytriggered(&e);
}

// A nonzero state opens the tag's locked triggers that are at rest, zero closes those that are
// open; triggers still moving are left alone.
void triggercommand(int *tag, int *state)
{
    if(*state) settriggerstate(*tag, trigrest, trigopening);
    else settriggerstate(*tag, trigopen, trigclosing);
}
int triggerreg = registercommand("trigger", triggercommand, "ii");
} // namespace

void updatemaptriggers()
{
    fvec3 feet;
    float radius = 0;
    if(!maphook.localplayerfeet(feet, radius)) return;
    growarray<worldentity *> &ents = entitylist();
    for(int i = 0; i < ents.count; i++)
    {
        worldentity &e = *ents[i];
        if(e.type != entmapmodel || !e.attrib3) continue;
        // Kind 11 gives 0x63: solid, stays open, noisy and locked. The mask keeps larger attrib3
        // values inside the table.
        int f = triggerflags[e.attrib3 & 15];
        float range = (f & trigsolid) ? 20 : 12;
        bool inrange = e.position.dist(feet) - radius < range;
        int tag = e.attrib4;
        switch(e.trigstate)
        {
            case trigrest:
                // Kinds without a rearm, autoclose or locked bit keep lasttrigger set after
                // firing, so they fire once until cleartriggerstate.
                if(!e.lasttrigger && inrange)
                {
                    // Touch does not open a locked trigger with a tag: it only runs the alias with
                    // -1, and the lasttrigger set here stops a repeat until the player leaves.
                    if((f & triglocked) && tag)
                    {
                        leveltrigger(tag, -1);
                        e.lasttrigger = gametime;
                    }
                    else
                    {
                        e.trigstate = trigopening;
                        e.lasttrigger = gametime;
                        noise(e, f);
                        triggered(e);
                        if(tag) leveltrigger(tag, 1);
                    }
                }
                else if(e.lasttrigger && (f & (trigrearms | trigautoclose | triglocked)) && !inrange) e.lasttrigger = 0;
                break;
            case trigopening:
            case trigclosing:
                if(gametime - e.lasttrigger >= 1000)
                {
                    int was = e.trigstate;
                    if(tag)
                    {
                        if(was == trigopening) settriggerstate(tag, trigrest, trigopening);
                        else settriggerstate(tag, trigopen, trigclosing);
                    }
                    if(f & trigvanishes) e.trigstate = triggone;
                    else if(was == trigopening && (f & trigstaysopen)) e.trigstate = trigopen;
                    else e.trigstate = trigrest;
                }
                break;
            case trigopen:
            {
                bool closing = false;
                // Staying in range after the opening does not close the model. Leaving clears
                // lasttrigger on a rearming kind, so the next visit closes it.
                if(inrange && e.lasttrigger) break;
                if(!inrange)
                {
                    // Counted from the start of the opening: opened at 10000, it may close from
                    // 16000 on, once the player is out of range.
                    if(f & trigautoclose) closing = gametime - e.lasttrigger >= 6000;
                    else if(f & trigrearms) e.lasttrigger = 0;
                }
                else closing = true;
                if(!closing) break;
                // The state stays open while a body is in the way, so the close is tried again on
                // the next call.
                if((f & trigsolid) && maphook.bodynearpoint(e.position, 20)) break;
                e.trigstate = trigclosing;
                e.lasttrigger = gametime;
                noise(e, f);
                triggered(e);
                if(tag) leveltrigger(tag, 0);
                break;
            }
            default: break;
        }
    }
}

void settriggerstate(int tag, int fromstate, int targetstate)
{
    growarray<worldentity *> &ents = entitylist();
    for(int i = 0; i < ents.count; i++)
    {
        worldentity &e = *ents[i];
        if(e.type != entmapmodel || !e.attrib3 || e.attrib4 != tag || e.trigstate != fromstate) continue;
        int f = triggerflags[e.attrib3 & 15];
        if(!(f & triglocked)) continue;
        if(targetstate == trigclosing && (f & trigsolid) && maphook.bodynearpoint(e.position, 20)) continue;
        e.trigstate = targetstate;
        e.lasttrigger = gametime;
        noise(e, f);
    }
}

void leveltrigger(int tag, int value)
{
    fixedstring name;
    fixedformat(name, "level_trigger_%d", tag);
    printf("Level trig %s \n", name.text);
    if(isidentdefined(name))
    {
        triggerstate = value;
        runscript(name);
    }
}

// Vanished models come back too. With lasttrigger at 0, a model can fire at once if the player
// already stands in range.
void cleartriggerstate()
{
    growarray<worldentity *> &ents = entitylist();
    for(int i = 0; i < ents.count; i++)
    {
        worldentity &e = *ents[i];
        if(e.type != entmapmodel || !e.attrib3) continue;
        e.trigstate = trigrest;
        e.lasttrigger = 0;
    }
}
