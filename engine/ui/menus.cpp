// Script menus, their stack and action queue, the gui commands, and the apply-changes dialog.
#include <cstdlib>
#include <cstring>
#include "common/fixedstring.h"
#include "engine/core/clocks.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/ui/menus.h"

// Keeps script menus in a table by name and the open ones on a stack, whose last entry is the one
// handed to the GUI pass. Filling a menu's window runs its contents as script, and the gui
// commands in it add items to the window held in activemenugui. Clicks and moved sliders are
// queued as text and run later by runmenuactions, outside the window; a changed text field acts at
// once. Changed settings gather in pendingchanges and are offered by a dialog that lives on the
// same stack but not in the table.
keyedtable<menu *> menutable(1024);
growarray<menu *> menustack;
fvec3 menupos;
// menustart is the time from which the top window grows, and menutab its selected tab; the stack
// shares one pair, so a change of the top menu resets both.
int menustart = 0, menutab = 1;
g3d_gui *activemenugui = nullptr;
growarray<char *> menuactions;
// clickcloses says whether a click also asks to close the menus. The request waits in
// closemenuspending until the queue has run.
bool clickcloses = true, closemenuspending = false;
growarray<pendingchange> pendingchanges;
menu *applymenu = nullptr;

// How far in front of the camera menuorigin places a menu.
int menudistance = registerintvar("menudistance", 16, 40, 256, &menudistance, nullptr, identpersist);
// With the gui in 3D, walking further than this from the menu's place closes every open menu.
int menuautoclose = registerintvar("menuautoclose", 32, 120, 4096, &menuautoclose, nullptr, identpersist);

static texrecord *notexture(const char *) { return nullptr; }
static const char *noservers(g3d_gui *) { return nullptr; }
// Both defaults return null, which guiimage and guiservers treat as nothing to show and nothing
// chosen.
static constexpr menuenvironment menuenvdefaults = { notexture, noservers };
menuenvironment menuenv = menuenvdefaults;
static int menuenvwired = wiretable("menuenv", &menuenv, &menuenvdefaults, sizeof(menuenv), menuenvwiring,
                                    { WIRINGSLOT(menuenvironment, texture), WIRINGSLOT(menuenvironment, listservers) });

// a queued action starting with this byte connects to the rest of the text as one literal name,
// so that a server's name never becomes script text
static const char connectmark = '\1';

void menu::fillwindow(g3d_gui &g, bool)
{
    // The gui commands do nothing while this is null, so it is set just for the time the contents
    // run.
    activemenugui = &g;
    g.beginwindow(menustart, 0.03f, &menutab, true);
    g.newtab(header ? header : name, 0xFFDD88);
    // the contents may redefine this very menu while they run
    char *script = duplicatetext(contents ? contents : "");
    runscript(script);
    delete[] script;
    g.endwindow();
    activemenugui = nullptr;
}

// Places v in front of the camera at eye level, or at the height that followheight gives, and
// returns the same v.
fvec3 &menuorigin(fvec3 &v)
{
    fvec3 cam = guienv.cameraposition(), d = guienv.viewforward();
    // Looking up or down must not lift the menu or bring it nearer, so only the horizontal
    // direction counts. Looking straight up or down leaves none, and the x axis is used instead.
    d.z = 0;
    if(d.iszero()) d = fvec3(1, 0, 0);
    d.normalize();
    v = cam + d * float(menudistance);
    // one unit above the feet when the camera is at the player's eyes
    float feet;
    if(guienv.followheight(feet)) v.z = feet;
    return v;
}

static void restarttop()
{
    menutab = 1;
    menustart = realmillis;
}

// Opens a menu at the given place in the stack; a position outside the stack puts it on top. Only
// the first menu chooses a place in the world, and later ones appear where it stands.
void pushmenu(menu *m, int position)
{
    if(menustack.empty())
    {
        menuorigin(menupos);
        centreguicursor();
    }
    if(position < 0 || position >= menustack.length()) menustack.append(m);
    else menustack.insert(position, m);
    // A menu slipped in below the top leaves the visible one with its tab and start time.
    if(menustack.last() == m) restarttop();
}

void popmenu()
{
    // clear lets the menu drop what it holds for this showing; the apply dialog frees its list of
    // changes there.
    if(!menustack.empty()) menustack.pop()->clear();
}

