/*
 * Cuts world faces to a square around a point, keeps the triangles in ring buffers and fades them
 * with age. placedecal writes the placement fields of a bank, then gatherdecaltris walks the
 * octree, clipdecalface clips the faces it finds and storepoly appends the triangles, dropping old
 * decals for room. Only after the walk does placedecal add a record naming the vertex range.
 * agedecals works from those records: it frees expired ranges and rewrites the vertex colours of
 * the rest. setupdecalbanks has to run before a bank can take decals.
 */
#include "engine/fx/decals.h"
#include "engine/core/wiring.h"
#include <algorithm>
#include <cmath>
#include "common/random.h"
#include "engine/core/clocks.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/render/geombuild.h"
#include "engine/world/faces.h"
#include "engine/world/octree.h"

static void resizebanks() { setupdecalbanks(); }

int maxdecaltris = registerintvar("maxdecaltris", 1, 1024, 16384, &maxdecaltris, resizebanks, identpersist);
int decalfade = registerintvar("decalfade", 1000, 10000, 60000, &decalfade, nullptr, identpersist);
int dbgdec = registerintvar("dbgdec", 0, 0, 1, &dbgdec, nullptr, 0);
int decals = registerintvar("decals", 0, 1, 1, &decals, nullptr, identpersist);
int maxdecaldistance = registerintvar("maxdecaldistance", 1, 512, 10000, &maxdecaldistance, nullptr, identpersist);

static fvec3 nocamera() { return fvec3(); }
fvec3 (*decalcamera)() = nocamera;
static int decalcamerawired = wirepointer("decalcamera", &decalcamera, nocamera, wiredclient);
bool decalgreyfade = false;
int decaldrawcalls = 0;

// a bank's fixed settings; its rings and placement start empty
static decalbank bankof(const char *texpath, int flags, int fadeintime, int fadeouttime, int timetolive)
{
    decalbank b = {};
    b.texpath = texpath;
    b.flags = flags;
    b.fadeintime = fadeintime;
    b.fadeouttime = fadeouttime;
    b.timetolive = timetolive;
    return b;
}

// placedecal indexes this table by kind, so the rows must stay in the order of decalkind.
decalbank decalbanks[decalkinds] = {
    bankof("packages/particles/scorch.png", decalrotate, 500, 1000, -1),
    bankof("packages/particles/blood.png", decalsubimage | decalrotate | decalmultiply, 0, 1000, -1),
    bankof("<decal>packages/particles/bullet.png", decaloverbright, 0, 1000, -1),
};

// ---- the rings ----

static void emptybank(decalbank &b)
{
    b.startdecal = b.enddecal = 0;
    b.startvert = b.endvert = 0;
    // Three vertices always stay free, so endvert never catches up with startvert in a full ring
    // and equal indices mean empty. For 1024 triangles, 3075 vertices are allocated and 3072 can
    // be used.
    b.availverts = b.maxverts ? b.maxverts - 3 : 0;
}

void setupdecalbanks()
{
    for(decalbank &b : decalbanks)
    {
        delete[] b.decals;
        delete[] b.verts;
        // one record slot more than decals kept: a full ring is told from an empty one by the spare slot
        b.maxdecals = maxdecaltris + 1;
        b.decals = new decalrecord[b.maxdecals]();
        b.maxverts = 3 * maxdecaltris + 3;
        b.verts = new decalvertex[b.maxverts]();
        emptybank(b);
    }
}

static struct decalbankrelease
{
    ~decalbankrelease()
    {
        for(decalbank &b : decalbanks)
        {
            delete[] b.decals;
            delete[] b.verts;
            b.decals = nullptr;
            b.verts = nullptr;
        }
    }
} releasedatexit;

void wipedecals()
{
    for(decalbank &b : decalbanks) emptybank(b);
}

// With 3075 vertices, a start of 3000 and an end of 60 span 135 vertices, or 45 triangles.
static int ringspan(const decalbank &b, int start, int end) { return end >= start ? end - start : b.maxverts - (start - end); }

int decaltriangles(const decalbank &b) { return b.maxverts ? ringspan(b, b.startvert, b.endvert) / 3 : 0; }

