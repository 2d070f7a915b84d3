#include "engine/platform/clipboard.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstring>
#include <sys/select.h>

// how long a selection owner may take to answer
enum
{
    clipboardwaitms = 1000
};

static bool waitselection(Display *d, Window w, XEvent &ev)
{
    int fd = ConnectionNumber(d);
    for(int waited = 0; waited < clipboardwaitms; waited += 20)
    {
        while(XPending(d))
        {
            if(XCheckTypedWindowEvent(d, w, SelectionNotify, &ev)) return true;
            XEvent other;
            XNextEvent(d, &other);
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        timeval tv = { 0, 20000 };
        select(fd + 1, &fds, nullptr, nullptr, &tv);
    }
    return false;
}

// asks the owner of one selection for its text as target; true when text arrived
static bool askowner(Display *d, Window w, Atom selection, Atom target, Atom property, fixedstring &out)
{
    XConvertSelection(d, selection, target, property, w, CurrentTime);
    XFlush(d);
    XEvent ev;
    if(!waitselection(d, w, ev) || ev.xselection.property == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    bool got = false;
    // at most 1024 32-bit units: far more than the 259 characters kept
    if(XGetWindowProperty(d, w, property, 0, 1024, True, AnyPropertyType, &type, &format, &count, &after, &data) == Success)
    {
        // incremental transfers (huge selections) and non-text formats are not taken
        if(data && format == 8 && type != XInternAtom(d, "INCR", False) && count > 0)
        {
            char cut[fixedstringsize];
            size_t n = count < fixedstringsize - 1 ? count : fixedstringsize - 1;
            memcpy(cut, data, n);
            cut[n] = '\0';
            out.copy(cut);
            got = out.length() > 0;
        }
        if(data) XFree(data);
    }
    return got;
}

// Xlib's default handler ends the program on any protocol error; a paste must never do that
static int ignorexerror(Display *, XErrorEvent *) { return 0; }

bool readclipboard(fixedstring &out)
{
    out.copy("");
    Display *d = XOpenDisplay(nullptr);
    if(!d) return false;
    int (*oldhandler)(Display *, XErrorEvent *) = XSetErrorHandler(ignorexerror);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom property = XInternAtom(d, "QUILLMARROW_PASTE", False);
    const Atom selections[2] = { XInternAtom(d, "CLIPBOARD", False), XA_PRIMARY };
    // Latin-1 first: the command line holds one byte per character
    const Atom targets[2] = { XA_STRING, XInternAtom(d, "UTF8_STRING", False) };
    bool got = false;
    for(int s = 0; s < 2 && !got; s++)
    {
        if(XGetSelectionOwner(d, selections[s]) == None) continue;
        for(int t = 0; t < 2 && !got; t++) got = askowner(d, w, selections[s], targets[t], property, out);
    }
    XDestroyWindow(d, w);
    XSync(d, False);
    XSetErrorHandler(oldhandler);
    XCloseDisplay(d);
    return got;
}
