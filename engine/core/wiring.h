// Which slots a running program left unconnected. Higher layers fill the engine's slots (tables of function
// pointers, lone pointers, service objects) at start-up; a slot nobody fills keeps its do-nothing default and
// fails no test by itself. Every slot registers here with its default, and each table says in its header, in
// a wiringneeds record, in which programs it must be filled and which of its slots may stay at their default.
// With QUILLMARROW_UNWIRED set in the environment the program lists, once it runs its main loop, every slot
// still at its default that it needs ("unwired: <table>.<slot>", then "unwired slots: <count>"), and every
// place of a lifecycle event it needs that nobody took ("unwired: lifecycle <event>.<place>", engine/core/lifecycle.h).
#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

// the programs a slot is needed in
enum
{
    wiredclient = 1,    // the game client (fps or rpg)
    wireddedicated = 2, // the dedicated server (-d)
    wiredeverywhere = wiredclient | wireddedicated
};

// what a table's header says of it
struct wiringneeds
{
    int programs;                    // wiredclient, wireddedicated or both
    const char *module;              // only while this game module runs; null: with every module
    const char *optional;            // slots that may stay at their default, separated by spaces
    const char *serveroptional = ""; // and those that may besides on the dedicated server
};

// one slot of a table: its name and place
struct wiringslot
{
    const char *name;
    size_t offset;
};
#define WIRINGSLOT(table, slot)                                                                                                  \
    wiringslot { #slot, offsetof(table, slot) }

// a table of function pointers: the installed table, its defaults (copied now), its size and every slot in it
// (a table whose listed slots do not cover it is itself reported); returns 0 so that it can initialise a static
int wiretable(const char *name, const void *live, const void *defaults, size_t size, const wiringneeds &needs,
              std::initializer_list<wiringslot> slots);
// a lone function pointer and its default
template <class F> int wirepointer(const char *name, F *live, F initial, int programs, const char *module = nullptr)
{
    static_assert(sizeof(F) == sizeof(void (*)()), "a lone slot is one function pointer");
    return wiretable(name, live, &initial, sizeof(F), { programs, module, "", "" }, { { "", 0 } });
}
// any other slot (a service object, a virtual interface): stilldefault tells whether it is the do-nothing one
int wirecheck(const char *name, bool (*stilldefault)(), int programs, const char *module = nullptr);

// the slots the program (dedicated or client, running the game module) needs and that are still at their
// defaults, as "table.slot" (a lone pointer by its name), and the registrations that are themselves wrong
std::vector<std::string> unwiredslots(bool dedicated, const char *module);
// prints that list when QUILLMARROW_UNWIRED is set (the main loops call it once they run)
void reportunwiredifasked(bool dedicated, const char *module);
