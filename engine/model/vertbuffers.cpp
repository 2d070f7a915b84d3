// Vertex layouts, buffer slots, key-frame interpolation, the vertex and index lists and tag
// transforms of key-frame mesh groups.
#include "engine/model/vertbuffers.h"
#include <cstring>

// Prepares key-frame groups for drawing in interleaved vertices whose byte size depends on the
// normals and tangents flags. The list builder records in each mesh where its vertices and indices
// lie; static groups get complete vertices, animated ones only texture coordinates. For an
// animated group, a slot is then chosen for the wanted pose and interpolation fills in the
// positions, normals and tangents around those coordinates. The same two flags must be passed to
// building and interpolating, or the strides disagree. Tag transforms go through the same blend as
// vertices, so attachments follow the surface.
int vertlayoutsize(bool normals, bool tangents) { return tangents ? 48 : (normals ? 32 : 20); }

bool vertposematches(const partpose &held, const partpose &wanted)
{
    if(held.frame1 != wanted.frame1 || held.frame2 != wanted.frame2) return false;
    // With frame1 equal to frame2 the blend yields that frame for any t, so a differing fraction
    // is no reason to interpolate again.
    if(held.frame1 != held.frame2 && held.t != wanted.t) return false;
    if(held.weight < 1)
    {
        if(wanted.weight != held.weight || held.prevframe1 != wanted.prevframe1 || held.prevframe2 != wanted.prevframe2)
            return false;
        return held.prevframe1 == held.prevframe2 || held.prevt == wanted.prevt;
    }
    // The held pose has no previous part, so its previous frames are ignored; a wanted weight
    // below 1 would still need blending and can't match.
    return wanted.weight >= 1;
}

int choosevertslot(const vertbufferslot *slots, int numframes, const partpose &wanted, int now)
{
    if(numframes < 2) return 0;
    // All slots are searched for a match before any is given up, so a pose held in slot 9 wins
    // over an empty slot 2.
    for(int i = 0; i < vertbufferslotcount; i++)
        if(slots[i].inuse() && vertposematches(slots[i].pose, wanted)) return i;
    // A slot with lastused equal to now already serves this frame, so only older ones may be
    // overwritten.
    for(int i = 0; i < vertbufferslotcount; i++)
        if(!slots[i].inuse() || slots[i].lastused < now) return i;
    // When every slot serves this frame, the last is sacrificed and the others keep their poses.
    return vertbufferslotcount - 1;
}

namespace
{
// a + (b - a) t, then blended from the previous pair's value by the weight
struct blender
{
    const partpose &p;
    float mix(float a, float b, float c, float d) const
    {
        // With a 0, b 10 and t 0.5 the current value is 5; if c and d are both 20 and the weight
        // is 0.25, the result is 20 + (5 - 20) * 0.25 = 16.25.
        float cur = a + (b - a) * p.t;
        if(p.weight >= 1) return cur;
        float prev = c + (d - c) * p.prevt;
        return prev + (cur - prev) * p.weight;
    }
    void mix3(const fvec3 &a, const fvec3 &b, const fvec3 &c, const fvec3 &d, unsigned char *dest) const
    {
        float v[3] = { mix(a.x, b.x, c.x, d.x), mix(a.y, b.y, c.y, d.y), mix(a.z, b.z, c.z, d.z) };
        memcpy(dest, v, sizeof(v));
    }
};
// a frame number the arrays hold (poses come from clamped ranges; this only guards them)
int clampframe(int f, int frames) { return f < 0 ? 0 : (f >= frames ? frames - 1 : f); }
} // namespace

void interpolatemesh(const vertmodel::vertmesh *m, const partpose &p, bool normals, bool tangents, unsigned char *dest)
{
    int frames = m->frames(), n = m->numverts;
    if(!n || frames < 1) return;
    int size = vertlayoutsize(normals, tangents);
    // The previous frames are clamped even at full weight, because pointers are formed from them
    // and their vertices are read regardless.
    int f[4] = { clampframe(p.frame1, frames), clampframe(p.frame2, frames), clampframe(p.prevframe1, frames),
                 clampframe(p.prevframe2, frames) };
    // Frames lie one after another: in a mesh of 100 vertices, frame 2 starts at element 200.
    const framevertex *a = m->verts + f[0] * n, *b = m->verts + f[1] * n, *c = m->verts + f[2] * n, *d = m->verts + f[3] * n;
    blender mix{ p };
    for(int i = 0; i < n; i++, dest += size)
    {
        mix.mix3(a[i].pos, b[i].pos, c[i].pos, d[i].pos, dest + vertposoffset);
        if(normals || tangents) mix.mix3(a[i].norm, b[i].norm, c[i].norm, d[i].norm, dest + vertnormaloffset);
        if(tangents && m->tangents)
        {
            const meshtangent *ta = m->tangents + f[0] * n, *tb = m->tangents + f[1] * n, *tc = m->tangents + f[2] * n,
                              *td = m->tangents + f[3] * n;
            mix.mix3(ta[i].tangent, tb[i].tangent, tc[i].tangent, td[i].tangent, dest + verttangentoffset);
            // The sign is copied from frame1, not mixed: halfway between 1 and -1 would be 0,
            // which is no handedness.
            memcpy(dest + vertsignoffset, &ta[i].bitangentsign, 4);
        }
    }
}

