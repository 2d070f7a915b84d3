// Key bindings and key dispatch: every key and mouse-button event of the window reaches the game here.
// A key held down through its binding comes back up through it; otherwise the GUI, then the open
// command line, then the key's binding get the event. A binding holds three script actions
// (normal, spectator, editing); release actions queued during a press run when that key goes up.
#pragma once
#include "engine/core/wiring.h"
#include <cstdio>
#include "common/growarray.h"

// key codes of the windowing library used by the engine itself; mouse buttons are negative
enum
{
    keybackspace = 8,
    keytab = 9,
    keyreturn = 13,
    keyescape = 27,
    keydelete = 127,
    keykpenter = 271,
    keyup = 273,
    keydown = 274,
    keyright = 275,
    keyleft = 276,
    keyhome = 278,
    keyend = 279
};

// the action index of a binding
enum bindmode
{
    bindnormal = 0,
    bindspectator = 1,
    bindediting = 2,
    bindmodecount = 3
};

struct keybinding
{
    int code;                     // key code; mouse buttons negative
    char *name;                   // owned; compared without regard to letter case
    char *actions[bindmodecount]; // owned script texts, empty when unbound
    bool pressed;                 // down as far as the binding knows
};

// a script text to run when its key is released
struct pendingrelease
{
    keybinding *key;
    char *action; // owned
};

// bindings in keymap order (first match wins) and the release actions in queue order
extern growarray<keybinding *> keybindings;
extern growarray<pendingrelease> pendingreleases;
// the binding whose press action is running and the text being run (none otherwise)
extern keybinding *activekey;
extern const char *activekeyaction;

// one key or mouse-button event from the window; cha is the Unicode character or 0
void dispatchkey(int code, bool pressed, int cha);
// runs the release actions, or on a press the chosen action, of a binding
void runkeybinding(keybinding *key, bool pressed);
// while a press action runs: queues a copy of text for that key's release and returns true;
// otherwise false. The executor calls it with a "D" command's name.
bool queuereleaseaction(const char *text);
// the first binding with the name (letter case ignored) or code, or none
keybinding *findkeybinding(const char *name);
keybinding *findkeycode(int code);
// writes one bind/specbind/editbind line per non-empty action to the saved configuration;
// an action or key name that would not read back unchanged is skipped with a warning
void writebindings(FILE *f);
// shutdown: removes every binding and every pending release action
void clearbindings();

// what the higher layers tell the dispatch; each default is the headless answer
struct keyhooks
{
    // the GUI takes the event (true: dispatch stops there)
    bool (*guikey)(int code, bool pressed, int cha);
    // edit mode is on: bindings choose their editing action and the command line leaves key repeat alone
    bool (*editing)();
    // the local player is spectating: bindings choose their spectator action
    bool (*spectating)();
    // a Control key is held (paste with Control-V)
    bool (*controlheld)();
};
extern keyhooks keyhook;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
// (the dedicated server reads no keys)
inline constexpr wiringneeds keyhookwiring = { wiredclient, nullptr, "" };
