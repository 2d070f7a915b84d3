/*
 * Changes the octree for each edit operation and keeps geometry, undo and peers in step. An
 * operation usually reports a local edit first, then takes an undo snapshot, edits the cells of
 * the selection through selectedcell, and ends in changed. changed frees the geometry touching the
 * edited box, and commitchanges relinks entities and has the freed parts built again. Texture
 * replacement instead walks the whole tree and rebuilds everything. The commands at the end apply
 * the guards and pass the local selection.
 */
#include "engine/edit/editops.h"
#include "engine/core/progress.h"
#include "engine/edit/heightmap.h"
#include "engine/edit/undo.h"
#include "engine/world/octree.h"
#include "engine/world/clipplanes.h"
#include "engine/world/faces.h"
#include "engine/world/entities.h"
#include "engine/world/worldhooks.h"
#include "engine/world/remip.h"
#include "engine/world/maphooks.h"
#include "engine/core/gamemodule.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include <cstring>
#include <utility>

int allfaces = registerintvar("allfaces", 0, 0, 1, &allfaces, nullptr, 0);
int invalidcubeguard = registerintvar("invalidcubeguard", 0, 1, 1, &invalidcubeguard, nullptr, 0);
// reptex is the first texture overwritten by the last texture edit, or -1 when there is none to
// replace; replacecmd swaps it for lasttex.
int reptex = -1, lasttex = 0;
// The box of the last local texture edit, which tells edittexop whether a new edit continues on
// the same cells.
cubeselection repsel = {};
bool haschanged = false;

namespace
{
bool mergenoticeshown = false;
void rebuildnoload() { worldhook.rebuildgeometry(false); }
} // namespace
void (*rebuildworldgeometry)() = rebuildnoload;

bool remoteeditvalid(const cubeselection &s, int op, int a, int b) { return remoteeditfits(s, op, a, b, worldspan); }

// Checks a received edit against a world of the given span, before its numbers serve as loop
// bounds, texture indices and positions. The result is false at the first value out of range.
bool remoteeditfits(const cubeselection &s, int op, int a, int b, int span)
{
    if(op < 0 || op >= editopcount) return false;
    // A power of two shares no bits with the number below it: 16 & 15 is 0, while 24 & 23 is 16
    // and is refused. Half the span is the size of a top-level cell.
    if(s.grid < 1 || s.grid > span / 2 || (s.grid & (s.grid - 1))) return false;
    if(s.orient < 0 || s.orient > 5 || s.corner < 0 || s.corner > 3) return false;
    if(s.cx < 0 || s.cx > 1 || s.cy < 0 || s.cy > 1) return false;
    long long cells = 1;
    for(int i = 0; i < 3; i++)
    {
        // The origin must lie on the grid, as the octree has no cell of that size anywhere else.
        if(s.origin[i] < 0 || s.origin[i] >= span || s.origin[i] % s.grid) return false;
        // Computed in 64 bits, since size times grid could overflow an int and appear to fit.
        if(s.size[i] < 1 || (long long)s.origin[i] + (long long)s.size[i] * s.grid > span) return false;
        cells *= s.size[i];
        // Tested after each axis, so the product is bounded before the next multiplication.
        if(cells > maxremoteselcells) return false;
    }
    int d = orientdim(s.orient);
    // These lengths are in half cells, hence twice the size along each axis.
    if(s.cxs < 0 || s.cxs > 2 * s.size[rowaxis(d)] || s.cys < 0 || s.cys > 2 * s.size[colaxis(d)]) return false;
    switch(op)
    {
        case editopface: return a >= -1 && a <= 1 && b >= 0 && b <= 2;
        // Texture numbers must fit the 16-bit fields that texcell writes.
        case editoptex: return a >= 0 && a < 65536 && b >= 0 && b <= 1;
        case editopmat:
            for(const materialentry &m : materialtable)
                if(m.code == a) return true;
            return false;
        case editoprotate: return a >= -1 && a <= 1;
        case editopreplace: return a >= 0 && a < 65536 && b >= 0 && b < 65536;
        default: return true;
    }
}

// Passes an edit to the game client, if there is one. Operations call it before they alter the
// selection, so the receiver gets the box as it was when the edit began.
void reportedit(cubeselection &sel, int op, int a, int b, int c)
{
    if(activegameclient) activegameclient->editperformed(sel, op, a, b, c);
}

