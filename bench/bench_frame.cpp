// Frames per second of the world passes on generated maps, drawn by llvmpipe under a virtual X server
// along a fixed camera path (a turn on the spot and a walk through the map), next to two raw
// vertex-buffer loops drawing the very same triangles from the same buffers in the same run (every
// chunk, no culling, one draw per chunk), the three frame by frame. The first raw loop draws one
// texture with no texture coordinates and no state changes, an unlit frame; the second gives each
// pixel what the fixed-function colour pass gives it, a texture from planes modulated by the
// lightmap, so that it draws a lit frame as the world does. A small map (one room) should come close
// to the raw bound; a large one (a grid of rooms behind walls) should beat it thanks to culling and
// queries. Each map also prints what one frame of each side costs the driver (fragments shaded,
// primitives sent, the world's draws and texture batches).
// QM_BENCH_PVS=1 gives the maps a PVS as the shipped maps' generator does (minutes for the large map).
// QM_BENCH_PATH=glsl or asm picks a shader path; there both raw loops draw through the shader the
// world's colour pass gives the faces, so both shade as the world does. Without a display the program runs
// itself again under xvfb-run.
#include "bench/benchreport.h"
#include "bench/benchview.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>
#include "engine/client/videosettings.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/edit/pvsgen.h"
#include "engine/render/batchmath.h"
#include "engine/render/camera.h"
#include "engine/render/culling.h"
#include "engine/render/geomchunk.h"
#include "engine/render/geompass.h"
#include "engine/render/geomrebuild.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/shader.h"
#include "engine/render/texslot.h"
#include "engine/render/texture.h"
#include "engine/render/worldpass.h"
#include "engine/world/bodies.h"
#include "engine/world/lightmaps.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "engine/world/pvs.h"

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
    // unbaked, lit by the ambient level a loaded map has at least (a black frame shows nothing)
    worldheader.ambient = 25;
    createbuiltinlightmaps();
    // the shipped maps' generator gives them a PVS of 32-unit view cells; with QM_BENCH_PVS=1 this map
    // gets one the same way (about two and a half minutes for the large map with 8 threads, so it is
    // left out by default and the queries alone do the culling)
    clearpvs();
    const char *pvs = getenv("QM_BENCH_PVS");
    if(pvs && atoi(pvs))
    {
        pvsthreads = std::max(1, std::min(8, int(std::thread::hardware_concurrency())));
        double start = now();
        genpvs(0);
        printf("PVS: %d view cells in %.1f s\n", totalviewcells, now() - start);
    }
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
    // the view cell of the PVS, as the program's frame finds it
    locateviewcell(camera.pos);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    occlusionqueries = glhasocclusion && glfn.genqueries;
    cullgeomchunks(curfov, fovy);
    glEnable(GL_TEXTURE_2D);
    worldgeometrypass(0, false);
}

// the same triangles from the same buffers, every chunk, no culling and one texture; the vertex
// layout and the chunk origins are the world passes' own (floats without an origin where the probe
// chose them, as it does on this driver)
// on a shader path, the shader the world's colour pass draws these faces with: what the world pass
// leaves bound is most often the depth-only shader of a hidden chunk's box (on the large map about
// three frames in four), which would let the raw loops shade nothing
void bindworldshader()
{
    if(!renderpath) return;
    for(geomchunk *c : allchunks)
        if(c->elementsetcount)
        {
            texslot &slot = slotbyindex(c->elementsets[0].texture, true);
            if(slot.shader) useshader(slot.shader);
            return;
        }
}

