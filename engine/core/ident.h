// Script identifiers: every setting, command and alias is an ident kept by name in one table.
#pragma once
#include <climits>
#include <cstddef>
#include <tuple>
#include <utility>

enum identkind
{
    identintvar = 0,     // 32-bit signed value in caller-owned storage, with a range
    identfloatvar = 1,   // 32-bit float in caller-owned storage
    identstringvar = 2,  // text pointer in caller-owned storage
    identcommand = 3,    // function with an argument signature
    identcontextcmd = 4, // like a command; the record's context pointer is passed first
    identalias = 5       // a named script text, run as a command
};

enum identflag
{
    identpersist = 1,
    identmapsetting = 2
};

typedef void (*identfn)();                           // any command function, cast back by its thunk
typedef void (*identhook)();                         // a variable's change hook
typedef void (*identthunk)(identfn fn, void **args); // calls fn with the converted argument pointers

// a typed caller for a command function: every argument is a pointer (text, int*, float*, char**...)
template <class... A> struct identcaller
{
    template <size_t... I> static void call(identfn fn, void **args, std::index_sequence<I...>)
    {
        (void)args;
        ((void (*)(A...))fn)(static_cast<A>(args[I])...);
    }
    static void thunk(identfn fn, void **args) { call(fn, args, std::index_sequence_for<A...>()); }
};
template <class... A> identthunk makeidentthunk(void (*)(A...)) { return &identcaller<A...>::thunk; }

// one pushed alias value
struct aliasstackentry
{
    char *text;
    aliasstackentry *next;
};

struct ident
{
    int kind = identalias;
    const char *name = nullptr;
    int minvalue = 0, maxvalue = 0;
    int overridestate = INT_MAX; // INT_MAX not overridden, 0 overridden with the old value saved
    // change hook (variables), function (commands), or the pushed-value stack (aliases)
    identhook hook = nullptr;
    identfn fn = nullptr;
    identthunk thunk = nullptr;
    aliasstackentry *stack = nullptr;
    // initial value (variables), signature (commands) or current text (aliases)
    union
    {
        int intvalue;
        float floatvalue;
        const char *text;
        char *aliastext;
    } content;
    // saved value while overridden (variables), context pointer (context commands), running text (aliases)
    union
    {
        int intvalue;
        float floatvalue;
        char *text;
        void *pointer;
        const char *running;
    } context;
    union
    {
        int *intvar;
        float *floatvar;
        char **stringvar;
        void *any;
    } storage;
    int flags = 0;

    ident()
    {
        content.text = nullptr;
        context.pointer = nullptr;
        storage.any = nullptr;
    }
    virtual ~ident() {}
    // runs the change hook when one is set
    virtual void notifychanged()
    {
        if(hook) hook();
    }
};

// engine-wide script flags
extern bool overridemode; // raised while a map's configuration runs: changes become temporary
extern bool aliaspersist; // new aliases get the persistent flag while this is set

// registration: each returns at once; registering an existing name overwrites its record
int registerintvar(const char *name, int minvalue, int initial, int maxvalue, int *storage, identhook hook, int flags);
float registerfloatvar(const char *name, float initial, float *storage, identhook hook, int flags);
char *registerstringvar(const char *name, const char *initial, char **storage, identhook hook, int flags);
int registercommandfn(const char *name, identfn fn, identthunk thunk, const char *signature, int kind = identcommand,
                      void *context = nullptr);
template <class... A> int registercommand(const char *name, void (*fn)(A...), const char *signature)
{
    return registercommandfn(name, (identfn)fn, makeidentthunk(fn), signature);
}
// a context command: the context pointer is passed as the function's first argument
template <class... A> int registercontextcommand(const char *name, void (*fn)(A...), const char *signature, void *context)
{
    return registercommandfn(name, (identfn)fn, makeidentthunk(fn), signature, identcontextcmd, context);
}
// fills a record as a command of the given function (used by class-declared commands)
template <class... A> void setcommandrecord(ident &id, const char *name, void (*fn)(A...), const char *signature)
{
    id.kind = identcommand;
    id.name = name;
    id.fn = (identfn)fn;
    id.thunk = makeidentthunk(fn);
    id.content.text = signature;
}
// a copy of the record goes into the table; a null record does nothing
void registerident(const char *name, const ident *record);
// a command declared as a class: cls derives from ident and its one object registers it at start-up
#define COMMANDCLASS(cls, cmdname, fn, signature)                                                                                \
    struct cls : ident                                                                                                           \
    {                                                                                                                            \
        cls()                                                                                                                    \
        {                                                                                                                        \
            setcommandrecord(*this, cmdname, fn, signature);                                                                     \
            registerident(name, this);                                                                                           \
        }                                                                                                                        \
    };                                                                                                                           \
    static cls cls##object;

// access by name: unknown names or names of another kind give the default and change nothing
ident *lookupident(const char *name);
bool isidentdefined(const char *name);
int intvarlower(const char *name);
int intvarupper(const char *name);
int intvarvalue(const char *name);
void assignintvar(const char *name, int value, bool notify);
void assignfloatvar(const char *name, float value, bool notify);
void assignstringvar(const char *name, const char *text, bool notify);
void notifyvarbyname(const char *name);
// undoes every overridden identifier (the world reset before each map)
void restoreoverridden();
// raised whenever an identifier is overridden: restoreoverridden walks the table only then
extern bool identsoverridden;
// at shutdown: releases every alias and every string setting's text (its storage is left null) and
// empties the table
void clearidents();
// takes an alias that is not running out of the table and releases it; compiled texts, which may hold
// its record, are dropped (a harness putting the table back as it was); false for any other name
bool removealias(const char *name);
// the number of identifiers in the table
int identcount();
// visits every identifier in table order
void walkidents(void (*visit)(ident &id, void *data), void *data);

// alias primitives
ident *findoraddalias(const char *name);
void pushaliasvalue(const char *name, char *text); // ownership of text passes
void pushaliasrecord(ident *id, char *text);       // the same on a record already found
void popaliasvalue(ident *id);
// the alias's current text becomes a copy of text; its buffer is kept when the copy fits and no call
// runs it, so a value assigned over and over costs no allocation
void copyaliastext(ident *id, const char *text);

// a variable statement: words[0] is the name; with no further word shows the value, else assigns words[1]
void assignvarfromscript(ident &id, char **words, int numwords);

// script text as a 32-bit integer: automatic base, stops at the first misfit, saturates
int readint(const char *text);
// script text as a float: leading blanks, sign, digits, point, exponent; no digits gives 0
float readfloat(const char *text);
