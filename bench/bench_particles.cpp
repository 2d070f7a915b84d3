// Particles stepped and drawn per second with every vertex-array renderer full (maxparticles each),
// drawn by llvmpipe under a virtual X server, next to a raw vertex-array loop drawing the very same
// quads from the same arrays in the same run (no stepping, no state switching). Also counts the heap
// allocations of the timed frames (a counting operator new: none are expected) and checks that a
// second pass at the same game time reuses the quads. Without a display it runs itself under xvfb-run.
#include "bench/benchreport.h"
#include "bench/benchview.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>
#include <vector>
#include <SDL.h>
#include "common/random.h"
#include "engine/core/clocks.h"
#include "engine/fx/particles.h"
#include "engine/render/camera.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/world/bodies.h"

static long allocations = 0;
void *operator new(size_t n)
{
    allocations++;
    if(void *p = malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { free(p); }
void operator delete(void *p, size_t) noexcept { free(p); }

namespace
{
const int width = 640, height = 480, frames = 60;
physbody camera;

int vertexarrayrenderers(std::vector<varendererbase *> &out)
{
    int total = 0;
    for(int i = 0; i < numpartrenderers; i++)
        if(partrenderers[i]->needsvertexarrays())
        {
            out.push_back((varendererbase *)partrenderers[i]);
            total += maxparticles;
        }
    return total;
}

void fill(const std::vector<varendererbase *> &renderers)
{
    for(varendererbase *r : renderers)
    {
        r->discardparts();
        for(int i = 0; i < maxparticles; i++)
        {
            fvec3 o(float(nextrandom() % 200) - 100, 150 + float(nextrandom() % 200), float(nextrandom() % 200) - 100);
            r->emitpart(o, r->style() == partstyletape ? o + fvec3(0, 0, 10) : fvec3(0, 0, 20), 1000000, 0xFF8040, 0.5f);
        }
    }
}

double oursframes(long &allocated)
{
    // one untimed frame, read back: a side that covers nothing would time nothing
    gametime++;
    benchsetview(width, height);
    drawparticles();
    benchrequiredrawn(width, height, "particles-ours", "the particle renderers");
    long before = allocations;
    double start = now();
    for(int f = 0; f < frames; f++)
    {
        gametime++;
        benchsetview(width, height);
        drawparticles();
        SDL_GL_SwapBuffers();
    }
    glFinish();
    allocated = allocations - before;
    return frames / (now() - start);
}

void rawquads(const std::vector<varendererbase *> &renderers)
{
    benchsetview(width, height);
    for(varendererbase *r : renderers)
    {
        glVertexPointer(3, GL_FLOAT, sizeof(partvertex), &r->verts->pos);
        glTexCoordPointer(2, GL_FLOAT, sizeof(partvertex), &r->verts->s);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(partvertex), r->verts->colour);
        glDrawArrays(GL_QUADS, 0, 4 * r->numparts);
    }
}

double rawframes(const std::vector<varendererbase *> &renderers)
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDepthMask(GL_FALSE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    rawquads(renderers);
    benchrequiredrawn(width, height, "particles-raw", "the raw quads");
    double start = now();
    for(int f = 0; f < frames; f++)
    {
        rawquads(renderers);
        SDL_GL_SwapBuffers();
    }
    glFinish();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    return frames / (now() - start);
}
} // namespace

int main(int argc, char **argv)
{
    if(!benchdisplay(argv)) return 1;
    (void)argc;
    if(!benchwindow(width, height)) return 1;
    initglstate(width, height, 24, 24, 0);
    resetglstatecache();
    glDisable(GL_FOG);
    pointparticleview();
    camera.pos = fvec3(0, 0, 0);
    camera.yaw = 0;
    viewcamera = &camera;
    camright = fvec3(1, 0, 0);
    camup = fvec3(0, 0, 1);
    seedrandom(1);
    setupparticles();
    std::vector<varendererbase *> renderers;
    int total = vertexarrayrenderers(renderers);
    fill(renderers);

    double ours = 0, raw = 0;
    long allocated = 0, most = 0;
    for(int round = 0; round < 3; round++)
    {
        ours = std::max(ours, oursframes(allocated));
        most = std::max(most, allocated);
        raw = std::max(raw, rawframes(renderers));
    }
    char what[96];
    snprintf(what, sizeof(what), "particles (%d in %d vertex-array renderers)", total, (int)renderers.size());
    report(what, ours * total, raw * total, "particles/s: stepped and drawn / raw quads");

    // a second pass at the same game time writes no quad
    gametime++;
    drawparticles();
    std::vector<partvertex> first(renderers[0]->verts, renderers[0]->verts + 4 * renderers[0]->numparts);
    drawparticles();
    bool reused = !memcmp(first.data(), renderers[0]->verts, first.size() * sizeof(partvertex));
    printf("allocations in %d timed frames: %ld; same game time reuses the quads: %s\n", frames, most, reused ? "yes" : "no");
    SDL_Quit();
    return most == 0 && reused ? 0 : 1;
}