// a remip (the command, or the one that ends a light bake) reaches the game module as any other edit does:
// in coopedit it goes to the other editors
static void worldeditperformed(int op, int a, int b, int c) { reportedit(editselection, op, a, b, c); }
// The comma expression installs the hook during static initialisation; the variable merely carries
// it.
static int worldeditreported = (worldhook.editperformed = worldeditperformed, 0);

// Snapshots the edit selection unless it is the same box as last time, so repeated edits of one
// box share a single undo step. An empty selection takes none and leaves the remembered box alone.
void makeundo()
{
    if(samebox(editselection, undoselection)) return;
    if(!editselection.size[0] && !editselection.size[1] && !editselection.size[2]) return;
    undoselection = editselection;
    snapshotundo(editselection);
}

// ---- geometry invalidation ----
namespace
{
// Walks the cells that overlap the half-open box lo..hi, where size is the edge of each of the
// eight cells. Geometry can hang on any level, so a parent is handled before its children.
void invalidatecells(octcube *cells, const int origin[3], int size, const int lo[3], const int hi[3])
{
    for(int i = 0; i < 8; i++)
    {
        // Bits 0, 1 and 2 of the index select the upper half along x, y and z.
        int o[3] = { origin[0] + (i & 1 ? size : 0), origin[1] + (i & 2 ? size : 0), origin[2] + (i & 4 ? size : 0) };
        bool overlap = true;
        for(int k = 0; k < 3 && overlap; k++) overlap = o[k] < hi[k] && o[k] + size > lo[k];
        if(!overlap) continue;
        octcube &c = cells[i];
        if(c.ext)
        {
            if(c.ext->geometry)
            {
                // The merge flags are read first, because the chunk holding them is freed on the
                // next line.
                bool merged = worldhook.chunkmergeflags(c.ext->geometry) != 0;
                worldhook.freegeomchunk(c.ext->geometry, true);
                c.ext->geometry = nullptr;
                if(merged)
                {
                    dropcubemerges(c);
                    if(!mergenoticeshown)
                    {
                        mergenoticeshown = true;
                        drawprogress(0, "invalidating merged surfaces...");
                    }
                }
            }
            worldhook.freecubeentlinks(c);
            // The second test of ext allows for the hook above having dropped it.
            if(c.ext) c.ext->tjoint = -1;
        }
        if(c.children)
        {
            // A cell of size 1 cannot be halved again, so any children it has are collapsed into
            // one solid cell.
            if(size > 1) invalidatecells(c.children, o, size / 2, lo, hi);
            else
            {
                releasecube(c);
                setcellfaces(c, facesolid);
            }
        }
        if(!c.children) worldhook.setbrightsurfaces(c);
    }
}

void invalidatebox(const int lo[3], const int hi[3])
{
    int origin[3] = { 0, 0, 0 };
    // The root array holds the eight halves of the world, hence half the span as cell size.
    if(octroot) invalidatecells(octroot, origin, worldspan / 2, lo, hi);
}
} // namespace

// Invalidates the geometry of the edited box and of the cells that share a face with it. Without
// commit, the rebuild waits until commitchanges is called, so several edits can share one.
void changed(const cubeselection &sel, bool commit)
{
    if(!sel.size[0] && !sel.size[1] && !sel.size[2]) return;
    int lo[3], hi[3];
    for(int i = 0; i < 3; i++)
    {
        lo[i] = sel.origin[i];
        hi[i] = sel.origin[i] + sel.size[i] * sel.grid;
    }
    for(int i = 0; i < 3; i++)
    {
        // Grows the box by one unit along one axis per pass: 32..64 becomes 31..65 and so reaches
        // both neighbours. Growing one axis at a time leaves out cells that touch only diagonally.
        lo[i]--;
        hi[i]++;
        invalidatebox(lo, hi);
        lo[i]++;
        hi[i]--;
    }
    markworldchanged();
    haschanged = true;
    if(commit) commitchanges();
}

void commitchanges()
{
    if(!haschanged) return;
    haschanged = false;
    mergenoticeshown = false;
    // Invalidation dropped entity links, so they are restored before the rebuild.
    linkallentities();
    edithook.buildchanged();
}

