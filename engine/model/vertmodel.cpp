// Key-frame meshes and groups: tags, rescaling, bounds, collision triangles and deep copies.
#include "engine/model/vertmodel.h"
#include "engine/model/vertbuffers.h"
#include "engine/model/modelhooks.h"
#include "engine/render/texrecord.h"
#include "common/fixedstring.h"
#include <cmath>
#include <cstring>

// ---- meshes ----

vertmodel::vertmesh::~vertmesh()
{
    // Manages the memory and geometry of key-frame meshes, whose positions, normals and tangents
    // are stored frame after frame while triangles and texture coordinates are shared by all
    // frames. A mesh takes its frame count from its group, so it must be attached, with numframes
    // set, before it is cloned, rescaled, measured or given tangents. Tangents are derived from
    // positions, normals, texture coordinates and triangles, which must be filled in first. Groups
    // own their tags and the buffers built for drawing, and can drop the latter without touching
    // the source data.
    delete[] verts;
    delete[] tcverts;
    delete[] tangents;
    delete[] tris;
}

// A mesh without a group counts as having no frames, so the per-frame loops and range checks treat
// it as empty.
int vertmodel::vertmesh::frames() const { return group ? ((vertmeshgroup *)group)->numframes : 0; }

template <class T> static T *copyarray(const T *src, int n)
{
    if(!src || n <= 0) return nullptr;
    T *dst = new T[n];
    // A byte copy is enough because the element types used here are plain numbers; tags own their
    // names and are copied separately in clonegroup.
    memcpy((void *)dst, (const void *)src, sizeof(T) * n);
    return dst;
}

animmodel::mesh *vertmodel::vertmesh::clonemesh()
{
    vertmesh *m = (vertmesh *)mesh::clonemesh();
    // The count comes from this mesh, so the copy's own group pointer doesn't matter here.
    int f = frames();
    m->numverts = numverts;
    m->verts = copyarray(verts, numverts * f);
    m->tcverts = copyarray(tcverts, numverts);
    m->tangents = copyarray(tangents, numverts * f);
    m->numtris = numtris;
    m->tris = copyarray(tris, numtris);
    return m;
}

void vertmodel::vertmesh::rescalemesh(const fvec3 &offset, float scale)
{
    int n = numverts * frames();
    // The offset is added before scaling: position 2 with offset 1 and scale 3 becomes 9. Normals
    // are left as they are.
    for(int i = 0; i < n; i++) verts[i].pos = (verts[i].pos + offset) * scale;
}

void vertmodel::vertmesh::meshbounds(int frame, fvec3 &bbmin, fvec3 &bbmax, const fmatrix3x4 &m)
{
    if(frame < 0 || frame >= frames()) return;
    const framevertex *fv = verts + frame * numverts;
    for(int i = 0; i < numverts; i++)
    {
        fvec3 p = m.transform(fv[i].pos);
        for(int k = 0; k < 3; k++)
        {
            // The box only grows, so the caller must start it off, and several meshes can be
            // gathered into one box.
            if(p[k] < bbmin[k]) bbmin[k] = p[k];
            if(p[k] > bbmax[k]) bbmax[k] = p[k];
        }
    }
}

void vertmodel::vertmesh::collecttris(int frame, texrecord *skin, collisionlists &out, const fmatrix3x4 &m)
{
    if(frame < 0 || frame >= frames()) return;
    addcollisiontriangles(out, noclip, tris, numtris, verts + frame * numverts, tcverts, skin, m);
}

bool vertmodel::vertmesh::indicesvalid() const
{
    for(int i = 0; i < numtris; i++)
        for(int k = 0; k < 3; k++)
            if(tris[i].vert[k] >= numverts) return false;
    return true;
}

// a unit vector perpendicular to n (any unit vector when n is zero)
static fvec3 perpendicularto(const fvec3 &n)
{
    // The axis least aligned with n leaves the longest remainder once the part along n is removed.
    // For n (0, 0, 1), x and y tie and the x axis is taken.
    fvec3 axis = fabsf(n.x) <= fabsf(n.y) && fabsf(n.x) <= fabsf(n.z)
                     ? fvec3(1, 0, 0)
                     : (fabsf(n.y) <= fabsf(n.z) ? fvec3(0, 1, 0) : fvec3(0, 0, 1));
    fvec3 p = axis - n * axis.dot(n);
    float len = p.magnitude();
    return len > 1e-6f ? p / len : fvec3(1, 0, 0);
}