// drops the oldest decal to make room; its vertex count (0 when there was none to drop)
static int dropoldest(decalbank &b)
{
    // With no record left, what remains in the vertex ring belongs to the placement in progress,
    // which is not dropped to make room for itself.
    if(b.startdecal == b.enddecal) return 0;
    decalrecord &d = b.decals[b.startdecal];
    if(++b.startdecal >= b.maxdecals) b.startdecal = 0;
    int span = ringspan(b, d.startvert, d.endvert);
    b.startvert = d.endvert;
    // An emptied ring starts again at 0. placestart has to follow, or placedecal would measure the
    // added vertices from a stale index.
    if(b.startvert == b.endvert)
    {
        b.startvert = b.endvert = 0;
        b.placestart = 0;
    }
    b.availverts += span;
    return span;
}

// ---- clipping ----

namespace
{
struct decalpoly
{
    // A convex quad gains at most one corner per cut, so the four cuts give at most 8.
    fvec3 v[16];
    int n = 0;
};

// Sutherland-Hodgman against dir . (x - p) + offset >= 0
void clippoly(const decalpoly &in, decalpoly &out, const fvec3 &dir, const fvec3 &p, float offset)
{
    out.n = 0;
    for(int i = 0; i < in.n; i++)
    {
        const fvec3 &a = in.v[i], &b = in.v[(i + 1) % in.n];
        float da = dir.dot(a - p) + offset, db = dir.dot(b - p) + offset;
        if(da >= 0 && out.n < 16) out.v[out.n++] = a;
        // A corner exactly on the plane is kept by the test above and adds no crossing, so it is
        // not doubled. With distances 3 and -1 the new point lies 0.75 of the way from a to b.
        if(((da < 0 && db > 0) || (da > 0 && db < 0)) && out.n < 16) out.v[out.n++] = a + (b - a) * (da / (da - db));
    }
}

fvec3 normalised(const fvec3 &v)
{
    float m = v.magnitude();
    return m > 0 ? v * (1 / m) : v;
}

// stores the fan of a clipped polygon; false when the ring cannot take it
bool storepoly(decalbank &b, const decalpoly &poly, const fvec3 &p, const fvec3 &t, const fvec3 &bt)
{
    // A fan over n corners has n - 2 triangles, so 6 corners take 12 vertices. Callers pass at
    // least 3 corners.
    int w = 3 * (poly.n - 2);
    if(w > b.maxverts - 3) return false;
    while(b.availverts < w)
        if(!dropoldest(b)) return false;
    b.availverts -= w;
    // A point one radius from p along t lands on the image edge: 0.5 + 0.5 = 1. With quarter
    // images h is 0.25, so the square covers 0 to 0.5 before the offsets are added.
    float h = b.flags & decalsubimage ? 0.25f : 0.5f, s = h / b.radius;
    auto put = [&](const fvec3 &x, decalvertex &out)
    {
        out.pos[0] = x.x;
        out.pos[1] = x.y;
        out.pos[2] = x.z;
        fvec3 d = x - p;
        out.u = h + b.offsetu + s * t.dot(d);
        out.v = h + b.offsetv + s * bt.dot(d);
        out.colour[0] = b.colour[0];
        out.colour[1] = b.colour[1];
        out.colour[2] = b.colour[2];
        out.colour[3] = 255;
    };
    for(int i = 1; i + 1 < poly.n; i++)
    {
        decalvertex *tri = &b.verts[b.endvert];
        put(poly.v[0], tri[0]);
        put(poly.v[i], tri[1]);
        put(poly.v[i + 1], tri[2]);
        b.endvert += 3;
        // maxverts is a multiple of 3 and endvert moves by 3, so no triangle straddles the end of
        // the array.
        if(b.endvert >= b.maxverts) b.endvert = 0;
    }
    return true;
}
} // namespace

