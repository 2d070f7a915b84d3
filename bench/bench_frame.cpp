// Frames per second of the world passes on generated maps, drawn by llvmpipe under a virtual X server
// along a fixed camera path (a turn on the spot and a walk through the map), next to a raw
// vertex-buffer loop drawing the very same triangles from the same buffers in the same run (every
// chunk, no culling, one texture, no state changes), the two frame by frame. A small map (one room) should come close to the
// raw bound; a large one (a grid of rooms behind walls) should beat it thanks to culling and queries.
// QM_BENCH_PATH=glsl or asm picks a shader path. Without a display the program runs itself again under
// xvfb-run.
#include "bench/benchreport.h"
#include "bench/benchview.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include "engine/client/videosettings.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/render/camera.h"
#include "engine/render/culling.h"
#include "engine/render/geomchunk.h"
#include "engine/render/geompass.h"
#include "engine/render/geomrebuild.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/render/worldpass.h"
#include "engine/world/bodies.h"
#include "engine/world/octree.h"

namespace
{
const int width = 640, height = 480, frames = 120;
physbody camera;
physbody *benchcamera() { return &camera; }

void solid(int x0, int y0, int z0, int x1, int y1, int z1, int grid)
{
    for(int x = x0; x < x1; x += grid)
        for(int y = y0; y < y1; y += grid)
            for(int z = z0; z < z1; z += grid) setcellfaces(findcube(x, y, z, grid), facesolid);
}

// rooms of edge room in an n by n grid, walls of 16 with a doorway in each, floor and ceiling
void makeworld(int bits, int n, int room)
{
    freecubearray(octroot);
    worldspanbits = bits;
    worldspan = 1 << bits;
    octroot = alloccubes(faceempty);
    int total = n * room, base = 64;
    solid(0, 0, 0, total + 16, total + 16, base, 16);
    solid(0, 0, base + 128, total + 16, total + 16, base + 144, 16);
    for(int i = 0; i <= n; i++)
        for(int j = 0; j < n; j++)
        {
            int along = i * room, from = j * room;
            // walls across x and across y, each with a doorway in the middle of the room
            for(int k = from; k < from + room; k += 16)
            {
                bool door = k >= from + room / 2 - 16 && k < from + room / 2 + 16 && i > 0 && i < n;
                if(door) continue;
                solid(along, k, base, along + 16, k + 16, base + 128, 16);
                solid(k, along, base, k + 16, along + 16, base + 128, 16);
            }
        }
    markworldchanged();
    rebuildgeometry(false);
}

// one frame of the world passes from the camera
void worldframe()
{
    curfov = 100;
    aspect = float(width) / height;
    fovy = 2 * atan2f(tanf(curfov / 2 * 0.017453292f), aspect) / 0.017453292f;
    setfog(0);
    farplane = 2 * worldspan;
    setprojection(fovy, aspect, farplane);
    setcameramatrix();
    readviewmatrices();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    occlusionqueries = glhasocclusion && glfn.genqueries;
    cullgeomchunks(curfov, fovy);
    glEnable(GL_TEXTURE_2D);
    worldgeometrypass(0, false);
}

// the same triangles from the same buffers, every chunk, no culling and one texture; the vertex
// layout and the chunk origins are the world passes' own (floats without an origin where the probe
// chose them, as it does on this driver)
void rawframe()
{
    setprojection(fovy, aspect, farplane);
    setcameramatrix();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, fallbacktexture->gltex);
    glEnableClientState(GL_VERTEX_ARRAY);
    glPushMatrix();
    forgetchunkorigin();
    int stride = chunkvertexstride();
    for(geomchunk *c : allchunks)
    {
        if(!c->trianglecount) continue;
        setchunkorigin(c, false);
        glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, c->vertexbuffer);
        glfn.bindbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, c->indexbuffer);
        glVertexPointer(3, floatvtx ? GL_FLOAT : GL_SHORT, stride, (const void *)c->vertexdata);
        glDrawElements(GL_TRIANGLES, 3 * c->trianglecount, GL_UNSIGNED_SHORT, (const void *)c->indexdata);
    }
    glPopMatrix();
    glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, 0);
    glfn.bindbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// the camera path: a full turn at the start, then a walk along the first row of rooms
