// Writes the game's maps with the engine's own world and map-file code, each with its ".cfg": the
// start arena "base/metl4" (a lower hall with a water pool, stairs to an upper room, eight player
// starts, every item, a teleport each way and a jump pad); the team map "base/twinforts" (two forts
// with team starts, flags and capture bases, their names as base_<n> aliases); the single-player map
// "base/outpost" (tagged monsters, respawn points, boxes, barrels, a platform, an elevator, a
// teleport and the exit); the duel map "base/faceoff": one long hall whose player starts face
// each other down its length; the model showcase "modeltest/showcase"; and the fps game's map cycle
// data/game_fps.cfg. Also writes the light baker's test maps under packages/lighttest/ (unlit, as
// calclight finds them): "room", a closed room with one light; "tworooms", a room lit by a spotlight
// beside a room with an opening to the sky; "bentwall", a room with a wall of faces bent along their
// diagonal, textured with slot 9 (the tests give that slot a normal-mapped shader). And the PVS
// generator's test maps under packages/pvstest/ (see buildpvstestmap), and the material-surface test
// map under packages/surfacetest/ (see buildsurfacetestmap). Run by tools/genmap.sh; the outputs are
// committed.
// usage: qm_genmap <folder>   (the files go to <folder>/packages/ and <folder>/data/)
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include "common/files.h"
#include "common/safewrite.h"
#include "engine/core/gamemodule.h"
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "fps/client.h"
#include "tools/genmap.h"
#include "tools/mapbake.h"
#include "tools/mapbuild.h"

extern const char *const showcasemodels[];

// makes a box solid, in cubes of the step
static void fillsolid(const box &b, int step = 32)
{
    for(int x = b.x0; x < b.x1; x += step)
        for(int y = b.y0; y < b.y1; y += step)
            for(int z = b.z0; z < b.z1; z += step) setcellfaces(findcube(x, y, z, step), facesolid);
}
// makes a box empty and fills it with a material (water, lava, glass)
static void fillmaterial(const box &b, int step, uint8_t material)
{
    for(int x = b.x0; x < b.x1; x += step)
        for(int y = b.y0; y < b.y1; y += step)
            for(int z = b.z0; z < b.z1; z += step)
            {
                octcube &c = findcube(x, y, z, step);
                setcellfaces(c, faceempty);
                ensurecubeextra(c)->material = material;
            }
}
// the light of the day sky the playable maps open onto, for the faces the sky reaches
static void setskylight()
{
    worldheader.skylight[0] = 150;
    worldheader.skylight[1] = 165;
    worldheader.skylight[2] = 190;
}
// a flight of steps along +x (direction > 0) or -x through a corridor from y0 to y1, rising from the
// floor: each step 4 units long and 4 high, so that a walking body (which steps up 4.1) climbs it
// without jumping; the air above each step reaches up to the ceiling
const int stepsize = 4;
static void stairs(int x0, int steps, int y0, int y1, int floor, int ceiling, int direction, int treadslot)
{
    for(int i = 0; i < steps; i++)
    {
        int x = direction > 0 ? x0 + stepsize * i : x0 - stepsize * (i + 1);
        carve({ x, y0, floor + stepsize * (i + 1), x + stepsize, y1, ceiling }, stepsize);
        for(int y = y0; y < y1; y += stepsize) paintface(x, y, floor + stepsize * i, stepsize, 5, treadslot);
    }
}
// the fps entity kinds the maps use
enum
{
    kshells = 8,
    kbullets,
    krockets,
    kriflerounds,
    kgrenades,
    kcartridges,
    khealth,
    khealthboost,
    kgreenarmour,
    kyellowarmour,
    kquad,
    kteleport,
    kteledest,
    kmonster,
    kcarrot,
    kjumppad,
    kbase,
    krespawnpoint,
    kbox,
    kbarrel,
    kplatform,
    kelevator,
    kflag
};

// a start's yaw (0 looks along -y, 90 along +x) from where it stands to the middle of its room, so that
// the first view looks into the room rather than at a wall close by
static int yawtowardsmiddle(float x, float y, const box &room)
{
    float dx = (room.x0 + room.x1) / 2.0f - x, dy = (room.y0 + room.y1) / 2.0f - y;
    int yaw = (int)lroundf(atan2f(dx, -dy) / 0.017453292f);
    return (yaw + 360) % 360;
}

