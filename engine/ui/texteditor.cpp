// Editors, their lines and the editing keys.
#include "engine/ui/texteditor.h"
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include "engine/ui/textlayout.h"

// Stores text editors as arrays of separately allocated lines and applies key presses, selections
// and file input to them. The list order carries the focus: the last editor has it, and
// fetcheditor reorders the list to move it. Cursor and mark may hold out-of-range values between
// calls, so code clamps them before indexing a line. Text changes go down to a few line primitives
// that keep length, capacity and the terminating zero in step. Emptying an editor leaves it with
// no lines, and whoever does so must add one before further editing.
growarray<texteditor *> editors;

// Makes room for n characters plus the terminator and returns whether it reallocated. On
// reallocation the old text is replaced by the formatted string, or by an empty one without a
// format; length is left to the caller.
bool growline(editorline &l, int n, const char *fmt, ...)
{
    if(l.capacity >= n + 1) return false;
    // Rounds up to the next multiple of 256 strictly above n, so the terminator fits: 255 gives
    // 256, while 256 and 300 both give 512.
    int cap = n + 256 - (n % 256);
    char *buf = new char[cap];
    buf[0] = '\0';
    if(fmt)
    {
        va_list args;
        va_start(args, fmt);
        vsnprintf(buf, cap, fmt, args);
        va_end(args);
    }
    // Freed only after formatting, because the arguments may point into the old buffer.
    delete[] l.text;
    l.text = buf;
    l.capacity = cap;
    return true;
}

void setlinetext(editorline &l, const char *text)
{
    int n = (int)strlen(text);
    // If growline reallocated, it has already written the text. Otherwise the old buffer is
    // reused, and memmove allows text to be a part of that same buffer.
    if(!growline(l, n, "%s", text)) memmove(l.text, text, n + 1);
    l.length = n;
}

void deletelinechars(editorline &l, int at, int count)
{
    if(!l.text || at < 0 || at >= l.length || count <= 0) return;
    if(count > l.length - at) count = l.length - at;
    // The extra 1 moves the terminator along. Deleting 3 at index 2 of "abcdef" moves two bytes,
    // "f" and the zero, and leaves "abf".
    memmove(l.text + at, l.text + at + count, l.length - at - count + 1);
    l.length -= count;
}

// The position is clamped to the line, but count is trusted to lie within text, which needs no
// terminator.
void insertlinechars(editorline &l, int at, const char *text, int count)
{
    if(count <= 0) return;
    if(at < 0) at = 0;
    if(at > l.length) at = l.length;
    // the inserted text may be our own: copy it before the buffer moves
    char *copy = new char[count];
    memcpy(copy, text, count);
    growline(l, l.length + count, "%s", l.text ? l.text : "");
    // Opens the gap by shifting the tail with its terminator; the ranges overlap, so memcpy would
    // not do.
    memmove(l.text + at + count, l.text + at, l.length - at + 1);
    memcpy(l.text + at, copy, count);
    l.length += count;
    delete[] copy;
}

void appendlinetext(editorline &l, const char *text, int count) { insertlinechars(l, l.length, text, count); }

void freeline(editorline &l)
{
    delete[] l.text;
    // Resetting to a fresh editorline clears the dangling pointer, so the line can be reused or
    // freed again.
    l = editorline();
}

static char *copystring(const char *s)
{
    size_t n = strlen(s) + 1;
    char *c = new char[n];
    memcpy(c, s, n);
    return c;
}

// A negative position, or one at or past the end, appends. The array entry takes over the buffer
// of l, which is why it is not freed here.
void addeditorline(texteditor &e, const char *text, int at)
{
    editorline l;
    setlinetext(l, text ? text : "");
    if(at < 0 || at >= e.lines.count) e.lines.append(l);
    else e.lines.insert(at, l);
}