int maxbufferedvertices(const vertmodel::vertmeshgroup *g)
{
    // The sum is 64-bit so that many large meshes can't wrap to a small count and pass the limit
    // check.
    long long n = 0;
    for(int i = 0; i < g->meshes.count; i++) n += ((vertmodel::vertmesh *)g->meshes[i])->numverts;
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : int(n);
}

namespace
{
// one built vertex of a static group: the fields compared for sharing, in the layout's order
struct builtvertex
{
    float v[12]; // position, u v, normal, tangent and sign
    int used;    // how many of v are compared
};
// Vertices that compare equal must hash alike, since only one bucket is searched; hence the hash
// covers exactly the values samevertex compares.
uint32_t hashvertex(const builtvertex &b)
{
    uint32_t h = 2166136261u;
    for(int i = 0; i < b.used; i++)
    {
        float f = b.v[i] + 0.0f; // -0 and 0 are equal, so they hash alike
        uint32_t w;
        memcpy(&w, &f, 4);
        h = (h ^ w) * 16777619u;
    }
    return h;
}
bool samevertex(const builtvertex &a, const builtvertex &b)
{
    if(a.used != b.used) return false;
    for(int i = 0; i < a.used; i++)
        if(!(a.v[i] == b.v[i])) return false;
    return true;
}
void putvertex(unsigned char *dest, const builtvertex &b, bool normals, bool tangents)
{
    memcpy(dest + vertposoffset, b.v, 12);
    memcpy(dest + verttcoffset, b.v + 3, 8);
    if(normals || tangents) memcpy(dest + vertnormaloffset, b.v + 5, 12);
    // Sixteen bytes take the tangent and the sign after it; a mesh without tangents writes the
    // zeros left by the clearing of the built vertex.
    if(tangents) memcpy(dest + verttangentoffset, b.v + 8, 16);
}
} // namespace

