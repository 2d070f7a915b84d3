// The md2 reader and model: the mesh comes from the file's GL command list (strips and fans of
// (s, t, frame vertex) references), the frames from the frame records. Every count, offset and index
// is checked against the file before it is used: a file that breaks one fails to load.
#include "engine/model/md2.h"
#include "engine/model/md2normals.h"
#include "engine/model/readbytes.h"
#include "engine/model/animation.h"
#include "engine/model/modelconfig.h"
#include "engine/model/modelhooks.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "common/files.h"
#include <cstring>

// Turns an md2 file into one mesh with a set of vertex frames and sets up a model from it.
// md2::loadfromdisk asks findmeshgroup for the geometry, which on first request comes back to
// loadmeshgroupfile, readmd2 and parsemd2; it then loads the skin, runs the configuration script
// and rescales the parts. While that script runs, loadingmd2 names the model being set up, and its
// former value is put back afterwards. For animations without a table or variant, fallbackanim
// picks frames from the two tables below.
animmodel *loadingmd2 = nullptr;

// Pairs of first frame and frame count. Rows 3 to 5 are the last frames of rows 0 to 2: row 0 runs
// from 178 to 183, and row 3 is frame 183 alone.
const int md2animtable[18][2] = { { 178, 6 }, { 184, 6 },  { 190, 8 }, { 183, 1 }, { 189, 1 }, { 197, 1 },
                                  { 46, 8 },  { 54, 4 },   { 0, 40 },  { 40, 6 },  { 162, 1 }, { 67, 1 },
                                  { 95, 17 }, { 112, 11 }, { 72, 12 }, { 84, 11 }, { 7, 18 },  { 6, 1 } };
// dead and dying name the last of three rows; the seed picks among them
const int md2animrow[20] = { 5, 2, 8, 9, 9, 9, 9, 6, 6, 7, 11, 8, 9, 10, 14, 12, 13, 15, 16, 17 };

namespace
{
enum
{
    headerwords = 17,
    headerbytes = 68,
    frameheaderbytes = 40
};
enum
{
    hmagic,
    hversion,
    hskinwidth,
    hskinheight,
    hframesize,
    hnumskins,
    hnumvertices,
    hnumtexcoords,
    hnumtriangles,
    hnumglcommands,
    hnumframes,
    hofsskins,
    hofstexcoords,
    hofstriangles,
    hofsframes,
    hofsglcommands,
    hofsend
};
// the most frame vertices one group may hold (frames x mesh vertices): far beyond any real model,
// small enough that a hostile header cannot make the reader allocate gigabytes
const long long maxframevertices = 1 << 22;

// (s, t, frame vertex) triples seen so far, each with its mesh vertex. The bucket mixes all bits
// of the three words: texture coordinates are floats whose low bits are mostly zero.
struct refkey
{
    uint32_t s, t;
    int32_t index;
};
// A hash table with chained entries: buckets holds the newest key's number per bucket, next the
// older one behind it, and -1 ends a chain. keys and next grow together, so a key's position is
// its mesh vertex number.
struct reftable
{
    enum
    {
        maxbucketbits = 16
    };
    int bucketbits = 4;
    growarray<int> buckets;
    growarray<refkey> keys;
    growarray<int> next;
    // as many buckets as the list can hold references, up to 65536: a small model does not clear a
    // table made for the largest. Numbering follows first use, so the count changes no result.
    explicit reftable(long long refs)
    {
        while(bucketbits < maxbucketbits && (1LL << bucketbits) < refs) bucketbits++;
        buckets.extend(1 << bucketbits);
        memset(buckets.items, -1, sizeof(int) << bucketbits);
    }
    uint32_t bucketof(const refkey &k) const
    {
        uint32_t h = k.s * 0x9E3779B1u ^ k.t * 0x85EBCA6Bu ^ (uint32_t)k.index * 0xC2B2AE35u;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 13;
        return h & ((1u << bucketbits) - 1);
    }
    // the mesh vertex of the triple; new triples take the next number
    int lookup(const refkey &k, bool &added)
    {
        uint32_t b = bucketof(k);
        // Words are compared as bits, so equal references share one vertex, while one frame vertex
        // with two texture coordinates becomes two.
        for(int i = buckets[b]; i >= 0; i = next[i])
            if(keys[i].s == k.s && keys[i].t == k.t && keys[i].index == k.index)
            {
                added = false;
                return i;
            }
        keys.append(k);
        next.append(buckets[b]);
        buckets[b] = keys.count - 1;
        added = true;
        return keys.count - 1;
    }
};
} // namespace

