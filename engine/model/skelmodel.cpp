// Skeletons, skeletal meshes and groups: the table of named skeletons, bones and tags, preparation
// of the frames, animation-part masks, copies and rescaling of groups.
#include "engine/model/skelmodel.h"
#include "engine/model/modelhooks.h"
#include "engine/render/texrecord.h"
#include "common/fixedstring.h"
#include "common/keyedtable.h"
#include <algorithm>
#include <cstring>

// Keeps skeletons, which groups own alone or share by name, and readies their bones and frames for
// posing. A group attaches to a skeleton first; prepareskeleton then numbers the bones that must
// be computed, using the blend sets of every attached group, and folds the frames to match, so it
// has to run again when sets, pitch bones or tags change. Animation-part masks are built one at a
// time through the globals here and end in a shared list. Rescaling splits the work: vertices are
// scaled in the meshes, while an animated model's offset is applied to the skeleton's roots.
animmodel *loadingmd5 = nullptr;
animpartmask *buildingmask = nullptr;
skelmodel::skelpart *buildingmaskpart = nullptr;

// Elements are assigned one by one, so pointers inside them still point to the source's data;
// clonegroup replaces the bone names for that reason. An empty or null source gives null.
template <class T> static T *copyof(const T *src, int n)
{
    if(!src || n <= 0) return nullptr;
    T *dst = new T[n];
    for(int i = 0; i < n; i++) dst[i] = src[i];
    return dst;
}

// ---- parts ----

skelmodel::skelpart::~skelpart()
{
    // A mask still being built belongs to the globals and is freed here. Finished masks are in the
    // shared list and stay.
    if(buildingmask)
    {
        delete[] buildingmask->bones;
        delete buildingmask;
        buildingmask = nullptr;
        buildingmaskpart = nullptr;
    }
}

int skelmodel::linkkind(model *other)
{
    if(!other || other->formatcode() != formatcode()) return 0;
    animmodel *o = (animmodel *)other;
    if(!parts.count || !o->parts.count || !parts[0]->meshes || !o->parts[0]->meshes) return 0;
    skeleton *a = ((skelmeshgroup *)parts[0]->meshes)->skel, *b = ((skelmeshgroup *)o->parts[0]->meshes)->skel;
    // The result is 2 when the first parts of both models use the very same skeleton object, which
    // happens when they attach by the same name; equal bones in separate skeletons give 0.
    return a && a == b ? 2 : 0;
}

// ---- blend sets ----

int blendsetcmp(const blendset &a, const blendset &b)
{
    for(int k = 0; k < 4; k++)
    {
        if(a.weights[k] == 0) return b.weights[k] != 0 ? 1 : 0;
        if(b.weights[k] == 0) return -1;
    }
    return 0;
}

// ---- meshes ----

skelmodel::skelmesh::~skelmesh()
{
    delete[] verts;
    delete[] tangents;
    delete[] tris;
}

// The vertex, tangent and triangle arrays are copied, so the clone can be rescaled without
// touching the source. Its group pointer is set by clonegroup.
animmodel::mesh *skelmodel::skelmesh::clonemesh()
{
    skelmesh *m = (skelmesh *)mesh::clonemesh();
    m->numverts = numverts;
    m->verts = copyof(verts, numverts);
    m->tangents = copyof(tangents, numverts);
    m->numtris = numtris;
    m->tris = copyof(tris, numtris);
    m->maxweights = maxweights;
    return m;
}

void skelmodel::skelmesh::rescalemesh(const fvec3 &offset, float scale)
{
    skeleton *s = group ? ((skelmeshgroup *)group)->skel : nullptr;
    bool animated = s && s->numframes > 0;
    // The offset of an animated mesh is left out because rescaletags moves the root bones by it;
    // adding it here too would shift the model twice.
    for(int i = 0; i < numverts; i++) verts[i].pos = animated ? verts[i].pos * scale : (verts[i].pos + offset) * scale;
}

// Grows the box passed in rather than starting a new one, so the caller sets its first values.
// Positions are those stored in the mesh, whatever the frame.
void skelmodel::skelmesh::meshbounds(int, fvec3 &bbmin, fvec3 &bbmax, const fmatrix3x4 &m)
{
    for(int i = 0; i < numverts; i++)
    {
        fvec3 p = m.transform(verts[i].pos);
        for(int k = 0; k < 3; k++)
        {
            if(p[k] < bbmin[k]) bbmin[k] = p[k];
            if(p[k] > bbmax[k]) bbmax[k] = p[k];
        }
    }
}

