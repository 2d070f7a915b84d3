// The heightmap brush and its stroke.
#include <algorithm>
#include <climits>
#include <cstring>
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/edit/editops.h"
#include "engine/edit/heightmap.h"
#include "engine/edit/undo.h"
#include "engine/world/faces.h"
#include "engine/world/octree.h"
#include "engine/world/remip.h"

int brushx = registerintvar("brushx", 0, 32, 64, &brushx, nullptr, 0);
int brushy = registerintvar("brushy", 0, 32, 64, &brushy, nullptr, 0);
int brush[64][64];
bool paintbrush = false;
growarray<int> heightmaptextures;

namespace
{
int bypassheightmapcheck = registerintvar("bypassheightmapcheck", 0, 0, 1, &bypassheightmapcheck, nullptr, identpersist);
int brushminx = 64, brushminy = 64, brushmaxx = 0, brushmaxy = 0;

enum
{
    columnfield = 1,
    columnnotfield = 2,
    cornerknown = 16
};

// the state of one stroke
struct stroke
{
    uint8_t flags[64][64];
    int height[64][64];
    octcube *cells[63][63][4];
    int layer[63][63];
    int d, dc, dcr, R, C, gs, step, hws, cx, cy, gx, gy, gz, fs, fg;
    bool raising, selecting;
    int mx, my, nx, ny, mz, nz, bmx, bmy, bnx, bny;
    int boxmin[3], boxmax[3];
    cubeselection undoblock;
} s;

void widen(const int t[3])
{
    for(int k = 0; k < 3; k++)
    {
        s.boxmin[k] = std::min(s.boxmin[k], t[k]);
        s.boxmax[k] = std::max(s.boxmax[k], t[k]);
    }
}

bool excludedtexture(const octcube &c)
{
    if(selectionactive || iscellempty(c)) return false;
    int tex = c.texture[editselection.orient];
    for(int i = 0; i < heightmaptextures.count; i++)
        if(heightmaptextures[i] == tex) return true;
    return false;
}

// the cell k layers from t along the stroke's direction, looked up (splitting) at the stroke's grid and made
// a leaf; null outside the depth limits or when its texture is excluded
octcube *getcell(const int t0[3], int k)
{
    int t[3] = { t0[0], t0[1], t0[2] };
    t[s.d] += s.dcr * k * gridstep;
    if(t[s.d] < s.mz || t[s.d] > s.nz) return nullptr;
    octcube &c = findcube(t[0], t[1], t[2], gridstep);
    if(c.children)
    {
        edgesfromchildren(c);
        releasecube(c);
    }
    if(excludedtexture(c)) return nullptr;
    widen(t);
    return &c;
}

// the four corner heights of a cell's face word d as bytes: the end positions for a + face, 8 minus the
// start positions for a - face
uint32_t surfaceheights(const octcube &c)
{
    uint32_t f = c.faces[s.d];
    if(!s.dc)
    {
        uint32_t m = 0;
        for(int n = 0; n < 8; n++) m |= uint32_t(8 - ((f >> (4 * n)) & 0xF)) << (4 * n);
        f = m;
    }
    return (f >> s.fs) & 0x0F0F0F0F;
}

void selectcolumn(int x, int y, int z)
{
    if(s.flags[x][y] & (columnfield | columnnotfield)) return;
    int t[3];
    t[s.R] = (x + s.gx) << s.gs;
    t[s.C] = (y + s.gy) << s.gs;
    t[s.d] = (s.dc ? z : s.hws - z) << s.gs;
    s.undoblock.origin[s.R] = t[s.R];
    s.undoblock.origin[s.C] = t[s.C];
    s.undoblock.origin[s.d] = t[s.d] - s.dcr * 2 * gridstep;
    snapshotundo(s.undoblock);

    octcube *c0 = nullptr, *c1 = nullptr, *c2 = nullptr, *c3 = nullptr;
    octcube *c = getcell(t, 0);
    if(!c || !iscellempty(*c))
    {
        octcube *u = getcell(t, 1);
        if(!u || iscellempty(*u))
        {
            c1 = c;
            c0 = u;
        }
        else
        {
            c1 = u;
            c2 = c;
            z++;
            t[s.d] += s.fg;
        }
    }
    else
    {
        c0 = c;
        z--;
        t[s.d] -= s.fg;
        c1 = getcell(t, 0);
    }
    if(!c1 || iscellempty(*c1))
    {
        s.flags[x][y] |= columnnotfield;
        return;
    }
    s.flags[x][y] |= columnfield;
    s.layer[x][y] = z;
    if(!c0) c0 = getcell(t, 1);
    if(!c2) c2 = getcell(t, -1);
    c3 = getcell(t, -2);
    if(c2 && iscellempty(*c2)) c2 = nullptr;
    if(c3 && iscellempty(*c3)) c3 = nullptr;
    s.cells[x][y][0] = c0;
    s.cells[x][y][1] = c1;
    s.cells[x][y][2] = c2;
    s.cells[x][y][3] = c3;

    uint32_t f = surfaceheights(*c1);
    if(f == 0x08080808 && (!c0 || !iscellempty(*c0)))
    {
        s.flags[x][y] |= columnnotfield;
        return;
    }
    uint32_t lower = c1->faces[s.R] == facesolid ? 0x08080808 : c2 ? surfaceheights(*c2) : 0x08080808;
    f += lower + 0x08080808;
    for(int k = 0; k < 4; k++)
    {
        int cx = x + (k & 1), cy = y + (k >> 1);
        if(s.flags[cx][cy] & cornerknown) continue;
        s.height[cx][cy] = int((f >> (8 * k)) & 0xFF) + 8 * z;
        s.flags[cx][cy] |= cornerknown;
    }
    if(s.selecting)
    {
        if(x > s.bmx) selectcolumn(x - 1, y, z);
        if(x < s.bnx) selectcolumn(x + 1, y, z);
        if(y > s.bmy) selectcolumn(x, y - 1, z);
        if(y < s.bny) selectcolumn(x, y + 1, z);
    }
}

// moves the four corner heights toward a shape cells can hold; true when any changed
bool normalise(int h[4])
{
    if(!s.raising)
    {
        int k = 0, low = std::min(h[0], worldspan);
        for(int i = 1; i < 4; i++)
            if(h[i] < low)
            {
                low = h[i];
                k = i;
            }
        int base = low & -8, e = base + 8;
        if(e < h[k ^ 3] && e <= h[k ^ 1] && e <= h[k ^ 2])
        {
            if(h[k ^ 3] <= base + 16 && h[k ^ 1] == e && h[k ^ 2] == e) return false;
            h[k ^ 3] = std::min(h[k ^ 3], base + 16);
            h[k ^ 1] = h[k ^ 2] = e;
            return true;
        }
        bool changed = false;
        for(int i = 0; i < 4; i++)
            if(h[i] > e)
            {
                h[i] = e;
                changed = true;
            }
        return changed;
    }
    int k = 0, high = h[0];
    for(int i = 1; i < 4; i++)
        if(h[i] >= high)
        {
            high = h[i];
            k = i;
        }
    if(high < 1) k = 0;
    int u = std::max(0, high - 1) & -8;
    if(h[k ^ 3] < u && h[k ^ 1] <= u && h[k ^ 2] <= u)
    {
        if(h[k ^ 3] >= u - 8 && h[k ^ 1] == u && h[k ^ 2] == u) return false;
        h[k ^ 3] = std::max(h[k ^ 3], u - 8);
        h[k ^ 1] = h[k ^ 2] = u;
        return true;
    }
    bool changed = false;
    for(int i = 0; i < 4; i++)
        if(h[i] < u)
        {
            h[i] = u;
            changed = true;
        }
    return changed;
}

// the column's cells from the top down after its corner heights
void rewritecolumn(int x, int y, int z)
{
    octcube *c1 = s.cells[x][y][1];
    uint16_t tex = c1 ? c1->texture[editselection.orient] : 0;
    bool filling = false;
    for(int j = 0; j < 4; j++)
    {
        octcube *c = s.cells[x][y][j];
        if(!c) continue;
        int a[2][2];
        bool above = false;
        for(int i = 0; i < 2; i++)
            for(int jj = 0; jj < 2; jj++)
            {
                a[i][jj] = std::min(8, (j - z) * 8 + s.height[x + i][y + jj] - 24);
                if(a[i][jj] > 0) above = true;
            }
        if(!filling && !above)
        {
            setcellfaces(*c, faceempty);
            continue;
        }
        filling = true;
        c->texture[editselection.orient] = tex;
        setcellfaces(*c, facesolid);
        for(int i = 0; i < 2; i++)
            for(int jj = 0; jj < 2; jj++)
            {
                int h = a[i][jj];
                if(h < 0 || (h == 0 && a[i ^ 1][jj] == 0 && a[i][jj ^ 1] == 0))
                {
                    for(int end = 0; end < 2; end++)
                    {
                        int v[3];
                        readcorneroffsets(*c, s.d, i, jj, end, v);
                        v[s.R] = 8 - v[s.R];
                        writecorneroffsets(*c, s.d, i, jj, end, v);
                    }
                    h = 0;
                }
                uint8_t &e = c->edges[4 * s.d + 2 * jj + i];
                if(s.dc) e = uint8_t((e & 0x0F) | (h << 4));
                else e = uint8_t((e & 0xF0) | (8 - h));
            }
    }
}

bool infield(int x, int y) { return (s.flags[x][y] & columnfield) && !(s.flags[x][y] & columnnotfield); }
bool withinlimits(int x, int y) { return x >= s.mx && x <= s.nx && y >= s.my && y <= s.ny; }

void ripple(int x, int y, int z, bool withselect)
{
    if(withselect) selectcolumn(x, y, z);
    if(!infield(x, y)) return;
    int h[4] = { s.height[x][y], s.height[x + 1][y], s.height[x][y + 1], s.height[x + 1][y + 1] };
    bool changed = normalise(h);
    s.height[x][y] = h[0];
    s.height[x + 1][y] = h[1];
    s.height[x][y + 1] = h[2];
    s.height[x + 1][y + 1] = h[3];
    rewritecolumn(x, y, s.layer[x][y]);
    if(!changed) return;
    int here = s.layer[x][y];
    const int sides[4][2] = { { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 } };
    for(auto &n : sides)
        if(withinlimits(x + n[0], y + n[1])) ripple(x + n[0], y + n[1], here, true);
    const int diagonals[4][2] = { { -1, -1 }, { -1, 1 }, { 1, 1 }, { 1, -1 } };
    for(auto &n : diagonals)
    {
        int ax = x + n[0], ay = y + n[1];
        if(!withinlimits(ax, ay)) continue;
        if(infield(ax, y)) ripple(ax, ay, s.layer[ax][y], true);
        else if(infield(x, ay)) ripple(ax, ay, s.layer[x][ay], true);
    }
}

int log2of(int v)
{
    int n = 0;
    while((1 << (n + 1)) <= v) n++;
    return n;
}
} // namespace

