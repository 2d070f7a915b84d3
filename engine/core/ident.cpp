/*
 * Keeps the single table of script variables, commands and aliases, and carries out their lookup,
 * assignment, temporary override and release. The register functions fill a local record and hand
 * it to registerident, which copies it into a heap record; later access goes through lookupident,
 * usually with a check of the kind, because the kind decides which union member is meaningful. A
 * variable's value lives in the caller's storage, while an alias's text and its stack of pushed
 * texts belong to the record. An override saves the old value in context and sets overridestate to
 * 0 until restoreoverridden puts it back. Alias text that is the same pointer as context.running
 * is in use by a call and is left for that call to free, except in clearidents.
 */
#include "engine/core/ident.h"
#include "engine/core/console.h"
#include "common/fixedstring.h"
#include "common/keyedtable.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

bool overridemode = false;
bool aliaspersist = true;

// records live on the heap and the table holds pointers, so a record found once stays valid
// until clearidents; created by whichever registration runs first during static initialisation
static keyedtable<ident *> *identtable = nullptr;

// the executor caches the records of arg1, arg2...; they go away with the table
void forgetargidents();

static keyedtable<ident *> &idents()
{
    // The pointer's null initialiser is a constant, so it is in place before any static
    // constructor runs and cannot wipe a table made by an early registration.
    if(!identtable) identtable = new keyedtable<ident *>(1024);
    return *identtable;
}

// A shallow copy: texts, hooks and storage are shared by pointer, not duplicated. The object's
// dynamic type is not carried over, so a class derived from ident that overrides notifychanged
// would lose that override in the table's record.
static void copyrecord(ident &dst, const ident &src)
{
    dst.kind = src.kind;
    dst.name = src.name;
    dst.minvalue = src.minvalue;
    dst.maxvalue = src.maxvalue;
    dst.overridestate = src.overridestate;
    dst.hook = src.hook;
    dst.fn = src.fn;
    dst.thunk = src.thunk;
    dst.stack = src.stack;
    dst.content = src.content;
    dst.context = src.context;
    dst.storage = src.storage;
    dst.flags = src.flags;
}

// a string setting's text and the value saved while it is overridden: the table made both, the
// caller's storage only points at one
static void releasestringvalue(ident &id)
{
    if(id.kind != identstringvar) return;
    // context.text counts as a saved text only while overridestate is 0, so otherwise nothing is
    // taken from it.
    char *saved = id.overridestate == 0 ? id.context.text : nullptr;
    if(id.storage.stringvar)
    {
        // When the storage still points at the saved text, the delete[] of saved below frees it,
        // so it must not be freed here as well.
        if(*id.storage.stringvar != saved) delete[] * id.storage.stringvar;
        *id.storage.stringvar = nullptr;
    }
    delete[] saved;
    id.context.text = nullptr;
}

// Frees the current text and everything pushed beneath it, and leaves the record with null text
// and an empty stack. Stack entries are deleted outright here, not put on the spare list. Calling
// it on another kind does nothing, which lets registerident call it unconditionally.
static void releasealiasstate(ident &id)
{
    if(id.kind != identalias) return;
    if(id.content.aliastext != id.context.running) delete[] id.content.aliastext;
    id.content.aliastext = nullptr;
    for(aliasstackentry *e = id.stack; e;)
    {
        aliasstackentry *next = e->next;
        delete[] e->text;
        delete e;
        e = next;
    }
    id.stack = nullptr;
}

// An existing record is overwritten in place, so pointers to it that other code holds stay valid
// and see the new definition. The name pointer is stored without a copy and has to outlive the
// record.
void registerident(const char *name, const ident *record)
{
    if(!record || !name) return;
    ident **found = idents().find(name);
    if(found)
    {
        // the table keeps the key of the first store, so an alias's owned name stays as the key
        ident *id = *found;
        // This must come before copyrecord, which overwrites the only pointers to the alias's text
        // and stack.
        releasealiasstate(*id);
        copyrecord(*id, *record);
        if(id->kind != identalias || !id->name) id->name = name;
        return;
    }
    ident *id = new ident;
    copyrecord(*id, *record);
    id->name = name;
    idents().store(name, id);
}

