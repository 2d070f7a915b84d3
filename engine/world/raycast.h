// Ray casts into the world: one walker for every question about what a ray hits (weapons, view
// aim, sight lines, floors, the editor's cursor) and one for the lightmapper's shadow rays. Both
// walk the octree cell by cell from the origin, test the entities linked into the cells they pass
// and stop at the first solid thing. Also the two ray tests against single bodies.
#pragma once
#include "common/geom.h"

struct physbody;
struct worldentity;

// mode bits of octreeraycast
enum
{
    raytestents = 0x01,   // test map entities at all
    raymodeltrees = 0x02, // with 0x01: map models by their triangle trees
    rayalphaskins = 0x04, // with 0x01 and 0x02: a skinned triangle stops the ray only where its skin is opaque
    rayentboxes = 0x08,   // with 0x01: every linked entity by its box (editor picking)
    rayglass = 0x10,      // glass cells stop the ray
    raynozero = 0x20,     // nothing counts as a hit at distance 0
    raymaterials = 0x40,  // any cell with a material stops the ray
    rayshadow = 0x80,     // return as soon as a cell's entities gave a hit
    raysolidonly = 0x100  // ignore the size rule
};
// the mode has every one of the bits (the bits that work only together)
inline bool raymodehas(int mode, int bits) { return (mode & bits) == bits; }

// results of the last cast
extern fvec3 rayhitnormal;  // normal of the surface hit
extern float rayhitentdist; // distance to the nearest entity hit
extern int rayhitentity;    // its index in entitylist()
extern int rayhitorient;    // face of its box (0 -x .. 5 +z), 0 after a map-model hit

// distance to the first hit; max <= 0 is unbounded; size != 0 stops at non-empty cells of that size
float octreeraycast(const fvec3 &origin, const fvec3 &dir, float max, int mode, int size = 0,
                    const worldentity *ignore = nullptr);
float raycasthitpos(const fvec3 &origin, const fvec3 &dir, fvec3 &hitpos, float max, int mode, int size = 0);
// distance straight down; -1 below z = 0; the normal is copied when the result is valid
float floordistance(const fvec3 &point, fvec3 &normal, int mode, float max);
// an entity's box (low corner and size) as the editor picks it
typedef void (*entityboxfn)(const worldentity &e, fvec3 &origin, fvec3 &size);
// the editor's pick: entity index only when the nearest hit was that entity, else -1; with rayentboxes
// the entities are tested by entitybox (null: by the box they are linked into the cells by)
float editorraypick(const fvec3 &origin, const fvec3 &dir, fvec3 &hitpos, float max, int mode, int size, int &face, int &entity,
                    entityboxfn entitybox = nullptr);
// nothing solid between the two points; out is where the ray stopped
bool clearsightline(const fvec3 &from, const fvec3 &to, fvec3 &out);
// the lightmapper's occlusion distance
float shadowraydist(const fvec3 &origin, const fvec3 &dir, float max, int mode, const worldentity *ignore = nullptr);
// the segment passes through the body's box
bool segmenthitsent(const physbody *body, const fvec3 &from, const fvec3 &to);
// moves the mover along dir out of the obstacle's box grown by both bodies and margin
void raytoentbox(physbody *mover, const fvec3 &dir, const physbody *obstacle, float margin);
