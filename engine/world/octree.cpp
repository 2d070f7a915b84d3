/*
 * Builds, divides, repairs and searches the octree of cells that fills the world. Cells live in
 * arrays of eight, made by alloccubes and given up through releasecube and freecubearray, with
 * cubearraycount following both. Lookups halve the span from octroot, or from a block further
 * down, until they reach the wanted cell; with a positive size they call splitcube on the way, so
 * a lookup may change the tree. The walk leaves its result in lastfoundcube, from which printcube
 * starts again. Splitting, dropping children and repairing leaves advance worldstamp, which makes
 * side masks filled earlier stale.
 */
#include "engine/world/octree.h"
#include "engine/world/clipplanes.h"
#include "engine/world/faces.h"
#include "engine/world/worldhooks.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include <cstdlib>
#include <cstring>

const materialentry materialtable[8] = { { "air", matair },       { "water", matwater },   { "clip", matclip },
                                         { "glass", matglass },   { "noclip", matnoclip }, { "lava", matlava },
                                         { "aiclip", mataiclip }, { "death", matdeath } };

int materialcodeof(const char *name)
{
    for(const materialentry &m : materialtable)
        if(!strcmp(m.name, name)) return m.code;
    return -1;
}

// Row and column axes follow the dimension in cyclic order, and the edge byte number 4d + 2c + r
// rests on that order.
const int axisrow[3] = { 1, 2, 0 };
const int axiscol[3] = { 2, 0, 1 };
const int axisdim[3] = { 0, 1, 2 };

const int cornerpos[8][3] = { { 8, 8, 0 }, { 0, 8, 0 }, { 0, 8, 8 }, { 8, 8, 8 },
                              { 8, 0, 8 }, { 0, 0, 8 }, { 0, 0, 0 }, { 8, 0, 0 } };

const uint16_t facevertorder[6][4] = { { 2, 1, 6, 5 }, { 3, 4, 7, 0 }, { 4, 5, 6, 7 },
                                       { 1, 2, 3, 0 }, { 6, 1, 0, 7 }, { 5, 4, 3, 2 } };

// In each row the first two bytes run along one axis and the last two along the other;
// facecollapsed depends on this grouping.
const uint8_t faceedgeindex[6][4] = { { 4, 5, 8, 10 },  { 6, 7, 9, 11 }, { 0, 2, 8, 9 },
                                      { 1, 3, 10, 11 }, { 0, 1, 4, 6 },  { 2, 3, 5, 7 } };

const uint8_t faceedgepairs[6][4] = { { 4, 5, 8, 10 },  { 6, 7, 9, 11 }, { 8, 9, 0, 2 },
                                      { 10, 11, 1, 3 }, { 0, 1, 4, 6 },  { 2, 3, 5, 7 } };

// Each set bit o of s adds the four corners that row o of facevertorder lists. For s = 5, faces 0
// and 2, that is 0x66 | 0xF0 = 0xF6. The two tables have to change together.
#define FCM(s)                                                                                                                   \
    ((((s)&1) ? 0x66 : 0) | (((s)&2) ? 0x99 : 0) | (((s)&4) ? 0xF0 : 0) | (((s)&8) ? 0x0F : 0) | (((s)&16) ? 0xC3 : 0) |         \
     (((s)&32) ? 0x3C : 0))
#define FCM4(s) FCM(s), FCM((s) + 1), FCM((s) + 2), FCM((s) + 3)
#define FCM16(s) FCM4(s), FCM4((s) + 4), FCM4((s) + 8), FCM4((s) + 12)
const uint8_t facecornermask[64] = { FCM16(0), FCM16(16), FCM16(32), FCM16(48) };
#undef FCM16
#undef FCM4
#undef FCM

// Runs during static initialisation. cubearraycount has a constant initialiser, so it is already 0
// by then and keeps the 1 counted here, although it is defined further down.
octcube *octroot = alloccubes(facesolid);
int worldspan = 1024;
int worldspanbits = 10;
int cubearraycount = 0;
int lastfoundcube[4] = { 0, 0, 0, 0 };
uint32_t worldstamp = 1;

void markworldchanged()
{
    if(++worldstamp == 0) worldstamp = 1; // 0 means "never filled"
}