// Note the argument order: minimum, initial, maximum. The storage is not written; the initial
// value is returned unclamped so that the caller can initialise its variable with the call itself.
// A maximum below the minimum marks the variable as read-only for scripts.
int registerintvar(const char *name, int minvalue, int initial, int maxvalue, int *storage, identhook hook, int flags)
{
    ident id;
    id.kind = identintvar;
    id.minvalue = minvalue;
    id.maxvalue = maxvalue;
    id.hook = hook;
    id.content.intvalue = initial;
    id.context.intvalue = 0;
    id.storage.intvar = storage;
    id.flags = flags;
    registerident(name, &id);
    return initial;
}

float registerfloatvar(const char *name, float initial, float *storage, identhook hook, int flags)
{
    ident id;
    id.kind = identfloatvar;
    id.hook = hook;
    id.content.floatvalue = initial;
    id.context.intvalue = 0;
    id.storage.floatvar = storage;
    id.flags = flags;
    registerident(name, &id);
    return initial;
}

// Returns a new heap copy for the caller to put in its storage. It has to be a heap text, because
// the first assignment releases it with delete[].
char *registerstringvar(const char *name, const char *initial, char **storage, identhook hook, int flags)
{
    ident id;
    id.kind = identstringvar;
    id.hook = hook;
    // the registered text itself (a literal), not the caller's copy, which the first assignment releases
    id.content.text = initial ? initial : "";
    id.storage.stringvar = storage;
    id.flags = flags;
    registerident(name, &id);
    return duplicatetext(initial ? initial : "");
}

// Returns 0 only so that a static int can be initialised by the call, which makes the registration
// run at start-up. For plain commands the context pointer is null.
int registercommandfn(const char *name, identfn fn, identthunk thunk, const char *signature, int kind, void *context)
{
    ident id;
    id.kind = kind;
    id.fn = fn;
    id.thunk = thunk;
    id.content.text = signature ? signature : "";
    id.context.pointer = context;
    registerident(name, &id);
    return 0;
}

ident *lookupident(const char *name)
{
    // Goes to the pointer directly instead of through idents(), so a lookup before the first
    // registration or after clearidents does not create a table.
    if(!identtable || !name) return nullptr;
    ident **found = identtable->find(name);
    return found ? *found : nullptr;
}

bool isidentdefined(const char *name) { return lookupident(name) != nullptr; }

// The kind check is what makes it valid for callers to read the matching member of the storage and
// content unions.
static ident *findkind(const char *name, int kind)
{
    ident *id = lookupident(name);
    return id && id->kind == kind ? id : nullptr;
}

static bool isvariable(const ident *id)
{
    return id && (id->kind == identintvar || id->kind == identfloatvar || id->kind == identstringvar);
}

int intvarlower(const char *name)
{
    ident *id = findkind(name, identintvar);
    return id ? id->minvalue : 0;
}
int intvarupper(const char *name)
{
    ident *id = findkind(name, identintvar);
    return id ? id->maxvalue : 0;
}
int intvarvalue(const char *name)
{
    ident *id = findkind(name, identintvar);
    return id && id->storage.intvar ? *id->storage.intvar : 0;
}

// With an inverted range the result is the minimum whatever the value: minimum 1 and maximum 0
// turn 7 into 1. With the range 0..10, 15 becomes 10 and -3 becomes 0.
static int clamptorange(const ident &id, int value)
{
    if(id.maxvalue < id.minvalue) return id.minvalue;
    if(value < id.minvalue) return id.minvalue;
    if(value > id.maxvalue) return id.maxvalue;
    return value;
}

// Clamps silently and does not touch the override state: if the variable is overridden,
// restoreoverridden later replaces this value with the saved one.
void assignintvar(const char *name, int value, bool notify)
{
    ident *id = findkind(name, identintvar);
    if(!id || !id->storage.intvar) return;
    *id->storage.intvar = clamptorange(*id, value);
    if(notify) id->notifychanged();
}

void assignfloatvar(const char *name, float value, bool notify)
{
    ident *id = findkind(name, identfloatvar);
    if(!id || !id->storage.floatvar) return;
    *id->storage.floatvar = value;
    if(notify) id->notifychanged();
}

void assignstringvar(const char *name, const char *text, bool notify)
{
    ident *id = findkind(name, identstringvar);
    if(!id || !id->storage.stringvar) return;
    char *copy = duplicatetext(text ? text : ""); // text may be the variable's own
    char *old = *id->storage.stringvar;
    // While overridden, context.text is the saved value that restoreoverridden will hand back, so
    // it must not be freed even if the storage still points at it.
    if(old != id->context.text || id->overridestate != 0) delete[] old;
    *id->storage.stringvar = copy;
    if(notify) id->notifychanged();
}

