// The entity editor: the edit protocol, group edits, entity undo and the entity commands.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "common/fixedstring.h"
#include "engine/core/lifecycle.h"
#include "engine/core/console.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/edit/entedit.h"
#include "engine/edit/selection.h"
#include "engine/edit/undo.h"
#include "engine/world/bodies.h"
#include "engine/world/collision.h"
#include "engine/world/entcommands.h"
#include "engine/world/octree.h"
#include "engine/world/placement.h"

// focusedent is the entity a command acts on and moves along during loops. undohoverent is the
// entity that was hovered at the last undo snapshot, and entloopdepth is above zero while a group
// edit or script loop is walking the selection.
int focusedent = -1, hoveredent = -1, hoverface = -1, undohoverent = -1, entloopdepth = 0;
bool entdragfirst = true;

namespace
{
// Copied entities, with positions relative to the selection's origin at the time of copying. A map
// change does not clear them, so they can be pasted into another map.
growarray<mapentity> entclipboard;
int entclipboardgrid = 0;
int autoviewposition = 0;

// Besides the range, this checks that the slot is not null, so a true result means the entity can
// be dereferenced.
bool inlist(int index) { return index >= 0 && index < entitylist().count && entitylist()[index]; }

// the type of that name, -1 when the game has none
int typebyname(const char *name)
{
    for(int i = 0;; i++)
    {
        const char *kind = entitykindname(i);
        if(!kind || !kind[0]) return -1;
        if(!strcmp(kind, name)) return i;
    }
}

void reportchange(int index)
{
    if(activeclientents) activeclientents->entitychanged(index);
}

// an entity undo block of the selected entities as they are now, not entered in any list; null when nothing
// is selected
undoentry *selectionundoblock()
{
    undoentry *u = nullptr;
    growarray<entundorecord> records;
    if(snapshotentundo(records) && records.count)
    {
        // The caller owns the returned entry; its records are a separate array because the growing
        // one is released below on both paths.
        u = new undoentry();
        u->entitycount = records.count;
        u->ents = new entundorecord[records.count];
        memcpy(u->ents, records.items, sizeof(entundorecord) * records.count);
    }
    records.release();
    return u;
}
} // namespace

// The one path by which this file changes listed entities. The octree is told before the change,
// while the old position and type still stand, and again afterwards with the new ones; changing an
// entity directly would leave it filed under its old place. An index that is not in the list is
// ignored.
void editentity(int index, void (*change)(worldentity &, void *), void *context)
{
    if(!inlist(index)) return;
    worldentity &e = *entitylist()[index];
    int oldtype = e.type;
    setentinoctree(2, index);
    change(e, context);
    // A link made for the old type may mean nothing for the new one, so it is dropped here, and a
    // new partner is looked for once the entity is back in the octree.
    if(e.type != oldtype && e.attached) detachentity(e);
    if(e.type != entnone)
    {
        setentinoctree(3, index);
        if(e.type != oldtype) linknearestent(e);
    }
    // Reported last, so the game module sees the finished entity. A deletion is reported too, as a
    // change to entnone.
    reportchange(index);
}

// Takes at most one snapshot each time entundonext is set, so a run of edits to the same selection
// is undone in one step. The snapshot holds the state before the edit, so this must run ahead of
// the change.
void takeentundo()
{
    if(!entundonext) return;
    entundonext = false;
    undohoverent = hoveredent;
    if(undoentry *u = selectionundoblock()) pushundoentry(u);
}

