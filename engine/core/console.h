// Console output: every line goes to the console's line list and to standard output without colour codes.
#pragma once
#include <cstdarg>

// bit flags of console lines
enum linekind
{
    linekindinfo = 1, linekindwarning = 2, linekinderror = 4, linekinddebug = 8,
    linekindstartup = 0x10, linekindecho = 0x20, linekindchat = 0x100, linekindteamchat = 0x200,
    linekindgameevent = 0x400
};

// prints a formatted line of the given kind
void consolemsg(int kind, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void consolemsgv(int kind, const char *fmt, va_list args);
// prints a formatted info line
void consoleinfo(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// copies text into out (size cells) with colour codes ("\f" + one character) and unprintable characters removed
void stripcolourcodes(char *out, const char *text, int size);
