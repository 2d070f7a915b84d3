// Hooks of the start-up stages and the frame whose work belongs to later parts of the engine
// (world, camera, GUI, HUD). Each default does nothing, so the program still comes up stage by stage
// and runs its frame loop; the part that owns the work installs its function before the program's
// entry runs (static initialisation) and keeps it. The effects' stage, the GL reset and the shutdown
// are lifecycle events with ordered listeners (engine/core/lifecycle.h).
#pragma once
#include "engine/core/wiring.h"
#include "common/geom.h"

struct clientstagehooks
{
    // "init: world", after localplayer is set: the empty map (freshworld with size 0)
    void (*makeemptyworld)();

    // every frame, in this order around the game's tick (the queued menu actions run between the
    // tick and the view: the GUI is linked below the shell, which calls it through its own header)
    void (*computeviewaim)(); // the view and the point under the crosshair
    void (*tickmapeffects)(); // map particle effects
    // draws the frame at the screen size (from the third frame on); the default clears the
    // window and draws the console in the 2D overlay
    void (*renderframe)(int width, int height);
    // the world point under the crosshair, passed to the game's tick
    fvec3 (*crosshairpoint)();
    // the view camera's angles for applymousemotion; false when there is no camera
    // (default: viewcamera's, engine/client/viewcamera.h)
    bool (*cameraangles)(float *&yaw, float *&pitch);
    // after the camera turned: copies the angles to the local player when the camera is another body
    // (default: syncplayertocamera)
    void (*camerasync)();
};
extern clientstagehooks clientstage;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
// the empty start map, the view camera's angles and the camera-to-player copy are the engine's own defaults
inline constexpr wiringneeds clientstagewiring = { wiredclient, nullptr, "makeemptyworld cameraangles camerasync" };