void removeeditorline(texteditor &e, int i)
{
    if(i < 0 || i >= e.lines.count) return;
    // The buffer must be freed first, since remove only gets the index and the pointer would be
    // lost.
    freeline(e.lines[i]);
    e.lines.remove(i);
}

void emptyeditor(texteditor &e)
{
    e.cx = e.cy = 0;
    e.mx = -1;
    e.my = 0;
    for(int i = 0; i < e.lines.count; i++) freeline(e.lines[i]);
    e.lines.count = 0;
}

void seteditortext(texteditor &e, const char *text)
{
    emptyeditor(e);
    addeditorline(e, text);
}

// Finds an editor by name or creates it. For an existing one, mode and initial are ignored and its
// text stays as it was.
texteditor *fetcheditor(const char *name, int mode, bool focus, const char *initial)
{
    for(int i = 0; i < editors.count; i++)
    {
        texteditor *e = editors[i];
        if(strcmp(e->name, name)) continue;
        if(focus && i != editors.count - 1)
        {
            // Being last in the list is what gives focus, so the editor is moved there.
            editors.remove(i);
            editors.append(e);
        }
        e->used = true;
        return e;
    }
    texteditor *e = new texteditor;
    e->mode = mode;
    e->used = true;
    e->name = copystring(name);
    addeditorline(*e, initial);
    if(focus) editors.append(e);
    else editors.insert(0, e);
    return e;
}

texteditor *focusededitor() { return editors.count ? editors[editors.count - 1] : nullptr; }

// Does not take the editor out of the list; the caller has to drop that pointer.
void freeeditor(texteditor *e)
{
    if(!e) return;
    emptyeditor(*e);
    delete[] e->name;
    delete[] e->filename;
    delete e;
}

void cleareditors()
{
    for(int i = 0; i < editors.count; i++) freeeditor(editors[i]);
    editors.release();
}

static void clamppoint(texteditor &e, int &x, int &y)
{
    // The upper bound is applied before the lower one, so an editor without lines ends at row 0
    // instead of -1. The column is then limited by the length of the clamped row.
    if(y > e.lines.count - 1) y = e.lines.count - 1;
    if(y < 0) y = 0;
    int len = e.lines.count ? e.lines[y].length : 0;
    if(x > len) x = len;
    if(x < 0) x = 0;
}

void clampcursor(texteditor &e) { clamppoint(e, e.cx, e.cy); }

// Orders cursor and mark so that the start comes first, whichever way the selection was made.
// Returns false without a mark (mx below 0) or when both points coincide; the outputs are set in
// either case.
bool editorregion(texteditor &e, int &sx, int &sy, int &ex, int &ey)
{
    clampcursor(e);
    sx = ex = e.cx;
    sy = ey = e.cy;
    if(e.mx < 0) return false;
    clamppoint(e, e.mx, e.my);
    if(e.my < e.cy || (e.my == e.cy && e.mx < e.cx))
    {
        sx = e.mx;
        sy = e.my;
    }
    else
    {
        ex = e.mx;
        ey = e.my;
    }
    return sx != ex || sy != ey;
}

// Gives the selected span of line i, which must lie between sy and ey. For a region from column 4
// of a 10-character line to column 3 two lines below, the spans are 4 with count 6, the whole
// middle line, then 0 with count 3.
void regionpart(texteditor &e, int i, int sx, int sy, int ex, int ey, int &from, int &count)
{
    int len = e.lines[i].length;
    if(i == sy && i == ey)
    {
        from = sx;
        count = ex - sx;
    }
    else if(i == sy)
    {
        from = sx;
        count = len - sx;
    }
    else if(i == ey)
    {
        from = 0;
        count = ex;
    }
    else
    {
        from = 0;
        count = len;
    }
}

