// The parser and executor: words, blocks, substitution, aliases, results and sleeps.
#include "scripttesting.h"
#include "engine/core/clocks.h"
#include "common/fixedstring.h"
#include <cstdio>
#include <fstream>

// These are bound to C++ variables, so a test can assign testcon directly and have scripts see the
// new value.
static int testcon = registerintvar("testcon", 10, 200, 1000, &testcon, nullptr, 0);
static float testfloat = registerfloatvar("testfloat", 1, &testfloat, nullptr, 0);
static char *teststr = registerstringvar("teststr", "abc", &teststr, nullptr, 0);

static std::string lastargs;
// Shows how the signature letters map to parameters: "s" arrives as text, "i" and "f" as pointers
// to the converted numbers.
static void recordargs(const char *a, int *b, float *c)
{
    char buf[300];
    snprintf(buf, sizeof(buf), "%s|%d|%g", a, *b, *c);
    lastargs = buf;
}
static int registeredrecord = registercommand("recordargs", recordargs, "sif");

// With "V" the command gets all its words as an array plus their count; the result "3,1,2,3" is
// the count followed by each word.
static void countwords(char **words, int *n)
{
    std::string s = std::to_string(*n);
    for(int i = 0; i < *n; i++) s += std::string(",") + words[i];
    result(s.c_str());
}
static int registeredcount = registercommand("countwords", countwords, "V");

struct evalcase
{
    const char *text, *expect;
};

// Sets the interpreter's global state before each test. Aliases stay defined from one test to the
// next, which is why the tests use names of their own.
class executor : public testing::Test
{
protected:
    void SetUp() override
    {
        overridemode = false;
        aliaspersist = true;
        gametime = 0;
        // Sleeps left by an earlier test would otherwise run in a later checksleep and spoil its
        // counts.
        purgesleeps(false);
    }
};

// Covers how text is cut into words. Two slashes start a comment even in the middle of a word, so
// a//b gives a. Inside brackets a comment is removed but its line end stays, a carriage return is
// dropped, and quotes hide a closing bracket. An unclosed quote runs to the end of the text.
TEST_F(executor, results)
{
    const evalcase cases[] = {
        { "5", "5" },
        { "-5", "-5" },
        { ".5", ".5" },
        { "+3", "+3" },
        { "result a; result b", "b" },
        { "result a\nresult b", "b" },
        { "result a // result b", "a" },
        { "result a;", "a" },
        { "result x; \"\"", "x" }, // an empty first word keeps the previous result
        { "result x; []", "x" },
        { "result [a b c]", "a b c" },
        { "result \"a $b [c] ;d\"", "a $b [c] ;d" }, // quoted words are verbatim
        { "result [a (b]", "a (b" },                 // parentheses are text inside brackets
        { "result [x [y] z]", "x [y] z" },
        { "result (+ 1 2)", "3" },
        { "result (result)", "" },
        { "result ([a)", "" }, // "[" is text in an expression; the inner block is unclosed
        { "result a/b", "a/b" },
        { "result a/;b", "a/;b" }, // a lone slash takes the next character
        { "result a//b", "a" },
        { "result \"open", "open" },
        { "concat a \"\" b", "a  b" },
        { "result [a\r\nb]", "a\nb" },
        { "result [a // c\nb]", "a \nb" },
        { "result [\"]\"]", "\"]\"" },
        { "countwords 1 2 3", "3,1,2,3" },
    };
    for(const evalcase &c : cases) EXPECT_EQ(evalresult(c.text), c.expect) << c.text;
}

// An unknown word becomes the result either way; the message is left out only if it looks like a
// number. -5 and .5 pass silently, but -x is reported, since a sign alone does not make a number.
TEST_F(executor, unknownwords)
{
    scriptrun r = runcaptured("nosuchcommand");
    EXPECT_EQ(r.result, "nosuchcommand");
    EXPECT_EQ(r.output, "unknown command: nosuchcommand\n");
    r = runcaptured("5; -5; .5");
    EXPECT_EQ(r.output, "");
    r = runcaptured("-x");
    EXPECT_EQ(r.output, "unknown command: -x\n");
}

