// Synthetic input for window tests: the program running on a virtual display of its own, driven with
// xdotool as a player drives it (keys, clicks held over a few frames, mouse motion in small steps) and shot
// through a key bound to its screenshot command. Build with tests/support/programrun.cpp and
// tests/support/screenshots.cpp.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>
#include "tests/support/programrun.h"
#include "tests/support/screenshots.h"

// QM_TEST_MAXFPS=N holds the program to N frames a second, as a loaded machine does, so that a test which
// waits for time instead of for the state it checks fails on an idle machine too: the setting that does it
// (to follow a script's command), empty without
inline std::string testframelimit()
{
    const char *fps = getenv("QM_TEST_MAXFPS");
    return fps && *fps ? std::string("; maxfps ") + fps : std::string();
}

struct windowdriver
{
    virtualdisplay display;
    runningprogram run;
    std::string home;           // the program's home folder; shots land there
    const char *shotkey = "F5"; // bound to "screenshot shot.bmp" by the test's script
    // bound by start to print synclinetext: its line says the program has handled every input sent before it
    const char *synckey = "F12";
    const char *synclinetext = "input handled";

    // starts the program on the display, the sync key bound ahead of the test's own -x script
    bool start(const std::string &program, std::vector<std::string> args, const std::string &cwd,
               const std::vector<std::pair<std::string, std::string>> &env = {})
    {
        std::string binding = std::string("bind ") + synckey + " [echo " + synclinetext + "]";
        binding += testframelimit();
        bool placed = false;
        for(std::string &a : args)
            if(a.compare(0, 2, "-x") == 0)
            {
                a = "-x" + binding + "; " + a.substr(2);
                placed = true;
            }
        if(!placed) args.push_back("-x" + binding);
        return run.start(display, program, args, cwd, env);
    }
    int xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        return runondisplay(display, args);
    }
    // waits until the program has handled the input sent so far: X delivers the window's events in order, so
    // the sync key's line comes after every earlier key, click and motion has been handled, and a shot asked
    // for after it shows their effect. A key sent while a new video mode makes the window again reaches no
    // one: unanswered, the window takes the focus again and the key is sent again (a second line does no harm)
    bool sync()
    {
        int before = countlines(run.output(), synclinetext);
        bool handled = false;
        for(int tries = 0; tries < 15 && !handled; tries++)
        {
            if(tries) takefocus();
            EXPECT_EQ(xdotool({ "key", synckey }), 0);
            for(int i = 0; i < 80 && !(handled = countlines(run.output(), synclinetext) > before); i++) usleep(25000);
        }
        EXPECT_TRUE(handled) << "the program did not handle its input\n" << run.output();
        return handled;
    }
    int takefocus()
    {
        return xdotool({ "search", "--sync", "--onlyvisible", "--name", "quillmarrow engine", "windowfocus", "--sync", "%1" });
    }
    // the window takes the keyboard (there is no window manager to activate it); the program's next frames
    // take the focus and the pointer grab that waits for it
    void focus()
    {
        EXPECT_EQ(takefocus(), 0);
        sync();
        sync();
    }
    // a key whose end the test waits for itself (one that quits the program)
    void send(const char *name) { EXPECT_EQ(xdotool({ "key", name }), 0); }
    // waits until the program's window has that size (a new video mode makes a new window)
    bool waitforwindowsize(int w, int h, int timeoutms = 30000)
    {
        std::string test = "xdotool search --onlyvisible --name 'quillmarrow engine' getwindowgeometry %@ | grep -q 'Geometry: " +
                           std::to_string(w) + "x" + std::to_string(h) + "$'";
        for(int waited = 0; waited < timeoutms; waited += 50)
        {
            if(runondisplay(display, { "sh", "-c", test }) == 0) return true;
            usleep(50000);
        }
        return false;
    }
    void key(const char *name)
    {
        EXPECT_EQ(xdotool({ "key", name }), 0);
        sync();
    }
    // a press held over a few frames, as a player's click is: each sync is handled in a later frame than the one
    // before it
    void click(const char *button = "1")
    {
        EXPECT_EQ(xdotool({ "mousedown", button }), 0);
        sync();
        sync();
        EXPECT_EQ(xdotool({ "mouseup", button }), 0);
        sync();
    }
    // small steps: the window system clips motion at the window's edge, so the program (which puts the pointer
    // back in the middle as it reads the motion) handles each stretch of under 100 pixels before the next
    void move(int dx, int dy, int times)
    {
        int stretch = 0;
        for(int i = 0; i < times; i++)
        {
            EXPECT_EQ(xdotool({ "mousemove_relative", "--", std::to_string(dx), std::to_string(dy) }), 0);
            stretch += std::max(std::abs(dx), std::abs(dy));
            if(stretch >= 100 - std::max(std::abs(dx), std::abs(dy)))
            {
                sync();
                stretch = 0;
            }
        }
        sync();
    }
    // a shot through the program's screenshot command, kept beside as <name>.png for looking at
    screenshot shoot(const char *name)
    {
        screenshot s;
        int before = countlines(run.output(), "screenshot written");
        EXPECT_EQ(xdotool({ "key", shotkey }), 0);
        // the file of an earlier shot is there all along: only the program's line says this one is written
        for(int i = 0; i < 600 && countlines(run.output(), "screenshot written") == before; i++) usleep(50000);
        EXPECT_GT(countlines(run.output(), "screenshot written"), before) << "no shot " << name << "\n" << run.output();
        EXPECT_TRUE(s.load(home + "/shot.bmp")) << run.output();
        s.savepng(home + "/" + name + ".png");
        return s;
    }
    // a shot once the picture has settled: the shots are taken until one matches the one before (a window
    // that opens grows over its first frames; water and particles move a little)
    screenshot shootsettled(const char *name, float tolerance = 0.5f)
    {
        screenshot last = shoot(name);
        for(int i = 0; i < 40; i++)
        {
            screenshot next = shoot(name);
            if(next.difference(last) <= tolerance) return next;
            last = next;
        }
        ADD_FAILURE() << "the picture of " << name << " did not settle, in " << home;
        return last;
    }
};
