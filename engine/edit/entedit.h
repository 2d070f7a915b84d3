// The map editor's entities: the focused and hovered entity, the one protocol through which every change of
// an entity is applied, relinked and reported (editentity), the group edit over the selection
// (editselectedents), entity undo records in the editor's undo list, and the entity commands. Headless;
// the world registers the commands (entcommandhook) and this unit fills them in.
#pragma once
#include "common/geom.h"
#include "engine/world/entities.h"

// entity editor state (main thread only)
extern int focusedent;    // the entity the current operation works on (-1 none)
extern int hoveredent;    // the entity under the edit cursor (-1 none)
extern int hoverface;     // face 0..5 under the edit cursor (-1 before the cursor ran)
extern int undohoverent;  // hoveredent when the last entity undo snapshot was taken
extern int entloopdepth;  // nesting of group edits and entloop bodies
extern bool entdragfirst; // the next drag frame starts a drag

// the per-entity edit: unlink, change, detach when the type changed, link again, attach, report; an index
// outside the list is refused
void editentity(int index, void (*change)(worldentity &e, void *context), void *context);
template <class F> void editentity(int index, F change)
{
    editentity(
        index, [](worldentity &e, void *c) { (*(F *)c)(e); }, &change);
}
// the group edit over the selection (takehover: the hovered entity when nothing is selected; snapshot: an
// undo step first); inside an entloop body only the focused entity is edited
void editselectedents(void (*change)(worldentity &e, void *context), void *context, bool takehover, bool snapshot);
template <class F> void editselectedents(F change, bool takehover, bool snapshot)
{
    editselectedents([](worldentity &e, void *c) { (*(F *)c)(e); }, &change, takehover, snapshot);
}
// an undo step of the selected entities (when armed) into the editor's undo list
void takeentundo();

// positions an entity by a drop mode (-1: entdrop): 1 floor, 2 against the selected face, 3 both
void placedropent(worldentity &e, int mode);
// newent's creation: a new selected entity at the player, dropped, recorded for undo, linked and reported
void createeditent(int type, int a1, int a2, int a3, int a4);

// the edit cursor's hover test each frame: the entity its ray hit (-1 none) and the face; true when one is
// hovered. With none the last selected entity becomes the focused one
bool setenthover(int index, int orient);
// while entmoving is set, instead of the hover test: the selected entities follow the ray across the plane
// of the hovered face, the last selected one leading; one undo step per drag
void dragentities(const fvec3 &ray);
// an entity's box (low corner and size) for picking, hover and drag: a map model's collision box turned
// by its yaw, else entselradius around it
void entityboxof(const worldentity &e, fvec3 &origin, fvec3 &size);

// the world the editor changes when the map is replaced: hover, focus and drag state go
void resetenteditstate();
