// Bone poses and the pose cache, blend-set transforms, CPU skinning and the skinned vertex layouts:
// the arithmetic of skeletal drawing, without GL.
#include "engine/model/skelmodel.h"
#include "engine/model/modelconfig.h"
#include "engine/core/clocks.h"
#include <algorithm>
#include <cstring>

// The counter starts at 0 and is raised before it is returned, so the first version is 1 and never
// equals the default 0 of an entry that has not been computed.
int newskelversion()
{
    static int last = 0;
    return ++last;
}

// ---- capacity ----

int skinbonecapacity(int vpparams, bool matrices)
{
    // Ten parameters are held back, and a matrix takes three of the rest against two for a dual
    // quaternion. With 256 or more parameters 246 remain, enough for 82 matrices or 123 dual
    // quaternions; 10 or fewer give 0 rather than a negative capacity.
    int available = std::min(vpparams, 256) - 10;
    return available > 0 ? available / (matrices ? 3 : 2) : 0;
}

bool gpuskinningpossible(const skeleton *s, const skinlimits &lim)
{
    return lim.renderpath != 0 && gpuskel && s->numframes > 0 &&
           s->numblendedbones <= skinbonecapacity(lim.vpparams, matskel != 0);
}

// ---- the pose cache ----

// matrices blend element by element like dual quaternions
static fmatrix3x4 operator*(const fmatrix3x4 &m, float k)
{
    // The sum starts from a zero matrix because addscaledmatrix accumulates into its target.
    // Together with the operator below, this lets blendframes run the same expression on matrices
    // as on dual quaternions.
    fmatrix3x4 r = zeromatrix();
    addscaledmatrix(r, m, k);
    return r;
}
static fmatrix3x4 operator+(const fmatrix3x4 &a, const fmatrix3x4 &b)
{
    fmatrix3x4 r = a;
    addscaledmatrix(r, b, 1);
    return r;
}

// Equality here means that blendframes would give the same result, not that the fields are
// identical. The fraction t is ignored when both frames are the same, and the previous frames are
// ignored when both weights reach 1, because blendframes then skips them. Any input added to
// blendframes has to be compared here too, or stale poses will be reused.
static bool samepose(const partpose &k, const partpose &p)
{
    if(k.frame1 != p.frame1 || k.frame2 != p.frame2 || (k.frame1 != k.frame2 && k.t != p.t)) return false;
    if(k.weight >= 1 && p.weight >= 1) return true;
    return k.weight == p.weight && k.prevframe1 == p.prevframe1 && k.prevframe2 == p.prevframe2 &&
           (k.prevframe1 == k.prevframe2 || k.prevt == p.prevt);
}

bool posekeymatches(const posekey &k, const partpose *poses, int animparts, float pitch, const unsigned char *mask)
{
    for(int a = 0; a < animparts; a++)
        if(!samepose(k.poses[a], poses[a])) return false;
    // Masks are compared by address, which relies on equal masks being shared through
    // shareanimpartmask; a private copy with the same bytes would count as a different pose.
    return k.pitch == pitch && k.mask == mask;
}

