// Writes the start map "base/metl4" (and its ".cfg") with the engine's own world and map-file code:
// two rooms and a corridor carved out of solid ground, lights and player starts; and the duel map
// "base/faceoff": one long hall whose two player starts face each other down its length. Run by
// tools/genmap.sh; the output under packages/base/ is committed.
// usage: qm_genmap <folder>   (the files go to <folder>/packages/base/)
#include <cstdio>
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

#ifndef QM_GENMAP_LIBRARY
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
    return writemap("metl4", buildstartmap) && writemap("faceoff", buildfaceoffmap) ? 0 : 1;
}
#endif
