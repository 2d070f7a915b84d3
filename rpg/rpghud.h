// What the rpg module shows: the HUD (the chosen weapon's name, the frame image with the health and
// mana bars), the first-person fist, the objects of the world with their health meters, the queue
// of the object windows and the player window. The rpg client's drawing slots (rpghud.cpp) decide
// what is drawn; the pictures go through rpgdrawhook, which the program fills (rpgrender.cpp) and
// tests record.
#pragma once
#include "common/geom.h"

struct dynbody;

// calls into the renderer, the models and the particles; every slot starts as a do-nothing default
struct rpgdrawhooks
{
    // the current matrix becomes an orthographic space x 0..width, y height..0 (top to bottom)
    void (*hudspace)(int width, int height);
    // a line of text in the active font with its top left at (x, y) of that space, and its size
    void (*hudtext)(const char *text, int x, int y);
    void (*hudmeasure)(const char *text, int &width, int &height);
    // a quad of an image (clamped) from (x0, y0) to (x1, y1), texture (0, 0) at the top left, in a
    // colour whose alpha blends it over what lies below
    void (*hudquad)(const char *path, float x0, float y0, float x1, float y1, float r, float g, float b, float a);
    // one instance of a named model, without light record or attachments (drawmodelinstance)
    void (*model)(const char *name, int animcode, const fvec3 &pos, float yaw, float pitch, int flags, dynbody *d,
                  int basetime, float speed);
    // a body's actor model without attachments (drawactormodel)
    void (*actor)(dynbody *d, const char *name, int attackanim, int attackwindow, int lastaction, int lastpain,
                  float groundoffset);
    // a one-frame meter particle (spawnprogressbar)
    void (*meter)(const fvec3 &pos, float value, int kind, int fade);
    // the frame's view is not the player's own eyes
    bool (*viewoutsideplayer)();
};
extern rpgdrawhooks rpgdrawhook;
void resetrpgdrawhooks();

// the HUD's images
extern const char *const rpghudimage, *const rpghudbar;
// the lengths of the health and mana bars of a value against its effect cap: value x 193 / cap in
// integers; 0 (nothing drawn) when the cap is 0 or less or the value is not above 0
int rpgbarlength(int value, int cap);
