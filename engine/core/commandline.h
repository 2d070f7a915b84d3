// The command line below the console: chat, script commands after "/", or the answer to a script's
// inputcommand. Cursor editing, clipboard paste, an unlimited history of entered lines and Tab
// completion of identifier names and of command arguments (file names of a folder, or fixed lists).
#pragma once
#include "engine/core/wiring.h"
#include <cstdio>
#include "common/fixedstring.h"
#include "common/growarray.h"
#include "common/keyedtable.h"

// the text being typed, the cursor index into it (-1: at the end), the script to run with the
// entered text and the prompt shown instead of ">" (both none unless inputcommand set them)
extern fixedstring commandbuf;
extern int cursorpos;
extern char *inputaction, *inputprompt;
extern bool commandlineopen;

// one entered line with the action and prompt it was entered under
struct historyentry
{
    char *text;
    char *action; // owned or none
    char *prompt; // owned or none
};
// oldest first, without limit; historypos is the entry the arrow keys show (count: none)
extern growarray<historyentry *> history;
extern int historypos;

// a completion source: the file names of a folder (with an extension or any) or a fixed word list
enum completiontype
{
    completefiles = 0,
    completelist = 1
};
struct completionlist
{
    char *key; // owned: type, extension and source, the list's table key
    int type;
    char *source;              // folder (files) or the list text (list); owned
    char *extension;           // files only; owned or none (any extension)
    growarray<char *> entries; // owned; a folder is read on first use
};
// the lists, one per type, source and extension; and command name (owned key) -> list or none
extern keyedtable<completionlist *> completionlists;
extern keyedtable<completionlist *> commandcompletions;
// length of the typed text being completed (0: no completion running) and the last candidate used
extern int completionlength;
extern fixedstring lastcandidate;

// the text the command line shows (prompt or ">", a blank, the typed text) and the index of the
// cursor in it (-1: at the end); false while the command line is closed
bool commandlinetext(fixedstring &out, int &cursor);
// draws the command line when open and returns its height (0 when closed); implemented by the
// windowed layer over commandlinetext
int drawcommandline(int x, int y, int width);
// opens the command line with a text, or closes it with none
void opencommandline(const char *text);
// one key event while the command line is open
void commandlinekey(int code, bool pressed, int cha);
// appends the clipboard's text to the command line (cut at 259 characters); the cursor stays
void pasteclipboard();
// one Tab completion step on the text
void completecommand(fixedstring &buf);
// registers a completion for a command: type files (folder, extension or none) or list (list text);
// an empty source removes the command's completion
void addcompletion(const char *command, int type, const char *source, const char *extension);
// writes one complete/listcomplete line per command completion to the saved configuration
void writecompletions(FILE *f);
// runs the history entry n back (0: the latest) as if entered again
void runhistory(int n);
// shutdown: releases the history and the completion tables
void clearcommandline();

// the window's keyboard modes follow the command line: Unicode translation while it is open, key
// repeat while it is open outside edit mode; installed by the client, defaults do nothing
struct commandlinehooks
{
    void (*unicode)(bool on);
    void (*keyrepeat)(bool on);
};
extern commandlinehooks commandlinehook;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
// (the dedicated server has no window to type into)
inline constexpr wiringneeds commandlinehookwiring = { wiredclient, nullptr, "" };
