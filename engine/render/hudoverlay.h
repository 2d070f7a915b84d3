// The drawing of the HUD overlay (hud.h holds its state and arithmetic).
#pragma once

// the whole overlay at the window size; the camera's liquid values tint the screen
void drawhudoverlay(int width, int height, int fogmat, float fogblend, int abovemat);
// the projection becomes x 0..w, y h..0 (top to bottom), depth -1..1, with a fresh model-view
void orthoprojection(int w, int h);
// loads a crosshair image into slot index 0..3 (the slot's default when the image fails)
void loadcrosshair(const char *name, int index);
