// The fourteen text commands. Each is a command class of its own, registered in this order.
#include "engine/ui/textcommands.h"
#include <climits>
#include <cstring>
#include "common/files.h"
#include "common/fixedstring.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/ui/gui.h"
#include "engine/ui/texteditor.h"

// Implements script commands that list, focus, save, load, copy, mark and run text editors. Except
// for listing and rotating, they work on the focused editor, which is the last entry of the shared
// editors list, and commands that need one return without effect when the list is empty. Copy and
// paste pass text through a separate editor fetched by name without asking for focus. Selections
// are resolved by editorregion, which also clamps cursor and mark, and regionpart then gives the
// span on each line. File names go through cleaning and safetextpath before an editor remembers
// them.
texteditor *pastebuffer() { return fetcheditor("#pastebuffer", editorpersistent, false); }

bool safetextpath(const char *cleaned, const char *command)
{
    // OR-ing with 32 folds upper case to lower, so "C:x" and "c:x" are both caught as drive paths;
    // an empty name is refused too.
    bool bad = !cleaned[0] || cleaned[0] == '/' || cleaned[0] == '\\' ||
               (((cleaned[0] | 32) >= 'a' && (cleaned[0] | 32) <= 'z') && cleaned[1] == ':');
    // a ".." segment anywhere, also one that cleaning could not fold away
    for(const char *p = cleaned; !bad && *p;)
    {
        // Both separators end a segment, and only a segment of exactly two dots counts: "a/../b"
        // is refused, while "a/..b" passes because its segment has length 3.
        const char *end = strpbrk(p, "/\\");
        size_t n = end ? (size_t)(end - p) : strlen(p);
        if(n == 2 && p[0] == '.' && p[1] == '.') bad = true;
        p += n;
        if(*p) p++;
    }
    if(bad) consolemsg(linekinderror, "%s: refusing \"%s\" (only relative paths without \"..\")", command, cleaned);
    return !bad;
}

// reads from the home folder when the file is there, else from the working folder
static FILE *openforreading(const char *name)
{
    if(homefolder.text[0])
    {
        // The name is appended with no separator between, so the home folder text has to end in
        // one.
        fixedstring path(homefolder.text);
        path.append(name);
        if(FILE *f = fopen(path.text, "r")) return f;
    }
    return fopen(name, "r");
}

static void textlistfn()
{
    fixedstring s;
    for(int i = 0; i < editors.count; i++)
    {
        if(i) s.append(", ");
        s.append(editors[i]->name);
    }
    result(s.text);
}

// Returns the whole text with newlines between lines but none after the last. A first pass sums
// the lengths so that one allocation holds everything.
static void textshowfn()
{
    texteditor *e = focusededitor();
    if(!e) return;
    size_t n = 1;
    for(int i = 0; i < e->lines.count; i++) n += e->lines[i].length + 1;
    char *buf = new char[n], *p = buf;
    for(int i = 0; i < e->lines.count; i++)
    {
        if(i) *p++ = '\n';
        memcpy(p, e->lines[i].text ? e->lines[i].text : "", e->lines[i].length);
        p += e->lines[i].length;
    }
    *p = '\0';
    result(buf);
    delete[] buf;
}

// Focuses the named editor, creating it if needed; a mode of zero or less becomes
// editorpersistent. With an empty name it only reports which editor has focus.
static void textfocusfn(const char *name, int *mode)
{
    if(name[0]) fetcheditor(name, *mode <= 0 ? editorpersistent : *mode, true);
    else if(texteditor *e = focusededitor()) result(e->name);
}

// Rotates the list by one: with a, b, c the focused c moves to the front, giving c, a, b, and b
// gets the focus.
static void textprevfn()
{
    if(editors.count < 2) return;
    texteditor *e = editors.pop();
    editors.insert(0, e);
}

