// The one harness of drawing tests: runs the real program under Xvfb with a script that takes
// screenshots through the program's own "screenshot" command, reads the BMP files and answers pixel
// questions (the colour at a point, the share of a colour in a region, how far two shots differ).
// Build it into a test with tests/support/programrun.cpp (the program runner it starts through).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct rgb
{
    int r, g, b;
};

struct screenshot
{
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // rows top-down, 3 bytes r, g, b
    // reads a 24-bit BMP; false when the file is missing or not one
    bool load(const std::string &path);
    rgb at(int x, int y) const;
    // the share (0..1) of the pixels of the region x0..x1, y0..y1 (exclusive ends) that pass the test
    template <class F> float share(int x0, int y0, int x1, int y1, F test) const
    {
        int n = 0, pass = 0;
        for(int y = y0; y < y1; y++)
            for(int x = x0; x < x1; x++, n++)
                if(test(at(x, y))) pass++;
        return n ? float(pass) / n : 0;
    }
    // mean absolute channel difference to another shot of the same size (255 when sizes differ)
    float difference(const screenshot &o) const;
    // writes the shot as a PNG (for looking at it)
    bool savepng(const std::string &path) const;
};

// whether c lies within tolerance of the reference in every channel
bool nearcolour(const rgb &c, const rgb &reference, int tolerance);

// a script running its steps in order, each queued by the one before: a step's delay (ms) counts from the
// moment the step before it ran, so a slow frame on a loaded machine delays the steps but never runs two of
// them in one frame (a shot, taken at the end of its frame, shows the state of its own step)
std::string insequence(const std::vector<std::pair<int, std::string>> &steps);
// a script that runs once the fps game's map has begun (its mapstart hook, at each map's start) rather than a
// time after start: the
// -x script runs before the start map has come in, and the local server sends the player's spawn, which puts
// it at a start, right after the map in the same delivery, so that the steps queued from here (each a sleep,
// run in a later frame) find the map loaded and the player spawned and are not undone by either
std::string atmapstart(const std::string &script);

// one run of the program with home folder home: script runs after connecting (-x) and takes its shots
// with "screenshot <name>.bmp"; each named shot is read back (and kept beside as <name>.png)
struct shotrun
{
    int status = -1;
    std::string output;
    std::vector<screenshot> shots;
};
shotrun runforshots(const std::string &program, const std::vector<std::string> &args, const std::string &home,
                    const std::string &cwd, const std::string &script, const std::vector<std::string> &names,
                    const std::vector<std::pair<std::string, std::string>> &env = {});