// an identifier run by its exact name: nothing in the name is parsed
TEST_F(executor, runbyname)
{
    definealias("named;odd [x]", duplicatetext("result 7"));
    definealias("touched", duplicatetext("no"));
    // The name contains a semicolon, a blank and brackets, all of which would split it if it were
    // parsed. The return value is the result as an integer.
    EXPECT_EQ(runnamedident("named;odd [x]"), 7);
    testing::internal::CaptureStdout();
    // Parsed as script, this would run "missing" and then set touched to yes; the check below
    // shows that the second half did not run.
    EXPECT_EQ(runnamedident("missing;touched = yes"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "unknown command: missing;touched = yes\n");
    EXPECT_STREQ(aliasvalue("touched"), "no");
    definealias("named;odd [x]", duplicatetext(""));
}

// A command gets at most 24 arguments. The 29 given here must not spill over: the extra words are
// skipped, and the statement after the semicolon still runs.
TEST_F(executor, thirtywords)
{
    std::string text = "countwords";
    for(int i = 1; i < 30; i++) text += " " + std::to_string(i);
    text += "; result after";
    EXPECT_EQ(evalresult(text.c_str()), "after");
    // Cuts the text at the semicolon, so the result seen now is that of countwords and no longer
    // "after".
    text.resize(text.find(';'));
    std::string r = evalresult(text.c_str());
    // The result is the count and then the words, so it has to start with 24 and end with the 24th
    // word.
    EXPECT_EQ(r.substr(0, 3), "24,");
    EXPECT_EQ(r.substr(r.size() - 3), ",24");
}

TEST_F(executor, signatures)
{
    evalresult("recordargs hello 0x10 2.5");
    EXPECT_EQ(lastargs, "hello|16|2.5");
    // Missing arguments arrive as an empty text and zeros, so a command need not check how many it
    // was given.
    evalresult("recordargs");
    EXPECT_EQ(lastargs, "|0|0");
}

TEST_F(executor, dollar)
{
    testcon = 200;
    EXPECT_EQ(evalresult("result $testcon"), "200");
    // A float is written with six decimals here, while an integer is written plainly.
    EXPECT_EQ(evalresult("result $testfloat"), "1.000000");
    EXPECT_EQ(evalresult("result $teststr"), "abc");
    evalresult("dollaralias = [x y]");
    EXPECT_EQ(evalresult("result $dollaralias"), "x y");
    scriptrun r = runcaptured("result $echo");
    // A name that exists but holds no value, such as a command, leaves the word as it was written,
    // dollar sign included, and reports it.
    EXPECT_EQ(r.result, "$echo");
    EXPECT_EQ(r.output, "unknown alias lookup: echo\n");
    r = runcaptured("result $nosuch");
    EXPECT_EQ(r.result, "$nosuch");
}

// The number of at signs is compared with the bracket depth. At depth one a single sign
// substitutes; at depth two it takes two, so [[@atv]] stays as it is and [[@@atv]] becomes [X]. A
// variable or an unknown name is removed without a replacement, and quoted text is left alone.
TEST_F(executor, atsubstitution)
{
    evalresult("atv = X");
    const evalcase cases[] = {
        { "result [a @atv b]", "a X b" },
        { "result [[@atv]]", "[@atv]" }, // one at sign in a nested block waits for the inner parse
        { "result [[@@atv]]", "[X]" },   // two substitute at once
        { "result [@@@atv]", "X" },      // more at signs than the level act like the level
        { "result [@(+ 1 2)]", "3" },
        { "result [@testcon.]", "." }, // a variable copies nothing
        { "result [@nosuch!]", "!" },
        { "result [@]", "" },
        { "result [\"@atv\"]", "\"@atv\"" },
        { "result (result [@atv])", "X" },
    };
    for(const evalcase &c : cases) EXPECT_EQ(evalresult(c.text), c.expect) << c.text;
}

TEST_F(executor, missingbracket)
{
    scriptrun r = runcaptured("countwords a [b c");
    // The unclosed block is not passed on as an argument, yet the command still runs with the
    // words before it, here just "a".
    EXPECT_EQ(r.result, "1,a");
    EXPECT_EQ(r.output, "missing \"]\"\n");
    r = runcaptured("countwords a (b c");
    EXPECT_EQ(r.output, "missing \")\"\n");
}

TEST_F(executor, aliasdefinition)
{
    EXPECT_EQ(evalresult("defx = 5; defx"), "5");
    EXPECT_EQ(evalresult("defx ="), "<none>");
    // An assignment without a value leaves the alias defined with an empty text, which differs
    // from a name that was never defined.
    EXPECT_STREQ(aliasvalue("defx"), "");
    EXPECT_TRUE(isidentdefined("defx"));
    // testcon is a variable, and an assignment must not turn it into an alias; the attempt is
    // reported and goes no further.
    scriptrun r = runcaptured("testcon = 5");
    EXPECT_EQ(r.output, "cannot redefine builtin testcon with an alias\n");
    EXPECT_EQ(evalresult("alias defy [result yy]; defy"), "yy");
    EXPECT_STREQ(aliasvalue("nosuchalias"), "");
}

TEST_F(executor, arguments)
{
    evalresult("showargs = [result (concat $numargs $arg1 $arg2)]");
    EXPECT_EQ(evalresult("showargs a b"), "2 a b");
    // no arguments: the caller's arg1 stays visible
    evalresult("inner = [result $arg1]; outer = [inner]");
    // outer gets "seen" as its $arg1 and calls inner without arguments, so nothing new is pushed
    // over it.
    EXPECT_EQ(evalresult("outer seen"), "seen");
    // numargs after a nested call holds the nested call's count
    evalresult("nest = [showargs x y z; result $numargs]");
    // nest is called with one argument, but showargs was called with three in between, and numargs
    // is not put back afterwards.
    EXPECT_EQ(evalresult("nest q"), "3");
    // arguments are popped after the call
    evalresult("arg1 = outside");
    evalresult("showargs in");
    // The call pushed "in" over the existing alias arg1 and popped it on return, so the older
    // value shows again.
    EXPECT_STREQ(aliasvalue("arg1"), "outside");
}

TEST_F(executor, selfredefinition)
{
    evalresult("selfdef = [selfdef = [result new]; result old]");
    // The running call finishes with the text it started with, so the new definition shows only
    // from the next call on.
    EXPECT_EQ(evalresult("selfdef"), "old");
    EXPECT_EQ(evalresult("selfdef"), "new");
    // recursion that redefines while an outer call still runs the old text
    evalresult("rec = [if (= $arg1 0) [rec = [result done]; result inner] [rec 0; result outer]]");
    // rec 1 calls rec 0, which replaces the text both calls are running. The outer call must still
    // reach its own "result outer" from the old text.
    EXPECT_EQ(evalresult("rec 1"), "outer");
    EXPECT_EQ(evalresult("rec"), "done");
}

TEST_F(executor, pushwhilerunning)
{
    // the running text is pushed (a copy goes onto the stack) and popped back while it runs
    evalresult("pushself = [push pushself [result pushed]; pop pushself; result ran]");
    // Asked twice, because after a matching push and pop the alias must hold its first text again,
    // not the pushed one.
    EXPECT_EQ(evalresult("pushself"), "ran");
    EXPECT_EQ(evalresult("pushself"), "ran");
    evalresult("pushkeep = [push pushkeep [result pushed]; result ran]");
    EXPECT_EQ(evalresult("pushkeep"), "ran");
    // Here nothing pops the push, so the pushed text is the current one until the explicit pop
    // below.
    EXPECT_EQ(evalresult("pushkeep"), "pushed");
    evalresult("pop pushkeep");
    EXPECT_EQ(evalresult("pushkeep"), "ran");
}

TEST_F(executor, overridealias)
{
    overridemode = true;
    evalresult("mapalias = [result m]");
    overridemode = false;
    EXPECT_EQ(evalresult("mapalias"), "m");
    // Restoring empties an alias that was created in override mode but keeps its name defined.
    restoreoverridden();
    EXPECT_TRUE(isidentdefined("mapalias"));
    EXPECT_STREQ(aliasvalue("mapalias"), "");
}

TEST_F(executor, restorewhilerunning)
{
    // restoring overridden aliases from inside a running one must leave its text alone
    static int restores = registercommand("testrestore", restoreoverridden, "");
    (void)restores;
    overridemode = true;
    // testrestore empties the very alias that is running, and the rest of its text still has to be
    // read after that.
    evalresult("runningmap = [testrestore; result (concat still here)]");
    overridemode = false;
    EXPECT_EQ(evalresult("runningmap"), "still here");
    EXPECT_STREQ(aliasvalue("runningmap"), "");
}

TEST_F(executor, sleeps)
{
    evalresult("sleepcount = 0");
    gametime = 0;
    evalresult("sleep 0 [sleepcount = (+ $sleepcount 1)]");
    checksleep(1000000);
    EXPECT_STREQ(aliasvalue("sleepcount"), "0"); // due 0 never runs
    purgesleeps(false);
    gametime = 100;
    evalresult("sleep 50 [sleepcount = (+ $sleepcount 1)]");
    // Added at time 100 with a delay of 50, the entry is due at 150. It runs only once the time is
    // past that point, so 150 is too early and 151 is enough.
    checksleep(150);
    EXPECT_STREQ(aliasvalue("sleepcount"), "0");
    checksleep(151);
    EXPECT_STREQ(aliasvalue("sleepcount"), "1");
    // An entry leaves the list when it has run, so it does not repeat.
    EXPECT_EQ(pendingsleeps(), 0);
}

TEST_F(executor, sleepclearsitself)
{
    // a due entry that clears the list (and one appended by it) must not touch freed entries
    gametime = 10;
    // At time 10 the first two entries are due at 11 and the third at 510. The first one clears
    // the whole list and then adds an entry due at 5, which is already past.
    evalresult("sleep 1 [clearsleep 0; sleep -5 [sleepagain = 1]]; sleep 1 [never = 1]; sleep 500 [later = 1]");
    checksleep(20);
    // The appended entry ran within the same checksleep call, while the second entry, due at the
    // same time as the first, was cleared before its turn.
    EXPECT_STREQ(aliasvalue("sleepagain"), "1");
    EXPECT_FALSE(isidentdefined("never"));
    EXPECT_EQ(pendingsleeps(), 0);
}

TEST_F(executor, sleeppurgeoverriding)
{
    gametime = 10;
    // "clearsleep 1" removes just the sleeps added in override mode. It is due at 11, ahead of the
    // other two at 15, but all three are handled in the same call, so the removal happens while
    // the list is being walked.
    evalresult("sleep 1 [clearsleep 1]; sleep 5 [keptsleep = 1]");
    overridemode = true;
    evalresult("sleep 5 [mapsleep = 1]");
    overridemode = false;
    checksleep(100);
    EXPECT_STREQ(aliasvalue("keptsleep"), "1");
    EXPECT_FALSE(isidentdefined("mapsleep"));
}

TEST_F(executor, execfiles)
{
    std::string path = testing::TempDir() + "qm_exec_test.cfg";
    {
        // The inner block closes the file, which flushes it to disk before the script reads it.
        std::ofstream f(path);
        // Mixed line ends are deliberate: the carriage return must not become part of a value or
        // break the comment line after it.
        f << "execran = [yes]\r\n// comment\nexecsecond = 2\n";
    }
    EXPECT_TRUE(runscriptfile(path.c_str()));
    EXPECT_STREQ(aliasvalue("execran"), "yes");
    EXPECT_STREQ(aliasvalue("execsecond"), "2");
    std::remove(path.c_str());
    // The exec command reports a missing file on the console, and runscriptfile also tells its
    // caller through a false return.
    scriptrun r = runcaptured("exec /nonexistent/qm_none.cfg");
    EXPECT_EQ(r.output, "could not read \"/nonexistent/qm_none.cfg\"\n");
    EXPECT_FALSE(runscriptfile("/nonexistent/qm_none.cfg"));
}

TEST_F(executor, runscript)
{
    EXPECT_EQ(runscript("+ 2 3"), 5);
    // The integer form cannot tell an empty result from none: both come back as 0.
    EXPECT_EQ(runscript("result"), 0);
    EXPECT_EQ(runscript("concat"), 0);
    EXPECT_EQ(runscript(""), 0);
}

// Starts at a value the command cannot receive, so 0 or 1 afterwards proves that it ran.
static int downvalue = -1;
static void downcmd(int *down) { downvalue = *down; }
static int registereddown = registercommand("downcmd", downcmd, "D");
static std::string queued;
// Takes the place of the real release queue; returning true tells the caller that the text was
// accepted.
static bool recordrelease(const char *text)
{
    queued = text;
    return true;
}

TEST_F(executor, keypressletter)
{
    bool (*oldhook)(const char *) = queuereleasehook;
    queuereleasehook = recordrelease;
    queued.clear();
    evalresult("downcmd");
    // Without a key press in progress the command sees 0, and nothing is offered to the release
    // queue.
    EXPECT_EQ(downvalue, 0);
    EXPECT_EQ(queued, "");
    // Stands in for the key code, which sets this while an action runs. It is cleared straight
    // after the run, so nothing later is treated as a key press.
    keypressaction = true;
    evalresult("downcmd");
    keypressaction = false;
    EXPECT_EQ(downvalue, 1);
    // What gets queued is the command's own name. Run again on release, when the flag is off, it
    // receives 0.
    EXPECT_EQ(queued, "downcmd");
    queuereleasehook = oldhook;
}

struct contextowner
{
    int calls = 0;
};
static contextowner owner;
// The first parameter is the pointer given at registration and has no letter in the signature, so
// "si" describes only the two words from the script.
static void contextcmd(contextowner *o, const char *word, int *n)
{
    o->calls++;
    setresultint(*n + (int)strlen(word));
}
static int registeredcontext = registercontextcommand("contextcmd", contextcmd, "si", &owner);

TEST_F(executor, contextcommand)
{
    // The length of "abc" plus 4 makes 7. The call count proves that the command worked on the
    // registered owner, not on a copy.
    EXPECT_EQ(evalresult("contextcmd abc 4"), "7");
    EXPECT_EQ(owner.calls, 1);
    EXPECT_EQ(lookupident("contextcmd")->kind, identcontextcmd);
}

// runaway recursion (an alias calling itself, parentheses nested without end) stops with an error
// instead of overflowing the stack; the program goes on with the next statement
TEST_F(executor, runawayrecursionstops)
{
    scriptrun r = runcaptured("selfcall = [selfcall]; selfcall; result after");
    EXPECT_NE(r.output.find("script recursion too deep"), std::string::npos);
    // The error ends only the statement that recursed, so the next one still sets the result.
    EXPECT_EQ(r.result, "after");
    // This text recurses through the parser alone, with no alias call involved, so the depth limit
    // has to cover nested expressions as well.
    std::string nested = std::string(2000, '(') + "+ 1 2" + std::string(2000, ')');
    r = runcaptured(nested.c_str());
    EXPECT_NE(r.output.find("script recursion too deep"), std::string::npos);
    // A hundred nested calls are ordinary use and must pass. Coming after two stopped runs, this
    // also shows that the depth count went back down.
    EXPECT_EQ(evalresult("countdown = [if (> $arg1 0) [countdown (- $arg1 1)] [result done]]; countdown 100"), "done");
}