void notifyvarbyname(const char *name)
{
    ident *id = lookupident(name);
    // Commands and aliases are skipped, since only variables use the hook.
    if(isvariable(id)) id->notifychanged();
}

bool identsoverridden = false;

void restoreoverridden()
{
    if(!identtable || !identsoverridden) return;
    // Lowered before the walk, so that an override made by a change hook during the walk raises
    // the flag again and is not forgotten.
    identsoverridden = false;
    identtable->walk(
        [](const char *, ident *&id)
        {
            if(id->overridestate != 0) return;
            switch(id->kind)
            {
                case identintvar:
                    if(id->storage.intvar) *id->storage.intvar = id->context.intvalue;
                    id->notifychanged();
                    break;
                case identfloatvar:
                    if(id->storage.floatvar) *id->storage.floatvar = id->context.floatvalue;
                    id->notifychanged();
                    break;
                case identstringvar:
                    if(id->storage.stringvar)
                    {
                        // Only the temporary text is freed. The saved pointer then moves back into
                        // the storage, and context.text is cleared so that the text has one owner
                        // again.
                        if(*id->storage.stringvar != id->context.text) delete[] * id->storage.stringvar;
                        *id->storage.stringvar = id->context.text;
                    }
                    id->context.text = nullptr;
                    id->notifychanged();
                    break;
                case identalias:
                    // An alias has no saved value to return to: undoing its override leaves it
                    // with empty text. Text that is already empty keeps its buffer.
                    if(id->content.aliastext && id->content.aliastext[0])
                    {
                        // a running text is released by its call when it returns
                        if(id->content.aliastext != id->context.running) delete[] id->content.aliastext;
                        id->content.aliastext = duplicatetext("");
                    }
                    break;
            }
            // Set after the hook has run, so a hook still sees the record as overridden although
            // the old value is already back.
            id->overridestate = INT_MAX;
        });
}

// Every ident pointer held elsewhere is dangling after this. The table pointer ends up null, so
// lookups find nothing, and a later registration starts a new table.
void clearidents()
{
    if(!identtable) return;
    forgetargidents();
    identtable->walk(
        [](const char *, ident *&id)
        {
            if(id->kind == identalias)
            {
                // Clearing the running mark makes releasealiasstate free the current text even if
                // a call was marked as using it.
                id->context.running = nullptr;
                releasealiasstate(*id);
                // Alias names are heap copies made by findoraddalias; names of other kinds belong
                // to whoever registered them.
                delete[] id->name;
            }
            releasestringvalue(*id);
            delete id;
            id = nullptr;
        });
    delete identtable;
    identtable = nullptr;
}

// The running check comes first because a call in progress still uses the record. The table needs
// id->name to find the entry, so the name and record are freed only after the removal.
bool removealias(const char *name)
{
    ident *id = lookupident(name);
    if(!id || id->kind != identalias || id->context.running) return false;
    forgetargidents();
    identtable->remove(id->name);
    releasealiasstate(*id);
    delete[] id->name;
    delete id;
    return true;
}

int identcount() { return identtable ? identtable->numentries() : 0; }

void walkidents(void (*visit)(ident &id, void *data), void *data)
{
    if(!identtable) return;
    identtable->walk([&](const char *, ident *&id) { visit(*id, data); });
}

// An existing record is returned whatever its kind, so callers must check for identalias before
// touching alias fields. The name is copied, since the caller's text may be short-lived, and the
// copy also serves as the table key. The persistent flag is fixed at creation; changing
// aliaspersist later does not affect this alias.
ident *findoraddalias(const char *name)
{
    ident *id = lookupident(name);
    if(id) return id;
    id = new ident;
    id->kind = identalias;
    id->name = duplicatetext(name);
    id->content.aliastext = duplicatetext("");
    id->context.running = nullptr;
    id->overridestate = INT_MAX;
    id->flags = aliaspersist ? identpersist : 0;
    idents().store(id->name, id);
    return id;
}

// popped entries are kept for the next push: alias calls push and pop one per argument
static aliasstackentry *spareentries = nullptr;

// A reused entry still carries its old text and next pointers, so the caller must set both.
static aliasstackentry *newstackentry()
{
    aliasstackentry *e = spareentries;
    if(!e) return new aliasstackentry;
    spareentries = e->next;
    return e;
}