void placecamera(int frame, int room, int n)
{
    float t = float(frame) / frames;
    float x = room / 2.0f + t * room * (n - 1) * 0.9f;
    camera.pos = fvec3(x, room / 2.0f, 64 + 40);
    camera.yaw = t < 0.5f ? t * 2 * 360 : 270;
    camera.pitch = 0;
    camera.roll = 0;
}

// one frame untimed (buffers and queries made, the driver warm); a side that draws nothing (a layout
// or a buffer the other side does not share) would time nothing
void warmup(void (*draw)(), int room, int n)
{
    placecamera(0, room, n);
    draw();
    bool raw = draw == rawframe;
    benchrequiredrawn(width, height, raw ? "frame-raw" : "frame-world", raw ? "the raw loop" : "the world passes");
}

// the frames per second of both sides along the camera path; each camera step draws the world
// passes and the raw loop one after the other, each to its swap (which waits for the drawing), so
// that both meet the same load of a shared machine
void framespersecond(int room, int n, double &ours, double &raw)
{
    warmup(worldframe, room, n);
    warmup(rawframe, room, n);
    double worldtime = 0, rawtime = 0;
    for(int f = 0; f < frames; f++)
    {
        placecamera(f, room, n);
        double start = now();
        worldframe();
        SDL_GL_SwapBuffers();
        double middle = now();
        rawframe();
        SDL_GL_SwapBuffers();
        worldtime += middle - start;
        rawtime += now() - middle;
    }
    ours = frames / worldtime;
    raw = frames / rawtime;
}

void measure(const char *label, int bits, int n, int room)
{
    makeworld(bits, n, room);
    // rounds on a shared machine: the round with the best sum of both sides
    double ours = 0, raw = 0;
    for(int round = 0; round < 3; round++)
    {
        double o = 0, r = 0;
        framespersecond(room, n, o, r);
        if(!ours || 1 / o + 1 / r < 1 / ours + 1 / raw)
        {
            ours = o;
            raw = r;
        }
    }
    char what[96];
    snprintf(what, sizeof(what), "%s (%d tris, %d chunks)", label, worldtris, chunkcount);
    report(what, ours, raw, "frames/s: world passes / raw loop");
}
} // namespace

int main(int argc, char **argv)
{
    if(!benchdisplay(argv)) return 1;
    (void)argc;
    if(chdir(QM_SOURCE_DIR)) return 1;
    if(!benchwindow(width, height)) return 1;
    // the render path: QM_BENCH_PATH=glsl or asm draws through the standard shaders, else fixed function
    const char *path = getenv("QM_BENCH_PATH");
    bool shaderpath = path && (!strcmp(path, "glsl") || !strcmp(path, "asm"));
    if(shaderpath) shaders = 1;
    initglstate(width, height, 24, 24, 0);
    if(shaderpath && !strcmp(path, "asm"))
    {
        glhasglsl = false;
        chooserenderpath();
    }
    resetglstatecache();
    if(shaderpath) loadstdshaders();
    if(shaderpath && !renderpath)
    {
        fprintf(stderr, "no shader path\n");
        return 1;
    }
    fallbacktexture = texturebyname("data/notexture.png", 0, true, false);
    camerasubject = benchcamera;
    viewcamera = &camera;
    // settings to compare (for example QM_BENCH_SETTINGS="zpass 0")
    if(const char *settings = getenv("QM_BENCH_SETTINGS"))
    {
        char *r = evalscript(settings);
        delete[] r;
    }
    measure("small map: one room", 10, 1, 256);
    measure("large map: 8 x 8 rooms behind walls", 12, 8, 256);
    SDL_Quit();
    return 0;
}
