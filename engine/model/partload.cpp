// The shared load of script-assembled models and the commands that add parts and normal maps.
#include "engine/model/partload.h"
#include "engine/model/md3.h"
#include "engine/model/obj.h"
#include "engine/model/md5.h"
#include "engine/model/modelconfig.h"
#include "engine/model/modelhooks.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "common/files.h"
#include "common/fixedstring.h"

// Builds a model's parts by running its script while a per-format pointer names the model being
// loaded, then scales the groups of its parts. The script's commands get the model from that
// pointer through their partformat, so they are refused when no load is running. Part loading
// appends a part and bump mapping changes the last one, so the script must load a part before it
// names that part's normal maps. A model whose script makes no part falls back on its default
// parts.
bool loadscriptedparts(animmodel *m, animmodel *&loading, const char *script)
{
    if(m->loaded) return true;
    bool persist = aliaspersist;
    // The outer model is kept and put back after the script, so a load started inside another load
    // returns to the right model.
    animmodel *outer = loading;
    aliaspersist = false;
    loading = m;
    fixedstring cfg;
    fixedformat(cfg, "packages/models/%s/%s", m->name, script);
    bool ran = runscriptfile(cfg);
    loading = outer;
    aliaspersist = persist;
    if(ran && m->parts.count)
    {
        // The load command leaves its part in the list even when the file fails, and this check
        // turns that into a failed load.
        for(int i = 0; i < m->parts.count; i++)
            if(!m->parts[i]->meshes) return false;
    }
    else if(!m->parts.count && !m->setupdefaultparts()) return false;
    for(int i = 0; i < m->parts.count; i++)
    {
        // Only part 0 gets the model's translation, with y negated; later parts get a zero offset.
        // A modelscale of 2 scales each group by 0.5.
        fvec3 t = i ? fvec3() : fvec3(m->modeltranslate.x, -m->modeltranslate.y, m->modeltranslate.z);
        m->parts[i]->meshes = scaledmeshgroup(m->parts[i]->meshes, m->modelscale * 0.25f, t);
    }
    m->loaded = true;
    return true;
}

bool setupdefaultfilepart(animmodel *m, const char *file)
{
    animmodel::part *p = new animmodel::part(m, m->parts.count);
    m->parts.append(p);
    fixedstring parent(parentfolder(m->name)), path, other;
    fixedformat(path, "packages/models/%s/%s", m->name, file);
    cleanpath(path);
    p->meshes = findmeshgroup(m, path, nullptr);
    if(!p->meshes)
    {
        fixedformat(other, "packages/models/%s/%s", parent.text, file);
        cleanpath(other);
        p->meshes = findmeshgroup(m, other, nullptr);
        if(!p->meshes) return false;
    }
    texrecord *skin, *masks;
    loadmodelskin(m->name, parent, skin, masks);
    p->initskins(skin, masks);
    // A missing skin is reported but does not fail the part, since the mesh group was found.
    if(skin == modelhook.fallbacktexture()) consoleinfo("could not load model skin for %s", path.text);
    return true;
}

namespace
{
struct partformat
{
    animmodel **loading;
    const char *refusal;
};
partformat md3parts = { &loadingmd3, "not loading an md3" };
partformat objparts = { &loadingobj, "not loading an obj" };
partformat md5parts = { &loadingmd5, "not loading an md5" };

void loadpartcmd(partformat *f, char *file)
{
    animmodel *m = *f->loading;
    if(!m)
    {
        consoleinfo("%s", f->refusal);
        return;
    }
    fixedstring path;
    fixedformat(path, "packages/models/%s/%s", m->name, file);
    cleanpath(path);
    animmodel::part *p = new animmodel::part(m, m->parts.count);
    m->parts.append(p);
    // only the first part follows the instance's pitch unless the script says otherwise
    if(p->index) p->pitchscale = p->pitchoffset = p->pitchmin = p->pitchmax = 0;
    // A null group stays on the appended part, where loadscriptedparts finds it after the script
    // ends.
    p->meshes = findmeshgroup(m, path, nullptr);
    if(!p->meshes)
    {
        consoleinfo("could not load %s", path.text);
        return;
    }
    texrecord *fallback = modelhook.fallbacktexture();
    p->initskins(fallback, fallback);
}

void bumpmapcmd(partformat *f, char *meshname, char *normalfile, char *diffusefile)
{
    animmodel *m = *f->loading;
    fixedstring folder;
    fixedformat(folder, "packages/models/%s", m ? m->name : "");
    // loaded even when the command is then refused
    texrecord *normalmap = modelhook.texture(joinpath(folder, normalfile, "<noff>"), 0, true, false);
    // An empty diffuse name gives null, which also clears a bumpdiffuse set by an earlier command.
    texrecord *diffuse = diffusefile[0] ? modelhook.texture(joinpath(folder, diffusefile, "<noff>"), 0, true, false) : nullptr;
    if(!m || !m->parts.count)
    {
        consoleinfo("%s", f->refusal);
        return;
    }
    animmodel::part *p = m->parts.last();
    if(!p->meshes) return;
    growarray<animmodel::mesh *> &meshes = p->meshes->meshes;
    bool all = !strcmp(meshname, "*");
    // Meshes and skins are matched by index, so the loop stops at the shorter list. An unnamed
    // mesh is matched by "*" alone.
    for(int i = 0; i < meshes.count && i < p->skins.count; i++)
    {
        if(!all && !(meshes[i]->name && !strcmp(meshes[i]->name, meshname))) continue;
        p->skins[i].bumpdiffuse = diffuse;
        p->skins[i].normalmap = normalmap;
        if(m->formatcode() == 3)
        {
            skelmodel::skelmesh *sm = (skelmodel::skelmesh *)meshes[i];
            if(!sm->tangents) sm->buildtangents();
            continue;
        }
        vertmodel::vertmesh *vm = (vertmodel::vertmesh *)meshes[i];
        if(!vm->tangents) vm->buildtangents();
    }
}

// Static initialisation registers the commands. Each context holds the address of a loading
// pointer, not its value, so a command sees the model current when it runs.
int partloadregs[] = {
    registercontextcommand("md3load", loadpartcmd, "s", &md3parts),
    registercontextcommand("objload", loadpartcmd, "s", &objparts),
    registercontextcommand("md3bumpmap", bumpmapcmd, "sss", &md3parts),
    registercontextcommand("objbumpmap", bumpmapcmd, "sss", &objparts),
    registercontextcommand("md5bumpmap", bumpmapcmd, "sss", &md5parts),
};
} // namespace
