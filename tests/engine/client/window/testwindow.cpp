#include "testwindow.h"
#include <cstdlib>
#include <SDL.h>
#include "tests/support/programrun.h"

// SDL and the GL driver stay loaded until exit, so that the leak checker can name their allocations
static virtualdisplay *testwindowdisplay = nullptr;
static void stoptestdisplay()
{
    delete testwindowdisplay;
    testwindowdisplay = nullptr;
}

bool opentestwindow(int w, int h)
{
    if(!testwindowdisplay)
    {
        testwindowdisplay = new virtualdisplay;
        if(!testwindowdisplay->start()) return false;
        atexit(stoptestdisplay);
        setenv("DISPLAY", testwindowdisplay->name.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        if(SDL_Init(SDL_INIT_VIDEO) != 0) return false;
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    }
    // a new mode would make a new GL context and strand the textures of earlier tests
    SDL_Surface *window = SDL_GetVideoSurface();
    if(window) return window->w == w && window->h == h;
    return SDL_SetVideoMode(w, h, 0, SDL_OPENGL) != nullptr;
}