void rawframe()
{
    setprojection(fovy, aspect, farplane);
    setcameramatrix();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    bindworldshader();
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

// the same one draw per chunk through the colour pass's own unit set-up and vertex arrays: the diffuse
// texture from object-linear planes and the chunk's lightmap from its vertex coordinates, modulated
// twice as the world's lit pass does. The planes are the world's scale but one set for every face
// (s along x + y, t along y - z), so that no face needs its own draw.
void litrawframe()
{
    setprojection(fovy, aspect, farplane);
    setcameramatrix();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    bindworldshader();
    if(lightmaptextures.count < 6) createbuiltinlightmaps();
    texrecord *t = fallbacktexture;
    texgenvalues v = slottexgen({ 0, 1, 0, 0, 0, 0 }, t->width, t->height, 0);
    static const int zero[3] = { 0, 0, 0 };
    float s0[4], t0[4], s1[4], t1[4], s2[4], t2[4];
    texgenplanes(0, 0, v, zero, s0, t0);
    texgenplanes(0, 1, v, zero, s1, t1);
    texgenplanes(0, 2, v, zero, s2, t2);
    float splane[4], tplane[4];
    for(int i = 0; i < 4; i++)
    {
        splane[i] = s0[i] + s1[i];
        tplane[i] = t0[i] + t2[i];
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    geompassstate state;
    setupgeompass(state, 0, false);
    setactivetexunit(state.diffuseunit);
    bindtexture2d(t->gltex);
    glPushMatrix();
    forgetchunkorigin();
    GLuint lightmap = 0;
    for(geomchunk *c : allchunks)
    {
        if(!c->trianglecount || !c->elementsetcount) continue;
        if(!state.vbufset || state.vbuf != c->vertexbuffer)
        {
            bindchunkarrays(state, passlit, c);
            // the planes follow the chunk origin as the world's do (nothing moves with float vertices)
            float sp[4], tp[4];
            memcpy(sp, splane, sizeof(sp));
            memcpy(tp, tplane, sizeof(tp));
            for(int i = 0; i < 3; i++)
            {
                sp[3] += splane[i] * chunkorigin[i] * 8;
                tp[3] += tplane[i] * chunkorigin[i] * 8;
            }
            glTexGenfv(GL_S, GL_OBJECT_PLANE, sp);
            glTexGenfv(GL_T, GL_OBJECT_PLANE, tp);
        }
        int entry = c->elementsets[0].lightmap;
        GLuint lm = entry < lightmaptextures.count ? lightmaptextures[entry].id : 0;
        if(lm != lightmap && state.lightmapunit >= 0)
        {
            setactivetexunit(state.lightmapunit);
            bindtexture2d(lm);
            setactivetexunit(state.diffuseunit);
            lightmap = lm;
        }
        glDrawElements(GL_TRIANGLES, 3 * c->trianglecount, GL_UNSIGNED_SHORT, (const void *)c->indexdata);
    }
    glPopMatrix();
    cleanupgeompass(state);
    glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, 0);
    glfn.bindbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    forgetboundtextures();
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
void warmup(void (*draw)(), const char *shot, const char *side, int room, int n)
{
    placecamera(0, room, n);
    draw();
    // each map's frames are kept under their own names
    char name[64];
    snprintf(name, sizeof(name), "frame-%s-%s", n > 1 ? "large" : "small", shot);
    benchrequiredrawn(width, height, name, side);
}

// the sides of one run: the world passes, the raw loop with one texture, and the raw loop with the
// colour pass's units
const int sidecount = 3;
void (*const sides[sidecount])() = { worldframe, rawframe, litrawframe };

// the frames per second of every side along the camera path; each camera step draws the sides one
// after the other, each to its swap (which waits for the drawing), so that all meet the same load
// of a shared machine
void framespersecond(int room, int n, double fps[sidecount])
{
    warmup(worldframe, "world", "the world passes", room, n);
    warmup(rawframe, "raw", "the raw loop", room, n);
    warmup(litrawframe, "litraw", "the lit raw loop", room, n);
    double times[sidecount] = { 0, 0, 0 };
    for(int f = 0; f < frames; f++)
    {
        placecamera(f, room, n);
        for(int k = 0; k < sidecount; k++)
        {
            double start = now();
            sides[k]();
            SDL_GL_SwapBuffers();
            times[k] += now() - start;
        }
    }
    for(int k = 0; k < sidecount; k++) fps[k] = frames / times[k];
}

// what one frame of a side costs the driver at the path's first step: fragments shaded and
// primitives sent, and the world's draws and texture batches
void counters(const char *label, int room, int n)
{
    static const char *const names[sidecount] = { "world", "raw", "lit raw" };
    if(!glfn.genqueries || !glfn.getqueryobjectuiv) return;
    GLuint q[2];
    glfn.genqueries(2, q);
    printf("%s per frame:", label);
    for(int k = 0; k < sidecount; k++)
    {
        placecamera(0, room, n);
        renderstats.drawcalls = renderstats.texbatches = 0;
        glfn.beginquery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, q[0]);
        glfn.beginquery(GL_PRIMITIVES_SUBMITTED_ARB, q[1]);
        sides[k]();
        glfn.endquery(GL_PRIMITIVES_SUBMITTED_ARB);
        glfn.endquery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
        GLuint fragments = 0, primitives = 0;
        glfn.getqueryobjectuiv(q[0], GL_QUERY_RESULT_ARB, &fragments);
        glfn.getqueryobjectuiv(q[1], GL_QUERY_RESULT_ARB, &primitives);
        SDL_GL_SwapBuffers();
        printf(" %s %u fragments, %u primitives", names[k], fragments, primitives);
        if(!k) printf(" (%d draws, %d texture batches)", renderstats.drawcalls, renderstats.texbatches);
        printf(k + 1 < sidecount ? ";" : "\n");
    }
    glGetError();
    glfn.deletequeries(2, q);
}

void measure(const char *label, int bits, int n, int room)
{
    makeworld(bits, n, room);
    // rounds on a shared machine: the round with the best sum of the sides
    double best[sidecount] = { 0, 0, 0 };
    for(int round = 0; round < 3; round++)
    {
        double fps[sidecount];
        framespersecond(room, n, fps);
        double sum = 0, bestsum = 0;
        for(int k = 0; k < sidecount; k++)
        {
            sum += 1 / fps[k];
            bestsum += best[k] ? 1 / best[k] : 1e30;
        }
        if(sum < bestsum) memcpy(best, fps, sizeof(best));
    }
    counters(label, room, n);
    char what[96];
    snprintf(what, sizeof(what), "%s (%d tris, %d chunks)", label, worldtris, chunkcount);
    report(what, best[0], best[1], "frames/s: world passes / raw loop");
    snprintf(what, sizeof(what), "%s, lit raw loop", label);
    report(what, best[0], best[2], "frames/s: world passes / raw loop with the lightmap unit");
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
