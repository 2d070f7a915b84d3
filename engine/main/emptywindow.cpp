// Opens a 1024x768 GL window, clears it once, swaps and exits: the cheapest start a windowed program
// can have here, measured beside the real start-up.
#define NO_SDL_GLEXT
#include <SDL.h>
#include <SDL_opengl.h>
#include <cstdio>

int main(int, char **)
{
    if(SDL_Init(SDL_INIT_VIDEO) < 0)
    {
        printf("Unable to initialize SDL: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if(!SDL_SetVideoMode(1024, 768, 0, SDL_OPENGL))
    {
        printf("no window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapBuffers();
    printf("window ready\n");
    fflush(stdout);
    SDL_Quit();
    return 0;
}
