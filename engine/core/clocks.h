// The program's clocks, shared by every layer; the main loop advances them once per frame.
#pragma once

// real clock of the current frame in ms: never decreasing
extern int realmillis;
// game clock in ms: the sum of all gamestep values; starts at 0
extern int gametime;
// game time that passes in this frame, in ms
extern int gamestep;
