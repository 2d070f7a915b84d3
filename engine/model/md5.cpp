// The md5 model: its load from "md5.cfg" or the default files, and the md5 part commands
// (md5load, md5tag, md5link, md5animpart) and animation loading (md5anim).
#include "engine/model/md5.h"
#include "engine/model/modelconfig.h"
#include "engine/model/modelhooks.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "common/files.h"
#include "common/fixedstring.h"
#include <algorithm>
#include <cstring>

// Builds an md5 model in two stages. First the commands of its script, or the default files when
// the script yields no part, append parts with their mesh groups; then loadfromdisk prepares each
// part's skeleton and replaces its group by a scaled one. The commands find their model through
// loadingmd5, and most act on its last part, so md5load has to come before the tags, masks and
// animations of that part.
animmodel::meshgroup *md5::loadmeshgroupfile(const char *path, const char *extra)
{
    skelmeshgroup *g = new skelmeshgroup;
    // The skeleton is joined first because the mesh reader writes its bones into g->skel. An empty
    // name counts as none.
    attachskeleton(g, extra && extra[0] ? extra : nullptr);
    g->name = duplicatetext(path);
    if(loadmd5mesh(g, path)) return g;
    delete g;
    return nullptr;
}

void md5::widenforattachment(int frame, fvec3 &, fvec3 &radius, tagattachment &a) { widenbyattachment(frame, radius, a); }

bool md5::setupdefaultparts()
{
    skelpart *p = new skelpart(this, parts.count);
    // Appended before the mesh is read: the reader puts the shader textures on the last part of
    // the loading model.
    parts.append(p);
    p->pitchscale = p->pitchoffset = p->pitchmin = p->pitchmax = 0;
    const char *base = name;
    // The files are named after the last folder: "a/b" gives packages/models/a/b/b.md5mesh.
    for(const char *c = name; *c; c++)
        if(*c == '/' || *c == '\\') base = c + 1;
    fixedstring path;
    fixedformat(path, "packages/models/%s/%s.md5mesh", name, base);
    cleanpath(path);
    p->meshes = findmeshgroup(this, path, nullptr);
    if(!p->meshes) return false;
    startbuildingmask(p);
    texrecord *fallback = modelhook.fallbacktexture();
    p->initskins(fallback, fallback);
    fixedformat(path, "packages/models/%s/%s.md5anim", name, base);
    cleanpath(path);
    // The result is ignored, so a model without this animation file still loads.
    loadmd5anim((skelmeshgroup *)p->meshes, path);
    return true;
}

bool md5::loadfromdisk()
{
    if(loaded) return true;
    fixedstring script;
    fixedformat(script, "packages/models/%s/md5.cfg", name);
    bool persist = aliaspersist;
    // The outer model is kept and put back, so one md5 load may run inside another.
    animmodel *outer = loadingmd5;
    aliaspersist = false;
    loadingmd5 = this;
    bool ran = runscriptfile(script);
    aliaspersist = persist;
    bool ok = true;
    // This runs while loadingmd5 is still set, as the mesh reader needs it for textures. A script
    // that made parts gets no defaults, and one part without meshes fails the model.
    if(!ran || !parts.count) ok = setupdefaultparts();
    else
        for(part *p : parts)
            if(!p->meshes) ok = false;
    loadingmd5 = outer;
    finishbuildingmask();
    if(!ok) return false;
    for(int i = 0; i < parts.count; i++)
    {
        skelmeshgroup *g = (skelmeshgroup *)parts[i]->meshes;
        skeleton *s = g->skel;
        clearposecache(s);
        // Several groups can use one skeleton, so the GL data of all its users is released, not
        // just this part's.
        for(skelmeshgroup *u : s->users) u->releasegroupgl();
        // byte-sized bone indices cannot address more interpolated bones
        if(!prepareskeleton(s))
        {
            consoleinfo("md5: %s: more than %d bones to compute", name, (int)maxblendedbones);
            return false;
        }
        // Only the first part takes the model's translation, with y mirrored like the file's
        // positions. A modelscale of 2 scales by 0.5.
        fvec3 t = i ? fvec3() : fvec3(modeltranslate.x, -modeltranslate.y, modeltranslate.z);
        parts[i]->meshes = scaledmeshgroup(g, modelscale * 0.25f, t);
    }
    loaded = true;
    return true;
}

// ---- commands ----

