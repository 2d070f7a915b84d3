#include "engine/core/script.h"
#include "engine/core/wiring.h"
#include "engine/core/ident.h"
#include "engine/core/console.h"
#include "engine/core/fatal.h"
#include "common/files.h"
#include "common/fixedstring.h"
#include "common/growarray.h"
#include <cstdint>
#include <cstdio>
#include <cstring>

char *commandresult = nullptr;
bool keypressaction = false;
static bool noreleasequeue(const char *) { return false; }
bool (*queuereleasehook)(const char *text) = noreleasequeue;
static int queuereleasehookwired = wirepointer("queuereleasehook", &queuereleasehook, noreleasequeue, wiredeverywhere);

enum
{
    maxwords = 25,
    maxcallargs = 8
};

// slots past a statement's last word point here
static char emptyword[1] = "";

// Results live briefly: a statement makes a few (mostly short numbers) and frees them when it ends.
// The ones the executor frees are kept as spare buffers for the next results instead, each known to
// hold at least as many characters as it held when it was given back.
enum
{
    maxspareresults = 8
};
static char *spareresults[maxspareresults];
static size_t spareroom[maxspareresults];
static int numspareresults = 0;

static void releasespareresults()
{
    while(numspareresults) delete[] spareresults[--numspareresults];
}

char *newresult(const char *s, size_t n)
{
    for(int i = numspareresults - 1; i >= 0; i--)
    {
        if(spareroom[i] <= n) continue;
        char *t = spareresults[i];
        numspareresults--;
        spareresults[i] = spareresults[numspareresults];
        spareroom[i] = spareroom[numspareresults];
        if(n) memcpy(t, s, n);
        t[n] = '\0';
        return t;
    }
    return duplicatetext(s, n);
}

void dropresult(char *text)
{
    if(!text) return;
    if(numspareresults == maxspareresults)
    {
        delete[] text;
        return;
    }
    spareresults[numspareresults] = text;
    spareroom[numspareresults++] = strlen(text) + 1;
}

// Words live on a stack of chunks that never move: a statement takes its words from the top and
// gives them all back when it ends, so parsing allocates nothing per word once the chunks exist.
struct wordchunk
{
    char *data;
    size_t size;
};
static growarray<wordchunk> wordchunks;
static int topchunk = 0;
static size_t wordused = 0;
enum
{
    wordchunksize = 64 * 1024
};

struct wordmark
{
    int chunk;
    size_t used;
};
static inline wordmark markwords() { return { topchunk, wordused }; }
static inline void releasewords(const wordmark &m)
{
    topchunk = m.chunk;
    wordused = m.used;
}

// the next chunk up, made or grown to hold n characters
static __attribute__((noinline)) char *allocwordchunk(size_t n)
{
    if(wordchunks.count) topchunk++;
    if(topchunk >= wordchunks.count)
    {
        size_t size = n > (size_t)wordchunksize ? n : (size_t)wordchunksize;
        wordchunks.append({ new char[size], size });
    }
    else if(wordchunks[topchunk].size < n)
    {
        // nothing lives above the top, so an unused chunk that is too small can be replaced
        delete[] wordchunks[topchunk].data;
        wordchunks[topchunk] = { new char[n], n };
    }
    wordused = n;
    return wordchunks[topchunk].data;
}

static inline char *allocword(size_t n)
{
    if(wordchunks.count && wordused + n <= wordchunks[topchunk].size)
    {
        char *w = wordchunks[topchunk].data + wordused;
        wordused += n;
        return w;
    }
    return allocwordchunk(n);
}

static inline char *makeword(const char *s, size_t n)
{
    char *w = allocword(n + 1);
    if(n) memcpy(w, s, n);
    w[n] = '\0';
    return w;
}

// block buffers, one per nesting depth, reused; heap-held so a deeper buffer added while an outer
// one is filled never moves it
static growarray<growarray<char> *> blockbuffers;
static int blockdepth = 0;

// the records of arg1, arg2...: entry i-1 is argi
static growarray<ident *> argidents;

struct sleepentry
{
    int due;    // gametime ms; 0 never runs
    char *text; // owned
    bool overriding;
};
static growarray<sleepentry> sleeps;

static void clearcompiled();

// deep enough for any real script, shallow enough that runaway recursion ends before the stack does
enum
{
    maxscriptdepth = 400
};
static int scriptdepth = 0;

