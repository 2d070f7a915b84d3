/*
 * Checks text measuring, wrapping, cursor placement and hit testing against a font with simple
 * widths, so that expected positions can be worked out by hand. walktextlayout() reports each
 * glyph through a callback, which lets the wrapping tests see where single glyphs land; the other
 * tests go through measuretext(), textcursorpos() and textindexat(). Rows are 16 apart and a wrap
 * width of -1 means no wrapping.
 */
#include <gtest/gtest.h>
#include <string>
#include "engine/ui/textlayout.h"

namespace
{
// every glyph 10 wide except 'W' (30) and 'i' (4); a space advances 8; lines are 16 high
struct testfont
{
    bitmapfont font;
    testfont()
    {
        font.defaultwidth = 8;
        font.defaultheight = 16;
        // Glyphs run from '!' (33) to '~' (126), so the entry for c is at c - 33. The layout adds
        // a gap of 1 after a glyph: 'a' moves the pen by 11, 'W' by 31.
        for(int c = 33; c < 127; c++)
        {
            fontglyph g = { 0, 0, (short)(c == 'W' ? 30 : (c == 'i' ? 4 : 10)), 16 };
            font.glyphs.append(g);
        }
    }
};

struct placed
{
    int index, x, y;
};
bool collect(void *data, layoutevent e, int index, int, int x, int y)
{
    if(e == layoutglyph) ((std::vector<placed> *)data)->push_back({ index, x, y });
    // Returning false lets the walk go on to the next event.
    return false;
}
std::vector<placed> layout(const bitmapfont &f, const char *text, int wrap)
{
    std::vector<placed> out;
    walktextlayout(f, text, wrap, collect, &out);
    return out;
}
} // namespace

TEST(textlayout, measures)
{
    testfont t;
    struct
    {
        const char *text;
        // "a b" is 11 + 8 + 11 = 30. In "a\tb" the tab jumps from 11 to the stop at 32, and b ends
        // at 43. A trailing newline opens another row, hence 48 for "ab\ncd\n". A lone \f at the
        // end of the text takes no room.
        int wrap, w, h;
    } cases[] = {
        { "", -1, 0, 16 },         { "ab", -1, 22, 16 },
        { "a b", -1, 30, 16 },     { "\t", -1, 32, 16 },
        { "a\tb", -1, 43, 16 },    { "ab\ncd\n", -1, 22, 48 },
        { "\f3ab\f", -1, 22, 16 }, { "a\x01\x7f\xc3\xa9", -1, 11, 16 }, // control and high characters take no room
        { "ab ab", 30, 30, 32 }, // the second word moves on; the width counts the space before the break
    };
    for(auto &c : cases)
    {
        int w = -1, h = -1;
        measuretext(t.font, c.text, w, h, c.wrap);
        EXPECT_EQ(w, c.w) << "\"" << c.text << "\" wrapped at " << c.wrap;
        EXPECT_EQ(h, c.h) << "\"" << c.text << "\" wrapped at " << c.wrap;
    }
}

TEST(textlayout, tab_stops)
{
    testfont t;
    int x, y;
    textcursorpos(t.font, "\tx", 1, x, y);
    EXPECT_EQ(x, 32);
    textcursorpos(t.font, "\t\tx", 2, x, y);
    EXPECT_EQ(x, 64);
    textcursorpos(t.font, "aaa\tx", 4, x, y);
    EXPECT_EQ(x, 64) << "33 moves to the next stop after it";
}

TEST(textlayout, long_runs_break_at_chunk_boundaries)
{
    testfont t;
    std::string run(30, 'a');
    // 30 glyphs of 10 (11 with the gap) on a line 200 wide: the first chunk holds 18 characters
    std::string text = "x " + run;
    auto p = layout(t.font, text.c_str(), 200);
    // p[0] is the x and p[1] to p[18] are the first chunk: 18 * 11 = 198 fits in 200, but not
    // after the 19 that "x " takes. The other 12 glyphs need 132 more and go to a third row.
    ASSERT_EQ(p.size(), 31u);
    EXPECT_EQ(p[1].y, 16) << "the run's first chunk (18 characters) did not fit after the x";
    EXPECT_EQ(p[18].y, 16);
    EXPECT_EQ(p[19].y, 32) << "the run breaks after its first 18 characters";
    EXPECT_EQ(p[19].x, 0);

    auto fits = layout(t.font, "x aaaa", 200);
    for(auto &g : fits) EXPECT_EQ(g.y, 0) << "a run that fits is not broken";
}

