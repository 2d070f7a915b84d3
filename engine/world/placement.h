// Placement, platforms and bouncers: putting a body into free space near a point, moving a platform
// body with whatever rides on it, the motion of bouncing projectiles and debris, and dropping a point
// or a map entity onto the floor beneath it.
#pragma once
#include "common/geom.h"

struct physbody;
struct worldentity;

// puts the body (pos at its feet) into the first free spot around that point; false with a warning
bool placeinworld(physbody *body, bool stopatbodies);
// moves the platform and its riders by d; false (nothing moved) when the platform or a lifted rider is stuck
bool shiftplatform(physbody *platform, const fvec3 &d);
// one step of a bouncing body; true when it hit another body (or did not move on its first step)
bool bouncestep(physbody *body, float seconds, float elasticity, float liquidfriction);
// bouncestep over this frame's substeps with interpolation
bool advancebouncer(physbody *body, float elasticity, float liquidfriction);
// lowers a point onto the floor as the eye of a body of that radius and height below the eye
bool settletofloor(fvec3 &p, float radius, float height);
// drops a map entity to the game's clearance above the floor
bool settleentity(worldentity &e);
// frees the platform lists' storage (exit, tests)
void releaseplatformlists();
// fills the map unit's physics slots (spawn placement, bodies near a point, the local player's feet)
void installplacementhook();