// the start arena "metl4": a lower hall (floor 256) with a water pool, stairs up a corridor to an
// upper room (floor 320) open to the sky; lights, eight player starts, one of every item, a teleport each way and a
// jump pad
static const box metl4hall = { 256, 256, 256, 512, 512, 384 }, metl4upper = { 576, 256, 320, 768, 512, 448 },
                 metl4corridor = { 512, 352, 264, 576, 416, 400 }, metl4pool = { 416, 288, 224, 480, 352, 256 },
                 metl4sky = { 576, 256, 448, 768, 512, 512 };

// dressed, each room wears its own textures; plain, every face keeps the default slot of its side
static bool buildstartarena(bool dressed)
{
    if(!freshworld(10, true, "metl4")) return false;
    carve(metl4hall);
    carve(metl4upper);
    stairs(512, (metl4upper.z0 - metl4hall.z0) / stepsize, metl4corridor.y0, metl4corridor.y1, metl4hall.z0, metl4corridor.z1, 1,
           dressed ? slotstone : -1);
    carve(metl4pool);
    fillmaterial(metl4pool, 32, matwater);
    carve(metl4sky);
    // the hall keeps its tiles, brick and panels under a tiled ceiling; the stairs are stone between
    // block walls; the upper room has oak planks and plaster
    if(dressed)
    {
        paintroom(metl4hall, { -1, -1, slotceilingtiles, slottrim });
        paintroom({ metl4corridor.x0, metl4corridor.y0, metl4hall.z0, metl4corridor.x1, metl4corridor.y1, metl4corridor.z1 },
                  { -1, slotblocks, slotblocks, -1 });
        paintroom(metl4upper, { slotplanks, slotplaster, -1, slottrim });
    }
    markworldchanged();
    place(384, 384, 370, entlight, 256, 255, 240, 220);
    place(448, 320, 300, entlight, 128, 120, 170, 255);
    place(672, 384, 430, entlight, 192, 220, 230, 255);
    place(544, 384, 380, entlight, 96, 255, 220, 180);
    // player starts: five in the hall, three in the upper room. On the start map each looks at the
    // middle of its room (the seventh is where the first spawn of a local game lands); the plain map's
    // keep the yaws written here, which the window tests standing on it look along
    const float starts[][4] = { { 300, 300, 258, 45 }, { 468, 468, 258, 225 }, { 720, 384, 322, 270 }, { 470, 290, 258, 315 },
                                { 620, 300, 322, 45 }, { 740, 480, 322, 225 }, { 300, 468, 258, 315 }, { 420, 480, 258, 180 } };
    for(auto &p : starts)
        place(p[0], p[1], p[2], entplayerstart,
              dressed ? yawtowardsmiddle(p[0], p[1], p[2] < metl4upper.z0 ? metl4hall : metl4upper) : int(p[3]));
    // one of every item, 8 to 18
    const float items[][3] = { { 330, 330, 258 }, { 380, 300, 258 }, { 300, 380, 258 }, { 380, 380, 258 },
                               { 340, 430, 258 }, { 400, 470, 258 }, { 600, 460, 322 }, { 650, 460, 322 },
                               { 700, 300, 322 }, { 740, 340, 322 }, { 672, 420, 322 } };
    for(int i = 0; i < 11; i++) place(items[i][0], items[i][1], items[i][2], kshells + i);
    // a teleport pair: the hall's corner to the upper room and back
    place(270, 270, 258, kteleport, 1);
    place(740, 440, 322, kteledest, 180, 1);
    place(750, 280, 322, kteleport, 2);
    place(460, 420, 258, kteledest, 90, 2);
    // a jump pad beside the corridor that throws the player up and toward the stairs
    place(490, 420, 258, kjumppad, 40, 0, 20);
    worldheader.ambient = 40;
    setskylight();
    copytext(worldheader.maptitle, "metl4: a small arena on two levels", sizeof(worldheader.maptitle));
    return true;
}
bool buildstartmap() { return buildstartarena(true); }
// the window tests' fixture: the start map's rooms, lights and starts with the faces in the default
// slots by side, so that a test can put its own images on them
bool buildplainstartmap() { return buildstartarena(false); }

// the team map "twinforts": the good fort (west) and the evil fort (east) joined by a long hall open
// to the sky;
// each fort has four team starts, a flag and a capture base, a third base stands in the hall;
// untagged starts serve the modes without teams
static const box fortgood = { 128, 384, 256, 384, 640, 384 }, fortevil = { 640, 384, 256, 896, 640, 384 },
                 forthall = { 384, 480, 256, 640, 544, 352 };

