// Physics on a generated 1024-unit world of ground, steps and pillars: 1000 bodies walking, turning
// and jumping for 10 simulated seconds (body-steps per second on one core), and random ray casts
// (rays per second). References measured in the same run: the same number of body-steps as a plain
// integration loop without collision, and the same rays walked in unit steps with a point lookup.
// A checksum of the final positions and of the events in order shows that a change to the
// physics left every body's path as it was.
#include "bench/benchreport.h"
#include "engine/world/bodies.h"
#include "engine/world/collision.h"
#include "engine/world/physics.h"
#include "engine/world/raycast.h"
#include "engine/world/octree.h"
#include "engine/world/entities.h"
#include "engine/core/clocks.h"
#include "tests/support/stubgame.h"
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{
std::vector<physbody *> bodies;

// FNV-1a over the bytes of each value
struct checksum
{
    uint64_t h = 0xcbf29ce484222325ull;
    void add(const void *data, size_t n)
    {
        const unsigned char *p = (const unsigned char *)data;
        for(size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001b3ull;
    }
    template <class T> void add(const T &v) { add(&v, sizeof(v)); }
};
checksum eventsum;

int bodyindex(physbody *b)
{
    for(size_t i = 0; i < bodies.size(); i++)
        if(bodies[i] == b) return int(i);
    return -1;
}

struct benchents : stubentities
{
    float dropclearance(worldentity *) override { return 4; }
    worldentity *createentity() override { return new worldentity; }
};

struct benchclient : stubclient
{
    benchents ents;
    long events = 0;
    const char *gamelabel() override { return "bench"; }
    const char *startmapname() override { return "bench"; }
    const char *configfilename() override { return "c.cfg"; }
    const char *defaultsfilename() override { return "d.cfg"; }
    const char *autoexecfilename() override { return "a.cfg"; }
    icliententities *entitiesinterface() override { return &ents; }
    void physicsevent(physbody *b, bool local, int floorlevel, int waterlevel, int material) override
    {
        events++;
        int record[5] = { bodyindex(b), local ? 1 : 0, floorlevel, waterlevel, material };
        eventsum.add(record, sizeof(record));
    }
    const char *currentmapname() override { return "bench"; }
    dynbody *dynentbyindex(int i) override
    {
        return i >= 0 && i < int(bodies.size()) ? static_cast<dynbody *>(bodies[i]) : nullptr;
    }
    int dynentcount() override { return int(bodies.size()); }
};
benchclient client;

void makeworld(std::mt19937 &rng)
{
    worldspanbits = 10;
    worldspan = 1024;
    octroot = alloccubes(faceempty);
    for(int x = 0; x < 1024; x += 64)
        for(int y = 0; y < 1024; y += 64) setcellfaces(findcube(x, y, 0, 64), facesolid);
    // steps of 4 and pillars of 16 scattered over the ground, walls round the edge
    for(int i = 0; i < 600; i++)
    {
        int x = int(rng() % 248) * 4, y = int(rng() % 248) * 4, h = 1 + int(rng() % 3);
        for(int k = 0; k < h; k++) setcellfaces(findcube(x, y, 64 + 4 * k, 4), facesolid);
    }
    for(int i = 0; i < 150; i++)
    {
        int x = int(rng() % 62) * 16, y = int(rng() % 62) * 16;
        for(int z = 64; z < 128; z += 16) setcellfaces(findcube(x, y, z, 16), facesolid);
    }
    for(int k = 0; k < 1024; k += 16)
        for(int z = 64; z < 192; z += 16)
        {
            setcellfaces(findcube(k, 0, z, 16), facesolid);
            setcellfaces(findcube(k, 1008, z, 16), facesolid);
            setcellfaces(findcube(0, k, z, 16), facesolid);
            setcellfaces(findcube(1008, k, z, 16), facesolid);
        }
    markworldchanged();
}

// a body point lookup per unit along the ray until a solid leaf
float marchray(const fvec3 &o, const fvec3 &d, float max)
{
    for(float t = 0; t < max; t += 1)
    {
        fvec3 p = o + d * t;
        if(p.x < 0 || p.y < 0 || p.z < 0 || p.x >= worldspan || p.y >= worldspan || p.z >= worldspan) return t;
        if(isentirelysolid(findcube(int(p.x), int(p.y), int(p.z), 0))) return t;
    }
    return max;
}
} // namespace

int main(int argc, char **argv)
{
    std::mt19937 rng(12345);
    makeworld(rng);
    activegameclient = &client;
    activeclientents = &client.ents;
    // a shorter run (seconds as the argument) is for instruction counts; the checksums are for 10
    const int count = 1000, frame = 16;
    int seconds = argc > 1 ? atoi(argv[1]) : 10;
    if(seconds <= 0) seconds = 10;
    for(int i = 0; i < count; i++)
    {
        dynbody *b = new dynbody;
        b->pos = b->physpos = fvec3(32 + float(rng() % 960), 32 + float(rng() % 960), 64 + 40);
        b->yaw = float(rng() % 360);
        b->forwardmove = 1;
        bodies.push_back(b);
    }
    invalidatedynents();
    gametime = 0;
    long bodysteps = 0;
    double start = now();
    for(int t = 0; t < seconds * 1000; t += frame)
    {
        gamestep = frame;
        stepphysicsclock();
        for(physbody *b : bodies)
        {
            if(rng() % 64 == 0) b->yaw = float(rng() % 360);
            if(rng() % 128 == 0) b->jumprequest = 1;
            advancephysent(b, 10, false);
        }
        bodysteps += long(physicssteps) * count;
        gametime += gamestep;
    }
    double ours = now() - start;
    // the reference: the same body-steps as plain velocity integration with a floor at z = 64
    std::vector<fvec3> pos(count), vel(count);
    for(int i = 0; i < count; i++)
    {
        pos[i] = bodies[i]->pos;
        vel[i] = fvec3(float(rng() % 100), float(rng() % 100), 0);
    }
    start = now();
    long refsteps = 0;
    volatile float sink = 0;
    while(refsteps < bodysteps)
    {
        for(int i = 0; i < count; i++)
        {
            vel[i].z -= 200 * 0.005f;
            pos[i] += vel[i] * 0.005f;
            if(pos[i].z < 78)
            {
                pos[i].z = 78;
                vel[i].z = 0;
            }
        }
        refsteps += count;
    }
    for(int i = 0; i < count; i++) sink = sink + pos[i].z;
    double ref = now() - start;
    report("body-steps per second (1 core)", bodysteps / ours, refsteps / ref, "steps/s");
    int moved = 0, standing = 0;
    for(physbody *b : bodies)
    {
        if(b->contact >= contactslope) standing++;
        if(b->pos.dist(b->physpos) >= 0 && b->pos.z > 60) moved++;
    }
    printf("  %ld body-steps, %d bodies standing, %d above ground, %ld jump and landing events\n", bodysteps, standing, moved,
           client.events);
    checksum positions;
    for(physbody *b : bodies)
    {
        const fvec3 *v[4] = { &b->pos, &b->physpos, &b->velocity, &b->fallvelocity };
        float f[12];
        for(int k = 0; k < 4; k++)
        {
            f[3 * k] = v[k]->x;
            f[3 * k + 1] = v[k]->y;
            f[3 * k + 2] = v[k]->z;
        }
        uint32_t bits[12];
        memcpy(bits, f, sizeof(bits));
        positions.add(bits, sizeof(bits));
        positions.add(b->contact);
        positions.add(b->airtime);
    }
    printf("  checksum after %d s: positions %016llx, events %016llx\n", seconds, (unsigned long long)positions.h,
           (unsigned long long)eventsum.h);

    const int rays = 200000;
    std::vector<fvec3> origins(rays), dirs(rays);
    for(int i = 0; i < rays; i++)
    {
        origins[i] = fvec3(16 + float(rng() % 990), 16 + float(rng() % 990), 65 + float(rng() % 120));
        fvec3 d(float(int(rng() % 2001) - 1000), float(int(rng() % 2001) - 1000), float(int(rng() % 2001) - 1000));
        if(d.iszero()) d = fvec3(1, 0, 0);
        dirs[i] = d.normalize();
    }
    double total = 0;
    start = now();
    for(int i = 0; i < rays; i++) total += octreeraycast(origins[i], dirs[i], 0, 0);
    ours = now() - start;
    const int refrays = rays / 20;
    double reftotal = 0;
    start = now();
    for(int i = 0; i < refrays; i++) reftotal += marchray(origins[i], dirs[i], 2000);
    ref = now() - start;
    report("ray casts per second (random rays)", rays / ours, refrays / ref, "rays/s");
    printf("  mean ray length ours %.1f, unit march %.1f (first %d rays)\n", total / rays, reftotal / refrays, refrays);
    (void)sink;
    activegameclient = nullptr;
    activeclientents = nullptr;
    for(physbody *b : bodies) delete b;
    return 0;
}