void clipdecalface(decalbank &b, const octcube &c, int o, const fvec3 corners[8], bool flat)
{
    struct plane
    {
        fvec3 n;
        decalpoly poly;
    };
    plane planes[2];
    int count = 0;
    if(flat)
    {
        plane &q = planes[count++];
        q.n = fvec3();
        (&q.n.x)[o >> 1] = o & 1 ? 1.0f : -1.0f;
        for(int i = 0; i < 4; i++) q.poly.v[i] = corners[facevertorder[o][i]];
        q.poly.n = 4;
    }
    else
    {
        fvec3 v[4];
        for(int i = 0; i < 4; i++) v[i] = corners[facecornerindex(c, o, i)];
        // The quad is split along v[0] to v[2]. A half whose corners coincide or line up has a
        // zero cross product and is left out. Two valid halves with a faceconvexsign of 0 are
        // clipped once as a single quad.
        fvec3 a = (v[1] - v[0]).cross(v[2] - v[0]), bn = (v[2] - v[0]).cross(v[3] - v[0]);
        bool avalid = a.magnitude() > 0, bvalid = bn.magnitude() > 0;
        if(avalid && bvalid && faceconvexsign(c, o) == 0)
        {
            plane &q = planes[count++];
            q.n = normalised(a);
            for(int i = 0; i < 4; i++) q.poly.v[i] = v[i];
            q.poly.n = 4;
        }
        else
        {
            if(avalid)
            {
                plane &q = planes[count++];
                q.n = normalised(a);
                q.poly.v[0] = v[0];
                q.poly.v[1] = v[1];
                q.poly.v[2] = v[2];
                q.poly.n = 3;
            }
            if(bvalid)
            {
                plane &q = planes[count++];
                q.n = normalised(bn);
                q.poly.v[0] = v[0];
                q.poly.v[1] = v[2];
                q.poly.v[2] = v[3];
                q.poly.n = 3;
            }
        }
    }
    for(int k = 0; k < count; k++)
    {
        const fvec3 &n = planes[k].n;
        if(n.dot(b.normal) <= 0) continue;
        float dist = n.dot(planes[k].poly.v[0] - b.centre);
        if(fabsf(dist) > b.radius) continue;
        // n * dist moves the centre onto the face's plane, so the square is cut around the nearest
        // point of that plane.
        fvec3 p = b.centre + n * dist;
        // a frame in the plane, from the normal's largest component
        float ax = fabsf(n.x), ay = fabsf(n.y), az = fabsf(n.z);
        fvec3 t0;
        if(ax > ay && ax > az) t0 = fvec3(n.y, -n.x, 0);
        else if(ax > ay) t0 = fvec3(-n.z, 0, n.x);
        else if(ay > az) t0 = fvec3(0, n.z, -n.y);
        else t0 = fvec3(-n.z, 0, n.x);
        t0 = normalised(t0);
        fvec3 b0 = t0.cross(n);
        // The decal's own axes are projected into the plane, so the image keeps its direction
        // across faces of different slope. Two projected axes need not be perpendicular, so bt has
        // its part along t removed.
        fvec3 t = normalised(t0 * t0.dot(b.tangent) + b0 * b0.dot(b.tangent));
        fvec3 bp = normalised(t0 * t0.dot(b.bitangent) + b0 * b0.dot(b.bitangent));
        fvec3 bt = normalised(bp - t * bp.dot(t));
        // The four cuts keep what lies within radius of p along t and bt. clippoly cannot work in
        // place, so x and y swap roles and the result ends up in x.
        decalpoly x = planes[k].poly, y;
        clippoly(x, y, t, p, b.radius);
        if(y.n < 3) continue;
        clippoly(y, x, t * -1, p, b.radius);
        if(x.n < 3) continue;
        clippoly(x, y, bt, p, b.radius);
        if(y.n < 3) continue;
        clippoly(y, x, bt * -1, p, b.radius);
        if(x.n < 3) continue;
        if(!storepoly(b, x, p, t, bt)) return;
    }
}

// ---- the walk ----

static void cellcorners(const octcube &c, const int o[3], int size, uint8_t faces, bool solid, fvec3 out[8])
{
    uint8_t need = facecornermask[faces & 63];
    for(int i = 0; i < 8; i++)
        if(need & (1 << i))
        {
            float p[3];
            cornerposfloat(c, o[0], o[1], o[2], size, p, i, solid);
            out[i] = fvec3(p[0], p[1], p[2]);
        }
}

