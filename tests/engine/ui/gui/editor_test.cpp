/*
 * Works on editors directly, without the script commands, and checks lines, cursor and selection
 * after each edit. The cursor is column cx in line cy, and mx, my is the other end of the
 * selection, with mx at -1 when there is none. Keys go through editorkey, which gets a key code, a
 * character code and the line height, and returns false for a key the editor does not take. Tests
 * usually set the lines first and then the cursor, since the cursor must refer to the new text.
 */
#include "guitesting.h"

using editor = fakefontfixture;

TEST_F(editor, fetching_finds_by_name_and_only_focus_moves_it)
{
    texteditor *a = fetcheditor("a", 3, true), *b = fetcheditor("b", 3, false);
    ASSERT_EQ(editors.count, 2);
    EXPECT_EQ(editors[0], b) << "a new editor without focus goes to the front";
    EXPECT_EQ(focusededitor(), a);
    // An existing name wins over the other arguments: the mode stays 3 although 1 is passed, and
    // without the focus flag the order of the editors does not change.
    EXPECT_EQ(fetcheditor("b", 1, false, "ignored"), b);
    EXPECT_EQ(focusededitor(), a);
    EXPECT_EQ(b->mode, 3);
    EXPECT_EQ(fetcheditor("b", 3, true), b);
    EXPECT_EQ(focusededitor(), b);
}

TEST_F(editor, removing_a_selection)
{
    texteditor *e = fetcheditor("e", 3, true);
    setlines(e, { "abcdef", "ghi", "jkl", "mnop" });
    e->cx = 2;
    e->cy = 0;
    e->mx = 1;
    e->my = 3;
    // The selection runs from (2, 0) to (1, 3): the first line keeps "ab", the last keeps "nop",
    // and the two lines between them go. The two remainders are not joined, the cursor stays at
    // the start and the mark is reset.
    removeselection(*e);
    ASSERT_EQ(e->lines.count, 2);
    EXPECT_EQ(line(e, 0), "ab");
    EXPECT_EQ(line(e, 1), "nop");
    EXPECT_EQ(e->cx, 2);
    EXPECT_EQ(e->cy, 0);
    EXPECT_EQ(e->mx, -1);

    // a whole single line goes; the middle of a line keeps the line
    setlines(e, { "one", "two" });
    e->cx = 0;
    e->cy = 0;
    e->mx = 3;
    e->my = 0;
    removeselection(*e);
    ASSERT_EQ(e->lines.count, 1);
    EXPECT_EQ(line(e, 0), "two");
    // Columns 1 to 2 of "two" hold only the "w". The mark has to be set again because the previous
    // removal reset it.
    e->cx = 1;
    e->mx = 2;
    e->my = 0;
    removeselection(*e);
    EXPECT_EQ(line(e, 0), "to");
    // removing everything leaves one empty line
    e->cx = 0;
    e->mx = 2;
    removeselection(*e);
    ASSERT_EQ(e->lines.count, 1);
    EXPECT_EQ(line(e, 0), "");
}

TEST_F(editor, backspace_and_delete_join_lines)
{
    texteditor *e = fetcheditor("e", 3, true);
    setlines(e, { "ab", "cd" });
    e->cx = 0;
    e->cy = 1;
    EXPECT_TRUE(editorkey(*e, 8, 8, 20));
    ASSERT_EQ(e->lines.count, 1);
    EXPECT_EQ(line(e, 0), "abcd");
    // The cursor lands at the seam, which is the old length of "ab".
    EXPECT_EQ(e->cx, 2);
    e->cx = 4;
    EXPECT_TRUE(editorkey(*e, 127, 127, 20));
    EXPECT_EQ(line(e, 0), "abcd") << "Delete at the end of the last line does nothing";
    e->cx = 1;
    editorkey(*e, 127, 127, 20);
    EXPECT_EQ(line(e, 0), "acd");
    // with a selection starting at column 0, Backspace removes it and joins with the line above
    setlines(e, { "xy", "abc" });
    e->cy = 1;
    e->cx = 0;
    e->mx = 2;
    e->my = 1;
    editorkey(*e, 8, 8, 20);
    ASSERT_EQ(e->lines.count, 1);
    EXPECT_EQ(line(e, 0), "xyc");
}

