// The start of the program that the client and the dedicated server share, and the dedicated server's
// whole run. It needs no window: the dedicated server's own build (the headless libraries alone, as the
// program's wiring check runs it) and the windowed program start a server through the same code.
#pragma once

// prints a start-up stage's line ("init: sdl")
void startstage(const char *name);
// fills the slots the command line and the server's start need of the headless layers above the core
// (the server options go to the server's parser); before parsecommandline
void installstarthooks();
// "init: sdl" (the timer; the client also audio and video) and "init: enet"; fatal when either fails
void initsdlandnet(bool dedicated);
// the dedicated server once the command line is read: the two stages above, then its loop until SIGINT
// or SIGTERM; returns the exit status
int rundedicatedprogram();
// the dedicated server's own program: the command line as the program takes it (-d implied), then
// rundedicatedprogram
int dedicatedmain(int argc, char **argv);