void skelmodel::skelmesh::collecttris(int, texrecord *skin, collisionlists &out, const fmatrix3x4 &m)
{
    addcollisiontriangles(out, noclip, tris, numtris, verts, verts, skin, m);
}

void skelmodel::skelmesh::buildtangents()
{
    delete[] tangents;
    tangents = new meshtangent[numverts > 0 ? numverts : 1];
    computetangents(numverts, tris, numtris, &verts->pos, &verts->norm, sizeof(skelvertex), (const meshtexcoord *)&verts->u,
                    sizeof(skelvertex), tangents);
}

// ---- skeletons ----

namespace
{
keyedtable<skeleton *> &skeletontable()
{
    // The table is made on first use and is not destroyed at exit, so it does not depend on the
    // order of static construction and destruction.
    static keyedtable<skeleton *> *table = new keyedtable<skeleton *>(1024);
    return *table;
}
} // namespace

skeleton *findnamedskeleton(const char *name)
{
    skeleton **s = skeletontable().find(name);
    return s ? *s : nullptr;
}

void attachskeleton(skelmodel::skelmeshgroup *g, const char *name)
{
    if(!name || !name[0])
    {
        // An unnamed skeleton belongs to this group alone. Its sharedcount is not raised, which
        // tells the group's destructor to free it.
        g->skel = new skeleton;
        g->skel->users.append(g);
        return;
    }
    skeleton *s = findnamedskeleton(name);
    if(!s)
    {
        s = new skeleton;
        s->name = duplicatetext(name);
        skeletontable().store(s->name, s);
    }
    g->skel = s;
    s->users.append(g);
    // The count is not lowered when a group goes, so a named skeleton stays in the table for later
    // models.
    s->sharedcount++;
}

void clearposecache(skeleton *s)
{
    for(poseentry &e : s->posecache)
    {
        delete[] e.bonequats;
        delete[] e.bonematrices;
    }
    s->posecache.clear();
}

// These arrays follow from the bones and frames, so prepareskeleton and rescaletags drop them
// after a change rather than leave old values in use.
void dropderivedarrays(skeleton *s)
{
    delete[] s->invbones;
    delete[] s->invmatrices;
    delete[] s->framematrices;
    s->invbones = nullptr;
    s->invmatrices = s->framematrices = nullptr;
    s->derivedbones = s->derivedframes = 0;
}

// Frees what the skeleton points to but not the skeleton itself, which the caller deletes.
void destroyskeleton(skeleton *s)
{
    delete[] s->name;
    for(int i = 0; i < s->numbones; i++) delete[] s->bones[i].name;
    delete[] s->bones;
    delete[] s->rawframes;
    delete[] s->framebones;
    dropderivedarrays(s);
    clearposecache(s);
    for(skeltag &t : s->tags) delete[] t.name;
    for(animrange &r : s->ranges) delete[] r.name;
    s->tags.release();
    s->ranges.release();
    s->users.release();
    s->posecache.release();
}

int findbone(const skeleton *s, const char *name)
{
    for(int i = 0; i < s->numbones; i++)
        if(s->bones[i].name && !strcmp(s->bones[i].name, name)) return i;
    return -1;
}

void linkbones(skeleton *s)
{
    // Cleared in a pass of its own, because the next loop adds children to parents of any index.
    for(int i = 0; i < s->numbones; i++) s->bones[i].firstchild = -1;
    for(int i = 0; i < s->numbones; i++)
    {
        skelbone &b = s->bones[i];
        if(b.parent < 0)
        {
            b.nextsibling = -1;
            continue;
        }
        // Each bone goes to the front of its parent's list, so siblings run from high index to
        // low: with bones 1 and 2 under bone 0, the first child is 2 and its sibling is 1.
        b.nextsibling = s->bones[b.parent].firstchild;
        s->bones[b.parent].firstchild = i;
    }
}

