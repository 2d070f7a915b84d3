// The md3 reader and model. Every count is checked for sign, and every tag, surface and array
// range against the file's size before it is read: a file that breaks one fails to load.
#include "engine/model/md3.h"
#include "engine/model/partload.h"
#include "engine/model/readbytes.h"
#include "engine/model/vertbuffers.h"
#include "engine/core/console.h"
#include "common/files.h"
#include <cmath>
#include <cstring>

// Turns the bytes of an md3 file into a vertex mesh group. The parser checks the header, reads the
// tags of every frame, then walks the surfaces as a chain in which each one gives the distance to
// the next. Positions, normals and tag matrices are mirrored in y as they are read, so nothing
// later has to know the file's axes. A refusal may leave the group half filled, and the caller
// that created the group deletes it.
animmodel *loadingmd3 = nullptr;

namespace
{
enum
{
    // Sizes of the file's fixed records. A tag is its 64-byte name and 12 floats: 64 + 48 = 112.
    headerbytes = 108,
    tagbytes = 112,
    surfacebytes = 108,
    namebytes = 64
};
enum
{
    hframes = 76,
    htags = 80,
    hsurfaces = 84,
    hofstags = 96,
    hofssurfaces = 100
};
enum
{
    // Offsets within a surface header. The positions stored at the sofs fields also count from the
    // surface's start, so the parser adds that start to them.
    stris = 84,
    sverts = 80,
    sofstris = 88,
    sofstexcoords = 96,
    sofsverts = 100,
    sofsend = 104
};

// a fixed name field's text up to its first NUL or its end
char *fieldtext(const unsigned char *p)
{
    // One byte more than the field, since a name that fills all 64 bytes has no NUL of its own.
    char name[namebytes + 1];
    memcpy(name, p, namebytes);
    name[namebytes] = '\0';
    return duplicatetext(name);
}
// whether [at, at + count x size) lies inside the file
bool inside(long long at, long long count, long long size, long long length)
{
    // Dividing keeps count x size from overflowing. With length 1000, at 900 and size 12, 100 / 12
    // gives 8, so 8 records pass and 9 fail.
    return at >= 0 && count >= 0 && at <= length && count <= (length - at) / size;
}
} // namespace

