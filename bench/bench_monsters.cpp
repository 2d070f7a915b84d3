// The single-player monsters' update: updatemonsters over 100 invasion monsters on a flat 1024-unit
// ground, wandering, hunting and firing at the player, against stepping the same bodies by physics
// alone (advancephysent per monster per frame, as their update does) in the same run.
#include "engine/core/clocks.h"
#include "engine/core/gamemodule.h"
#include "engine/world/bodies.h"
#include "engine/world/entities.h"
#include "engine/world/octree.h"
#include "engine/world/physics.h"
#include "common/random.h"
#include "fps/client.h"
#include "bench/benchreport.h"
#include "bench/benchworld.h"
#include <cmath>
#include <cstdio>

int main()
{
    makeflatground();
    seedrandom(77);

    fpsclient cl;
    activegameclient = &cl;
    activeclientcom = &cl.clientcom;
    activeclientents = &cl.entities;
    cl.activemode = modedmsp;
    cl.framemillis = 20000;
    cl.localactor->pos = fvec3(512, 512, 78);
    fpsmonsterset &ms = cl.monsters;
    ms.skill = 10;
    ms.monsterclear(modedmsp);
    // the ten waves' monsters all at once, as the invasion makes them (wandering, on the move)
    const int count = 100, frames = 600, frame = 16;
    for(int i = 0; i < count; i++)
    {
        fpsmonster *m = ms.makemonster(ms.invasionkind(), (int)(nextrandom() % 360), msasleep, 0, 0);
        float r = 100 + float(nextrandom() % 350), a = float(nextrandom() % 360) * 3.14159265f / 180;
        m->pos = fvec3(512 + r * cosf(a), 512 + r * sinf(a), 64 + m->eyelevel);
        m->aistate = mswander;
        m->forwardmove = 1;
        m->nextdecision = cl.framemillis + 1000;
        ms.monsters.append(m);
    }
    ms.tospawn = 0;
    ms.total = count + 1; // the map is not cleared while the benchmark runs
    invalidatedynents();
    gametime = 0;
    double ours = 0, ref = 0;
    long hunting = 0, alive = 0;
    for(int round = 0; round < 3; round++)
    {
        double start = now();
        for(int f = 0; f < frames; f++)
        {
            gamestep = frame;
            stepphysicsclock();
            for(fpsmonster *m : ms.monsters)
                if(m->lifestate == bodyalive) advancephysent(m, 1, true);
            gametime += frame;
        }
        ref += now() - start;
        start = now();
        for(int f = 0; f < frames; f++)
        {
            gamestep = frame;
            stepphysicsclock();
            cl.framemillis += frame;
            ms.updatemonsters(frame);
            gametime += frame;
            for(fpsmonster *m : ms.monsters)
            {
                alive += m->lifestate == bodyalive;
                hunting += m->aistate == mshunt || m->aistate == msaim;
            }
            // what the player would send and the shots' flight are not this benchmark's
            cl.clientcom.sendqueue.clear();
            cl.localactor->lifestate = bodyalive;
            cl.localactor->health = 100;
        }
        ours += now() - start;
    }
    double monsterframes = 3.0 * frames * count;
    report("monster updates per second (1 core)", monsterframes / ours, monsterframes / ref, "monsters/s");
    printf("  %d monsters, %.1f alive and %.1f hunting or aiming per frame on average\n", ms.monsters.length(),
           alive / (3.0 * frames), hunting / (3.0 * frames));
    activegameclient = nullptr;
    activeclientcom = nullptr;
    activeclientents = nullptr;
    return 0;
}