// Grows both frame arrays together and keeps the frames already read. Their size is frames times
// bones, so numbones must be settled before the first call. numframes is left to the caller.
void reserveframes(skeleton *s, int n)
{
    if(n <= s->framecapacity) return;
    size_t old = size_t(s->numframes) * s->numbones, size = size_t(n) * s->numbones;
    fdualquat *raw = new fdualquat[size ? size : 1], *prepared = new fdualquat[size ? size : 1];
    for(size_t i = 0; i < old; i++)
    {
        raw[i] = s->rawframes[i];
        prepared[i] = s->framebones[i];
    }
    delete[] s->rawframes;
    delete[] s->framebones;
    s->rawframes = raw;
    s->framebones = prepared;
    s->framecapacity = n;
}

// Gives computed bones dense indices in a fixed order: weighted bones first, then pitch bones with
// their parents, then tagged bones. The first numblendedbones entries are the ones uploaded for
// skinning, so this order must hold. False means that there are more bones than maxblendedbones.
bool prepareskeleton(skeleton *s)
{
    for(int i = 0; i < s->numbones; i++)
    {
        s->bones[i].blendgroup = i;
        s->bones[i].interpindex = -1;
    }
    int next = 0;
    auto give = [&](int bone)
    {
        if(s->bones[bone].interpindex < 0) s->bones[bone].interpindex = next++;
    };
    for(skelmodel::skelmeshgroup *g : s->users)
        for(blendset &b : g->blendsets)
        {
            // m becomes the lowest bone index in the set, and each weighted bone of the set keeps
            // the lowest such m over all sets as its blendgroup.
            int m = b.bones[0];
            for(int k = 1; k < 4; k++)
                if(b.weights[k] != 0 && b.bones[k] < m) m = b.bones[k];
            for(int k = 0; k < 4; k++)
            {
                if(b.weights[k] == 0 || b.bones[k] >= s->numbones) continue;
                skelbone &bone = s->bones[b.bones[k]];
                give(b.bones[k]);
                b.interpbones[k] = uint8_t(bone.interpindex);
                bone.blendgroup = std::min(bone.blendgroup, m);
            }
        }
    s->numblendedbones = next;
    for(int i = 0; i < s->numbones; i++)
    {
        int g = s->bones[i].blendgroup;
        // From a bone index, blendgroup turns into a computed index. If bone 5 is blended with
        // bone 2, bone 5 gets the computed index of bone 2, while bone 2, lowest in its group,
        // gets -1.
        s->bones[i].blendgroup = g < i ? s->bones[g].interpindex : -1;
    }
    for(int i = 0; i < s->numbones; i++)
        if(s->bones[i].pitchscale != 0)
        {
            give(i);
            if(s->bones[i].parent >= 0) give(s->bones[i].parent);
        }
    for(skeltag &t : s->tags)
        if(t.bone >= 0 && t.bone < s->numbones) give(t.bone);
    s->numinterpbones = next;
    for(int i = 0; i < s->numbones; i++)
    {
        skelbone &b = s->bones[i];
        b.interpparent = -1;
        if(b.interpindex < 0) continue;
        // Bones that are not computed are skipped, so the parent here is the nearest computed
        // ancestor, or -1 when there is none.
        for(int p = b.parent; p >= 0; p = s->bones[p].parent)
            if(s->bones[p].interpindex >= 0)
            {
                b.interpparent = s->bones[p].interpindex;
                break;
            }
    }
    // every frame is folded again from the frames as read: the computed bones may have changed since
    // (another model sharing the skeleton added weights, pitch bones or tags)
    for(int f = 0; f < s->numframes; f++)
        for(int j = 0; j < s->numbones; j++)
        {
            const skelbone &b = s->bones[j];
            fdualquat d = s->rawframes[f * s->numbones + j];
            if(b.interpindex >= 0 && b.parent >= 0 && s->bones[b.parent].interpindex < 0)
            {
                // Transforms of skipped ancestors are multiplied in from the left. If bone 1
                // between bones 0 and 2 is not computed, the prepared bone 2 is raw 1 times raw 2,
                // relative to bone 0.
                for(int p = b.parent; p >= 0 && s->bones[p].interpindex < 0; p = s->bones[p].parent)
                    d = s->rawframes[f * s->numbones + p] * d;
                d.normalize();
            }
            const fdualquat &first = f ? s->framebones[j] : s->rawframes[j];
            // A dual quaternion and its negative are the same transform. Matching the sign of the
            // first frame keeps blends between frames on the short way round.
            if(d.real.dot(first.real) < 0) d = -d;
            s->framebones[f * s->numbones + j] = d;
        }
    dropderivedarrays(s);
    return s->numblendedbones <= maxblendedbones && s->numinterpbones <= maxblendedbones;
}