// ---- face pushes ----
namespace
{
// the common material of a subtree (0 when its leaves differ)
int subtreematerial(const octcube &c)
{
    if(!c.children) return cellmaterial(c);
    int m = subtreematerial(c.children[0]);
    for(int i = 1; i < 8; i++)
        if(subtreematerial(c.children[i]) != m) return 0;
    return m;
}

// a cell split to the grid becomes one leaf again, keeping a common material
void flattencell(octcube &c)
{
    // Read before the release, while the children that carry the material still exist, and written
    // back afterwards.
    int m = subtreematerial(c);
    if(c.children) setcellfaces(c, facesolid);
    releasecube(c);
    if(m) ensurecubeextra(c)->material = uint8_t(m);
}

// Moves one end of an edge by s within 0..8 and pushes the other end along if they would cross.
// The low end is in the low nibble and the high end in the high one. Edge 3..3 with s = -1 on the
// high side becomes 2..2.
void pushedge(uint8_t &edge, int s, int side)
{
    int lo = edgelow(edge), hi = edgehigh(edge);
    if(side)
    {
        hi = hi + s < 0 ? 0 : hi + s > 8 ? 8 : hi + s;
        if(s < 0 && hi < lo) lo = hi;
    }
    else
    {
        lo = lo + s < 0 ? 0 : lo + s > 8 ? 8 : lo + s;
        if(s > 0 && hi < lo) hi = lo;
    }
    edge = uint8_t(lo | (hi << 4));
}

// Pushes the corner (mx, my) of a face together with the corners that already share its position,
// so corners that met stay together. The reference position is read once, before any edge moves.
void linkedpush(octcube &c, int d, int side, int mx, int my, int s)
{
    int v[3], w[3];
    readcorneroffsets(c, d, mx, my, side, v);
    for(int i = 0; i < 2; i++)
        for(int j = 0; j < 2; j++)
        {
            readcorneroffsets(c, d, i, j, side, w);
            if(w[0] == v[0] && w[1] == v[1] && w[2] == v[2]) pushedge(c.edges[4 * d + i + 2 * j], s, side);
        }
}
} // namespace

