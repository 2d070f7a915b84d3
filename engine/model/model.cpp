// The model cache, the loader that tries each format in turn, and the box queries of game code.
#include "engine/model/model.h"
#include "engine/core/progress.h"
#include "engine/model/md2.h"
#include "engine/model/formats.h"
#include "engine/model/mapmodels.h"
#include "engine/model/modelhooks.h"
#include "engine/world/bih.h"
#include "engine/world/bodies.h"
#include "engine/core/console.h"
#include "engine/world/maphooks.h"
#include "common/keyedtable.h"
#include <cmath>
#include <cstring>

model *modelbeingloaded = nullptr;

model::~model() { delete tree; }

void model::boundingbox(fvec3 &centre, fvec3 &radius)
{
    if(bboxradius.iszero()) framebounds(0, bboxcentre, bboxradius);
    centre = bboxcentre;
    radius = bboxradius;
}

namespace
{
// keyed by each model's own name copy; made once and kept to the end, so what it holds stays reachable
keyedtable<model *> &modelcache()
{
    static keyedtable<model *> *cache = new keyedtable<model *>(1024);
    return *cache;
}

// names no format could load, with their own copies of the names as keys
keyedtable<int> &unloadable()
{
    static keyedtable<int> *names = new keyedtable<int>(64);
    return *names;
}
growarray<char *> unloadablenames;

// the models whose loadfromdisk runs now, outermost first
growarray<model *> loadingstack;

model *makemd2(const char *name) { return new md2(name); }
model *makemd3(const char *name) { return new md3(name); }
model *makemd5(const char *name) { return new md5(name); }
model *makeobj(const char *name) { return new obj(name); }
model *(*const formatmakers[])(const char *) = { makemd2, makemd3, makemd5, makeobj };

bool beingloaded(const char *name)
{
    for(int i = 0; i < loadingstack.count; i++)
        if(!strcmp(loadingstack[i]->namestring(), name)) return true;
    return false;
}

model *loadformats(const char *name)
{
    for(model *(*make)(const char *) : formatmakers)
    {
        model *m = make(name);
        model *outer = modelbeingloaded;
        modelbeingloaded = m;
        loadingstack.append(m);
        bool ok = m->loadfromdisk();
        loadingstack.pop();
        // a nested load (an attachment named by a configuration) gives the outer model back its commands
        modelbeingloaded = outer;
        if(ok) return m;
        delete m;
    }
    return nullptr;
}
} // namespace

model *findloadedmodel(const char *name)
{
    model **m = name ? modelcache().find(name) : nullptr;
    return m ? *m : nullptr;
}

void addloadedmodel(model *m) { modelcache().store(m->namestring(), m); }

// a name that climbs out of the model folder (a ".." step or an absolute path), as a map's
// configuration from a server could ask for
static bool safemodelname(const char *name)
{
    if(name[0] == '/' || name[0] == '\\') return false;
    for(const char *p = name; *p; p++)
        if(p[0] == '.' && p[1] == '.' && (p == name || p[-1] == '/' || p[-1] == '\\') && (!p[2] || p[2] == '/' || p[2] == '\\'))
            return false;
    return true;
}

model *acquiremodel(const char *name, int mapmodelindex, bool showprogress)
{
    mapmodelentry *row = mapmodelat(mapmodelindex);
    if(!name)
    {
        if(!row) return nullptr;
        if(row->loaded) return row->loaded;
        name = row->name;
    }
    model *m = findloadedmodel(name);
    if(!m)
    {
        if(unloadable().find(name)) return nullptr;
        // the configuration scripts may change the table the name lives in
        fixedstring own(name);
        name = own;
        if(beingloaded(name))
        {
            consolemsg(linekinderror, "model %s refers to itself while it loads", name);
            return nullptr;
        }
        if(!safemodelname(name))
        {
            consolemsg(linekinderror, "refusing model name %s: it leaves the model folder", name);
            return nullptr;
        }
        if(showprogress)
        {
            fixedstring text;
            fixedformat(text, "packages/models/%s", name);
            drawprogress(0, text);
        }
        m = loadformats(name);
        if(!m)
        {
            char *copy = duplicatetext(name);
            unloadablenames.append(copy);
            unloadable().store(copy, 1);
            if(!showprogress) consolemsg(linekindwarning, "could not load model %s", name);
            return nullptr;
        }
        modelcache().store(m->namestring(), m);
        row = mapmodelat(mapmodelindex);
    }
    if(row && !row->loaded) row->loaded = m;
    return m;
}

void forgetunloadablemodels()
{
    unloadable().clear();
    unloadablenames.deletearrays();
    unloadablenames.release();
}

bool unloadmodel(const char *name)
{
    model *m = findloadedmodel(name);
    if(!m) return false;
    // an open batch may still list the model's instances
    modelhook.flushbatch();
    forgetmapmodel(m);
    modelcache().remove(name);
    m->releasegldata();
    delete m;
    forgetunloadablemodels();
    return true;
}

void freeallmodels()
{
    growarray<model *> all;
    modelcache().walk([&](const char *, model *&m) { all.append(m); });
    modelcache().clear();
    for(int i = 0; i < mapmodeltable.count; i++) mapmodeltable[i].loaded = nullptr;
    for(int i = 0; i < all.count; i++) delete all[i];
    forgetunloadablemodels();
}

void resetmodelgl()
{
    modelcache().walk([](const char *, model *&m) { m->releasegldata(); });
}

void fitbboxtomodel(dynbody *d, const char *name)
{
    model *m = acquiremodel(name, -1, false);
    if(!m) return;
    fvec3 centre, radius;
    m->boundingbox(centre, radius);
    if(m->collideradius)
    {
        centre.x = centre.y = 0;
        radius.x = radius.y = m->collideradius;
    }
    if(m->collideheight) { centre.z = radius.z = m->collideheight * 0.5f; }
    if(d->bodyrole == bodymovable && !m->ellipsecollide)
    {
        d->shape = shapebox;
        turnboundsbyyaw(centre, radius, int(d->yaw));
    }
    d->boxhalfx = fabsf(centre.x) + radius.x;
    d->boxhalfy = fabsf(centre.y) + radius.y;
    d->radius = d->boxhalfx > d->boxhalfy ? d->boxhalfx : d->boxhalfy;
    if(d->shape != shapeellipse) d->boxhalfx = d->boxhalfy = d->radius;
    d->eyelevel = (centre.z - radius.z) + 2 * radius.z * m->eyeheightfraction;
    d->headroom = 2 * radius.z * (1 - m->eyeheightfraction);
}

model *raisetomodeltop(fvec3 &pos, const char *name)
{
    model *m = acquiremodel(name, -1, false);
    if(!m) return nullptr;
    fvec3 centre, radius;
    m->boundingbox(centre, radius);
    pos.z += centre.z + radius.z;
    return m;
}