bool buildteammap()
{
    if(!freshworld(10, true, "twinforts")) return false;
    carve(fortgood);
    carve(fortevil);
    carve(forthall);
    carve({ forthall.x0, forthall.y0, forthall.z1, forthall.x1, forthall.y1, 512 });
    // the good fort of cold stone, the evil fort of warm planks and brick, the hall between them
    // walled in stone blocks
    paintroom(fortgood, { slotstone, slotblocks, slotceilingtiles, slottrim });
    paintroom(fortevil, { slotplanks, -1, -1, slottrim });
    paintroom(forthall, { -1, slotblocks, -1, -1 });
    markworldchanged();
    place(256, 512, 370, entlight, 256, 140, 160, 255);
    place(768, 512, 370, entlight, 256, 255, 150, 140);
    place(512, 512, 340, entlight, 160, 240, 240, 220);
    for(int team = 1; team <= 2; team++)
    {
        float x = team == 1 ? 200 : 824, yaw = team == 1 ? 90 : 270;
        for(int i = 0; i < 4; i++) place(x, 420 + 60.0f * i, 258, entplayerstart, int(yaw), team);
        place(team == 1 ? 150 : 874, 512, 256, kflag, int(yaw), team);
        place(team == 1 ? 300 : 724, 600, 256, kbase, team == 1 ? 1 : 3, team == 1 ? 1 : 3);
        place(team == 1 ? 300 : 724, 420, 258, khealth);
        place(team == 1 ? 340 : 684, 420, 258, kshells);
        place(team == 1 ? 340 : 684, 600, 258, kgreenarmour);
    }
    place(512, 512, 256, kbase, 2, 2);
    place(450, 512, 258, kbullets);
    place(574, 512, 258, krockets);
    // eight untagged starts for the free-for-all modes: two in each fort's back, one in front of each
    // fort's flag and two in the hall
    for(int i = 0; i < 4; i++) place(i < 2 ? 250 : 774, i & 1 ? 450 : 580, 258, entplayerstart, i < 2 ? 90 : 270, 0);
    const float freestarts[][3] = { { 300, 512, 90 }, { 724, 512, 270 }, { 450, 530, 90 }, { 574, 494, 270 } };
    for(auto &p : freestarts) place(p[0], p[1], 258, entplayerstart, int(p[2]), 0);
    worldheader.ambient = 40;
    setskylight();
    copytext(worldheader.maptitle, "twinforts: two forts and a hall between them", sizeof(worldheader.maptitle));
    return true;
}

// the single-player map "outpost": a start room, a hall of monsters with boxes and barrels, a pit
// open to the sky crossed on a moving platform, a lift up to the exit room; respawn points along the way, a teleport
// that the monsters use too, and the exit (a triggered map model, trigger kind 29)
static const box outstart = { 128, 128, 256, 320, 320, 352 }, outhall = { 320, 160, 256, 640, 480, 384 },
                 outpit = { 640, 160, 128, 832, 288, 384 }, outledge = { 832, 160, 256, 928, 288, 384 },
                 outshaft = { 832, 288, 256, 928, 384, 512 }, outexit = { 640, 384, 448, 928, 608, 576 };

