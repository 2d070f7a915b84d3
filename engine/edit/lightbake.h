// The light baker: the calclight and patchlight commands with their progress screen and Escape to
// abort, the lightmapper's settings, the walk that lights every face of the world, and the fix-up of
// light directions in old maps. Baking runs on the main thread inside the command; an SDL timer only
// raises lighttimerflag every 250 ms so the loops know when to draw progress and poll Escape.
#pragma once
#include "engine/core/wiring.h"
#include <atomic>
#include <cstdint>

struct octcube;

// settings (ranges as registered)
extern int lightprecision, lighterror, bumperror, lightlod, worldlod, ambient, mmskylight, blurlms, blurskylight, edgetolerance,
    adaptivesample, patchnormals;

// raised by the timer thread, read and lowered by the bake's polls
extern std::atomic<bool> lighttimerflag;
extern uint8_t lightabortflag;

// what the baker needs of a texture slot: its rotation and its shader's type bits (1 normal-mapped,
// 2 environment-mapped); the default answers rotation 0 and the standard shader's bits 0
struct bakeslotinfo
{
    int rotation;
    int shadertype;
};
struct bakehooks
{
    bakeslotinfo (*slotinfo)(int slot);
};
extern bakehooks bakehook;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
inline constexpr wiringneeds bakehookwiring = { wiredeverywhere, nullptr, "" };
void resetbakehooks();

// the quality table -2..3: sets shadowrays, aalevel and mapmodelshadows; false outside the range
bool setlightmapquality(int quality);

// the bake commands (also run by tests); quality out of range prints the error and does nothing
void calclight(int quality);
void patchlight(int quality);

// the poll step of every long loop: false when the bake must stop
bool lightpoll();
// the poll of the normals pass: Escape sets lightabortflag, else the timer flag is lowered
void checklightabort();
// the progress screen of the walk (with the page preview)
void lightprogress();
// a one-bar progress screen inside a bake (the normals pass)
void drawbakeprogress(float fraction, const char *text);
// SDL timer callback: raises lighttimerflag, keeps the interval
uint32_t lighttimertick(uint32_t interval, void *param);

// the walk over the world's cells; lightcell lights the visible faces of one leaf
void lightoctree(octcube *cells, int x, int y, int z, int size);
void lightcell(octcube &c, int x, int y, int z, int size);

// rotates the light directions of normal-mapped faces of maps of version 25 and older by their slot's
// texture rotation
void fixrotatedlightdirs();

// installs the baker's and the light sampler's slots in the map hooks (done at start-up; tests call it
// again after resetting the hooks)
void installlightinghooks();
