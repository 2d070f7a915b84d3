// The built-in script commands: control flow, arithmetic, comparison, lists and text.
// Every registration of the script module sits here, in one file, so the table gets them in a fixed order.
#include "engine/core/script.h"
#include "engine/core/ident.h"
#include "engine/core/console.h"
#include "common/fixedstring.h"
#include "common/growarray.h"
#include "common/random.h"
#include <climits>
#include <cstdio>
#include <cstring>

void addsleep(int delay, const char *text);

// The value is duplicated because the alias needs a text of its own that outlives the command's
// arguments.
static void pushcmd(const char *name, const char *value) { pushaliasvalue(name, duplicatetext(value)); }
static int registeredpush = registercommand("push", pushcmd, "ss");

// A name that is unknown or belongs to something other than an alias is ignored, so a stray pop
// does no harm to variables or commands.
static void popcmd(const char *name)
{
    ident *id = lookupident(name);
    if(id && id->kind == identalias) popaliasvalue(id);
}
static int registeredpop = registercommand("pop", popcmd, "s");

static void aliascmd(const char *name, const char *text) { definealias(name, duplicatetext(text)); }
static int registeredalias = registercommand("alias", aliascmd, "ss");

// The starting value is whatever registerintvar returns, and the address handed over ties the
// script variable to this same int.
int numargs = registerintvar("numargs", 0, 0, 25, &numargs, nullptr, 0);

// "writecfg" belongs to the saved configuration, which registers it itself

static void ifcmd(const char *cond, const char *thentext, const char *elsetext)
{
    // Only the first character of cond is tested and cond is never run: "0" and "01" pick
    // elsetext, while "1", "-1" and an empty text pick thentext. The chosen branch's result
    // becomes the result of the if itself, so it can be used as a value.
    commandresult = evalscript(cond[0] != '0' ? thentext : elsetext);
}
// The constructor fills the record and then registers the object itself, in that order because
// registration reads the name from the record. The object is static, so the pointer given away
// stays valid while scripts run.
struct cmd_if : ident
{
    cmd_if()
    {
        setcommandrecord(*this, "if", ifcmd, "sss");
        registerident(name, this);
    }
};
static cmd_if ifcommand;

// Runs body *n times with the alias var counting from 0 to *n - 1. The counter lives in a pushed
// value, so whatever the alias held before comes back afterwards and nested loops can reuse one
// name.
static void loopcmd(const char *var, int *n, const char *body)
{
    // Leaving before findoraddalias means a loop of zero or negative length doesn't even create
    // the alias.
    if(*n <= 0) return;
    ident *id = findoraddalias(var);
    // A variable or command of that name can't serve as the counter, so body isn't run at all.
    if(id->kind != identalias) return;
    pushaliasrecord(id, duplicatetext("0"));
    for(int i = 0; i < *n; i++)
    {
        // The first round already has its "0" from the push; later rounds replace the text in
        // place instead of pushing again, which keeps the single pop below balanced.
        if(i)
        {
            char num[16];
            formatint(num, i);
            copyaliastext(id, num);
        }
        dropresult(evalscript(body));
    }
    popaliasvalue(id);
}
struct cmd_loop : ident
{
    cmd_loop()
    {
        setcommandrecord(*this, "loop", loopcmd, "sis");
        registerident(name, this);
    }
};
static cmd_loop loopcommand;

// Both arguments are script texts, and cond is executed afresh before each round. No result, or
// one that reads as 0, ends the loop; body's results are released and never become the loop's own.
static void whilecmd(const char *cond, const char *body)
{
    for(;;)
    {
        char *r = evalscript(cond);
        bool go = r && readint(r) != 0;
        dropresult(r);
        if(!go) break;
        dropresult(evalscript(body));
    }
}
struct cmd_while : ident
{
    cmd_while()
    {
        setcommandrecord(*this, "while", whilecmd, "ss");
        registerident(name, this);
    }
};
static cmd_while whilecommand;

// The success flag is dropped, so a script sees a failed read only as the printed message.
static void execcmd(const char *name) { execfile(name); }
static int registeredexec = registercommand("exec", execcmd, "s");

static void concat(const char *text) { result(text); }
static int registeredconcat = registercommand("concat", concat, "C");

static void resultcmd(const char *text) { result(text); }
static int registeredresult = registercommand("result", resultcmd, "s");

static void concatword(char **words, int *count)
{
    delete[] commandresult;
    commandresult = joinwords(words, *count, false);
}
static int registeredconcatword = registercommand("concatword", concatword, "V");

