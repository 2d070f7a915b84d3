// Movement key commands, phystest and the physics settings.
#include "engine/world/movement.h"
#include "engine/world/bodies.h"
#include "engine/world/collision.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include <cstdio>

int maxroll = registerintvar("maxroll", 0, 3, 20, &maxroll, nullptr, identpersist);
int floatspeed = registerintvar("floatspeed", 10, 100, 1000, &floatspeed, nullptr, 0);
int physinterp = registerintvar("physinterp", 0, 1, 1, &physinterp, nullptr, 0);

// Looked up anew on each key event, so no pointer outlives a change of game; callers must handle
// null.
physbody *movementbody() { return activegameclient ? activegameclient->dynentbyindex(0) : nullptr; }

// The latest press wins, and a release falls back to the opposite key if that is still held. With
// back held, pressing forward changes forwardmove from -1 to 1, and releasing it gives -1 again;
// with neither held it is 0.
void forwardkey(bool p)
{
    physbody *b = movementbody();
    if(!b) return;
    b->keyforward = p;
    b->forwardmove = p ? 1 : (b->keyback ? -1 : 0);
}
void backwardkey(bool p)
{
    physbody *b = movementbody();
    if(!b) return;
    b->keyback = p;
    b->forwardmove = p ? -1 : (b->keyforward ? 1 : 0);
}
// Same fallback as forwardkey on the sideways axis, where left is 1 and right is -1.
void leftkey(bool p)
{
    physbody *b = movementbody();
    if(!b) return;
    b->keyleft = p;
    b->sidemove = p ? 1 : (b->keyright ? -1 : 0);
}
void rightkey(bool p)
{
    physbody *b = movementbody();
    if(!b) return;
    b->keyright = p;
    b->sidemove = p ? -1 : (b->keyleft ? 1 : 0);
}
void jumpkey(bool p)
{
    physbody *b = movementbody();
    // The body test must come first: a non-null body implies that activegameclient is set, which
    // makes the second call valid.
    if(!b || !activegameclient->jumpallowed()) return;
    b->jumprequest = p;
}
void attackkeycmd(bool p)
{
    if(activegameclient) activegameclient->attackkey(p);
}

// A null body prints nothing, so either line of phystest may be absent. The mask keeps the name
// index within 0 to 7.
static void printbody(const char *label, const physbody *b)
{
    if(!b) return;
    printf("PHYS(%s): %s, air %d, floor: (%f, %f, %f), vel: (%f, %f, %f), g: (%f, %f, %f)\n", label, contactnames[b->contact & 7],
           b->airtime, b->floornormal.x, b->floornormal.y, b->floornormal.z, b->velocity.x, b->velocity.y, b->velocity.z,
           b->fallvelocity.x, b->fallvelocity.y, b->fallvelocity.z);
}
void phystest()
{
    printbody("pl", movementbody());
    printbody("cam", physhook.viewcamera());
    // in order with the console's own lines, also when standard output is a file
    fflush(stdout);
}
static int phystestreg = registercommand("phystest", phystest, "");

// the key command objects: each declares one command with the key's pressed state
#define KEYCOMMAND(cls, cmdname, effect)                                                                                         \
    static void cls##fn(int *p) { effect(*p != 0); }                                                                             \
    COMMANDCLASS(cls, cmdname, cls##fn, "D")
// The command receives the key state as an integer, and any nonzero value counts as pressed.
KEYCOMMAND(cmd_backward, "backward", backwardkey)
KEYCOMMAND(cmd_forward, "forward", forwardkey)
KEYCOMMAND(cmd_left, "left", leftkey)
KEYCOMMAND(cmd_right, "right", rightkey)
KEYCOMMAND(cmd_jump, "jump", jumpkey)
KEYCOMMAND(cmd_attack, "attack", attackkeycmd)