void gatherdecaltris(decalbank &b, octcube *cells, const int origin[3], int size, const uint8_t *masks, uint8_t done)
{
    int m[3] = { origin[0] + size, origin[1] + size, origin[2] + size };
    int lo = 0, hi = 0; // bits per axis: the low and the high half meet the box
    for(int a = 0; a < 3; a++)
    {
        // A box from 500 to 520 around a middle of 512 sets both bits, while one starting at 520
        // sets only hi.
        if(b.bbmin[a] < m[a]) lo |= 1 << a;
        if(m[a] < b.bbmin[a] + b.bbsize[a]) hi |= 1 << a;
    }
    for(int i = 0; i < 8; i++)
    {
        bool meets = true;
        for(int a = 0; a < 3; a++)
            if(!((i >> a) & 1 ? hi & (1 << a) : lo & (1 << a))) meets = false;
        if(!meets) continue;
        octcube &c = cells[i];
        int o[3] = { origin[0] + ((i & 1) ? size : 0), origin[1] + ((i >> 1 & 1) ? size : 0),
                     origin[2] + ((i >> 2 & 1) ? size : 0) };
        fvec3 corners[8];
        if(c.children)
        {
            // Faces clipped whole on a divided cell are added to done, so the recursion does not
            // lay the decal on them twice. When no visible face is left to do, the children are
            // not entered.
            uint8_t vis = cellvismask(c), faces = cellclipmask(c) & vis & ~done;
            if(faces)
            {
                cellcorners(c, o, size, faces, true, corners);
                for(int f = 0; f < 6; f++)
                    if(faces & (1 << f)) clipdecalface(b, c, f, corners, true);
            }
            if(vis & ~done)
            {
                uint8_t childmasks[8];
                for(int k = 0; k < 8; k++) childmasks[k] = childvismask(c, k);
                gatherdecaltris(b, c.children, o, size / 2, childmasks, done | faces);
            }
            continue;
        }
        if(iscellempty(c)) continue;
        bool glass = (cellmaterial(c) & matvolume) == matglass;
        uint8_t faces = 0;
        // Below the root the parent has already worked out the masks. The root call passes null,
        // so there each face is tested for exposure.
        if(masks) faces = masks[i] & ~done;
        else
            for(int f = 0; f < 6; f++)
            {
                if(done & (1 << f)) continue;
                bool shows = glass ? faceexposed(c, f, o[0], o[1], o[2], size, matglass, matair, matvolume)
                                   : c.texture[f] != 0 && faceexposed(c, f, o[0], o[1], o[2], size, 0, 0, 7);
                if(shows) faces |= 1 << f;
            }
        if(!faces) continue;
        cellcorners(c, o, size, faces, glass, corners);
        for(int f = 0; f < 6; f++)
            if(faces & (1 << f)) clipdecalface(b, c, f, corners, glass || c.faces[f >> 1] == facesolid);
    }
}

// ---- placing and ageing ----

void placedecal(int kind, const fvec3 &centre, const fvec3 &normal, float radius, const uint8_t colour[3], int subimage)
{
    if(!decals || kind < 0 || kind >= decalkinds) return;
    decalbank &b = decalbanks[kind];
    if(!b.verts || !octroot) return;
    if(decalcamera().dist(centre) - radius > maxdecaldistance) return;
    int r = (int)ceilf(radius);
    const float c[3] = { centre.x, centre.y, centre.z };
    for(int a = 0; a < 3; a++)
    {
        b.bbmin[a] = (int)c[a] - r;
        b.bbsize[a] = 2 * r;
    }
    b.colour[0] = colour[0];
    b.colour[1] = colour[1];
    b.colour[2] = colour[2];
    b.centre = centre;
    b.normal = normal;
    b.radius = radius;
    // The reordered normal is only a starting direction, and the next line removes its part along
    // the normal, which must have unit length. A normal of 0, 0, 1 gives the tangent 1, 0, 0.
    fvec3 t(normal.z, -normal.x, normal.y);
    t = t - normal * t.dot(normal);
    if(b.flags & decalrotate)
    {
        float angle = float((nextrandom() & 0xFFFFFF) % 360) * 0.017453292f, ca = cosf(angle), sa = sinf(angle);
        // about the normal: t cos + (n x t) sin + n (n . t)(1 - cos)
        t = t * ca + normal.cross(t) * sa + normal * (normal.dot(t) * (1 - ca));
    }
    b.tangent = t.magnitude() > 0 ? t * (1 / t.magnitude()) : t;
    b.bitangent = b.tangent.cross(normal);
    b.offsetu = b.offsetv = 0;
    if(b.flags & decalsubimage)
    {
        // Bit 0 picks the half in u and bit 1 the half in v, so subimage 2 gives the offsets 0 and
        // 0.5.
        b.offsetu = subimage & 1 ? 0.5f : 0;
        b.offsetv = subimage & 2 ? 0.5f : 0;
    }
    b.placestart = b.endvert;
    int origin[3] = { 0, 0, 0 };
    gatherdecaltris(b, octroot, origin, worldspan / 2, nullptr, 0);
    int added = ringspan(b, b.placestart, b.endvert);
    if(dbgdec)
        consolemsg(linekinddebug, "tris = %d, verts = %d, total tris = %d", added / 3, added,
                   (b.maxverts - b.availverts - 3) / 3);
    if(!added) return;
    int next = b.enddecal + 1;
    if(next >= b.maxdecals) next = 0;
    // If the slot after the new record holds the oldest decal, that one goes first, since equal
    // indices would read as an empty ring.
    if(next == b.startdecal) dropoldest(b);
    decalrecord &d = b.decals[b.enddecal];
    d.millis = gametime;
    d.colour[0] = b.colour[0];
    d.colour[1] = b.colour[1];
    d.colour[2] = b.colour[2];
    // The largest maxdecaltris, 16384, gives 49155 vertices, so the indices fit in 16 bits.
    d.startvert = (uint16_t)b.placestart;
    d.endvert = (uint16_t)b.endvert;
    b.enddecal = next;
}

