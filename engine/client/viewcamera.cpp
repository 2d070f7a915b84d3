#include "engine/client/viewcamera.h"
#include "engine/client/mainloop.h"
#include "engine/world/bodies.h"
#include "engine/world/collision.h"
#include "engine/world/maphooks.h"

// viewcamera itself is the renderer camera's (engine/render/camera.cpp): it picks the body every frame

void viewcameratoplayer() { viewcamera = localplayer; }

bool viewcameraangles(float *&yaw, float *&pitch)
{
    if(!viewcamera) return false;
    yaw = &viewcamera->yaw;
    pitch = &viewcamera->pitch;
    return true;
}

void syncplayertocamera()
{
    if(!viewcamera || !localplayer || viewcamera == localplayer) return;
    localplayer->yaw = viewcamera->yaw;
    localplayer->pitch = viewcamera->pitch;
}

static physbody *currentcamera() { return viewcamera; }
static float camerayaw() { return viewcamera ? viewcamera->yaw : 0; }
static fvec3 cameraposition() { return viewcamera ? viewcamera->pos : fvec3(); }
// a spawn puts the local player somewhere new: the view goes with it
static void bodyspawned(physbody *body)
{
    if(body && body == localplayer) viewcameratoplayer();
}

void installviewcamerahooks()
{
    physhook.viewcamera = currentcamera;
    maphook.camerayaw = camerayaw;
    maphook.cameraposition = cameraposition;
    maphook.bodyspawned = bodyspawned;
}
