/*
 * Holds the key table and turns key events into script runs. keymap adds keys, the bind commands
 * set one action text per mode, and dispatchkey offers each event to the GUI hook, the command
 * line and finally runkeybinding. While a press action runs, activekey and activekeyaction
 * identify it: the first ties queued release actions to their key, the second keeps setbinding and
 * clearbindings from freeing the text being run. Action texts are heap copies and are never null,
 * since empty text means unbound.
 */
#include "engine/core/keys.h"
#include "common/fixedstring.h"
#include "engine/core/commandline.h"
#include "engine/core/config.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

growarray<keybinding *> keybindings;
growarray<pendingrelease> pendingreleases;
// Null while no press action is running.
keybinding *activekey = nullptr;
// Compared by address, not by content: it marks one particular buffer as in use.
const char *activekeyaction = nullptr;

static bool noguikey(int, bool, int) { return false; }
static bool notnow() { return false; }
// With these defaults no key is taken by a GUI and the mode is always bindnormal.
static constexpr keyhooks keyhookdefaults = { noguikey, notnow, notnow, notnow };
keyhooks keyhook = keyhookdefaults;
static int keyhookwired = wiretable("keyhook", &keyhook, &keyhookdefaults, sizeof(keyhook), keyhookwiring,
                                    { WIRINGSLOT(keyhooks, guikey), WIRINGSLOT(keyhooks, editing),
                                      WIRINGSLOT(keyhooks, spectating), WIRINGSLOT(keyhooks, controlheld) });

// Case is ignored, so "space" finds a key named "SPACE".
keybinding *findkeybinding(const char *name)
{
    for(keybinding *k : keybindings)
        if(!strcasecmp(k->name, name)) return k;
    return nullptr;
}

keybinding *findkeycode(int code)
{
    for(keybinding *k : keybindings)
        if(k->code == code) return k;
    return nullptr;
}

// Codes are read as decimal, limited to the int range, and text without a number gives code 0.
// Duplicates are not refused; the find functions return the first match in array order.
static void keymap(const char *code, const char *name)
{
    if(overridemode)
    {
        consolemsg(linekinderror, "cannot override keymap %s", code);
        return;
    }
    long value = strtol(code, nullptr, 10);
    if(value > INT_MAX) value = INT_MAX;
    if(value < INT_MIN) value = INT_MIN;
    keybinding *k = new keybinding;
    k->code = (int)value;
    k->name = duplicatetext(name);
    // Each mode needs its own heap copy, because setbinding frees them one by one and readers look
    // at the first character without a null check.
    for(char *&a : k->actions) a = duplicatetext("");
    k->pressed = false;
    keybindings.add() = k;
}
static int registeredkeymap = registercommand("keymap", keymap, "ss");

// Indexed by mode, so the order must match the bind mode values. writebindings uses the same names
// as the commands that read the bindings back.
static const char *const bindcommands[bindmodecount] = { "bind", "specbind", "editbind" };

static void setbinding(int mode, const char *name, const char *action)
{
    if(overridemode)
    {
        consolemsg(linekinderror, "cannot override %s \"%s\"", bindcommands[mode], name);
        return;
    }
    keybinding *k = findkeybinding(name);
    if(!k)
    {
        consolemsg(linekinderror, "unknown key \"%s\"", name);
        return;
    }
    // the text being run is released by runkeybinding once it has finished
    if(k->actions[mode] != activekeyaction) delete[] k->actions[mode];
    k->actions[mode] = duplicatetext(action);
}

static void bind(const char *name, const char *action) { setbinding(bindnormal, name, action); }
static void specbind(const char *name, const char *action) { setbinding(bindspectator, name, action); }
static void editbind(const char *name, const char *action) { setbinding(bindediting, name, action); }
static int registeredbind = registercommand("bind", bind, "ss");
static int registeredspecbind = registercommand("specbind", specbind, "ss");
static int registerededitbind = registercommand("editbind", editbind, "ss");

// An unknown key gives the same empty result as an unbound one.
static void getbinding(int mode, const char *name)
{
    keybinding *k = findkeybinding(name);
    result(k ? k->actions[mode] : "");
}
static void getbind(const char *name) { getbinding(bindnormal, name); }
static void getspecbind(const char *name) { getbinding(bindspectator, name); }
static void geteditbind(const char *name) { getbinding(bindediting, name); }
static int registeredgetbind = registercommand("getbind", getbind, "s");
static int registeredgetspecbind = registercommand("getspecbind", getspecbind, "s");
static int registeredgeteditbind = registercommand("geteditbind", geteditbind, "s");

