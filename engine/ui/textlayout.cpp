/*
 * Walks a text once with a font's metrics and reports each step to a callback, so measuring,
 * cursor placement and hit testing share the same line breaks. The walk owns the pen (x, y); each
 * query hands its own small state struct through the data pointer, and a visitor returns true once
 * it has its answer. The public functions set up that state, run the walk and copy the result out.
 * The forms without a font argument dereference activefont, so a font must be selected before they
 * run.
 */
#include "engine/ui/textlayout.h"

bitmapfont *activefont = nullptr;

// Bytes from 128 up are negative as signed char and fail the first test. glyphwidth does no check
// of its own, so this has to be asked before it.
static bool isglyph(const bitmapfont &font, char c)
{
    signed char s = (signed char)c;
    return s >= 33 && s - 33 < font.glyphs.count;
}

static int glyphwidth(const bitmapfont &font, char c) { return font.glyphs[(signed char)c - 33].width; }

void walktextlayout(const bitmapfont &font, const char *text, int wrapwidth, layoutvisit visit, void *data)
{
    int x = 0, y = 0, lh = font.defaultheight, tabw = 4 * font.defaultwidth;
    int i = 0;
    while(text[i])
    {
        char c = text[i];
        if(c == '\t')
        {
            if(visit(data, layoutreach, i, c, x, y)) return;
            // Moves to the next tab stop strictly right of the pen: with tabw 32, x 10 goes to 32
            // and x 32 goes to 64. The test avoids dividing by zero for a font whose default width
            // is 0.
            if(tabw > 0) x = tabw * ((x + tabw) / tabw);
            if(visit(data, layoutspace, i, c, x, y)) return;
            i++;
        }
        else if(c == ' ')
        {
            if(visit(data, layoutreach, i, c, x, y)) return;
            x += font.defaultwidth;
            if(visit(data, layoutspace, i, c, x, y)) return;
            i++;
        }
        else if(c == '\n')
        {
            if(visit(data, layoutreach, i, c, x, y)) return;
            y += lh;
            x = 0;
            if(visit(data, layoutnewline, i, c, x, y)) return;
            i++;
        }
        else if(c == '\f')
        {
            if(visit(data, layoutreach, i, c, x, y)) return;
            // A '\f' as the last byte has no colour character behind it; stepping by two would
            // jump over the terminator.
            if(!text[i + 1])
            {
                i++;
                continue;
            }
            if(visit(data, layoutcolour, i, text[i + 1], x, y)) return;
            i += 2;
        }
        else if(isglyph(font, c))
        {
            int j = i;
            if(wrapwidth >= 0)
            {
                int w = glyphwidth(font, c);
                // Grows the chunk i..j that stays together on one line. Colour codes join it
                // without adding width. It ends before a non-glyph, at 18 characters when it holds
                // no codes, or before its width would reach wrapwidth, so a longer word is split.
                // w has one pixel between glyphs but none after the last: widths 6 and 7 give 14.
                for(;;)
                {
                    char next = text[j + 1];
                    if(!next) break;
                    if(next == '\f')
                    {
                        if(text[j + 2])
                        {
                            j += 2;
                            continue;
                        }
                        j += 1;
                        break;
                    }
                    if(j - i > 16 || !isglyph(font, next)) break;
                    int wider = w + glyphwidth(font, next) + 1;
                    if(wider >= wrapwidth) break;
                    w = wider;
                    j++;
                }
                // The first chunk of the text stays where it is, as there is no earlier line to
                // leave. The break is reported twice because measuring needs the old pen and hit
                // testing the new one.
                if(x + w >= wrapwidth && i > 0)
                {
                    if(visit(data, layoutchunkbreak, i, c, x, y)) return;
                    y += lh;
                    x = 0;
                    if(visit(data, layoutchunkbroken, i, c, x, y)) return;
                }
            }
            for(int k = i; k <= j; k++)
            {
                char d = text[k];
                if(visit(data, layoutreach, k, d, x, y)) return;
                if(d == '\f')
                {
                    if(text[k + 1])
                    {
                        if(visit(data, layoutcolour, k, text[k + 1], x, y)) return;
                        k++;
                    }
                    continue;
                }
                if(!isglyph(font, d)) continue;
                if(visit(data, layoutglyph, k, d, x, y)) return;
                x += glyphwidth(font, d) + 1;
                if(visit(data, layoutadvanced, k, d, x, y)) return;
            }
            i = j + 1;
        }
        else
        {
            if(visit(data, layoutreach, i, c, x, y)) return;
            i++;
        }
    }
    visit(data, layoutend, i, 0, x, y);
}