static void writefade(decalbank &b, const decalrecord &d, int a)
{
    uint8_t c[3];
    // Multiply and additive banks fade by scaling the colour as well, so 200 at a = 128 becomes
    // 100. A bank with none of these flags keeps its colour and fades by alpha alone.
    if(b.flags & decaloverbright)
    {
        int g = decalgreyfade ? a : 128;
        c[0] = c[1] = c[2] = (uint8_t)g;
    }
    else if(b.flags & (decalmultiply | decaladditive))
        for(int k = 0; k < 3; k++) c[k] = (uint8_t)(d.colour[k] * a / 256);
    else
        for(int k = 0; k < 3; k++) c[k] = d.colour[k];
    for(int v = d.startvert; v != d.endvert; v = v + 1 >= b.maxverts ? 0 : v + 1)
    {
        decalvertex &x = b.verts[v];
        x.colour[0] = c[0];
        x.colour[1] = c[1];
        x.colour[2] = c[2];
        x.colour[3] = (uint8_t)a;
    }
}

void agedecals(decalbank &b)
{
    if(!b.decals) return;
    int life = b.timetolive < 0 ? decalfade : b.timetolive, in = b.fadeintime, out = b.fadeouttime;
    // The decals of a bank share one lifetime and lie in order of placement, so the loop can stop
    // at the first live one. With a decalfade of 10000 and a fade-out of 1000, a decal goes at age
    // 11000.
    while(b.startdecal != b.enddecal && b.decals[b.startdecal].millis <= gametime - life - out)
        if(++b.startdecal >= b.maxdecals) b.startdecal = 0;
    if(b.startdecal == b.enddecal) b.startvert = b.endvert = 0;
    else b.startvert = b.decals[b.startdecal].startvert;
    // The free count leaves out the 3 spare vertices: of 3075, a start of 300 and an end of 900
    // leave 2472, and a start of 900 and an end of 300 leave 597.
    b.availverts = b.endvert < b.startvert ? b.startvert - b.endvert - 3 : b.startvert + b.maxverts - b.endvert - 3;
    if(in > 0)
        for(int i = b.enddecal; i != b.startdecal;)
        {
            // This walks back from the newest decal and ends at the first one past its fade-in, as
            // those before it are older still. Age 100 of 500 writes 51.
            i = i ? i - 1 : b.maxdecals - 1;
            decalrecord &d = b.decals[i];
            int age = gametime - d.millis;
            if(age >= in) break;
            writefade(b, d, std::max(0, age) * 256 / in);
        }
    for(int i = b.startdecal; i != b.enddecal; i = i + 1 >= b.maxdecals ? 0 : i + 1)
    {
        decalrecord &d = b.decals[i];
        int left = life + out - (gametime - d.millis);
        // The decals after this one are younger, so none of them is fading out yet. With a
        // fade-out of 1000, 750 left writes 192. A fade-out of 0 breaks here, before the division.
        if(left >= out) break;
        writefade(b, d, std::min(255, int(unsigned(left) * 256 / unsigned(out))));
    }
}
