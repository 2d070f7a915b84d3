// Dynamic lights: short-lived point lights of muzzle flashes, explosions and game effects. Game code
// adds them with spawndynlight; each frame agedynlights drops the expired ones, lets the game add the
// frame's own and computes every light's current radius and colour; the world pass lists the visible
// ones nearest first, packs up to maxdynlights of them into each chunk they reach and hands them to
// the world shaders; model drawing sums their colour at a model (sumdynlightsat). They exist only
// with shaders: on the fixed-function path nothing is stored.
//
// The arithmetic here calls no GL: bindvalights computes the shader values (dynlightparams) and the
// windowed side queues them.
#pragma once
#include <cstdint>
#include "common/geom.h"
#include "common/growarray.h"

struct geomchunk;

enum dynlightflags
{
    dynlightshrink = 1, // the radius falls to 0 during the fade
    dynlightgrow = 2,   // the radius grows from the initial radius over the whole life
    dynlightflat = 4    // the colour neither blends nor fades
};

struct dynlightrec
{
    fvec3 origin;
    float radius, initradius, curradius;
    float distance; // camera distance minus the current radius (collectvisiblelights)
    fvec3 colour, initcolour, curcolour;
    int fade, peak; // ms of the final fade and of the first phase
    int expiry;     // gametime at spawn + peak + fade
    int flags;
};

enum
{
    maxvisibledynlights = 63,
    maxchunkdynlights = 5
};

// settings: lights per chunk (0 lists nothing) and the spawn and visibility distance
extern int maxdynlights, dynlightdist;
// sorted by rising expiry; the visible list of this frame, nearest first
extern growarray<dynlightrec> dynlights;
extern growarray<dynlightrec *> visibledynlights;

void spawndynlight(const fvec3 &origin, float radius, const fvec3 &colour, int fade, int peak, int flags, float initradius,
                   const fvec3 &initcolour);
// once per frame at the start of the frame: expiry, the game's lights, current radius and colour
void agedynlights();
// the current radius and colour of one light at gametime
void agedynlight(dynlightrec &l);
// once per world pass: the visible lights, nearest first, at most 63
void collectvisiblelights();
// the chunk's mask of up to maxdynlights visible-list indices + 1 in 6-bit fields
void assignvalights(geomchunk *chunk);

// the shader values of one chunk's lights: per light the vertex slot 10 + j "dynlight%dpos", the pixel
// slot j - 1 of the same name (lights after the first) and the pixel slot 10 + j "dynlight%dcolor"
struct dynlightparam
{
    const char *name;
    bool pixel;
    int index;
    float value[4];
};
// fills out (room for 3 * maxchunkdynlights) and returns the parameters written; lights counts the lights
int dynlightparams(const geomchunk *chunk, const int origin[3], dynlightparam *out, int &lights);
// adds the light of every dynamic light reaching p to colour (model drawing); direction stays as it is
void sumdynlightsat(const fvec3 &p, fvec3 &colour, fvec3 &direction);
// drops every light (tests)
void cleardynlights();
