/*
 * Saves the cells a selection covers and puts them back on request. snapshotundo builds an entry
 * with newundocube, and enter stamps it, appends it and trims the lists. Undo and redo both run
 * swapundoredo, which takes the newest group of equal stamps and, before pasting each entry,
 * captures the present state for the opposite list. totalundos counts both lists together, so each
 * append, move and free has to agree with the entries' size fields.
 */
#include "engine/edit/undo.h"
#include "engine/core/lifecycle.h"
#include "engine/core/wiring.h"
#include "engine/edit/editops.h"
#include "engine/world/octree.h"
#include "engine/world/entities.h"
#include "engine/world/maphooks.h"
#include "engine/core/clocks.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include <cstring>
#include <new>

undolistpair undolist = { nullptr, nullptr }, redolist = { nullptr, nullptr };
int totalundos = 0;
int undomegs = registerintvar("undomegs", 0, 5, 100, &undomegs, nullptr, identpersist);
void (*applyundoents)(undoentry *entry) = nullptr;
static int applyundoentswired = wirepointer("applyundoents", &applyundoents, decltype(applyundoents)(nullptr), wiredeverywhere);
undoentry *(*restoreundoents)(undoentry *entry) = nullptr;
static int restoreundoentswired =
    wirepointer("restoreundoents", &restoreundoents, decltype(restoreundoents)(nullptr), wiredeverywhere);

cubeblock *allocblock(const cubeselection &sel)
{
    // The header is filled in a local first because the cell count decides how much to allocate.
    // Header and cells share one char array, so the cells are built by placement new and freeblock
    // has to give the array back as char.
    cubeblock tmp;
    for(int i = 0; i < 3; i++)
    {
        tmp.origin[i] = sel.origin[i];
        tmp.size[i] = sel.size[i];
    }
    tmp.grid = sel.grid;
    tmp.orient = sel.orient;
    int n = tmp.cellcount();
    cubeblock *b = (cubeblock *)new char[sizeof(cubeblock) + sizeof(octcube) * size_t(n)];
    *b = tmp;
    octcube *cells = b->cells();
    for(int i = 0; i < n; i++) new(&cells[i]) octcube();
    return b;
}

void freeblock(cubeblock *b)
{
    if(!b) return;
    octcube *cells = b->cells();
    // delete[] on a char array runs no octcube destructor, so each cell is released by hand.
    for(int i = 0, n = b->cellcount(); i < n; i++) releasecube(cells[i]);
    delete[](char *) b;
}

void copycell(const octcube &src, octcube &dst)
{
    // These pointers are overwritten, not freed, so dst must own no children or ext. That is why
    // pasteundo calls releasecube first.
    dst.children = nullptr;
    dst.ext = nullptr;
    memcpy(dst.faces, src.faces, sizeof(dst.faces));
    memcpy(dst.texture, src.texture, sizeof(dst.texture));
    if(src.ext && src.ext->material) ensurecubeextra(dst)->material = src.ext->material;
    if(src.children)
    {
        dst.children = alloccubes(faceempty);
        for(int i = 0; i < 8; i++) copycell(src.children[i], dst.children[i]);
    }
}

octcube *selectedcell(const cubeselection &sel, int x, int y, int z, int lookupsize)
{
    int d = orientdim(sel.orient), r = rowaxis(d), c = colaxis(d);
    int p[3];
    p[r] = sel.origin[r] + x * sel.grid;
    p[c] = sel.origin[c] + y * sel.grid;
    // Layer 0 lies at the selected face and the layers go inward. With origin 64, three layers and
    // grid 8, the far side gives 80, 72, 64 and the near side 64, 72, 80.
    p[d] = sel.origin[d] + (orientside(sel.orient) ? (sel.size[d] - 1) * sel.grid : 0);
    p[d] += orientside(sel.orient) ? -z * sel.grid : z * sel.grid;
    for(int i = 0; i < 3; i++)
        if(p[i] < 0 || p[i] >= worldspan) return nullptr;
    return &findcube(p[0], p[1], p[2], lookupsize);
}

undoentry *newundocube(const cubeselection &sel)
{
    undoentry *u = new undoentry();
    u->block = allocblock(sel);
    int n = u->block->cellcount();
    u->gridmap = new int[n];
    octcube *cells = u->block->cells();
    int i = 0;
    loopselection(sel, x, y, z)
    {
        octcube *c = selectedcell(sel, x, y, z, -sel.grid);
        if(c) copycell(*c, cells[i]);
        i++;
    }
    i = 0;
    // lastfoundcube describes the latest lookup, so it is read right after selectedcell. 0 marks a
    // position outside the world, which pasteundo skips.
    loopselection(sel, x, y, z) { u->gridmap[i++] = selectedcell(sel, x, y, z, -sel.grid) ? lastfoundcube[3] : 0; }
    return u;
}