namespace
{
// the group edit after the guard
void groupedit(void (*change)(worldentity &, void *), void *context, bool takehover, bool snapshot)
{
    // With nothing selected, the hovered entity is borrowed as a selection of one and taken out
    // again at the end.
    bool hovered = takehover && entselection.empty() && hoveredent >= 0;
    if(hovered)
    {
        entselection.append(hoveredent);
        // Only a newly hovered entity asks for a snapshot. Hovering entity 7 and pushing it three
        // times snapshots on the first push, when undohoverent is still another index, and not on
        // the next two.
        entundonext = hoveredent != undohoverent;
    }
    if(snapshot) takeentundo();
    // Inside a loop the command edits the focused entity alone; the loop itself visits the others.
    // Without this, each pass would edit the whole selection again.
    if(entloopdepth > 0)
    {
        if(focusedent >= 0) editentity(focusedent, change, context);
    }
    else
    {
        // Raised during the walk, so a group edit started from within change stays with the
        // focused entity instead of starting a walk of its own.
        entloopdepth++;
        int focus = focusedent;
        for(int i = 0; i < entselection.count; i++)
        {
            focusedent = entselection[i];
            if(focusedent >= 0) editentity(focusedent, change, context);
        }
        focusedent = focus;
        entloopdepth--;
    }
    // The change may have emptied the selection itself, hence the check before the borrowed entry
    // is removed.
    if(hovered && !entselection.empty()) entselection.pop();
}
template <class F> void groupedit(F change, bool takehover, bool snapshot)
{
    // Lets a capturing lambda pass through the plain function pointer: its address travels as the
    // context and is cast back to F. The pointer is good only during the call, which is enough
    // since nothing keeps it.
    groupedit([](worldentity &e, void *c) { (*(F *)c)(e); }, &change, takehover, snapshot);
}
} // namespace

void editselectedents(void (*change)(worldentity &, void *), void *context, bool takehover, bool snapshot)
{
    if(noentedit()) return;
    groupedit(change, context, takehover, snapshot);
}

// ---- undo ----

namespace
{
// Prepares an undo or redo: selects the entities recorded in u and returns a block of their
// present state, the step that reverses this one. It must run before applyents overwrites them.
undoentry *restoreents(undoentry *u)
{
    entselection.clear();
    for(int i = 0; i < u->entitycount; i++) entselection.append(u->ents[i].index);
    undoentry *r = selectionundoblock();
    // Entities that the block is about to turn into entnone leave the selection, but only after
    // the snapshot, which still needs them.
    for(int i = 0; i < u->entitycount; i++)
    {
        if(u->ents[i].ent.type != entnone) continue;
        // After a removal j stays where it is, because another entry now fills that slot.
        for(int j = 0; j < entselection.count;)
            if(entselection[j] == u->ents[i].index) entselection.remove(j);
            else j++;
    }
    return r;
}

// Only the saved mapentity part is overwritten; the rest of the worldentity keeps its running
// state. Going through editentity keeps the octree, links and game module in step.
void applyents(undoentry *u)
{
    for(int i = 0; i < u->entitycount; i++)
    {
        focusedent = u->ents[i].index;
        if(focusedent < 0) continue;
        const mapentity &saved = u->ents[i].ent;
        editentity(focusedent, [&saved](worldentity &e) { static_cast<mapentity &>(e) = saved; });
    }
}
} // namespace

// ---- placing ----

void placedropent(worldentity &e, int mode)
{
    // A negative mode means the user's entdrop setting.
    if(mode < 0) mode = entdrop;
    fvec3 radius(4, 4, 4);
    if(e.type == entmapmodel)
    {
        fvec3 centre, r;
        if(entitymodelbox(e, centre, r))
        {
            // The model's box may sit off centre, so the offset is added to make the radius reach
            // its far side from the entity's position. The height is zeroed below, so a model is
            // placed right at the face.
            radius.x = r.x + fabsf(centre.x);
            radius.y = r.y + fabsf(centre.y);
        }
        radius.z = 0;
    }
    if(mode == 1)
    {
        if(e.type != entlight && e.type != entspotlight) settleentity(e);
        return;
    }
    if(mode != 2 && mode != 3) return;
    const cubeselection &s = editselection;
    int cx = 0, cy = 0;
    // With a single face corner selected, the entity goes to that corner and not to the middle of
    // the cell. On grid 16 the half cell of 8 plus or minus 8 gives 16 or 0 from the origin.
    if(s.cxs == 1 && s.cys == 1)
    {
        cx = (s.cx ? 1 : -1) * s.grid / 2;
        cy = (s.cy ? 1 : -1) * s.grid / 2;
    }
    int d = orientdim(s.orient), r = rowaxis(d), c = colaxis(d);
    fvec3 p((float)s.origin[0], (float)s.origin[1], (float)s.origin[2]);
    p[r] += s.grid / 2 + cx;
    p[c] += s.grid / 2 + cy;
    // Moves out of the selected face by the radius, so the entity's box touches the face from
    // outside: past the cell on the high side, below the origin on the low side.
    if(orientside(s.orient)) p[d] += s.grid + radius[d];
    else p[d] -= radius[d];
    e.position = p;
    if(mode == 3) settleentity(e);
}

