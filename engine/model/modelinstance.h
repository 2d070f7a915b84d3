// Drawing one model instance: the one entry through which map models, game objects and actors put a
// model on screen. drawmodelinstance culls the instance (frustum, water plane, distance, PVS and
// chunks, its body's own occlusion query), computes or reuses its light, resolves attached models,
// shows debugging boxes, and draws it at once with its dynamic shadow or queues it in the open
// model batch (modelbatch.h).
#pragma once
#include "engine/model/drawflags.h"
#include "engine/model/model.h"

struct dynbody;

// culls, lights and draws (or batches) one instance of a named model; a name that cannot be loaded
// draws nothing
void drawmodelinstance(instancelight *light, const char *name, int animcode, const fvec3 &pos, float yaw, float pitch, int flags,
                       dynbody *d, tagattachment *attachments, int basetime, float speed);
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
