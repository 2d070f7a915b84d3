// What the rpg module shows: the HUD (the frame image along the bottom with the health and mana bars
// and the chosen weapon's name), the first-person view model, the objects of the world with their health meters, the queue
// of the object windows and the player window. The rpg client's drawing (rpghud.cpp) decides what is
// drawn; the pictures go through the engine's client services, which the program provides and tests
// record.
#pragma once
#include "common/geom.h"
#include "engine/core/clientservices.h"

struct dynbody;

// the HUD's images
extern const char *const rpghudimage, *const rpghudbar;
// the HUD frame is laid out for any screen from 640x480 up: its left part (the badge and the bar slots,
// columns 0..rpghudart of the 768-column image) is drawn at its own size and the wood right of it is
// stretched to the screen's right edge; the chosen weapon's name stands on that wood at rpghudtextx
enum
{
    rpghudimagewidth = 768,
    rpghudart = 336,
    rpghudtextx = rpghudart + 16,
    rpghudframeheight = 128
};
// the lengths of the health and mana bars of a value against its effect cap: value x 193 / cap in
// integers; 0 (nothing drawn) when the cap is 0 or less or the value is not above 0
int rpgbarlength(int value, int cap);
