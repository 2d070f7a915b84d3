// Writes the start map "base/metl4" (and its ".cfg") with the engine's own world and map-file code:
// two rooms and a corridor carved out of solid ground, lights and player starts; and the duel map
// "base/faceoff": one long hall whose two player starts face each other down its length. Also writes
// the light baker's test maps under packages/lighttest/ (unlit, as calclight finds them): "room", a
// closed room with one light; "tworooms", a room lit by a spotlight beside a room with an opening to
// the sky; "bentwall", a room with a wall of faces bent along their diagonal, textured with slot 9
// (the tests give that slot a normal-mapped shader). And the PVS generator's test maps under
// packages/pvstest/ (see buildpvstestmap), and the material-surface test map under packages/surfacetest/
// (see buildsurfacetestmap). Run by tools/genmap.sh; the outputs under packages/ are
// committed.
// usage: qm_genmap <folder>   (the files go to <folder>/packages/base/)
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

struct box { int x0, y0, z0, x1, y1, z1; };

// rooms and the corridor between them, in world units of the 1024 world; all multiples of 32,
// inside the solid lower half (z below 512), so every space is closed
static const box spaces[] =
{
    {256, 256, 256, 512, 512, 384},   // the larger room
    {576, 320, 256, 768, 448, 352},   // the smaller room
    {512, 352, 256, 576, 416, 320},   // the corridor
};

static void carve(const box &b)
{
    for(int x = b.x0; x < b.x1; x += 32)
        for(int y = b.y0; y < b.y1; y += 32)
            for(int z = b.z0; z < b.z1; z += 32)
            {
                octcube &c = findcube(x, y, z, 32);
                setcellfaces(c, faceempty);
            }
}

bool buildstartmap()
{
    if(!freshworld(10, true, "metl4")) return false;
    for(const box &b : spaces) carve(b);
    markworldchanged();
    growarray<worldentity *> &ents = entitylist();
    struct { float x, y, z; int type, a1, a2, a3, a4; } placed[] =
    {
        {384, 384, 352, entlight, 256, 255, 240, 220},
        {672, 384, 330, entlight, 192, 220, 230, 255},
        {300, 300, 258, entplayerstart, 45, 0, 0, 0},
        {468, 468, 258, entplayerstart, 225, 0, 0, 0},
        {300, 468, 258, entplayerstart, 315, 0, 0, 0},
        {720, 384, 258, entplayerstart, 180, 0, 0, 0},
    };
    for(auto &p : placed) ents.append(newentity(false, fvec3(p.x, p.y, p.z), p.type, p.a1, p.a2, p.a3, p.a4));
    worldheader.ambient = 40;
    copytext(worldheader.maptitle, "metl4: two rooms and a corridor", sizeof(worldheader.maptitle));
    return true;
}

// the hall of the duel map and its two starts, 384 units apart on one line at eye height
static const box faceoffhall = {256, 448, 256, 768, 576, 352};

bool buildfaceoffmap()
{
    if(!freshworld(10, true, "faceoff")) return false;
    carve(faceoffhall);
    markworldchanged();
    growarray<worldentity *> &ents = entitylist();
    ents.append(newentity(false, fvec3(512, 512, 330), entlight, 320, 255, 245, 230));
    ents.append(newentity(false, fvec3(320, 512, 258), entplayerstart, 90, 0, 0, 0));    // looks along +x
    ents.append(newentity(false, fvec3(704, 512, 258), entplayerstart, 270, 0, 0, 0));   // looks along -x
    worldheader.ambient = 40;
    copytext(worldheader.maptitle, "faceoff: a hall for a duel", sizeof(worldheader.maptitle));
    return true;
}

