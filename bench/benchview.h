// The window of the drawing benchmarks: a display (the program runs itself again under xvfb-run
// without one), an SDL window with a GL context, and a fixed view.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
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
