/*
 * Runs the text editor's script commands through the interpreter and compares the results with the
 * editor objects, the console and files on disk. Each test has a scratch directory as its home
 * folder, where textload and textsave work, and the fake font active; both are put back
 * afterwards. The commands act on the focused editor, so a test calls textfocus before it loads,
 * edits or pastes.
 */
#include <cstring>
#include "guitesting.h"
#include "tests/support/scratchfolder.h"
#include "common/files.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/ui/textcommands.h"
#include <sys/stat.h>

namespace
{
struct commands : fakefontfixture
{
    scratchfolder home;
    fixedstring savedhome;
    void SetUp() override
    {
        fakefontfixture::SetUp();
        // The copy has to be taken before usehomefolder replaces the global, or TearDown would
        // restore the scratch path.
        savedhome = homefolder;
        usehomefolder(home.path.c_str());
    }
    void TearDown() override
    {
        homefolder = savedhome;
        fakefontfixture::TearDown();
    }
    // The caller owns the array that evalscript returns, so it is freed here after copying. A null
    // result becomes "", which makes "no result" and "empty result" look the same to the tests.
    static std::string eval(const char *script)
    {
        char *r = evalscript(script);
        std::string s = r ? r : "";
        delete[] r;
        return s;
    }
    // Reads index 0 as the newest console line, so it must be called right after the command under
    // test. With no lines it yields false.
    static bool lastlineis(const char *prefix)
    {
        return consolelines.count && !strncmp(consolelines[0].text, prefix, strlen(prefix));
    }
};
} // namespace

TEST_F(commands, load_show_and_save_a_file)
{
    ASSERT_TRUE(home.write("in.txt", "alpha\nbeta\ngamma"));
    eval("textfocus notes");
    EXPECT_EQ(eval("textfocus \"\""), "notes");
    eval("textload in.txt");
    EXPECT_EQ(eval("textshow"), "alpha\nbeta\ngamma");
    EXPECT_EQ(eval("textload \"\""), "in.txt");
    eval("textsave out.txt");
    char *saved = readwholefile("out.txt");
    ASSERT_NE(saved, nullptr);
    // The saved file ends in a newline although the loaded text had none, and textshow showed none
    // either.
    EXPECT_STREQ(saved, "alpha\nbeta\ngamma\n");
    delete[] saved;
}

TEST_F(commands, paths_that_leave_the_folders_are_refused)
{
    eval("textfocus notes; textclear");
    for(const char *bad : { "../x", "/abs/x", "c:x", "a/../../x" })
    {
        std::string s = std::string("textsave \"") + bad + "\"";
        eval(s.c_str());
        EXPECT_TRUE(lastlineis("textsave: refusing")) << bad;
        s = std::string("textload \"") + bad + "\"";
        eval(s.c_str());
        EXPECT_TRUE(lastlineis("textload: refusing")) << bad;
    }
    EXPECT_EQ(eval("textload \"\""), "") << "a refused name is not kept";
    struct stat st;
    // The name "../x" would land beside the scratch folder, so a failing stat shows that nothing
    // was written there.
    EXPECT_NE(stat((home / "../x").c_str(), &st), 0);
    eval("textload missing.txt");
    EXPECT_TRUE(lastlineis("textload: cannot read"));
    EXPECT_EQ(eval("textshow"), "");
    EXPECT_EQ(eval("textload \"\""), "missing.txt");
}

TEST_F(commands, prev_mark_select_and_list)
{
    eval("textfocus X; textfocus Y; textfocus Z");
    ASSERT_EQ(editors.count, 3);
    eval("textprev");
    // The focused editor is the last in the list. From X, Y, Z, textprev moves Z to the front,
    // which leaves Y last and therefore focused.
    EXPECT_EQ(eval("textlist"), "Z, X, Y");
    EXPECT_EQ(eval("textfocus \"\""), "Y");
    eval("textclear");
    addeditorline(*focusededitor(), "text");
    // With argument 0 textmark only reports: 2 means no selection, 1 means there is one. Passing 2
    // below drops the selection.
    EXPECT_EQ(eval("textmark 0"), "2");
    eval("textselectall");
    EXPECT_EQ(eval("textmark 0"), "1");
    eval("textmark 2");
    EXPECT_EQ(eval("textmark 0"), "2");
    EXPECT_EQ(eval("textmode 0"), "3");
    eval("textmode 2");
    EXPECT_EQ(eval("textmode 0"), "2");

    cleareditors();
    EXPECT_EQ(eval("textlist"), "");
    EXPECT_EQ(eval("textshow"), "") << "no editor: silence";
    std::string name(40, 'n');
    for(int i = 0; i < 10; i++)
    {
        name[0] = 'a' + i;
        fetcheditor(name.c_str(), 3, true);
    }
    // Ten names of 40 characters with nine ", " between them would make 418 characters, so this
    // pins the length at which the list is cut.
    EXPECT_EQ(eval("textlist").size(), 259u);
}

TEST_F(commands, copy_paste_current_line_and_exec)
{
    eval("textfocus src");
    texteditor *src = focusededitor();
    setlines(src, { "abcdef", "ghijkl" });
    // Cursor (3, 0) and mark (2, 1) select "def" and "gh".
    src->cx = 3;
    src->cy = 0;
    src->mx = 2;
    src->my = 1;
    eval("textcopy");
    eval("textfocus dst");
    texteditor *dst = focusededitor();
    setlines(dst, { "12", "34" });
    dst->cx = 1;
    dst->cy = 0;
    eval("textpaste");
    // A paste of several lines adds its first line at the end of the cursor's line, even though cx
    // is 1, and inserts the next one below it.
    ASSERT_EQ(dst->lines.count, 3);
    EXPECT_EQ(line(dst, 0), "12def");
    EXPECT_EQ(line(dst, 1), "gh");
    EXPECT_EQ(line(dst, 2), "34");
    // one line pasted into a length-limited field is cut to fit
    setlines(pastebuffer(), { "abcdefghijklmnopqrst" });
    setlines(dst, { "wxyz" });
    // Four of the 12 columns are taken, so 8 of the 20 pasted characters fit.
    dst->maxx = 12;
    dst->cx = 4;
    eval("textpaste");
    EXPECT_EQ(line(dst, 0), "wxyzabcdefgh");
    EXPECT_EQ(eval("textcurrentline"), "wxyzabcdefgh");

    // from the middle of one line to the middle of the next: the tail and the head run as two statements
    setlines(dst, { "junk; alias ran1 [x]", "alias ran3 [z] junk", "alias ran2 [y]" });
    dst->maxx = -1;
    // Column 6 is just behind "junk; " and column 14 of the next line just behind "alias ran3
    // [z]", so both ends of the selection cut the junk away.
    dst->cx = 6;
    dst->cy = 0;
    dst->mx = 14;
    dst->my = 1;
    eval("textexec 1");
    EXPECT_TRUE(isidentdefined("ran1"));
    EXPECT_FALSE(isidentdefined("ran2")) << "only the selection runs";
    EXPECT_TRUE(isidentdefined("ran3"));
    // With 0 the selection no longer limits what runs, so the third line now defines ran2.
    eval("textexec 0");
    EXPECT_TRUE(isidentdefined("ran2"));
}
