// A fake font (every glyph 10 wide, lines 20 high) made active, and every editor gone afterwards.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include "engine/ui/textlayout.h"
#include "engine/ui/texteditor.h"

struct fakefontfixture : ::testing::Test
{
    bitmapfont font;
    bitmapfont *saved = nullptr;
    void SetUp() override
    {
        font.defaultwidth = 10;
        font.defaultheight = 20;
        // Covers the characters 33 to 126, the printable ASCII range without the space.
        for(int c = 33; c < 127; c++) font.glyphs.append(fontglyph{ 0, 0, 10, 20 });
        saved = activefont;
        activefont = &font;
    }
    void TearDown() override
    {
        // The editors go while the fake font is still active. activefont must then stop pointing
        // at the member font, which dies with the fixture.
        cleareditors();
        activefont = saved;
    }

    // A line whose text is null reads as "".
    static std::string line(texteditor *e, int i) { return e->lines[i].text ? e->lines[i].text : ""; }
    static void setlines(texteditor *e, std::initializer_list<const char *> lines)
    {
        emptyeditor(*e);
        for(const char *l : lines) addeditorline(*e, l);
    }
};
