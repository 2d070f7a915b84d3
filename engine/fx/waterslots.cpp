#include "engine/fx/waterslots.h"
#include "engine/fx/watersettings.h"

reflectionslot reflectionslots[reflectionslotcount], waterfallslot;
int claimedslots = 0, gatherstamp = 0;

static unsigned notexture(bool) { return 0; }
static bool watertargets() { return true; }
waterslothooks waterslothook = { notexture, watertargets };
void resetwaterslothooks() { waterslothook = { notexture, watertargets }; }

void assignreflectionslot(materialquad *q, int now)
{
    int h = q->o[2];
    reflectionslot *match = nullptr, *free = nullptr, *oldest = nullptr;
    for(reflectionslot &s : reflectionslots)
    {
        if(s.height == h) { match = &s; break; }
        if(s.height < 0) { if(!free) free = &s; }
        else if(!oldest || s.lastused < oldest->lastused) oldest = &s;
    }
    reflectionslot *s = match;
    if(match)
    {
        if(match->lastused == now)
        {
            match->surfaces.append(q);
            if(q->depth > match->depth) match->depth = q->depth;
            return;
        }
    }
    else if(free) s = free;
    else if(oldest && oldest->lastused != now) s = oldest;
    // every slot is busy this frame: the surface gets no reflection
    if(!s) return;
    s->height = h;
    s->lastused = now;
    claimedslots++;
    s->surfaces.clear();
    s->surfaces.append(q);
    s->depth = q->depth;
    if(waterslothook.targets())
    {
        if(waterreflect && !s->reflecttex) s->reflecttex = waterslothook.alloctexture(false);
        if(waterrefract && !s->refracttex) s->refracttex = waterslothook.alloctexture(true);
    }
}

void addwaterfallsurface(materialquad *q, int now)
{
    reflectionslot &s = waterfallslot;
    if(s.lastused != now)
    {
        s.lastused = now;
        s.surfaces.clear();
        s.height = waterfallheight;
    }
    s.surfaces.append(q);
    if(!s.refracttex) s.refracttex = waterslothook.alloctexture(false);
}

reflectionslot *findreflectionslot(int height)
{
    for(reflectionslot &s : reflectionslots) if(s.height == height) return &s;
    return nullptr;
}

static void freeslot(reflectionslot &r)
{
    r.reflecttex = r.refracttex = 0;
    r.height = -1;
    r.lastrendered = 0;
    r.query = nullptr;
}

void clearreflectionslots()
{
    for(reflectionslot &s : reflectionslots) freeslot(s);
    freeslot(waterfallslot);
}
