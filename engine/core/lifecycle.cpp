/*
 * Linear scans over the fixed table lifecycleorder do all the work here. Registering only fills a
 * row's listener pointer, so a row's position, not the time of registration, decides when it runs.
 */
#include "engine/core/lifecycle.h"
#include <cstdio>
#include <cstring>

// Names repeat across events ("shaders" stands under three), so both event and name must match.
static lifeplace *findplace(lifeevent event, const char *name)
{
    for(int i = 0; i < lifecycleplaces; i++)
    {
        lifeplace &p = lifecycleorder[i];
        if(p.event == event && !strcmp(p.name, name)) return &p;
    }
    return nullptr;
}

bool addlistener(lifeevent event, const char *name, void (*fn)())
{
    lifeplace *p = findplace(event, name);
    if(!p)
    {
        // stderr: this runs from static initialisers, before the console exists
        fprintf(stderr, "lifecycle: no place for listener \"%s\" of event %s\n", name, lifeeventname(event));
        return false;
    }
    p->listener = fn;
    return true;
}

void (*findlistener(lifeevent event, const char *name))()
{
    lifeplace *p = findplace(event, name);
    return p ? p->listener : nullptr;
}

void removelistener(lifeevent event, const char *name)
{
    if(lifeplace *p = findplace(event, name)) p->listener = nullptr;
}

void runlifecycle(lifeevent event)
{
    for(int i = 0; i < lifecycleplaces; i++)
    {
        const lifeplace &p = lifecycleorder[i];
        // The pointer is read at its turn, so a listener removed by an earlier one in this run is
        // skipped.
        if(p.event == event && p.listener) p.listener();
    }
}

std::vector<std::string> emptylifeplaces(bool dedicated, const char *module)
{
    std::vector<std::string> out;
    for(int i = 0; i < lifecycleplaces; i++)
    {
        const lifeplace &p = lifecycleorder[i];
        if(p.listener || !(p.programs & (dedicated ? wireddedicated : wiredclient))) continue;
        // With a null module, places bound to a module are not reported.
        if(p.module && (!module || strcmp(p.module, module))) continue;
        out.push_back(std::string("lifecycle ") + lifeeventname(p.event) + "." + p.name);
    }
    return out;
}

const char *lifeeventname(lifeevent event)
{
    // Indexed by lifeevent, so the strings must keep the enum's order.
    static const char *const names[lifeeventcount] = { "loadeffects", "releasegl", "restoregl", "mapreset", "shutdown" };
    return event >= 0 && event < lifeeventcount ? names[event] : "?";
}
