// Movement key commands and physics settings: the six commands movement and attack keys are bound
// to ("forward", "backward", "left", "right", "jump", "attack"), the phystest diagnostic and the
// settings that shape the local player's movement.
#pragma once

struct physbody;

extern int maxroll;    // largest roll in degrees while strafing (persistent)
extern int floatspeed; // flying speed of the local player in percent of topspeed

// the local player the key commands act on: the game client's body 0, null without a game
physbody *movementbody();
// the key commands' effects with pressed state p (also called by the registered commands)
void forwardkey(bool p);
void backwardkey(bool p);
void leftkey(bool p);
void rightkey(bool p);
void jumpkey(bool p);
void attackkeycmd(bool p);
// prints the local player's and the camera's contact state, floor and velocities to standard output
void phystest();