TEST_F(editor, return_and_tab_break_and_type_without_a_line_limit)
{
    texteditor *e = fetcheditor("e", 3, true);
    setlines(e, { "abcd" });
    e->cx = 2;
    EXPECT_TRUE(editorkey(*e, 13, 13, 20));
    ASSERT_EQ(e->lines.count, 2);
    EXPECT_EQ(line(e, 0), "ab");
    EXPECT_EQ(line(e, 1), "cd");
    EXPECT_EQ(e->cy, 1);
    EXPECT_EQ(e->cx, 0);
    EXPECT_TRUE(editorkey(*e, 9, 9, 20));
    EXPECT_EQ(line(e, 1), "\tcd");
    // a one-line editor does not take them
    e->maxy = 1;
    EXPECT_FALSE(editorkey(*e, 13, 13, 20));
    EXPECT_FALSE(editorkey(*e, 9, 9, 20));
    // a typed newline at the last allowed line drops the rest of it
    setlines(e, { "abcd" });
    e->cx = 1;
    // Here the newline comes as the character of another key, so it is handled as typed text and
    // not refused like Return above. With maxy still 1 there is no room for a second line, and
    // "bcd" is lost.
    editorkey(*e, 'j', 10, 20);
    ASSERT_EQ(e->lines.count, 1);
    EXPECT_EQ(line(e, 0), "a");
}

TEST_F(editor, a_line_limit_stops_typing_at_its_column)
{
    texteditor *e = fetcheditor("e", 3, true);
    e->maxx = 12;
    for(int i = 0; i < 20; i++) editorkey(*e, 'a', 'a', 20);
    EXPECT_EQ(line(e, 0), "aaaaaaaaaaaa");
    EXPECT_EQ(e->cx, 12);
    e->cx = 3;
    // The limit is held against the cursor's column and not the line's length: at column 3 the
    // insertion goes through and the line grows to 13 characters, one more than maxx.
    editorkey(*e, 'b', 'b', 20);
    EXPECT_EQ(line(e, 0), "aaabaaaaaaaaa") << "inserting before the end still works";
    // a key without a character edits nothing
    EXPECT_FALSE(editorkey(*e, 282, 0, 20));
}

TEST_F(editor, page_keys_move_by_the_box_height)
{
    texteditor *e = fetcheditor("e", 3, true);
    // Emptied first so that the added lines are numbered 0 to 19, which the check of the End key
    // relies on.
    emptyeditor(*e);
    for(int i = 0; i < 20; i++) addeditorline(*e, "line");
    // A page is the box height divided by the line height: 100 / 20 moves 5 lines.
    e->pixelheight = 100;
    editorkey(*e, 281, 0, 20);
    EXPECT_EQ(e->cy, 5);
    editorkey(*e, 280, 0, 20);
    EXPECT_EQ(e->cy, 0);
    e->pixelheight = -1;
    editorkey(*e, 281, 0, 20);
    EXPECT_EQ(e->cy, 0) << "without a box the page keys do not move";
    editorkey(*e, 279, 0, 20);
    // Brings the cursor back into the text after End, so that it can be compared with the last
    // line, 19, and its length, 4.
    clampcursor(*e);
    EXPECT_EQ(e->cy, 19);
    EXPECT_EQ(e->cx, 4);
    editorkey(*e, 278, 0, 20);
    EXPECT_EQ(e->cy, 0);
    EXPECT_EQ(e->cx, 0);
}

TEST_F(editor, up_and_down_walk_wrapped_rows)
{
    texteditor *e = fetcheditor("e", 3, true);
    setlines(e, { "aa aa aa aa", "b" });
    e->wrap = true;
    e->pixelwidth = 55; // the words wrap onto rows of their own
    e->cx = 1;
    editorkey(*e, 274, 0, 20);
    EXPECT_EQ(e->cy, 0) << "Down moves a row inside the wrapped line";
    EXPECT_GT(e->cx, 2);
    int moved = e->cx;
    editorkey(*e, 273, 0, 20);
    EXPECT_EQ(e->cy, 0);
    EXPECT_LT(e->cx, moved);
    // The number of rows is left open; the bound of 4 makes a cursor that is stuck fail the check
    // below instead of looping forever.
    for(int i = 0; i < 4 && e->cy == 0; i++) editorkey(*e, 274, 0, 20);
    EXPECT_EQ(e->cy, 1);
}

TEST_F(editor, reading_keeps_limits_and_an_unterminated_last_line)
{
    // This editor is a local one that fetcheditor did not create, so the test empties it itself at
    // the end.
    texteditor e;
    char text[] = "abcdefgh\nxy\nlast";
    // strlen leaves out the terminator, so the stream ends directly after "last", without a
    // newline.
    FILE *f = fmemopen(text, strlen(text), "r");
    readeditorfile(e, f);
    fclose(f);
    ASSERT_EQ(e.lines.count, 3);
    EXPECT_STREQ(e.lines[2].text, "last");
    emptyeditor(e);
    // The part of a line beyond maxx is dropped and not carried into the next line, and reading
    // stops after maxy lines, so "last" is left out.
    e.maxx = 5;
    e.maxy = 2;
    f = fmemopen(text, strlen(text), "r");
    readeditorfile(e, f);
    fclose(f);
    ASSERT_EQ(e.lines.count, 2);
    EXPECT_STREQ(e.lines[0].text, "abcde");
    EXPECT_STREQ(e.lines[1].text, "xy");
    emptyeditor(e);
}
