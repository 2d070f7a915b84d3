// Named text editors: multi-line buffers with a cursor and a selection, behind the GUI's text fields
// and the text commands. All editors live in one list whose last element has the focus. Headless:
// the drawing of an editor's text is drawtexteditor in guidraw.h.
#pragma once
#include <cstdio>
#include "common/growarray.h"

// one line: an owned NUL-terminated buffer (null before it first grows)
struct editorline
{
    char *text = nullptr;
    int length = 0;
    int capacity = 0;
};

// makes room for n characters; true when a new buffer was made (filled from fmt when given)
bool growline(editorline &l, int n, const char *fmt = nullptr, ...) __attribute__((format(printf, 3, 4)));
void setlinetext(editorline &l, const char *text);
void deletelinechars(editorline &l, int at, int count);
void insertlinechars(editorline &l, int at, const char *text, int count);
void appendlinetext(editorline &l, const char *text, int count);
void freeline(editorline &l);

enum
{
    editorbound = 1,
    editortransient = 2,
    editorpersistent = 3
};

struct texteditor
{
    int mode = editorpersistent;
    bool used = false;
    char *name = nullptr;
    char *filename = nullptr;
    int cx = 0, cy = 0;       // cursor column and line
    int mx = -1, my = 0;      // selection end (mx -1: none)
    int maxx = -1, maxy = -1; // maximum line length and line count (-1 none)
    int scroll = 0;           // first line drawn
    bool wrap = false;
    int pixelwidth = -1, pixelheight = -1;
    growarray<editorline> lines; // never empty
};

// every editor; the last one is focused
extern growarray<texteditor *> editors;

// the editor of that name, created with mode and initial text when missing; focus moves it last
texteditor *fetcheditor(const char *name, int mode, bool focus, const char *initial = nullptr);
// the focused editor or null
texteditor *focusededitor();
// destroys an editor (not removing it from the list)
void freeeditor(texteditor *e);
// removes every editor (exit, tests)
void cleareditors();

// clamps the cursor (and the selection end when set) into the text
void clampcursor(texteditor &e);
// the selected region; false when it is empty
bool editorregion(texteditor &e, int &sx, int &sy, int &ex, int &ey);
// the part of line i inside the region: its start column and length
void regionpart(texteditor &e, int i, int sx, int sy, int ex, int ey, int &from, int &count);
// cursor (0, 0), no selection, no lines
void emptyeditor(texteditor &e);
// emptyeditor with one line of text
void seteditortext(texteditor &e, const char *text);
void addeditorline(texteditor &e, const char *text, int at = -1);
void removeeditorline(texteditor &e, int i);
void removeselection(texteditor &e);

// the editing operation of a key code (SDL 1.2 symbols, mouse wheel -4/-5) with its character;
// lineheight is the active font's; false when the code edits nothing
bool editorkey(texteditor &e, int code, int cha, int lineheight);

// textload's reader: replaces the lines with those of f (limits of maxx and maxy kept); a last line
// without a newline is kept
void readeditorfile(texteditor &e, FILE *f);
