// The window system and GL headers in the one order that compiles on every platform we build for.
#pragma once
#define NO_SDL_GLEXT
#include <SDL.h>
#include <SDL_opengl.h>
#include <GL/glext.h>
#include <GL/glu.h>