octcube *alloccubes(uint32_t faceword)
{
    octcube *c = new octcube[8];
    for(int i = 0; i < 8; i++)
    {
        c[i].children = nullptr;
        c[i].ext = nullptr;
        setcellfaces(c[i], faceword);
        for(int o = 0; o < 6; o++) c[i].texture[o] = uint16_t(o + 2);
    }
    cubearraycount++;
    return c;
}

cubeextra *ensurecubeextra(octcube &c)
{
    if(!c.ext)
    {
        c.ext = new cubeextra;
        memset(c.ext, 0, sizeof(cubeextra));
        // Zero is a good start for the other fields, but here none is -1, so it has to be set
        // after the memset.
        c.ext->tjoint = -1;
    }
    return c.ext;
}

void freecubeextra(octcube &c)
{
    // Frees the record alone, not what its pointers refer to; releasecube gives those up first.
    delete c.ext;
    c.ext = nullptr;
}

// The hooks are handed the cell, so the extension stays attached until they have run and is
// deleted last. The cell's own edges are left alone, which lets validatecells set a shape first
// and release afterwards.
void releasecube(octcube &c)
{
    if(c.ext)
    {
        cubeextra &e = *c.ext;
        if(e.geometry)
        {
            worldhook.freegeomchunk(e.geometry, true);
            e.geometry = nullptr;
        }
        e.mergedfaces = 0;
        e.tjoint = -1;
        worldhook.releasesurfaces(c);
        worldhook.releasenormals(c);
        unlinkclipcache(c);
        worldhook.freecubeentlinks(c);
        e.mergeorigins = 0;
        delete[] e.merges;
        e.merges = nullptr;
        freecubeextra(c);
    }
    if(c.children)
    {
        for(int i = 0; i < 8; i++) releasecube(c.children[i]);
        delete[] c.children;
        c.children = nullptr;
        // One array of eight is gone; the arrays further down were counted off by the recursive
        // calls.
        cubearraycount--;
        markworldchanged();
    }
}

void freecubearray(octcube *cells)
{
    if(!cells) return;
    for(int i = 0; i < 8; i++) releasecube(cells[i]);
    delete[] cells;
    cubearraycount--;
}

// Counts the cell itself too: a leaf gives 1, a cell with eight leaves 9.
int subtreecellcount(const octcube &c)
{
    if(!c.children) return 1;
    int n = 1;
    for(int i = 0; i < 8; i++) n += subtreecellcount(c.children[i]);
    return n;
}

// ---- corner accessors ----

int edgethroughcorner(const int corner[3], int d) { return 4 * d + 2 * (corner[axiscol[d]] >> 3) + (corner[axisrow[d]] >> 3); }

// For corner (8, 0, 0) and d = 1 the column axis is x and the row axis z, so the byte is 4 + 2 + 0
// = 6; the corner lies at the near end of y, so its low nibble is taken.
int cornernibble(const octcube &c, const int corner[3], int d)
{
    uint8_t e = c.edges[edgethroughcorner(corner, d)];
    return corner[d] ? edgehigh(e) : edgelow(e);
}

void cornervertex(const int corner[3], const octcube &c, int out[3])
{
    for(int a = 0; a < 3; a++) out[a] = cornernibble(c, corner, a);
}

void setcornervertex(const int corner[3], octcube &c, const int v[3])
{
    for(int a = 0; a < 3; a++)
    {
        uint8_t &e = c.edges[edgethroughcorner(corner, a)];
        // Four bits are kept, so a value outside 0..15 would wrap; the other nibble of the byte
        // belongs to the opposite corner and must survive.
        int n = v[a] & 0xF;
        e = corner[a] ? uint8_t((e & 0x0F) | (n << 4)) : uint8_t((e & 0xF0) | n);
    }
}

// x, y and z here mean row, column and depth relative to d. With d = 1, the flags 1, 0, 0 give the
// corner (0, 0, 8).
static void cornerfromaxes(int d, int x, int y, int z, int corner[3])
{
    corner[axisrow[d]] = x ? 8 : 0;
    corner[axiscol[d]] = y ? 8 : 0;
    corner[d] = z ? 8 : 0;
}