void removemenu(menu *m)
{
    int i = menustack.find(m);
    if(i < 0) return;
    menustack.remove(i);
    m->clear();
}

// Closes the menus above the given place: with four open, position 1 closes two and leaves the
// second on top.
void popmenusto(int position)
{
    while(menustack.length() > position + 1) popmenu();
    restarttop();
}

int popmenus(int n)
{
    int open = menustack.length();
    // Zero, a negative number or more than are open all mean every menu. The return value is the
    // number really closed: 3 for n = 0 with three open.
    if(n <= 0 || n >= open) n = open;
    for(int i = 0; i < n; i++) popmenu();
    if(!menustack.empty()) restarttop();
    return n;
}

static void popmenushook(int n) { popmenus(n); }

void queueopenmenu()
{
    if(menustack.empty()) return;
    if(!gui2d && guienv.cameraposition().dist(menupos) > menuautoclose)
    {
        popmenus(0);
        return;
    }
    queueguiwindow(menustack.last(), menupos, guiplace2d | guiplacefollow);
}

// Calls the command directly with the name as its one argument, so spaces, quotes or semicolons in
// it are not read as script.
static void connectliteral(const char *name)
{
    ident *id = lookupident("connect");
    if(!id || id->kind != identcommand) return;
    void *args[1] = { (void *)name };
    id->thunk(id->fn, args);
}

// Runs the queued clicks and changes in order, including those added meanwhile, then closes the
// menus if a click asked for it.
void runmenuactions()
{
    int open = menustack.length();
    for(int i = 0; i < menuactions.length(); i++)
    {
        // the action may queue more, which moves the array: run a pointer read afresh each time
        const char *a = menuactions[i];
        if(a[0] == connectmark) connectliteral(a + 1);
        else runscript(a);
    }
    menuactions.deletearrays();
    if(closemenuspending)
    {
        // If an action opened or closed a menu, the depth differs and the pending close is
        // dropped. A button that runs showgui for a second menu takes it from 1 to 2, so the new
        // menu stays open.
        if(menustack.length() == open)
            for(int i = 0; i < open; i++) popmenu();
        closemenuspending = false;
    }
}

static void queueaction(const char *text) { menuactions.append(duplicatetext(text)); }
static void queueclick(const char *text)
{
    queueaction(text);
    if(clickcloses) closemenuspending = true;
}

// Reads a variable or alias of any kind as a whole number: 1.7 gives 1, the text "12abc" gives 12,
// and an unknown name gives 0.
int identintvalue(const char *name)
{
    ident *id = lookupident(name);
    if(!id) return 0;
    switch(id->kind)
    {
        case identintvar: return *id->storage.intvar;
        case identfloatvar: return int(*id->storage.floatvar);
        case identstringvar: return *id->storage.stringvar ? int(strtol(*id->storage.stringvar, nullptr, 10)) : 0;
        case identalias: return id->content.aliastext ? int(strtol(id->content.aliastext, nullptr, 10)) : 0;
        default: return 0;
    }
}

// Queues an assignment in the form its kind needs, "name 5" for a variable and "name = 5" for an
// alias. The change script goes behind it in the queue, so it sees the new value.
void queuevaraction(const char *name, int value, const char *change)
{
    ident *id = lookupident(name);
    if(!id) return;
    fixedstring text;
    if(id->kind == identintvar || id->kind == identfloatvar || id->kind == identstringvar)
        fixedformat(text, "%s %d", name, value);
    else if(id->kind == identalias) fixedformat(text, "%s = %d", name, value);
    else return;
    queueaction(text);
    if(change && change[0]) queueaction(change);
}

void showgui(const char *name)
{
    menu **found = menutable.find(name);
    if(!found) return;
    int i = menustack.find(*found);
    // A menu that is already open is brought back by closing those above it, so it is not stacked
    // twice.
    if(i >= 0) popmenusto(i);
    else pushmenu(*found, -1);
}

// Hands over a fresh copy, because the caller's text may lie in a buffer of its own, such as an
// editor's line.
static void setalias(const char *name, const char *value) { definealias(name, duplicatetext(value)); }

// ---- the gui commands ----

static void guieditorcmd(const char *name, int *length, int *height, int *mode)
{
    if(!activemenugui) return;
    // Omitted numbers arrive as 0, so a length of 0 becomes 12 characters and a mode of 0 or less
    // becomes 3.
    activemenugui->fielditem(name, 0xFFFFFF, *length ? *length : 12, *height, nullptr, *mode <= 0 ? 3 : *mode);
}

