// The script executor: statements, words, blocks, substitution, alias calls, results and sleeps.
#pragma once
#include "engine/core/clocks.h"
#include <cstddef>

// result text of the command being executed (set with result/setresultint), taken over by the executor
extern char *commandresult;
// set while a key's press action runs: the "D" letter passes 1 and queues the command for the release
extern bool keypressaction;
// queues a copy of the text to run at the pressed key's release; false when no press runs.
// The key bindings install it; the default queues nothing.
extern bool (*queuereleasehook)(const char *text);
// argument count of the most recent alias call (the script variable "numargs")
extern int numargs;

// executes every statement; returns the last result (a new text the caller releases) or none
char *evalscript(const char *text);
// texts run more than once are kept split into statements and words (false: always parse afresh;
// the results are the same either way)
extern bool scriptcaching;
// empties that store of compiled texts and the spare result buffers (a fuzz target starts each
// input from the same store)
void forgetcompiledtexts();
// evalscript, the result read with readint (none gives 0)
int runscript(const char *text);
// runs the identifier of exactly that name as a statement without arguments, the result read as
// runscript reads it; the name is looked up, never parsed, so ";" or brackets in it run nothing else.
// An unknown name prints the executor's "unknown command: %s".
int runnamedident(const char *name);
// reads a file found through the home and package folders and executes it; false when it can't be read
bool runscriptfile(const char *name);
// runscriptfile, printing "could not read" when it fails (the exec command)
bool execfile(const char *name);
// defines or redefines an alias; ownership of text passes
void definealias(const char *name, char *text);
// the alias's current text (not a copy), or the empty text
const char *aliasvalue(const char *name);
// runs the due sleep entries; once per frame after gametime advanced
void checksleep(int now);
// false: releases all sleep entries; true: only those made while overriding
void purgesleeps(bool overridingonly);
// number of pending sleep entries
int pendingsleeps();

// "%d" without the formatter: out holds at least 12 cells; the length written
int formatint(char *out, int v);
// result helpers for commands
void result(const char *text);
void setresultint(int value);
// a new text holding s[0..n) as a result (released with delete[] or dropresult), made in a spare
// buffer when one is at hand
char *newresult(const char *s, size_t n);
// releases a result text its owner is done with (none is fine): kept as a spare buffer for the
// next result, or freed
void dropresult(char *text);
// appends a new copy of each list element to the array
template <class T> struct growarray;
void splitlistwords(const char *list, growarray<char *> &out);
// a new text of the words concatenated, with single blanks between them when asked
char *joinwords(char **words, int count, bool blanks);