// Only the choice of corner depends on d; out comes back in world order x, y, z.
void readcorneroffsets(const octcube &c, int d, int x, int y, int z, int out[3])
{
    int corner[3];
    cornerfromaxes(d, x, y, z, corner);
    cornervertex(corner, c, out);
}

void writecorneroffsets(octcube &c, int d, int x, int y, int z, const int v[3])
{
    int corner[3];
    cornerfromaxes(d, x, y, z, corner);
    setcornervertex(corner, c, v);
}

// Compares the four depths with each other, so a face sunk evenly into the cell is flat too;
// faceonboundary also asks that it reach the cell side.
bool faceisflat(const octcube &c, int o)
{
    int d = o >> 1;
    const uint8_t *e = &c.edges[4 * d];
    if(o & 1)
    {
        int h = edgehigh(e[0]);
        return edgehigh(e[1]) == h && edgehigh(e[2]) == h && edgehigh(e[3]) == h;
    }
    int l = edgelow(e[0]);
    return edgelow(e[1]) == l && edgelow(e[2]) == l && edgelow(e[3]) == l;
}

bool faceonboundary(const octcube &c, int o)
{
    int d = o >> 1;
    const uint8_t *e = &c.edges[4 * d];
    if(o & 1) return (e[0] >> 4) == 8 && (e[1] >> 4) == 8 && (e[2] >> 4) == 8 && (e[3] >> 4) == 8;
    return !(e[0] & 0xF) && !(e[1] & 0xF) && !(e[2] & 0xF) && !(e[3] & 0xF);
}

uint32_t packfaceedges(const octcube &c, int o)
{
    const uint8_t *fe = faceedgeindex[o];
    return uint32_t(c.edges[fe[0]]) | (uint32_t(c.edges[fe[1]]) << 8) | (uint32_t(c.edges[fe[2]]) << 16) |
           (uint32_t(c.edges[fe[3]]) << 24);
}

static bool edgezerolength(uint8_t e) { return edgelow(e) == edgehigh(e); }

// A face shrinks to a line or a point once both opposite edges along one axis have no length. Low
// bytes 0x44 and 0x33 are enough, whatever the upper two hold.
bool facecollapsed(uint32_t packed)
{
    uint8_t e0 = packed & 0xFF, e1 = (packed >> 8) & 0xFF, e2 = (packed >> 16) & 0xFF, e3 = packed >> 24;
    return (edgezerolength(e0) && edgezerolength(e1)) || (edgezerolength(e2) && edgezerolength(e3));
}

// ---- subdivision ----

