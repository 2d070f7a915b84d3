// The OBJ reader: "v", "vt" and "vn" lists counted from the start of the file, "g" starting a new
// mesh, "f" faces as fans of position/texture/normal references; everything else is skipped.
#include "engine/model/obj.h"
#include "engine/model/partload.h"
#include "engine/model/readbytes.h"
#include "engine/model/vertbuffers.h"
#include "common/files.h"
#include "common/fixedstring.h"
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Turns OBJ text into a group of single-frame meshes. readobj picks files by extension and passes
// their bytes to parseobj, which gathers the attribute lists of the whole text and builds one mesh
// at a time in an objmesh. A face line opens a mesh when none is open, find merges equal index
// triples into one vertex, and finish copies the grown arrays into the mesh at the next group line
// or at the end. A group that fails to parse, or whose buffers would pass 16-bit indices, is
// deleted by loadmeshgroupfile.
animmodel *loadingobj = nullptr;

namespace
{
// the mesh being read: its vertices and, per (position, texture, normal) triple, the vertex made for it
struct objmesh
{
    enum
    {
        // Must stay a power of two, since find masks the hash with buckets - 1.
        buckets = 1024
    };
    struct triple
    {
        int p, t, n;
    };
    vertmodel::vertmesh *mesh = nullptr;
    growarray<framevertex> verts;
    growarray<meshtexcoord> texcoords;
    growarray<meshtriangle> tris;
    growarray<triple> keys;
    // next[i] links vertex i to an older vertex in the same bucket, -1 ending the chain. keys,
    // next, verts and texcoords share one index.
    growarray<int> next;
    int heads[buckets];

    void open(vertmodel::vertmeshgroup *g, const char *name)
    {
        mesh = new vertmodel::vertmesh;
        mesh->group = g;
        if(name[0]) mesh->name = duplicatetext(name);
        g->meshes.append(mesh);
        verts.setcount(0);
        texcoords.setcount(0);
        tris.setcount(0);
        keys.setcount(0);
        next.setcount(0);
        memset(heads, -1, sizeof(heads));
    }
    // the vertex of a triple; -1 when the mesh would pass the 16-bit vertex numbers
    int find(const triple &k)
    {
        // The mask keeps the bucket in range for missing references too: 5, 3 and -1 combine to
        // -7, which gives 1017.
        int b = (k.p ^ k.t ^ k.n) & (buckets - 1);
        for(int i = heads[b]; i >= 0; i = next[i])
            if(keys[i].p == k.p && keys[i].t == k.t && keys[i].n == k.n) return i;
        // Checked after the search, so a full mesh still finds the triples it has.
        if(keys.count >= maxmeshvertices) return -1;
        keys.append(k);
        next.append(heads[b]);
        heads[b] = keys.count - 1;
        return keys.count - 1;
    }
    void finish()
    {
        if(!mesh) return;
        mesh->numverts = verts.count;
        mesh->verts = new framevertex[verts.count > 0 ? verts.count : 1];
        if(verts.count) memcpy((void *)mesh->verts, (const void *)verts.items, sizeof(framevertex) * verts.count);
        mesh->tcverts = new meshtexcoord[texcoords.count > 0 ? texcoords.count : 1];
        if(texcoords.count) memcpy((void *)mesh->tcverts, (const void *)texcoords.items, sizeof(meshtexcoord) * texcoords.count);
        mesh->numtris = tris.count;
        mesh->tris = new meshtriangle[tris.count > 0 ? tris.count : 1];
        if(tris.count) memcpy((void *)mesh->tris, (const void *)tris.items, sizeof(meshtriangle) * tris.count);
        // Makes a second finish do nothing and the next face line open a new mesh.
        mesh = nullptr;
    }
};

struct attrib
{
    float v[3];
};

const char *skipspace(const char *c)
{
    while(isspace((unsigned char)*c)) c++;
    return c;
}
const char *skipletters(const char *c)
{
    while(isalpha((unsigned char)*c)) c++;
    return c;
}
bool startsinteger(const char *c)
{
    if(*c == '+' || *c == '-') c++;
    return isdigit((unsigned char)*c);
}
// entry k - 1 for k > 0, the k-th from the end for k < 0; -1 for 0 or outside the list
int resolveindex(long k, int count)
{
    // With 8 entries, 1 gives 0 and 8 gives 7, while -1 gives 7 and -8 gives 0. parseobj passes
    // the count of entries read so far, so a reference to a later line does not resolve.
    if(k > 0) return k <= count ? int(k - 1) : -1;
    if(k < 0) return k >= -(long)count ? int(count + k) : -1;
    return -1;
}
} // namespace