// Zero means query, so a script cannot set mode 0 here.
static void textmodefn(int *mode)
{
    texteditor *e = focusededitor();
    if(!e) return;
    if(*mode) e->mode = *mode;
    else setresultint(e->mode);
}

static void textsavefn(const char *file)
{
    texteditor *e = focusededitor();
    if(!e) return;
    if(file[0])
    {
        const char *cleaned = cleanpathcopy(file);
        if(!safetextpath(cleaned, "textsave")) return;
        // The name is kept, so a later textsave without an argument writes to the same file.
        e->filename = replacetext(e->filename, cleaned);
    }
    if(!e->filename) return;
    FILE *f = openlocated(e->filename, "w");
    if(!f)
    {
        consolemsg(linekinderror, "textsave: cannot write \"%s\"", e->filename);
        return;
    }
    // Every line ends in a newline, also the last; readeditorfile adds no empty line for it, so
    // the line count survives a save and load.
    for(int i = 0; i < e->lines.count; i++) fprintf(f, "%s\n", e->lines[i].text ? e->lines[i].text : "");
    fclose(f);
}

// Without an argument this loads nothing and returns the remembered file name, if there is one.
static void textloadfn(const char *file)
{
    texteditor *e = focusededitor();
    if(!e) return;
    if(!file[0])
    {
        if(e->filename) result(e->filename);
        return;
    }
    const char *cleaned = cleanpathcopy(file);
    if(!safetextpath(cleaned, "textload")) return;
    e->filename = replacetext(e->filename, cleaned);
    emptyeditor(*e);
    if(FILE *f = openforreading(e->filename))
    {
        readeditorfile(*e, f);
        fclose(f);
    }
    else consolemsg(linekinderror, "textload: cannot read \"%s\"", e->filename);
    // An unreadable or empty file leaves no lines, but the editing code indexes the cursor's line
    // and needs at least one.
    if(!e->lines.count) addeditorline(*e, "");
}

static void textcopyfn()
{
    texteditor *e = focusededitor();
    if(!e) return;
    texteditor *b = pastebuffer();
    // With the paste buffer itself focused, emptying it below would destroy the text to be copied.
    if(b == e) return;
    emptyeditor(*b);
    int sx, sy, ex, ey;
    editorregion(*e, sx, sy, ex, ey);
    // Copies line by line until the region ends or the buffer's own maxy is reached; a negative
    // maxy means no limit.
    for(int i = sy; i <= ey && (b->maxy < 0 || b->lines.count < b->maxy); i++)
    {
        int from, count;
        regionpart(*e, i, sx, sy, ex, ey, from, count);
        editorline l;
        growline(l, count);
        if(count > 0) appendlinetext(l, e->lines[i].text + from, count);
        b->lines.append(l);
    }
    if(!b->lines.count) addeditorline(*b, "");
}

static void textpastefn()
{
    texteditor *e = focusededitor();
    if(!e) return;
    texteditor *b = pastebuffer();
    if(b == e) return;
    removeselection(*e);
    clampcursor(*e);
    // A single-line target takes only the first line of the buffer, inserted at the cursor.
    if(b->lines.count == 1 || e->maxy == 1)
    {
        int n = b->lines[0].length;
        // Clips the insertion at maxx: with maxx 10, cursor 7 and 5 characters, only 3 go in. The
        // result can be zero or less, hence the test that follows.
        if(e->maxx >= 0 && e->cx + n > e->maxx) n = e->maxx - e->cx;
        if(n > 0)
        {
            insertlinechars(e->lines[e->cy], e->cx, b->lines[0].text, n);
            e->cx += n;
        }
        return;
    }
    for(int i = 0; i < b->lines.count; i++)
    {
        editorline &src = b->lines[i];
        if(i == 0)
        {
            appendlinetext(e->lines[e->cy], src.text ? src.text : "", src.length);
            e->cy++;
        }
        else if(e->maxy < 0 || e->lines.count < e->maxy)
        {
            // Inserting at cy pushes later lines down; once cy has passed the last line,
            // addeditorline appends instead.
            addeditorline(*e, src.text ? src.text : "", e->cy);
            e->cy++;
        }
    }
}

