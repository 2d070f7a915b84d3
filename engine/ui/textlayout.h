// Bitmap fonts and the one layout rule that measuring, drawing, cursor placement and hit testing share.
// Glyph i of a font draws character 33 + i; text may carry colour codes ("\f" + one character).
#pragma once
#include "common/growarray.h"

struct texrecord;

// one glyph: its rectangle in the font image, in pixels
struct fontglyph
{
    short x, y, width, height;
};

struct bitmapfont
{
    char *name = nullptr;         // owned; the key of the font table
    texrecord *texture = nullptr; // the font image
    growarray<fontglyph> glyphs;
    short defaultwidth = 0;  // advance of a space, tab unit, width of a glyph given as 0
    short defaultheight = 0; // line height of all layout
    short adjustleft = 0, adjusttop = 0, adjustright = 0, adjustbottom = 0; // added to texture edges
};

// the font all 2D text uses; null until selectfont succeeds
extern bitmapfont *activefont;

// what the layout walk reports to its user
enum layoutevent
{
    layoutreach,       // character index is about to be handled with the pen at (x, y)
    layoutglyph,       // glyph of character c placed at (x, y) before the advance
    layoutadvanced,    // after a glyph advance: pen at (x, y)
    layoutspace,       // after a space or tab advance: pen at (x, y)
    layoutnewline,     // after a newline: y already moved down
    layoutchunkbreak,  // a chunk starting at index moves to a new line: pen still at the old end
    layoutchunkbroken, // the same chunk after the pen moved down to (0, y)
    layoutcolour,      // colour code c
    layoutend          // end of text, pen at (x, y)
};
// return true to stop the walk
typedef bool (*layoutvisit)(void *data, layoutevent e, int index, int c, int x, int y);

// walks text with font's metrics; wrapwidth -1 for none
void walktextlayout(const bitmapfont &font, const char *text, int wrapwidth, layoutvisit visit, void *data);

// the size text takes (height: final y plus one line)
void measuretext(const bitmapfont &font, const char *text, int &width, int &height, int wrapwidth = -1);
int measuretextwidth(const bitmapfont &font, const char *text);
// pen position at which the character of index is drawn
void textcursorpos(const bitmapfont &font, const char *text, int index, int &x, int &y, int wrapwidth = -1);
// the character index under (px, py) relative to the text's top-left corner
int textindexat(const bitmapfont &font, const char *text, int px, int py, int wrapwidth = -1);

// the same with activefont
void measuretext(const char *text, int &width, int &height, int wrapwidth = -1);
int measuretextwidth(const char *text);
void textcursorpos(const char *text, int index, int &x, int &y, int wrapwidth = -1);
int textindexat(const char *text, int px, int py, int wrapwidth = -1);

// widens a screen size to the virtual screen of 2D text (at least 640 by 480, aspect kept)
void scaletextscreen(int &w, int &h);
