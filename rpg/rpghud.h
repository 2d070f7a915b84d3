// What the rpg module shows: the HUD (the chosen weapon's name, the frame image with the health and
// mana bars), the first-person fist, the objects of the world with their health meters, the queue
// of the object windows and the player window. The rpg client's drawing (rpghud.cpp) decides what is
// drawn; the pictures go through the engine's client services, which the program provides and tests
// record.
#pragma once
#include "common/geom.h"
#include "engine/core/clientservices.h"

struct dynbody;


// the HUD's images
extern const char *const rpghudimage, *const rpghudbar;
// the lengths of the health and mana bars of a value against its effect cap: value x 193 / cap in
// integers; 0 (nothing drawn) when the cap is 0 or less or the value is not above 0
int rpgbarlength(int value, int cap);
