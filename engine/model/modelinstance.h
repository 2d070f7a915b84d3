// Drawing one model instance: the one entry through which map models, game objects and actors put a
// model on screen. drawmodelinstance culls the instance (frustum, water plane, distance, PVS and
// chunks, its body's own occlusion query), computes or reuses its light, resolves attached models,
// shows debugging boxes, and draws it at once with its dynamic shadow or queues it in the open
// model batch (modelbatch.h).
#pragma once
#include "engine/model/model.h"

struct dynbody;

// modeldrawflags
enum
{
    mdlcullfrustum = 0x1,      // the view frustum, and the water plane and reflectdist in water passes
    mdlculldistance = 0x2,     // distance / radius beyond maxmodelradiusdistance
    mdlcullocclusion = 0x4,    // hidden by the PVS or by out-of-view geometry chunks
    mdlquery = 0x8,            // the body's own occlusion query
    mdlshadow = 0x10,          // casts into the shadow map, or a dynamic shadow without one
    mdldynshadow = 0x20,       // as 0x10, the dynamic shadow along the shadow map's light
    mdllight = 0x40,           // lit from the world's and the dynamic lights, once per gametime
    mdldynlight = 0x80,        // the dynamic lights added every call
    mdltranslucent = 0x100,
    mdlfullbright = 0x200
};

// the light at an instance, kept by the caller between frames
struct instancelight
{
    fvec3 colour = fvec3(1, 1, 1);
    fvec3 direction = fvec3(0, 0, 1);
    int time = -1;             // gametime of the last computation
};

// culls, lights and draws (or batches) one instance of a named model; a name that cannot be loaded
// draws nothing
void drawmodelinstance(instancelight *light, const char *name, int animcode, const fvec3 &pos, float yaw, float pitch,
                       int flags, dynbody *d, tagattachment *attachments, int basetime, float speed);
// an invisible box around an instance inside the body's own occlusion query
void drawdynbodyquery(model *m, dynbody *d, const fvec3 &centre, float radius);
// four vertical side rectangles of a box (yradius <= 0: the same as xradius)
void drawbboxoutline(const fvec3 &centre, float below, float above, float xradius, float yradius);
// a body's footprint ellipse turned by its yaw
void drawdynbodyboxes(dynbody *d, float xradius, float yradius, float yaw);

// the instance sphere: the model's box widened by known attachments, its centre turned by the yaw
// (turned false: as the batched draw does) and moved to the position
void instancesphere(model *m, tagattachment *attachments, const fvec3 &pos, float yaw, bool turned, fvec3 &centre, float &radius);
// a dynamic shadow is drawn for these flags here (shadow maps off or path 0, dynshadow, a stencil)
bool wantsdynshadow(int flags);
// the shadow-map intensity of an instance: 1, fading over a second for the dying animation
float shadowintensity(int animcode, int basetime);
// whether a water pass is drawn, and the refraction side (-1 from above, 1 from below, else 0)
bool inwaterpass();
int refractionside();