// one level deeper; false (reported) when that is too deep
static bool enterdepth()
{
    if(scriptdepth >= maxscriptdepth)
    {
        consolemsg(linekinderror, "script recursion too deep (more than %d levels)", maxscriptdepth);
        return false;
    }
    scriptdepth++;
    return true;
}

// static destruction: the sleep texts, the block buffers and the word chunks go with the program
static struct scriptstate
{
    ~scriptstate()
    {
        purgesleeps(false);
        clearcompiled();
        for(int i = 0; i < blockbuffers.count; i++) delete blockbuffers[i];
        blockbuffers.release();
        for(int i = 0; i < wordchunks.count; i++) delete[] wordchunks[i].data;
        wordchunks.release();
        releasespareresults();
    }
} scriptstateowner;

// the records go away with the table: forget every pointer kept to them
void forgetargidents()
{
    argidents.release();
    clearcompiled();
}

// character classes of the parser, one bit each
enum
{
    classblank = 1,   // skipped before a word
    classwordend = 2, // ends a plain word
    classsquare = 4,  // needs a look inside a "[" block
    classparen = 8,   // needs a look inside a "(" block
    classname = 16,   // letters, digits, underscore
};
// built at compile time, so a script run by another file's static initialisation finds it ready
struct charclasses
{
    unsigned char bits[256];
    static constexpr bool in(const char *set, int c)
    {
        for(; *set; set++)
            if((unsigned char)*set == c) return true;
        return false;
    }
    constexpr charclasses() : bits()
    {
        for(int c = 0; c < 256; c++)
        {
            int b = 0;
            if(in(" \t\r", c)) b |= classblank;
            if(!c || in("/; \t\r\n", c)) b |= classwordend;
            if(!c || in("\r@\"/[]", c)) b |= classsquare;
            if(!c || in("\r\"/()", c)) b |= classparen;
            if((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') b |= classname;
            bits[c] = (unsigned char)b;
        }
    }
};
static constexpr charclasses charclass;
static inline bool hasclass(char c, int cls) { return charclass.bits[(unsigned char)c] & cls; }

static growarray<char> &enterblock()
{
    if(blockdepth >= blockbuffers.count) blockbuffers.append(new growarray<char>);
    growarray<char> *b = blockbuffers[blockdepth++];
    b->clear();
    return *b;
}

static void appendtextto(growarray<char> &buf, const char *s) { buf.appendrange(s, (int)strlen(s)); }

int formatint(char *out, int v)
{
    // two digits per division, from the end
    static const char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                "8081828384858687888990919293949596979899";
    char digits[12];
    int n = 0;
    unsigned u = v < 0 ? 0u - (unsigned)v : (unsigned)v;
    while(u >= 100)
    {
        unsigned pair = (u % 100) * 2;
        u /= 100;
        digits[n++] = pairs[pair + 1];
        digits[n++] = pairs[pair];
    }
    if(u >= 10)
    {
        digits[n++] = pairs[u * 2 + 1];
        digits[n++] = pairs[u * 2];
    }
    else digits[n++] = (char)('0' + u);
    int len = 0;
    if(v < 0) out[len++] = '-';
    while(n) out[len++] = digits[--n];
    out[len] = '\0';
    return len;
}

static char *parseblock(const char *&p, char open);

// While a text is compiled the parser only finds its shape: nothing is evaluated, looked up or printed.
struct shapescan
{
    bool substitutes; // a "[" block substitutes at signs when parsed
    bool unclosed;    // a block runs to the end of the text
};
static shapescan *scanning = nullptr;

// at signs inside a "[" block at bracket level 'level'; p is just past the first at sign
static void substituteat(const char *&p, int level, growarray<char> &buf)
{
    int n = 1;
    while(*p == '@')
    {
        n++;
        p++;
    }
    if(n < level)
    {
        // left for the inner block, which substitutes when it is parsed in its turn
        for(int i = 0; i < n; i++) buf.append('@');
        return;
    }
    if(scanning)
    {
        scanning->substitutes = true;
        if(*p == '(')
        {
            p++;
            parseblock(p, '(');
        }
        else
            while(hasclass(*p, classname)) p++;
        return;
    }
    if(*p == '(')
    {
        p++;
        wordmark m = markwords();
        char *r = parseblock(p, '(');
        if(r) appendtextto(buf, r);
        releasewords(m);
        return;
    }
    const char *start = p;
    while(hasclass(*p, classname)) p++;
    size_t len = p - start;
    if(!len) return;
    wordmark m = markwords();
    char *name = makeword(start, len);
    ident *id = lookupident(name);
    releasewords(m);
    if(id && id->kind == identalias && id->content.aliastext) appendtextto(buf, id->content.aliastext);
}

// a "[" block (the text) or a "(" expression (its result, the empty text without one) as a word;
// the opening character is consumed; none when the text ends first
static char *parseblock(const char *&p, char open)
{
    char close = open == '[' ? ']' : ')';
    int special = open == '[' ? classsquare : classparen;
    growarray<char> &buf = enterblock();
    int level = 1;
    for(;;)
    {
        const char *run = p;
        while(!hasclass(*p, special)) p++;
        if(p > run) buf.appendrange(run, (int)(p - run));
        char c = *p;
        if(!c)
        {
            if(scanning) scanning->unclosed = true;
            else consolemsg(linekinderror, "missing \"%c\"", close);
            blockdepth--;
            return nullptr;
        }
        p++;
        switch(c)
        {
            case '\r': continue;
            case '@': substituteat(p, level, buf); continue; // only special in "[" blocks
            case '"':
            {
                buf.append('"');
                const char *s = p;
                p += strcspn(p, "\"\r\n");
                buf.appendrange(s, (int)(p - s));
                if(*p == '"') buf.append(*p++);
                continue;
            }
            case '/':
                if(*p == '/')
                {
                    p += strcspn(p, "\n");
                    continue;
                }
                break;
            default:
                if(c == open) level++;
                else if(c == close && --level == 0) goto closed;
                break;
        }
        buf.append(c);
    }
closed:
    char *r;
    if(open == '[' || scanning) r = makeword(buf.items, buf.count); // scanning: the expression's text
    else
    {
        buf.append('\0');
        // evaluated while this depth is still held, so the expression's own blocks use deeper buffers
        char *res = evalscript(buf.items);
        r = res ? makeword(res, strlen(res)) : emptyword;
        delete[] res;
    }
    blockdepth--;
    return r;
}

// "$name" (the word, len characters): the value of a variable or alias; any other name keeps the
// word as written
static char *lookupword(const char *word, size_t len, ident *id)
{
    if(id) switch(id->kind)
        {
            case identintvar:
            {
                char num[16];
                int n = formatint(num, id->storage.intvar ? *id->storage.intvar : 0);
                return makeword(num, n);
            }
            case identfloatvar:
            {
                fixedstring num;
                fixedformat(num, "%f", id->storage.floatvar ? *id->storage.floatvar : 0.0f);
                return makeword(num.text, strlen(num.text));
            }
            case identstringvar:
            {
                const char *v = id->storage.stringvar && *id->storage.stringvar ? *id->storage.stringvar : "";
                return makeword(v, strlen(v));
            }
            case identalias:
            {
                const char *v = id->content.aliastext ? id->content.aliastext : "";
                return makeword(v, strlen(v));
            }
        }
    char *w = makeword(word, len);
    consolemsg(linekinderror, "unknown alias lookup: %s", w + 1);
    return w;
}

static inline void skipblanks(const char *&p)
{
    for(;;)
    {
        while(hasclass(*p, classblank)) p++;
        if(p[0] == '/' && p[1] == '/')
        {
            p += strcspn(p, "\n");
            continue;
        }
        break;
    }
}

// the word that starts at p (blanks skipped), or none at the statement's end
static char *parsewordat(const char *&p)
{
    switch(*p)
    {
        case '"':
        {
            const char *s = ++p;
            p += strcspn(p, "\"\r\n");
            char *w = makeword(s, p - s);
            if(*p == '"') p++;
            return w;
        }
        case '[': p++; return parseblock(p, '[');
        case '(': p++; return parseblock(p, '(');
    }
    const char *s = p;
    for(;;)
    {
        while(!hasclass(*p, classwordend)) p++;
        if(*p != '/' || p[1] == '/') break;
        if(!p[1])
        {
            p++;
            break;
        }
        p += 2; // a lone "/" takes the next character with it
    }
    if(p == s) return nullptr;
    char *w = makeword(s, p - s);
    if(*w != '$' || scanning) return w;
    // the name only serves the lookup: its space is given back before the value is made
    ident *id = lookupident(w + 1);
    wordused -= p - s + 1;
    return lookupword(s, p - s, id);
}

// the next word of the statement, or none at its end
static inline char *parseword(const char *&p)
{
    skipblanks(p);
    return parsewordat(p);
}

static ident *argident(int i)
{
    while(argidents.count < i)
    {
        char name[16];
        snprintf(name, sizeof(name), "arg%d", argidents.count + 1);
        argidents.append(findoraddalias(name));
    }
    return argidents[i - 1];
}

static void callcommand(ident *id, char **words, int numargwords)
{
    void *args[maxcallargs];
    int ints[maxcallargs];
    float floats[maxcallargs];
    int nargs = 0, wordindex = 1, vcount = numargwords;
    char *joined = nullptr;
    if(id->kind == identcontextcmd) args[nargs++] = id->context.pointer;
    for(const char *sig = id->content.text ? id->content.text : ""; *sig; sig++)
    {
        int need = *sig == 'V' ? 2 : 1;
        if(nargs + need > maxcallargs) fatalerror("builtin declared with too many args (use V?)");
        switch(*sig)
        {
            case 's': args[nargs++] = words[wordindex++]; break;
            case 'i':
                ints[nargs] = readint(words[wordindex++]);
                args[nargs] = &ints[nargs];
                nargs++;
                break;
            case 'f':
                floats[nargs] = readfloat(words[wordindex++]);
                args[nargs] = &floats[nargs];
                nargs++;
                break;
            case 'D':
                ints[nargs] = keypressaction ? 1 : 0;
                if(keypressaction) queuereleasehook(id->name);
                args[nargs] = &ints[nargs];
                nargs++;
                break;
            case 'C':
                if(!joined) joined = joinwords(words + 1, numargwords, true);
                args[nargs++] = joined;
                break;
            case 'V':
                args[nargs++] = words + 1;
                args[nargs++] = &vcount;
                break;
            default: fatalerror("builtin declared with illegal type");
        }
    }
    if(id->thunk && id->fn) id->thunk(id->fn, args);
    dropresult(joined);
}

// the argument words words[1..n] go to arg1..argn
static char *callalias(ident *id, char **words, int n)
{
    for(int i = 1; i <= n; i++)
    {
        ident *a = argident(i);
        if(a->kind == identalias) pushaliasrecord(a, newresult(words[i], strlen(words[i])));
    }
    numargs = n;
    bool oldoverride = overridemode;
    if(id->overridestate == 0) overridemode = true;
    const char *outer = id->context.running;
    char *text = id->content.aliastext;
    id->context.running = text;
    char *r = evalscript(text ? text : "");
    // redefined while running: the old text was left for us (unless an outer call still runs it)
    if(id->content.aliastext != text && text != outer) delete[] text;
    id->context.running = outer;
    overridemode = oldoverride;
    for(int i = 1; i <= n; i++)
    {
        ident *a = argident(i);
        if(a->kind != identalias) continue;
        // the argument's text is ours to drop unless a call still runs it
        char *arg = a->stack && a->content.aliastext != a->context.running ? a->content.aliastext : nullptr;
        if(arg) a->content.aliastext = nullptr;
        popaliasvalue(a);
        dropresult(arg);
    }
    return r;
}

static bool isnumberword(const char *w)
{
    if(w[0] >= '0' && w[0] <= '9') return true;
    return (w[0] == '+' || w[0] == '-' || w[0] == '.') && w[1] >= '0' && w[1] <= '9';
}

static void definealiasrecord(ident *id, const char *name, char *owned, const char *value);

// runs one statement; words past numwords are emptyword
// known: the record of the first word when the caller has it already
static char *runstatement(char **words, int numwords, ident *known = nullptr)
{
    if(numwords >= 2 && words[1][0] == '=' && !words[1][1])
    {
        definealiasrecord(known ? known : lookupident(words[0]), words[0], nullptr, words[2]);
        return nullptr;
    }
    ident *id = known ? known : lookupident(words[0]);
    if(!id)
    {
        if(!isnumberword(words[0])) consolemsg(linekinderror, "unknown command: %s", words[0]);
        return duplicatetext(words[0]);
    }
    switch(id->kind)
    {
        case identintvar:
        case identfloatvar:
        case identstringvar: assignvarfromscript(*id, words, numwords); return nullptr;
        case identcommand:
        case identcontextcmd:
        {
            callcommand(id, words, numwords - 1);
            char *r = commandresult;
            commandresult = nullptr;
            return r;
        }
        case identalias: return callalias(id, words, numwords - 1);
    }
    return nullptr;
}

// runs a text straight from its characters
static char *interpret(const char *text)
{
    char *res = nullptr;
    const char *p = text;
    char *words[maxwords];
    for(int i = 0; i < maxwords; i++) words[i] = emptyword;
    for(;;)
    {
        wordmark mark = markwords();
        int numwords = 0;
        while(numwords < maxwords)
        {
            char *w = parseword(p);
            if(!w) break;
            words[numwords++] = w;
        }
        if(numwords == maxwords) p += strcspn(p, ";\n"); // words past the 25th are ignored
        char end = *p;
        if(end) p++;
        if(numwords && words[0][0])
        {
            dropresult(res);
            res = runstatement(words, numwords);
        }
        for(int i = 0; i < numwords; i++) words[i] = emptyword;
        releasewords(mark);
        if(!end) break;
    }
    return res;
}

// Compiled texts: a text run again is split into statements and words once; what depends on the
// moment it runs ("$" values, expressions, blocks with at signs) is still done when it runs, in order.
enum
{
    oplit,
    opdollar,
    opexpr,
    opreparse
};
struct compiledtext;
struct wordop
{
    unsigned char kind;
    int start, len;    // literal, "$" word or expression text in the pool; reparse: offset in the text
    ident *known;      // a literal first word's record, once found
    compiledtext *sub; // an expression's own compiled form, made when it first runs
};
struct compiledstatement
{
    int firstop, numops;
};
struct compiledtext
{
    char *source;
    size_t length;
    growarray<wordop> ops;
    growarray<compiledstatement> statements;
    growarray<char> pool;
    int users = 0;        // runs in progress, nested or recursive
    int holders = 1;      // the cache slot or the expression that keeps it
    bool evicted = false; // no longer held while running: the last run frees it
    ~compiledtext();
};

static void releasecompiled(compiledtext *c)
{
    if(--c->holders > 0) return;
    if(c->users) c->evicted = true;
    else delete c;
}

compiledtext::~compiledtext()
{
    for(int i = 0; i < ops.count; i++)
        if(ops[i].sub) releasecompiled(ops[i].sub);
    delete[] source;
}

static int addtopool(compiledtext &c, const char *w)
{
    int start = c.pool.count;
    c.pool.appendrange(w, (int)strlen(w) + 1);
    return start;
}

static compiledtext *compiletext(const char *text, size_t length)
{
    compiledtext *c = new compiledtext;
    c->source = duplicatetext(text, length);
    c->length = length;
    shapescan scan;
    shapescan *outer = scanning;
    scanning = &scan;
    wordmark mark = markwords();
    const char *p = text;
    for(;;)
    {
        compiledstatement st = { c->ops.count, 0 };
        while(st.numops < maxwords)
        {
            skipblanks(p);
            const char *start = p;
            scan.substitutes = scan.unclosed = false;
            char *w = parsewordat(p);
            wordop op = { oplit, 0, 0, nullptr, nullptr };
            if(scan.unclosed || scan.substitutes)
            {
                op.kind = opreparse;
                op.start = (int)(start - text);
            }
            else if(!w) break;
            else
            {
                if(*start == '(') op.kind = opexpr;
                else if(*start != '"' && *start != '[' && *w == '$') op.kind = opdollar;
                op.len = (int)strlen(w);
                op.start = addtopool(*c, w);
            }
            c->ops.append(op);
            st.numops++;
            if(scan.unclosed) break; // the rest of the text went into the block
        }
        if(st.numops == maxwords) p += strcspn(p, ";\n");
        char end = *p;
        if(end) p++;
        c->statements.append(st);
        if(!end) break;
    }
    releasewords(mark);
    scanning = outer;
    return c;
}

static char *runcompiled(compiledtext *c, const char *text);
static bool enterdepth();

// an expression of a compiled text runs through its own compiled form, kept with the op: the
// result is what evalscript gives for the text, without finding the text again on every run
static char *runexpression(wordop &op, const char *pooled)
{
    if(!scriptcaching) return evalscript(pooled);
    if(!enterdepth()) return nullptr;
    if(!op.sub) op.sub = compiletext(pooled, op.len);
    compiledtext *sub = op.sub;
    char *r = runcompiled(sub, sub->source);
    scriptdepth--;
    return r;
}

static char *runcompiled(compiledtext *c, const char *text)
{
    c->users++;
    char *res = nullptr;
    char *words[maxwords], *results[maxwords];
    for(int i = 0; i < maxwords; i++) words[i] = emptyword;
    for(int s = 0; s < c->statements.count; s++)
    {
        const compiledstatement &st = c->statements[s];
        wordmark mark = markwords();
        int numwords = 0, numresults = 0;
        ident *known = nullptr;
        for(int i = 0; i < st.numops; i++)
        {
            wordop &op = c->ops[st.firstop + i];
            const char *pooled = op.kind == opreparse ? nullptr : c->pool.items + op.start;
            char *w;
            switch(op.kind)
            {
                case oplit:
                    // the first word and the "=" of an assignment are only read, never handed to a
                    // command: they are taken from the pool as they stand
                    if(!i)
                    {
                        w = const_cast<char *>(pooled);
                        if(!op.known) op.known = lookupident(w);
                        known = op.known;
                    }
                    else if(i == 1 && op.len == 1 && pooled[0] == '=') w = const_cast<char *>(pooled);
                    else w = makeword(pooled, op.len);
                    break;
                case opdollar:
                    // a record once found stays valid until the table is cleared, which drops this form
                    if(!op.known) op.known = lookupident(pooled + 1);
                    w = lookupword(pooled, op.len, op.known);
                    break;
                case opexpr:
                {
                    // the result text serves as the word itself until the statement ends
                    char *r = runexpression(op, pooled);
                    w = r ? r : emptyword;
                    if(r) results[numresults++] = r;
                    break;
                }
                default:
                {
                    const char *q = text + op.start;
                    w = parsewordat(q);
                    break;
                }
            }
            if(!w) break;
            words[numwords++] = w;
        }
        if(numwords && words[0][0])
        {
            dropresult(res);
            res = runstatement(words, numwords, known);
        }
        // slots past the statement's words stay empty for the next one
        for(int i = 0; i < numwords; i++) words[i] = emptyword;
        for(int i = 0; i < numresults; i++) dropresult(results[i]);
        releasewords(mark);
    }
    c->users--;
    if(c->evicted && !c->users) delete c;
    return res;
}

bool scriptcaching = true;

// texts are compiled when seen a second time, so a text run once costs only its hash
enum
{
    cacheslots = 1024,
    maxcompiledlength = 4096
};
struct cacheslot
{
    unsigned hash;
    size_t length;
    compiledtext *compiled;
};
static cacheslot textcache[cacheslots];
static bool textcacheused = false; // a slot was written since the last clearing

static void clearcompiled()
{
    if(!textcacheused) return;
    textcacheused = false;
    for(cacheslot &slot : textcache)
    {
        if(slot.compiled) releasecompiled(slot.compiled);
        slot = { 0, 0, nullptr };
    }
}

void forgetcompiledtexts()
{
    clearcompiled();
    // the spare result buffers too: which buffer a result reuses changes nothing it holds
    releasespareresults();
}

static char *evaltext(const char *text)
{
    if(!scriptcaching) return interpret(text);
    size_t length = strlen(text);
    if(length > maxcompiledlength) return interpret(text);
    // eight bytes at a time: the hash only picks a slot, the text itself is compared
    uint64_t h64 = 0x9E3779B97F4A7C15ull ^ length;
    size_t i = 0;
    for(; i + 8 <= length; i += 8)
    {
        uint64_t v;
        memcpy(&v, text + i, 8);
        h64 = (h64 ^ v) * 0x100000001B3ull;
        h64 ^= h64 >> 29;
    }
    for(; i < length; i++) h64 = (h64 ^ (unsigned char)text[i]) * 0x100000001B3ull;
    h64 ^= h64 >> 32;
    unsigned h = (unsigned)h64;
    cacheslot &slot = textcache[h & (cacheslots - 1)];
    if(slot.hash == h && slot.length == length)
    {
        if(slot.compiled && !memcmp(slot.compiled->source, text, length)) return runcompiled(slot.compiled, text);
        if(slot.compiled) releasecompiled(slot.compiled);
        slot.compiled = compiletext(text, length);
        textcacheused = true;
        return runcompiled(slot.compiled, text);
    }
    if(slot.compiled) releasecompiled(slot.compiled);
    slot = { h, length, nullptr };
    textcacheused = true;
    return interpret(text);
}

char *evalscript(const char *text)
{
    if(!text) return nullptr;
    if(!enterdepth()) return nullptr;
    char *r = evaltext(text);
    scriptdepth--;
    return r;
}

int runscript(const char *text)
{
    char *r = evalscript(text);
    int v = r ? readint(r) : 0;
    delete[] r;
    return v;
}

int runnamedident(const char *name)
{
    if(!name) return 0;
    ident *id = lookupident(name);
    if(!id)
    {
        consolemsg(linekinderror, "unknown command: %s", name);
        return 0;
    }
    char *words[maxwords];
    words[0] = const_cast<char *>(name); // a statement's words are only read
    for(int i = 1; i < maxwords; i++) words[i] = emptyword;
    if(!enterdepth()) return 0;
    char *r = runstatement(words, 1, id);
    scriptdepth--;
    int v = r ? readint(r) : 0;
    delete[] r;
    return v;
}

bool runscriptfile(const char *name)
{
    fixedstring path(name ? name : "");
    cleanpath(path.text);
    char *text = readwholefile(path.text);
    if(!text) return false;
    delete[] evalscript(text);
    delete[] text;
    return true;
}

bool execfile(const char *name)
{
    if(runscriptfile(name)) return true;
    consolemsg(linekinderror, "could not read \"%s\"", name);
    return false;
}

// the alias of that name takes the text: owned passes to it, or else it gets a copy of value.
// id: the record of that name, or none when the name is not in the table
static void definealiasrecord(ident *id, const char *name, char *owned, const char *value)
{
    if(!id)
    {
        id = findoraddalias(name);
        delete[] id->content.aliastext;
        id->content.aliastext = owned ? owned : duplicatetext(value);
        id->overridestate = overridemode ? 0 : INT_MAX;
        identsoverridden = identsoverridden || overridemode;
        return;
    }
    if(id->kind != identalias)
    {
        consolemsg(linekinderror, "cannot redefine builtin %s with an alias", name);
        delete[] owned;
        return;
    }
    if(owned)
    {
        // a running text is released by its call when it returns
        if(id->content.aliastext != id->context.running) delete[] id->content.aliastext;
        id->content.aliastext = owned;
    }
    else copyaliastext(id, value);
    if(overridemode)
    {
        id->overridestate = 0;
        identsoverridden = true;
    }
    else
    {
        id->overridestate = INT_MAX;
        id->flags = (id->flags & ~identpersist) | (aliaspersist ? identpersist : 0);
    }
}

void definealias(const char *name, char *text) { definealiasrecord(lookupident(name), name, text, nullptr); }

const char *aliasvalue(const char *name)
{
    ident *id = lookupident(name);
    return id && id->kind == identalias && id->content.aliastext ? id->content.aliastext : "";
}

void checksleep(int now)
{
    for(int i = 0; i < sleeps.count;)
    {
        if(!sleeps[i].due || sleeps[i].due >= now)
        {
            i++;
            continue;
        }
        // unlinked before it runs: its command may clear or purge the list
        sleepentry e = sleeps.remove(i);
        delete[] evalscript(e.text);
        delete[] e.text;
        if(i > sleeps.count) i = sleeps.count;
    }
}

void purgesleeps(bool overridingonly)
{
    int kept = 0;
    for(int i = 0; i < sleeps.count; i++)
    {
        if(overridingonly && !sleeps[i].overriding) sleeps[kept++] = sleeps[i];
        else delete[] sleeps[i].text;
    }
    sleeps.setcount(kept);
}

int pendingsleeps() { return sleeps.count; }

void addsleep(int delay, const char *text)
{
    sleepentry &e = sleeps.add();
    e.due = (int)((unsigned)gametime + (unsigned)delay);
    e.text = duplicatetext(text ? text : "");
    e.overriding = overridemode;
}

void result(const char *text)
{
    dropresult(commandresult);
    commandresult = text ? newresult(text, strlen(text)) : newresult("", 0);
}

void setresultint(int value)
{
    char num[16];
    int n = formatint(num, value);
    dropresult(commandresult);
    commandresult = newresult(num, n);
}

char *joinwords(char **words, int count, bool blanks)
{
    size_t len = 0;
    for(int i = 0; i < count; i++) len += strlen(words[i]) + (blanks && i ? 1 : 0);
    char *out = new char[len + 1], *o = out;
    for(int i = 0; i < count; i++)
    {
        if(blanks && i) *o++ = ' ';
        size_t n = strlen(words[i]);
        memcpy(o, words[i], n);
        o += n;
    }
    *o = '\0';
    return out;
}
