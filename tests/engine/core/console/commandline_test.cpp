// The command line: editing keys, history, entering lines, inputcommand, and Tab completion.
#include <gtest/gtest.h>
#include "engine/core/commandline.h"
#include "engine/core/console.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include "engine/core/keys.h"
#include "engine/core/script.h"
#include "tests/engine/core/console/helpers.h"
#include "tests/support/testgame.h"
#include <string>

namespace
{

// Drives the command line through simulated key events and script commands, then checks the shared
// state they leave behind: commandbuf, cursorpos, history, historypos and commandlineopen. The
// helpers type and press feed commandlinekey, and the fixture gives its tests a cleared, open,
// empty line to start from. Commands registered during static initialisation give Tab completion
// some names to find and let an entered line leave a trace in ran, which shows what was run and in
// which order.
void nothing() {}
// identifiers with a prefix nobody else uses, registered out of byte order
int r1 = registercommand("qzcbeta", nothing, "");
int r2 = registercommand("qzcab", nothing, "");
int r3 = registercommand("qzcalpha", nothing, "");

// Collects the argument of each cltestrecord call followed by a semicolon, so "loop;loop;" means
// the command ran twice. SetUp empties it.
std::string ran;
void record(const char *text)
{
    ran += text;
    ran += ";";
}
int r4 = registercommand("cltestrecord", record, "s");

// Sends a press that carries the character both as key code and as text, then a release with text
// 0. The loop ends at the terminating zero, so an empty string sends nothing.
void type(const char *text)
{
    for(const char *p = text; *p; p++)
    {
        commandlinekey(*p, true, *p);
        commandlinekey(*p, false, 0);
    }
}
// The text argument is 0 for both events, so only the key code can have an effect and nothing is
// inserted.
void press(int code)
{
    commandlinekey(code, true, 0);
    commandlinekey(code, false, 0);
}

struct commandlinetest : ::testing::Test
{
    void SetUp() override
    {
        // Several tests count history entries from zero, so entries left by an earlier test have
        // to go before the line is opened.
        clearcommandline();
        opencommandline("");
        ran.clear();
        resettestgame();
    }
    void TearDown() override
    {
        opencommandline(nullptr);
        clearcommandline();
    }
};

TEST_F(commandlinetest, cursorediting)
{
    type("abc");
    press(keyleft);
    // The position counts from 0 and names the character the cursor stands on: one step left from
    // the end of "abc" is 2, on the c.
    EXPECT_EQ(cursorpos, 2);
    type("X");
    EXPECT_STREQ(commandbuf.text, "abXc");
    // The X goes in before the c and the cursor moves along with it, from 2 to 3, so it still
    // stands on the c.
    EXPECT_EQ(cursorpos, 3);
    press(keyright);
    // The end of the text is stored as -1, not as the length: stepping right from 3 in a text of
    // four characters gives -1, not 4.
    EXPECT_EQ(cursorpos, -1);
    press(keyhome);
    EXPECT_EQ(cursorpos, 0);
    press(keydelete);
    EXPECT_STREQ(commandbuf.text, "bXc");
    press(keybackspace); // at position 0: nothing
    EXPECT_STREQ(commandbuf.text, "bXc");
    press(keyright);
    press(keyright);
    // Two steps right from 0 put the cursor at 2, on the c. Backspace removes the X before it at
    // 1, and the cursor drops to 1.
    press(keybackspace);
    EXPECT_STREQ(commandbuf.text, "bc");
    EXPECT_EQ(cursorpos, 1);
    press(keydelete); // removes the last character: the cursor goes to the end
    EXPECT_STREQ(commandbuf.text, "b");
    EXPECT_EQ(cursorpos, -1);
    press(keyend);
    press(keybackspace);
    EXPECT_STREQ(commandbuf.text, "");
    press(keyleft); // an empty text stays at the end
    press(keyhome);
    EXPECT_EQ(cursorpos, -1);
}

TEST_F(commandlinetest, thetwohundredsixtiethcharacterisignoredandcontrolcodesneverenter)
{
    std::string text(259, 'k');
    type(text.c_str());
    // The text is already full with 259 characters, so the z is dropped. Index 258 is the last k
    // and must not have been overwritten.
    type("z");
    EXPECT_EQ(commandbuf.length(), 259);
    EXPECT_EQ(commandbuf[258], 'k');
    opencommandline("");
    // Only the press is sent, with code 27 as its text. The code must not enter the buffer, and
    // the line stays open because it is the release of Escape that closes it.
    commandlinekey(keyescape, true, 27);
    EXPECT_STREQ(commandbuf.text, "");
    EXPECT_TRUE(commandlineopen);
}

TEST_F(commandlinetest, returnrunscommandsandsendschatescapecloses)
{
    // The leading "/" makes the line a command. The text entered below has none and goes out as
    // chat.
    type("/cltestrecord one");
    press(keyreturn);
    EXPECT_FALSE(commandlineopen);
    EXPECT_EQ(ran, "one;");
    opencommandline("hello there");
    press(keykpenter);
    ASSERT_EQ(testgame.chats.count, 1);
    EXPECT_STREQ(testgame.chats[0], "hello there");
    opencommandline("dropped");
    press(keyescape);
    EXPECT_FALSE(commandlineopen);
    // The command and the chat line were both stored, while the line dropped with Escape was not.
    EXPECT_EQ(history.count, 2);
    // Return on an empty line only closes
    opencommandline("");
    press(keyreturn);
    EXPECT_FALSE(commandlineopen);
    EXPECT_EQ(history.count, 2);
}

TEST_F(commandlinetest, historykeepsonecopyofarepeatedlineandtheupdownkeysrestore)
{
    for(int i = 0; i < 2; i++)
    {
        opencommandline("/cltestrecord same");
        press(keyreturn);
    }
    EXPECT_EQ(history.count, 1);
    opencommandline("/cltestrecord other");
    press(keyreturn);
    EXPECT_EQ(history.count, 2);
    // After an entry the position equals the count, one past the newest line, so the first press
    // of Up lands on index 1, the newest.
    EXPECT_EQ(historypos, 2);
    opencommandline("");
    press(keyup);
    EXPECT_STREQ(commandbuf.text, "/cltestrecord other");
    press(keyup);
    EXPECT_STREQ(commandbuf.text, "/cltestrecord same");
    press(keyup); // at the oldest: stays
    EXPECT_STREQ(commandbuf.text, "/cltestrecord same");
    press(keydown);
    EXPECT_STREQ(commandbuf.text, "/cltestrecord other");
    ran.clear();
    // The argument counts back from the newest entry: 0 is the "other" line and 1 is the "same"
    // line.
    runscript("history 1");
    EXPECT_EQ(ran, "same;");
    // With two entries, 2 is one past the oldest and -1 is below the range. Both run nothing, so
    // ran stays as it was.
    runscript("history 2; history -1");
    EXPECT_EQ(ran, "same;");
}

TEST_F(commandlinetest, historycommandinsidetheentryitrunsdoesnothing)
{
    // entered, the line runs once and its history command runs it again, where it stops
    opencommandline("/cltestrecord loop; history 0");
    press(keyreturn);
    EXPECT_EQ(ran, "loop;loop;");
    // Started from a script, the entry runs once and its own history command stops there. That
    // adds a single "loop;", against two when the line was entered with Return.
    runscript("history 0");
    EXPECT_EQ(ran, "loop;loop;loop;");
}

TEST_F(commandlinetest, inputcommandsetsthealiasbeforerunningitsactionandtabdoesnothing)
{
    runscript("inputcommand [start] [cltestrecord $commandbuf] [name?]");
    EXPECT_TRUE(commandlineopen);
    fixedstring shown;
    int cursor;
    ASSERT_TRUE(commandlinetext(shown, cursor));
    // The drawn text is the prompt, a space and the buffer. The buffer itself holds only what was
    // typed or preset.
    EXPECT_STREQ(shown.text, "name? start");
    press(keytab);
    EXPECT_STREQ(commandbuf.text, "start");
    type("ed");
    press(keyreturn);
    // The action reads $commandbuf, so this result is only possible if the alias is set before the
    // action runs.
    EXPECT_EQ(ran, "started;");
    EXPECT_STREQ(aliasvalue("commandbuf"), "started");
    ASSERT_EQ(history.count, 1);
    EXPECT_STREQ(history[0]->prompt, "name?");
    // the same text under another action is a new entry
    runscript("inputcommand [started] [cltestrecord again]");
    press(keyreturn);
    EXPECT_EQ(history.count, 2);
    EXPECT_EQ(ran, "started;again;");
}

TEST_F(commandlinetest, tabcyclesidentifiernamesinbyteorderthenstartsover)
{
    opencommandline("/qzc");
    // After the last candidate one Tab leaves the text alone and the next starts over, which is
    // why "/qzcbeta" appears twice.
    const char *expected[] = { "/qzcab", "/qzcalpha", "/qzcbeta", "/qzcbeta", "/qzcab" };
    for(const char *e : expected)
    {
        press(keytab);
        EXPECT_STREQ(commandbuf.text, e);
    }
    // an edit starts a new completion from the smallest candidate
    opencommandline("/qzc");
    press(keytab);
    press(keytab);
    EXPECT_STREQ(commandbuf.text, "/qzcalpha");
    // Four backspaces cut "/qzcalpha" to "/qzca". Had the old completion carried on from its
    // place, the next Tab would give "/qzcbeta" instead.
    for(int i = 0; i < 4; i++) press(keybackspace);
    EXPECT_STREQ(commandbuf.text, "/qzca");
    press(keytab);
    EXPECT_STREQ(commandbuf.text, "/qzcab");
    // a missing "/" is added, and a newly opened line starts afresh
    opencommandline("qzcb");
    press(keytab);
    EXPECT_STREQ(commandbuf.text, "/qzcbeta");
}

TEST_F(commandlinetest, listcompletionscompletetheargument)
{
    runscript("listcomplete qzcab [red green blue gray]");
    opencommandline("/qzcab g");
    press(keytab);
    // Candidates come in byte order, not in the order of the list: "gray" sorts before "green",
    // and "red" and "blue" do not match the g.
    EXPECT_STREQ(commandbuf.text, "/qzcab gray");
    press(keytab);
    EXPECT_STREQ(commandbuf.text, "/qzcab green");
    press(keytab);
    EXPECT_STREQ(commandbuf.text, "/qzcab green");
    // an empty list text removes the completion: names complete again
    runscript("listcomplete qzcab []");
    opencommandline("/qzcab g");
    press(keytab);
    // With the list gone Tab looks for identifier names again, and none starts with "qzcab g", so
    // the text stays.
    EXPECT_STREQ(commandbuf.text, "/qzcab g");
}

TEST_F(commandlinetest, filecompletionreadsitsfolderonce)
{
    std::string folder = makescratchfolder("complete");
    writefile(folder + "/first.cfg", "");
    writefile(folder + "/second.cfg", "");
    writefile(folder + "/other.txt", "");
    std::string cmd = "complete qzcalpha [" + folder + "/] cfg";
    runscript(cmd.c_str());
    opencommandline("/qzcalpha ");
    press(keytab);
    // The extension is left off the completed name, and other.txt is not a candidate.
    EXPECT_STREQ(commandbuf.text, "/qzcalpha first");
    // This file would sort before "first" if the folder were read again. The cycle below goes to
    // "second", stays there for one Tab and wraps to "first", so the list from the first Tab is
    // still in use.
    writefile(folder + "/aaa.cfg", "");
    press(keytab);
    EXPECT_STREQ(commandbuf.text, "/qzcalpha second");
    press(keytab);
    press(keytab);
    EXPECT_STREQ(commandbuf.text, "/qzcalpha first");
    // the two commands with the same folder and extension share one list
    cmd = "complete qzcbeta [" + folder + "] cfg";
    runscript(cmd.c_str());
    // Compares the pointers, so both commands must hold the same list object. The folder was given
    // with a trailing slash the first time and without one here.
    EXPECT_EQ(*commandcompletions.find("qzcbeta"), *commandcompletions.find("qzcalpha"));
}

TEST_F(commandlinetest, completeisrefusedwhileoverriding)
{
    overridemode = true;
    runscript("listcomplete qzcab [a b]");
    // Lowered before the checks, so that the global does not stay raised for later tests.
    overridemode = false;
    EXPECT_EQ(lastline(), "cannot override complete qzcab");
    EXPECT_EQ(commandcompletions.find("qzcab"), nullptr);
}

TEST_F(commandlinetest, saycommandjoinsitsargumentsandpastewithoutdisplaydoesnothing)
{
    runscript("saycommand hello  there world");
    EXPECT_TRUE(commandlineopen);
    // The two spaces in the script collapse: the arguments are split first and then joined with
    // one space each.
    EXPECT_STREQ(commandbuf.text, "hello there world");
    runscript("saycommand");
    EXPECT_STREQ(commandbuf.text, "");
}

} // namespace
