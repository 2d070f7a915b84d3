// The fixed view of the windowed drawing benchmarks: a 4:3 frustum looking along +y from the origin,
// cleared for the next frame.
#pragma once
#include "engine/render/glstate.h"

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
