// Parts, meshes and mesh groups of animated models: the mesh-group cache and its scaled copies,
// frame bounds, the collision tree and the skin setters.
#include "engine/model/animmodel.h"
#include "engine/model/animation.h"
#include "engine/model/modelhooks.h"
#include "common/fixedstring.h"
#include "common/keyedtable.h"

// ---- parts ----

animmodel::part::~part()
{
    // Each table is an array of animnumbers lists, or null when the animation part got no variant.
    // The mesh group is left alone, since meshgroupcache keeps it.
    for(growarray<animvariant> *&t : anims)
    {
        delete[] t;
        t = nullptr;
    }
}

void animmodel::part::releasepartgl()
{
    if(meshes) meshes->releasegroupgl();
}

void animmodel::part::fallbackanim(animselection &out, int, uint32_t, dynbody *)
{
    out.firstframe = 0;
    out.framecount = 1;
}

// A number or animation part out of range is dropped without a message. The table is made on the
// first variant, so a null one tells computepartposes to use fallbackanim.
void animmodel::part::addanimvariant(int animpart, int number, const animvariant &v)
{
    if(animpart < 0 || animpart >= maxanimparts || number < 0 || number >= animnumbers) return;
    if(!anims[animpart]) anims[animpart] = new growarray<animvariant>[animnumbers];
    anims[animpart][number].append(v);
}

void animmodel::part::initskins(texrecord *texture, texrecord *masks)
{
    int n = meshes ? meshes->meshes.count : 0;
    // Skin i belongs to mesh i. Only missing skins are added, so a second call leaves earlier
    // settings as they are.
    while(skins.count < n)
    {
        modelskin &s = skins.add();
        s.owner = this;
        s.texture = texture;
        s.masks = masks;
    }
}

// ---- meshes and groups ----

animmodel::mesh::~mesh() { delete[] name; }

animmodel::mesh *animmodel::mesh::clonemesh()
{
    mesh *m = newemptymesh();
    if(name) m->name = duplicatetext(name);
    m->noclip = noclip;
    return m;
}

animmodel::meshgroup::~meshgroup()
{
    delete[] name;
    for(int i = meshes.count - 1; i >= 0; i--) delete meshes[i];
    // next holds the scaled copies, so deleting the head frees the whole chain.
    delete next;
}

// usecount and next are not copied: scaledmeshgroup relies on a copy being unused and last in its
// chain.
animmodel::meshgroup *animmodel::meshgroup::clonegroup()
{
    meshgroup *g = newemptygroup();
    g->name = duplicatetext(name ? name : "");
    for(int i = 0; i < meshes.count; i++)
    {
        mesh *m = meshes[i]->clonemesh();
        m->group = g;
        g->meshes.append(m);
    }
    g->scale = scale;
    g->translate = translate;
    return g;
}

namespace
{
// path to group; made once and kept to the end with every group in it
keyedtable<animmodel::meshgroup *> &meshgroupcache()
{
    static keyedtable<animmodel::meshgroup *> *cache = new keyedtable<animmodel::meshgroup *>(1024);
    return *cache;
}
} // namespace

animmodel::meshgroup *findmeshgroup(animmodel *m, const char *path, const char *extra)
{
    // The path alone is the key, so extra counts only on the first load. A failed load is not
    // remembered and will be tried again.
    if(animmodel::meshgroup **g = meshgroupcache().find(path)) return *g;
    animmodel::meshgroup *g = m->loadmeshgroupfile(path, extra);
    if(!g) return nullptr;
    // Stored under the group's own name, so the loader must name the group by its path for a later
    // call to find it.
    meshgroupcache().store(g->name, g);
    return g;
}

// Walks the chain for a group with exactly this scale and translate. Failing that, it rescales the
// last group if its usecount is 0, or else appends a clone, which the next turn of the loop
// rescales. A group in use is not rescaled here, as other parts may hold it.
animmodel::meshgroup *scaledmeshgroup(animmodel::meshgroup *g, float scale, const fvec3 &translate)
{
    for(;;)
    {
        if(g->scale == scale && g->translate == translate)
        {
            g->usecount++;
            return g;
        }
        if(!g->next && !g->usecount)
        {
            // Both values are relative to the group's present state and must be worked out before
            // scale and translate are overwritten. Going from scale 2 to 4 and translate.x 1 to 3
            // gives offset.x 4 and factor 2.
            fvec3 offset = (translate - g->translate) * g->scale;
            float factor = scale / g->scale;
            for(int i = 0; i < g->meshes.count; i++) g->meshes[i]->rescalemesh(offset, factor);
            g->rescaletags(offset, factor);
            g->scale = scale;
            g->translate = translate;
            g->usecount++;
            return g;
        }
        if(!g->next) g->next = g->clonegroup();
        g = g->next;
    }
}

// ---- the model ----

animmodel::animmodel(const char *name_) : name(duplicatetext(name_ ? name_ : "")) {}

animmodel::~animmodel()
{
    delete[] name;
    for(int i = parts.count - 1; i >= 0; i--) delete parts[i];
    parts.release();
}

fmatrix3x4 animmodel::baserotation() const
{
    fmatrix3x4 m;
    if(pitchoffset) m = fmatrix3x4::rotation(pitchoffset, fvec3(0, -1, 0));
    if(yawoffset) m = fmatrix3x4::rotation(yawoffset, fvec3(0, 0, 1)) * m;
    return m;
}