bool parsemd3(vertmodel::vertmeshgroup *g, const unsigned char *data, size_t length, const char *name)
{
    // The length test must come first: the other two read bytes that a shorter file lacks.
    if(length < headerbytes || memcmp(data, "IDP3", 4) || readword(data + 4) != 15)
    {
        consoleinfo("md3: corrupted header");
        return false;
    }
    long long size = (long long)length;
    long long numframes = readword(data + hframes), numtags = readword(data + htags);
    long long numsurfaces = readword(data + hsurfaces);
    long long ofstags = readword(data + hofstags), ofssurfaces = readword(data + hofssurfaces);
    if(numframes < 1 || numtags < 0 || numsurfaces < 0) return false;
    // every frame has a 56-byte record in the file, so a count beyond that is a damaged header
    if(numframes > size / 56) return false;
    // The division bounds numframes x numtags before the product is formed; zero tags skip it, and
    // their offset is then not looked at.
    if(numtags && (numframes > size / numtags || !inside(ofstags, numframes * numtags, tagbytes, size))) return false;
    // every surface needs its own header bytes
    if(numsurfaces > size / surfacebytes) return false;

    g->name = duplicatetext(name);
    g->numframes = int(numframes);
    if(numtags)
    {
        long long n = numframes * numtags;
        g->numtags = int(numtags);
        g->tags = new meshtag[n];
        for(long long i = 0; i < n; i++)
        {
            const unsigned char *t = data + ofstags + i * tagbytes;
            meshtag &m = g->tags[i];
            m.name = nullptr;
            // Tags are stored frame after frame, and the names are taken from the first frame
            // only; later entries and empty names stay null.
            if(i < numtags && t[0]) m.name = fieldtext(t);
            float f[12];
            for(int k = 0; k < 12; k++) f[k] = readfloat(t + namebytes + 4 * k);
            // An origin, then three axes that become the matrix columns. Mirroring negates the y
            // row and the y column, so a1[1], negated twice, keeps its sign; an origin of (1, 2,
            // 3) becomes (1, -2, 3).
            const float *o = f, *a0 = f + 3, *a1 = f + 6, *a2 = f + 9;
            // the file's y axis points the other way
            float rows[3][4] = {
                { a0[0], -a1[0], a2[0], o[0] },
                { -a0[1], a1[1], -a2[1], -o[1] },
                { a0[2], -a1[2], a2[2], o[2] },
            };
            memcpy(m.transform.row, rows, sizeof(rows));
        }
    }

    long long at = ofssurfaces;
    for(long long s = 0; s < numsurfaces; s++)
    {
        if(!inside(at, 1, surfacebytes, size)) return false;
        const unsigned char *h = data + at;
        vertmodel::vertmesh *m = new vertmodel::vertmesh;
        m->group = g;
        // Appended before any check, so an early return leaves the mesh with the group.
        g->meshes.append(m);
        if(h[4]) m->name = fieldtext(h + 4);
        long long numverts = readword(h + sverts), numtris = readword(h + stris), end = readword(h + sofsend);
        long long ofstris = at + readword(h + sofstris), ofstc = at + readword(h + sofstexcoords);
        long long ofsverts = at + readword(h + sofsverts);
        // An end of zero or less would keep the walk in place or send it backwards.
        if(numverts < 0 || numverts > maxmeshvertices || numtris < 0 || end <= 0) return false;
        if(!inside(ofstris, numtris, 12, size) || !inside(ofstc, numverts, 8, size)) return false;
        if(numverts && (numframes > size / numverts || !inside(ofsverts, numframes * numverts, 8, size))) return false;

        m->numtris = int(numtris);
        m->tris = new meshtriangle[numtris > 0 ? numtris : 1];
        for(long long i = 0; i < numtris; i++)
            for(int k = 0; k < 3; k++)
            {
                int32_t v = readword(data + ofstris + 12 * i + 4 * k);
                // Tested before the narrowing to 16 bits, which would turn 65536 into 0.
                if(v < 0 || v >= numverts) return false;
                m->tris[i].vert[k] = uint16_t(v);
            }
        m->numverts = int(numverts);
        m->tcverts = new meshtexcoord[numverts > 0 ? numverts : 1];
        for(long long i = 0; i < numverts; i++)
        {
            m->tcverts[i].u = readfloat(data + ofstc + 8 * i);
            m->tcverts[i].v = readfloat(data + ofstc + 8 * i + 4);
        }
        long long n = numframes * numverts;
        m->verts = new framevertex[n > 0 ? n : 1];
        for(long long i = 0; i < n; i++)
        {
            const unsigned char *v = data + ofsverts + 8 * i;
            framevertex &fv = m->verts[i];
            // Coordinates are fixed point in 64ths: a stored 96 is 1.5.
            fv.pos = fvec3(readshort(v) / 64.0f, -readshort(v + 2) / 64.0f, readshort(v + 4) / 64.0f);
            // Two bytes hold the normal as angles, 255 being a full turn: a is measured from the z
            // axis, b around it. Zero in v[6] gives (0, 0, 1).
            float a = v[6] * 2 * float(M_PI) / 255, b = v[7] * 2 * float(M_PI) / 255;
            fv.norm = fvec3(cosf(b) * sinf(a), -sinf(b) * sinf(a), cosf(a));
        }
        at += end;
    }
    return true;
}

bool readmd3(vertmodel::vertmeshgroup *g, const char *filename) { return parsewholefile(g, filename, parsemd3); }

animmodel::meshgroup *md3::loadmeshgroupfile(const char *path, const char *)
{
    md3meshgroup *g = new md3meshgroup;
    // 16-bit indices address every vertex the group's buffers hold
    if(readmd3(g, path) && maxbufferedvertices(g) <= maxmeshvertices) return g;
    delete g;
    return nullptr;
}

bool md3::loadfromdisk() { return loadscriptedparts(this, loadingmd3, "md3.cfg"); }
bool md3::setupdefaultparts() { return setupdefaultfilepart(this, "tris.md3"); }

void md3::widenforattachment(int frame, fvec3 &, fvec3 &radius, tagattachment &a) { widenbyattachment(frame, radius, a); }
