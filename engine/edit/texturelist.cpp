// Recent textures, the texture commands and the browser's state.
#include "engine/core/clocks.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/edit/editops.h"
#include "engine/edit/texturelist.h"
#include "engine/edit/undo.h"
#include "engine/world/entities.h"
#include "engine/world/faces.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"

// Keeps the recent texture list in step with the defined slots and applies its entries to the
// selection. The stepping, picking and browsing functions share recentindex, which is a position
// and not a slot number, so reordering the list makes it stale. bumprecenttexture therefore moves
// the chosen slot to the front and clears the position, and the next edittex starts from position
// 0.
int recentindex = -1, texturestriptimer = 0, lastthumbnailtime = 0;
int thumbtime = registerintvar("thumbtime", 0, 50, 1000, &thumbtime, nullptr, 0);
int texgui2d = registerintvar("texgui2d", 0, 1, 1, &texgui2d, nullptr, identpersist);
texturebrowserstate texturebrowser = { false, fvec3(), 0 };

void synctexturelist()
{
    int slots = edithook.slotcount();
    if(recenttextures.count == slots) return;
    // i stays put after a removal because the next entry has moved into its place. With two slots
    // left, 2, 0, 1 becomes 0, 1.
    for(int i = 0; i < recenttextures.count;)
        if(recenttextures[i] >= slots) recenttextures.remove(i);
        else i++;
    for(int s = 0; s < slots; s++)
    {
        bool found = false;
        for(int i = 0; i < recenttextures.count && !found; i++) found = recenttextures[i] == s;
        if(!found) recenttextures.append(uint16_t(s));
    }
    if(recentindex >= recenttextures.count) recentindex = recenttextures.count - 1;
}

void bumprecenttexture()
{
    if(recentindex < 0 || recentindex >= recenttextures.count)
    {
        recentindex = -1;
        return;
    }
    // The slot is copied out before remove shifts the entries: with 4, 7, 9 and position 2 the
    // list becomes 9, 4, 7.
    uint16_t s = recenttextures[recentindex];
    recenttextures.remove(recentindex);
    recenttextures.insert(0, s);
    recentindex = -1;
}

void applybrowsedtexture(int position)
{
    // with no slots there is nothing to apply
    if(recenttextures.empty()) return;
    recentindex = position < 0 ? 0 : position >= recenttextures.count ? recenttextures.count - 1 : position;
    lasttex = recenttextures[recentindex];
    edittexop(lasttex, allfaces, editselection, true);
}

void browsepage(int tab) { recentindex = (tab - 1) * texturepage; }

namespace
{
void edittex(int *stepp)
{
    int step = *stepp;
    if(editguard(false)) return;
    synctexturelist();
    texturestriptimer = 5000;
    if(recenttextures.empty() || noselectedcells()) return;
    // While the box still equals undoselection, repeated calls walk the list. On another box the
    // last choice is bumped first, so step is ignored and that same texture is applied again: 3,
    // 8, 5 at position 1 becomes 8, 3, 5 and applies 8.
    if(!samebox(editselection, undoselection)) bumprecenttexture();
    int i = recentindex < 0 ? 0 : recentindex + step;
    if(i < 0) i = 0;
    if(i > recenttextures.count - 1) i = recenttextures.count - 1;
    recentindex = i;
    lasttex = recenttextures[i];
    edittexop(lasttex, allfaces, editselection, true);
}

void gettex()
{
    if(editguard(false)) return;
    synctexturelist();
    int found = -1;
    const cubeselection &sel = editselection;
    loopselection(sel, x, y, z)
    {
        octcube *c = selectedcell(sel, x, y, z, sel.grid);
        // Each cell overwrites found, so the last one visited decides.
        if(c) found = c->texture[texslotorient(*c, sel.orient)];
    }
    if(found < 0) return;
    for(int i = 0; i < recenttextures.count; i++)
        if(recenttextures[i] == found)
        {
            recentindex = i;
            bumprecenttexture();
            return;
        }
}

void getcurtex()
{
    if(editguard(false)) return;
    synctexturelist();
    int i = recentindex < 0 ? 0 : recentindex;
    if(i < recenttextures.count) setresultint(recenttextures[i]);
}

void getseltex()
{
    if(editguard(false)) return;
    // The negative size finds the existing cell without splitting the world, so this query leaves
    // the map alone.
    octcube *c = selectedcell(editselection, 0, 0, 0, -editselection.grid);
    if(c && !c->children && !iscellempty(*c)) setresultint(c->texture[texslotorient(*c, editselection.orient)]);
}

void showtexgui(int *np)
{
    int n = *np;
    if(!ineditmode)
    {
        consolemsg(linekinderror, "operation only allowed in edit mode");
        return;
    }
    // 0 toggles, 1 shows and other numbers hide.
    bool shown = n ? n == 1 : !texturebrowser.shown;
    if(shown && !texturebrowser.shown)
    {
        texturebrowser.origin = edithook.menuorigin();
        texturebrowser.starttime = realmillis;
    }
    texturebrowser.shown = shown;
}

int edittexreg = registercommand("edittex", edittex, "i");
int gettexreg = registercommand("gettex", gettex, "");
int getcurtexreg = registercommand("getcurtex", getcurtex, "");
int getseltexreg = registercommand("getseltex", getseltex, "");
int showtexguireg = registercommand("showtexgui", showtexgui, "i");
} // namespace