// Pushes (dir > 0) or pulls (dir < 0) the selected face: mode 0 moves the selected corners, mode 1
// whole cells, and mode 2 the single corner in sel.corner. One layer of cells is edited, and the
// selection is reduced to that layer.
void editfaceop(int dir, int mode, cubeselection &sel, bool local)
{
    // Whole cells cannot be moved for a selection that begins or ends on a half cell, so this
    // becomes a corner push.
    if(mode == 1 && (sel.cx || sel.cy || (sel.cxs & 1) || (sel.cys & 1))) mode = 0;
    int d = orientdim(sel.orient), dc = orientside(sel.orient);
    // Turns the push into a coordinate direction: pushing in a high-side face lowers the
    // coordinate, so the sign flips.
    int seldir = dc ? -dir : dir;
    if(local) reportedit(sel, editopface, dir, mode, 0);
    if(mode == 1)
    {
        int h = sel.origin[d] + dc * sel.grid;
        if((dc == (dir > 0) && h <= 0) || (dc == (dir < 0) && h >= worldspan)) return;
        // Pulling fills the layer outside the face. For a high face with origin 0, grid 16 and
        // size 2, the origin becomes 16 here and 32 below, just beyond the selected 0..32.
        if(dir < 0) sel.origin[d] += seldir * sel.grid;
    }
    if(dc) sel.origin[d] += sel.grid * (sel.size[d] - 1);
    sel.size[d] = 1;
    // Taken after the selection has shrunk, so for the local selection the snapshot covers the
    // layer about to change.
    makeundo();
    int r = rowaxis(d), cl = colaxis(d);
    loopselection(sel, x, y, z)
    {
        octcube *cp = selectedcell(sel, x, y, z, sel.grid);
        if(!cp) continue;
        octcube &c = *cp;
        flattencell(c);
        // Saved after flattening, which may itself have reset the faces.
        uint32_t old = c.faces[d];
        if(mode == 1)
        {
            if(dir < 0)
            {
                setcellfaces(c, facesolid);
                // Depth 1 is outside the one-deep layer, so the new solid cell takes the textures
                // of its neighbour along the axis.
                octcube *in = selectedcell(sel, x, y, 1, -sel.grid);
                if(in) memcpy(c.texture, in->texture, sizeof(c.texture));
            }
            else setcellfaces(c, faceempty);
            continue;
        }
        // Bits 0 and 1 of sel.corner are the row and column halves, as pickcell stores them.
        if(mode == 2) linkedpush(c, d, dc, sel.corner & 1, (sel.corner >> 1) & 1, seldir);
        else
        {
            const uint8_t *bakb = (const uint8_t *)&old;
            for(int mx = 0; mx < 2; mx++)
                for(int my = 0; my < 2; my++)
                {
                    // These four tests skip corners outside a half-cell selection. With cx 0, cxs
                    // 3 and two cells, the end is odd, so the high corner of the last cell stays.
                    if(x == 0 && mx == 0 && sel.cx) continue;
                    if(y == 0 && my == 0 && sel.cy) continue;
                    if(x == sel.size[r] - 1 && mx == 1 && ((sel.cx + sel.cxs) & 1)) continue;
                    if(y == sel.size[cl] - 1 && my == 1 && ((sel.cy + sel.cys) & 1)) continue;
                    // An earlier linkedpush already moved this edge along with another corner; a
                    // second push would move it twice.
                    if(c.edges[4 * d + mx + 2 * my] != bakb[mx + 2 * my]) continue;
                    linkedpush(c, d, dc, mx, my, seldir);
                }
        }
        emptyifcollapsed(&c.edges[4 * d], c);
        if(invalidcubeguard == 1 && !iscellempty(c) && !shapeisconvex(c))
        {
            // keep only the single-edge changes that leave the cell convex on their own, in byte order
            uint32_t n = c.faces[d], bak = old;
            for(int k = 0; k < 4; k++)
            {
                uint32_t mask = 0xFFu << (8 * k);
                if((n & mask) == (bak & mask)) continue;
                c.faces[d] = (bak & ~mask) | (n & mask);
                // An accepted byte goes into bak, so the following bytes are tried on top of it.
                if(shapeisconvex(c)) bak = c.faces[d];
            }
            c.faces[d] = bak;
        }
    }
    changed(sel, true);
    // After cells are removed, the selection steps to the layer behind, so repeating the command
    // digs deeper.
    if(mode == 1 && dir > 0) sel.origin[d] += seldir * sel.grid;
}

// ---- textures ----
namespace
{
bool searchingtex = false;

// Sets a texture on a cell and its whole subtree. While searching, it notes the first texture it
// overwrites and stops at the first different one, leaving reptex at the first.
void texcell(octcube &c, int tex, int all, int orient)
{
    if(all)
        for(int i = 0; i < 6; i++) c.texture[i] = uint16_t(tex);
    else
    {
        // The slot is worked out per cell, as it can depend on the cell's shape as well as on the
        // selected side.
        int i = texslotorient(c, orient);
        if(searchingtex)
        {
            if(reptex < 0) reptex = c.texture[i];
            else if(reptex != c.texture[i]) searchingtex = false;
        }
        c.texture[i] = uint16_t(tex);
    }
    if(c.children)
        for(int i = 0; i < 8; i++) texcell(c.children[i], tex, all, orient);
}
} // namespace

void edittexop(int tex, int all, cubeselection &sel, bool local)
{
    // Starts off, so a replayed remote edit leaves reptex and repsel alone.
    searchingtex = false;
    if(local)
    {
        reportedit(sel, editoptex, tex, all, 0);
        if(all)
        {
            // Six faces have no single old texture, so replace is refused after this edit.
            reptex = -1;
            repsel = sel;
        }
        else if(samebox(repsel, sel))
        {
            repsel = sel;
            // Editing the same box again keeps the texture found first: changing 5 to 6 and then
            // to 7 still leaves reptex at 5, the one that replace will look for elsewhere.
            searchingtex = reptex < 0;
        }
        else
        {
            reptex = -1;
            repsel = sel;
            searchingtex = true;
        }
    }
    makeundo();
    loopselection(sel, x, y, z)
    {
        octcube *c = selectedcell(sel, x, y, z, sel.grid);
        if(c) texcell(*c, tex, all, sel.orient);
    }
    searchingtex = false;
    changed(sel, true);
}