bool buildvertexlists(vertmodel::vertmeshgroup *g, bool normals, bool tangents, growarray<unsigned char> &verts,
                      growarray<uint16_t> &indices, int &count)
{
    int size = vertlayoutsize(normals, tangents);
    verts.setcount(0);
    indices.setcount(0);
    count = 0;
    // Animated groups keep every vertex, so the total decides at once. A static group may start
    // with 70000 and still fit after sharing, so it is checked as vertices are added.
    if(maxbufferedvertices(g) > maxmeshvertices && g->numframes >= 2) return false;
    if(g->numframes < 2)
    {
        // shared vertices: the first built vertex with equal fields serves every later corner
        enum
        {
            bucketbits = 12
        };
        growarray<builtvertex> built;
        growarray<int> next;
        int heads[1 << bucketbits];
        // Filling the bytes with -1 makes every int -1, the mark of an empty chain.
        memset(heads, -1, sizeof(heads));
        for(int i = 0; i < g->meshes.count; i++)
        {
            vertmodel::vertmesh *m = (vertmodel::vertmesh *)g->meshes[i];
            m->voffset = built.count;
            m->eoffset = indices.count;
            int lowest = 65535;
            for(int t = 0; t < m->numtris; t++)
                for(int k = 0; k < 3; k++)
                {
                    int j = m->tris[t].vert[k];
                    const framevertex &fv = m->verts[j];
                    builtvertex b;
                    memset(&b, 0, sizeof(b));
                    b.v[0] = fv.pos.x;
                    b.v[1] = fv.pos.y;
                    b.v[2] = fv.pos.z;
                    b.v[3] = m->tcverts[j].u;
                    b.v[4] = m->tcverts[j].v;
                    b.used = 5;
                    if(normals || tangents)
                    {
                        b.v[5] = fv.norm.x;
                        b.v[6] = fv.norm.y;
                        b.v[7] = fv.norm.z;
                        b.used = 8;
                    }
                    if(tangents && m->tangents)
                    {
                        const meshtangent &mt = m->tangents[j];
                        b.v[8] = mt.tangent.x;
                        b.v[9] = mt.tangent.y;
                        b.v[10] = mt.tangent.z;
                        b.v[11] = mt.bitangentsign;
                        b.used = 12;
                    }
                    uint32_t h = hashvertex(b) & ((1u << bucketbits) - 1);
                    // A vertex is appended only when no equal one exists, so a chain holds at most
                    // one match.
                    int found = -1;
                    for(int e = heads[h]; e >= 0; e = next[e])
                        if(samevertex(built[e], b)) found = e; // the chain runs newest first
                    if(found < 0)
                    {
                        // The highest index handed out is therefore 65534. On failure count is
                        // still 0 and verts empty, but indices and some meshes' places are already
                        // written.
                        if(built.count >= maxmeshvertices) return false;
                        found = built.count;
                        built.append(b);
                        next.append(heads[h]);
                        heads[h] = found;
                    }
                    // Sharing crosses meshes: one starting at 40 may reuse vertex 3, so its range
                    // has to begin at 3 and not at voffset.
                    if(found < lowest) lowest = found;
                    indices.append(uint16_t(found));
                }
            // A mesh without triangles still has lowest at 65535 and falls back to its voffset
            // here.
            if(m->voffset < lowest) lowest = m->voffset;
            m->minvert = uint16_t(lowest);
            // If an empty mesh starts at 40, the last built vertex is 39; taking lowest keeps
            // maxvert from dropping below minvert.
            m->maxvert = uint16_t(built.count - 1 > lowest ? built.count - 1 : lowest);
            m->elen = indices.count - m->eoffset;
        }
        count = built.count;
        verts.extend(count * size);
        if(count) memset(verts.items, 0, size_t(count) * size); // an empty group has no array
        for(int i = 0; i < count; i++) putvertex(verts.items + i * size, built[i], normals, tangents);
        return true;
    }
    for(int i = 0; i < g->meshes.count; i++)
    {
        vertmodel::vertmesh *m = (vertmodel::vertmesh *)g->meshes[i];
        m->voffset = count;
        m->eoffset = indices.count;
        // Vertices keep their mesh order here, so interpolated output written from voffset lines
        // up: index 5 of a mesh placed at 100 becomes 105.
        for(int t = 0; t < m->numtris; t++)
            for(int k = 0; k < 3; k++) indices.append(uint16_t(m->tris[t].vert[k] + count));
        m->minvert = uint16_t(count);
        m->maxvert = uint16_t(m->numverts ? count + m->numverts - 1 : count);
        m->elen = indices.count - m->eoffset;
        count += m->numverts;
    }
    verts.extend(count * size);
    if(count) memset(verts.items, 0, size_t(count) * size); // an empty group has no array
    for(int i = 0; i < g->meshes.count; i++)
    {
        vertmodel::vertmesh *m = (vertmodel::vertmesh *)g->meshes[i];
        // Positions and normals stay zero until interpolatemesh writes them; it leaves these
        // coordinates alone, so they are needed only once per buffer copy.
        for(int j = 0; j < m->numverts; j++) memcpy(verts.items + (m->voffset + j) * size + verttcoffset, &m->tcverts[j], 8);
    }
    return true;
}

void interpolatetag(const vertmodel::vertmeshgroup *g, int tag, const partpose &p, float out[16])
{
    memset(out, 0, 16 * sizeof(float));
    // The identity is set before the checks, so an unknown tag or a group without frames yields a
    // usable matrix.
    out[0] = out[5] = out[10] = out[15] = 1;
    if(!g->tags || tag < 0 || tag >= g->numtags || g->numframes < 1) return;
    int frames = g->numframes;
    const fmatrix3x4 *m[4];
    const int f[4] = { p.frame1, p.frame2, p.prevframe1, p.prevframe2 };
    // Tags are stored frame by frame: with 4 tags, tag 1 of frame 3 is element 13.
    for(int k = 0; k < 4; k++) m[k] = &g->tags[clampframe(f[k], frames) * g->numtags + tag].transform;
    blender mix{ p };
    // Row r, column c lands at c * 4 + r, which puts the translation in out[12] to out[14]; the
    // bottom row keeps its identity values.
    for(int r = 0; r < 3; r++)
        for(int c = 0; c < 4; c++) out[c * 4 + r] = mix.mix(m[0]->row[r][c], m[1]->row[r][c], m[2]->row[r][c], m[3]->row[r][c]);
}