// Relies on the child lists made by linkbones. A later call overwrites an earlier one, so an inner
// subtree can be given another value.
void fillbonesubtree(const skeleton *s, unsigned char *mask, int bone, unsigned char value)
{
    mask[bone] = value;
    for(int c = s->bones[bone].firstchild; c >= 0; c = s->bones[c].nextsibling) fillbonesubtree(s, mask, c, value);
}

// Takes over the mask. When an equal one exists the new one is freed and the old bytes are
// returned, so the caller must not use m afterwards. Equal masks therefore share one pointer.
const unsigned char *shareanimpartmask(animpartmask *m)
{
    static animpartmask *shared = nullptr;
    for(animpartmask *o = shared; o; o = o->next)
        if(o->numbones == m->numbones && !memcmp(o->bones, m->bones, m->numbones))
        {
            delete[] m->bones;
            delete m;
            return o->bones;
        }
    m->next = shared;
    shared = m;
    return m->bones;
}

void finishbuildingmask()
{
    if(!buildingmask) return;
    const unsigned char *bytes = shareanimpartmask(buildingmask);
    if(buildingmaskpart) buildingmaskpart->partmask = bytes;
    buildingmask = nullptr;
    buildingmaskpart = nullptr;
}

void startbuildingmask(skelmodel::skelpart *p)
{
    // A mask left open is finished for its own part before the new one replaces it.
    finishbuildingmask();
    skelmodel::skelmeshgroup *g = (skelmodel::skelmeshgroup *)p->meshes;
    int n = g && g->skel ? g->skel->numbones : 0;
    buildingmask = new animpartmask;
    buildingmask->numbones = n;
    buildingmask->bones = new unsigned char[n > 0 ? n : 1];
    memset(buildingmask->bones, 0, n > 0 ? n : 1);
    buildingmaskpart = p;
}

void applyanimpartlist(const skeleton *s, const growarray<uint16_t> &list, int animpart)
{
    if(!buildingmask || !list.count) return;
    int n = std::min(s->numbones, buildingmask->numbones);
    unsigned char *scratch = new unsigned char[n > 0 ? n : 1];
    // The high bit of an entry excludes a subtree. A list that starts with an exclusion begins
    // with every bone selected: 0x8005 alone means all bones but 5 and those below it. The list 2,
    // 0x8005 selects the subtree of 2 without that of 5.
    memset(scratch, list[0] & 0x8000 ? 1 : 0, n > 0 ? n : 1);
    for(uint16_t e : list)
    {
        int bone = e & 0x7FFF;
        if(bone < n) fillbonesubtree(s, scratch, bone, e & 0x8000 ? 0 : 1);
    }
    for(int i = 0; i < n; i++)
        if(scratch[i]) buildingmask->bones[i] = (unsigned char)animpart;
    delete[] scratch;
}

// ---- groups ----

skelmodel::skelmeshgroup::~skelmeshgroup()
{
    if(skel)
    {
        if(skel->sharedcount)
        {
            // Walking backwards keeps the remaining indices valid while entries are removed.
            for(int i = skel->users.count - 1; i >= 0; i--)
                if(skel->users[i] == this) skel->users.remove(i);
        }
        else
        {
            destroyskeleton(skel);
            delete skel;
        }
        skel = nullptr;
    }
    releasegroupgl();
}

int skelmodel::skelmeshgroup::tagindex(const char *tag)
{
    if(!skel) return -1;
    for(int i = 0; i < skel->tags.count; i++)
        if(!strcmp(skel->tags[i].name, tag)) return i;
    return -1;
}

void skelmodel::skelmeshgroup::composetagmatrix(int, int tag, const fmatrix3x4 &in, fmatrix3x4 &out)
{
    if(!skel || !skel->tags.inrange(tag))
    {
        out = in;
        return;
    }
    int bone = skel->tags[tag].bone;
    // The tag is placed by its bone's base transform, whatever the frame; a tag without a valid
    // bone leaves the matrix as it came in.
    out = bone >= 0 && bone < skel->numbones ? in * skel->bones[bone].base.tomatrix() : in;
}

int skelmodel::skelmeshgroup::framecount() { return skel && skel->numframes > 0 ? skel->numframes : 1; }

