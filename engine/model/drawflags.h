// What a caller of the model drawing names without drawing itself: the flags of one instance and the
// light it keeps between frames. Headless, so the game modules' tables and the pose rules use them
// without the drawing library.
#pragma once
#include "common/geom.h"

// modeldrawflags
enum
{
    mdlcullfrustum = 0x1,   // the view frustum, and the water plane and reflectdist in water passes
    mdlculldistance = 0x2,  // distance / radius beyond maxmodelradiusdistance
    mdlcullocclusion = 0x4, // hidden by the PVS or by out-of-view geometry chunks
    mdlquery = 0x8,         // the body's own occlusion query
    mdlshadow = 0x10,       // casts into the shadow map, or a dynamic shadow without one
    mdldynshadow = 0x20,    // as 0x10, the dynamic shadow along the shadow map's light
    mdllight = 0x40,        // lit from the world's and the dynamic lights, once per gametime
    mdldynlight = 0x80,     // the dynamic lights added every call
    mdltranslucent = 0x100,
    mdlfullbright = 0x200
};

// the light at an instance, kept by the caller between frames
struct instancelight
{
    fvec3 colour = fvec3(1, 1, 1);
    fvec3 direction = fvec3(0, 0, 1);
    int time = -1; // gametime of the last computation
};
