// Environment maps of the world: the entries of the map's envmap entities, captured from the world
// ("generating environment maps..."), and the sky's map built from the sky box. The lookups and the
// face table are in envmapmath.h.
#pragma once
#include "engine/render/envmapmath.h"

// the entries of the map's envmap entities and the sky's map (at a map load)
void setupenvmaps();
// captures every entry (after the geometry is built)
void bakeenvmaps();
// renders the world at o into a new zede-map texture of size 2^s
unsigned captureenvcubemap(const fvec3 &o, int s);
// the sky box's faces as a zede map of at most size texels; 0 without a sky box
unsigned skyenvcubemap(int size);
// deletes the sky's map and every entry's texture and empties the list
void deleteenvmaps();
