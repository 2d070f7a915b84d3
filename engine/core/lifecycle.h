// Lifecycle events whose work belongs to many parts of the program: the effects' start-up stage, the
// two halves of the GL reset, the map reset and the shutdown. Each part puts a named listener at its
// place; the places of every event, and so the order in which the listeners run, are stated in one
// file, engine/core/lifecycleorder.cpp, never left to the order of static initialisation.
#pragma once
#include "engine/core/wiring.h"

enum lifeevent
{
    lifeloadeffects, // "init: gl: effects", after the fonts: the effects take their GL objects and shaders
    lifereleasegl,   // resetgl, before the window is made anew: every GL object goes
    liferestoregl,   // resetgl, in the new GL context: the GL objects come back
    lifemapreset,    // a new or loaded map: what lives above the world forgets the old map
    lifeshutdown,    // after quit: what is freed before the program ends
    lifeeventcount
};

// one place in an event's order; listener is null while nobody took the place. A place the running program
// needs (programs and module as in engine/core/wiring.h) and that nobody took is reported by the wiring
// check: an empty place is skipped silently, so a part whose registration is lost would go unnoticed.
struct lifeplace
{
    lifeevent event;
    const char *name;
    int programs;                 // wiredclient, wireddedicated or both
    const char *module = nullptr; // only while this game module runs; null: with every module
    void (*listener)() = nullptr;
};
// every event's places, each event's in the order its listeners run (lifecycleorder.cpp)
extern lifeplace lifecycleorder[];
extern const int lifecycleplaces;

// puts fn at the event's place of that name, replacing the listener there (so registering twice runs it
// once); a name without a place is a fault of the program: said on stderr, false. Returns true else, so
// that a file can register from a static initialiser.
bool addlistener(lifeevent event, const char *name, void (*fn)());
// the listener at a place (null when empty or unknown), and emptying a place (tests)
void (*findlistener(lifeevent event, const char *name))();
void removelistener(lifeevent event, const char *name);
// runs the event's listeners in the stated order, skipping empty places
void runlifecycle(lifeevent event);
// the event's name ("loadeffects", ...), for messages
const char *lifeeventname(lifeevent event);
// the places the program (dedicated or client, running the game module) needs and nobody took, as
// "lifecycle <event>.<name>" (the wiring check lists them with the slots)
std::vector<std::string> emptylifeplaces(bool dedicated, const char *module);
