/*
 * Defines bitmap fonts from the "font" and "fontchar" commands and paints text with the selected
 * one. A "font" command fills a table entry and makes it the target of the "fontchar" commands
 * after it, so their order decides which character each glyph stands for. selectfont points
 * activefont at an entry, and painttext then opens one batch of quads and lets walktextlayout call
 * paintvisit, which draws glyphs, switches colours and notes where the cursor belongs.
 */
#include "engine/ui/font.h"
#include "common/fixedstring.h"
#include "common/keyedtable.h"
#include "engine/core/fatal.h"
#include "engine/core/ident.h"
#include "engine/core/clocks.h"
#include "engine/render/glcaps.h"
#include "engine/render/texture.h"

// the table owns the font names; they go with it at exit
struct fontlist
{
    keyedtable<bitmapfont> fonts{ 1024 };
    ~fontlist()
    {
        // Each name is also the key of its entry, so the pointers are gathered first and freed
        // only once the table no longer holds them. activefont pointed into the table and is
        // cleared as well.
        growarray<char *> names;
        fonts.walk([&](const char *, bitmapfont &f) { names.append(f.name); });
        fonts.clear();
        names.deletearrays();
        activefont = nullptr;
    }
};

static keyedtable<bitmapfont> &fonttable()
{
    // Built on the first call, so the table is ready whenever a command or lookup first needs it.
    static fontlist table;
    return table.fonts;
}
static bitmapfont *fontbeingdefined = nullptr;

static void fontcmd(char *name, char *image, int *defw, int *defh, int *left, int *top, int *right, int *bottom)
{
    bitmapfont *f = fonttable().find(name);
    if(!f)
    {
        // The copy serves as both table key and f->name, and is freed once, in ~fontlist.
        char *key = duplicatetext(name);
        bitmapfont blank;
        f = fonttable().store(key, blank);
        f->name = key;
    }
    f->texture = texturebyname(image, 0, true, true);
    // Redefining a font reuses its entry, so the old glyphs must go or new ones would be appended
    // after them.
    f->glyphs.setcount(0);
    f->defaultwidth = (short)*defw;
    f->defaultheight = (short)*defh;
    f->adjustleft = (short)*left;
    f->adjusttop = (short)*top;
    f->adjustright = (short)*right;
    f->adjustbottom = (short)*bottom;
    fontbeingdefined = f;
}
static int fontreg = registercommand("font", fontcmd, "ssiiiiii");

static void fontcharcmd(int *x, int *y, int *w, int *h)
{
    if(!fontbeingdefined) return;
    fontglyph g;
    g.x = (short)*x;
    g.y = (short)*y;
    // A zero width or height takes the font's default.
    g.width = (short)(*w ? *w : fontbeingdefined->defaultwidth);
    g.height = (short)(*h ? *h : fontbeingdefined->defaultheight);
    fontbeingdefined->glyphs.append(g);
}
static int fontcharreg = registercommand("fontchar", fontcharcmd, "iiii");

bitmapfont *findfont(const char *name) { return fonttable().find(name); }

bool selectfont(const char *name)
{
    bitmapfont *f = fonttable().find(name);
    if(!f) return false;
    activefont = f;
    return true;
}

bool colourcodergb(char code, int &r, int &g, int &b)
{
    static const unsigned char colours[7][3] = { { 64, 255, 128 },  { 96, 160, 255 }, { 255, 192, 64 }, { 255, 64, 64 },
                                                 { 128, 128, 128 }, { 192, 64, 192 }, { 255, 128, 0 } };
    // Other codes return false and leave r, g and b unset, so callers must test the result before
    // using them.
    if(code < '0' || code > '6') return false;
    r = colours[code - '0'][0];
    g = colours[code - '0'][1];
    b = colours[code - '0'][2];
    return true;
}