void removeselection(texteditor &e)
{
    int sx, sy, ex, ey;
    if(!editorregion(e, sx, sy, ex, ey)) return;
    if(sy == ey)
    {
        if(sx == 0 && ex == e.lines[sy].length) removeeditorline(e, sy);
        else deletelinechars(e.lines[sy], sx, ex - sx);
    }
    else
    {
        for(int i = ey - 1; i > sy; i--) removeeditorline(e, i);
        int end = sy + 1;
        if(ex == e.lines[end].length) removeeditorline(e, end);
        else deletelinechars(e.lines[end], 0, ex);
        // The first line is handled last, as removing it earlier would shift the end line's index.
        if(sx == 0) removeeditorline(e, sy);
        else
        {
            e.lines[sy].length = sx;
            e.lines[sy].text[sx] = '\0';
        }
    }
    // Restores the rule that there is always a line for the cursor to stand on.
    if(!e.lines.count) addeditorline(e, "");
    e.cx = sx;
    e.cy = sy;
    e.mx = -1;
}

static void cutline(editorline &l, int at)
{
    if(l.text && at < l.length)
    {
        l.length = at;
        l.text[at] = '\0';
    }
}

static void insertchar(texteditor &e, char c)
{
    removeselection(e);
    clampcursor(e);
    editorline &l = e.lines[e.cy];
    int limit = l.length;
    if(e.maxx >= 0 && e.maxx - 1 < limit) limit = e.maxx - 1;
    if(e.cx > limit) return;
    insertlinechars(l, e.cx, &c, 1);
    e.cx++;
}

static void breakline(texteditor &e)
{
    removeselection(e);
    clampcursor(e);
    if(e.maxy >= 0 && e.cy >= e.maxy - 1)
    {
        cutline(e.lines[e.cy], e.cx);
        e.cx = 0;
        return;
    }
    editorline &l = e.lines[e.cy];
    const char *rest = l.text ? l.text + e.cx : "";
    editorline n;
    // The rest of the line is copied before the cut, because rest points into the buffer that
    // cutline terminates at the cursor.
    setlinetext(n, rest);
    cutline(e.lines[e.cy], e.cx);
    e.lines.insert(e.cy + 1, n);
    if(e.cy < e.lines.count) e.cy++;
    e.cx = 0;
}

// keeps cursor sums clear of int overflow when scripts stored extreme values
static int addclamped(int a, int b)
{
    long long v = (long long)a + b;
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
}