// Adds the entity as entnone, selects it, asks for the undo snapshot and only then gives it its
// type. The snapshot thus records an empty slot, and undoing the creation empties the slot again.
// Placement comes first because it depends on the real type.
void createeditent(int type, int a1, int a2, int a3, int a4)
{
    physbody *player = edithook.localplayer();
    fvec3 at = player ? player->pos : fvec3();
    worldentity *e = newentity(true, at, type, a1, a2, a3, a4);
    placedropent(*e, -1);
    growarray<worldentity *> &ents = entitylist();
    int index = ents.count;
    ents.append(e);
    e->type = entnone;
    toggleentselection(index);
    takeentundo();
    focusedent = index;
    editentity(index, [type](worldentity &x) { x.type = type; });
}

// ---- hover and drag ----

void entityboxof(const worldentity &e, fvec3 &origin, fvec3 &size)
{
    float r = float(entselradius);
    fvec3 centre = e.position, radius = fvec3(r, r, r);
    mapmodelshape shape;
    if(e.type == entmapmodel && physhook.mapmodelshapeof(e.attrib2, shape))
    {
        // The shape's box is relative to the model, so it is turned by the entity's yaw and moved
        // to its position only at the end.
        mapmodelcollidebox(shape, centre, radius);
        turnboundsbyyaw(centre, radius, e.attrib1);
        // a colliding model's box sits lower by the player's height above the eye; a passable one's
        // model box is far larger than what is drawn of it, so it shows at half the size
        if(shape.collide)
        {
            physbody *player = edithook.localplayer();
            if(player) centre.z -= player->headroom;
        }
        else radius = radius * 0.5f;
        centre += e.position;
    }
    origin = centre - radius;
    size = radius * 2;
}

// With a negative index nothing is hovered, and the focus falls back to the entity selected last,
// so commands that read the focused entity still have one. The face is stored either way.
bool setenthover(int index, int orient)
{
    if(noentedit()) return false;
    hoveredent = focusedent = index;
    hoverface = orient;
    if(index >= 0) return true;
    focusedent = entselection.empty() ? -1 : entselection.last();
    hoveredent = -1;
    return false;
}

namespace
{
fvec3 draghandle, dragtarget;

// the change hook of entmoving: starting a drag picks the hovered entity
void entmovingchanged()
{
    // Setting entmoving to 0 here refuses the drag, as there is no entity to pick up.
    if(hoveredent < 0)
    {
        entmoving = 0;
        return;
    }
    if(noentedit())
    {
        entmoving = 0;
        return;
    }
    // Mode 1 toggles the hovered entity and drags only if the toggle reports true, so clicking a
    // selected one can drop it instead. Mode 2 only ever adds, which leaves an existing group
    // whole.
    if(entmoving == 1) entmoving = toggleentselection(hoveredent) ? 1 : 0;
    else if(entmoving == 2 && entselection.find(hoveredent) < 0) addentselection(hoveredent);
    if(entmoving > 0) entdragfirst = true;
}

// Rounds to the nearest multiple of grid, which must be a power of two for the mask to work. On
// grid 8, 21 becomes 25 and then 24, while 19 becomes 23 and then 16.
float snapped(float v, int grid) { return float((int(v) + grid / 2) & -grid); }
} // namespace

