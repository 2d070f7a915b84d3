// The view camera: the body the view is drawn from, sounds are heard from and mouse look turns.
// It is the local player from "init: world" on and again after each spawn of the local player; the
// renderer's camera may point it at a body of its own (third person, detached) from frame to frame.
// The lower layers read it through their hooks (physhook.viewcamera, maphook.camerayaw and
// cameraposition), which installviewcamerahooks fills.
#pragma once

struct physbody;

// the body the view is drawn from; null before "init: world"
extern physbody *viewcamera;

// points the view camera at the local player
void viewcameratoplayer();
// fills the world's and physics' camera hooks from viewcamera (the program's entry calls it first)
void installviewcamerahooks();

// the clientstage slots of mouse look: the camera's yaw and pitch (false without a camera), and after
// a turn the angles handed on to the local player when the camera is another body
bool viewcameraangles(float *&yaw, float *&pitch);
void syncplayertocamera();
