// Map-model triggers: the per-frame state machine of triggered map models, level trigger aliases
// ("level_trigger_<tag>") and the trigger command.
#pragma once
#include <cstdint>

// trigger states of a triggered map model (worldentity::trigstate)
enum
{
    trigrest = 0,
    trigopening = 1,
    trigopen = 2,
    trigclosing = 3,
    triggone = 4
};
// trigger flag bits
enum
{
    trigsolid = 0x01,
    trigstaysopen = 0x02,
    trigrearms = 0x04,
    trigvanishes = 0x08,
    trigautoclose = 0x10,
    trignoisy = 0x20,
    triglocked = 0x40
};
// flag words indexed by trigger kind (attrib3 & 15)
extern const int32_t triggerflags[16];
// the state handed to a level trigger alias
extern int triggerstate;

// the per-frame trigger step (game modules call it from tickworld)
void updatemaptriggers();
// moves the locked triggers of a tag that are in the from state
void settriggerstate(int tag, int fromstate, int targetstate);
// runs the level trigger alias of a tag with triggerstate = value
void leveltrigger(int tag, int value);
// every triggered map model back to rest
void cleartriggerstate();
