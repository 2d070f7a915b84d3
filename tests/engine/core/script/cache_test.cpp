// Texts run again go through their compiled form: results and messages must not change.
#include "scripttesting.h"
#include "engine/core/clocks.h"
#include "common/random.h"
#include <string>

static int cachevar = registerintvar("cachevar", 0, 5, 100, &cachevar, nullptr, 0);

// Puts every name the scripts change back to a known value. cself replaces itself when run, so its
// first call gives "old" and later ones "new", which a stale compiled text would get wrong.
static const char *prelude = "cx = X; cy = [result yy]; cn = 0; cs = []; carg = [result (concat $numargs $arg1 $arg2)];"
                             "cself = [cself = [result new]; result old]; cachevar 5";

// Many of these change the state they read, so the three runs differ from each other: "cn = (+ $cn
// 1); result $cn" must give 1, 2 and 3. A compiled form that froze a value, an alias or an error
// message from the first run would stand out.
static const char *scripts[] = {
    "5; -5; .5; +3",
    "result a; result b",
    "result a // b\nresult c",
    "result x; \"\"",
    "result x; []",
    "result [a b c]",
    "result \"a $b [c] ;d\"",
    "result [a (b]",
    "result [x [y] z]",
    "result (+ 1 2)",
    "result (result)",
    "result ([a)",
    "result a/b",
    "result a/;b",
    "result a//b",
    "result \"open",
    "concat a \"\" b",
    "result [a\r\nb]",
    "result [a // c\nb]",
    "result [\"]\"]",
    "nosuchcommand",
    "-x",
    "result $cachevar",
    "result $cx",
    "result $echo",
    "result $nosuch",
    "result [a @cx b]",
    "result [[@cx]]",
    "result [[@@cx]]",
    "result [@@@cx]",
    "result [@(+ 1 2)]",
    "result [@cachevar.]",
    "result [@]",
    "result [\"@cx\"]",
    "result (result [@cx])",
    "concat a [b c",
    "concat a (b c",
    "concat a [b @(c",
    "cz = 5; cz",
    "cz =",
    "cachevar = 5",
    "carg a b",
    "carg",
    "cself",
    "cn = (+ $cn 1); result $cn",
    "cs = (concat $cs $cn)",
    "loop ci 3 [cs = (concat $cs $ci)]; result $cs",
    "while [< $cn 3] [cn = (+ $cn 1)]",
    "if (= $cn 0) [result zero] [result (concatword n $cn)]",
    "cachevar 500",
    "cachevar",
    "cachevar 0x10",
    "echo hello  world",
    "echo $cachevar [@cx] (cy)",
    "format [%1-%2] (cy) $cx",
    "at [a \"b c\" d] 1",
    "strreplace aXbXc X (cy)",
    "cx = (concatword $cx x); result $cx",
    "countless 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28; echo after",
    "echo 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 [27; echo no]; echo yes",
    "",
    ";;;",
    "// only a comment",
    "(result echo) from expression",
    "$cx",
    "[echo] block command",
    "cy = [result @cx]; cy",
    "cy = [result [@@cx]]; cy",
    "push cx pushed; result $cx; pop cx; result $cx",
    "sleep 5 [echo slept]; clearsleep 0",
    "cx = [cx = 1; result (getalias cx)]; cx; cx",
};

// runs the prelude and then the script three times, with or without compiled texts
static std::string runall(const char *script, bool caching)
{
    // Set before the prelude, so the prelude's own alias texts run in the chosen way too.
    scriptcaching = caching;
    overridemode = false;
    // The same seed and the same prelude for both ways of running leave caching as the only
    // difference between the two logs.
    seedrandom(7);
    delete[] evalscript(prelude);
    std::string log;
    // One run would not be enough, because a compiled form matters only when a text is run again.
    for(int i = 0; i < 3; i++)
    {
        scriptrun r = runcaptured(script);
        // Printed output and result are both logged, so a message that is lost or repeated counts
        // as a difference even when the result agrees.
        log += r.output + "=> " + r.result + "\n";
    }
    // Sleeps a script left behind must not carry over into the next one.
    purgesleeps(false);
    // Caching goes back on for the other tests, whichever way this run used.
    scriptcaching = true;
    return log;
}

TEST(scriptcache, sameasparsed)
{
    for(const char *s : scripts)
    {
        std::string parsed = runall(s, false);
        std::string compiled = runall(s, true);
        EXPECT_EQ(parsed, compiled) << s;
    }
}

TEST(scriptcache, textchangedunderthesamepointer)
{
    // a text changed in place after it was compiled runs as it now reads
    char text[] = "result aaa";
    EXPECT_EQ(evalresult(text), "aaa");
    // The second run of the unchanged text goes through the compiled form, so the edit below meets
    // a text that is already cached.
    EXPECT_EQ(evalresult(text), "aaa");
    // Index 7 is the first character after "result ", so the text now reads "result baa" at the
    // same address and with the same length.
    text[7] = 'b';
    EXPECT_EQ(evalresult(text), "baa");
    EXPECT_EQ(evalresult(text), "baa");
}

TEST(scriptcache, recursionandredefinition)
{
    // a compiled alias text that redefines itself and recurses keeps running its old form
    evalresult("crec = [if (> $arg1 0) [crec (- $arg1 1); result (concat $arg1 $crecout)] [crecout = [done]; result bottom]]");
    // crec 3 calls itself down to 0, where crecout becomes "done". On the way back each level
    // joins its own $arg1 with it, and the outermost still has 3. The later rounds repeat this
    // from compiled texts.
    for(int i = 0; i < 3; i++) EXPECT_EQ(evalresult("crec 3"), "3 done") << i;
    evalresult("cfix = [cfix = [result second]; result first]");
    EXPECT_EQ(evalresult("cfix"), "first");
    // The first call ran to its end on the old text while replacing it; from here on the new text
    // must be used, including on the repeat.
    EXPECT_EQ(evalresult("cfix"), "second");
    EXPECT_EQ(evalresult("cfix"), "second");
}