static void newguicmd(const char *name, const char *contents, const char *header)
{
    menu **found = menutable.find(name);
    menu *m;
    if(found)
    {
        // A known menu is changed in place, so a pointer to it on the stack stays good. Its name
        // is kept, since the table was given that string as its key.
        m = *found;
        delete[] m->header;
        delete[] m->contents;
    }
    else
    {
        m = new menu;
        m->name = duplicatetext(name);
        menutable.store(m->name, m);
    }
    // An empty header is stored as null, and fillwindow then shows the name instead.
    m->header = header[0] ? duplicatetext(header) : nullptr;
    m->contents = duplicatetext(contents);
}

static void guibuttoncmd(const char *label, const char *action, const char *icon)
{
    if(!activemenugui) return;
    // Without an icon of its own, a button whose action mentions showgui gets the menu picture.
    if(!icon[0]) icon = strstr(action, "showgui") ? "menu" : "action";
    int flags = activemenugui->buttonitem(label, 0xFFFFFF, icon);
    // A button without an action runs its label as script. Pointing without a release just records
    // the label and action in aliases that a script can show.
    if(flags & guirelease) queueclick(action[0] ? action : label);
    else if(flags & guiover)
    {
        setalias("guirollovername", label);
        setalias("guirolloveraction", action);
    }
}

static void guitextcmd(const char *text, const char *icon)
{
    if(!activemenugui) return;
    if(icon[0]) activemenugui->textitem(text, 0xFFFFFF, icon);
    else activemenugui->textitem(text, 0xDDFFDD, "info");
}

static void guiserverscmd(const char *)
{
    if(!activemenugui) return;
    const char *name = menuenv.listservers(activemenugui);
    if(!name) return;
    fixedstring text;
    // The mark in front makes runmenuactions treat the rest as a name and not as script.
    fixedformat(text, "%c%s", connectmark, name);
    queueclick(text.text);
}

static void clearguicmd(int *n) { setresultint(popmenus(*n)); }
static void showguicmd(const char *name) { showgui(name); }

// Clicks inside the body do not close the menu. The former setting is put back, so nested uses
// work.
static void guistayopencmd(const char *body)
{
    bool was = clickcloses;
    clickcloses = false;
    runscript(body);
    clickcloses = was;
}

static void guinoautotabcmd(const char *body)
{
    if(!activemenugui) return;
    activemenugui->autotabmode(false);
    runscript(body);
    // the body may have closed the window
    if(activemenugui) activemenugui->autotabmode(true);
}

static void guilistcmd(const char *body)
{
    if(!activemenugui) return;
    activemenugui->openlist();
    runscript(body);
    // Closes the list opened above, but only if the window is still there after the body has run.
    if(activemenugui) activemenugui->closelist();
}

static void guititlecmd(const char *text)
{
    if(activemenugui) activemenugui->titleitem(text, 0xFFDD88, nullptr);
}
static void guibarcmd()
{
    if(activemenugui) activemenugui->dividerbar();
}

// Shows the alternative when the picture is not found, and adds no item when that fails too.
static void guiimagecmd(const char *path, const char *action, float *scale, int *overlaid, const char *alternative)
{
    if(!activemenugui) return;
    texrecord *t = menuenv.texture(path);
    if(!t)
    {
        if(!alternative[0]) return;
        t = menuenv.texture(alternative);
        if(!t) return;
    }
    int flags = activemenugui->imageitem(t, *scale, *overlaid != 0);
    if(flags & guirelease)
    {
        if(action[0]) queueclick(action);
    }
    else if(flags & guiover)
    {
        setalias("guirolloverimgpath", path);
        setalias("guirolloverimgaction", action);
    }
}

static void guislidercmd(const char *var, int *minimum, int *maximum, const char *change)
{
    if(!activemenugui) return;
    int old = identintvalue(var), v = old;
    int lo = *minimum, hi = *maximum;
    // A maximum of 0 means the variable's own limits, and the given minimum is then ignored as
    // well.
    if(!hi)
    {
        lo = intvarlower(var);
        hi = intvarupper(var);
    }
    activemenugui->slideritem(&v, lo, hi, 0xFFDD88, nullptr);
    // The slider moves a local copy. The variable itself changes when the queue runs, so its own
    // handling does not run in the middle of a window.
    if(v != old) queuevaraction(var, v, change);
}