namespace
{
// the pose's frame index kept inside the skeleton's frames
int clampframe(const skeleton *s, int f) { return f < 0 ? 0 : (f >= s->numframes ? s->numframes - 1 : f); }

// the inverse base poses (and their matrices, and the frames' matrices) for the current counts
void ensurederived(skeleton *s, bool matrices)
{
    // Arrays made for other counts are dropped before the null tests below, so those tests rebuild
    // them. A changed frame count also drops the inverse base poses, which are then remade with
    // the rest.
    if(s->invbones && s->derivedbones != s->numinterpbones) dropderivedarrays(s);
    if(s->framematrices && s->derivedframes != s->numframes) dropderivedarrays(s);
    if(!s->invbones)
    {
        s->invbones = new fdualquat[s->numinterpbones > 0 ? s->numinterpbones : 1];
        // Bones are walked in skeleton order but stored by interpindex, the order used by the pose
        // arrays, so that the final multiplication can pair them slot by slot.
        for(int j = 0; j < s->numbones; j++)
            if(s->bones[j].interpindex >= 0) s->invbones[s->bones[j].interpindex] = s->bones[j].base.inverse();
        s->derivedbones = s->numinterpbones;
    }
    // Dual-quaternion posing needs no more than the inverse base poses, so it avoids the memory
    // for a matrix per bone and frame.
    if(!matrices) return;
    if(!s->invmatrices)
    {
        s->invmatrices = new fmatrix3x4[s->numinterpbones > 0 ? s->numinterpbones : 1];
        for(int i = 0; i < s->numinterpbones; i++) s->invmatrices[i] = s->invbones[i].tomatrix();
    }
    if(!s->framematrices)
    {
        // The product is formed in size_t so that many frames times many bones cannot overflow an
        // int. The layout is that of framebones: frame times numbones plus bone.
        size_t n = size_t(s->numframes) * s->numbones;
        s->framematrices = new fmatrix3x4[n ? n : 1];
        for(size_t i = 0; i < n; i++) s->framematrices[i] = s->framebones[i].tomatrix();
        s->derivedframes = s->numframes;
    }
}

// the pitch angle of a bone, clamped to its range
float bonepitch(const skelbone &b, float pitch)
{
    float angle = pitch * b.pitchscale + b.pitchoffset;
    // Limits that are both 0 mean an unlimited bone. Otherwise a pitch of 30 with scale 0.5 and
    // offset 5 gives 20, which a maximum of 15 cuts to 15. The minimum is applied last and wins if
    // the two limits cross.
    if(b.pitchmin != 0 || b.pitchmax != 0)
    {
        angle = std::min(angle, b.pitchmax);
        if(angle < b.pitchmin) angle = b.pitchmin;
    }
    return angle;
}

// the four blend weights of a bone's pose: current frames, then the fading previous ones
template <class T, class F> T blendframes(const skeleton *s, const partpose &p, int bone, F frame, T zero)
{
    // The factors add up to 1. With weight 0.75, t 0.5 and prevt 0, the current frames get 0.375
    // each and the previous ones 0.25 and 0. The sum of dual quaternions is not of unit length, so
    // the caller normalises it later. The skeleton must have at least one frame, since clampframe
    // needs a valid frame to land on.
    float b = p.weight;
    T d = zero;
    auto add = [&](int f, float k) { d = d + frame(clampframe(s, f) * s->numbones + bone) * k; };
    add(p.frame1, (1 - p.t) * b);
    add(p.frame2, p.t * b);
    if(b < 1)
    {
        add(p.prevframe1, (1 - p.prevt) * (1 - b));
        add(p.prevframe2, p.prevt * (1 - b));
    }
    return d;
}

// Matrix counterpart of the dual-quaternion half of posebones; a change to the posing rules
// belongs in both. It writes to the entry's own array, which is allocated once and kept when the
// entry is reused for another pose.
void posebonesmatrix(skeleton *s, const partpose *poses, float pitch, const fvec3 &axis, int animparts, const unsigned char *mask,
                     poseentry &e)
{
    ensurederived(s, true);
    if(!e.bonematrices) e.bonematrices = new fmatrix3x4[s->numinterpbones > 0 ? s->numinterpbones : 1];
    fmatrix3x4 *out = e.bonematrices;
    // A bone reads its parent's finished slot in out, so this order relies on the interpolated
    // parent coming before its children in the bone array.
    for(int j = 0; j < s->numbones; j++)
    {
        const skelbone &b = s->bones[j];
        if(b.interpindex < 0) continue;
        // A mask value at or beyond the number of animation parts falls back to part 0, which
        // keeps the index within the poses supplied.
        int part = mask && mask[j] < animparts ? mask[j] : 0;
        fmatrix3x4 m = blendframes(
            s, poses[part], j, [&](size_t i) { return s->framematrices[i]; }, zeromatrix());
        if(b.pitchscale != 0)
        {
            fvec3 a = axis;
            if(b.interpparent >= 0)
            {
                const fmatrix3x4 &p = out[b.interpparent];
                // The axis is given in model space, but the rotation is applied inside the
                // parent's space, so the axis is multiplied by the transpose of the parent's
                // rotation, which is its inverse. If the parent is turned 90 degrees about z, the
                // model axis (0,1,0) becomes (1,0,0) here.
                a = fvec3(p.row[0][0] * axis.x + p.row[1][0] * axis.y + p.row[2][0] * axis.z,
                          p.row[0][1] * axis.x + p.row[1][1] * axis.y + p.row[2][1] * axis.z,
                          p.row[0][2] * axis.x + p.row[1][2] * axis.y + p.row[2][2] * axis.z);
            }
            // Multiplying from the left applies the pitch after the bone's own pose, so it swings
            // the bone's offset from its parent as well as its orientation.
            m = fmatrix3x4::rotation(bonepitch(b, pitch), a) * m;
        }
        out[b.interpindex] = b.interpparent >= 0 ? out[b.interpparent] * m : m;
    }
    // This has to be a separate pass: children above multiply by the parent's plain pose, and
    // would go wrong if the parent already contained its inverse base. Blending shortens the
    // rotation rows, so they are brought back to length 1 with the translation left alone. The
    // result carries bind-pose positions straight to posed ones.
    for(int i = 0; i < s->numinterpbones; i++)
    {
        for(int r = 0; r < 3; r++)
        {
            float *row = out[i].row[r], len = sqrtf(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
            if(len > 0)
                for(int k = 0; k < 3; k++) row[k] /= len;
        }
        out[i] = out[i] * s->invmatrices[i];
    }
}
} // namespace

// The returned index refers to posecache, and the entry counts as in use for the current gametime.
// Later calls at the same gametime will not overwrite it, so several poses can be held while a
// moment is being drawn.
int posebones(skeleton *s, const partpose *poses, float pitch, const fvec3 &axis, const skinlimits &lim)
{
    // The two flags are settled only while the cache is empty, because they decide which array an
    // entry carries. Changing them with entries present would leave matching entries without the
    // array that later code reads, so a new setting takes effect after clearposecache.
    if(!s->posecache.count)
    {
        s->usegpuskel = gpuskinningpossible(s, lim);
        s->usematskel = matskel != 0;
    }
    // The owner of the first pose must be a skelpart or null, as the cast is unchecked. Without an
    // owner there is one animation part and no mask.
    skelmodel::skelpart *owner = (skelmodel::skelpart *)poses[0].owner;
    int animparts = owner ? std::min(std::max(owner->animpartcount, 1), (int)maxanimparts) : 1;
    const unsigned char *mask = owner ? owner->partmask : nullptr;
    int chosen = -1;
    // The match is tested before the age, so an old entry with the right pose is kept without
    // computing. The search ends at the first entry not used at this gametime, and that one is
    // overwritten: if entry 2 is old, a match in entry 3 is not seen and the pose is computed
    // again into 2. The cache grows only when the whole list is in use now.
    for(int i = 0; i < s->posecache.count; i++)
    {
        poseentry &e = s->posecache[i];
        if(posekeymatches(e.key, poses, animparts, pitch, mask))
        {
            e.key.lastused = gametime;
            return i;
        }
        if(e.key.lastused < gametime)
        {
            chosen = i;
            break;
        }
    }
    if(chosen < 0)
    {
        s->posecache.add();
        chosen = s->posecache.count - 1;
    }
    poseentry &e = s->posecache[chosen];
    for(int a = 0; a < animparts; a++) e.key.poses[a] = poses[a];
    e.key.pitch = pitch;
    e.key.mask = mask;
    e.key.lastused = gametime;
    // The new version tells holders of copied or uploaded transforms that this slot changed, even
    // though its index stayed the same.
    e.version = newskelversion();
    if(s->usematskel)
    {
        posebonesmatrix(s, poses, pitch, axis, animparts, mask, e);
        return chosen;
    }
    ensurederived(s, false);
    if(!e.bonequats) e.bonequats = new fdualquat[s->numinterpbones > 0 ? s->numinterpbones : 1];
    fdualquat *out = e.bonequats;
    fdualquat zero(fquat(0, 0, 0, 0), fquat(0, 0, 0, 0));
    for(int j = 0; j < s->numbones; j++)
    {
        const skelbone &b = s->bones[j];
        if(b.interpindex < 0) continue;
        int part = mask && mask[j] < animparts ? mask[j] : 0;
        fdualquat d = blendframes(
            s, poses[part], j, [&](size_t i) { return s->framebones[i]; }, zero);
        if(b.pitchscale != 0)
        {
            fvec3 a = axis;
            if(b.interpparent >= 0)
            {
                fquat c = out[b.interpparent].real.conj();
                fvec3 v = c.vec();
                // This is the usual rotation of a vector by a unit quaternion, with the parent's
                // conjugate, so it brings the model-space axis into the parent's space just as the
                // transposed matrix does in posebonesmatrix.
                a = axis + v.cross(v.cross(axis) + axis * c.w) * 2;
            }
            // Degrees become radians and are halved, because a quaternion stores the sine and
            // cosine of half the angle: a pitch of 90 gives h of about 0.785 and a sine of about
            // 0.707.
            float h = bonepitch(b, pitch) * 0.017453292f * 0.5f, sh = sinf(h);
            d = fdualquat(fquat(a.x * sh, a.y * sh, a.z * sh, cosf(h)), fquat(0, 0, 0, 0)) * d;
        }
        out[b.interpindex] = b.interpparent >= 0 ? out[b.interpparent] * d : d;
    }
    // As with matrices, the inverse base is multiplied in after the whole hierarchy is done, since
    // children need the parent's plain pose. Normalising here removes the length error that
    // blending left and that passed from parent to child.
    for(int i = 0; i < s->numinterpbones; i++)
    {
        out[i].normalize();
        out[i] = out[i] * s->invbones[i];
    }
    // neighbours in a blend set on one side of the hemisphere, so that their sums do not cancel
    for(int j = 0; j < s->numbones; j++)
    {
        const skelbone &b = s->bones[j];
        if(b.blendgroup < 0 || b.interpindex < 0) continue;
        // A quaternion and its negative are the same rotation, so flipping changes no pose.
        // Without it, (0,0,0,1) and (0,0,0,-1) weighted 0.5 each would add up to nothing. The
        // partner is a lower bone, whose own sign is already settled at this point.
        if(out[b.interpindex].real.dot(out[b.blendgroup].real) < 0) out[b.interpindex] = -out[b.interpindex];
    }
    return chosen;
}

// ---- blend-set transforms and CPU skinning ----

void computesettransforms(skelmodel::skelmeshgroup *g, blendsetpose &bp, const poseentry &pe)
{
    skeleton *s = g->skel;
    // Set indices continue after the bones, so this base must agree with the starting number in
    // assignsetindices; subtracting it gives the slot in bp. The array is allocated once for the
    // present interpsetcount, so bp has to be emptied before that count grows.
    int base = s->usegpuskel ? s->numblendedbones : s->numinterpbones, n = g->interpsetcount > 0 ? g->interpsetcount : 1;
    if(s->usematskel && !bp.matrices) bp.matrices = new fmatrix3x4[n];
    if(!s->usematskel && !bp.quats) bp.quats = new fdualquat[n];
    // Sums are normalised where a vertex takes a single transform: in CPU skinning, and on the GPU
    // when the weight limit is 1. With a higher limit other vertices still carry several weights,
    // and the sums keep their length.
    bool normalise = !s->usegpuskel || g->gpuweights <= 1;
    bp.version = newskelversion();
    // Stopping at the first set without an index relies on blendsetcmp order: sets with more
    // weights come first, so those with their own transform form the front of the list.
    for(int i = 0; i < g->blendsets.count && g->blendsets[i].index >= 0; i++)
    {
        const blendset &b = g->blendsets[i];
        int at = b.index - base;
        if(at < 0 || at >= g->interpsetcount) continue;
        // Sets that get an index have at least two weights, so counting starts at 2. Weights 0.5,
        // 0.3, 0.2, 0 give 3.
        int used = 2 + (b.weights[2] != 0) + (b.weights[2] != 0 && b.weights[3] != 0);
        if(s->usematskel)
        {
            fmatrix3x4 m = zeromatrix();
            for(int k = 0; k < used; k++) addscaledmatrix(m, pe.bonematrices[b.interpbones[k]], b.weights[k]);
            bp.matrices[at] = m;
        }
        else
        {
            fdualquat d(fquat(0, 0, 0, 0), fquat(0, 0, 0, 0));
            for(int k = 0; k < used; k++) d = d + pe.bonequats[b.interpbones[k]] * b.weights[k];
            if(normalise) d.normalize();
            bp.quats[at] = d;
        }
    }
}

// Needs the placement and skinindex values that buildskelvertexlists stored. The flags must not
// ask for more than that layout holds, or normals and tangents would run into the next vertex.
void skinvertices(skelmodel::skelmeshgroup *g, unsigned char *dest, const poseentry &pe, const blendsetpose *bp, bool normals,
                  bool tangents)
{
    skeleton *s = g->skel;
    int size = g->vertexsize;
    for(int mi = 0; mi < g->meshes.count; mi++)
    {
        skelmodel::skelmesh *m = g->skelmeshat(mi);
        for(int j = 0; j < m->numverts; j++)
        {
            const skelvertex &v = m->verts[j];
            unsigned char *out = dest + size_t(m->voffset + j) * size;
            int si = v.skinindex;
            // Indices below numinterpbones name a bone and the rest a blend set. A null bp is
            // therefore acceptable only if no vertex has a set index.
            bool own = si < s->numinterpbones;
            fvec3 p, n, t;
            fvec3 tin = m->tangents ? m->tangents[j].tangent : fvec3();
            if(s->usematskel)
            {
                const fmatrix3x4 &T = own ? pe.bonematrices[si] : bp->matrices[si - s->numinterpbones];
                p = T.transform(v.pos);
                n = rotatebymatrix(T, v.norm);
                t = rotatebymatrix(T, tin);
            }
            else
            {
                const fdualquat &T = own ? pe.bonequats[si] : bp->quats[si - s->numinterpbones];
                p = T.transform(v.pos);
                n = T.transformnormal(v.norm);
                t = T.transformnormal(tin);
            }
            // Bytes 12 to 19 and 44 to 47 are skipped: they hold the texture coordinates and the
            // bitangent sign, which do not depend on the pose and come from writeskeltexcoords.
            memcpy(out, &p, 12);
            if(normals || tangents) memcpy(out + 20, &n, 12);
            // a mesh without tangent data gets zero tangents
            if(tangents) memcpy(out + 32, &t, 12);
        }
    }
}

// ---- layouts ----

int skellayoutsize(bool animated, bool gpu, bool normals, bool tangents)
{
    // GPU vertices have room for a normal whatever the flag says: 12 bytes of position, 8 of
    // texture coordinates, 12 of normal, 4 weights and 4 bone indices make 40, and tangent with
    // sign adds 16. The 48-byte layout likewise includes the normal.
    if(animated && gpu) return tangents ? 56 : 40;
    return tangents ? 48 : (normals ? 32 : 20);
}

void assignsetindices(skelmodel::skelmeshgroup *g, int capacity)
{
    skeleton *s = g->skel;
    g->interpsetcount = 0;
    for(blendset &b : g->blendsets) b.index = -1;
    if(s->numframes <= 0)
    {
        g->gpuweights = 0;
        return;
    }
    int next;
    if(!s->usegpuskel)
    {
        // CPU skinning applies one transform per vertex, so a set with a second weight needs a
        // combined transform of its own, while a single-weight set uses its bone directly.
        g->gpuweights = 1;
        next = s->numinterpbones;
        for(blendset &b : g->blendsets)
            if(b.weights[1] != 0)
            {
                b.index = next++;
                g->interpsetcount++;
            }
        return;
    }
    g->gpuweights = 4;
    int spare = capacity - s->numblendedbones;
    // The limit drops one step at a time while all sets with that many weights fit in the spare
    // capacity. With capacity 82, 60 blended bones and 10, 8 and 6 sets of four, three and two
    // weights, spare goes 22, 12, 4. The six two-weight sets no longer fit, so the limit is 2 and
    // the 18 larger sets get indices 60 to 77.
    if(spare >= g->blendcounts[3])
    {
        g->gpuweights = 3;
        spare -= g->blendcounts[3];
    }
    if(g->gpuweights == 3 && spare >= g->blendcounts[2])
    {
        g->gpuweights = 2;
        spare -= g->blendcounts[2];
    }
    if(g->gpuweights == 2 && spare >= g->blendcounts[1]) g->gpuweights = 1;
    next = s->numblendedbones;
    for(blendset &b : g->blendsets)
        if(b.count() > g->gpuweights)
        {
            b.index = next++;
            g->interpsetcount++;
        }
}

void writeskeltexcoords(skelmodel::skelmeshgroup *g, unsigned char *dest)
{
    for(int mi = 0; mi < g->meshes.count; mi++)
    {
        skelmodel::skelmesh *m = g->skelmeshat(mi);
        for(int j = 0; j < m->numverts; j++)
        {
            unsigned char *out = dest + size_t(m->voffset + j) * g->vertexsize;
            memcpy(out + 12, &m->verts[j].u, 4);
            memcpy(out + 16, &m->verts[j].v, 4);
            if(g->vertexsize == 48)
            {
                float sign = m->tangents ? m->tangents[j].bitangentsign : 1.0f;
                memcpy(out + 44, &sign, 4);
            }
        }
    }
}

// For an animated skeleton assignsetindices must have run, as the set indices are read here. The
// vertex list must arrive empty because numbering starts at 0. After a false return the lists and
// placement fields are partly filled and not usable.
bool buildskelvertexlists(skelmodel::skelmeshgroup *g, bool normals, bool tangents, growarray<unsigned char> &verts,
                          growarray<uint16_t> &indices)
{
    skeleton *s = g->skel;
    bool animated = s->numframes > 0, gpu = animated && s->usegpuskel;
    g->vertexcount = 0;
    g->builtnormals = normals;
    g->builttangents = tangents;
    g->vertexsize = skellayoutsize(animated, gpu, normals, tangents);
    int size = g->vertexsize;
    if(animated && !gpu)
    {
        for(int mi = 0; mi < g->meshes.count; mi++)
        {
            skelmodel::skelmesh *m = g->skelmeshat(mi);
            for(int j = 0; j < m->numverts; j++)
            {
                const blendset &b = g->blendsets[m->verts[j].blend];
                // A single-weight set has no index of its own, so the vertex takes its bone's
                // slot; other sets take their combined transform. skinvertices tells the two apart
                // by comparing with numinterpbones.
                m->verts[j].skinindex = b.weights[1] != 0 ? b.index : b.interpbones[0];
            }
            // Checked before the indices are narrowed to 16 bits: with at most 65535 vertices the
            // highest index is 65534.
            if(g->vertexcount + m->numverts > maxskelvertices) return false;
            m->voffset = g->vertexcount;
            m->eoffset = indices.count;
            for(int t = 0; t < m->numtris; t++)
                for(int k = 0; k < 3; k++) indices.append(uint16_t(m->tris[t].vert[k] + m->voffset));
            m->minvert = uint16_t(m->voffset);
            m->maxvert = uint16_t(m->numverts ? m->voffset + m->numverts - 1 : m->voffset);
            m->elen = indices.count - m->eoffset;
            g->vertexcount += m->numverts;
        }
        verts.extend(g->vertexcount * size);
        // Positions, normals and tangents stay zero until skinvertices fills them for a pose.
        // Vertices keep mesh order and are not merged, because both writers address them as
        // voffset plus j.
        memset(verts.items, 0, verts.count);
        writeskeltexcoords(g, verts.items);
        return true;
    }
    // Vertex parameters per transform, the same division as in skinbonecapacity. Bone bytes hold
    // parameter offsets, so the capacity keeps them in range: the last of 82 matrices has index 81
    // and offset 243.
    int m3 = s->usematskel ? 3 : 2;
    unsigned char vertex[56];
    // identical corners of an unanimated skeleton are merged: byte-equal vertices found through a
    // hash of their bytes, each chain holding every built vertex of its bucket
    enum
    {
        bucketbits = 12
    };
    int heads[1 << bucketbits];
    memset(heads, -1, sizeof(heads));
    // Runs parallel to the built vertices: next[e] is the previous vertex in the same bucket as e,
    // and -1 ends the chain.
    growarray<int> next;
    for(int mi = 0; mi < g->meshes.count; mi++)
    {
        skelmodel::skelmesh *m = g->skelmeshat(mi);
        m->voffset = g->vertexcount;
        m->eoffset = indices.count;
        int lowest = 65535;
        for(int t = 0; t < m->numtris; t++)
            for(int k = 0; k < 3; k++)
            {
                const skelvertex &v = m->verts[m->tris[t].vert[k]];
                // Clearing the whole vertex gives a mesh without tangent data zeros instead of the
                // previous corner's values, which would also upset the byte comparison.
                memset(vertex, 0, sizeof(vertex));
                memcpy(vertex, &v.pos, 12);
                memcpy(vertex + 12, &v.u, 4);
                memcpy(vertex + 16, &v.v, 4);
                if(size > 20) memcpy(vertex + 20, &v.norm, 12);
                const meshtangent *tan = m->tangents ? &m->tangents[m->tris[t].vert[k]] : nullptr;
                if(gpu)
                {
                    const blendset &b = g->blendsets[v.blend];
                    if(b.index >= 0)
                    {
                        // The set's weights are already summed in its transform, so the vertex
                        // refers to that one transform at full weight.
                        vertex[32] = 255;
                        vertex[36] = uint8_t(b.index * m3);
                    }
                    else
                        for(int w = 0; w < 4; w++)
                        {
                            vertex[32 + w] = uint8_t(b.weights[w] * 255);
                            vertex[36 + w] = uint8_t(b.interpbones[w] * m3);
                        }
                    if(size == 56 && tan)
                    {
                        memcpy(vertex + 40, &tan->tangent, 12);
                        memcpy(vertex + 52, &tan->bitangentsign, 4);
                    }
                }
                else if(size == 48 && tan)
                {
                    memcpy(vertex + 32, &tan->tangent, 12);
                    memcpy(vertex + 44, &tan->bitangentsign, 4);
                }
                int found = -1;
                uint32_t bucket = 0;
                // Corners of an animated skeleton skip the search, so each gets a vertex of its
                // own.
                if(!animated)
                {
                    uint32_t h = 2166136261u;
                    for(int i = 0; i < size; i++) h = (h ^ vertex[i]) * 16777619u;
                    // The high half of the hash is folded into the low half before 12 bits are
                    // kept, giving a bucket from 0 to 4095.
                    bucket = (h ^ (h >> 16)) & ((1u << bucketbits) - 1);
                    for(int e = heads[bucket]; e >= 0; e = next[e])
                        if(!memcmp(verts.items + size_t(e) * size, vertex, size))
                        {
                            found = e;
                            break;
                        }
                }
                if(found < 0)
                {
                    if(g->vertexcount >= maxskelvertices) return false;
                    verts.appendrange(vertex, size);
                    found = g->vertexcount++;
                    if(!animated)
                    {
                        next.append(heads[bucket]);
                        heads[bucket] = found;
                    }
                }
                indices.append(uint16_t(found));
                lowest = std::min(lowest, found);
            }
        m->elen = indices.count - m->eoffset;
        // Merging can point a corner at a vertex of an earlier mesh, so the range may start before
        // voffset. A mesh starting at 100 that reuses vertex 40 and adds 20 gets 40 to 119.
        // Without triangles, lowest stays 65535 and voffset is taken; the maximum below then
        // cannot fall under minvert.
        m->minvert = uint16_t(std::min(lowest, m->voffset));
        m->maxvert = uint16_t(std::max(int(m->minvert), g->vertexcount - 1));
    }
    return true;
}

void skeltagmatrix(skelmodel::skelmeshgroup *g, int tag, const poseentry *pe, float out[16])
{
    skeleton *s = g->skel;
    fmatrix3x4 m;
    if(s && s->tags.inrange(tag) && s->tags[tag].bone >= 0 && s->tags[tag].bone < s->numbones)
    {
        const skelbone &b = s->bones[s->tags[tag].bone];
        m = b.base.tomatrix();
        if(pe && b.interpindex >= 0 && b.interpindex < s->numinterpbones)
        {
            fmatrix3x4 T = s->usematskel ? pe->bonematrices[b.interpindex] : pe->bonequats[b.interpindex].tomatrix();
            // The pose transform already contains the inverse base, so multiplying it by the base
            // cancels that and leaves the bone's posed place in model space. A bone that is not
            // interpolated keeps its bind pose.
            m = T * m;
        }
    }
    matrixtogl(m, out);
}
