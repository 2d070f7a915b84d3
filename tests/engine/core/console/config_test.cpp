// The saved configuration: written, run back and compared value by value, including texts that a
// plain bracket would cut short; texts with no form that reads back are left out with a warning.
#include <gtest/gtest.h>
#include "engine/core/commandline.h"
#include "engine/core/config.h"
#include "engine/core/console.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include "engine/core/keys.h"
#include "engine/core/script.h"
#include "tests/engine/core/console/helpers.h"
#include <climits>
#include <cstring>
#include <string>

namespace
{

// Checks the saved configuration by writing it with writecfgto or the writecfg command, then
// searching the text or running the file back with runscriptfile. The values under test are
// registered variables, aliases, key bindings and completion lists. Many of the texts contain the
// command cfgtestpwn: if such a text escapes its brackets or quotes while the file runs, the
// command executes and pwned rises above zero. The last test skips the file and checks directly
// which written form is chosen for a text.
int cfgint = registerintvar("cfgtestint", -100, 5, 100, &cfgint, nullptr, identpersist);
float cfgfloat = registerfloatvar("cfgtestfloat", 1.0f, &cfgfloat, nullptr, identpersist);
// Registered with flags 0 instead of identpersist, so its name must not turn up in the written
// file.
int cfgtransient = registerintvar("cfgtesttransient", 0, 0, 100, &cfgtransient, nullptr, 0);
char *cfgstrings[8];
const char *const stringnames[8] = { "cfgtests0", "cfgtests1", "cfgtests2", "cfgtests3",
                                     "cfgtests4", "cfgtests5", "cfgtests6", "cfgtests7" };
// The lambda exists to run a loop during static initialisation, and the bool only gives it a place
// to run. The names it reads are constant data, so they are ready by then.
bool registeredstrings = []
{
    for(int i = 0; i < 8; i++) cfgstrings[i] = registerstringvar(stringnames[i], "", &cfgstrings[i], nullptr, identpersist);
    return true;
}();

int pwned = 0;
void pwn() { pwned++; }
int registeredpwn = registercommand("cfgtestpwn", pwn, "");

// texts that must come back exactly: plain, brackets, quotes, semicolons, at signs, comments, line ends
const char *const roundtriptexts[] = {
    "plain text",
    "semi; colons; cfgtestpwn",
    "closes] early; cfgtestpwn; [",
    "nested [inner [deep]] text",
    "quote \" twice \" here",
    "quoted \"]\" bracket",
    "at @sign here",
    "in [nested @@twice @once] block",
    "slash // not a comment",
    "two\nlines",
    "[balanced]",
    "",
};

std::string configpath;

struct configtest : ::testing::Test
{
    void SetUp() override
    {
        configpath = makescratchfolder("config") + "/config.cfg";
        clearbindings();
        clearcommandline();
        // Clearing the bindings also forgets the keys, so they are named again after it. Without
        // that, findkeybinding and the bind lines of a saved file would have no A, B or C to refer
        // to.
        runscript("keymap 97 A; keymap 98 B; keymap 99 C");
        pwned = 0;
    }
    void TearDown() override
    {
        clearbindings();
        clearcommandline();
        // Some tests lower aliaspersist or raise overridemode. Both are globals that decide
        // whether later definitions are saved, so they are put back even when a test stops early.
        aliaspersist = true;
        overridemode = false;
    }