// Emits four vertices, so it must run between glBegin(GL_QUADS) and glEnd, with a font active.
// Glyph 0 is character 33, '!', so c must lie from 33 up to 32 plus the glyph count.
int drawglyph(int c, int x, int y)
{
    const bitmapfont &f = *activefont;
    const fontglyph &g = f.glyphs[c - 33];
    float iw = f.texture && f.texture->imagewidth ? f.texture->imagewidth : 1;
    float ih = f.texture && f.texture->imageheight ? f.texture->imageheight : 1;
    // The adjustments move only the texture edges. With x 10, width 8, left -1 and right 1, texels
    // 9 to 19 are squeezed into a quad still 8 wide.
    float sl = (g.x + f.adjustleft) / iw, tt = (g.y + f.adjusttop) / ih;
    float sr = (g.x + g.width + f.adjustright) / iw, tb = (g.y + g.height + f.adjustbottom) / ih;
    glTexCoord2f(sl, tt);
    glVertex2i(x, y);
    glTexCoord2f(sr, tt);
    glVertex2i(x + g.width, y);
    glTexCoord2f(sr, tb);
    glVertex2i(x + g.width, y + g.height);
    glTexCoord2f(sl, tb);
    glVertex2i(x, y + g.height);
    extravertcount += 4;
    return g.width;
}

namespace
{
struct paintstate
{
    int left, top, r, g, b, a, cursor;
    int cursorx, cursory;
    bool cursorfound;
    char stack[10];
    int topindex;
};

void applycode(paintstate &p, char code)
{
    int r, g, b;
    // Alpha comes from the caller in both cases, so colour codes don't undo a fade.
    if(colourcodergb(code, r, g, b)) glColor4ub(r, g, b, p.a);
    else glColor4ub(p.r, p.g, p.b, p.a);
}

bool paintvisit(void *data, layoutevent e, int index, int c, int x, int y)
{
    paintstate &p = *(paintstate *)data;
    switch(e)
    {
        case layoutreach:
            if(index == p.cursor && !p.cursorfound)
            {
                p.cursorx = x;
                p.cursory = y;
                p.cursorfound = true;
            }
            break;
        case layoutend:
            // A cursor index that no reach event matched falls back to the end of the text.
            if(!p.cursorfound)
            {
                p.cursorx = x;
                p.cursory = y;
                p.cursorfound = true;
            }
            break;
        case layoutglyph: drawglyph(c, p.left + x, p.top + y); break;
        case layoutcolour:
            if(c == 's')
            {
                // 's' duplicates the top entry, a later colour overwrites the copy, and 'r' drops
                // back to the one beneath. The limit keeps topindex at 9 or below, the last slot
                // of stack.
                if(p.topindex <= 8)
                {
                    p.topindex++;
                    p.stack[p.topindex] = p.stack[p.topindex - 1];
                }
            }
            else if(c == 'r')
            {
                if(p.topindex > 0) p.topindex--;
                applycode(p, p.stack[p.topindex]);
            }
            else
            {
                p.stack[p.topindex] = (char)c;
                applycode(p, (char)c);
            }
            break;
        default: break;
    }
    return false;
}
} // namespace

void painttext(const char *text, int left, int top, int r, int g, int b, int a, int cursor, int wrapwidth)
{
    if(!activefont) return;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, activefont->texture ? activefont->texture->gltex : 0);
    glBegin(GL_QUADS);
    glColor4ub(r, g, b, a);
    // The bottom entry 'c' is no colour digit, so restoring down to it brings back the caller's r,
    // g, b.
    paintstate p = { left, top, r, g, b, a, cursor, 0, 0, false, { 'c' }, 0 };
    walktextlayout(*activefont, text, wrapwidth, paintvisit, &p);
    // The underscore shows for every other 250 ms: at 300 ms the quotient is 1 and it is drawn, at
    // 600 ms it is 2 and it is not. '_' is glyph 62, so the font needs at least 63.
    if(cursor >= 0 && (realmillis / 250) & 1 && '_' - 33 < activefont->glyphs.count)
    {
        // Colour codes in the text may have left another colour set.
        glColor4ub(r, g, b, a);
        int cx = p.cursorx, cy = p.cursory;
        // A cursor at or past the wrap width moves to the start of the next line.
        if(wrapwidth >= 0 && cx >= wrapwidth)
        {
            cx = 0;
            cy += activefont->defaultheight;
        }
        drawglyph('_', left + cx, top + cy);
    }
    glEnd();
}

void painttextf(const char *fmt, int left, int top, ...)
{
    fixedstring buf;
    va_list args;
    va_start(args, top);
    fixedformatv(buf, fmt, args);
    va_end(args);
    painttext(buf.text, left, top);
}

void reloadfonttextures()
{
    fonttable().walk(
        [](const char *, bitmapfont &f)
        {
            // Fonts without a texture are passed over; for the others a failed upload is fatal.
            if(f.texture && !reuploadtexture(f.texture)) fatalerror("failed to reload font texture");
        });
}
