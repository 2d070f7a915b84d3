/*
 * Three questions about an X display, each answered by direct Xlib calls on a handle passed as an
 * untyped pointer. No state is kept between calls, and each function settles the null display
 * itself.
 */
#include "engine/platform/inputgrab.h"
#include <X11/Xlib.h>

bool takepointergrab(void *xdisplay)
{
    Display *d = static_cast<Display *>(xdisplay);
    if(!d) return true;
    // a grab this program already holds is simply renewed; another program's answers AlreadyGrabbed
    int r = XGrabPointer(d, DefaultRootWindow(d), True, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    return r == GrabSuccess;
}

bool windowfocused(void *xdisplay, unsigned long window, unsigned long frame)
{
    Display *d = static_cast<Display *>(xdisplay);
    if(!d) return false;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    // The None test comes first because a window or frame passed as 0 would otherwise match a
    // display where nothing has the focus.
    return focus != None && (focus == window || focus == frame);
}

bool desktopsize(void *xdisplay, int &width, int &height)
{
    Display *d = static_cast<Display *>(xdisplay);
    if(!d) return false;
    int screen = DefaultScreen(d);
    width = DisplayWidth(d, screen);
    height = DisplayHeight(d, screen);
    return width > 0 && height > 0;
}
