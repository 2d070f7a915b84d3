// The map editor's entity commands. The world registers them, so that key bindings and scripts find
// them on every build; what they do is the editor's, which installs its functions into entcommandhook.
// The defaults answer as the editor does with nothing hovered or focused: the commands that change
// entities refuse through noentedit ("operation only allowed in edit mode" outside edit mode),
// enthavesel counts the selection, insel and entget return nothing.
#pragma once
#include "engine/core/wiring.h"

struct entcommandhooks
{
    void (*entautoview)(int direction);                               // "i": moves the camera to the next selected entity
    void (*entflip)();                                                // flips the selected entities in the cell selection
    void (*entrotate)(int direction);                                 // "i": turns them about the selection's centre
    void (*entpush)(int direction);                                   // "i": pushes them along the cursor face
    void (*attachent)();                                              // attaches them to their nearest partners
    void (*newent)(const char *type, int a1, int a2, int a3, int a4); // "siiii": a new entity at the cursor
    void (*delent)();                                                 // deletes them
    void (*dropent)();                                                // drops them as entdrop says
    void (*entcopy)();                                                // copies them
    void (*entpaste)();                                               // pastes the copied ones
    void (*entset)(const char *type, int a1, int a2, int a3, int a4); // "siiii": sets type and attributes
    // command objects cmd_enthavesel, cmd_entselect ("s" body), cmd_entloop ("s" body), cmd_insel, cmd_entget
    void (*enthavesel)();
    void (*entselect)(const char *body);
    void (*entloop)(const char *body);
    void (*insel)();
    void (*entget)();
};
extern entcommandhooks entcommandhook;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
inline constexpr wiringneeds entcommandhookwiring = { wiredeverywhere, nullptr, "" };
// puts every slot back to its default (tests)
void resetentcommandhooks();