bool parseobj(vertmodel::vertmeshgroup *g, const char *text, size_t length, const char *name)
{
    g->name = duplicatetext(name);
    g->numframes = 1;
    growarray<attrib> lists[3]; // positions, texture coordinates, normals
    char group[260] = "";
    objmesh cur;
    char line[512];
    size_t at = 0;
    while(at < length)
    {
        // lines are read 511 characters at a time, like a line reader with a 512-byte buffer
        size_t n = 0;
        while(n < 511 && at < length)
        {
            char ch = text[at++];
            line[n++] = ch;
            if(ch == '\n') break;
        }
        line[n] = '\0';
        const char *c = skipspace(line);
        if(*c == 'g')
        {
            c = skipspace(skipletters(c));
            size_t len = strlen(c);
            while(len && isspace((unsigned char)c[len - 1])) len--;
            if(len > 259) len = 259;
            memcpy(group, c, len);
            group[len] = '\0';
            // Only the open mesh ends here. The attribute lists go on, as indices count from the
            // start of the text, and a group without faces makes no mesh.
            cur.finish();
        }
        else if(*c == 'v')
        {
            int list = isspace((unsigned char)c[1]) ? 0 : (c[1] == 't' ? 1 : (c[1] == 'n' ? 2 : -1));
            if(list < 0) continue;
            attrib &a = lists[list].add();
            a.v[0] = a.v[1] = a.v[2] = 0;
            c = skipletters(c);
            for(int k = 0; k < 3; k++)
            {
                c = skipspace(c);
                if(!*c) break;
                char *end;
                // Missing or unreadable numbers stay 0: two values on a texture line leave the
                // third at 0.
                a.v[k] = float(strtod(c, &end));
                c = end;
            }
        }
        else if(*c == 'f')
        {
            if(!cur.mesh) cur.open(g, group);
            c = skipletters(c);
            int first = -1, prev = -1, refs = 0;
            for(;;)
            {
                c = skipspace(c);
                // The digit check also guarantees that strtol consumes something, so the loop
                // advances.
                if(!startsinteger(c)) break;
                char *end;
                // -1 marks a part left out or unresolved: 5//7 has a position and a normal but no
                // texture entry.
                int idx[3] = { -1, -1, -1 };
                idx[0] = resolveindex(strtol(c, &end, 10), lists[0].count);
                c = end;
                if(*c == '/')
                {
                    c++;
                    if(startsinteger(c))
                    {
                        idx[1] = resolveindex(strtol(c, &end, 10), lists[1].count);
                        c = end;
                    }
                    if(*c == '/')
                    {
                        c++;
                        if(startsinteger(c))
                        {
                            idx[2] = resolveindex(strtol(c, &end, 10), lists[2].count);
                            c = end;
                        }
                        if(*c == '/') c++;
                    }
                }
                objmesh::triple key = { idx[0], idx[1], idx[2] };
                int v = cur.find(key);
                // Ends the whole parse. The meshes read so far stay in the group, which the caller
                // has to discard.
                if(v < 0) return false;
                // find has just added this key, so its vertex must be appended now to keep the
                // indices in step.
                if(v == cur.verts.count)
                {
                    framevertex &fv = cur.verts.add();
                    fv.pos = idx[0] >= 0 ? fvec3(lists[0][idx[0]].v[0], lists[0][idx[0]].v[1], lists[0][idx[0]].v[2]) : fvec3();
                    fv.norm = idx[2] >= 0 ? fvec3(lists[2][idx[2]].v[0], lists[2][idx[2]].v[1], lists[2][idx[2]].v[2]) : fvec3();
                    meshtexcoord &tc = cur.texcoords.add();
                    tc.u = idx[1] >= 0 ? lists[1][idx[1]].v[0] : 0;
                    tc.v = idx[1] >= 0 ? lists[1][idx[1]].v[1] : 0;
                }
                if(refs == 0) first = v;
                else if(refs >= 2)
                {
                    // A face of vertices a b c d gives the triangles a b c and a c d. The casts
                    // fit, because find refuses a mesh past maxmeshvertices.
                    meshtriangle &t = cur.tris.add();
                    t.vert[0] = uint16_t(first);
                    t.vert[1] = uint16_t(prev);
                    t.vert[2] = uint16_t(v);
                }
                prev = v;
                refs++;
            }
        }
    }
    cur.finish();
    return true;
}

bool readobj(vertmodel::vertmeshgroup *g, const char *filename)
{
    size_t len = strlen(filename);
    // The length test keeps the pointer inside the name when it is shorter than the extension.
    if(len < 4 || strcasecmp(filename + len - 4, ".obj")) return false;
    return parsewholefile(g, filename,
                          [](vertmodel::vertmeshgroup *group, const unsigned char *data, size_t length, const char *name)
                          { return parseobj(group, (const char *)data, length, name); });
}

animmodel::meshgroup *obj::loadmeshgroupfile(const char *path, const char *)
{
    objmeshgroup *g = new objmeshgroup;
    // 16-bit indices address every vertex the group's buffers hold
    if(readobj(g, path) && maxbufferedvertices(g) <= maxmeshvertices) return g;
    delete g;
    return nullptr;
}

bool obj::loadfromdisk() { return loadscriptedparts(this, loadingobj, "obj.cfg"); }
bool obj::setupdefaultparts() { return setupdefaultfilepart(this, "tris.obj"); }
