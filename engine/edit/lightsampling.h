// Light at run time and the light lists of the baker: a cache of light lists per square column of
// the world, the light (colour and direction) at a point for entities, models and 3D windows, the
// strongest light above a material surface, and the re-derivation of lighting after a change.
#pragma once
#include "common/geom.h"
#include "common/growarray.h"
#include "engine/world/entities.h"

struct worldentity;

extern int lightcachesize;  // log2 of a column's edge, 4..12
extern int fullbright;      // in edit mode draw and light everything at fullbrightlevel
extern int fullbrightlevel; // grey level of built-in lightmap 2

// the spotlight's share of atten for light l at point p; false when p is outside its cone
bool spotattenuation(const worldentity &l, const worldentity &spot, const fvec3 &p, float dist, float &atten);
// the attenuation of light l at point p (spotlights included); false when it does not reach. Inline:
// the baker asks it for every sample
inline bool lightattenuation(const worldentity &l, const fvec3 &p, float dist, float &atten)
{
    atten = 1;
    if(l.attrib1 > 0)
    {
        if(dist >= l.attrib1) return false;
        atten = 1 - dist / l.attrib1;
    }
    const worldentity *spot = l.attached;
    return !spot || spot->type != entspotlight || spotattenuation(l, *spot, p, dist, atten);
}

// indices of the lights whose radius square reaches the column holding (x, y)
const growarray<int> &lightcachecell(int x, int y);
// empties the columns around light index (every column for -1 or a light of radius 0)
void invalidatelightcache(int index);
// the light at p: colour per channel at least minimum and at most 1.5, direction of unit length
void sumlightat(const fvec3 &p, fvec3 &colour, fvec3 &dir, const worldentity *ignore, float minimum);
// the light with the greatest attenuation at p among those in front of facing; null when none
const worldentity *strongestlightat(const fvec3 &p, const fvec3 &facing);
// stores the light at the entity (height above its position) in its record
void shadeentity(worldentity *e, int height);
// shades every entity and uploads the lightmaps (or goes bright when there are none)
void refreshlighting();
// every entity white, lightmaps drawn bright (a new or imported map)
void clearlighting();

// a script setting by name, fallback when it is not registered (renderer settings in headless runs)
int lightsetting(const char *name, int fallback);