TEST(textlayout, first_chunk_and_spaces_never_break)
{
    testfont t;
    auto p = layout(t.font, "WWWW", 50);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].y, 0) << "the first chunk stays even when wider than the wrap width";
    // Two W's need 31 + 31 = 62, more than the 50 available.
    EXPECT_EQ(p[1].y, 16) << "a lone glyph wider than the rest of the line starts its own chunk";
    int w, h;
    measuretext(t.font, "a          ", w, h, 30);
    EXPECT_EQ(h, 16) << "spaces run past the wrap width without a new line";
    EXPECT_EQ(w, 11 + 80);
    auto q = layout(t.font, "aa aa", 30);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[2].y, 16);
    EXPECT_EQ(q[2].x, 0);
}

TEST(textlayout, colour_codes_inside_a_chunk_do_not_move_the_pen)
{
    testfont t;
    auto p = layout(t.font, "a\f3b\fsc\frd", 1000);
    ASSERT_EQ(p.size(), 4u);
    // The codes \f3, \fs and \fr take two characters each and give no glyph event, so the four
    // letters stay 11 apart.
    for(int i = 0; i < 4; i++) EXPECT_EQ(p[i].x, 11 * i);
}

TEST(textlayout, cursor_positions)
{
    testfont t;
    struct
    {
        const char *text;
        // Index 99 is past the end and gives the position after the last glyph, 3 * 11 = 33.
        int index, wrap, x, y;
    } cases[] = {
        { "", 0, -1, 0, 0 },         { "abc", 0, -1, 0, 0 },    { "abc", 2, -1, 22, 0 }, { "abc", 99, -1, 33, 0 },
        { "ab\ncd", 4, -1, 11, 16 }, { "ab ab", 3, 30, 0, 16 }, // the chunk that moved counts after its line break
    };
    for(auto &c : cases)
    {
        int x = -1, y = -1;
        textcursorpos(t.font, c.text, c.index, x, y, c.wrap);
        EXPECT_EQ(x, c.x) << "\"" << c.text << "\" index " << c.index;
        EXPECT_EQ(y, c.y) << "\"" << c.text << "\" index " << c.index;
    }
}

TEST(textlayout, index_at_a_position)
{
    testfont t;
    struct
    {
        const char *text;
        // A glyph owns the width up to the next pen position: x 12 falls in the b of "abc", which
        // covers 11 to 22. In "a b" the space covers 11 to 19, so x 13 gives index 1.
        int px, py, wrap, index;
    } cases[] = {
        { "", 5, 5, -1, 0 },         { "abc", 0, 0, -1, 0 },
        { "abc", 12, 3, -1, 1 },     { "abc", 500, 3, -1, 3 },    // right of the row: its end
        { "ab\ncd", 500, 3, -1, 2 },                              // the newline's own index
        { "ab\ncd", 5, 20, -1, 3 },  { "ab\ncd", 5, 500, -1, 5 }, // below the text: its end
        { "ab ab", 500, 3, 30, 2 },                               // a chunk break ends the row before it
        { "a b", 13, 3, -1, 1 },                                  // on the space
    };
    for(auto &c : cases)
        EXPECT_EQ(textindexat(t.font, c.text, c.px, c.py, c.wrap), c.index) << "\"" << c.text << "\" at " << c.px << "," << c.py;
}

TEST(textlayout, virtual_text_screen)
{
    struct
    {
        // Sizes below 640x480 are enlarged with their shape kept until both sides reach the
        // minimum: 800x400 grows by 480 / 400 to 960x480, and 600x600 by 640 / 600 to 640x640.
        // Larger screens stay as they are.
        int w, h, vw, vh;
    } cases[] = {
        { 320, 240, 640, 480 }, { 800, 400, 960, 480 }, { 600, 600, 640, 640 }, { 1024, 768, 1024, 768 }, { 640, 480, 640, 480 },
    };
    for(auto &c : cases)
    {
        int w = c.w, h = c.h;
        scaletextscreen(w, h);
        EXPECT_EQ(w, c.vw) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.vh) << c.w << "x" << c.h;
    }
}