// args[0] is the pattern, so %1 to %9 match the argument indexes directly: the pattern "%2-%1"
// with a and b gives "b-a". Only one digit is read, making "%12" the first argument followed by
// "2". A number without an argument adds nothing.
static void format(char **args, int *count)
{
    growarray<char> out;
    const char *f = *count > 0 ? args[0] : "";
    while(*f)
    {
        char c = *f++;
        if(c != '%')
        {
            out.append(c);
            continue;
        }
        char d = *f++;
        // A lone % at the end stops here, because f has already stepped past the terminator and
        // another read would leave the text.
        if(!d) break;
        if(d >= '1' && d <= '9')
        {
            int i = d - '0';
            if(i < *count) out.appendrange(args[i], (int)strlen(args[i]));
        }
        else out.append(d);
    }
    out.append('\0');
    delete[] commandresult;
    commandresult = duplicatetext(out.items);
}
static int registeredformat = registercommand("format", format, "V");

// the next list element after p: its start and length; false at the end of the list
static bool nextlistelement(const char *&p, const char *&start, int &len)
{
    p += strspn(p, " \t\n");
    if(!*p) return false;
    // A quote counts only at the start of an element. The list "a b" c, with those quotes, gives a
    // b and then c; "" gives an element of length 0, still reported as true. An unclosed quote
    // ends at the newline or the end of the text.
    if(*p == '"')
    {
        start = ++p;
        p += strcspn(p, "\"\n");
        len = (int)(p - start);
        if(*p == '"') p++;
    }
    else
    {
        start = p;
        p += strcspn(p, " \t\n");
        len = (int)(p - start);
    }
    return true;
}

void splitlistwords(const char *list, growarray<char *> &out)
{
    const char *p = list, *start;
    int len;
    while(nextlistelement(p, start, len)) out.append(duplicatetext(start, len));
}

static void at(const char *list, int *index)
{
    // Negative indexes read the first element; one past the end falls through to the empty result.
    int want = *index < 0 ? 0 : *index;
    const char *p = list, *start;
    int len;
    for(int i = 0; nextlistelement(p, start, len); i++)
        if(i == want)
        {
            dropresult(commandresult);
            commandresult = newresult(start, len);
            return;
        }
    result("");
}
static int registeredat = registercommand("at", at, "si");

// A start outside the text is clamped, and a count of 0 or less means everything up to the end.
// For "hello", start 1 and count 3 give s = 1, n = 4 cut to 3, so "ell"; start 9 gives an empty
// text.
static void substr(const char *text, int *start, int *count)
{
    int len = (int)strlen(text);
    int s = *start < 0 ? 0 : (*start > len ? len : *start);
    int n = len - s;
    if(*count > 0 && *count < n) n = *count;
    // Released first so its buffer can be reused by newresult, which means text must not point
    // into commandresult.
    dropresult(commandresult);
    commandresult = newresult(text + s, n);
}
static int registeredsubstr = registercommand("substr", substr, "sii");

static void listlen(const char *list)
{
    const char *p = list, *start;
    int len, n = 0;
    while(nextlistelement(p, start, len)) n++;
    setresultint(n);
}
static int registeredlistlen = registercommand("listlen", listlen, "s");

static void getalias(const char *name) { result(aliasvalue(name)); }
static int registeredgetalias = registercommand("getalias", getalias, "s");

// 32-bit arithmetic that wraps instead of overflowing
static int wrapadd(int a, int b) { return (int)((unsigned)a + (unsigned)b); }
static int wrapsub(int a, int b) { return (int)((unsigned)a - (unsigned)b); }
static int wrapmul(int a, int b) { return (int)((unsigned)a * (unsigned)b); }

static void addcmd(int *a, int *b) { setresultint(wrapadd(*a, *b)); }
static int registeredadd = registercommand("+", addcmd, "ii");
static void mulcmd(int *a, int *b) { setresultint(wrapmul(*a, *b)); }
static int registeredmul = registercommand("*", mulcmd, "ii");
static void subcmd(int *a, int *b) { setresultint(wrapsub(*a, *b)); }
static int registeredsub = registercommand("-", subcmd, "ii");

// division by 0 gives 0; the one quotient that does not fit (INT_MIN / -1) wraps to INT_MIN, remainder 0
static void divcmd(int *a, int *b)
{
    if(!*b) setresultint(0);
    else if(*b == -1) setresultint(wrapsub(0, *a));
    else setresultint(*a / *b);
}
static int registereddiv = registercommand("div", divcmd, "ii");
static void modcmd(int *a, int *b)
{
    // Any number leaves remainder 0 when divided by -1, so answering directly also avoids the
    // overflowing INT_MIN % -1.
    if(!*b || *b == -1) setresultint(0);
    else setresultint(*a % *b);
}
static int registeredmod = registercommand("mod", modcmd, "ii");