bool parsemd2(vertmodel::vertmeshgroup *g, const unsigned char *data, size_t length, const char *name)
{
    if(length < headerbytes || memcmp(data, "IDP2", 4)) return false;
    int32_t h[headerwords];
    for(int i = 0; i < headerwords; i++) h[i] = readword(data + 4 * i);
    if(h[hversion] != 8) return false;
    long long size = (long long)length;
    // Header fields are widened to 64 bits first, so the products and sums in the bounds checks
    // cannot overflow.
    long long numverts = h[hnumvertices], numframes = h[hnumframes], framesize = h[hframesize];
    long long numcmds = h[hnumglcommands], ofscmds = h[hofsglcommands], ofsframes = h[hofsframes];
    if(numverts < 0 || numframes < 1 || numcmds < 0 || ofscmds < 0 || ofsframes < 0) return false;
    if(framesize < frameheaderbytes + 4 * numverts) return false;
    if(ofscmds + 4 * numcmds > size) return false;
    // The last frame needs its header and vertices only, not a full framesize: with 100 vertices
    // that is 440 bytes from its start.
    if(ofsframes + (numframes - 1) * framesize + frameheaderbytes + 4 * numverts > size) return false;

    g->name = duplicatetext(name);
    g->numframes = int(numframes);
    vertmodel::vertmesh *m = new vertmodel::vertmesh;
    m->group = g;
    g->meshes.append(m);

    // the command list: counts, then |count| references of three words each
    reftable refs(numcmds / 3);
    growarray<int> frameindex; // per mesh vertex: its frame vertex
    growarray<meshtexcoord> texcoords;
    growarray<meshtriangle> tris;
    growarray<int> strip;
    const unsigned char *cmds = data + ofscmds;
    long long at = 0;
    while(at < numcmds)
    {
        int32_t n = readword(cmds + 4 * at++);
        if(n == 0) break;
        if(n == INT32_MIN) return false;
        long long count = n < 0 ? -(long long)n : n;
        // Dividing what is left by 3 proves the whole run of references in range before the loop
        // reads it: with 11 words left, at most 3 fit.
        if(count > (numcmds - at) / 3) return false;
        strip.setcount(0);
        for(long long r = 0; r < count; r++, at += 3)
        {
            refkey k;
            memcpy(&k.s, cmds + 4 * at, 4);
            memcpy(&k.t, cmds + 4 * at + 4, 4);
            swaplittleendian(&k.s, 4, 1);
            swaplittleendian(&k.t, 4, 1);
            k.index = readword(cmds + 4 * at + 8);
            if(k.index < 0 || k.index >= numverts) return false;
            bool added;
            int v = refs.lookup(k, added);
            if(added)
            {
                if(v >= maxmeshvertices) return false;
                meshtexcoord tc;
                memcpy(&tc.u, &k.s, 4);
                memcpy(&tc.v, &k.t, 4);
                texcoords.append(tc);
                // Runs in step with texcoords: entry v of both describes mesh vertex v.
                frameindex.append(k.index);
            }
            strip.append(v);
        }
        // A run of 5 gives 3 triangles, one of 2 gives none. A fan (negative count) yields 0 1 2,
        // 0 2 3, 0 3 4; a strip yields 0 1 2, 1 3 2, 2 3 4, where the swap on odd steps keeps the
        // winding the same throughout.
        for(long long j = 0; j + 2 < count; j++)
        {
            meshtriangle t;
            if(n < 0)
            {
                t.vert[0] = uint16_t(strip[0]);
                t.vert[1] = uint16_t(strip[j + 1]);
                t.vert[2] = uint16_t(strip[j + 2]);
            }
            else if(j & 1)
            {
                t.vert[0] = uint16_t(strip[j]);
                t.vert[1] = uint16_t(strip[j + 2]);
                t.vert[2] = uint16_t(strip[j + 1]);
            }
            else
            {
                t.vert[0] = uint16_t(strip[j]);
                t.vert[1] = uint16_t(strip[j + 1]);
                t.vert[2] = uint16_t(strip[j + 2]);
            }
            tris.append(t);
        }
    }
    // Checked before the frame array is allocated. A mesh vertex is stored once per frame, so 1000
    // vertices in 200 frames count as 200000.
    if((long long)frameindex.count * numframes > maxframevertices) return false;
    m->numverts = frameindex.count;
    m->tcverts = new meshtexcoord[m->numverts > 0 ? m->numverts : 1];
    if(m->numverts) memcpy((void *)m->tcverts, (const void *)texcoords.items, sizeof(meshtexcoord) * m->numverts);
    m->numtris = tris.count;
    m->tris = new meshtriangle[m->numtris > 0 ? m->numtris : 1];
    if(m->numtris) memcpy((void *)m->tris, (const void *)tris.items, sizeof(meshtriangle) * m->numtris);
    if(!m->indicesvalid()) return false;

    // One block, frame after frame: vertex v of frame f is at f * numverts + v.
    m->verts = new framevertex[m->numverts * numframes > 0 ? m->numverts * numframes : 1];
    for(long long f = 0; f < numframes; f++)
    {
        const unsigned char *frame = data + ofsframes + f * framesize;
        fvec3 scale(readfloat(frame), readfloat(frame + 4), readfloat(frame + 8));
        fvec3 translate(readfloat(frame + 12), readfloat(frame + 16), readfloat(frame + 20));
        const unsigned char *records = frame + frameheaderbytes;
        framevertex *out = m->verts + f * m->numverts;
        for(int v = 0; v < m->numverts; v++)
        {
            const unsigned char *r = records + 4 * frameindex[v];
            if(r[3] >= md2normalcount) return false;
            // Each byte is scaled and shifted per axis, then y is mirrored: byte 10 with scale 0.5
            // and translate -3 gives 2, stored as -2. The normal's y flips too, to match.
            out[v].pos = fvec3(r[0] * scale.x + translate.x, -(r[1] * scale.y + translate.y), r[2] * scale.z + translate.z);
            const float *n = md2normals[r[3]];
            out[v].norm = fvec3(n[0], -n[1], n[2]);
        }
    }
    return true;
}

