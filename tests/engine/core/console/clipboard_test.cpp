// Paste from the X selection: a real X server (Xvfb when no display is set) and a second client
// that owns the CLIPBOARD or PRIMARY selection and answers the request.
#include <gtest/gtest.h>
#include "engine/core/commandline.h"
#include "engine/core/keys.h"
#include "engine/platform/clipboard.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

// Process id of the private server; 0 while none has been started.
pid_t xserver = 0;

// a display to talk to: the one set, else a private Xvfb; false when neither is possible
bool havedisplay()
{
    if(Display *d = XOpenDisplay(nullptr))
    {
        XCloseDisplay(d);
        return true;
    }
    if(access("/usr/bin/Xvfb", X_OK)) return false;
    // The process id spreads parallel runs over displays 200 to 899: 1500 % 700 = 100 gives
    // display 300.
    std::string name = ":" + std::to_string(200 + getpid() % 700);
    xserver = fork();
    if(!xserver)
    {
        int devnull = open("/dev/null", 1);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execl("/usr/bin/Xvfb", "Xvfb", name.c_str(), "-nolisten", "tcp", "-noreset", (char *)nullptr);
        // _exit skips the exit handlers and static destructors copied from the parent, which
        // belong to the parent alone.
        _exit(127);
    }
    // Set in the parent, so that later connections with a null name reach this server. The next
    // call of havedisplay then succeeds at its first probe and starts no second one.
    setenv("DISPLAY", name.c_str(), 1);
    // The server needs time before it accepts clients: 100 tries 50 ms apart wait about 5 seconds.
    for(int i = 0; i < 100; i++)
    {
        if(Display *d = XOpenDisplay(nullptr))
        {
            XCloseDisplay(d);
            return true;
        }
        usleep(50000);
    }
    return false;
}

// Its one static instance ends the private server when the process exits, and waits so that no
// zombie is left.
struct stopxserver
{
    ~stopxserver()
    {
        // A failed fork leaves -1 here, and kill with -1 would signal every process the user may
        // signal.
        if(xserver > 0)
        {
            kill(xserver, SIGTERM);
            waitpid(xserver, nullptr, 0);
        }
    }
} stopatexit;

// another program holding a selection
struct selectionowner
{
    // Shared by the test thread and the worker: the worker sets ready, the destructor sets stop.
    std::atomic<bool> stop{ false }, ready{ false };
    std::thread worker;

    // Returns once the worker owns the selection or has given up, so a test can read straight
    // after construction. The name is captured as a pointer and the text as a copy.
    selectionowner(const char *selectionname, std::string text)
    {
        worker = std::thread(
            [this, selectionname, text]
            {
                Display *d = XOpenDisplay(nullptr);
                if(!d)
                {
                    // Set on failure too, or the constructor would wait forever.
                    ready = true;
                    return;
                }
                // Never mapped; it exists because a selection must be owned by a window.
                Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
                Atom selection = XInternAtom(d, selectionname, False);
                XSetSelectionOwner(d, selection, w, CurrentTime);
                // Waits until the server has handled the ownership request. Otherwise ready could
                // be seen while the selection still has no owner.
                XSync(d, False);
                ready = true;
                while(!stop)
                {
                    // XNextEvent blocks on an empty queue, so it is called only when something is
                    // pending; the loop can then notice stop.
                    while(XPending(d))
                    {
                        XEvent ev;
                        XNextEvent(d, &ev);
                        if(ev.type != SelectionRequest) continue;
                        XSelectionRequestEvent &req = ev.xselectionrequest;
                        XEvent reply = {};
                        reply.xselection.type = SelectionNotify;
                        reply.xselection.requestor = req.requestor;
                        reply.xselection.selection = req.selection;
                        reply.xselection.target = req.target;
                        reply.xselection.time = req.time;
                        // A property of None tells the requestor that the conversion was refused.
                        // It stands for any target other than XA_STRING.
                        reply.xselection.property = None;
                        if(req.target == XA_STRING)
                        {
                            // The text must be stored before the notification is sent, since the
                            // requestor reads the property when that arrives.
                            XChangeProperty(d, req.requestor, req.property, XA_STRING, 8, PropModeReplace,
                                            (const unsigned char *)text.data(), (int)text.size());
                            reply.xselection.property = req.property;
                        }
                        XSendEvent(d, req.requestor, False, 0, &reply);
                        XFlush(d);
                    }
                    usleep(2000);
                }
                XDestroyWindow(d, w);
                XCloseDisplay(d);
            });
        while(!ready) usleep(1000);
    }
    ~selectionowner()
    {
        stop = true;
        worker.join();
    }
};

bool controlisdown() { return true; }

TEST(clipboard, readsclipboardthenprimary)
{
    // Must come before any other Xlib call, because the owner's thread and the test thread both
    // use Xlib. Each test does it, as either may run alone.
    XInitThreads();
    if(!havedisplay()) GTEST_SKIP() << "no X display and no Xvfb";
    fixedstring got;
    // Nobody owns a selection yet: the read fails and leaves the string empty.
    EXPECT_FALSE(readclipboard(got));
    EXPECT_STREQ(got.text, "");
    {
        selectionowner primary("PRIMARY", "from primary");
        ASSERT_TRUE(readclipboard(got));
        EXPECT_STREQ(got.text, "from primary");
        // Both owners are alive now, so this shows that CLIPBOARD is preferred; PRIMARY served
        // above because CLIPBOARD had no owner.
        selectionowner clipboard("CLIPBOARD", "from clipboard");
        ASSERT_TRUE(readclipboard(got));
        EXPECT_STREQ(got.text, "from clipboard");
    }
    {
        selectionowner longone("CLIPBOARD", std::string(1000, 'L'));
        ASSERT_TRUE(readclipboard(got));
        // Longer text is cut to the 259 characters a fixedstring holds and still counts as a
        // success.
        EXPECT_EQ(got.length(), 259);
    }
}

TEST(clipboard, controlvappendstothecommandlineandleavesthecursor)
{
    XInitThreads();
    if(!havedisplay()) GTEST_SKIP() << "no X display and no Xvfb";
    selectionowner clipboard("CLIPBOARD", " pasted");
    // The hooks are global, so the faked control key must be undone at the end.
    keyhooks saved = keyhook;
    keyhook.controlheld = controlisdown;
    opencommandline("abc");
    // Moves the cursor from the end of abc to 2. The paste still goes to the end of the line, and
    // the cursor stays at 2.
    commandlinekey(keyleft, true, 0);
    commandlinekey('v', true, 'v');
    EXPECT_STREQ(commandbuf.text, "abc pasted");
    EXPECT_EQ(cursorpos, 2);
    // 255 characters and the 7 of the paste would make 262, so the last 3 are dropped.
    opencommandline(std::string(255, 'a').c_str());
    commandlinekey('v', true, 'v');
    EXPECT_EQ(commandbuf.length(), 259);
    opencommandline(nullptr);
    keyhook = saved;
}

} // namespace