void pasteundo(undoentry *u)
{
    if(u->entitycount)
    {
        if(applyundoents) applyundoents(u);
        return;
    }
    cubeblock *b = u->block;
    cubeselection sel = {};
    for(int k = 0; k < 3; k++)
    {
        sel.origin[k] = b->origin[k];
        sel.size[k] = b->size[k];
    }
    sel.grid = b->grid;
    sel.orient = b->orient;
    octcube *cells = b->cells();
    int i = 0;
    loopselection(sel, x, y, z)
    {
        int g = u->gridmap[i];
        // Looking up with the recorded edge, not the block's grid, reaches the cell at the size it
        // had when it was saved, even if it has been split since.
        octcube *c = g > 0 ? selectedcell(sel, x, y, z, g) : nullptr;
        if(c)
        {
            releasecube(*c);
            copycell(cells[i], *c);
        }
        i++;
    }
    markworldchanged();
}

void freeundo(undoentry *u)
{
    if(!u) return;
    freeblock(u->block);
    delete[] u->gridmap;
    delete[] u->ents;
    delete u;
}

namespace
{
int cellentrysize(undoentry *u)
{
    int n = u->block->cellcount(), cells = 0;
    octcube *c = u->block->cells();
    for(int i = 0; i < n; i++) cells += subtreecellcount(c[i]);
    return 4 * n + 32 * cells;
}

void append(undolistpair &l, undoentry *u)
{
    u->next = nullptr;
    u->prev = l.last;
    if(l.last) l.last->next = u;
    else l.first = u;
    l.last = u;
}

undoentry *unlinklast(undolistpair &l)
{
    // The list must not be empty, which swapundoredo checks before each call.
    undoentry *u = l.last;
    l.last = u->prev;
    if(l.last) l.last->next = nullptr;
    else l.first = nullptr;
    u->prev = u->next = nullptr;
    return u;
}

undoentry *unlinkfirst(undolistpair &l)
{
    undoentry *u = l.first;
    l.first = u->next;
    if(l.first) l.first->prev = nullptr;
    else l.last = nullptr;
    u->prev = u->next = nullptr;
    return u;
}

void enter(undoentry *u)
{
    u->timestamp = realmillis;
    append(undolist, u);
    totalundos += u->size;
    // An undomegs of 5 gives a limit of 5242880. trimundos also empties the redo list whatever the
    // limit, so nothing can be redone after a new edit.
    trimundos(undomegs << 20);
}
} // namespace

void trimundos(int limit)
{
    while(totalundos > limit && undolist.first)
    {
        undoentry *u = unlinkfirst(undolist);
        totalundos -= u->size;
        freeundo(u);
    }
    while(redolist.first)
    {
        undoentry *u = unlinkfirst(redolist);
        totalundos -= u->size;
        freeundo(u);
    }
}

void snapshotundo(const cubeselection &sel)
{
    if(maphook.multiplayer(false)) return;
    // The cells are copied as they stand, so this has to run before the edit touches them.
    undoentry *u = newundocube(sel);
    u->size = cellentrysize(u);
    enter(u);
}

void pushundoentry(undoentry *u)
{
    u->size = 28 * u->entitycount;
    enter(u);
}

void clearundos()
{
    trimundos(0);
    totalundos = 0;
}

namespace
{
void swapundoredo(undolistpair &from, undolistpair &to, const char *word)
{
    if(editguard(false) || maphook.multiplayer(true)) return;
    if(!from.last)
    {
        consolemsg(linekindwarning, "nothing more to %s", word);
        return;
    }
    int t = from.last->timestamp;
    cubeselection l = editselection;
    bool cells = false;
    // Entries with the stamp of the newest one form a single step, taken newest first. Their
    // counterparts are appended in that order, so the opposite command replays the oldest change
    // first.
    while(from.last && from.last->timestamp == t)
    {
        undoentry *u = unlinklast(from), *r = nullptr;
        if(u->entitycount) r = restoreundoents ? restoreundoents(u) : nullptr;
        else
        {
            for(int i = 0; i < 3; i++)
            {
                l.origin[i] = u->block->origin[i];
                l.size[i] = u->block->size[i];
            }
            l.grid = u->block->grid;
            l.orient = u->block->orient;
            r = newundocube(l);
        }
        if(r)
        {
            // The counterpart takes over the old size, so totalundos stays right without
            // recounting. Only an entry without a counterpart is subtracted.
            r->size = u->size;
            r->timestamp = realmillis;
            append(to, r);
        }
        else totalundos -= u->size;
        pasteundo(u);
        if(!u->entitycount)
        {
            changed(l, false);
            cells = true;
        }
        freeundo(u);
    }
    if(cells) commitchanges();
    if(!heightmapfacevalid)
    {
        // After entity entries alone l is still the old selection, so the box moves only when
        // cells were restored.
        editselection = l;
        editselection.orient = cursorface;
        wholeface(editselection);
    }
    forcenextundo();
}

void undocmd() { swapundoredo(undolist, redolist, "undo"); }
void redocmd() { swapundoredo(redolist, undolist, "redo"); }
} // namespace

static int undoreg = registercommand("undo", undocmd, "");
static int redoreg = registercommand("redo", redocmd, "");
static int clearundosreg = registercommand("clearundos", clearundos, "");

// a new or loaded map: the selection goes and so do both lists
namespace
{
void reseteditstate()
{
    resetselection();
    // Entries hold positions in the old map, and pasting them would overwrite cells of the new
    // one.
    clearundos();
}
bool mapresetinstalled = addlistener(lifemapreset, "editselection", reseteditstate);
} // namespace
