// The water settings and the liquid colours of the loaded map. The colours live in the map header;
// a triple of zeros means the built-in default, so every user asks here for the colour in force.
// (waterfog and lavafog are the camera's, reflectdist culling's: they are read there first.)
#pragma once
#include <cstdint>

extern int waterreflect, waterrefract, waterenvmap, waterfallrefract, refractfog, watersubdiv, waterlod, waterspec, oqwater,
    waterfade, reflectsize, maxreflect, maskreflect, reflectscissor, reflectvfc;
// vertwater is the material surfaces' (materials.h)

// the colour in force (R, G, B): the map's, else water 20, 70, 80 and lava 255, 64, 0; waterfalls
// fall back to the water colour
void currentwatercolour(uint8_t rgb[3]);
void currentlavacolour(uint8_t rgb[3]);
void currentwaterfallcolour(uint8_t rgb[3]);
// the three colour commands' work: each argument clamped to 0..255
void setliquidcolour(uint8_t header[3], int r, int g, int b);

// run when a setting that shapes the water targets changes (the windowed water code frees them)
extern void (*freewaterbuffershook)();