static int clampint(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Works on doubled coordinates 0..16, so the cutting plane lies at 8. a and b are the ends, xd the
// axis being halved and d the axis of the height returned. perfect is only ever cleared, so one
// flag can be passed through a series of calls.
int splitedgemid(const int a[3], const int b[3], int xd, int d, bool &perfect)
{
    int ax = a[xd], bx = b[xd], ay = a[d], by = b[d];
    if(ay == by) return ay;
    if(ax == bx)
    {
        perfect = false;
        return ay;
    }
    bool crossx = (ax < 8 && bx > 8) || (ax > 8 && bx < 8);
    bool crossy = (ay < 8 && by > 8) || (ay > 8 && by < 8);
    // The line passes height 8 without reaching the middle of xd, so the height is pinned to 8.
    // The call with the axes swapped serves only to clear perfect if that crossing is inexact;
    // there the crossing test holds for xd, so it does not recurse again.
    if(crossy && !crossx)
    {
        splitedgemid(a, b, d, xd, perfect);
        return 8;
    }
    // With both ends on one side of the middle, the height of the end nearer to 8 stands in for
    // the midpoint.
    if(ax <= 8 && bx <= 8) return bx < ax ? ay : by;
    if(ax >= 8 && bx >= 8) return ax < bx ? ay : by;
    // Fixed point with 8 fraction bits. From (0, 0) to (12, 2), s = 2 * 8 * 256 / 12 = 341, which
    // leaves a fraction: y is 1 and the split is not perfect. From (0, 0) to (16, 8), s is 1024
    // and y exactly 4.
    int s = ((by - ay) * (8 - ax) * 256) / (bx - ax);
    int y = ay + s / 256;
    if(!(abs(s) & 0xFF))
    {
        if(crossy)
        {
            if(y != 8) perfect = false;
            return 8;
        }
        if(y < 0 || y > 16) perfect = false;
    }
    else
    {
        perfect = false;
        if(crossy) return 8;
    }
    return clampint(y, 0, 16);
}

static void givechildrenmaterial(const octcube &parent, octcube *children)
{
    uint8_t mat = cellmaterial(parent);
    // Air is what a cell without an extension reports, so no records are made for it.
    if(!mat) return;
    for(int i = 0; i < 8; i++) ensurecubeextra(children[i])->material = mat;
}

// The new array is hung on the cell at the end, once its shapes are final. The cell keeps its own
// edge bytes. A cell that is already divided is left as it is and reported as exact.
bool splitcube(octcube &c, bool fullcheck, bool brighten)
{
    if(c.children) return true;
    markworldchanged();
    if(iscellempty(c) || isentirelysolid(c))
    {
        bool empty = iscellempty(c);
        octcube *ch = alloccubes(empty ? faceempty : facesolid);
        for(int i = 0; i < 8; i++) memcpy(ch[i].texture, c.texture, sizeof(c.texture));
        givechildrenmaterial(c, ch);
        c.children = ch;
        if(brighten && !empty)
            for(int i = 0; i < 8; i++) worldhook.setbrightsurfaces(ch[i]);
        return true;
    }

    octcube *ch = alloccubes(facesolid);
    bool perfect = true;
    givechildrenmaterial(c, ch);
    int v[8][3];
    for(int i = 0; i < 8; i++)
    {
        int corner[3] = { (i & 1) * 8, ((i >> 1) & 1) * 8, ((i >> 2) & 1) * 8 };
        cornervertex(corner, c, v[i]);
        // Doubling puts the corners on the children's scale, where one child is 8 wide. v is
        // indexed like the children, x + 2y + 4z.
        for(int a = 0; a < 3; a++) v[i][a] *= 2;
    }
    for(int j = 0; j < 6; j++)
    {
        int d = j >> 1, z = j & 1, ra = axisrow[d], ca = axiscol[d];
#define P(r, cc) v[(z << d) | ((r) << ra) | ((cc) << ca)]
        // Heights of this face on a 3 by 3 grid of row and column: corners, edge midpoints and
        // centre. Neighbouring children read the same entries, so their shapes meet.
        int e[3][3];
        e[0][0] = P(0, 0)[d];
        e[0][2] = P(0, 1)[d];
        e[2][0] = P(1, 0)[d];
        e[2][2] = P(1, 1)[d];
        e[0][1] = splitedgemid(P(0, 0), P(0, 1), ca, d, perfect);
        e[2][1] = splitedgemid(P(1, 1), P(1, 0), ca, d, perfect);
        e[1][0] = splitedgemid(P(0, 0), P(1, 0), ra, d, perfect);
        e[1][2] = splitedgemid(P(1, 1), P(0, 1), ra, d, perfect);
        bool p1 = perfect, p2 = perfect;
        int c1 = splitedgemid(P(0, 0), P(1, 1), ra, d, p1);
        int c2 = splitedgemid(P(0, 1), P(1, 0), ra, d, p2);
#undef P
        // The two diagonals can disagree at the centre of a bent face. The outer height wins, the
        // larger on a far face and the smaller on a near one, and exactness is judged by the
        // diagonal chosen.
        int centre = z ? (c1 > c2 ? c1 : c2) : (c1 < c2 ? c1 : c2);
        e[1][1] = centre;
        perfect = centre == c1 ? p1 : p2;
        for(int k = 0; k < 8; k++)
        {
            int bd = (k >> d) & 1, br = (k >> ra) & 1, bc = (k >> ca) & 1;
            ch[k].texture[j] = c.texture[j];
            for(int r = 0; r < 2; r++)
                for(int cc = 0; cc < 2; cc++)
                {
                    uint8_t &edge = ch[k].edges[4 * d + 2 * cc + r];
                    // A height of 12 becomes 8 in the lower child and 4 in the upper. If the
                    // parent ends at 6, the upper child gets 0 for both near and far, and
                    // validatecells then empties it.
                    int n = clampint(e[br + r][bc + cc] - 8 * bd, 0, 8);
                    edge = z ? uint8_t((edge & 0x0F) | (n << 4)) : uint8_t((edge & 0xF0) | n);
                }
        }
    }
    // The new cells are leaves, so the size passed here is not looked at.
    validatecells(ch, worldspan);
    if(fullcheck)
        for(int i = 0; i < 8; i++)
        {
            if(!shapeisconvex(ch[i]))
            {
                setcellfaces(ch[i], faceempty);
                perfect = false;
            }
        }
    c.children = ch;
    if(brighten)
        for(int i = 0; i < 8; i++)
            if(!iscellempty(ch[i])) worldhook.setbrightsurfaces(ch[i]);
    return perfect;
}

void emptyifcollapsed(const uint8_t *axisedges, octcube &c)
{
    for(int i = 0; i < 4; i++)
        if(!edgezerolength(axisedges[i])) return;
    setcellfaces(c, faceempty);
}

// Catches cells without thickness along some axis, and edges beyond 8 or reversed. A low nibble
// above 8 needs no test of its own, as the high one is then above 8 or below it. An empty leaf
// counts as invalid as well; emptying it again changes nothing but worldstamp.
static bool leafinvalid(const octcube &c)
{
    for(int d = 0; d < 3; d++)
    {
        const uint8_t *e = &c.edges[4 * d];
        if(edgezerolength(e[0]) && edgezerolength(e[1]) && edgezerolength(e[2]) && edgezerolength(e[3])) return true;
    }
    for(int i = 0; i < 12; i++)
    {
        uint8_t e = c.edges[i];
        if(edgehigh(e) > 8 || edgehigh(e) < edgelow(e)) return true;
    }
    return false;
}

void validatecells(octcube *cells, int size)
{
    for(int i = 0; i < 8; i++)
    {
        octcube &c = cells[i];
        if(c.children)
        {
            // size halves with each level, which bounds the recursion: a cell still divided when
            // it drops below 2 becomes a solid leaf.
            if(size < 2)
            {
                setcellfaces(c, facesolid);
                releasecube(c);
            }
            else validatecells(c.children, size / 2);
        }
        else if(leafinvalid(c))
        {
            setcellfaces(c, faceempty);
            markworldchanged();
        }
    }
}

// ---- lookups ----

octcube &findcube(int x, int y, int z, int size)
{
    const int origin[3] = { 0, 0, 0 };
    return findcubebelow(octroot, origin, worldspan, x, y, z, size);
}

// There is no range check: a point outside the block falls into the border cells on its side. With
// span 1024 and x = 700, the first half is 512, so the upper child is taken and ox becomes 512;
// the next test, against 768, takes the lower one.
octcube &findcubebelow(octcube *cells, const int origin[3], int span, int x, int y, int z, int size)
{
    int h = span, ox = origin[0], oy = origin[1], oz = origin[2];
    octcube *c;
    for(;;)
    {
        h /= 2;
        int i = 0;
        if(x >= ox + h)
        {
            i |= 1;
            ox += h;
        }
        if(y >= oy + h)
        {
            i |= 2;
            oy += h;
        }
        if(z >= oz + h)
        {
            i |= 4;
            oz += h;
        }
        c = &cells[i];
        // Zero walks to the leaf. A negative size also stops at a divided cell once its edge is
        // down to -size.
        if(size <= 0)
        {
            if(h <= -size || !c->children) break;
        }
        else
        {
            if(h <= size) break;
            if(!c->children) splitcube(*c, true, true);
        }
        // a cell of edge 1 cannot be divided further; stop rather than descend to an edge of 0
        if(h <= 1) break;
        cells = c->children;
    }
    lastfoundcube[0] = ox;
    lastfoundcube[1] = oy;
    lastfoundcube[2] = oz;
    lastfoundcube[3] = h;
    return *c;
}

// Tries the deepest block first. The walk begins with that block's children, so size must stay
// below the block's span in magnitude to give the cell findcube would.
octcube &findcubenear(const cellpath &path, int x, int y, int z, int size)
{
    for(int l = path.depth - 1; l >= 0; l--)
    {
        const int *o = path.origin[l], s = path.span[l];
        if(x >= o[0] && x < o[0] + s && y >= o[1] && y < o[1] + s && z >= o[2] && z < o[2] + s)
            return findcubebelow(path.cells[l], o, s, x, y, z, size);
    }
    return findcube(x, y, z, size);
}

// An odd o moves up its axis, an even one down. Past the edge of the world this yields a border
// cell, so callers have to check the position themselves.
octcube &adjacentcube(int x, int y, int z, int step, int size, int o)
{
    int p[3] = { x, y, z };
    p[o >> 1] += (o & 1) ? step : -step;
    return findcube(p[0], p[1], p[2], size);
}

uint8_t materialat(const float pos[3], materialleaf *last)
{
    // a point inside the last leaf's box is inside the world and truncates into the leaf
    if(last && last->size && pos[0] >= last->lo[0] && pos[0] < last->hi[0] && pos[1] >= last->lo[1] && pos[1] < last->hi[1] &&
       pos[2] >= last->lo[2] && pos[2] < last->hi[2])
        return last->material;
    int p[3];
    for(int a = 0; a < 3; a++)
    {
        // truncation toward zero: -0.9 is still inside, -1 is not; reject NaN and huge values before converting
        if(!(pos[a] > -1.0f && pos[a] < float(worldspan))) return 0;
        p[a] = int(pos[a]);
        if(unsigned(p[a]) >= unsigned(worldspan)) return 0;
    }
    // Also catches points the float box missed, such as -0.9, which truncates to 0 and lies in the
    // leaf at origin 0.
    if(last && last->size && unsigned(p[0] - last->origin[0]) < unsigned(last->size) &&
       unsigned(p[1] - last->origin[1]) < unsigned(last->size) && unsigned(p[2] - last->origin[2]) < unsigned(last->size))
        return last->material;
    octcube *cells = octroot;
    // y and z moved up to their places in a child's index
    int px = p[0], py = p[1] << 1, pz = p[2] << 2;
    // Each bit of the coordinates, from the highest down, picks one half, with the same outcome as
    // the comparisons in findcubebelow. In a world of 1024 the root array is chosen by bit 9.
    for(int bit = worldspanbits - 1; bit >= 0; bit--)
    {
        int i = ((px >> bit) & 1) | ((py >> bit) & 2) | ((pz >> bit) & 4);
        octcube &c = cells[i];
        if(!c.children)
        {
            uint8_t mat = cellmaterial(c);
            if(last)
            {
                for(int a = 0; a < 3; a++)
                {
                    last->origin[a] = p[a] & ~((1 << bit) - 1);
                    last->lo[a] = float(last->origin[a]);
                    last->hi[a] = float(last->origin[a] + (1 << bit));
                }
                last->size = 1 << bit;
                last->material = mat;
            }
            return mat;
        }
        cells = c.children;
    }
    return 0;
}

// Walks down again from the stored origin to the leaf there, as the last lookup may have stopped
// at a divided cell. It then stores that leaf in lastfoundcube.
void printcube()
{
    int x = lastfoundcube[0], y = lastfoundcube[1], z = lastfoundcube[2];
    int size = worldspan, ox = 0, oy = 0, oz = 0;
    octcube *cells = octroot, *c = nullptr;
    while(size > 0)
    {
        size /= 2;
        if(!size) break;
        int i = 0;
        if(x >= ox + size)
        {
            i |= 1;
            ox += size;
        }
        if(y >= oy + size)
        {
            i |= 2;
            oy += size;
        }
        if(z >= oz + size)
        {
            i |= 4;
            oz += size;
        }
        c = &cells[i];
        if(!c->children) break;
        cells = c->children;
    }
    if(!c) return;
    lastfoundcube[0] = ox;
    lastfoundcube[1] = oy;
    lastfoundcube[2] = oz;
    lastfoundcube[3] = size;
    consolemsg(linekinddebug, "= %p = (%d, %d, %d) @ %d", (void *)c, ox, oy, oz, size);
    consolemsg(linekinddebug, " x  %.8x", c->faces[0]);
    consolemsg(linekinddebug, " y  %.8x", c->faces[1]);
    consolemsg(linekinddebug, " z  %.8x", c->faces[2]);
}

// The variable exists so that the command is registered during static initialisation.
static int printcubereg = registercommand("printcube", printcube, "");
