/*
 * Starts the program with a script that takes screenshots, then loads the BMP files it left into
 * top-down RGB pixels that tests can measure. insequence() and atmapstart() build script text for
 * runforshots(), which runs the program and returns one screenshot per requested name.
 */
#include "tests/support/screenshots.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <zlib.h>
#include "tests/support/programrun.h"
#include "tests/support/pngwrite.h"

// The top byte is widened to unsigned before the shift, since a value of 128 or more would reach
// the sign bit of an int.
static uint32_t le32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

bool screenshot::load(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    if(!f) return false;
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // 54 bytes are the 14-byte file header and the 40-byte info header, so the fixed offsets read
    // below are within the data.
    if(d.size() < 54 || d[0] != 'B' || d[1] != 'M') return false;
    uint32_t offset = le32(&d[10]);
    int w = (int)le32(&d[18]), h = (int)le32(&d[22]);
    int bpp = d[28] | (d[29] << 8);
    bool bottomup = h > 0;
    if(h < 0) h = -h;
    if(bpp != 24 || w <= 0 || h <= 0) return false;
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes of pixels and a
    // row of 16.
    size_t row = ((size_t)w * 3 + 3) & ~(size_t)3;
    if(offset + row * h > d.size()) return false;
    width = w;
    height = h;
    pixels.assign((size_t)w * h * 3, 0);
    for(int y = 0; y < h; y++)
    {
        // A positive height means the file's last row is the top of the picture, so rows are
        // flipped; a negative one means they are in order already.
        const uint8_t *src = &d[offset + row * (bottomup ? h - 1 - y : y)];
        uint8_t *dst = &pixels[(size_t)y * w * 3];
        for(int x = 0; x < w; x++)
        {
            // BMP stores blue, green, red; the outer two channels are swapped.
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return true;
}

rgb screenshot::at(int x, int y) const
{
    // -1 is no channel value, so a point outside cannot be mistaken for a black pixel.
    if(x < 0 || y < 0 || x >= width || y >= height) return { -1, -1, -1 };
    const uint8_t *p = &pixels[((size_t)y * width + x) * 3];
    return { p[0], p[1], p[2] };
}

float screenshot::difference(const screenshot &o) const
{
    if(o.width != width || o.height != height || pixels.empty()) return 255;
    double sum = 0;
    for(size_t i = 0; i < pixels.size(); i++) sum += abs((int)pixels[i] - (int)o.pixels[i]);
    return float(sum / pixels.size());
}

bool screenshot::savepng(const std::string &path) const
{
    return writepng(path, width, height, 3,
                    [&](int y, uint8_t *row) { memcpy(row, &pixels[(size_t)y * width * 3], (size_t)width * 3); });
}

bool nearcolour(const rgb &c, const rgb &r, int t) { return abs(c.r - r.r) <= t && abs(c.g - r.g) <= t && abs(c.b - r.b) <= t; }

std::string insequence(const std::vector<std::pair<int, std::string>> &steps)
{
    std::string script;
    // Built from the last step inwards, so each step holds the rest: {100, a}, {50, b} first gives
    // "sleep 50 [b]", then "sleep 100 [a; sleep 50 [b]]".
    for(size_t i = steps.size(); i-- > 0;)
        script = "sleep " + std::to_string(steps[i].first) + " [" + steps[i].second + (script.empty() ? "" : "; " + script) + "]";
    return script;
}

std::string atmapstart(const std::string &script) { return "alias mapstart [" + script + "]"; }

shotrun runforshots(const std::string &program, const std::vector<std::string> &args, const std::string &home,
                    const std::string &cwd, const std::string &script, const std::vector<std::string> &names,
                    const std::vector<std::pair<std::string, std::string>> &env)
{
    std::vector<std::string> all = args;
    all.push_back("-q" + home);
    // the fps module opens its main menu at the first map; the shots are of the world
    bool fps = true;
    for(const std::string &a : args)
        if(a.compare(0, 2, "-g") == 0) fps = false;
    all.push_back("-x" + (fps ? "startmenu 0; " + script : script));
    // Shots of an earlier run are removed, or a failed run would read them as its own.
    for(const std::string &n : names) remove((home + "/" + n + ".bmp").c_str());
    programrun run = runwindowed(program, all, cwd, 90000, env);
    shotrun r;
    r.status = run.status;
    r.output = run.output;
    for(const std::string &n : names)
    {
        screenshot s;
        // A shot that did not load is kept with width 0, so shots stays in step with names.
        s.load(home + "/" + n + ".bmp");
        // a copy to look at beside the BMP
        if(s.width) s.savepng(home + "/" + n + ".png");
        r.shots.push_back(s);
    }
    return r;
}