namespace
{
struct measurestate
{
    int width, height, lineheight;
};
bool measurevisit(void *data, layoutevent e, int, int, int x, int y)
{
    measurestate &m = *(measurestate *)data;
    // These events still carry the pen of the line being left; after a newline or a broken chunk x
    // is already 0. The pen includes the pixel after the last glyph, so widths 6 and 7 measure 15.
    bool before = e == layoutreach || e == layoutchunkbreak || e == layoutend;
    if(before && x > m.width) m.width = x;
    if(e == layoutend) m.height = y + m.lineheight;
    return false;
}

struct cursorstate
{
    int index, x, y;
    bool found;
};
bool cursorvisit(void *data, layoutevent e, int index, int, int x, int y)
{
    cursorstate &s = *(cursorstate *)data;
    // layoutend is the fallback: an index at the terminator or beyond gets the pen after the last
    // character.
    if((e == layoutreach && index == s.index) || e == layoutend)
    {
        s.x = x;
        s.y = y;
        s.found = true;
        return true;
    }
    return false;
}

struct hitstate
{
    int px, py, lineheight, result;
};
bool hitvisit(void *data, layoutevent e, int index, int, int x, int y)
{
    hitstate &s = *(hitstate *)data;
    switch(e)
    {
        case layoutspace:
            // Lines above the point fail the y test, so the first advance reaching px on the
            // point's own line wins.
            if(s.py < y + s.lineheight && s.px <= x)
            {
                s.result = index;
                return true;
            }
            break;
        case layoutnewline:
            // y is already the top of the next line, so a point above it lies right of everything
            // on the line just ended.
            if(s.py < y)
            {
                s.result = index;
                return true;
            }
            break;
        case layoutadvanced:
            if(s.py < y + s.lineheight && x >= s.px)
            {
                s.result = index;
                return true;
            }
            break;
        case layoutchunkbroken:
            if(s.py < y)
            {
                // index starts the chunk that moved down, so the character before it is the last
                // one on the line the point is beyond.
                s.result = index - 1;
                return true;
            }
            break;
        case layoutend: s.result = index; return true;
        default: break;
    }
    return false;
}
} // namespace

void measuretext(const bitmapfont &font, const char *text, int &width, int &height, int wrapwidth)
{
    measurestate m = { 0, 0, font.defaultheight };
    walktextlayout(font, text, wrapwidth, measurevisit, &m);
    width = m.width;
    height = m.height;
}

int measuretextwidth(const bitmapfont &font, const char *text)
{
    int w, h;
    measuretext(font, text, w, h, -1);
    return w;
}

void textcursorpos(const bitmapfont &font, const char *text, int index, int &x, int &y, int wrapwidth)
{
    cursorstate s = { index, 0, 0, false };
    walktextlayout(font, text, wrapwidth, cursorvisit, &s);
    x = s.x;
    y = s.y;
}

int textindexat(const bitmapfont &font, const char *text, int px, int py, int wrapwidth)
{
    hitstate s = { px, py, font.defaultheight, 0 };
    walktextlayout(font, text, wrapwidth, hitvisit, &s);
    return s.result;
}

void measuretext(const char *text, int &width, int &height, int wrapwidth)
{
    measuretext(*activefont, text, width, height, wrapwidth);
}
int measuretextwidth(const char *text) { return measuretextwidth(*activefont, text); }
void textcursorpos(const char *text, int index, int &x, int &y, int wrapwidth)
{
    textcursorpos(*activefont, text, index, x, y, wrapwidth);
}
int textindexat(const char *text, int px, int py, int wrapwidth) { return textindexat(*activefont, text, px, py, wrapwidth); }

void scaletextscreen(int &w, int &h)
{
    if(w >= 640 && h >= 480) return;
    // Tries a height of 480 first: 800 by 400 becomes 960 by 480. If that is too narrow the width
    // is fixed instead: 600 by 800 becomes 640 by 853.
    int wide = h > 0 ? w * 480 / h : 640;
    if(wide >= 640)
    {
        w = wide;
        h = 480;
    }
    else
    {
        // The height is worked out from the old width, so it has to come before w is overwritten.
        h = w > 0 ? h * 640 / w : 480;
        w = 640;
    }
}