static worldentity *place(float x, float y, float z, int type, int a1, int a2, int a3, int a4)
{
    worldentity *e = newentity(false, fvec3(x, y, z), type, a1, a2, a3, a4);
    entitylist().append(e);
    return e;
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
        carve({256, 256, 256, 512, 512, 384});
        place(320, 320, 352, entlight, 256, 255, 255, 255);
        place(448, 448, 258, entplayerstart, 315, 0, 0, 0);   // looks at the light's corner
        copytext(worldheader.maptitle, "lighttest room: one light in a closed room", sizeof(worldheader.maptitle));
    }
    else if(!strcmp(which, "tworooms"))
    {
        carve({256, 256, 256, 448, 448, 384});
        carve({512, 256, 256, 704, 448, 384});
        carve({448, 320, 256, 512, 384, 320});
        // the sky opening: a shaft from the second room's ceiling to the open upper half
        carve({576, 320, 384, 640, 384, 512});
        worldentity *light = place(288, 288, 376, entlight, 0, 255, 230, 200);
        worldentity *spot = place(320, 320, 256, entspotlight, 30, 0, 0, 0);
        light->attached = spot;
        spot->attached = light;
        place(608, 352, 258, entplayerstart, 0, 0, 0, 0);
        worldheader.skylight[0] = 150; worldheader.skylight[1] = 170; worldheader.skylight[2] = 200;
        copytext(worldheader.maptitle, "lighttest tworooms: a spotlight and a sky opening", sizeof(worldheader.maptitle));
    }
    else if(!strcmp(which, "bentwall"))
    {
        carve({256, 256, 256, 512, 512, 384});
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
    carve({256, 256, 256, 512, 512, 384});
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
    auto water = [](const box &b, int step) {
        for(int x = b.x0; x < b.x1; x += step)
            for(int y = b.y0; y < b.y1; y += step)
                for(int z = b.z0; z < b.z1; z += step)
                {
                    octcube &c = findcube(x, y, z, step);
                    setcellfaces(c, faceempty);
                    ensurecubeextra(c)->material = matwater;
                }
    };
    if(!strcmp(which, "tworooms") || !strcmp(which, "gap"))
    {
        carve({256, 256, 256, 448, 448, 384});
        carve({512, 256, 256, 704, 448, 384});
        if(!strcmp(which, "gap"))
            for(int x = 448; x < 512; x++) setcellfaces(findcube(x, 368, 304, 1), faceempty);
    }
    else if(!strcmp(which, "water"))
    {
        carve({256, 256, 256, 768, 768, 384});
        carve({320, 320, 192, 384, 384, 256});
        carve({448, 320, 192, 512, 384, 256});
        carve({576, 320, 192, 640, 384, 256});
        water({320, 320, 192, 384, 384, 224}, 32);
        water({448, 320, 192, 512, 384, 224}, 32);
        water({448, 320, 224, 512, 384, 240}, 16);
        water({576, 320, 192, 640, 384, 256}, 32);
        water({384, 704, 256, 416, 736, 384}, 32);
    }
    else if(!strcmp(which, "rooms"))
    {
        // rooms of 192 x 192 x 128 at a pitch of 256; doorways of 32 x 32 x 64 through the walls,
        // placed off the middle so that few rooms see through two doorways
        for(int i = 0; i < 3; i++)
            for(int j = 0; j < 3; j++)
            {
                int x = 128 + 256 * i, y = 128 + 256 * j;
                carve({x, y, 256, x + 192, y + 192, 384});
                if(i < 2) carve({x + 192, y + 32 + 64 * j, 256, x + 256, y + 64 + 64 * j, 320});
                if(j < 2) carve({x + 128 - 64 * i, y + 192, 256, x + 160 - 64 * i, y + 256, 320});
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
    carve({256, 256, 256, 768, 768, 448});
    auto fill = [](const box &b, int step, uint8_t material) {
        for(int x = b.x0; x < b.x1; x += step)
            for(int y = b.y0; y < b.y1; y += step)
                for(int z = b.z0; z < b.z1; z += step)
                {
                    octcube &c = findcube(x, y, z, step);
                    setcellfaces(c, faceempty);
                    ensurecubeextra(c)->material = material;
                }
    };
    fill({384, 384, 224, 512, 480, 256}, 32, matlava);
    fill({576, 528, 256, 592, 624, 352}, 16, matglass);
    fill({640, 448, 256, 704, 512, 448}, 32, matwater);
    for(int x = 256; x < 384; x += 32)
        for(int y = 448; y < 640; y += 32) findcube(x, y, 224, 32).texture[5] = 8;
    place(512, 512, 430, entlight, 400, 255, 255, 255);
    place(288, 512, 258, entplayerstart, 90, 0, 0, 0);
    copytext(worldheader.maptitle, "surfacetest materials: lava, glass, a waterfall and grass", sizeof(worldheader.maptitle));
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

// the map and its settings file under packages/base/
static bool writemap(const char *name, bool (*build)())
{
    fixedstring mapname, cfgname, line;
    fixedformat(mapname, "base/%s", name);
    if(!build() || !writemapfile(mapname.text, false)) return false;
    safefile cfg;
    fixedformat(cfgname, "packages/base/%s.cfg", name);
    const char *path = locatefile(cfgname.text, "w");
    if(!beginsafewrite(cfg, path)) return false;
    fixedformat(line, "// %s: %s, written by tools/genmap.cpp; settings of this map go here\n", name,
                build == buildstartmap ? "the start map" : "the duel map of the fight test");
    safeputs(cfg, line.text);
    // the start map's sky: the box and cloud layer of tools/genskybox.py
    if(build == buildstartmap) safeputs(cfg, "skybox \"skyboxes/quill\"\ncloudlayer \"skyboxes/clouds\"\n");
    return finishsafewrite(cfg);
}

int main(int argc, char **argv)
{
    if(argc < 2)
    {
        fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    if(!usehomefolder(argv[1])) return 1;
    // the map carries the fps game's id so that its player starts are kept when it is read
    fpsclient *client = new fpsclient;
    activegameclient = client;
    activeclientents = client->entitiesinterface();
    savebak = 0;
    if(!writemap("metl4", buildstartmap) || !writemap("faceoff", buildfaceoffmap)) return 1;
    for(const char *which : { "room", "tworooms", "bentwall" })
    {
        fixedstring name;
        fixedformat(name, "lighttest/%s", which);
        if(!buildlighttestmap(which) || !writemapfile(name, false)) return 1;
    }
    if(!buildparticlemap() || !writemapfile("particletest/effects", false)) return 1;
    if(!buildsurfacetestmap() || !writemapfile("surfacetest/materials", false) ||
       !writemapsettings("surfacetest/materials", "// surfacetest/materials, written by tools/genmap.cpp: slot 8 grows grass\n"
                                                  "texture 0 \"textures/default.png\"\nautograss\nskybox \"skyboxes/quill\"\n"))
        return 1;
    for(const char *which : { "tworooms", "gap", "water", "rooms" })
    {
        fixedstring name;
        fixedformat(name, "pvstest/%s", which);
        if(!buildpvstestmap(which) || !writemapfile(name, false)) return 1;
    }
    return 0;
}
#endif
