// Console output: every message becomes a console line (newest first, with its kind and time) and is
// echoed to standard output without colour codes. The line list, its settings, the filters, scrolling
// and the choice of lines to show live here, headless; the drawing with fonts and GL is drawconsole,
// implemented by the windowed layer over consolelines and pickconsolelines.
#pragma once
#include <cstdarg>
#include "common/growarray.h"

// bit flags of console lines
enum linekind
{
    linekindinfo = 1,
    linekindwarning = 2,
    linekinderror = 4,
    linekinddebug = 8,
    linekindstartup = 0x10,
    linekindecho = 0x20,
    linekindchat = 0x100,
    linekindteamchat = 0x200,
    linekindgameevent = 0x400
};

// one console line; text is a 260-cell buffer owned by the entry and reused when the list is full
struct consoleentry
{
    char *text;
    int kind; // linekind bits
    int time; // realmillis when the line was added
};

// the lines, newest first (index 0); up to maxcon + 1 of them
extern growarray<consoleentry> consolelines;
// settings (persistent): line limit, normal console lines, fade seconds (0 none), full console height
// in percent, linekind bits shown in the normal and in the full console
extern int maxcon, consize, confade, fullconsize, confilter, fullconfilter;
// whether the full console is shown (toggleconsole) and how many lines back it is scrolled (conskip)
extern bool fullconsole;
extern int consolescroll;

// prints a formatted line of the given kind
void consolemsg(int kind, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void consolemsgv(int kind, const char *fmt, va_list args);
// prints a formatted info line
void consoleinfo(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// adds a line to the list without printing it (cut at 259 characters)
void addconsoleline(int kind, const char *text);
// removes every line (shutdown)
void clearconsolelines();
// moves the scroll offset by n lines that pass the filter of the console being shown (positive: older)
void skipconsolelines(int n);

// copies text into out (size cells) without colour codes ("\f" + one character) and without
// unprintable characters; whitespace is kept
void stripcolourcodes(char *out, const char *text, int size);

// what the console shows this frame, for a virtual screen of w by h and the font's line height
struct consoleview
{
    bool full;       // the full console with its backdrop
    int wrapwidth;   // lines wrap at this width (units of the three-times projection)
    int heightlimit; // total height the lines may take
    int filter;      // linekind bits shown
};
consoleview layoutconsole(int w, int h, int lineheight);
// chooses the lines to draw: their indices into consolelines go to out, oldest first (only lines that
// pass the filter); measure gives a line's height when wrapped at the width; now is realmillis
void pickconsolelines(const consoleview &view, int now, int (*measure)(const char *text, int wrapwidth), growarray<int> &out);

// where each picked line goes and how much room the console takes: lines are drawn white, wrapped
// at view.wrapwidth, top to bottom in this order; the full console's backdrop box is x1,y1 to x2,y2
struct consoleplacedline
{
    int index, x, y;
};
struct consoleplacement
{
    consoleview view;
    growarray<consoleplacedline> lines;
    int backdropx1, backdropy1, backdropx2, backdropy2; // full console only
    int height;                                         // what drawconsole returns
};
void placeconsole(int w, int h, int lineheight, int now, int (*measure)(const char *text, int wrapwidth), consoleplacement &out);

// draws the console lines in the HUD overlay and returns the height used (three-times projection);
// implemented by the windowed layer, which owns fonts and GL, over placeconsole
int drawconsole(int w, int h);

// sets the current map's title (cut at 127 characters): installed by the world, which owns the map header
extern void (*setmaptitlehook)(const char *title);
