// The window and its GL context: the video mode with its fallbacks, gamma, screenshots, the full
// GL reset and "init.cfg", which carries the video and sound settings between runs.
#pragma once
#include "engine/render/glheaders.h"

// the window's surface; its size is the screen size everywhere
extern SDL_Surface *screensurface;

// opens the window with the current settings and reports what was obtained (0 for what was dropped);
// while another program holds the keyboard and mouse grab it opens windowed without the grab
void setupvideomode(int &colourbits, int &depthbits, int &fsaasamples);
// takes the grab the window opened without once the window has the focus and the grab is free
// (each frame's event pump asks)
void takewaitinggrab();
// the values setupvideomode obtained at start-up (the GL reset passes them on)
extern int obtainedcolourbits, obtaineddepthbits, obtainedfsaa;
// writes the window's pixels to a BMP file: the cleaned name, or "screenshot_%d.bmp" with gametime;
// says where it went ("screenshot written: %s") or why it could not
void takescreenshot(const char *name);
// the screenshot command's requests, in order: taken by the next picture the window shows, before its
// swap (the frame loop after drawing, or a loading screen drawn outside the frame, such as a map's),
// and by quit before the program ends
bool screenshotspending();
void takependingscreenshots();
// re-creates the window and every GL object
void resetgl();
// writes "init.cfg" (only when the command line had -r) through the safe-write helper
void writeinitconfig();
// sets the screen gamma of all three channels to g/100
void setgamma(int g);
