// Fatal errors: the one way the program stops on an error it cannot go on from.
#pragma once

// called once, by the first fatalerror, with its message: the windowed client installs one that
// shows the cursor and a message box and shuts SDL down; the default does nothing
extern void (*fatalhook)(const char *message);

// prints the message (cut at 259 characters) to standard output, runs fatalhook and exits with status 1;
// a nested second call only prints, later ones print nothing
[[noreturn]] void fatalerror(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
