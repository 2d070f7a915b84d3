// The window of the drawing benchmarks: a display (the program runs itself again under xvfb-run
// without one), an SDL window with a GL context, and a fixed view.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>
#include <SDL.h>
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"

// true with a display to draw on; without one the program is started again under a virtual X server,
// and false comes back only when that cannot be done
inline bool benchdisplay(char **argv)
{
    if(!getenv("DISPLAY"))
    {
        execlp("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1024x768x24 -noreset", argv[0], (char *)nullptr);
        perror("xvfb-run");
        return false;
    }
    setenv("SDL_VIDEODRIVER", "x11", 1);
    return true;
}

// a double-buffered width x height window with a 24-bit depth buffer, its GL extensions probed
inline bool benchwindow(int width, int height)
{
    if(SDL_Init(SDL_INIT_VIDEO) < 0)
    {
        fprintf(stderr, "no video: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    if(!SDL_SetVideoMode(width, height, 0, SDL_OPENGL))
    {
        fprintf(stderr, "no window: %s\n", SDL_GetError());
        return false;
    }
    probeglextensions();
    return true;
}

// a 4:3 frustum looking along +y from the origin, cleared for the next frame
inline void benchsetview(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -0.75, 0.75, 1, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(-90, 1, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// the pixels of the frame just drawn (before its swap) that a side covered: depth written, or a colour
// other than the clear colour (blended passes such as particles write no depth). With QM_BENCH_SHOTS
// set to a folder the frame is also kept there as <name>.ppm, to be looked at.
inline int benchcoveredpixels(int width, int height, const char *name)
{
    glFinish();
    std::vector<float> depth(width * height);
    std::vector<unsigned char> rgb(width * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    float clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    int background[3];
    for(int c = 0; c < 3; c++) background[c] = int(clear[c] * 255 + 0.5f);
    int n = 0;
    for(int i = 0; i < width * height; i++)
    {
        bool coloured = false;
        for(int c = 0; c < 3; c++) coloured |= abs(rgb[i * 3 + c] - background[c]) > 1;
        n += depth[i] < 1 || coloured;
    }
    if(const char *folder = getenv("QM_BENCH_SHOTS"))
    {
        std::string path = std::string(folder) + "/" + name + ".ppm";
        if(FILE *f = fopen(path.c_str(), "wb"))
        {
            fprintf(f, "P6\n%d %d\n255\n", width, height);
            for(int y = height - 1; y >= 0; y--) fwrite(&rgb[y * width * 3], 1, width * 3, f);
            fclose(f);
        }
    }
    return n;
}

// a side that covers no pixel times nothing, so its ratio would be worthless: the benchmark stops
inline void benchrequiredrawn(int width, int height, const char *name, const char *side)
{
    if(!benchcoveredpixels(width, height, name))
    {
        fprintf(stderr, "%s draws nothing\n", side);
        exit(1);
    }
}