bool buildspmap()
{
    if(!freshworld(10, true, "outpost")) return false;
    carve(outstart);
    carve(outhall);
    carve(outpit);
    carve(outledge);
    carve(outshaft);
    carve(outexit);
    carve({ outpit.x0, outpit.y0, outpit.z1, outpit.x1, outpit.y1, 512 });
    // a wooden start room, the monsters' stone hall, a pit and shaft of blocks, a plastered exit
    paintroom(outstart, { slotplanks, slotplaster, slotceilingtiles, slottrim });
    paintroom(outhall, { slotstone, slotblocks, -1, slottrim });
    paintroom(outpit, { -1, slotblocks, -1, -1 });
    paintroom(outshaft, { -1, slotblocks, -1, -1 });
    paintroom(outexit, { slotstone, slotplaster, -1, slottrim });
    markworldchanged();
    place(224, 224, 340, entlight, 192, 255, 240, 220);
    place(480, 320, 370, entlight, 288, 255, 200, 160);
    place(736, 224, 370, entlight, 192, 200, 220, 255);
    place(880, 336, 500, entlight, 160, 220, 255, 220);
    place(784, 496, 560, entlight, 256, 180, 255, 180);
    // eight starts in the start room, all looking into the hall
    const float starts[][2] = { { 160, 224 }, { 200, 180 }, { 160, 272 }, { 200, 224 },
                                { 200, 272 }, { 240, 180 }, { 240, 224 }, { 240, 272 } };
    for(auto &p : starts) place(p[0], p[1], 258, entplayerstart, 90);
    // monsters, tagged by the room they guard (attribute 3)
    const int monsters[][5] = { { 450, 220, 0, 1 }, { 560, 300, 2, 1 }, { 520, 420, 7, 1 }, { 600, 200, 5, 1 },
                                { 880, 200, 1, 2 }, { 720, 560, 3, 3 }, { 860, 520, 6, 3 }, { 700, 440, 8, 3 } };
    for(auto &m : monsters) place(float(m[0]), float(m[1]), m[0] > 640 && m[1] > 384 ? 450 : 258, kmonster, 270, m[2], m[3]);
    // respawn points at the hall, the ledge and the exit room
    place(340, 300, 258, krespawnpoint, 90);
    place(880, 240, 258, krespawnpoint, 0);
    place(880, 440, 450, krespawnpoint, 180);
    // boxes and barrels in the hall (map models 0 and 1), the platform over the pit (2) moving along
    // y, the elevator in the shaft (3)
    place(400, 400, 256, kbox, 0, 0, kbox);
    place(432, 400, 256, kbox, 30, 0, kbox);
    place(416, 440, 256, kbox, 0, 0);
    place(560, 440, 256, kbarrel, 0, 1, kbarrel, 60);
    place(600, 440, 256, kbarrel, 0, 1, kbarrel);
    place(500, 180, 256, kbarrel, 0, 1);
    place(736, 224, 250, kplatform, 90, 2, 0, 16);
    place(880, 336, 256, kelevator, 0, 3, 0, 12);
    // the exit: a door frame that ends the level when touched
    place(900, 560, 448, entmapmodel, 270, 4, 29, 0);
    // a teleport from the start room to the hall's far side, and its destination
    place(290, 150, 258, kteleport, 7);
    place(600, 360, 258, kteledest, 270, 7);
    place(300, 300, 258, kshells);
    place(200, 280, 258, khealth);
    place(860, 600, 450, kcarrot);
    worldheader.ambient = 35;
    setskylight();
    copytext(worldheader.maptitle, "outpost: through the monsters' hall to the exit", sizeof(worldheader.maptitle));
    return true;
}

// the model showcase "modeltest/showcase": a room whose player start looks along +x at three rows of
// the game's models (the small ones in front) standing as map models (the map's cfg names them), for
// looking at them by eye
const char *const showcasemodels[] = { "health",           "quad",           "armor/yellow",  "base/red",      "flags/blue",
                                       "mapmodels/barrel", "mapmodels/box",  "teleporter",    "hudguns/shotg", "vwep/rocket",
                                       "monster/hellpig",  "monster/spider", "monster/rhino", "ironsnout",     "mrfixit",
                                       "monster/ogro",     "monster/rat",    "monster/slith", "monster/bauul", "monster/knight",
                                       "monster/goblin",   nullptr };

bool buildshowcasemap()
{
    if(!freshworld(10, true, "modeltest/showcase")) return false;
    carve({ 256, 256, 256, 768, 768, 384 });
    markworldchanged();
    place(512, 512, 376, entlight, 512, 255, 255, 255);
    place(272, 512, 262, entplayerstart, 90);
    for(int i = 0; showcasemodels[i]; i++)
    {
        int row = i / 7, col = i % 7;
        place(320 + 40.0f * row, 440 + 24.0f * col, 256, entmapmodel, 0, i);
    }
    worldheader.ambient = 80;
    copytext(worldheader.maptitle, "modeltest showcase: the game's models in rows", sizeof(worldheader.maptitle));
    return true;
}

// the hall of the duel map
static const box faceoffhall = { 256, 448, 256, 768, 576, 352 };

bool buildfaceoffmap()
{
    if(!freshworld(10, true, "faceoff")) return false;
    carve(faceoffhall);
    paintroom(faceoffhall, { slotstone, slotblocks, slotceilingtiles, slottrim });
    markworldchanged();
    growarray<worldentity *> &ents = entitylist();
    ents.append(newentity(false, fvec3(512, 512, 330), entlight, 320, 255, 245, 230));
    // eight starts on the hall's middle line, four at each end looking down it at the other end: any
    // two at opposite ends stand more than 300 apart and face each other
    const float xs[][2] = { { 320, 704 }, { 272, 752 }, { 296, 728 }, { 344, 680 } };
    for(auto &p : xs)
    {
        ents.append(newentity(false, fvec3(p[0], 512, 258), entplayerstart, 90, 0, 0, 0));  // looks along +x
        ents.append(newentity(false, fvec3(p[1], 512, 258), entplayerstart, 270, 0, 0, 0)); // looks along -x
    }
    worldheader.ambient = 40;
    copytext(worldheader.maptitle, "faceoff: a hall for a duel", sizeof(worldheader.maptitle));
    return true;
}

