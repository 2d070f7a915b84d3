// Synthetic input for window tests: the program running on a virtual display of its own, driven with
// xdotool as a player drives it (keys, clicks held over a few frames, mouse motion in small steps) and shot
// through a key bound to its screenshot command. Build with tests/support/programrun.cpp and
// tests/support/screenshots.cpp.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "tests/support/programrun.h"
#include "tests/support/screenshots.h"

struct windowdriver
{
    virtualdisplay display;
    runningprogram run;
    std::string home;           // the program's home folder; shots land there
    const char *shotkey = "F5"; // bound to "screenshot shot.bmp" by the test's script

    int xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        return runondisplay(display, args);
    }
    // the window takes the keyboard (there is no window manager to activate it)
    void focus() { EXPECT_EQ(xdotool({ "search", "--sync", "--name", "quillmarrow engine", "windowfocus", "--sync", "%1" }), 0); }
    void key(const char *name, int settleus = 150000)
    {
        EXPECT_EQ(xdotool({ "key", name }), 0);
        usleep(settleus);
    }
    // a press held over a few frames, as a player's click is
    void click(const char *button = "1", int settleus = 300000)
    {
        EXPECT_EQ(xdotool({ "mousedown", button }), 0);
        usleep(200000);
        EXPECT_EQ(xdotool({ "mouseup", button }), 0);
        usleep(settleus);
    }
    // small steps: the window system clips motion at the window's edge
    void move(int dx, int dy, int times, int settleus = 300000)
    {
        for(int i = 0; i < times; i++)
        {
            EXPECT_EQ(xdotool({ "mousemove_relative", "--", std::to_string(dx), std::to_string(dy) }), 0);
            usleep(20000);
        }
        usleep(settleus);
    }
    // a shot through the program's screenshot command, kept beside as <name>.png for looking at
    screenshot shoot(const char *name)
    {
        screenshot s;
        int before = countlines(run.output(), "screenshot written");
        key(shotkey);
        // the file of an earlier shot is there all along: only the program's line says this one is written
        for(int i = 0; i < 600 && countlines(run.output(), "screenshot written") == before; i++) usleep(50000);
        EXPECT_GT(countlines(run.output(), "screenshot written"), before) << "no shot " << name << "\n" << run.output();
        EXPECT_TRUE(s.load(home + "/shot.bmp")) << run.output();
        s.savepng(home + "/" + name + ".png");
        return s;
    }
};