void heightmapstroke(int direction, int mode)
{
    const cubeselection &sel = editselection;
    s.d = orientdim(sel.orient);
    s.dc = orientside(sel.orient);
    s.dcr = s.dc ? 1 : -1;
    s.R = rowaxis(s.d);
    s.C = colaxis(s.d);
    // positions are in grid steps; gridstep may be clamped below gridpower's size
    s.gs = log2of(gridstep);
    s.step = direction >= 1 ? 1 : -1;
    s.raising = direction < 0;
    s.hws = worldspan >> s.gs;
    s.cx = sel.corner & 1 ? 0 : -1;
    s.cy = sel.corner & 2 ? 0 : -1;
    s.gx = (cursorcell[s.R] >> s.gs) + s.cx - 32;
    s.gy = (cursorcell[s.C] >> s.gs) + s.cy - 32;
    s.gz = cursorcell[s.d] >> s.gs;
    s.fs = s.dc ? 4 : 0;
    s.fg = s.dc ? gridstep : -gridstep;
    s.mx = std::max(0, -s.gx);
    s.my = std::max(0, -s.gy);
    s.nx = std::min(63, s.hws - s.gx) - 1;
    s.ny = std::min(63, s.hws - s.gy) - 1;
    s.mz = 0;
    s.nz = worldspan - gridstep;
    bool paint = paintbrush;
    s.bmx = s.mx;
    s.bmy = s.my;
    s.bnx = s.nx;
    s.bny = s.ny;
    if(selectionactive)
    {
        s.mx = s.bmx = std::max(s.mx, (sel.origin[s.R] >> s.gs) - s.gx);
        s.my = s.bmy = std::max(s.my, (sel.origin[s.C] >> s.gs) - s.gy);
        s.nx = s.bnx = std::min(s.nx, (sel.origin[s.R] >> s.gs) + sel.size[s.R] - s.gx - 1);
        s.ny = s.bny = std::min(s.ny, (sel.origin[s.C] >> s.gs) + sel.size[s.C] - s.gy - 1);
    }
    if(selectionactive && mode < 0) paint = false;
    else
    {
        s.bmx = std::max(s.mx, brushminx);
        s.bmy = std::max(s.my, brushminy);
        s.bnx = std::min(s.nx, brushmaxx - 1);
        s.bny = std::min(s.ny, brushmaxy - 1);
    }
    if(s.bmx > s.bnx || s.bmy > s.bny) return;

    forcenextundo();
    for(int k = 0; k < 3; k++) s.boxmin[k] = s.boxmax[k] = cursorcell[k];
    memset(s.flags, 0, sizeof(s.flags));
    memset(s.height, 0, sizeof(s.height));
    memset(s.cells, 0, sizeof(s.cells));
    s.undoblock = cubeselection();
    s.undoblock.size[s.R] = s.undoblock.size[s.C] = 1;
    s.undoblock.size[s.d] = 5;
    s.undoblock.grid = gridstep;
    s.undoblock.orient = sel.orient;

    s.selecting = true;
    selectcolumn(std::clamp(32 - s.cx, s.bmx, s.bnx), std::clamp(32 - s.cy, s.bmy, s.bny), s.dc ? s.gz : s.hws - s.gz);
    s.selecting = false;

    if(paint)
    {
        for(int x = s.bmx; x <= s.bnx + 1; x++)
            for(int y = s.bmy; y <= s.bny + 1; y++) s.height[x][y] -= s.step * brush[x][y];
    }
    else
    {
        for(int x = s.bmx; x <= s.bnx - 2; x++)
            for(int y = s.bmy; y <= s.bny - 2; y++)
            {
                int sum = 0, n = 0;
                for(int i = 0; i < 3; i++)
                    for(int j = 0; j < 3; j++)
                        if(s.flags[x + i][y + j] & cornerknown)
                        {
                            sum += s.height[x + i][y + j];
                            n++;
                        }
                if(n) s.height[x + 1][y + 1] = sum / n;
            }
    }
    for(int x = s.bmx; x <= s.bnx; x++)
        for(int y = s.bmy; y <= s.bny; y++) ripple(x, y, s.gz, false);

    cubeselection box = cubeselection();
    for(int k = 0; k < 3; k++)
    {
        box.origin[k] = s.boxmin[k];
        box.size[k] = ((s.boxmax[k] - s.boxmin[k]) >> s.gs) + 1;
    }
    box.grid = gridstep;
    box.orient = sel.orient;
    changed(box, true);
}

