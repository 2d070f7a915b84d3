// Writes the rpg game's start map "base/rpg_01" with the engine's own world and map-file code under
// the rpg module, so that the file carries the module's id and each entity its 64 name bytes, and the
// map's ".cfg". Three lit rooms joined by corridors: home (the player start, a few things on the
// floor), the market under the open sky (a merchant and the village elder, who has a quest) and the cave (goblins and a
// rat, with their loot). Every named "spawn" entity has its spawn_<name> in data/game_rpg.cfg.
// Run by tools/genmap.sh; the outputs are committed.
// usage: qm_genrpgmap <folder>   (the files go to <folder>/packages/)
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include "common/files.h"
#include "common/safewrite.h"
#include "engine/core/gamemodule.h"
#include "engine/world/mapfile.h"
#include "rpg/rpgclient.h"
#include "tools/mapbake.h"
#include "tools/mapbuild.h"

static const box rpghome = { 128, 128, 256, 384, 384, 384 }, rpghall = { 384, 224, 256, 512, 288, 336 },
                 rpgmarket = { 512, 128, 256, 768, 384, 384 }, rpgtunnel = { 608, 384, 256, 672, 512, 336 },
                 rpgcave = { 512, 512, 256, 896, 896, 384 };

// a "spawn" entity for the object of that name, facing yaw
static void spawnpoint(float x, float y, const char *name, int yaw)
{
    rpgmapent *e = (rpgmapent *)place(x, y, 258, entspawn, yaw);
    copytext(e->entname, name, entnamesize);
}

bool buildrpgmap()
{
    if(!freshworld(10, true, "rpg_01")) return false;
    for(const box &b : { rpghome, rpghall, rpgmarket, rpgtunnel, rpgcave }) carve(b);
    // the market square lies under the open sky
    carve({ rpgmarket.x0, rpgmarket.y0, rpgmarket.z1, rpgmarket.x1, rpgmarket.y1, 512 });
    // a wooden home, a paved market, a stone-floored cave
    paintroom(rpghome, { slotplanks, slotplaster, slotceilingtiles, slottrim });
    paintroom(rpgmarket, { slotstone, slotblocks, -1, slottrim });
    paintroom(rpgcave, { slotstone, -1, -1, -1 });
    markworldchanged();
    place(256, 256, 370, entlight, 256, 255, 240, 210);
    place(640, 256, 370, entlight, 256, 240, 240, 255);
    place(640, 640, 370, entlight, 224, 200, 255, 200);
    place(800, 800, 370, entlight, 192, 255, 200, 160);
    place(200, 256, 258, entplayerstart, 90);
    // home: things lying about
    spawnpoint(320, 180, "mushroom", 0);
    spawnpoint(320, 330, "gem", 0);
    // the market
    spawnpoint(700, 200, "merchant", 90);
    spawnpoint(700, 320, "elder", 90);
    // the cave
    spawnpoint(620, 700, "goblin", 0);
    spawnpoint(780, 620, "goblin", 180);
    spawnpoint(820, 820, "rat", 225);
    worldheader.ambient = 40;
    worldheader.skylight[0] = 150;
    worldheader.skylight[1] = 165;
    worldheader.skylight[2] = 190;
    copytext(worldheader.maptitle, "rpg_01: home, the market and the cave", sizeof(worldheader.maptitle));
    return true;
}

#ifdef QM_GENMAP_LIBRARY
// tests that build the map in-process leave the bake to the generator's own run
static bool writebakedmap(const char *path) { return writebuiltmap(path); }
#else
static bool writebakedmap(const char *path) { return bakeandwrite(path, roomslotinfo(), roomslotcount); }
#endif

// the map file (baked) and its settings
bool writerpgmap()
{
    if(!buildrpgmap() || !writebakedmap("base/rpg_01")) return false;
    safefile cfg;
    if(!beginsafewrite(cfg, locatefile("packages/base/rpg_01.cfg", "w"))) return false;
    safeputs(cfg, "// rpg_01: the rpg game's start map, written by tools/genrpgmap.cpp; settings of this map go here\n" ROOMSLOTS
                  "skybox \"skyboxes/day\"\ncloudlayer \"skyboxes/dayclouds\"\ncloudscrollx 0.012\ncloudscrolly 0.005\n");
    return finishsafewrite(cfg);
}

#ifndef QM_GENMAP_LIBRARY
int main(int argc, char **argv)
{
    if(argc < 2)
    {
        fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    if(!usehomefolder(argv[1])) return 1;
    plainworldhooks();
    // the rpg module's entities: the file keeps the names of the objects to spawn
    rpgclient *client = new rpgclient;
    activegameclient = client;
    activeclientents = client->entitiesinterface();
    savebak = 0;
    return writerpgmap() ? 0 : 1;
}
#endif