// One step of a drag. The entity selected last leads: the ray is met with the plane of its hovered
// face, and the lead's shift within that plane is applied to the whole selection.
void dragentities(const fvec3 &ray)
{
    if(noentedit() || entselection.empty() || hoverface < 0) return;
    int d = orientdim(hoverface), r = rowaxis(d), c = colaxis(d);
    focusedent = entselection.last();
    if(!inlist(focusedent)) return;
    worldentity &lead = *entitylist()[focusedent];
    fvec3 o, size;
    entityboxof(lead, o, size);
    float plane = o[d] + (orientside(hoverface) ? size[d] : 0);
    rayaxisplanehit(lead.position, ray, d, plane, draghandle, dragtarget, entdragfirst);
    float tr = dragtarget[r], tc = dragtarget[c];
    if(entselsnap)
    {
        tr = snapped(tr, editselection.grid);
        tc = snapped(tc, editselection.grid);
    }
    // One shift for all keeps their spacing; only the lead is sure to land on the grid. A lead at
    // 10 with its target snapped to 24 moves each selected entity by 14.
    float dr = tr - lead.position[r], dc = tc - lead.position[c];
    // Only the first step asks for a snapshot, so the whole drag is undone at once. The edit below
    // therefore takes none itself.
    if(entdragfirst) takeentundo();
    groupedit(
        [r, c, dr, dc](worldentity &e)
        {
            e.position[r] += dr;
            e.position[c] += dc;
        },
        false, false);
    entdragfirst = false;
}

// ---- the commands ----

