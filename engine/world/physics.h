// Body movement and the physics step: a fixed-length clock cuts each frame's game time into substeps;
// each substep applies gravity and slope pull, turns keys or an AI's aim into velocity with friction,
// and moves the body in pieces, stepping up stairs, sliding along walls, landing and swimming, and
// reports jumps, landings, liquid changes and deadly contact to the game module.
#pragma once
#include "common/geom.h"

struct physbody;

// the physics clock
extern int physicstime;  // game time up to which physics has run (ahead of the frame by < one step)
extern int physicsstep;  // length of one substep in ms
extern int physicssteps; // substeps this frame

const float physgravity = 200, physjumpspeed = 125, physstepheight = 4.1f;
const float physfloorz = 0.867f, physslopez = 0.5f, physslidez = 0.2f;
const int physlandingtime = 800;

// the game speed in percent the clock cuts by (the "gamespeed" setting; 100 when none is registered)
int physicsgamespeed();
// once per frame, before any body moves
void stepphysicsclock();
// starts the clock again at 0 (map start, tests)
void resetphysicsclock();
// moves a body over this frame's substeps; local bodies are interpolated
void advancephysent(physbody *body, int resolution, bool local);
// one substep; false only when a camera was blocked
bool stepphysent(physbody *body, int resolution, bool local, int ms);
// one piece of motion with collision; d (the caller's own, no part of the body) is redirected along
// walls and floors
bool movebody(physbody *body, fvec3 &d);
// re-derives floornormal after a position from the network
void refreshgroundstate(physbody *body);
// the pieces of a substep
void applygravity(physbody *body, bool inliquid, int ms);
void applyvelocity(physbody *body, bool local, bool inliquid, bool floating, int ms);
bool trystepup(physbody *body, fvec3 &d, float height);
bool findfloor(physbody *body, bool collided, const fvec3 &obstacle, bool &slide, fvec3 &floor);
void adapttofloor(physbody *body, fvec3 &d, const fvec3 &n);
void slidealongwall(physbody *body, fvec3 &d, const fvec3 &n, bool horizontalonly);
void redirectmotion(physbody *body, const fvec3 &old, fvec3 &d);
void landonsurface(physbody *body, fvec3 &d, const fvec3 &n);
void slidedownsurface(physbody *body, fvec3 &d, const fvec3 &n);