namespace
{
animmodel::part *lastmd5part()
{
    if(!loadingmd5 || !loadingmd5->parts.count)
    {
        consoleinfo("not loading an md5");
        return nullptr;
    }
    return loadingmd5->parts.last();
}

skeleton *partskeleton(animmodel::part *p) { return p && p->meshes ? ((skelmodel::skelmeshgroup *)p->meshes)->skel : nullptr; }

void md5load(char *file, char *skelname)
{
    animmodel *m = loadingmd5;
    if(!m)
    {
        consoleinfo("not loading an md5");
        return;
    }
    fixedstring path;
    fixedformat(path, "packages/models/%s/%s", m->name, file);
    cleanpath(path);
    skelmodel::skelpart *p = new skelmodel::skelpart(m, m->parts.count);
    m->parts.append(p);
    // md5 parts follow the pitch only after an md5pitch command
    p->pitchscale = p->pitchoffset = p->pitchmin = p->pitchmax = 0;
    p->meshes = findmeshgroup(m, path, skelname[0] ? skelname : nullptr);
    if(!p->meshes)
    {
        consoleinfo("could not load %s", path.text);
        // The part stays in the list without meshes, which later makes loadfromdisk fail.
        return;
    }
    startbuildingmask(p);
    texrecord *fallback = modelhook.fallbacktexture();
    p->initskins(fallback, fallback);
}

void md5tag(char *bone, char *tag)
{
    animmodel::part *p = lastmd5part();
    if(!p) return;
    skeleton *s = partskeleton(p);
    int b = s ? findbone(s, bone) : -1;
    if(b < 0)
    {
        consoleinfo("could not find bone %s for tag %s", bone, tag);
        return;
    }
    // A tag name already on the skeleton keeps its first bone, and the command ends silently.
    for(const skeltag &t : s->tags)
        if(!strcmp(t.name, tag)) return;
    s->tags.append(skeltag{ duplicatetext(tag), b });
}

void md5link(int *parent, int *child, char *tag)
{
    animmodel *m = loadingmd5;
    if(!m)
    {
        consoleinfo("not loading an md5");
        return;
    }
    linkmodelparts(m, *parent, *child, tag);
}

void md5animpart(char *list)
{
    animmodel::part *p = lastmd5part();
    if(!p) return;
    skeleton *s = partskeleton(p);
    growarray<char *> words;
    splitlistwords(list, words);
    growarray<uint16_t> entries;
    bool found = true;
    for(char *w : words)
    {
        // A leading '!' excludes a bone and is stored as bit 15: bone 5 becomes 0x8005. Sorting
        // therefore puts the exclusions after all inclusions.
        bool exclude = w[0] == '!';
        int b = s ? findbone(s, w + (exclude ? 1 : 0)) : -1;
        if(b < 0)
        {
            consoleinfo("could not find bone %s for anim part mask [%s]", w, list);
            found = false;
            break;
        }
        entries.append(uint16_t(b | (exclude ? 0x8000 : 0)));
    }
    for(char *w : words) delete[] w;
    if(!found) return;
    std::sort(entries.items, entries.items + entries.count);
    if(!buildingmask || buildingmaskpart != p || p->animpartcount >= maxanimparts)
    {
        consoleinfo("too many animation parts");
        return;
    }
    // The new animation part takes the current count as its number, so the count rises only
    // afterwards.
    applyanimpartlist(s, entries, p->animpartcount);
    p->animpartcount++;
}

int md5regs[] = {
    registercommand("md5load", md5load, "ss"),
    registercommand("md5tag", md5tag, "ss"),
    registercommand("md5link", md5link, "iis"),
    registercommand("md5animpart", md5animpart, "s"),
};
} // namespace

const animrange *loadpartmd5anim(animmodel *m, const char *file)
{
    fixedstring path;
    fixedformat(path, "packages/models/%s/%s", m->name, file);
    cleanpath(path);
    // The model must already have a part here, since the last one is taken without a test.
    animmodel::part *p = m->parts.last();
    const animrange *r = p->meshes ? loadmd5anim((skelmodel::skelmeshgroup *)p->meshes, path) : nullptr;
    if(!r) consoleinfo("could not load md5anim file %s", path.text);
    return r;
}

bool setbonepitch(animmodel::part *p, const char *bone, float scale, float offset, float minimum, float maximum)
{
    skeleton *s = partskeleton(p);
    int b = s ? findbone(s, bone) : -1;
    if(b < 0) return false;
    // The values are stored in the skeleton, so every group that shares it gets them.
    skelbone &k = s->bones[b];
    k.pitchscale = scale;
    k.pitchoffset = offset;
    k.pitchmin = minimum;
    k.pitchmax = maximum;
    return true;
}
