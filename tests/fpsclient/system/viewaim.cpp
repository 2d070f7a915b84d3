// Test builds of the program only: while the frame gives no point under the crosshair (its default
// answers the world's origin), the point a ray along the local player's view meets stands in for it,
// so that the fight tests' shots go where the player looks.
#include "engine/client/clientstages.h"
#include "engine/core/gamemodule.h"
#include "engine/world/bodies.h"
#include "engine/world/octree.h"
#include "engine/world/raycast.h"

static fvec3 (*frameaim)() = nullptr;

static fvec3 viewaim()
{
    fvec3 p = frameaim ? frameaim() : fvec3();
    dynbody *d = activegameclient ? activegameclient->dynentbyindex(0) : nullptr;
    if(!p.iszero() || !d) return p;
    fvec3 dir;
    dirfromangles(d->yaw, d->pitch, 1, 0, dir);
    float dist = octreeraycast(d->pos, dir, 0, 0);
    return d->pos + dir * (dist >= 0 ? dist : 2.0f * worldspan);
}

static struct viewaiminstall
{
    viewaiminstall()
    {
        frameaim = clientstage.crosshairpoint;
        clientstage.crosshairpoint = viewaim;
    }
} viewaiminstalled;