bool readmd2(vertmodel::vertmeshgroup *g, const char *filename) { return parsewholefile(g, filename, parsemd2); }

animmodel::meshgroup *md2::loadmeshgroupfile(const char *path, const char *)
{
    md2meshgroup *g = new md2meshgroup;
    if(readmd2(g, path)) return g;
    // Drops a half-read group, so the caller gets a complete group or none.
    delete g;
    return nullptr;
}

bool md2::loadfromdisk()
{
    if(loaded) return true;
    part *p = new md2part(this, 0);
    parts.append(p);
    fixedstring parent(parentfolder(name));
    fixedstring path;
    fixedformat(path, "packages/models/%s/tris.md2", name);
    cleanpath(path);
    p->meshes = findmeshgroup(this, path, nullptr);
    if(!p->meshes)
    {
        fixedstring other;
        fixedformat(other, "packages/models/%s/tris.md2", parent.text);
        cleanpath(other);
        p->meshes = findmeshgroup(this, other, nullptr);
        if(!p->meshes) return false;
    }
    texrecord *skin, *masks;
    loadmodelskin(name, parent, skin, masks);
    p->initskins(skin, masks);
    if(skin == modelhook.fallbacktexture()) consoleinfo("could not load model skin for %s", path.text);

    // Saved because a script that starts loading another md2 model would overwrite loadingmd2
    // while this one still needs it.
    bool persist = aliaspersist;
    animmodel *outer = loadingmd2;
    aliaspersist = false;
    loadingmd2 = this;
    fixedstring cfg;
    fixedformat(cfg, "packages/models/%s/md2.cfg", name);
    if(!runscriptfile(cfg))
    {
        fixedformat(cfg, "packages/models/%s/md2.cfg", parent.text);
        runscriptfile(cfg);
    }
    loadingmd2 = outer;
    aliaspersist = persist;

    // Runs after the script so that any scale, offset or parts it sets are taken into account.
    for(int i = 0; i < parts.count; i++)
    {
        part *q = parts[i];
        if(!q->meshes) continue;
        // Part 0 alone takes the model's offset; y is negated to match the mirroring in parsemd2.
        fvec3 t = i ? fvec3() : fvec3(modeltranslate.x, -modeltranslate.y, modeltranslate.z);
        q->meshes = scaledmeshgroup(q->meshes, modelscale * 0.25f, t);
    }
    loaded = true;
    return true;
}

void md2::md2part::fallbackanim(animselection &out, int animcode, uint32_t seed, dynbody *)
{
    int a = animcode & animnumbermask;
    // md2animrow has 20 entries, so higher animation numbers show frame 0 as a still.
    if(a > 19)
    {
        out.firstframe = 0;
        out.framecount = 1;
        return;
    }
    int row = md2animrow[a];
    // With seed 4 the step is 1: number 1 plays row 1, frames 184 to 189, and number 0 holds row
    // 4, frame 189. The same seed thus ends dying in the pose it lies dead in.
    if(a == 0 || a == 1) row -= int(seed % 3);
    out.firstframe = md2animtable[row][0];
    out.framecount = md2animtable[row][1];
}

void md2::widenforattachment(int frame, fvec3 &centre, fvec3 &radius, tagattachment &a)
{
    if(!a.attached) return;
    fvec3 c, r;
    if(frame == 0) a.attached->boundingbox(c, r);
    else a.attached->framebounds(frame, c, r);
    // The result encloses both boxes and may shift the centre: -10 to 10 joined with 6 to 18 gives
    // -10 to 18, so radius 14 and centre 4.
    fvec3 lo = centre - radius, hi = centre + radius;
    for(int k = 0; k < 3; k++)
    {
        if(c[k] - r[k] < lo[k]) lo[k] = c[k] - r[k];
        if(c[k] + r[k] > hi[k]) hi[k] = c[k] + r[k];
    }
    radius = (hi - lo) * 0.5f;
    centre = lo + radius;
}
