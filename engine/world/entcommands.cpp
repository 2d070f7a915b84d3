/*
 * Gives the script interpreter a fixed set of entity commands whose behaviour can be replaced at
 * run time. Each registered command is a thin wrapper that unpacks its arguments and calls through
 * the matching slot of entcommandhook, so functions installed later take effect without
 * registering again. Until then the slots hold the defaults defined first, which refuse, count the
 * selection or do nothing.
 */
#include "engine/world/entcommands.h"
#include "engine/world/entities.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"

namespace
{
// The refusing defaults call noentedit for its message and ignore its answer, since they do
// nothing either way. There is one per parameter list because the slots are plain function
// pointers.
void refuse() { noentedit(); }
void refusedir(int) { noentedit(); }
void refusebody(const char *) { noentedit(); }
void refuseattribs(const char *, int, int, int, int) { noentedit(); }
void selectioncount() { setresultint(entselection.count); }
void nofocusedent() {}

// Filled by position, so the order must follow the fields of entcommandhooks. Many slots share a
// signature, and two swapped entries would still compile.
const entcommandhooks defaulthooks = { refusedir,  refuse,     refusedir,    refusedir,   refuse,        refuseattribs,
                                       refuse,     refuse,     refuse,       refuse,      refuseattribs, selectioncount,
                                       refusebody, refusebody, nofocusedent, nofocusedent };

// Integer arguments arrive as pointers and are read here, so the hooks take plain values.
void entautoviewcmd(int *d) { entcommandhook.entautoview(*d); }
void entflipcmd() { entcommandhook.entflip(); }
void entrotatecmd(int *d) { entcommandhook.entrotate(*d); }
void entpushcmd(int *d) { entcommandhook.entpush(*d); }
void attachentcmd() { entcommandhook.attachent(); }
void newentcmd(char *t, int *a1, int *a2, int *a3, int *a4) { entcommandhook.newent(t, *a1, *a2, *a3, *a4); }
void delentcmd() { entcommandhook.delent(); }
void dropentcmd() { entcommandhook.dropent(); }
void entcopycmd() { entcommandhook.entcopy(); }
void entpastecmd() { entcommandhook.entpaste(); }
void entsetcmd(char *t, int *a1, int *a2, int *a3, int *a4) { entcommandhook.entset(t, *a1, *a2, *a3, *a4); }
void enthaveselfn() { entcommandhook.enthavesel(); }
void entselectfn(char *body) { entcommandhook.entselect(body); }
void entloopfn(char *body) { entcommandhook.entloop(body); }
void inselfn() { entcommandhook.insel(); }
void entgetfn() { entcommandhook.entget(); }
} // namespace

entcommandhooks entcommandhook = defaulthooks;
// Statics of one file initialise from top to bottom, so the table holds its defaults before its
// address is passed on.
static int entcommandhookwired = wiretable(
    "entcommandhook", &entcommandhook, &defaulthooks, sizeof(entcommandhook), entcommandhookwiring,
    { WIRINGSLOT(entcommandhooks, entautoview), WIRINGSLOT(entcommandhooks, entflip), WIRINGSLOT(entcommandhooks, entrotate),
      WIRINGSLOT(entcommandhooks, entpush), WIRINGSLOT(entcommandhooks, attachent), WIRINGSLOT(entcommandhooks, newent),
      WIRINGSLOT(entcommandhooks, delent), WIRINGSLOT(entcommandhooks, dropent), WIRINGSLOT(entcommandhooks, entcopy),
      WIRINGSLOT(entcommandhooks, entpaste), WIRINGSLOT(entcommandhooks, entset), WIRINGSLOT(entcommandhooks, enthavesel),
      WIRINGSLOT(entcommandhooks, entselect), WIRINGSLOT(entcommandhooks, entloop), WIRINGSLOT(entcommandhooks, insel),
      WIRINGSLOT(entcommandhooks, entget) });
void resetentcommandhooks() { entcommandhook = defaulthooks; }

// The last argument has one letter per wrapper parameter, i for int * and s for char *; change
// both together.
static int entautoviewreg = registercommand("entautoview", entautoviewcmd, "i");
static int entflipreg = registercommand("entflip", entflipcmd, "");
static int entrotatereg = registercommand("entrotate", entrotatecmd, "i");
static int entpushreg = registercommand("entpush", entpushcmd, "i");
static int attachentreg = registercommand("attachent", attachentcmd, "");
static int newentreg = registercommand("newent", newentcmd, "siiii");
static int delentreg = registercommand("delent", delentcmd, "");
static int dropentreg = registercommand("dropent", dropentcmd, "");
static int entcopyreg = registercommand("entcopy", entcopycmd, "");
static int entpastereg = registercommand("entpaste", entpastecmd, "");
static int entsetreg = registercommand("entset", entsetcmd, "siiii");

COMMANDCLASS(cmd_enthavesel, "enthavesel", enthaveselfn, "")
COMMANDCLASS(cmd_entselect, "entselect", entselectfn, "s")
COMMANDCLASS(cmd_entloop, "entloop", entloopfn, "s")
COMMANDCLASS(cmd_insel, "insel", inselfn, "")
COMMANDCLASS(cmd_entget, "entget", entgetfn, "")
