// The body-state table of actor drawing: a body's state (dead, editing, lagged, in pain, attacking,
// swimming, jumping, running) becomes one animcode, a place at its feet and the draw flags for its kind.
// Headless plain decisions; actormodel.h draws what they choose.
#pragma once
#include "common/geom.h"

struct dynbody;

// what an actor is drawn as
struct actorpose
{
    bool drawn = true;
    int animcode = 0, basetime = 0, flags = 0;
    fvec3 pos;
    float yaw = 0, pitch = 0;
};
// the pose of a body at a gametime (local: the player's own body; canmove: the game lets it move)
actorpose chooseactorpose(const dynbody *d, bool local, bool canmove, int attackanimcode, int attackwindow, int lastaction,
                          int lastpain, float extradepth, int now);