// the baker's test maps; which is "room", "tworooms" or "bentwall"
bool buildlighttestmap(const char *which)
{
    fixedstring name;
    fixedformat(name, "lighttest/%s", which);
    if(!freshworld(10, true, name)) return false;
    worldheader.ambient = 25;
    if(!strcmp(which, "room"))
    {
        carve({ 256, 256, 256, 512, 512, 384 });
        place(320, 320, 352, entlight, 256, 255, 255, 255);
        place(448, 448, 258, entplayerstart, 315, 0, 0, 0); // looks at the light's corner
        copytext(worldheader.maptitle, "lighttest room: one light in a closed room", sizeof(worldheader.maptitle));
    }
    else if(!strcmp(which, "tworooms"))
    {
        carve({ 256, 256, 256, 448, 448, 384 });
        carve({ 512, 256, 256, 704, 448, 384 });
        carve({ 448, 320, 256, 512, 384, 320 });
        // the sky opening: a shaft from the second room's ceiling to the open upper half
        carve({ 576, 320, 384, 640, 384, 512 });
        worldentity *light = place(288, 288, 376, entlight, 0, 255, 230, 200);
        worldentity *spot = place(320, 320, 256, entspotlight, 30, 0, 0, 0);
        light->attached = spot;
        spot->attached = light;
        place(608, 352, 258, entplayerstart, 0, 0, 0, 0);
        worldheader.skylight[0] = 150;
        worldheader.skylight[1] = 170;
        worldheader.skylight[2] = 200;
        copytext(worldheader.maptitle, "lighttest tworooms: a spotlight and a sky opening", sizeof(worldheader.maptitle));
    }
    else if(!strcmp(which, "bentwall"))
    {
        carve({ 256, 256, 256, 512, 512, 384 });
        // the wall at x = 512: one corner of each cell's -x face pushed half a cell into the rock
        for(int y = 256; y < 512; y += 32)
            for(int z = 256; z < 384; z += 32)
            {
                octcube &c = findcube(512, y, z, 32);
                c.edges[0] = 0x84;
                c.texture[0] = 9;
            }
        place(384, 384, 352, entlight, 320, 255, 255, 255);
        place(300, 300, 258, entplayerstart, 45, 0, 0, 0);
        copytext(worldheader.maptitle, "lighttest bentwall: bent faces with a normal-mapped slot", sizeof(worldheader.maptitle));
    }
    else return false;
    markworldchanged();
    return true;
}

// the particle test map packages/particletest/effects: one room whose player start looks along +x (yaw 90)
// at a row of "particles" entities: fire (0), a fountain (2), a fireball (3), a tape (4), a meter (5),
// lightning (7), a shape of fire balls (8 with a sphere), an unknown style (12) and a flare (32)
bool buildparticlemap()
{
    if(!freshworld(10, true, "particletest/effects")) return false;
    worldheader.ambient = 60;
    carve({ 256, 256, 256, 512, 512, 384 });
    place(384, 384, 370, entlight, 400, 255, 255, 255);
    place(272, 384, 258, entplayerstart, 90, 0, 0, 0);
    place(400, 320, 290, entparticles, 0, 0, 0, 0);
    place(400, 350, 262, entparticles, 2, 0, 0, 0);
    place(420, 384, 300, entparticles, 3, 20, 0xF80, 0);
    place(400, 400, 262, entparticles, 4, 0, 40, 0xFF0);
    place(380, 384, 330, entparticles, 5, 60, 0xF00, 0);
    place(410, 430, 262, entparticles, 7, 0, 60, 0x8AF);
    place(410, 450, 310, entparticles, 8, 256 + 21, 9, 0xFA0);
    place(330, 396, 280, entparticles, 12, 0, 0, 0);
    place(500, 372, 285, entparticles, 32, 255, 255, 200);
    copytext(worldheader.maptitle, "particletest effects: a row of particle entities", sizeof(worldheader.maptitle));
    markworldchanged();
    return true;
}