// ---- materials ----
namespace
{
// Materials are written to leaves, so a divided cell passes the value down. A nonzero value is
// merged with the old bits allowed by keep; zero clears the byte and allocates nothing for a cell
// without an extra record.
void matcell(octcube &c, int value, int keep)
{
    if(c.children)
    {
        for(int i = 0; i < 8; i++) matcell(c.children[i], value, keep);
        return;
    }
    if(value)
    {
        cubeextra *e = ensurecubeextra(c);
        e->material = uint8_t((e->material & keep) | value);
    }
    else if(c.ext) c.ext->material = 0;
}
} // namespace

void editmatop(int mat, cubeselection &sel, bool local)
{
    if(local) reportedit(sel, editopmat, mat, 0, 0);
    int value = mat;
    // Glass also blocks movement through the clip flag, and lava also carries the death flag.
    if((mat & matvolume) == matglass) value |= matclip;
    if((mat & matvolume) == matlava) value |= matdeath;
    // Bits of the old material that survive: none under a new volume, all but bits 3 and 4 (0xE7)
    // under a clip setting, and all of them when another flag is added.
    int keep = (mat & matvolume) ? 0 : (mat & matclipmask) ? 0xE7 : 0xFF;
    makeundo();
    loopselection(sel, x, y, z)
    {
        octcube *c = selectedcell(sel, x, y, z, sel.grid);
        if(c) matcell(*c, value, keep);
    }
    changed(sel, true);
}

// ---- mirror and rotation ----
namespace
{
// each nibble p becomes 8 - p and the two change places (positions seen from the other side)
uint8_t mirrorbyte(uint8_t b) { return uint8_t((8 - edgehigh(b)) | ((8 - edgelow(b)) << 4)); }
// Mirrors the four edges of one axis. An edge 0..5 (0x50) becomes 3..8 (0x83), while a full edge
// 0..8 stays as it is.
uint32_t mirrorword(uint32_t w)
{
    uint32_t out = 0;
    for(int k = 0; k < 4; k++) out |= uint32_t(mirrorbyte(uint8_t(w >> (8 * k)))) << (8 * k);
    return out;
}
// Exchanges bytes 1 and 2, which swaps the row and column positions of the four edges: 0x44332211
// becomes 0x44223311.
uint32_t swapmiddle(uint32_t w) { return (w & 0xFF0000FFu) | ((w >> 8) & 0x0000FF00u) | ((w << 8) & 0x00FF0000u); }

// Mirrors a cell and its subtree along axis d: edges along d are reversed, edges of the other two
// axes change places, and children swap halves.
void mirrorcell(octcube &c, int d)
{
    std::swap(c.texture[2 * d], c.texture[2 * d + 1]);
    // A zero word is left alone, since mirroring would turn it into 0x88888888.
    if(c.faces[d]) c.faces[d] = mirrorword(c.faces[d]);
    uint32_t &cw = c.faces[colaxis(d)];
    // Swaps neighbouring bytes here and 16-bit halves in the row word, because d is the low index
    // bit in one word and the high bit in the other.
    cw = ((cw & 0x00FF00FFu) << 8) | ((cw >> 8) & 0x00FF00FFu);
    uint32_t &rw = c.faces[rowaxis(d)];
    rw = (rw << 16) | (rw >> 16);
    if(c.children)
    {
        for(int i = 0; i < 8; i++)
            if(i & (1 << d)) std::swap(c.children[i], c.children[i - (1 << d)]);
        for(int i = 0; i < 8; i++) mirrorcell(c.children[i], d);
    }
}

// Turns a cell and its subtree a quarter turn around axis d. Edges along d move to the next
// corner, while the row and column axes exchange their edges and textures, one of the two reversed
// in each case.
void rotatecell(octcube &c, int d)
{
    int r = rowaxis(d), cl = colaxis(d);
    uint32_t w = c.faces[d];
    uint8_t b[4] = { uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24) };
    c.faces[d] = uint32_t(b[2]) | uint32_t(b[0]) << 8 | uint32_t(b[3]) << 16 | uint32_t(b[1]) << 24;
    // Both words are saved first, because each new one is made from the other's old value.
    uint32_t oldrow = c.faces[r], oldcol = c.faces[cl];
    uint32_t nr = swapmiddle(oldcol);
    if(nr) nr = mirrorword(nr);
    uint32_t nc = swapmiddle(oldrow);
    nc = (nc << 16) | (nc >> 16);
    c.faces[r] = nr;
    c.faces[cl] = nc;
    uint16_t t[6];
    memcpy(t, c.texture, sizeof(t));
    c.texture[2 * r] = t[2 * cl + 1];
    c.texture[2 * r + 1] = t[2 * cl];
    c.texture[2 * cl] = t[2 * r];
    c.texture[2 * cl + 1] = t[2 * r + 1];
    if(c.children)
    {
        // Runs once for each half along d and cycles its four children one place; all four are
        // copied before any is overwritten.
        for(int base = 0; base <= (1 << d); base += (1 << d))
        {
            int a = base + (1 << r), bb = base, cc = base + (1 << cl), dd = base + (1 << r) + (1 << cl);
            octcube ta = c.children[bb], tb = c.children[cc], tc = c.children[dd], td = c.children[a];
            c.children[a] = ta;
            c.children[bb] = tb;
            c.children[cc] = tc;
            c.children[dd] = td;
        }
        // Moving the children is not enough: each must also be turned in itself.
        for(int i = 0; i < 8; i++) rotatecell(c.children[i], d);
    }
}
} // namespace

