// The built-in commands: control flow, arithmetic, comparison, lists and text.
#include "scripttesting.h"
#include "common/growarray.h"
#include "common/random.h"
#include <climits>

struct evalcase
{
    const char *text, *expect;
};

static void expectall(const evalcase *cases, size_t n)
{
    // The script text is added to a failure message, since all the cases share this one line.
    for(size_t i = 0; i < n; i++) EXPECT_EQ(evalresult(cases[i].text), cases[i].expect) << cases[i].text;
}
// The count comes from sizeof, so the argument must be a real array; a pointer would give a wrong
// length.
#define EXPECTALL(cases) expectall(cases, sizeof(cases) / sizeof(cases[0]))

// "if" tests its argument as text: numbers whose whole part is 0 are false, as 0.5 shows, but an
// empty text or a plain word is true. "&&" and "||" run their texts and test the outcome as a
// number, so an empty block or the word x counts as false there.
TEST(builtins, conditions)
{
    const evalcase cases[] = {
        { "if 0 [result t] [result e]", "e" },
        { "if 00 [result t] [result e]", "e" },
        { "if 0.5 [result t] [result e]", "e" },
        { "if 1 [result t] [result e]", "t" },
        { "if -1 [result t] [result e]", "t" },
        { "if \"\" [result t] [result e]", "t" },
        { "if word [result t] [result e]", "t" },
        { "if 0 [result t]", "<none>" },
        { "if 1 []", "<none>" },
        { "&& [result 1] [result 2]", "1" },
        { "&& [result 1] [result 0]", "0" },
        { "&& [] [result 1]", "0" },
        { "|| [result 0] [result 3]", "1" },
        { "|| [] []", "0" },
        { "|| [result 0] [result x]", "0" },
    };
    EXPECTALL(cases);
    // the second text runs only when it must
    evalresult("ran = 0; && [result 0] [ran = 1]");
    // Still "0" because the first text already decided the "&&"; the next pair checks the same for
    // "||" with a true first text.
    EXPECT_STREQ(aliasvalue("ran"), "0");
    evalresult("|| [result 7] [ran = 1]");
    EXPECT_STREQ(aliasvalue("ran"), "0");
    evalresult("&& [result 1] [ran = 1]");
    EXPECT_STREQ(aliasvalue("ran"), "1");
}

TEST(builtins, loops)
{
    evalresult("li = before; seq = []; loop li 3 [seq = (concat $seq $li)]");
    // The leading blank comes from joining the empty start value with 0: "" and "0" give " 0",
    // then " 0 1" and " 0 1 2". The loop name gets its earlier value back afterwards.
    EXPECT_STREQ(aliasvalue("seq"), " 0 1 2");
    EXPECT_STREQ(aliasvalue("li"), "before");
    // Zero rounds must not even create the loop alias.
    evalresult("loop neverloop 0 [x = 1]");
    EXPECT_FALSE(isidentdefined("neverloop"));
    evalresult("loop rangevar 3 [loopedvar = 1]"); // another kind: nothing
    EXPECT_FALSE(isidentdefined("loopedvar"));
    // the body redefining the loop alias, and a nested loop
    evalresult("out = []; loop lj 2 [loop lk 2 [out = (concat $out (concatword $lj $lk))]; lj = 9]");
    // The body sets lj to 9 at the end of each round, yet the second round still sees 1: the
    // counter is kept apart from the alias.
    EXPECT_STREQ(aliasvalue("out"), " 00 01 10 11");
    evalresult("wn = 0; while [< $wn 5] [wn = (+ $wn 1)]");
    EXPECT_STREQ(aliasvalue("wn"), "5");
    // A condition that leaves no result ends the loop before its first round.
    evalresult("wr = 0; while [] [wr = 1]");
    EXPECT_STREQ(aliasvalue("wr"), "0");
    EXPECT_EQ(evalresult("loop lq 2 [result x]"), "<none>");
}

// Results wrap at 32 bits, so 65536 * 65536 gives 0. Division cuts toward zero and the remainder
// takes the sign of the left operand: -7 by 2 gives -3 and -1. A zero divisor yields 0, and the
// smallest integer by -1 gives itself with remainder 0, a case that would trap on common
// processors if divided directly.
TEST(builtins, arithmetic)
{
    const evalcase cases[] = {
        { "+ 2 3", "5" },
        { "* 4 -3", "-12" },
        { "- 2 5", "-3" },
        { "+ 0x7fffffff 1", "-2147483648" },
        { "* 65536 65536", "0" },
        { "- -2147483648 1", "2147483647" },
        { "div 7 2", "3" },
        { "div -7 2", "-3" },
        { "mod 7 2", "1" },
        { "mod -7 2", "-1" },
        { "mod 7 -2", "1" },
        { "div 5 0", "0" },
        { "mod 5 0", "0" },
        { "div -2147483648 -1", "-2147483648" },
        { "mod -2147483648 -1", "0" },
        { "div -2147483648 0", "0" },
        { "mod -2147483648 0", "0" },
        { "div 6 -1", "-6" },
        { "= 3 3", "1" },
        { "= 3 4", "0" },
        { "!= 3 4", "1" },
        { "< 3 4", "1" },
        { "> 3 4", "0" },
        { "<= 4 4", "1" },
        { ">= 3 4", "0" },
        { "^ 6 3", "5" },
        { "! 0", "1" },
        { "! 5", "0" },
        { "! x", "1" },
        { "min 3 -4", "-4" },
        { "max 3 -4", "3" },
        { "+", "0" },
        { "= 0x10 16", "1" },
    };
    EXPECTALL(cases);
}