// the PVS generator's test maps: "tworooms", two rooms split by a solid wall 64 units thick;
// "gap", the same with a tunnel of one unit square through the wall (at y 368, z 304); "water", a
// hall with three pools whose water tops lie at 224, 240 and 256, and a water column standing from the
// floor to the ceiling (its sides are the map's waterfall); "rooms", a grid of 3 x 3 rooms joined by
// doorways (the benchmark's map)
bool buildpvstestmap(const char *which)
{
    fixedstring name;
    fixedformat(name, "pvstest/%s", which);
    if(!freshworld(10, true, name)) return false;
    if(!strcmp(which, "tworooms") || !strcmp(which, "gap"))
    {
        carve({ 256, 256, 256, 448, 448, 384 });
        carve({ 512, 256, 256, 704, 448, 384 });
        if(!strcmp(which, "gap"))
            for(int x = 448; x < 512; x++) setcellfaces(findcube(x, 368, 304, 1), faceempty);
    }
    else if(!strcmp(which, "water"))
    {
        carve({ 256, 256, 256, 768, 768, 384 });
        carve({ 320, 320, 192, 384, 384, 256 });
        carve({ 448, 320, 192, 512, 384, 256 });
        carve({ 576, 320, 192, 640, 384, 256 });
        fillmaterial({ 320, 320, 192, 384, 384, 224 }, 32, matwater);
        fillmaterial({ 448, 320, 192, 512, 384, 224 }, 32, matwater);
        fillmaterial({ 448, 320, 224, 512, 384, 240 }, 16, matwater);
        fillmaterial({ 576, 320, 192, 640, 384, 256 }, 32, matwater);
        fillmaterial({ 384, 704, 256, 416, 736, 384 }, 32, matwater);
    }
    else if(!strcmp(which, "rooms"))
    {
        // rooms of 192 x 192 x 128 at a pitch of 256; doorways of 32 x 32 x 64 through the walls,
        // placed off the middle so that few rooms see through two doorways
        for(int i = 0; i < 3; i++)
            for(int j = 0; j < 3; j++)
            {
                int x = 128 + 256 * i, y = 128 + 256 * j;
                carve({ x, y, 256, x + 192, y + 192, 384 });
                if(i < 2) carve({ x + 192, y + 32 + 64 * j, 256, x + 256, y + 64 + 64 * j, 320 });
                if(j < 2) carve({ x + 128 - 64 * i, y + 192, 256, x + 160 - 64 * i, y + 256, 320 });
            }
    }
    else return false;
    markworldchanged();
    entitylist().append(newentity(false, fvec3(320, 320, 258), entplayerstart, 45, 0, 0, 0));
    worldheader.ambient = 40;
    fixedstring title;
    fixedformat(title, "pvstest %s", which);
    copytext(worldheader.maptitle, title.text, sizeof(worldheader.maptitle));
    return true;
}

// the material-surface test map packages/surfacetest/materials: one room whose player start looks
// along +x at a lava pool set into the floor (right), a glass pane standing on the floor (left), a
// water column from floor to ceiling whose sides are waterfalls (behind the lava), and a floor of
// slot 8 (given grass by the map's settings) in front of the start
bool buildsurfacetestmap()
{
    if(!freshworld(10, true, "surfacetest/materials")) return false;
    worldheader.ambient = 60;
    carve({ 256, 256, 256, 768, 768, 448 });
    fillmaterial({ 384, 384, 224, 512, 480, 256 }, 32, matlava);
    fillmaterial({ 576, 528, 256, 592, 624, 352 }, 16, matglass);
    fillmaterial({ 640, 448, 256, 704, 512, 448 }, 32, matwater);
    for(int x = 256; x < 384; x += 32)
        for(int y = 448; y < 640; y += 32) findcube(x, y, 224, 32).texture[5] = 8;
    place(512, 512, 430, entlight, 400, 255, 255, 255);
    place(288, 512, 258, entplayerstart, 90, 0, 0, 0);
    copytext(worldheader.maptitle, "surfacetest materials: lava, glass, a waterfall and grass", sizeof(worldheader.maptitle));
    markworldchanged();
    return true;
}

// the playable maps' room slots and their sky: the day box of tools/genskybox.py with its cloud
// layer drifting slowly
#define DAYSKY ROOMSLOTS "skybox \"skyboxes/day\"\ncloudlayer \"skyboxes/dayclouds\"\ncloudscrollx 0.012\ncloudscrolly 0.005\n"
static const char daysky[] = DAYSKY;

// the playable maps and the showcase: where each goes under packages/, how it is built and its
// settings file (the line naming it first)
const gamemapfile gamemapfiles[] = {
    { "base/metl4", buildstartmap, "the start map", daysky },
    { "base/faceoff", buildfaceoffmap, "the duel map of the fight test", daysky },
    { "base/twinforts", buildteammap, "the team map of the flag and capture modes",
      DAYSKY "alias base_1 \"the good fort\"\nalias base_2 \"the hall\"\nalias base_3 \"the evil fort\"\n" },
    { "base/outpost", buildspmap, "the single-player map",
      DAYSKY "mapmodelreset\n"
             "mmodel \"mapmodels/box\"\nmmodel \"mapmodels/barrel\"\nmmodel \"mapmodels/platform\"\n"
             "mmodel \"mapmodels/elevator\"\nmmodel \"mapmodels/exit\"\n" },
    { "modeltest/showcase", buildshowcasemap, "the game's models in a row, for looking at them", nullptr },
    { nullptr, nullptr, nullptr, nullptr }
};

