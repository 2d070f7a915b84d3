// The program's entry and its frame loop: start-up stages, clocks, events, the game's tick, the
// server frame, drawing, quitting and shutdown.
#pragma once

struct dynbody;

// the game client's body 0, fetched once at "init: world"
extern dynbody *localplayer;

// the whole program: start-up stages, then frames until quit (never returns for the client)
int quillmarrowmain(int argc, char **argv);

// takes window events until a key-down of code (consumed: true) or an empty queue (false);
// every other event waits in the pending list for the event pump
bool pollforkey(int code);
// key repeat on (500 ms delay, 30 ms interval) or off
void togglekeyrepeat(bool on);
// turns the view camera by a relative mouse motion
void applymousemotion(int dx, int dy);
// the quit command: writes what is saved at exit, shuts down and exits with status 0
[[noreturn]] void quitprogram();
// the event pump of one frame
void processevents();
