// Dynamic model shadows without shadow maps: the model flattened onto the floor below it along a
// light direction and drawn translucent black, the stencil buffer letting each shadow pixel darken
// once.
#pragma once
#include "engine/model/model.h"

struct dynbody;

void drawdynshadow(const fvec3 &lightdir, model *m, int animcode, const fvec3 &pos, const fvec3 &centre, float radius, float yaw,
                   float pitch, float speed, int basetime, dynbody *d, int flags, tagattachment *attachments);
// the column-major matrix projecting along L onto the plane n . p + w = 0
void planarprojection(const fvec3 &L, const fvec3 &n, float w, float out[16]);
// the shadow direction: the light's horizontal direction, tilted down by its height
fvec3 dynshadowdirection(const fvec3 &lightdir);
// the shadow's darkness: dynshadow percent, faded in water and while dying
float dynshadowintensity(int animcode, int basetime, float floorz);