// Copies the text and ties it to the key whose press action is running. Outside such an action
// there is no key to wait for, so it returns false and queues nothing.
bool queuereleaseaction(const char *text)
{
    if(!activekey) return false;
    pendingrelease &r = pendingreleases.add();
    r.key = activekey;
    r.action = duplicatetext(text);
    return true;
}

// the executor queues a "D" command's own name through this
static bool installedreleasehook = (queuereleasehook = queuereleaseaction, true);

static void onrelease(const char *text) { queuereleaseaction(text); }
static int registeredonrelease = registercommand("onrelease", onrelease, "s");

// The mode is chosen at press time, and a release runs only what was queued during the press, so
// changing mode while a key is held does not change what its release does.
void runkeybinding(keybinding *key, bool pressed)
{
    // the previous press's release actions: run on this release, dropped unrun on a new press
    for(int i = 0; i < pendingreleases.count;)
    {
        if(pendingreleases[i].key != key)
        {
            i++;
            continue;
        }
        // Taken out of the array before it runs, since the script may itself change the queue. The
        // index stays put because another entry may now be in this place.
        pendingrelease r = pendingreleases.remove(i);
        if(!pressed) runscript(r.action);
        delete[] r.action;
    }
    if(pressed)
    {
        int mode = bindnormal;
        // Editing takes precedence over spectating, and a mode without an action of its own falls
        // back to the normal binding.
        if(keyhook.editing()) mode = bindediting;
        else if(keyhook.spectating()) mode = bindspectator;
        if(!key->actions[mode][0]) mode = bindnormal;
        const char *action = key->actions[mode];
        // Saved and put back afterwards, so that a key action run from within another one does not
        // lose the outer one's state.
        keybinding *outerkey = activekey;
        const char *outeraction = activekeyaction;
        bool outerpress = keypressaction;
        activekey = key;
        activekeyaction = action;
        keypressaction = true;
        runscript(action);
        keypressaction = outerpress;
        activekey = outerkey;
        activekeyaction = outeraction;
        // re-bound while it ran: the old text is no longer anybody's
        if(key->actions[mode] != action && action != outeraction) delete[] action;
    }
    // Set only after the action has run; during it the key still shows its previous state.
    key->pressed = pressed;
}

void dispatchkey(int code, bool pressed, int cha)
{
    keybinding *key = findkeycode(code);
    // A key that is already down skips the GUI and the command line. If its press opened a menu,
    // the release still reaches the binding and runs the queued release actions.
    if(key && key->pressed)
    {
        runkeybinding(key, pressed);
        return;
    }
    // Also asked about codes that no keymap names, so text entry does not depend on the key table.
    if(keyhook.guikey(code, pressed, cha)) return;
    if(commandlineopen)
    {
        commandlinekey(code, pressed, cha);
        return;
    }
    if(key) runkeybinding(key, pressed);
}

void writebindings(FILE *f)
{
    for(keybinding *k : keybindings)
        for(int mode = 0; mode < bindmodecount; mode++)
        {
            const char *action = k->actions[mode];
            if(!action[0]) continue;
            // The action is written as it stands, without escaping, so a form must exist whose
            // delimiters let it read back unchanged; otherwise the binding is reported and
            // skipped.
            savedform form = savedtextform(action);
            // a key named "=" would make the line an alias definition
            if(!savednameok(k->name) || !strcmp(k->name, "=") || form == savednone)
            {
                consolemsg(linekindwarning, "not saving %s of key \"%s\": its text would not read back unchanged",
                           bindcommands[mode], k->name);
                continue;
            }
            fprintf(f, "%s \"%s\" %c%s%c\n", bindcommands[mode], k->name, savedopen(form), action, savedclose(form));
        }
}

void clearbindings()
{
    // Queued entries point at the keys, so they go first. Their actions are freed without being
    // run.
    for(pendingrelease &r : pendingreleases) delete[] r.action;
    pendingreleases.release();
    while(keybindings.count)
    {
        keybinding *k = keybindings.pop();
        delete[] k->name;
        // The text being run is spared here because runkeybinding is still using it.
        for(char *a : k->actions)
            if(a != activekeyaction) delete[] a;
        delete k;
    }
    keybindings.release();
}

// Declared after the arrays, so at exit it is destroyed before them and clearbindings can still
// use them.
static struct bindingsrelease
{
    ~bindingsrelease() { clearbindings(); }
} releaseatexit;
