// The rpg world update: tickobjects over 500 objects on a flat 1024-unit ground (half hostile and
// hunting the player with projectile weapons, half peaceful and wandering), against stepping the
// same bodies by physics alone (stepphysent per body per frame, as tickobjects does) in the same run.
#include "engine/core/clocks.h"
#include "engine/core/script.h"
#include "engine/world/bodies.h"
#include "engine/world/octree.h"
#include "engine/world/physics.h"
#include "common/fixedstring.h"
#include "common/random.h"
#include "rpg/objects.h"
#include "bench/benchreport.h"
#include "bench/benchworld.h"
#include <chrono>
#include <cstdio>

int main()
{
    makeflatground();
    seedrandom(99);

    // the objects are made by their spawn scripts, as a game's scripts make them
    definealias("spawn_player", duplicatetext(""));
    definealias("spawn_walker", duplicatetext("r_ai 1"));
    definealias("spawn_hunter", duplicatetext("r_ai 2; r_spawn bow; r_contain 1; r_pop"));
    definealias("spawn_bow",
                duplicatetext("r_usetype 3; r_maxrange 300; r_attackrate 500; r_action_use [r_swap; r_gold 1; r_swap]"));
    rpgclientseam seam;
    rpgbody player(nullptr, &seam, fvec3(512, 512, 78), 0);
    seam.playerbody = &player;
    seam.crosshairpos = fvec3(600, 512, 78);
    rpgobjset set(seam);
    const int count = 500, frames = 600, frame = 16;
    for(int i = 0; i < count; i++)
    {
        bool hunter = i % 2 == 0;
        rpgobj *o = set.spawnobject(hunter ? "hunter" : "walker");
        float r = hunter ? 60 + float(nextrandom() % 180) : 300 + float(nextrandom() % 180);
        float a = float(nextrandom() % 360) * 3.14159265f / 180;
        fvec3 at(512 + r * cosf(a), 512 + r * sinf(a), 64);
        rpgbody *b = new rpgbody(o, &seam, at, float(nextrandom() % 360));
        b->bodyrole = bodyai;
        b->topspeed = 40;
        set.placeobject(o, b);
        if(hunter) o->hp = 50; // a few hit points lost: it hunts at once
    }
    // the reference: the same bodies stepped by physics alone
    growarray<rpgbody *> bodies;
    for(int i = 0; i < set.worldobjs.length(); i++) bodies.append(set.worldobjs[i]->body);
    double ours = 0, ref = 0;
    int projectiles = 0, hunting = 0;
    for(int round = 0; round < 3; round++)
    {
        double start = now();
        for(int f = 0; f < frames; f++)
        {
            gamestep = frame;
            stepphysicsclock();
            for(int i = 0; i < bodies.length(); i++) stepphysent(bodies[i], 10, false, frame);
        }
        ref += now() - start;
        start = now();
        for(int f = 0; f < frames; f++)
        {
            gamestep = frame;
            seam.lastgametime += frame;
            stepphysicsclock();
            set.tickobjects(frame);
            for(int i = 0; i < set.worldobjs.length(); i++)
            {
                rpgbody *b = set.worldobjs[i]->body;
                projectiles += b->projectileflying;
                hunting += b->aistate == aihunt;
            }
        }
        ours += now() - start;
    }
    double objframes = 3.0 * frames * count;
    report("object updates per second (1 core)", objframes / ours, objframes / ref, "objects/s");
    printf("  %d objects, %.1f projectiles in flight and %.1f hunting per frame on average\n", set.worldobjs.length(),
           projectiles / (3.0 * frames), hunting / (3.0 * frames));
    return 0;
}
