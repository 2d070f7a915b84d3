// Saved configuration: the user's settings written on exit as a script that the next start runs:
// player lines of the game, crosshairs, persistent variables, key bindings, persistent aliases and
// completions. Every text is written in a form that reads back as exactly the same text; a text
// with no such form is left out with a warning, so no saved text can break out of its line.
#pragma once
#include <cstdio>

// writes the active game client's configuration file through the safe writer (command "writecfg")
void writecfg();
// writes the configuration to an already located path; false when it could not be written
bool writecfgto(const char *path, const char *defaultsname, const char *autoexecname);

// the crosshair lines come from the HUD, which is a windowed layer; the default writes nothing
extern void (*savecrosshairshook)(FILE *f);

// how a text is written into a saved script so that reading it back gives the same text
enum savedform
{
    savednone = 0, // no form reads back unchanged: leave the line out
    savedblock,    // [text]: the block reads back unchanged
    savedquoted    // "text": no quote or line end inside
};
savedform savedtextform(const char *text);
// the same for the value of a variable line ("name value"): a value of exactly "=" would make the
// line an alias definition, whatever its brackets, so it has no form
savedform savedvalueform(const char *text);
inline char savedopen(savedform f) { return f == savedquoted ? '"' : '['; }
inline char savedclose(savedform f) { return f == savedquoted ? '"' : ']'; }
// whether a name can be written between double quotes and read back unchanged
bool savednameok(const char *name);
// whether "[text]" reads back as text: follows the executor's block rules (line ends, quotes,
// comments, nesting and at-sign substitution) over text and its closing bracket
bool blockreadsback(const char *text);