// The slider runs over positions in the list rather than over the values, so unevenly spaced
// values get equal room.
static void guilistslidercmd(const char *var, const char *list, const char *change)
{
    if(!activemenugui) return;
    growarray<int> values;
    for(const char *p = list; *p;)
    {
        p += strspn(p, " \t\r\n");
        if(!*p) break;
        values.append(int(strtol(p, nullptr, 10)));
        p += strcspn(p, " \t\r\n");
    }
    if(values.empty()) return;
    // Picks the first entry not below the current value, or the last if there is none. With the
    // list 1 2 4 8 and a value of 3 it stands on 4, while the label still reads 3.
    int v = identintvalue(var), index = values.length() - 1;
    for(int i = 0; i < values.length(); i++)
        if(values[i] >= v)
        {
            index = i;
            break;
        }
    int old = index;
    fixedstring label;
    fixedformat(label, "%d", v);
    activemenugui->slideritem(&index, 0, values.length() - 1, 0xFFDD88, label);
    // Compared with the starting position, so a value that is not in the list stays until the
    // slider is really moved.
    if(index != old && values.inrange(index)) queuevaraction(var, values[index], change);
    values.release();
}

static void guiradiocmd(const char *label, const char *var, int *value, const char *change)
{
    if(!activemenugui) return;
    bool on = identintvalue(var) == *value;
    int flags = activemenugui->buttonitem(label, 0xFFFFFF, on ? "radio_on" : "radio_off");
    // A click on the choice already made changes nothing and does not run the change script.
    if((flags & guirelease) && !on) queuevaraction(var, *value, change);
}

static void guibitfieldcmd(const char *label, const char *var, int *mask, const char *change)
{
    if(!activemenugui) return;
    int v = identintvalue(var);
    int flags = activemenugui->buttonitem(label, 0xFFFFFF, v & *mask ? "checkbox_on" : "checkbox_off");
    // If any bit of the mask is set, the click clears them all, otherwise it sets them all: with
    // mask 4, 5 becomes 1 and 1 becomes 5.
    if(flags & guirelease) queuevaraction(var, v & *mask ? v & ~*mask : v | *mask, change);
}

static void guicheckboxcmd(const char *label, const char *var, int *on, int *off, const char *change)
{
    if(!activemenugui) return;
    int v = identintvalue(var);
    // Any value other than off counts as on, even one that differs from the given on value.
    int flags = activemenugui->buttonitem(label, 0xFFFFFF, v == *off ? "checkbox_off" : "checkbox_on");
    if(!(flags & guirelease)) return;
    int next;
    // Without a usable on value the box falls back to 1, or to 0 when off is not 0. With both
    // omitted it switches between 0 and 1.
    if(v != *off) next = *off;
    else if(*on) next = *on;
    else next = *off ? 0 : 1;
    queuevaraction(var, next, change);
}

static void guitabcmd(const char *name)
{
    if(activemenugui) activemenugui->newtab(name, 0xFFDD88);
}

static void guifieldcmd(const char *name, int *length, const char *change)
{
    if(!activemenugui) return;
    ident *id = lookupident(name);
    const char *initial = id && id->kind == identalias && id->content.aliastext ? id->content.aliastext : "";
    const char *text = activemenugui->fielditem(name, 0xFFFFFF, *length ? *length : 12, 0, initial, 1);
    // fielditem returns null until an edit is committed, so the alias is not rewritten on each
    // pass.
    if(!text) return;
    setalias(name, text);
    // Runs at once and after the alias is set, so the script reads the new text.
    if(change[0]) runscript(change);
}

// Each letter stands for one parameter of the handler in order: s a string, i a pointer to an int,
// f a pointer to a float. Changing a handler's parameters means changing its letters too.
static int registered =
    (registercommand("guieditor", guieditorcmd, "siii"), registercommand("newgui", newguicmd, "sss"),
     registercommand("guibutton", guibuttoncmd, "sss"), registercommand("guitext", guitextcmd, "ss"),
     registercommand("guiservers", guiserverscmd, "s"), registercommand("cleargui", clearguicmd, "i"),
     registercommand("showgui", showguicmd, "s"), registercommand("guistayopen", guistayopencmd, "s"),
     registercommand("guinoautotab", guinoautotabcmd, "s"), registercommand("guilist", guilistcmd, "s"),
     registercommand("guititle", guititlecmd, "s"), registercommand("guibar", guibarcmd, ""),
     registercommand("guiimage", guiimagecmd, "ssfis"), registercommand("guislider", guislidercmd, "siis"),
     registercommand("guilistslider", guilistslidercmd, "sss"), registercommand("guiradio", guiradiocmd, "ssis"),
     registercommand("guibitfield", guibitfieldcmd, "ssis"), registercommand("guicheckbox", guicheckboxcmd, "ssiis"),
     registercommand("guitab", guitabcmd, "s"), registercommand("guifield", guifieldcmd, "sis"), 0);

