/*
 * Puts bodies at player starts and splits oversized top cells of the octree. choosespawnpoint
 * takes a forced entity or steps a shared cursor through the matching starts, tries further ones
 * while placement fails, and reports the spawn in every case.
 */
#include "engine/world/spawn.h"
#include "engine/world/bodies.h"
#include "engine/world/entities.h"
#include "engine/world/maphooks.h"
#include "engine/world/octree.h"
#include "common/random.h"

int spawncycleindex = -1;
int spawnwarmup = 4;

// Searches cyclically from the entity after start. The last step, k = n, is start itself, so a
// lone player start is found again.
int nextplayerstart(int start, int tag)
{
    growarray<worldentity *> &ents = entitylist();
    int n = ents.count;
    if(!n) return -1;
    if(start < -1 || start >= n) start = -1;
    for(int k = 1; k <= n; k++)
    {
        int i = (start + k) % n;
        const worldentity &e = *ents[i];
        if(e.type == entplayerstart && (tag < 0 || e.attrib2 == tag)) return i;
    }
    return -1;
}

static int placeatspawnpoint(physbody *body, int forced, int tag)
{
    growarray<worldentity *> &ents = entitylist();
    int pick = forced;
    if(forced < 0)
    {
        // The first four unforced picks advance seven starts each, later ones a random 1 to 10.
        int steps = spawnwarmup > 0 ? 7 : (int)((nextrandom() & 0xFFFFFF) % 10) + 1;
        spawnwarmup--;
        for(int i = 0; i < steps; i++) spawncycleindex = nextplayerstart(spawncycleindex, tag);
        pick = spawncycleindex;
    }
    if(!ents.inrange(pick))
    {
        // no start to face along: the body keeps the way it looked
        float c = worldspan / 2;
        maphook.placebody(body, fvec3(c, c, c), body ? body->yaw : 0, false, false);
        return -1;
    }
    for(int attempt = pick;;)
    {
        const worldentity &e = *ents[attempt];
        if(maphook.placebody(body, e.position, e.attrib1, true, true)) return attempt;
        attempt = nextplayerstart(attempt, tag);
        if(attempt < 0 || attempt == pick) break;
    }
    const worldentity &e = *ents[pick];
    maphook.placebody(body, e.position, e.attrib1, true, false);
    return pick;
}

int choosespawnpoint(physbody *body, int forced, int tag)
{
    int used = placeatspawnpoint(body, forced, tag);
    maphook.bodyspawned(body);
    return used;
}

// size is the edge of each given cell. From 16384 it adds children of 8192 and then 4096, each new
// set wholly empty or wholly solid like its parent leaf.
void deepenroot(octcube *cells, int size)
{
    if(!cells || size <= 4096) return;
    for(int i = 0; i < 8; i++)
    {
        octcube &c = cells[i];
        if(!c.children) c.children = alloccubes(iscellempty(c) ? faceempty : facesolid);
        deepenroot(c.children, size / 2);
    }
}