// Applies one key and returns whether the editor used it; false leaves the key to the caller.
// Plain cursor moves may store out-of-range values, which the next clamp corrects.
bool editorkey(texteditor &e, int code, int cha, int lineheight)
{
    // Moving by wrapped rows depends on text measuring, so without an active font Up and Down step
    // whole lines.
    bool wraps = e.wrap && activefont;
    switch(code)
    {
        case 8: // Backspace
        {
            removeselection(e);
            clampcursor(e);
            if(e.cx > 0)
            {
                e.cx--;
                deletelinechars(e.lines[e.cy], e.cx, 1);
            }
            else if(e.cy > 0)
            {
                editorline &prev = e.lines[e.cy - 1];
                // The joint is at the old end of the previous line, so its length must be read
                // before the text is appended.
                e.cx = prev.length;
                appendlinetext(prev, e.lines[e.cy].text ? e.lines[e.cy].text : "", e.lines[e.cy].length);
                removeeditorline(e, e.cy);
                e.cy--;
            }
            return true;
        }
        case 127: // Delete
        {
            removeselection(e);
            clampcursor(e);
            editorline &l = e.lines[e.cy];
            if(e.cx < l.length) deletelinechars(l, e.cx, 1);
            else if(e.cy + 1 < e.lines.count)
            {
                editorline &next = e.lines[e.cy + 1];
                appendlinetext(e.lines[e.cy], next.text ? next.text : "", next.length);
                removeeditorline(e, e.cy + 1);
            }
            return true;
        }
        case 275: e.cx = addclamped(e.cx, 1); return true;  // Right
        case 276: e.cx = addclamped(e.cx, -1); return true; // Left
        case 273:                                           // Up
            if(wraps)
            {
                clampcursor(e);
                const char *t = e.lines[e.cy].text ? e.lines[e.cy].text : "";
                int px, py;
                textcursorpos(t, e.cx + 1, px, py, e.pixelwidth);
                // A positive py means there is a wrapped row above within the same line; only from
                // the first row does the cursor go to the previous line.
                if(py > 0)
                {
                    e.cx = textindexat(t, px, py - lineheight, e.pixelwidth);
                    return true;
                }
            }
            e.cy = addclamped(e.cy, -1);
            return true;
        case 274: // Down
            if(wraps)
            {
                clampcursor(e);
                const char *t = e.lines[e.cy].text ? e.lines[e.cy].text : "";
                int px, py, w, h;
                textcursorpos(t, e.cx, px, py, e.pixelwidth);
                measuretext(t, w, h, e.pixelwidth);
                // With lineheight 20 and height 60, a cursor at 20 moves to the row at 40, but
                // from 40 the test 60 < 60 fails and the next line is taken.
                if(py + lineheight < h)
                {
                    e.cx = textindexat(t, px, py + lineheight, e.pixelwidth);
                    return true;
                }
            }
            e.cy = addclamped(e.cy, 1);
            return true;
        case 278: e.cx = e.cy = 0; return true;       // Home
        case 279: e.cx = e.cy = INT_MAX; return true; // End
        case 280:
            // Moves by the number of whole rows that fit: height 210 with lineheight 20 gives 10.
            // The test avoids a division by zero.
            if(lineheight > 0) e.cy = addclamped(e.cy, -(e.pixelheight / lineheight));
            return true;
        case 281:
            if(lineheight > 0) e.cy = addclamped(e.cy, e.pixelheight / lineheight);
            return true;
        case -4: e.cy = addclamped(e.cy, -1); return true;
        case -5: e.cy = addclamped(e.cy, 1); return true;
        case 13:
            // A single-line editor does not use this key and returns false, so the caller can act
            // on it.
            if(e.maxy != 1)
            {
                breakline(e);
                return true;
            }
            return false;
        case 9:
            if(e.maxy != 1)
            {
                insertchar(e, '\t');
                return true;
            }
            return false;
    }
    if((cha & 0xff) == 10)
    {
        breakline(e);
        return true;
    }
    if(code > 31 && (cha & 0xff))
    {
        insertchar(e, (char)(cha & 0xff));
        return true;
    }
    return false;
}

// Appends the file's lines to those already present, so a caller that wants a replacement empties
// the editor first.
void readeditorfile(texteditor &e, FILE *f)
{
    char chunk[256];
    for(;;)
    {
        editorline l;
        growline(l, 0);
        bool any = false, newline = false, full = false;
        // fgets returns at most 255 characters, so a longer line arrives in several chunks that
        // are joined until a newline or the end of the file.
        while(fgets(chunk, sizeof(chunk), f))
        {
            any = true;
            int n = (int)strlen(chunk);
            if(n > 0 && chunk[n - 1] == '\n')
            {
                newline = true;
                chunk[--n] = '\0';
            }
            if(!full)
            {
                int keep = n;
                if(e.maxx >= 0 && l.length + keep > e.maxx)
                {
                    // With maxx 300 and 255 characters held, a second chunk of 100 keeps 45. Once
                    // full is set, further chunks are read but dropped, so the next line starts in
                    // the right place.
                    keep = e.maxx - l.length;
                    full = true;
                }
                if(keep > 0) appendlinetext(l, chunk, keep);
            }
            if(newline) break;
        }
        // Nothing was read, so the file ended right after a newline or was empty; no line is added
        // for it.
        if(!any)
        {
            freeline(l);
            break;
        }
        if(e.maxy >= 0 && e.lines.count >= e.maxy)
        {
            freeline(l);
            break;
        }
        e.lines.append(l);
        // A last line without a newline is still kept, and its missing newline marks the end of
        // input.
        if(!newline) break;
    }
}