void computetangents(int numverts, const meshtriangle *tris, int numtris, const fvec3 *pos, const fvec3 *norm, int stride,
                     const meshtexcoord *tc, int tcstride, meshtangent *out)
{
    auto at = [](const void *base, int stride, int i) { return (const char *)base + size_t(i) * stride; };
    auto P = [&](int i) { return *(const fvec3 *)at(pos, stride, i); };
    auto T = [&](int i) { return *(const meshtexcoord *)at(tc, tcstride, i); };
    // One allocation holds both sums, tangents in the first half and bitangents in the second.
    fvec3 *sums = new fvec3[numverts > 0 ? 2 * numverts : 1];
    fvec3 *tsum = sums, *bsum = sums + numverts;
    for(int i = 0; i < numtris; i++)
    {
        const uint16_t *c = tris[i].vert;
        fvec3 e1 = P(c[1]) - P(c[0]), e2 = P(c[2]) - P(c[0]);
        meshtexcoord t0 = T(c[0]), t1 = T(c[1]), t2 = T(c[2]);
        float du1 = t1.u - t0.u, dv1 = t1.v - t0.v, du2 = t2.u - t0.u, dv2 = t2.v - t0.v;
        float r = du1 * dv2 - dv1 * du2;
        // Triangles with no area in texture space keep r at 0 and so add nothing, instead of
        // dividing by zero.
        if(r != 0) r = 1 / r;
        // Edges (1, 0, 0) and (0, 1, 0) with texture steps (1, 0) and (0, 1) give r 1, t (1, 0, 0)
        // and b (0, 1, 0).
        fvec3 t = (e1 * dv2 - e2 * dv1) * r, b = (e2 * du1 - e1 * du2) * r;
        for(int k = 0; k < 3; k++)
        {
            tsum[c[k]] += t;
            bsum[c[k]] += b;
        }
    }
    for(int i = 0; i < numverts; i++)
    {
        fvec3 n = *(const fvec3 *)at(norm, stride, i);
        float nlen = n.magnitude();
        n = nlen > 1e-6f ? n / nlen : fvec3();
        // Removing the part along the normal makes the tangent lie in the surface.
        fvec3 t = tsum[i] - n * n.dot(tsum[i]);
        float len = t.magnitude();
        // no gradient, or one along the normal: any direction in the surface will do
        bool usable = len > 0 && len > 1e-5f * tsum[i].magnitude() && std::isfinite(len);
        out[i].tangent = usable ? t / len : perpendicularto(n);
        // Negative means mirrored mapping. With normal (0, 0, 1), the example triangle gives +1;
        // flipping its u turns t to (-1, 0, 0) and the sign to -1.
        out[i].bitangentsign = n.cross(tsum[i]).dot(bsum[i]) < 0 ? -1.0f : 1.0f;
    }
    delete[] sums;
}

void vertmodel::vertmesh::buildtangents()
{
    int f = frames();
    // Earlier tangents are freed first, so this can be called again after the geometry changes.
    delete[] tangents;
    tangents = new meshtangent[numverts * f > 0 ? numverts * f : 1];
    for(int frame = 0; frame < f; frame++)
    {
        const framevertex *fv = verts + frame * numverts;
        computetangents(numverts, tris, numtris, &fv->pos, &fv->norm, sizeof(framevertex), tcverts, sizeof(meshtexcoord),
                        tangents + frame * numverts);
    }
}

// ---- groups ----

vertmodel::vertmeshgroup::~vertmeshgroup()
{
    releasegroupgl();
    // Only the first numtags entries are visited, as names belong to frame 0.
    if(tags)
        for(int i = numtags - 1; i >= 0; i--) delete[] tags[i].name;
    delete[] tags;
}

void vertmodel::vertmeshgroup::releasegroupgl()
{
    // Room for every slot's buffer and the index buffer, so all go in one delete call.
    unsigned names[vertbufferslotcount + 1];
    int n = 0;
    if(indexbuffer) names[n++] = indexbuffer;
    for(vertbufferslot &s : slots)
    {
        if(s.buffer) names[n++] = s.buffer;
        delete[] s.verts;
        // Resetting the slot also clears its pose and lastused, so it no longer counts as in use
        // and a second release finds nothing to free.
        s = vertbufferslot();
    }
    if(n) modelhook.deletebuffers(n, names);
    indexbuffer = 0;
    delete[] clientverts;
    delete[] clientindices;
    clientverts = nullptr;
    clientindices = nullptr;
    vertsize = bufferedverts = 0;
    builtnormals = builttangents = false;
}

int vertmodel::vertmeshgroup::tagindex(const char *tag)
{
    if(!tags || !tag) return -1;
    for(int i = 0; i < numtags; i++)
        if(tags[i].name && !strcmp(tags[i].name, tag)) return i;
    return -1;
}

void vertmodel::vertmeshgroup::composetagmatrix(int frame, int tag, const fmatrix3x4 &in, fmatrix3x4 &out)
{
    // A bad tag or frame leaves out unchanged, so the caller's value stands.
    if(!tags || tag < 0 || tag >= numtags || frame < 0 || frame >= numframes) return;
    out = in * tags[frame * numtags + tag].transform;
}

animmodel::meshgroup *vertmodel::vertmeshgroup::clonegroup()
{
    vertmeshgroup *g = (vertmeshgroup *)meshgroup::clonegroup();
    g->numframes = numframes;
    g->numtags = numtags;
    int n = numtags * numframes;
    if(tags && n > 0)
    {
        g->tags = new meshtag[n];
        for(int i = 0; i < n; i++)
        {
            g->tags[i].transform = tags[i].transform;
            // The name is duplicated because each group's destructor frees its own.
            g->tags[i].name = tags[i].name ? duplicatetext(tags[i].name) : nullptr;
        }
    }
    return g;
}

void vertmodel::vertmeshgroup::rescaletags(const fvec3 &offset, float scale)
{
    int n = tags ? numtags * numframes : 0;
    // Only the translation column changes, in the same order as rescalemesh, so tags stay in place
    // on the mesh and keep their rotation.
    for(int i = 0; i < n; i++)
        for(int k = 0; k < 3; k++) tags[i].transform.row[k][3] = (tags[i].transform.row[k][3] + offset[k]) * scale;
}
