// The map generators' last step before writing: every face's lightmap baked with the engine's own
// light baker and the potentially visible set computed with its PVS generator, both without a window,
// so that the shipped maps load lit and culled. One PVS thread and the fixed quality keep a second
// run's bytes the same. The geometry and lighting slots are filled only for the bake: the unbaked test
// maps the generators also write are built and saved as the world code alone does it.
#include "tools/mapbake.h"
#include "tools/mapbuild.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/edit/lightbake.h"
#include "engine/edit/pvsgen.h"
#include "engine/fx/materials.h"
#include "engine/render/geomchunk.h"
#include "engine/render/geomhooks.h"
#include "engine/render/geomrebuild.h"
#include "engine/world/lightmaps.h"
#include "engine/world/maphooks.h"
#include "engine/world/mapfile.h"
#include "engine/world/pvs.h"
#include "engine/world/worldhooks.h"

namespace
{
worldhooks plainworld;
maphooks plainmap;
geomhooks plaingeom;
bakehooks plainbake;
const bakeslotinfo *slottable = nullptr;
int slotcount = 0;

bool bakeworld()
{
    bakehook.slotinfo = [](int slot) { return slot >= 0 && slot < slotcount ? slottable[slot] : bakeslotinfo{ 0, 0 }; };
    installgeometryhooks();
    installlightinghooks();
    // the water faces bound the PVS's water planes as they do in the game
    geomhook.cubematerialquads = cubematerialquads;
    geomhook.mergematerialquads = mergematerialquads;
    assignintvar("ambient", worldheader.ambient, true);
    assignintvar("lightprecision", bakeprecision, true);
    worldhook.rebuildgeometry(true);
    calclight(bakequality);
    if(lightabortflag || !lightmappages.count)
    {
        consolemsg(linekinderror, "the map was not baked");
        return false;
    }
    pvsthreads = 1;
    genpvs(0);
    if(!viewcells.count)
    {
        consolemsg(linekinderror, "the map has no PVS");
        return false;
    }
    return true;
}
} // namespace

void plainworldhooks()
{
    resetworldhooks();
    resetgeomhooks();
    resetbakehooks();
    plainworld = worldhook;
    plaingeom = geomhook;
    plainbake = bakehook;
    plainmap = maphook;
}

bool bakeandwrite(const char *path, const bakeslotinfo *slots, int count)
{
    slottable = slots;
    slotcount = count;
    bool written = bakeworld() && writebuiltmap(path);
    freeallchunks();
    worldhook = plainworld;
    maphook = plainmap;
    geomhook = plaingeom;
    bakehook = plainbake;
    return written;
}