// The entry's text is not freed: its ownership must already have moved elsewhere.
static void freestackentry(aliasstackentry *e)
{
    e->next = spareentries;
    spareentries = e;
}

// Takes ownership of text in every case, which is why it is freed when the record cannot hold it.
// Pushing "b" on an alias holding "a" leaves "a" on the stack and "b" current; popaliasvalue then
// frees "b" and makes "a" current again.
void pushaliasrecord(ident *id, char *text)
{
    if(!id || id->kind != identalias)
    {
        delete[] text;
        return;
    }
    aliasstackentry *e = newstackentry();
    // a running text must stay valid for its call, so the stack gets a copy of it
    e->text = id->content.aliastext == id->context.running ? duplicatetext(id->content.aliastext) : id->content.aliastext;
    e->next = id->stack;
    id->stack = e;
    id->content.aliastext = text;
}

void copyaliastext(ident *id, const char *text)
{
    char *old = id->content.aliastext;
    size_t n = strlen(text);
    // The length of the current text stands in for the buffer's capacity, which is never too large
    // but may be too small. After "abcdef" is replaced by "ab", the same buffer counts as holding
    // 2 characters, so assigning "abc" allocates a new one.
    if(old && old != id->context.running && strlen(old) >= n)
    {
        memcpy(old, text, n + 1);
        return;
    }
    // A running text is only let go here, not freed; the call that runs it still needs it.
    if(old != id->context.running) delete[] old;
    id->content.aliastext = duplicatetext(text, n);
}

void pushaliasvalue(const char *name, char *text) { pushaliasrecord(findoraddalias(name), text); }

void popaliasvalue(ident *id)
{
    // With an empty stack nothing happens, so the alias's base text cannot be popped away.
    if(!id || id->kind != identalias || !id->stack) return;
    if(id->content.aliastext != id->context.running) delete[] id->content.aliastext;
    aliasstackentry *e = id->stack;
    id->content.aliastext = e->text;
    id->stack = e->next;
    freestackentry(e);
}

// Decimal numbers of up to nine digits are read directly; anything else goes to strtol. Text after
// the number is ignored, so "12abc" gives 12, and text without a number gives 0.
int readint(const char *text)
{
    if(!text) return 0;
    // the common case, a short plain decimal, without strtol
    const char *p = text;
    bool negative = *p == '-';
    if(negative) p++;
    if(*p >= '1' && *p <= '9')
    {
        // Nine digits reach at most 999999999, which fits an int, so the loop needs no overflow
        // check.
        int v = 0, n = 0;
        while(*p >= '0' && *p <= '9' && n < 9)
        {
            v = v * 10 + (*p++ - '0');
            n++;
        }
        // A tenth digit means the value may not fit: "3000000000" falls through to strtol, which
        // starts over from the beginning of the text, and is then limited to INT_MAX.
        if(*p < '0' || *p > '9') return negative ? -v : v;
    }
    else if(*p == '0' && (p[1] < '0' || p[1] > '9') && p[1] != 'x' && p[1] != 'X') return 0;
    // Base 0 picks the base from the prefix, so "0x1F" gives 31 and "010" is octal and gives 8.
    long v = strtol(text, nullptr, 0);
    if(v > INT_MAX) return INT_MAX;
    if(v < INT_MIN) return INT_MIN;
    return (int)v;
}

static bool isdigitchar(char c) { return c >= '0' && c <= '9'; }

