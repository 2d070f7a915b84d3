/*
 * Registers the settings that steer the world passes, holds the frame's drawing counters and does
 * the small calculations of those passes that need no GL calls. An entity's attributes and trigger
 * state become an animation word, yaw and base time, which drawmapmodelentity hands to the model
 * hook; it does not test mapmodeleligible itself, so callers do that first. The depth-effect
 * scales are worked out apart from the pass that sends them to its shader.
 */
#include "engine/render/worldpass.h"
#include "engine/core/ident.h"
#include "engine/render/culling.h"
#include "engine/render/framehooks.h"
#include "engine/render/geomchunk.h"
#include "engine/world/entities.h"

renderstatistics renderstats;

#define PASSVAR(name, lo, def, hi, flags) int name = registerintvar(#name, lo, def, hi, &name, nullptr, flags)
PASSVAR(zpass, 0, 1, 1, 0);
PASSVAR(oqdist, 0, 256, 1024, 0);
PASSVAR(oqgeom, 0, 1, 1, 0);
PASSVAR(oqbatch, 0, 1, 1, 0);
PASSVAR(batchgeom, 0, 1, 1, 0);
PASSVAR(glowpass, 0, 1, 1, 0);
PASSVAR(caustics, 0, 1, 1, identpersist);
PASSVAR(causticscale, 0, 100, 10000, identmapsetting);
PASSVAR(causticmillis, 0, 75, 1000, identmapsetting);
PASSVAR(oqmm, 0, 4, 8, 0);
PASSVAR(outline, 0, 0, 0xFFFFFF, 0);
PASSVAR(dtoutline, 0, 1, 1, 0);

void mapmodelanimation(const worldentity &e, int &animcode, float &yaw, int &basetime)
{
    basetime = 0;
    animcode = 279; // "mapmodel", looping
    if(e.attrib3) switch(e.trigstate)
        {
            case 0: animcode = 536; break; // "trigger", held at its first frame
            case 1:
                animcode = 24;
                basetime = e.lasttrigger;
                break;                      // played once
            case 2: animcode = 1048; break; // held at its last frame
            case 3:
                animcode = 2072;
                basetime = e.lasttrigger;
                break; // played backwards
            default: break;
        }
    // the yaw rounds to a multiple of 15 degrees (the remainder takes the sign of a + 7)
    int a = e.attrib1;
    // An attribute of 10 gives 10 - 2 + 7 = 15, and 7 gives 7 - 14 + 7 = 0.
    yaw = float(a - (a + 7) % 15 + 7);
}

bool mapmodeleligible(const worldentity &e) { return !e.attrib3 || e.trigstate != 4; }

void drawmapmodelentity(worldentity &e)
{
    int anim, basetime;
    float yaw;
    mapmodelanimation(e, anim, yaw, basetime);
    framehook.drawmapmodel(&e, e.attrib2, anim, e.position, yaw, 0, 0x83, basetime);
}

void depthfxparams(float scale, const float *offsets, int count, float S[4], float O[4])
{
    float a = 1 / scale;
    for(int i = 0; i < 4; i++) S[i] = O[i] = 0;
    if(count < 0)
    {
        S[0] = a;
        // Each further channel is 256 times finer: count -3 and scale 512 give 1/512, 0.5 and 128,
        // with the fourth scale and the offsets left at 0.
        for(int i = 1; i < -count && i < 4; i++) S[i] = S[i - 1] * 256;
    }
    else if(count > 0)
        for(int i = 0; i < count && i < 4; i++)
        {
            S[i] = a;
            O[i] = offsets ? -offsets[i] / scale : 0;
        }
    else
        for(int i = 0; i < 4; i++) S[i] = a;
}

int worldtrianglecount() { return worldtris; }
int worldvertexcount() { return worldverts; }
int worldchunkcount() { return chunkcount; }