// A negative index picks the first word, one past the end gives an empty text, and a quoted empty
// word still counts toward the length.
TEST(builtins, lists)
{
    const evalcase cases[] = {
        { "at [a \"b c\" d] 1", "b c" },
        { "at [a \"b c\" d] 2", "d" },
        { "at [a b] -3", "a" },
        { "at [a b] 2", "" },
        { "at [] 0", "" },
        { "at [  x\ty\nz] 2", "z" },
        { "listlen [a \"b c\" d]", "3" },
        { "listlen []", "0" },
        { "listlen [  ]", "0" },
        { "listlen [\"\" x]", "2" },
    };
    EXPECTALL(cases);
    // The array holds separately allocated words, so deletearrays has to free them before the
    // array is filled again and once more at the end.
    growarray<char *> words;
    splitlistwords("one \"two three\"\tfour", words);
    ASSERT_EQ(words.count, 3);
    EXPECT_STREQ(words[1], "two three");
    words.deletearrays();
    splitlistwords("a \"b", words); // a quote without its end runs to the end
    ASSERT_EQ(words.count, 2);
    EXPECT_STREQ(words[1], "b");
    words.deletearrays();
}

// In "format", a percent sign takes one following digit from 1 up; a number without an argument
// adds nothing, and any other percent sign is dropped while the character after it stays.
// "strreplace" goes left to right and does not search its own output: aaa with aa to b gives ba.
// "strcmp" answers 1 for equal texts.
TEST(builtins, texts)
{
    const evalcase cases[] = {
        { "concat a b  c", "a b c" },
        { "concatword a b c", "abc" },
        { "concatword", "" },
        { "result", "" },
        { "format [%1-%2] x y", "x-y" },
        { "format [a%3b] x y", "ab" },
        { "format [100%%] x", "100%" },
        { "format [%x%] y", "x" },
        { "format [%0] z", "0" },
        { "format", "" },
        { "substr abcdef 2 3", "cde" },
        { "substr abcdef 2", "cdef" },
        { "substr abcdef 2 -1", "cdef" },
        { "substr abcdef 9 1", "" },
        { "substr abcdef -3 2", "ab" },
        { "substr abc 1 99", "bc" },
        { "strcmp a a", "1" },
        { "strcmp a b", "0" },
        { "strcmp \"\" \"\"", "1" },
        { "strstr hello ll", "2" },
        { "strstr hello x", "-1" },
        { "strstr hello \"\"", "0" },
        { "strreplace aXbXc X yy", "ayybyyc" },
        { "strreplace aaa aa b", "ba" },
        { "strreplace abc \"\" x", "abc" },
        { "strreplace abc b \"\"", "ac" },
        { "strreplace xx x xx", "xxxx" },
        { "getalias nosuchname", "" },
        { "getalias push", "" },
    };
    EXPECTALL(cases);
    evalresult("ga = [some text]");
    EXPECT_EQ(evalresult("getalias ga"), "some text");
}

TEST(builtins, random)
{
    // Limits of 1 and below leave only 0 to choose.
    EXPECT_EQ(evalresult("rnd 1"), "0");
    EXPECT_EQ(evalresult("rnd 0"), "0");
    EXPECT_EQ(evalresult("rnd -5"), "0");
    seedrandom(42);
    // Repeats the command's own steps, one draw cut to its low 24 bits and then the remainder, so
    // the same seed must give the same number.
    uint32_t expect = (nextrandom() & 0xFFFFFF) % 1000;
    seedrandom(42);
    EXPECT_EQ(evalresult("rnd 1000"), std::to_string(expect));
}

TEST(builtins, echoandpush)
{
    scriptrun r = runcaptured("echo hello  \"big world\"");
    EXPECT_EQ(r.output, "hello big world\n");
    EXPECT_EQ(r.result, "<none>");
    evalresult("pa = base; push pa top");
    EXPECT_STREQ(aliasvalue("pa"), "top");
    evalresult("pop pa");
    EXPECT_STREQ(aliasvalue("pa"), "base");
    // Popping a name that was never pushed must not create it, whereas the push below does define
    // an unknown name.
    evalresult("pop neverpushed");
    EXPECT_FALSE(isidentdefined("neverpushed"));
    evalresult("push newpushed v");
    EXPECT_STREQ(aliasvalue("newpushed"), "v");
    evalresult("push echo v"); // a command: nothing
    EXPECT_EQ(lookupident("echo")->kind, identcommand);
}