// Measures the longest accepted number first, then passes exactly that piece to strtof, so strtof
// cannot read further than the scan did. "0x10" therefore yields 0, from its leading zero.
float readfloat(const char *text)
{
    if(!text) return 0;
    // only sign, digits, point and exponent: no "inf", "nan" or hexadecimal forms
    const char *p = text;
    while(*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
    const char *start = p;
    if(*p == '+' || *p == '-') p++;
    int digits = 0;
    while(isdigitchar(*p))
    {
        p++;
        digits++;
    }
    if(*p == '.')
    {
        p++;
        while(isdigitchar(*p))
        {
            p++;
            digits++;
        }
    }
    if(!digits) return 0;
    // An exponent counts only if at least one digit follows it: "1.5e+3" is 1500, while "2e" and
    // "2e+" are both read as 2.
    if(*p == 'e' || *p == 'E')
    {
        const char *e = p + 1;
        if(*e == '+' || *e == '-') e++;
        if(isdigitchar(*e))
        {
            while(isdigitchar(*e)) e++;
            p = e;
        }
    }
    char small[64];
    size_t len = p - start;
    // Up to 63 characters plus the terminator fit on the stack; longer numbers take a heap copy
    // rather than being cut.
    if(len < sizeof(small))
    {
        memcpy(small, start, len);
        small[len] = '\0';
        return strtof(small, nullptr);
    }
    char *copy = duplicatetext(start, len);
    float v = strtof(copy, nullptr);
    delete[] copy;
    return v;
}

// Order matters here: refusals come first, then the old value is saved or forgotten, then the new
// value is stored, and the hook runs last. A refused assignment thus changes nothing.
void assignvarfromscript(ident &id, char **words, int numwords)
{
    if(numwords <= 1)
    {
        switch(id.kind)
        {
            case identintvar: consoleinfo("%s = %d", id.name, id.storage.intvar ? *id.storage.intvar : 0); break;
            case identfloatvar: consoleinfo("%s = %f", id.name, id.storage.floatvar ? *id.storage.floatvar : 0.0f); break;
            case identstringvar:
            {
                const char *s = id.storage.stringvar && *id.storage.stringvar ? *id.storage.stringvar : "";
                // Text containing a double quote is shown in brackets, so that its end stays
                // recognisable.
                if(strchr(s, '"')) consoleinfo("%s = [%s]", id.name, s);
                else consoleinfo("%s = \"%s\"", id.name, s);
                break;
            }
        }
        return;
    }
    if(id.kind == identintvar && id.maxvalue < id.minvalue)
    {
        consolemsg(linekinderror, "variable %s is read-only", id.name);
        return;
    }
    bool justsaved = false;
    if(overridemode || (id.flags & identmapsetting))
    {
        if(id.flags & identpersist)
        {
            consolemsg(linekinderror, "cannot override persistent variable %s", id.name);
            return;
        }
        // Only the first override saves a value. If 5 is overridden by 7 and then by 9, context
        // still holds 5, and that is what restoreoverridden brings back.
        if(id.overridestate == INT_MAX)
        {
            switch(id.kind)
            {
                case identintvar: id.context.intvalue = id.storage.intvar ? *id.storage.intvar : 0; break;
                case identfloatvar: id.context.floatvalue = id.storage.floatvar ? *id.storage.floatvar : 0; break;
                // The pointer itself is saved, not a copy: the old text changes owner from the
                // storage to context, so the assignment below must not free it.
                case identstringvar: id.context.text = id.storage.stringvar ? *id.storage.stringvar : nullptr; break;
            }
            id.overridestate = 0;
            identsoverridden = true;
            justsaved = true;
        }
    }
    else if(id.overridestate == 0)
    {
        id.overridestate = INT_MAX;
        if(id.kind == identstringvar)
        {
            // If the storage still points at the saved text, it is freed below when the new text
            // replaces it.
            if(!id.storage.stringvar || id.context.text != *id.storage.stringvar) delete[] id.context.text;
            id.context.text = nullptr;
        }
    }
    const char *arg = words[1] ? words[1] : "";
    switch(id.kind)
    {
        case identintvar:
        {
            int v = readint(arg);
            // Unlike assignintvar, this reports the limit it applied: with the range 0..10, "15"
            // stores 10 and prints the valid range.
            if(v < id.minvalue || v > id.maxvalue)
            {
                v = v < id.minvalue ? id.minvalue : id.maxvalue;
                consolemsg(linekinderror, "valid range for %s is %d..%d", id.name, id.minvalue, id.maxvalue);
            }
            if(id.storage.intvar) *id.storage.intvar = v;
            break;
        }
        case identfloatvar:
            if(id.storage.floatvar) *id.storage.floatvar = readfloat(arg);
            break;
        case identstringvar:
            if(id.storage.stringvar)
            {
                // Copied before the old text is freed, so the argument may be the variable's own
                // text.
                char *copy = duplicatetext(arg);
                // the text saved for the override stays alive until restored or forgotten
                if(!justsaved && *id.storage.stringvar != id.context.text) delete[] * id.storage.stringvar;
                *id.storage.stringvar = copy;
            }
            break;
    }
    // Runs after the store so that the hook reads the new value, and also when the value has not
    // changed.
    id.notifychanged();
}