animmodel::meshgroup *skelmodel::skelmeshgroup::clonegroup()
{
    skelmeshgroup *g = (skelmeshgroup *)meshgroup::clonegroup();
    skeleton *s = skel;
    // A clone of a shared group joins the same skeleton. A private skeleton is copied in full,
    // because each group frees its own.
    if(s && s->sharedcount)
    {
        g->skel = s;
        s->users.append(g);
        s->sharedcount++;
    }
    else if(s)
    {
        skeleton *c = g->skel = new skeleton;
        c->users.append(g);
        c->numbones = s->numbones;
        c->bones = copyof(s->bones, s->numbones);
        for(int i = 0; i < c->numbones; i++)
            if(s->bones[i].name) c->bones[i].name = duplicatetext(s->bones[i].name);
        c->numinterpbones = s->numinterpbones;
        c->numblendedbones = s->numblendedbones;
        c->numframes = s->numframes;
        // The copied arrays hold exactly numframes frames, so the source's larger capacity must
        // not be carried over.
        c->framecapacity = s->numframes;
        c->rawframes = copyof(s->rawframes, s->numframes * s->numbones);
        c->framebones = copyof(s->framebones, s->numframes * s->numbones);
        for(const animrange &r : s->ranges) c->ranges.append(animrange{ duplicatetext(r.name), r.firstframe, r.framecount });
        for(const skeltag &t : s->tags) c->tags.append(skeltag{ duplicatetext(t.name), t.bone });
    }
    // Meshes reach their skeleton through this pointer, as rescalemesh does, so it must name the
    // clone.
    for(int i = 0; i < g->meshes.count; i++) g->meshes[i]->group = g;
    g->blendsets = blendsets;
    memcpy(g->blendcounts, blendcounts, sizeof(blendcounts));
    return g;
}

void skelmodel::skelmeshgroup::rescaletags(const fvec3 &offset, float scale)
{
    if(!skel) return;
    skeleton *s = skel;
    dropderivedarrays(s);
    // a shared skeleton is moved and scaled once, by its first group
    if(s->sharedcount > 1 && s->users.count && s->users[0] != this) return;
    for(int i = 0; i < s->numbones; i++)
    {
        fdualquat &b = s->bones[i].base;
        if(s->bones[i].parent < 0) b.translate(offset);
        // The dual part carries the translation, so scaling it scales the distance and leaves the
        // rotation alone. The offset goes in first, which matches (pos + offset) * scale in the
        // meshes.
        b.dual = b.dual * scale;
    }
    for(int f = 0; f < s->numframes; f++)
        for(int j = 0; j < s->numbones; j++)
        {
            const skelbone &b = s->bones[j];
            // the frames as read move at their roots, so that a later preparation folds them alike
            fdualquat &raw = s->rawframes[f * s->numbones + j];
            if(b.parent < 0) raw.translate(offset);
            raw.dual = raw.dual * scale;
            if(b.interpindex < 0) continue;
            fdualquat &d = s->framebones[f * s->numbones + j];
            // A prepared frame is relative to its nearest computed ancestor, so the offset goes to
            // bones without one, even if they have a parent in the skeleton.
            if(b.interpparent < 0) d.translate(offset);
            d.dual = d.dual * scale;
        }
}

// Returns the group to its unbuilt state: vertexsize 0 tells the drawing code that no layout
// exists, and fresh slots have no owner, so poses are skinned again. The GL binding records are
// not touched here; callers that draw clear them.
void skelmodel::skelmeshgroup::releasegroupgl()
{
    // Room for one vertex buffer per pose slot and the element buffer, so the names can be deleted
    // in one call.
    unsigned names[skelcacheslots + 1];
    int n = 0;
    for(blendsetpose &b : blendsetposes)
    {
        delete[] b.quats;
        delete[] b.matrices;
        b = blendsetpose();
    }
    for(posebuffer &p : posebuffers)
    {
        if(p.buffer) names[n++] = p.buffer;
        delete[] p.verts;
        p = posebuffer();
    }
    if(elementbuffer) names[n++] = elementbuffer;
    if(n) modelhook.deletebuffers(n, names);
    elementbuffer = 0;
    delete[] clientindices;
    delete[] sharedvertices;
    clientindices = nullptr;
    sharedvertices = nullptr;
    vertexcount = vertexsize = 0;
    builtnormals = builttangents = false;
}
