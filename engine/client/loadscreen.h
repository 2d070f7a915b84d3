// The two screens drawn outside the normal frame: the loading background and the progress bars.
#pragma once

// drawprogressbar draws only while set: false until the console is up, during a frame's drawing
// and while resetgl re-creates the window
extern bool progressallowed;

// the loading background (caption, preview texture, info text, logo) drawn into both buffers
void drawloadingscreen(const char *caption, unsigned int previewtex, const char *info);
// one progress screen over the back buffer, then shown
void drawprogressscreen(float fraction1, const char *text1, float fraction2, const char *text2, unsigned int gltex);
// the virtual size of both screens for a window of w by h (at least 1024 by 768 units)
void loadscreensize(int w, int h, int &vw, int &vh);
// one quad (x, y) .. (x + w, y + h) with the whole bound texture on it
void drawtexturedquad(float x, float y, float w, float h);
// the logo image
extern const char *const loadinglogo;
