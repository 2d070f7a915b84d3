// Script menus: named menus defined with newgui, a stack of open menus of which the top is shown,
// the queue of actions that clicks leave for the next main-loop step, and the apply-changes dialog
// that collects settings waiting for a graphics or sound reset.
#pragma once
#include "engine/core/wiring.h"
#include "common/geom.h"
#include "common/growarray.h"
#include "common/keyedtable.h"
#include "engine/ui/gui.h"

struct menu : g3d_callback
{
    char *name = nullptr, *header = nullptr, *contents = nullptr;
    void fillwindow(g3d_gui &g, bool layout) override;
    // the menu was taken off the stack
    virtual void clear() {}
};

// one setting waiting for a reset: kinds is a changekind mask
struct pendingchange
{
    int kinds;
    char *description;
};

extern keyedtable<menu *> menutable;
extern growarray<menu *> menustack;
extern fvec3 menupos;
extern int menustart, menutab;
extern g3d_gui *activemenugui;
extern growarray<char *> menuactions;
extern bool clickcloses, closemenuspending;
extern int menudistance, menuautoclose, applydialog;
extern growarray<pendingchange> pendingchanges;
extern menu *applymenu;

// what the menus need beyond the GUI; defaults: no textures, no server list
struct menuenvironment
{
    // the texture of an image path, or null when it cannot be loaded
    texrecord *(*texture)(const char *path);
    // lays out the server browser; the name of the server clicked this frame or null
    const char *(*listservers)(g3d_gui *g);
};
extern menuenvironment menuenv;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
inline constexpr wiringneeds menuenvwiring = { wiredclient, nullptr, "" };

fvec3 &menuorigin(fvec3 &v);
void pushmenu(menu *m, int position);
int popmenus(int n);
void popmenu();
void removemenu(menu *m);
void popmenusto(int position);
void queueopenmenu();
void runmenuactions();
void queuevaraction(const char *name, int value, const char *change);
int identintvalue(const char *name);
void showgui(const char *name);

void addpendingchange(const char *description, int kinds);
void droppendingchanges(int mask);
