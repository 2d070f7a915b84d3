// The room the rpg window tests play in, written with the engine's map writer under the rpg module:
// open ground lit from above, the player start at (300, 512) looking along +x, and spawn points facing
// back at him.
#pragma once
#include <string>
#include <vector>
#include "common/files.h"
#include "engine/core/gamemodule.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "rpg/rpgclient.h"
#include "tools/mapbuild.h"

struct rpgspawn
{
    float x, y;
    const char *name;
};

// writes packages/base/<mapname>.ogz below home; false when it could not be written
inline bool writerpgroom(const std::string &home, const char *mapname, const std::vector<rpgspawn> &spawns)
{
    rpgclient *client = new rpgclient;
    activegameclient = client;
    activeclientents = client->entitiesinterface();
    usehomefolder(home.c_str());
    bool ok = freshworld(10, true, mapname);
    place(448, 512, 620, entlight, 320, 255, 255, 255);
    place(300, 512, 514, entplayerstart, 90);
    for(const rpgspawn &s : spawns)
    {
        rpgmapent *e = (rpgmapent *)place(s.x, s.y, 514, entspawn, 270);
        copytext(e->entname, s.name, entnamesize);
    }
    ok = ok && writemapfile((std::string("base/") + mapname).c_str(), false);
    resetworldstate();
    usehomefolder("");
    activegameclient = nullptr;
    activeclientents = nullptr;
    delete client;
    return ok;
}