namespace
{
void clearbrush()
{
    memset(brush, 0, sizeof(brush));
    brushminx = brushminy = 64;
    brushmaxx = brushmaxy = 0;
    paintbrush = false;
}

void brushvert(int *x, int *y, int *depth)
{
    int i = *x - brushx + 33, j = *y - brushy + 33;
    if(i < 0 || i > 63 || j < 0 || j > 63) return;
    brush[i][j] = std::clamp(*depth, 0, 8);
    paintbrush = paintbrush || brush[i][j] > 0;
    brushmaxx = std::min(std::max(brushmaxx, i + 1), 63);
    brushmaxy = std::min(std::max(brushmaxy, j + 1), 63);
    brushminx = std::max(std::min(brushminx, i - 1), 0);
    brushminy = std::max(std::min(brushminy, j - 1), 0);
}

void hmapcancel() { heightmaptextures.clear(); }

void hmapselect()
{
    octcube &c = findcube(cursorcell[0], cursorcell[1], cursorcell[2], 0);
    int tex = c.texture[cursorface];
    int at = heightmaptextures.find(tex);
    if(at >= 0) heightmaptextures.remove(at);
    else heightmaptextures.append(tex);
}

int clearbrushreg = registercommand("clearbrush", clearbrush, "");
int brushvertreg = registercommand("brushvert", brushvert, "iii");
struct released
{
    ~released() { heightmaptextures.release(); }
} releaselist;
} // namespace

COMMANDCLASS(cmd_hmapcancel, "hmapcancel", hmapcancel, "")
COMMANDCLASS(cmd_hmapselect, "hmapselect", hmapselect, "")