// the places of each playable map that a player reaches on foot from every start, without jumping
// (the feet's point): the rooms, the stairs and the corridors. Places reached only by a teleport, a
// jump pad, the moving platform or the lift are not listed.
const mapplace mapplaces[] = { { "base/metl4", "the hall", 300, 400, 256 },
                               { "base/metl4", "the hall beside the pool", 440, 470, 256 },
                               { "base/metl4", "the foot of the stairs", 500, 384, 256 },
                               { "base/metl4", "the top of the stairs", 584, 384, 320 },
                               { "base/metl4", "the upper room", 672, 384, 320 },
                               { "base/metl4", "the upper room's far corner", 750, 270, 320 },
                               { "base/twinforts", "the good fort", 256, 512, 256 },
                               { "base/twinforts", "the hall", 512, 512, 256 },
                               { "base/twinforts", "the evil fort", 768, 512, 256 },
                               { "base/twinforts", "the evil fort's back", 860, 420, 256 },
                               { "base/outpost", "the start room", 224, 224, 256 },
                               { "base/outpost", "the monsters' hall", 480, 320, 256 },
                               { "base/outpost", "the hall's far side", 620, 360, 256 },
                               { "base/faceoff", "the west end", 270, 512, 256 },
                               { "base/faceoff", "the east end", 750, 512, 256 },
                               { nullptr, nullptr, 0, 0, 0 } };

#ifdef QM_GENMAP_LIBRARY
// tests that build the maps in-process leave the bake to the generator's own run
static bool writebakedmap(const char *path) { return writebuiltmap(path); }
#else
static bool writebakedmap(const char *path) { return bakeandwrite(path, roomslotinfo(), roomslotcount); }
#endif

// the map file and its settings file (the map baked); the showcase's settings name its models
bool writegamemap(const gamemapfile &m)
{
    if(!m.build() || !writebakedmap(m.path)) return false;
    fixedstring cfgname, line;
    fixedformat(cfgname, "packages/%s.cfg", m.path);
    safefile cfg;
    if(!beginsafewrite(cfg, locatefile(cfgname.text, "w"))) return false;
    fixedformat(line, "// %s: %s, written by tools/genmap.cpp; settings of this map go here\n", strrchr(m.path, '/') + 1,
                m.purpose);
    safeputs(cfg, line.text);
    if(m.settings) safeputs(cfg, m.settings);
    else
    {
        safeputs(cfg, "mapmodelreset\n");
        for(int i = 0; showcasemodels[i]; i++) safeprintf(cfg, "mmodel \"%s\"\n", showcasemodels[i]);
    }
    return finishsafewrite(cfg);
}

// the fps game's map cycle: after each map of a mode family the next one
bool writemapcycle()
{
    safefile cfg;
    if(!beginsafewrite(cfg, locatefile("data/game_fps.cfg", "w"))) return false;
    safeputs(cfg, "// the fps game's settings, run when it starts; written by tools/genmap.cpp\n"
                  "// the map cycle: nextmap_<map> after a match of the free modes, nextmap_capture_<map> and\n"
                  "// nextmap_ctf_<map> after the capture and flag modes\n"
                  "alias nextmap_metl4 \"twinforts\"\nalias nextmap_twinforts \"faceoff\"\nalias nextmap_faceoff \"metl4\"\n"
                  "alias nextmap_outpost \"metl4\"\n"
                  "alias nextmap_capture_twinforts \"metl4\"\nalias nextmap_capture_metl4 \"twinforts\"\n"
                  "alias nextmap_ctf_twinforts \"twinforts\"\n"
                  "// a player who never chose a name plays as \"player\" (a saved name has run before this file)\n"
                  "if (strcmp (getname) \"\") [name \"player\"]\n");
    return finishsafewrite(cfg);
}