    // write, then undo every value and run the file back
    std::string roundtrip()
    {
        // Only writes the file and returns its text. A caller that wants the values read back has
        // to overwrite them and run the file itself. The check is EXPECT because gtest's ASSERT
        // macros need a function that returns void.
        EXPECT_TRUE(writecfgto(configpath.c_str(), "defaults.cfg", "autoexec.cfg"));
        std::string written = readfile(configpath);
        return written;
    }
};

TEST_F(configtest, headerandsectionsareexact)
{
    std::string written = roundtrip();
    const char *header =
        "// automatically written on exit, DO NOT MODIFY\n// delete this file to have defaults.cfg overwrite these settings\n"
        "// modify settings in game, or put settings in autoexec.cfg to override anything\n\n";
    EXPECT_EQ(written.compare(0, strlen(header), header), 0);
    EXPECT_NE(written.find("// test player lines\n"), std::string::npos);
    // The line end at the front of the search text ties the name to the start of a line, so a
    // match inside another name or text does not count.
    EXPECT_NE(written.find("\ncfgtestfloat 1.000000\n"), std::string::npos);
    EXPECT_NE(written.find("\nmaxcon 200\n"), std::string::npos);
    EXPECT_EQ(written.find("cfgtesttransient"), std::string::npos);
}

TEST_F(configtest, everyvaluereadsbackunchanged)
{
    const int count = sizeof(roundtriptexts) / sizeof(roundtriptexts[0]);
    static_assert(sizeof(roundtriptexts) / sizeof(roundtriptexts[0]) >= 8, "one text per string variable at least");
    cfgint = -42;
    cfgfloat = 2.5f;
    // The eight variables take entries 0 to 7 of the texts, while the aliases below take all of
    // them.
    for(int i = 0; i < 8; i++) assignstringvar(stringnames[i], roundtriptexts[i], false);
    aliaspersist = true;
    for(int i = 0; i < count; i++)
    {
        std::string name = "cfgtestalias" + std::to_string(i);
        definealias(name.c_str(), duplicatetext(roundtriptexts[i]));
    }
    const char *keys[3] = { "A", "B", "C" };
    for(int i = 0; i < 3; i++)
    {
        keybinding *k = findkeybinding(keys[i]);
        for(int m = 0; m < bindmodecount; m++)
        {
            // The slot owns its text, so the old action is freed and a fresh heap copy takes its
            // place; a literal stored here would later be passed to delete[]. Writing the slot
            // directly also keeps the text from going through the script parser on its way in.
            delete[] k->actions[m];
            // Starts at entry 1 and takes consecutive texts per key: key B (i = 1) in mode 2 gets
            // entry 1 * 3 + 2 + 1 = 6, the one with the at sign.
            k->actions[m] = duplicatetext(roundtriptexts[i * 3 + m + 1]);
        }
    }
    // The "]" in the middle would end a plain block right after cfgtestpwn, so this source has to
    // be written in another form.
    addcompletion("cfgtestcomplete1", completelist, "x; cfgtestpwn] [y", nullptr);
    addcompletion("cfgtestcomplete2", completefiles, "some folder", "ogz");
    // A null extension has to come back as null, not as an empty text, which is checked at the
    // end.
    addcompletion("cfgtestcomplete3", completefiles, "data", nullptr);

    roundtrip();

    // forget everything, then run the file as the next start does
    cfgint = 0;
    cfgfloat = 0;
    // "lost" is not among the test texts, so a value the file fails to restore shows up as a
    // mismatch.
    for(int i = 0; i < 8; i++) assignstringvar(stringnames[i], "lost", false);
    for(int i = 0; i < count; i++)
    {
        std::string name = "cfgtestalias" + std::to_string(i);
        definealias(name.c_str(), duplicatetext("lost"));
    }
    clearbindings();
    clearcommandline();
    // The file contains bind lines but the keys were just cleared, so they must be named before it
    // runs.
    runscript("keymap 97 A; keymap 98 B; keymap 99 C");
    ASSERT_TRUE(runscriptfile(configpath.c_str()));

    // Still zero only if no saved text broke out of its form and ran as a command.
    EXPECT_EQ(pwned, 0);
    EXPECT_EQ(cfgint, -42);
    EXPECT_FLOAT_EQ(cfgfloat, 2.5f);
    for(int i = 0; i < 8; i++) EXPECT_STREQ(cfgstrings[i], roundtriptexts[i]) << stringnames[i];
    for(int i = 0; i < count; i++)
    {
        std::string name = "cfgtestalias" + std::to_string(i);
        // an empty alias is never written, so it keeps what it had
        EXPECT_STREQ(aliasvalue(name.c_str()), roundtriptexts[i][0] ? roundtriptexts[i] : "lost") << name;
    }
    for(int i = 0; i < 3; i++)
    {
        keybinding *k = findkeybinding(keys[i]);
        for(int m = 0; m < bindmodecount; m++) EXPECT_STREQ(k->actions[m], roundtriptexts[i * 3 + m + 1]) << keys[i] << m;
    }
    completionlist **l1 = commandcompletions.find("cfgtestcomplete1");
    // The lookup returns a pointer to the stored pointer, or null when there is no entry. Both are
    // checked before the list is read.
    ASSERT_TRUE(l1 && *l1);
    EXPECT_STREQ((*l1)->source, "x; cfgtestpwn] [y");
    completionlist **l2 = commandcompletions.find("cfgtestcomplete2");
    ASSERT_TRUE(l2 && *l2);
    EXPECT_STREQ((*l2)->source, "some folder");
    EXPECT_STREQ((*l2)->extension, "ogz");
    completionlist **l3 = commandcompletions.find("cfgtestcomplete3");
    ASSERT_TRUE(l3 && *l3);
    EXPECT_EQ((*l3)->extension, nullptr);
    // Empties the variables so that these texts do not end up in the files written by later tests.
    for(int i = 0; i < 8; i++) assignstringvar(stringnames[i], "", false);
}

TEST_F(configtest, atextwithnoformisleftoutwithawarning)
{
    // a quote, a line end and an unbalanced bracket: neither form reads back
    const char *hostile = "x\"\n]; cfgtestpwn; [";
    assignstringvar("cfgtests0", hostile, false);
    aliaspersist = true;
    definealias("cfgtesthostile", duplicatetext(hostile));
    // An ordinary binding saved beside the refused ones, to show that one refusal does not stop
    // the rest from being written.
    runscript("bind A [cfgtestpwn]");
    keybinding *k = findkeybinding("B");
    delete[] k->actions[0];
    k->actions[0] = duplicatetext(hostile);
    roundtrip();
    EXPECT_TRUE(recentlinecontains("not saving variable cfgtests0"));
    EXPECT_TRUE(recentlinecontains("not saving alias cfgtesthostile"));
    EXPECT_TRUE(recentlinecontains("not saving bind of key \"B\""));
    // Emptied before the file runs, so the action found on A afterwards can only come from the
    // file.
    runscript("bind A []");
    ASSERT_TRUE(runscriptfile(configpath.c_str()));
    // Holds although the action of A is cfgtestpwn itself: running the bind line stores the action
    // and does not execute it.
    EXPECT_EQ(pwned, 0);
    EXPECT_STREQ(findkeybinding("A")->actions[0], "cfgtestpwn");
    assignstringvar("cfgtests0", "", false);
}

TEST_F(configtest, aliasesdefinedwhileoverridingnextmapandemptyonesarenotwritten)
{
    aliaspersist = true;
    definealias("cfgtestkept", duplicatetext("kept"));
    // Defined while aliaspersist is raised, just like the alias above, so only its name can be the
    // reason it is left out.
    definealias("cfgtestnextmap_x", duplicatetext("never"));
    definealias("cfgtestempty", duplicatetext(""));
    // Raised for this one definition. The alias is left out although aliaspersist is also true at
    // that moment.
    overridemode = true;
    definealias("cfgtestmapalias", duplicatetext("map"));
    overridemode = false;
    aliaspersist = false;
    definealias("cfgtestnotpersistent", duplicatetext("no"));
    std::string written = roundtrip();
    EXPECT_NE(written.find("\"cfgtestkept\" = [kept]\n"), std::string::npos);
    EXPECT_EQ(written.find("cfgtestnextmap_x"), std::string::npos);
    EXPECT_EQ(written.find("cfgtestempty"), std::string::npos);
    EXPECT_EQ(written.find("cfgtestmapalias"), std::string::npos);
    EXPECT_EQ(written.find("cfgtestnotpersistent"), std::string::npos);
    // redefined later from the console with aliaspersist raised: written
    aliaspersist = true;
    definealias("cfgtestmapalias", duplicatetext("console"));
    written = roundtrip();
    EXPECT_NE(written.find("\"cfgtestmapalias\" = [console]\n"), std::string::npos);
}

TEST_F(configtest, bindingsandcompletionsusethesavedlineforms)
{
    runscript("bind A [echo hi]; specbind A [watch]; editbind C [edit]");
    addcompletion("cfgtestmap", completefiles, "packages/base/", "ogz");
    addcompletion("cfgtestlist", completelist, "one two", nullptr);
    std::string written = roundtrip();
    // One search text spans three lines, which fixes their order by kind and shows that unset
    // actions, such as those of key B, write no line in between.
    EXPECT_NE(written.find("bind \"A\" [echo hi]\nspecbind \"A\" [watch]\neditbind \"C\" [edit]\n"), std::string::npos);
    // The folder was added as "packages/base/" and is written without its trailing slash.
    EXPECT_NE(written.find("complete \"cfgtestmap\" \"packages/base\" \"ogz\"\n"), std::string::npos);
    EXPECT_NE(written.find("listcomplete \"cfgtestlist\" [one two]\n"), std::string::npos);
}

TEST_F(configtest, writecfgwritestheactivegamesfile)
{
    ASSERT_NE(activegameclient, nullptr);
    // A file left by an earlier run could satisfy the checks below even if writecfg wrote nothing.
    remove("testgame_config.cfg");
    runscript("writecfg");
    std::string written = readfile("testgame_config.cfg");
    // The first header line has 47 characters and a line end, so the second begins at offset 48.
    EXPECT_EQ(written.find("// delete this file to have testgame_defaults.cfg overwrite these settings\n"), 48u);
    EXPECT_NE(written.find("put settings in testgame_autoexec.cfg to override"), std::string::npos);
    remove("testgame_config.cfg");
}

TEST_F(configtest, akeynamedequalsisnotwritten)
{
    // A second word "=" marks an alias definition, as in the saved line "cfgtestkept" = [kept]. A
    // line starting with bind "=" would therefore define an alias named bind instead of binding
    // the key.
    runscript("keymap 61 =");
    keybinding *k = findkeybinding("=");
    ASSERT_NE(k, nullptr);
    delete[] k->actions[0];
    k->actions[0] = duplicatetext("cfgtestpwn");
    std::string written = roundtrip();
    EXPECT_EQ(written.find("bind \"=\""), std::string::npos);
    EXPECT_TRUE(recentlinecontains("not saving bind of key \"=\""));
}

// A text is written as a block when it reads back from inside brackets, as a quoted text when only
// that form works, and not at all when neither does. "simple" would survive both and gets the
// block, so the block is preferred. "a]b" ends a block early but has no quote or line end, so
// quotes can hold it.
TEST(savedform, blockreadsbackfollowstheblockrules)
{
    struct
    {
        const char *text;
        savedform form;
    } cases[] = {
        { "simple", savedblock },   { "a]b", savedquoted },        // the block would end early
        { "a[b", savedquoted },                                    // never closed
        { "x @y", savedquoted },                                   // substituted when read
        { "[x @y]", savedblock },                                  // one level deeper: kept for the inner block
        { "[x @@y]", savedquoted }, { "a // b", savedquoted },     // the comment would be dropped
        { "\"// [\"", savedblock },                                // inside quotes nothing counts
        { "cr\rhere", savednone },                                 // a carriage return is dropped by both readers
        { "q\"]\nx", savedblock },                                 // the quoted part ends at the line end, the bracket inside it
        { "x\"\n]", savednone },    { "odd \" quote", savednone }, // the quote would swallow the closing bracket
        { "q\"\nx", savedblock },                                  // a quote that ends at the line end
        { "", savedblock },
    };
    // Prints the text of a failing case, since the loop would otherwise not tell which one it was.
    for(auto &c : cases) EXPECT_EQ(savedtextform(c.text), c.form) << c.text;
    // a variable's value "=" would turn its line into an alias definition
    EXPECT_EQ(savedtextform("="), savedblock);
    // Only the exact text "=" is refused for a value; "==" is an ordinary word and keeps its
    // block.
    EXPECT_EQ(savedvalueform("="), savednone);
    EXPECT_EQ(savedvalueform("=="), savedblock);
}

} // namespace
