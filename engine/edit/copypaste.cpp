/*
 * Copies selected cells into a clipboard block and writes them back at another selection. Both
 * operations visit cells in loopselection order, so a cell's position in the block is simply its
 * place in that order. The commands use the local clipboard and the edit selection, while the
 * operations take either as parameters.
 */
#include "engine/edit/copypaste.h"
#include "engine/edit/editops.h"
#include "engine/edit/undo.h"
#include "engine/world/octree.h"
#include "engine/core/ident.h"

editclipboard *localclipboard = nullptr;

void releasecopybuffer(editclipboard *&clipboard)
{
    if(!clipboard) return;
    freeblock(clipboard->block);
    delete clipboard;
    clipboard = nullptr;
}

void copyop(editclipboard *&clipboard, cubeselection &sel, bool local)
{
    if(local) reportedit(sel, editopcopy, 0, 0, 0);
    if(clipboard)
    {
        freeblock(clipboard->block);
        // Cleared at once so the clipboard holds no freed block while the new one is built.
        clipboard->block = nullptr;
    }
    else clipboard = new editclipboard{ nullptr };
    // copying splits the world down to the grid; the snapshot puts the coarser cells back afterwards
    undoentry *snapshot = newundocube(sel);
    cubeblock *b = allocblock(sel);
    octcube *cells = b->cells();
    int i = 0;
    loopselection(sel, x, y, z)
    {
        octcube *c = selectedcell(sel, x, y, z, sel.grid);
        if(c) copycell(*c, cells[i]);
        // Advances even when no cell was found, so later cells keep their places in the block.
        i++;
    }
    clipboard->block = b;
    pasteundo(snapshot);
    freeundo(snapshot);
    changed(sel, true);
}

void pasteop(editclipboard *&clipboard, cubeselection &sel, bool local)
{
    if(!clipboard) return;
    if(local) reportedit(sel, editoppaste, 0, 0, 0);
    cubeblock *b = clipboard->block;
    if(!b) return;
    for(int i = 0; i < 3; i++) sel.size[i] = b->size[i];
    int oldorient = sel.orient;
    // The block's cells were stored in the order given by its own orientation, so the loop must
    // use that one; the caller's is restored at the end, whereas the new size stays.
    sel.orient = b->orient;
    makeundo();
    octcube *cells = b->cells();
    int i = 0;
    loopselection(sel, x, y, z)
    {
        // The index moves on before either skip below, keeping source and target in step.
        const octcube &src = cells[i++];
        if(!src.children && src.faces[0] == faceempty) continue;
        octcube *c = selectedcell(sel, x, y, z, sel.grid);
        if(!c) continue;
        releasecube(*c);
        copycell(src, *c);
    }
    changed(sel, true);
    sel.orient = oldorient;
}

namespace
{
void copycmd()
{
    if(!editguard(true)) copyop(localclipboard, editselection, true);
}
void pastecmd()
{
    if(!editguard(false)) pasteop(localclipboard, editselection, true);
}
void pastehilite()
{
    if(!localclipboard || !localclipboard->block) return;
    selectionactive = true;
    // Shows where a paste would land by giving the selection the block's size on the face under
    // the cursor.
    for(int i = 0; i < 3; i++) editselection.size[i] = localclipboard->block->size[i];
    editselection.orient = cursorface;
    wholeface(editselection);
}
} // namespace

static int copyreg = registercommand("copy", copycmd, "");
static int pastereg = registercommand("paste", pastecmd, "");
static int pastehilitereg = registercommand("pastehilite", pastehilite, "");
