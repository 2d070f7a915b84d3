// The keyboard and mouse grab of the window system. SDL waits without end for a pointer grab that
// another program holds (a second client on one display, a local server's player testing it), so the
// window layer asks here first whether the grab can be had.
#pragma once

// takes the pointer grab of the X display for this program (its own later grabs then succeed at
// once); false when another program holds it. Without a display there is nothing to wait for: true.
bool takepointergrab(void *xdisplay);
// whether one of these windows of the X display has the keyboard focus
bool windowfocused(void *xdisplay, unsigned long window, unsigned long frame);
// the size of the X display's default screen (the desktop); false without a display
bool desktopsize(void *xdisplay, int &width, int &height);