// ---- the apply-changes dialog ----

struct applychanges : menu
{
    void fillwindow(g3d_gui &g, bool) override
    {
        if(menustack.empty()) return;
        g.beginwindow(menustart, 0.03f, nullptr, true);
        g.textitem("the following settings have changed:", 0xDDFFDD, "info");
        for(int i = 0; i < pendingchanges.length(); i++) g.textitem(pendingchanges[i].description, 0xDDFFDD, "info");
        g.dividerbar();
        g.textitem("apply changes now?", 0xDDFFDD, "info");
        if(g.buttonitem("yes", 0xFFFFFF, "action") & guirelease)
        {
            int kinds = 0;
            // The kinds of all changes are joined bit by bit, so several changes of one kind queue
            // a single reset.
            for(int i = 0; i < pendingchanges.length(); i++) kinds |= pendingchanges[i].kinds;
            if(kinds & 1) queueaction("resetgl");
            if(kinds & 2) queueaction("resetsound");
            // Set directly instead of through queueclick, so the dialog asks to close whatever
            // clickcloses says.
            closemenuspending = true;
        }
        if(g.buttonitem("no", 0xFFFFFF, "action") & guirelease) closemenuspending = true;
        g.endwindow();
    }
    // Runs whenever the dialog leaves the stack, so closing it by any route forgets the changes
    // listed.
    void clear() override
    {
        for(int i = 0; i < pendingchanges.length(); i++) delete[] pendingchanges[i].description;
        pendingchanges.clear();
    }
};

int applydialog = registerintvar("applydialog", 0, 1, 1, &applydialog, nullptr, identpersist);

void addpendingchange(const char *description, int kinds)
{
    if(!applydialog) return;
    // One description is listed once; a repeat is dropped together with its kinds.
    for(int i = 0; i < pendingchanges.length(); i++)
        if(!strcmp(pendingchanges[i].description, description)) return;
    pendingchanges.append(pendingchange{ kinds, duplicatetext(description) });
    // Position 0 puts the dialog below the menus already open, so it does not cover the one in
    // use. On an empty stack it is shown at once.
    if(menustack.find(applymenu) < 0) pushmenu(applymenu, 0);
}

void droppendingchanges(int mask)
{
    for(int i = 0; i < pendingchanges.length();)
    {
        pendingchange &c = pendingchanges[i];
        // A change that needs two resets stays until both are done: kinds 3 with mask 1 leaves 2.
        c.kinds &= ~mask;
        if(c.kinds)
        {
            i++;
            continue;
        }
        delete[] c.description;
        // The next entry moves into this place, so i stays where it is.
        pendingchanges.remove(i);
    }
    if(pendingchanges.empty()) removemenu(applymenu);
}

// the GUI pass's open-menu slot and right-click close
static struct menuinstaller
{
    menuinstaller()
    {
        // Made while the program starts, so the dialog exists before a setting can add a change to
        // it.
        applymenu = new applychanges;
        guienv.queueopenmenu = queueopenmenu;
        guienv.popmenus = popmenushook;
    }
} installer;

// every menu is owned by the table until exit
static struct menurelease
{
    // Static objects in one file are destroyed in reverse order, so this one, defined last, runs
    // while the table and arrays still exist.
    ~menurelease()
    {
        menutable.walk(
            [](const char *, menu *&m)
            {
                delete[] m->name;
                delete[] m->header;
                delete[] m->contents;
                delete m;
                m = nullptr;
            });
        menutable.clear();
        menustack.release();
        menuactions.deletearrays();
        menuactions.release();
        // The dialog is not in the table, so it is freed here. clear comes first because it frees
        // the descriptions held by the array released next.
        if(applymenu) applymenu->clear();
        pendingchanges.release();
        delete applymenu;
        applymenu = nullptr;
    }
} release;
