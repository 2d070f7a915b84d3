// The Mumble link: while `mumble` is on, the local player's position and orientation go into the
// record the Mumble voice-chat program publishes, once per frame.
#pragma once
#include "common/geom.h"

// where the local player stands and looks
struct mumblehooks
{
    // the local player's position and yaw and pitch in degrees; false when there is none;
    // default: body 0 of the active game client
    bool (*playerpose)(fvec3 &position, float &yaw, float &pitch);
};
// not in the wiring check (engine/core/wiring.h): its defaults are the engine's own answers, which tests replace
extern mumblehooks mumblehook;

extern int mumble;              // the setting: 1 keeps the link open
extern unsigned int mumbletick; // the record's tick: increased by every update

// opens the voice program's record and writes the application name; silent when it is not there
void openmumble();
// the same on a named object of the caller's choice (openmumble passes the platform's name)
bool openmumbleat(const char *objectname);
void closemumble();
bool mumbleopen();
// writes version, tick, position, front and top; nothing while the link is closed
void updatemumble();