// Follows the links recursively, carrying each tag's matrix down, so the links must not form a
// loop; partreaches can tell.
void gatherpartbounds(animmodel::part *p, int frame, fvec3 &bbmin, fvec3 &bbmax, const fmatrix3x4 &m)
{
    animmodel::meshgroup *g = p->meshes;
    if(!g) return;
    for(int i = 0; i < g->meshes.count; i++) g->meshes[i]->meshbounds(frame, bbmin, bbmax, m);
    for(int i = 0; i < p->links.count; i++)
    {
        fmatrix3x4 l = m;
        g->composetagmatrix(frame, p->links[i].tag, m, l);
        gatherpartbounds(p->links[i].sub, frame, bbmin, bbmax, l);
    }
}

void animmodel::framebounds(int frame, fvec3 &centre, fvec3 &radius)
{
    if(!parts.count) return;
    // The box starts inside out so that the first vertex sets both ends; if it is still inside out
    // afterwards, there was no vertex.
    fvec3 bbmin(1e16f, 1e16f, 1e16f), bbmax(-1e16f, -1e16f, -1e16f);
    gatherpartbounds(parts[0], frame, bbmin, bbmax, baserotation());
    // a model without vertices keeps an empty box at its origin
    if(bbmin.x > bbmax.x) bbmin = bbmax = fvec3();
    radius = (bbmax - bbmin) * 0.5f;
    centre = bbmin + radius;
}

void gatherparttris(animmodel::part *p, int frame, collisionlists &out, const fmatrix3x4 &m)
{
    animmodel::meshgroup *g = p->meshes;
    if(!g) return;
    for(int i = 0; i < g->meshes.count; i++)
        g->meshes[i]->collecttris(frame, i < p->skins.count ? p->skins[i].texture : nullptr, out, m);
    for(int i = 0; i < p->links.count; i++)
    {
        fmatrix3x4 l = m;
        g->composetagmatrix(frame, p->links[i].tag, m, l);
        gatherparttris(p->links[i].sub, frame, out, l);
    }
}

bihtree *animmodel::collisiontree()
{
    // Built once from frame 0 and kept, so parts, links or textures changed later do not show in
    // it.
    if(tree) return tree;
    collisionlists tris;
    if(parts.count) gatherparttris(parts[0], 0, tris, baserotation());
    tree = new bihtree;
    buildbihtree(*tree, tris.lists[0], tris.lists[1]);
    return tree;
}

// Only x and y grow, by twice the attachment's largest half-size: half-sizes 3, 5 and 8 add 16 to
// each. Its centre is ignored.
void widenbyattachment(int frame, fvec3 &radius, tagattachment &a)
{
    if(!a.attached) return;
    fvec3 c, r;
    if(frame == 0) a.attached->boundingbox(c, r);
    else a.attached->framebounds(frame, c, r);
    float m = r.x > r.y ? r.x : r.y;
    if(r.z > m) m = r.z;
    radius.x += 2 * m;
    radius.y += 2 * m;
}

// True when p is sub or lies in the tree under it, so that linking sub below p would close a loop
// and the recursive walks would not end.
bool partreaches(animmodel::part *sub, animmodel::part *p)
{
    if(sub == p) return true;
    for(int i = 0; i < sub->links.count; i++)
        if(partreaches(sub->links[i].sub, p)) return true;
    return false;
}

void animmodel::drawposed(int animcode, float speed, int basetime, const fvec3 &pos, float yaw, float pitch, dynbody *d,
                          tagattachment *attachments, const fvec3 &lightcolour, const fvec3 &lightdir)
{
    modelhook.drawanimmodel(this, animcode, speed, basetime, pos, yaw, pitch, d, attachments, lightcolour, lightdir);
}
void animmodel::beginbatchdraw() { modelhook.beginbatch(); }
void animmodel::endbatchdraw() { modelhook.endbatch(); }

void animmodel::releasegldata()
{
    for(int i = 0; i < parts.count; i++) parts[i]->releasepartgl();
}

// ---- skin setters ----

void animmodel::assignshader(shaderrecord *s)
{
    forallskins([&](modelskin &k) { k.shader = s; });
}
void animmodel::assignspecular(float v)
{
    forallskins([&](modelskin &k) { k.specular = v; });
}
void animmodel::assignambient(float v)
{
    forallskins([&](modelskin &k) { k.ambient = v; });
}
void animmodel::assignglow(float v)
{
    forallskins([&](modelskin &k) { k.glow = v; });
}
void animmodel::assignglare(float specular, float glow)
{
    forallskins(
        [&](modelskin &k)
        {
            k.specglare = specular;
            k.glowglare = glow;
        });
}
void animmodel::assignalphatest(float v)
{
    forallskins([&](modelskin &k) { k.alphatest = v; });
}
void animmodel::assignalphablend(bool v)
{
    forallskins([&](modelskin &k) { k.alphablend = v; });
}
void animmodel::assigntranslucency(float v)
{
    forallskins([&](modelskin &k) { k.translucency = v; });
}
void animmodel::assignfullbright(float v)
{
    forallskins([&](modelskin &k) { k.fullbright = v; });
}

void animmodel::assignenvmap(float minimum, float maximum, texrecord *cubemap)
{
    forallskins(
        [&](modelskin &k)
        {
            // A maximum of 0 leaves the range as it was, and a null cubemap keeps the earlier one,
            // so the two can be set in separate calls.
            if(maximum)
            {
                k.envmapmin = minimum;
                k.envmapmax = maximum;
            }
            if(cubemap) k.envmap = cubemap;
        });
}