namespace
{
int attribof(const worldentity &e, int k) { return k == 0 ? e.attrib1 : k == 1 ? e.attrib2 : k == 2 ? e.attrib3 : e.attrib4; }

void flipents()
{
    if(noentedit()) return;
    takeentundo();
    const cubeselection s = editselection;
    groupedit(
        [&s](worldentity &e)
        {
            int d = orientdim(s.orient);
            // Mirrors about the middle of the selection along the face's axis. With origin 64, two
            // cells and grid 16 the middle is 80, and an entity at 70 goes to 90.
            float mid = float(s.origin[d] + (s.size[d] * s.grid) / 2);
            e.position[d] -= 2 * (e.position[d] - mid);
        },
        false, false);
}

void rotateents(int turn)
{
    if(noentedit()) return;
    takeentundo();
    const cubeselection s = editselection;
    groupedit(
        [&s, turn](worldentity &e)
        {
            int d = orientdim(s.orient), r = rowaxis(d), c = colaxis(d);
            // A quarter turn is made of a mirror along one face axis and a swap of the two. The
            // sign of turn and the side of the face choose the mirrored axis, so the turn looks
            // the same from either side. On one cell of grid 16 at origin 0, mirroring the column
            // takes offset (2, 3) to (2, 13), and the swap gives (13, 2). Only the sign of turn
            // counts.
            int a = (turn < 0) == (orientside(s.orient) != 0) ? r : c;
            float mid = float(s.origin[a] + (s.size[a] * s.grid) / 2);
            e.position[a] -= 2 * (e.position[a] - mid);
            float pr = e.position[r] - s.origin[r], pc = e.position[c] - s.origin[c];
            e.position[r] = pc + s.origin[r];
            e.position[c] = pr + s.origin[c];
        },
        false, false);
}

void pushents(int n)
{
    if(noentedit()) return;
    // the face comes from the edit cursor: before it ran there is none to push along
    if(hoverface < 0) return;
    // A positive n pushes away from the viewer, into the hovered face: on a high-side face with
    // grid 16, n = 1 moves by -16.
    int d = orientdim(hoverface), step = (orientside(hoverface) ? -n : n) * editselection.grid;
    bool dragging = entmoving != 0;
    // During a drag the snapshot was already asked for at its first step and the selection is set,
    // so neither is done again.
    groupedit([d, step](worldentity &e) { e.position[d] += step; }, !dragging, !dragging);
    if(entitysurf == 1)
    {
        physbody *player = edithook.localplayer();
        if(player) player->pos[d] += step;
    }
}

void attachents()
{
    if(noentedit()) return;
    groupedit([](worldentity &e) { linknearestent(e); }, true, true);
}

void deleteents()
{
    if(noentedit()) return;
    // The entity stays in the list as entnone. Removing it would shift the indices that the
    // selection and undo records hold.
    groupedit([](worldentity &e) { e.type = entnone; }, true, true);
    entselection.clear();
}

void dropents()
{
    if(noentedit()) return;
    groupedit([](worldentity &e) { placedropent(e, -1); }, true, true);
}

void copyents()
{
    if(noentedit()) return;
    entclipboardgrid = editselection.grid;
    entclipboard.clear();
    growarray<worldentity *> &ents = entitylist();
    fvec3 o((float)editselection.origin[0], (float)editselection.origin[1], (float)editselection.origin[2]);
    for(int i = 0; i < entselection.count; i++)
    {
        focusedent = entselection[i];
        if(!inlist(focusedent)) continue;
        // Copies only the mapentity part, so links and other running state stay with the original.
        mapentity copy = *static_cast<mapentity *>(ents[focusedent]);
        copy.position = copy.position - o;
        entclipboard.append(copy);
    }
}

void pasteents()
{
    if(noentedit() || entclipboard.empty()) return;
    entselection.clear();
    growarray<worldentity *> &ents = entitylist();
    int first = ents.count;
    // Offsets grow with the grid: copied on grid 8 and pasted on grid 16, an offset of 4 becomes
    // 8.
    float scale = entclipboardgrid ? float(editselection.grid) / float(entclipboardgrid) : 1.0f;
    fvec3 o((float)editselection.origin[0], (float)editselection.origin[1], (float)editselection.origin[2]);
    for(int k = 0; k < entclipboard.count; k++)
    {
        const mapentity &c = entclipboard[k];
        // Added as entnone for the same reason as in createeditent: the snapshot must see empty
        // slots, and the real types follow in the group edit.
        worldentity *e = newentity(false, o + c.position * scale, entnone, c.attrib1, c.attrib2, c.attrib3, c.attrib4);
        if(activeclientents) activeclientents->normaliseentity(e);
        ents.append(e);
        addentselection(first + k);
    }
    takeentundo();
    int counter = 0;
    groupedit(
        [&counter](worldentity &e)
        {
            // Entries are matched by order: the selection was cleared and refilled in clipboard
            // order, so the counter walks both together.
            if(entclipboard.inrange(counter)) e.type = entclipboard[counter].type;
            counter++;
        },
        false, false);
}

void setents(const char *name, int a1, int a2, int a3, int a4)
{
    if(noentedit()) return;
    int type = typebyname(name);
    // a misspelt name would empty the entities (and every coopedit player's): refused instead
    if(type < 0)
    {
        consolemsg(linekinderror, "unknown entity type \"%s\"", name);
        return;
    }
    groupedit(
        [type, a1, a2, a3, a4](worldentity &e)
        {
            e.type = type;
            e.attrib1 = a1;
            e.attrib2 = a2;
            e.attrib3 = a3;
            e.attrib4 = a4;
        },
        true, true);
}

void newentcmd(const char *name, int a1, int a2, int a3, int a4)
{
    if(noentedit()) return;
    int type = typebyname(name);
    if(type < 0)
    {
        consolemsg(linekinderror, "unknown entity type \"%s\"", name);
        return;
    }
    if(type != entnone) createeditent(type, a1, a2, a3, a4);
}

void autoview(int step)
{
    if(entselection.empty()) return;
    int t = autoviewposition + step, n = entselection.count;
    // Wraps both ways. With five selected, a t of -1 gives p = 1 and then 4, and a t of -5 gives
    // 0. The modulo also brings a stored position back into range after the selection has shrunk.
    int p = abs(t) % n;
    if(t < 0 && p > 0) p = n - p;
    autoviewposition = p;
    focusedent = entselection[p];
    if(!inlist(focusedent)) return;
    physbody *player = edithook.localplayer();
    if(!player) return;
    fvec3 v = player->pos - edithook.crosshairpoint();
    float len = v.magnitude();
    // Keeps the direction from the crosshair's point to the player, so the entity is seen from the
    // same angle at the set distance. A zero length cannot be divided by, and puts the player on
    // the entity itself.
    v = len > 0 ? v * (float(entautoviewdist) / len) : fvec3();
    player->pos = entitylist()[focusedent]->position + v;
    // The physics position moves along and the leftover interpolation is cleared, so no offset
    // from the old place remains after the jump.
    player->physpos = player->pos;
    player->interpdelta = fvec3();
}

void havesel()
{
    int n = entselection.count;
    if(!n && hoveredent >= 0)
    {
        n = 1;
        // Asking for the count also prepares the undo, so a script that goes on to edit a newly
        // hovered entity gets a snapshot.
        entundonext = hoveredent != undohoverent;
    }
    setresultint(n);
}

void selectents(const char *body)
{
    if(noentedit()) return;
    for(int i = 0; i < entitylist().count; i++)
    {
        // The body reads the candidate through the focus, for example with getent or inselection,
        // and a positive result selects it. Empty slots and entities already selected are passed
        // over.
        focusedent = i;
        if(!entitylist()[i] || entitylist()[i]->type == entnone || entselection.find(i) >= 0) continue;
        if(runscript(body) > 0) addentselection(i);
    }
}

void loopents(const char *body)
{
    if(noentedit()) return;
    bool hovered = entselection.empty() && hoveredent >= 0;
    if(hovered)
    {
        entselection.append(hoveredent);
        entundonext = hoveredent != undohoverent;
    }
    // nested loops walk the whole selection again; the body's commands edit the focused entity alone
    int depth = entloopdepth, focus = focusedent;
    entloopdepth = depth + 1;
    for(int i = 0; i < entselection.count; i++)
    {
        focusedent = entselection[i];
        if(focusedent < 0) continue;
        // Running the body inside editentity means that even a change of type made by the script
        // is followed by relinking, the octree update and a report.
        editentity(focusedent, [body](worldentity &) { runscript(body); });
    }
    focusedent = focus;
    entloopdepth = depth;
    if(hovered && !entselection.empty()) entselection.pop();
}

void inselection()
{
    // Without a focused entity no result is set at all, neither 0 nor 1.
    if(focusedent < 0 || !inlist(focusedent)) return;
    const fvec3 &p = entitylist()[focusedent]->position;
    setresultint(selectioncontains(editselection.origin, editselection.size, editselection.grid, p) ? 1 : 0);
}

void getent()
{
    if(focusedent < 0 || !inlist(focusedent)) return;
    const worldentity &e = *entitylist()[focusedent];
    fixedstring s;
    // The type name and the four attributes come in the order setents takes them, so a script can
    // feed the result back.
    fixedformat(s, "%s %d %d %d %d", entitykindname(e.type), attribof(e, 0), attribof(e, 1), attribof(e, 2), attribof(e, 3));
    result(s.text);
}

// The static object fills the hooks at start-up, which is how the commands above, private to this
// file, are reached. Its destructor releases the clipboard.
struct installer
{
    installer()
    {
        entcommandhook.entautoview = autoview;
        entcommandhook.entflip = flipents;
        entcommandhook.entrotate = rotateents;
        entcommandhook.entpush = pushents;
        entcommandhook.attachent = attachents;
        entcommandhook.newent = newentcmd;
        entcommandhook.delent = deleteents;
        entcommandhook.dropent = dropents;
        entcommandhook.entcopy = copyents;
        entcommandhook.entpaste = pasteents;
        entcommandhook.entset = setents;
        entcommandhook.enthavesel = havesel;
        entcommandhook.entselect = selectents;
        entcommandhook.entloop = loopents;
        entcommandhook.insel = inselection;
        entcommandhook.entget = getent;
        applyundoents = applyents;
        restoreundoents = restoreents;
        entmovinghook = entmovingchanged;
        // The hover, focus and undo indices refer to the old map's entity list, so they are reset
        // before a new map could give them another meaning.
        addlistener(lifemapreset, "entityedit", resetenteditstate);
    }
    ~installer() { entclipboard.release(); }
} installed;
} // namespace

void resetenteditstate()
{
    hoveredent = focusedent = undohoverent = -1;
    hoverface = -1;
    entmoving = 0;
    entdragfirst = true;
}