// Flips the selection along its facing axis: each cell is mirrored in place, then the layers
// change places from the ends inwards. With five layers, 0 and 4 swap, 1 and 3 swap, and 2 stays.
void flipop(cubeselection &sel, bool local)
{
    if(local) reportedit(sel, editopflip, 0, 0, 0);
    int d = orientdim(sel.orient), zs = sel.size[d];
    makeundo();
    for(int y = 0; y < sel.size[colaxis(d)]; y++)
        for(int x = 0; x < sel.size[rowaxis(d)]; x++)
        {
            for(int z = 0; z < zs; z++)
            {
                octcube *c = selectedcell(sel, x, y, z, sel.grid);
                if(c) mirrorcell(*c, d);
            }
            for(int z = 0; z < zs / 2; z++)
            {
                octcube *a = selectedcell(sel, x, y, z, sel.grid);
                if(!a) continue;
                octcube *b = selectedcell(sel, x, y, zs - 1 - z, sel.grid);
                // the second lookup may have split a neighbour, never the first cell's own array
                a = selectedcell(sel, x, y, z, sel.grid);
                if(a && b) std::swap(*a, *b);
            }
        }
    changed(sel, true);
}

void rotateop(int cw, cubeselection &sel, bool local)
{
    if(local) reportedit(sel, editoprotate, cw, 0, 0);
    int d = orientdim(sel.orient), r = rowaxis(d), c = colaxis(d);
    // Seen from the opposite side, the same turn runs the other way.
    if(!orientside(sel.orient)) cw = -cw;
    int ss = sel.size[r] > sel.size[c] ? sel.size[r] : sel.size[c];
    // A quarter turn needs a square, so the shorter side grows to match the longer one, before the
    // snapshot so that it covers the larger area.
    sel.size[r] = sel.size[c] = ss;
    makeundo();
    for(int z = 0; z < sel.size[d]; z++)
    {
        // Three quarter turns equal one in the other direction, so rotatecell needs one direction
        // only.
        for(int turn = 0; turn < (cw > 0 ? 1 : 3); turn++)
        {
            for(int y = 0; y < ss; y++)
                for(int x = 0; x < ss; x++)
                {
                    octcube *cell = selectedcell(sel, x, y, z, sel.grid);
                    if(cell) rotatecell(*cell, d);
                }
            // every cell has been split to the grid above, so these lookups no longer move any array
            for(int l = 0; l < ss / 2; l++)
                for(int m = 0; m < ss - 1 - 2 * l; m++)
                {
                    // Four cells in the same ring, a quarter turn apart. For a side of 3, ring 0
                    // runs two such cycles and moves the eight outer cells; the centre is only
                    // turned in place.
                    octcube *p0 = selectedcell(sel, l + m, l, z, sel.grid),
                            *p1 = selectedcell(sel, ss - 1 - l, l + m, z, sel.grid),
                            *p2 = selectedcell(sel, ss - 1 - l - m, ss - 1 - l, z, sel.grid),
                            *p3 = selectedcell(sel, l, ss - 1 - l - m, z, sel.grid);
                    if(!p0 || !p1 || !p2 || !p3) continue;
                    // Contents go from p0 to p1, p1 to p2, p2 to p3 and p3 to p0; the temporary
                    // holds p1, which is overwritten first.
                    octcube t = *p1;
                    *p1 = *p0;
                    *p0 = *p3;
                    *p3 = *p2;
                    *p2 = t;
                }
        }
    }
    changed(sel, true);
}