static void eqcmd(int *a, int *b) { setresultint(*a == *b ? 1 : 0); }
static int registeredeq = registercommand("=", eqcmd, "ii");
static void necmd(int *a, int *b) { setresultint(*a != *b ? 1 : 0); }
static int registeredne = registercommand("!=", necmd, "ii");
static void ltcmd(int *a, int *b) { setresultint(*a < *b ? 1 : 0); }
static int registeredlt = registercommand("<", ltcmd, "ii");
static void gtcmd(int *a, int *b) { setresultint(*a > *b ? 1 : 0); }
static int registeredgt = registercommand(">", gtcmd, "ii");
static void lecmd(int *a, int *b) { setresultint(*a <= *b ? 1 : 0); }
static int registeredle = registercommand("<=", lecmd, "ii");
static void gecmd(int *a, int *b) { setresultint(*a >= *b ? 1 : 0); }
static int registeredge = registercommand(">=", gecmd, "ii");
// Works on bits, not truth values: 6 and 3 give 5.
static void xorcmd(int *a, int *b) { setresultint(*a ^ *b); }
static int registeredxor = registercommand("^", xorcmd, "ii");
static void notcmd(int *a) { setresultint(*a == 0 ? 1 : 0); }
static int registerednot = registercommand("!", notcmd, "i");
static void mincmd(int *a, int *b) { setresultint(*a < *b ? *a : *b); }
static int registeredmin = registercommand("min", mincmd, "ii");
static void maxcmd(int *a, int *b) { setresultint(*a > *b ? *a : *b); }
static int registeredmax = registercommand("max", maxcmd, "ii");

// runs the text; true when it gave a result that reads as a non-zero integer
static bool evaltruth(const char *text)
{
    char *r = evalscript(text);
    bool v = r && readint(r) != 0;
    dropresult(r);
    return v;
}
// Both operands are script texts, and the second is run only if the first came out true; for ||
// only if it came out false. The result is set after both runs, so it is always 1 or 0.
static void andcmd(const char *a, const char *b) { setresultint(evaltruth(a) && evaltruth(b) ? 1 : 0); }
static int registeredand = registercommand("&&", andcmd, "ss");
static void orcmd(const char *a, const char *b) { setresultint(evaltruth(a) || evaltruth(b) ? 1 : 0); }
static int registeredor = registercommand("||", orcmd, "ss");

// Gives 0 to *n - 1, or 0 when *n is below 1. The mask leaves 24 bits, so results never exceed
// 16777215 however large *n is.
static void rnd(int *n) { setresultint(*n >= 1 ? (int)((nextrandom() & 0xFFFFFF) % (unsigned)*n) : 0); }
static int registeredrnd = registercommand("rnd", rnd, "i");

// Equal texts give 1, the reverse of the C function's 0.
static void strcmpcmd(const char *a, const char *b) { setresultint(!strcmp(a, b) ? 1 : 0); }
static int registeredstrcmp = registercommand("strcmp", strcmpcmd, "ss");

// The text goes through "%s", so percent signs in it are printed as they are.
static void echocmd(const char *text) { consolemsg(linekindecho, "\f1%s", text); }
struct cmd_echo : ident
{
    cmd_echo()
    {
        setcommandrecord(*this, "echo", echocmd, "C");
        registerident(name, this);
    }
};
static cmd_echo echocommand;

// The offset counts bytes from 0, with -1 for no match; an empty find matches at 0.
static void strstrcmd(const char *text, const char *find)
{
    const char *found = strstr(text, find);
    setresultint(found ? (int)(found - text) : -1);
}
static int registeredstrstr = registercommand("strstr", strstrcmd, "ss");

static void strreplace(const char *text, const char *oldtext, const char *newtext)
{
    size_t oldlen = strlen(oldtext);
    // nothing to find: an empty old text would never advance the scan
    if(!oldlen)
    {
        result(text);
        return;
    }
    // one buffer serves every call: nothing here runs a script
    static growarray<char> out;
    out.setcount(0);
    size_t newlen = strlen(newtext);
    for(const char *p = text;;)
    {
        const char *found = strstr(p, oldtext);
        if(!found)
        {
            out.appendrange(p, (int)strlen(p));
            break;
        }
        out.appendrange(p, (int)(found - p));
        out.appendrange(newtext, (int)newlen);
        // The scan resumes after the match in the source, so inserted text is never searched
        // again: replacing "a" by "aa" ends, and "aaa" with "aa" replaced by "b" gives "ba".
        p = found + oldlen;
    }
    dropresult(commandresult);
    commandresult = newresult(out.items, out.count);
}
static int registeredstrreplace = registercommand("strreplace", strreplace, "sss");

static void sleepcmd(int *delay, const char *text) { addsleep(*delay, text); }
static int registeredsleep = registercommand("sleep", sleepcmd, "is");

// While overridemode is set, an argument of 0 still clears only the entries made while overriding,
// leaving the others pending.
static void clearsleep(int *overridingonly) { purgesleeps(*overridingonly != 0 || overridemode); }
static int registeredclearsleep = registercommand("clearsleep", clearsleep, "i");