// 1 sets the mark at the cursor, any other nonzero value drops it, and 0 reports "1" when
// something is selected, else "2".
static void textmarkfn(int *mark)
{
    texteditor *e = focusededitor();
    if(!e) return;
    if(*mark == 1)
    {
        e->mx = e->cx;
        e->my = e->cy;
    }
    else if(*mark)
    {
        e->mx = -1;
        e->my = e->cy;
    }
    else
    {
        int sx, sy, ex, ey;
        result(editorregion(*e, sx, sy, ex, ey) ? "1" : "2");
    }
}

static void textselectallfn()
{
    texteditor *e = focusededitor();
    if(!e) return;
    e->cx = e->cy = 0;
    // INT_MAX is deliberately out of range; editorregion clamps it to the end of the last line
    // when the selection is next used.
    e->mx = e->my = INT_MAX;
}

static void textclearfn()
{
    texteditor *e = focusededitor();
    if(!e) return;
    seteditortext(*e, "");
}

static void textcurrentlinefn()
{
    texteditor *e = focusededitor();
    if(!e) return;
    clampcursor(*e);
    result(e->lines[e->cy].text ? e->lines[e->cy].text : "");
}

// Joins the lines, or just the selected parts when the argument is nonzero, into one script with a
// newline after each.
static void textexecfn(int *selected)
{
    texteditor *e = focusededitor();
    if(!e) return;
    int sx = 0, sy = 0, ex = 0, ey = e->lines.count - 1;
    if(*selected) editorregion(*e, sx, sy, ex, ey);
    size_t n = 1;
    // Whole line lengths are summed even for a selection, which is an upper bound on what is
    // copied.
    for(int i = sy; i <= ey; i++) n += e->lines[i].length + 1;
    char *script = new char[n], *p = script;
    for(int i = sy; i <= ey; i++)
    {
        int from = 0, count = e->lines[i].length;
        if(*selected) regionpart(*e, i, sx, sy, ex, ey, from, count);
        if(count > 0)
        {
            memcpy(p, e->lines[i].text + from, count);
            p += count;
        }
        *p++ = '\n';
    }
    *p = '\0';
    // The script runs from its own copy and the editor is not touched afterwards, so the script's
    // commands may change that editor.
    runscript(script);
    delete[] script;
}

// The last string gives the argument types in the handler's parameter order: "s" for a const char
// pointer, "i" for an int pointer.
COMMANDCLASS(cmd_textlist, "textlist", textlistfn, "")
COMMANDCLASS(cmd_textshow, "textshow", textshowfn, "")
COMMANDCLASS(cmd_textfocus, "textfocus", textfocusfn, "si")
COMMANDCLASS(cmd_textprev, "textprev", textprevfn, "")
COMMANDCLASS(cmd_textmode, "textmode", textmodefn, "i")
COMMANDCLASS(cmd_textsave, "textsave", textsavefn, "s")
COMMANDCLASS(cmd_textload, "textload", textloadfn, "s")
COMMANDCLASS(cmd_textcopy, "textcopy", textcopyfn, "")
COMMANDCLASS(cmd_textpaste, "textpaste", textpastefn, "")
COMMANDCLASS(cmd_textmark, "textmark", textmarkfn, "i")
COMMANDCLASS(cmd_textselectall, "textselectall", textselectallfn, "")
COMMANDCLASS(cmd_textclear, "textclear", textclearfn, "")
COMMANDCLASS(cmd_textcurrentline, "textcurrentline", textcurrentlinefn, "")
COMMANDCLASS(cmd_textexec, "textexec", textexecfn, "i")

// the GUI's settings follow the commands, in this file so that the order is fixed
static bool guisettingsregistered = (registerguisettings(), true);