void delcubeop(cubeselection &sel, bool local)
{
    if(local) reportedit(sel, editopdelcube, 0, 0, 0);
    makeundo();
    loopselection(sel, x, y, z)
    {
        octcube *c = selectedcell(sel, x, y, z, sel.grid);
        if(!c) continue;
        releasecube(*c);
        setcellfaces(*c, faceempty);
    }
    changed(sel, true);
}

namespace
{
// Parents are changed as well as leaves, since divided cells hold textures too.
void replaceincells(octcube *cells, int oldtex, int newtex)
{
    for(int i = 0; i < 8; i++)
    {
        octcube &c = cells[i];
        for(int k = 0; k < 6; k++)
            if(c.texture[k] == oldtex) c.texture[k] = uint16_t(newtex);
        if(c.children) replaceincells(c.children, oldtex, newtex);
    }
}
} // namespace

// The selection is only passed on in the report: the replacement covers the entire tree. That is
// why it ends in a full rebuild and not in changed.
void replacetexop(int oldtex, int newtex, cubeselection &sel, bool local)
{
    if(local) reportedit(sel, editopreplace, oldtex, newtex, 0);
    if(!octroot) return;
    replaceincells(octroot, oldtex, newtex);
    rebuildworldgeometry();
}

// ---- commands ----
bool noselectedcells() { return !editselection.size[0] || !editselection.size[1] || !editselection.size[2]; }

namespace
{
// the guard, and nothing to do while the cursor is on an entity (the cell selection is empty then): the
// edit would neither change cells nor be accepted by peers
bool cellguard(bool skipview) { return editguard(skipview) || noselectedcells(); }

// Pushes the selected faces or, in heightmap mode, hands the stroke to the brush. The brush needs
// a valid face from this frame's pick, a grid step of at least 8, and no multiplayer game.
void editfacecmd(int *dir, int *mode)
{
    if(editguard(moving != 0)) return;
    if(hmapedit != 1)
    {
        if(!noselectedcells()) editfaceop(*dir, *mode, editselection, true);
    }
    else if(!maphook.multiplayer(true) && heightmapfacevalid && gridstep >= 8) heightmapstroke(*dir, *mode);
}
void delcubecmd()
{
    if(!cellguard(false)) delcubeop(editselection, true);
}
void flipcmd()
{
    if(!cellguard(false)) flipop(editselection, true);
}
void rotatecmd(int *cw)
{
    if(!cellguard(false)) rotateop(*cw, editselection, true);
}

void editmatcmd(char *name)
{
    if(cellguard(false)) return;
    int code = materialcodeof(name);
    if(code < 0)
    {
        consolemsg(linekinderror, "unknown material \"%s\"", name);
        return;
    }
    editmatop(code, editselection, true);
}

void replacecmd()
{
    if(editguard(false)) return;
    // True before any texture edit and after one that set all six faces.
    if(reptex < 0)
    {
        consolemsg(linekinderror, "can only replace after a texture edit");
        return;
    }
    // the replacement walks the whole world and takes no undo snapshot
    consolemsg(linekindwarning, "replace changes the whole map and cannot be undone");
    replacetexop(reptex, lasttex, editselection, true);
}
} // namespace

// The last argument describes the handler's parameters, i for an int pointer and s for a string,
// so it must change together with the handler's signature.
static int editfacereg = registercommand("editface", editfacecmd, "ii");
static int delcubereg = registercommand("delcube", delcubecmd, "");
static int flipreg = registercommand("flip", flipcmd, "");
static int rotatereg = registercommand("rotate", rotatecmd, "i");
static int editmatreg = registercommand("editmat", editmatcmd, "s");
static int replacereg = registercommand("replace", replacecmd, "");
