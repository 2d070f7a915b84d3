/*
 * Builds small octree worlds for the physics tests and runs them under a minimal game client. The
 * client and the helpers share one record, physgame: the engine looks up bodies in it through the
 * client, and the client's callbacks append what physics reports. A test makes the world,
 * activates the game, adds cells and bodies, runs frames and then reads the record.
 */
#include "tests/engine/world/physics/physicstesting.h"
#include "engine/world/entities.h"
#include "engine/world/maphooks.h"
#include "engine/world/worldhooks.h"
#include "engine/world/placement.h"
#include "engine/core/clocks.h"
#include "tests/support/stubgame.h"

physgamerecord physgame;

namespace
{
struct physents : stubentities
{
    worldentity *createentity() override { return new worldentity; }
};

struct physclient : stubclient
{
    physents ents;
    const char *gamelabel() override { return "phys"; }
    const char *startmapname() override { return "start"; }
    const char *configfilename() override { return "c.cfg"; }
    const char *defaultsfilename() override { return "d.cfg"; }
    const char *autoexecfilename() override { return "a.cfg"; }
    icliententities *entitiesinterface() override { return &ents; }
    void physicsevent(physbody *b, bool local, int floor, int water, int material) override
    {
        // The vertical speed is copied now because later frames go on changing the body.
        physgame.events.push_back({ b, local, floor, water, material, b->velocity.z });
    }
    const char *currentmapname() override { return "current"; }
    void deadlycontact(physbody *b) override { physgame.deadly.push_back(b); }
    bool jumpallowed() override { return physgame.jumpallowed; }
    void attackkey(bool p) override { physgame.attacks.push_back(p); }
    dynbody *dynentbyindex(int i) override
    {
        // The downcast relies on bodies holding only dynbody objects, which is what bodyat adds.
        return i >= 0 && i < int(physgame.bodies.size()) ? static_cast<dynbody *>(physgame.bodies[i]) : nullptr;
    }
    int dynentcount() override { return int(physgame.bodies.size()); }
};
physclient client;
} // namespace

void usephysgame()
{
    // The record owns its bodies, so they are deleted before the assignment below drops the
    // pointers.
    for(physbody *b : physgame.bodies) delete b;
    physgame = physgamerecord();
    activegameclient = &client;
    activeclientents = &client.ents;
    invalidatedynents();
}

void dropphysgame()
{
    for(physbody *b : physgame.bodies) delete b;
    physgame = physgamerecord();
    activegameclient = nullptr;
    activeclientents = nullptr;
}

void newphysworld(int bits)
{
    // Cached clip shapes point back to their cubes, so the cache is emptied before the cubes are
    // freed.
    resetclipcache();
    freecubearray(octroot);
    resetworldhooks();
    resetmaphooks();
    installplacementhook();
    resetphyshooks();
    worldspanbits = bits;
    worldspan = 1 << bits;
    octroot = alloccubes(faceempty);
    markworldchanged();
    resetphysicsclock();
    gametime = 0;
    gamestep = 0;
    invalidatedynents();
}

void solidbox(int x0, int y0, int z0, int x1, int y1, int z1, int grid)
{
    for(int x = x0; x < x1; x += grid)
        for(int y = y0; y < y1; y += grid)
            for(int z = z0; z < z1; z += grid) setcellfaces(findcube(x, y, z, grid), facesolid);
    markworldchanged();
}

void materialbox(int x0, int y0, int z0, int x1, int y1, int z1, int grid, uint8_t material)
{
    for(int x = x0; x < x1; x += grid)
        for(int y = y0; y < y1; y += grid)
            for(int z = z0; z < z1; z += grid) ensurecubeextra(findcube(x, y, z, grid))->material = material;
    markworldchanged();
}

dynbody *bodyat(float x, float y, float z)
{
    dynbody *b = new dynbody;
    // pos is at eye height, so the feet height z is raised by eyelevel.
    b->pos = b->physpos = fvec3(x, y, z + b->eyelevel);
    physgame.bodies.push_back(b);
    invalidatedynents();
    return b;
}

void runframes(int total, int frame, int resolution)
{
    // A partial last frame runs whole: total 25 with frame 10 gives three frames, 30 ms.
    for(int t = 0; t < total; t += frame)
    {
        gamestep = frame;
        stepphysicsclock();
        for(physbody *b : physgame.bodies) advancephysent(b, resolution, false);
        // Time advances after the bodies move, so the first frame in a new world runs at gametime
        // 0.
        gametime += gamestep;
    }
    gamestep = 0;
}

int countevents(int floorlevel, int waterlevel)
{
    int n = 0;
    for(const physevent &e : physgame.events)
        if(e.floorlevel == floorlevel && e.waterlevel == waterlevel) n++;
    return n;
}
