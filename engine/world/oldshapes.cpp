/*
 * Rewrites cells whose edge bytes hold face depths into cells whose bytes hold corner positions.
 * For each corner, oldcornerpos builds the planes of the three faces that meet there and
 * intersects them; the rounded point is written back through setcornervertex. Both forms use the
 * same bytes, so nothing marks a cell as converted, and a second run would read positions as
 * depths.
 */
#include "engine/world/oldshapes.h"
#include "engine/world/octree.h"
#include "engine/core/console.h"
#include <cmath>
#include <cstring>

void convertoldcells()
{
    consolemsg(linekindwarning, "WARNING: old map, use savecurrentmap");
    for(int i = 0; i < 8; i++) convertoldcell(octroot[i]);
    markworldchanged();
}

int oldcornernibble(float q)
{
    // The cast truncates toward zero, so the clamp below also has to cover negative results.
    int n = int(q + 0.49f);
    return n < 0 ? 0 : (n > 8 ? 8 : n);
}

void convertoldcell(octcube &c)
{
    if(c.children)
        for(int i = 0; i < 8; i++) convertoldcell(c.children[i]);
    // Solid and empty cells keep their bytes as they are.
    if(isentirelysolid(c) || iscellempty(c)) return;
    // The eight corners share edge bytes and are worked out from the old depths in c, so results
    // gather in a copy; writing in place would feed converted values to later corners.
    octcube t = c;
    for(int i = 0; i < 8; i++)
    {
        int p[3] = { (i & 1) * 8, ((i >> 1) & 1) * 8, ((i >> 2) & 1) * 8 };
        float q[3];
        oldcornerpos(p, c, q);
        int v[3] = { oldcornernibble(q[0]), oldcornernibble(q[1]), oldcornernibble(q[2]) };
        setcornervertex(p, t, v);
    }
    // Only the edges go back; children, textures and the extension stay untouched.
    memcpy(c.edges, t.edges, sizeof(c.edges));
}

// the old depth of the face perpendicular to d through the corner p
static int olddepth(const octcube &c, const int p[3], int d)
{
    uint8_t e = c.edges[4 * d + 2 * (p[axiscol[d]] / 8) + p[axisrow[d]] / 8];
    return p[d] == 8 ? edgehigh(e) : edgelow(e);
}

static void plane3(const float p[3], const float a[3], const float b[3], float plane[4])
{
    float e1[3] = { a[0] - p[0], a[1] - p[1], a[2] - p[2] }, e2[3] = { b[0] - p[0], b[1] - p[1], b[2] - p[2] };
    float n[3] = { e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0] };
    float len = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if(!(len > 0))
    {
        // collinear corners have no plane: a zero plane leaves the corner to the clamp
        plane[0] = plane[1] = plane[2] = plane[3] = 0;
        return;
    }
    for(int k = 0; k < 3; k++) plane[k] = n[k] / len;
    plane[3] = -(plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2]);
}

void oldfaceplane(const octcube &c, const int p[3], const int a[3], const int b[3], float plane[4])
{
    // The face is perpendicular to the axis on which the three corners agree; x is what remains
    // when neither y nor z fits.
    int d = (p[1] == a[1] && p[1] == b[1]) ? 1 : ((p[2] == a[2] && p[2] == b[2]) ? 2 : 0);
    float fp[3], fa[3], fb[3];
    for(int k = 0; k < 3; k++)
    {
        fp[k] = float(p[k]);
        fa[k] = float(a[k]);
        fb[k] = float(b[k]);
    }
    fp[d] = float(olddepth(c, p, d));
    fa[d] = float(olddepth(c, a, d));
    fb[d] = float(olddepth(c, b, d));
    plane3(fp, fa, fb, plane);
}

// the plane of three corners of a solid cell: the depth is the corner's own coordinate
static void solidfaceplane(const int p[3], const int a[3], const int b[3], float plane[4])
{
    float fp[3], fa[3], fb[3];
    for(int k = 0; k < 3; k++)
    {
        fp[k] = float(p[k]);
        fa[k] = float(a[k]);
        fb[k] = float(b[k]);
    }
    plane3(fp, fa, fb, plane);
}

static bool sameplane(const float *x, const float *y) { return x[0] == y[0] && x[1] == y[1] && x[2] == y[2] && x[3] == y[3]; }

void oldcornerpos(const int p[3], const octcube &c, float out[3])
{
    // a, b and e are the neighbours of p along x, y and z, so p1 is the z face, p2 the x face and
    // p3 the y face.
    int a[3] = { 8 - p[0], p[1], p[2] }, b[3] = { p[0], 8 - p[1], p[2] }, e[3] = { p[0], p[1], 8 - p[2] };
    float p1[4], p2[4], p3[4];
    oldfaceplane(c, p, a, b, p1);
    oldfaceplane(c, p, b, e, p2);
    oldfaceplane(c, p, e, a, p3);
    // Two equal planes leave no single meeting point, so one of them is swapped for the undeformed
    // side of the cell.
    if(sameplane(p1, p2)) solidfaceplane(p, a, b, p1);
    if(sameplane(p1, p3)) solidfaceplane(p, a, b, p1);
    if(sameplane(p2, p3)) solidfaceplane(p, b, e, p2);
    intersectplanes(p1, p2, p3, out);
    for(int k = 0; k < 3; k++)
    {
        // a NaN (from planes that meet nowhere) clamps to 0 like any value below the range
        if(!(out[k] >= 0)) out[k] = 0;
        else if(out[k] > 8) out[k] = 8;
    }
}

static void cross3(const float *a, const float *b, float *out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

bool intersectplanes(const float p1[4], const float p2[4], const float p3[4], float out[3])
{
    float ab[3], bc[3], ca[3];
    cross3(p1, p2, ab);
    cross3(p2, p3, bc);
    cross3(p3, p1, ca);
    // Cramer's rule. For the planes x = 3, y = 5 and z = 2, with offsets -3, -5 and -2, det is 1
    // and the point (3, 5, 2).
    float det = ab[0] * p3[0] + ab[1] * p3[1] + ab[2] * p3[2];
    for(int k = 0; k < 3; k++) out[k] = -(p1[3] * bc[k] + p2[3] * ca[k] + p3[3] * ab[k]);
    if(det == 0) return false;
    for(int k = 0; k < 3; k++) out[k] /= det;
    return true;
}
