// The map-model table and its commands, and the slots through which the map loader, entity boxes,
// collision and ray casts reach map models.
#include "engine/model/mapmodels.h"
#include "engine/core/lifecycle.h"
#include "engine/model/model.h"
#include "engine/world/collision.h"
#include "engine/world/maphooks.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"

// Keeps the numbered list of map models and answers questions about them by index. Script commands
// append or clear rows; acquiremodel turns an index into a model for the hook functions, which
// copy out its box or collision settings. A row's model pointer is borrowed, so forgetmapmodel has
// to run before that model is destroyed. Commands and hooks are installed by static
// initialization, before main.
growarray<mapmodelentry> mapmodeltable;

mapmodelentry *mapmodelat(int index) { return mapmodeltable.inrange(index) ? &mapmodeltable[index] : nullptr; }

void addmapmodel(const char *name)
{
    mapmodelentry &e = mapmodeltable.add();
    // A null name is stored as an empty one, so the row still takes up its index and later rows
    // keep theirs.
    copytext(e.name, name ? name : "", sizeof(e.name));
    e.loaded = nullptr;
}

void forgetmapmodel(model *m)
{
    // The scan goes on past a match, as several rows can hold the same model.
    for(int i = 0; i < mapmodeltable.count; i++)
        if(mapmodeltable[i].loaded == m) mapmodeltable[i].loaded = nullptr;
}

namespace
{
void mmodel(char *name) { addmapmodel(name); }
void mapmodel(int *, int *, int *, char *name, char *) { addmapmodel(name); }
void mapmodelreset() { mapmodeltable.setcount(0); }

void mapmodelnamefn(int *index)
{
    mapmodelentry *e = mapmodelat(*index);
    result(e ? e->name : "");
}
void nummapmodelsfn() { setresultint(mapmodeltable.count); }

int tableregs[] = {
    registercommand("mmodel", mmodel, "s"),
    registercommand("mapmodel", mapmodel, "iiiss"),
    registercommand("mapmodelreset", mapmodelreset, ""),
};
} // namespace

// the two queries as command objects
struct cmd_mapmodelname : ident
{
    cmd_mapmodelname()
    {
        // Fills in name, which the registerident call after it reads.
        setcommandrecord(*this, "mapmodelname", mapmodelnamefn, "i");
        registerident(name, this);
    }
};
struct cmd_nummapmodels : ident
{
    cmd_nummapmodels()
    {
        setcommandrecord(*this, "nummapmodels", nummapmodelsfn, "");
        registerident(name, this);
    }
};
static cmd_mapmodelname mapmodelnameobject;
static cmd_nummapmodels nummapmodelsobject;

// ---- hooks ----

namespace
{
bool mapmodelbounds(int index, fvec3 &centre, fvec3 &radius)
{
    model *m = acquiremodel(nullptr, index, false);
    if(!m) return false;
    m->boundingbox(centre, radius);
    return true;
}

int loadmapmodel(int index, const char *&name)
{
    mapmodelentry *e = mapmodelat(index);
    name = e ? e->name : "";
    if(!e) return 0;
    // Three outcomes: 0 for an index outside the table, 1 for a loaded model, -1 for a row whose
    // model cannot be had; name is set in each case.
    return acquiremodel(nullptr, index, true) ? 1 : -1;
}

bool mapmodelshapeof(int index, mapmodelshape &out)
{
    model *m = acquiremodel(nullptr, index, false);
    if(!m) return false;
    // Reset to defaults once a model is in hand, so a failed call leaves out untouched.
    out = mapmodelshape();
    m->boundingbox(out.centre, out.halfextents);
    out.collideradius = m->collideradius;
    out.collideheight = m->collideheight;
    out.collide = m->collide;
    out.ellipse = m->ellipsecollide;
    out.shadow = m->castsshadow;
    out.tree = m->collisiontree();
    return true;
}

// a world reset forgets the names that failed
void resetmodelnames() { forgetunloadablemodels(); }
} // namespace

void installmodelhooks()
{
    maphook.mapmodelbounds = mapmodelbounds;
    maphook.loadmapmodel = loadmapmodel;
    physhook.mapmodelshapeof = mapmodelshapeof;
    addlistener(lifemapreset, "modelnames", resetmodelnames);
}
// the program links the model library whole: its slots are filled before the program runs
static struct modelhookinstaller
{
    modelhookinstaller() { installmodelhooks(); }
} modelhookinstall;
