/*
 * Collects every registered slot and works out which ones a running program still has at their
 * defaults. Registrations append entries to one shared list during static initialisation. Later
 * unwiredslots walks that list for one program and module, compares live bytes with the saved
 * default bytes or asks a predicate, and adds the empty lifecycle places. The report function
 * turns the result into output, so it has to run after the higher layers have filled their slots.
 */
#include "engine/core/wiring.h"
#include "engine/core/lifecycle.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
struct wiredentry
{
    std::string name;
    // Points into the installed table and is read at check time, so the table must outlive the
    // registry. It stays null for entries made by wirecheck, which are judged by stilldefault
    // instead.
    const unsigned char *live = nullptr;
    std::vector<unsigned char> defaults;
    wiringneeds needs = { 0, nullptr, "", "" };
    std::vector<wiringslot> slots;
    size_t size = 0;
    bool (*stilldefault)() = nullptr;
};

// filled during static initialisation, in whatever order the units come: built on first use
std::vector<wiredentry> &registry()
{
    static std::vector<wiredentry> entries;
    return entries;
}

// the space-separated names of an optional list
std::vector<std::string> words(const char *list)
{
    std::vector<std::string> out;
    for(const char *p = list; *p;)
    {
        while(*p == ' ') p++;
        const char *end = p;
        while(*end && *end != ' ') end++;
        // Trailing spaces leave end equal to p, so no empty word is stored.
        if(end > p) out.push_back(std::string(p, end - p));
        p = end;
    }
    return out;
}
} // namespace

int wiretable(const char *name, const void *live, const void *defaults, size_t size, const wiringneeds &needs,
              std::initializer_list<wiringslot> slots)
{
    wiredentry e;
    e.name = name;
    e.live = (const unsigned char *)live;
    // The bytes are copied because the source may be gone later: wirepointer passes the address of
    // its own parameter.
    e.defaults.assign((const unsigned char *)defaults, (const unsigned char *)defaults + size);
    e.needs = needs;
    e.slots.assign(slots.begin(), slots.end());
    e.size = size;
    registry().push_back(e);
    return 0;
}

int wirecheck(const char *name, bool (*stilldefault)(), int programs, const char *module)
{
    wiredentry e;
    e.name = name;
    e.needs = { programs, module, "", "" };
    e.stilldefault = stilldefault;
    registry().push_back(e);
    return 0;
}

std::vector<std::string> unwiredslots(bool dedicated, const char *module)
{
    std::vector<std::string> out;
    for(const wiredentry &e : registry())
    {
        // programs is a bit mask, so an entry for both programs passes either test.
        if(!(e.needs.programs & (dedicated ? wireddedicated : wiredclient))) continue;
        // An entry bound to a module is also skipped when no module is given.
        if(e.needs.module && (!module || strcmp(e.needs.module, module))) continue;
        if(e.stilldefault)
        {
            if(e.stilldefault()) out.push_back(e.name);
            continue;
        }
        std::vector<std::string> optional = words(e.needs.optional), serveroptional = words(e.needs.serveroptional);
        // the slots must cover the table, one pointer each, so that a slot added later is not missed
        size_t covered = 0;
        for(const wiringslot &s : e.slots)
        {
            // Counted before the range check. With 8-byte pointers, a 24-byte table listing two
            // slots covers 16 and is reported.
            covered += sizeof(void (*)());
            if(s.offset + sizeof(void (*)()) > e.size)
            {
                out.push_back(e.name + "." + s.name + " (outside the table)");
                continue;
            }
            bool mayrest = false;
            for(const std::string &w : optional)
                if(w == s.name) mayrest = true;
            if(dedicated)
                for(const std::string &w : serveroptional)
                    if(w == s.name) mayrest = true;
            // Compares the bytes of one pointer, so a slot deliberately set to its default
            // function also counts as unwired.
            if(!mayrest && !memcmp(e.live + s.offset, e.defaults.data() + s.offset, sizeof(void (*)())))
                out.push_back(s.name[0] ? e.name + "." + s.name : e.name);
        }
        if(covered != e.size) out.push_back(e.name + " (its slot list does not cover the table)");
        // an optional name that is no slot is a stale header
        optional.insert(optional.end(), serveroptional.begin(), serveroptional.end());
        for(const std::string &w : optional)
        {
            bool found = false;
            for(const wiringslot &s : e.slots)
                if(w == s.name) found = true;
            if(!found) out.push_back(e.name + "." + w + " (optional, but no such slot)");
        }
    }
    // a lifecycle place nobody took is skipped without a word when its event runs
    std::vector<std::string> places = emptylifeplaces(dedicated, module);
    out.insert(out.end(), places.begin(), places.end());
    return out;
}

void reportunwiredifasked(bool dedicated, const char *module)
{
    // Presence is what counts: a value of 0 turns the report on too.
    if(!getenv("QUILLMARROW_UNWIRED")) return;
    std::vector<std::string> missing = unwiredslots(dedicated, module);
    for(const std::string &s : missing) printf("unwired: %s\n", s.c_str());
    printf("unwired slots: %d\n", (int)missing.size());
    fflush(stdout);
}