// the water test map packages/surfacetest/water: a floor at 64 with a pool set into it (top 64, a shallow
// ledge along one side) around a panel pillar, a platform up to 128 at the far side holding a second
// pool (top 128) with a water column down its front (a waterfall), and a lava pit beside the first
// pool; the start looks along +x
bool buildwatertestmap()
{
    if(!freshworld(10, true, "surfacetest/water")) return false;
    worldheader.ambient = 80;
    carve({ 256, 256, 64, 768, 768, 320 });
    fillmaterial({ 320, 320, 32, 512, 576, 64 }, 32, matwater);
    fillsolid({ 320, 320, 32, 512, 352, 60 }, 4); // a shallow ledge along one side, 4 under the surface
    fillsolid({ 448, 480, 32, 480, 512, 224 });
    for(int z = 64; z < 224; z += 32)
        for(int o = 0; o < 6; o++) findcube(448, 480, z, 32).texture[o] = 4;
    fillsolid({ 576, 256, 64, 768, 768, 128 });
    fillmaterial({ 608, 320, 96, 736, 704, 128 }, 32, matwater);
    fillmaterial({ 576, 448, 64, 608, 512, 128 }, 32, matwater);
    fillmaterial({ 352, 576, 32, 448, 672, 64 }, 32, matlava);
    place(512, 512, 300, entlight, 500, 255, 255, 255);
    place(288, 512, 66, entplayerstart, 90, 0, 0, 0);
    copytext(worldheader.maptitle, "surfacetest water: pools at 64 and 128, a waterfall and lava", sizeof(worldheader.maptitle));
    markworldchanged();
    return true;
}

#ifndef QM_GENMAP_LIBRARY
// a test map's settings file next to it
static bool writemapsettings(const char *name, const char *text)
{
    fixedstring cfgname;
    fixedformat(cfgname, "packages/%s.cfg", name);
    safefile cfg;
    if(!beginsafewrite(cfg, locatefile(cfgname.text, "w"))) return false;
    safeputs(cfg, text);
    return finishsafewrite(cfg);
}

// the start map again with the default slots, for the window tests that put images of their own on
// its faces
static bool writeplainstartmap()
{
    return buildplainstartmap() && bakeandwrite("frametest/metl4", nullptr, 0) &&
           writemapsettings("frametest/metl4",
                            "// frametest/metl4: the start map with the default slots, written by tools/genmap.cpp\n"
                            "skybox \"skyboxes/day\"\n");
}

// the map cycle and the unbaked test maps
static bool writeothers()
{
    if(!writemapcycle()) return false;
    for(const char *which : { "room", "tworooms", "bentwall" })
    {
        fixedstring name;
        fixedformat(name, "lighttest/%s", which);
        if(!buildlighttestmap(which) || !writemapfile(name, false)) return false;
    }
    if(!buildparticlemap() || !writemapfile("particletest/effects", false)) return false;
    if(!buildsurfacetestmap() || !writemapfile("surfacetest/materials", false) ||
       !writemapsettings("surfacetest/materials", "// surfacetest/materials, written by tools/genmap.cpp: slot 8 grows grass\n"
                                                  "texture 0 \"textures/default.png\"\nautograss\nskybox \"skyboxes/quill\"\n"))
        return false;
    if(!buildwatertestmap() || !writemapfile("surfacetest/water", false) ||
       !writemapsettings("surfacetest/water", "// surfacetest/water, written by tools/genmap.cpp\nskybox \"skyboxes/quill\"\n"))
        return false;
    for(const char *which : { "tworooms", "gap", "water", "rooms" })
    {
        fixedstring name;
        fixedformat(name, "pvstest/%s", which);
        if(!buildpvstestmap(which) || !writemapfile(name, false)) return false;
    }
    return true;
}

// With a part named after the folder only that part is written: a game map by its path, the plain
// start map ("frametest/metl4") or the rest ("others"). Each part starts from a fresh world and
// writes the same bytes alone as in the whole run, so that the bakes can run in parallel processes.
int main(int argc, char **argv)
{
    if(argc < 2 || argc > 3)
    {
        fprintf(stderr, "usage: %s <folder> [<map path> | frametest/metl4 | others]\n", argv[0]);
        return 2;
    }
    const char *part = argc > 2 ? argv[2] : nullptr;
    if(!usehomefolder(argv[1])) return 1;
    plainworldhooks();
    // the map carries the fps game's id so that its player starts are kept when it is read
    fpsclient *client = new fpsclient;
    activegameclient = client;
    activeclientents = client->entitiesinterface();
    savebak = 0;
    bool known = false;
    for(const gamemapfile *m = gamemapfiles; m->path; m++)
        if(!part || !strcmp(part, m->path))
        {
            known = true;
            if(!writegamemap(*m)) return 1;
        }
    if(!part || !strcmp(part, "frametest/metl4"))
    {
        known = true;
        if(!writeplainstartmap()) return 1;
    }
    if(!part || !strcmp(part, "others"))
    {
        known = true;
        if(!writeothers()) return 1;
    }
    if(!known)
    {
        fprintf(stderr, "%s: no part \"%s\"\n", argv[0], part);
        return 2;
    }
    return 0;
}
#endif
