/*
 * Builds the cube maps that reflecting surfaces use, one from the sky box and one for each
 * environment map entity. setupenvmaps runs first: it empties the list, makes the sky's map and
 * adds entries without textures. bakeenvmaps then renders the world six times for each entry and
 * stores the resulting texture in it. Until then the lookups give an entry the sky's map. The
 * engine reaches this code through hooks filled by a load listener, and a second listener deletes
 * the textures when GL is released.
 */
#include "engine/render/envmaps.h"
#include "engine/core/progress.h"
#include "engine/core/lifecycle.h"
#include <algorithm>
#include <cstring>
#include "engine/core/console.h"
#include "engine/core/gamemodule.h"
#include "engine/net/clientconnect.h"
#include "engine/render/framehooks.h"
#include "engine/render/geomhooks.h"
#include "engine/render/glcaps.h"
#include "engine/render/renderframe.h"
#include "engine/render/texture.h"
#include "engine/world/entities.h"

void deleteenvmaps()
{
    if(skycubetexture)
    {
        glDeleteTextures(1, &skycubetexture);
        skycubetexture = 0;
    }
    for(envmapentry &e : envmapentries)
        if(e.tex)
        {
            glDeleteTextures(1, &e.tex);
            e.tex = 0;
        }
    envmapentries.clear();
}

// src (w x h, 3 bytes a texel) into dst (n x n) oriented by a face's flips and swap
static void orientface(const unsigned char *src, int n, unsigned char *dst, const cubemapface &f)
{
    // Both images are n x n, so callers scale first. The lf face with n = 4 has both flips and the
    // swap: texel (1, 0) flips to (2, 3) and is written at (3, 2).
    for(int y = 0; y < n; y++)
        for(int x = 0; x < n; x++)
        {
            int dx = f.flipx ? n - 1 - x : x, dy = f.flipy ? n - 1 - y : y;
            if(f.swapxy) std::swap(dx, dy);
            memcpy(dst + ((size_t)dy * n + dx) * 3, src + ((size_t)y * n + x) * 3, 3);
        }
}

unsigned skyenvcubemap(int size)
{
    // Face 0 decides whether there is a sky box at all; any of the other five may be missing and
    // takes the fallback texture.
    if(!glhascubemap || !skyboxfaces[0] || !skyboxfaces[0]->gltex) return 0;
    int sizes[6][2] = {}, m = 0;
    for(int i = 0; i < 6; i++)
    {
        texrecord *t = skyboxfaces[i] && skyboxfaces[i]->gltex ? skyboxfaces[i] : fallbacktexture;
        glBindTexture(GL_TEXTURE_2D, t ? t->gltex : 0);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &sizes[i][0]);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &sizes[i][1]);
        // The largest side of the six faces sizes the read buffer, so each face fits whatever its
        // shape.
        m = std::max(m, std::max(sizes[i][0], sizes[i][1]));
    }
    // The map is not made larger than its source: a request for 128 with 64 texel faces gives 64.
    int n = std::min(size, m);
    if(n <= 0) return 0;
    GLuint tex;
    glGenTextures(1, &tex);
    unsigned char *read = new unsigned char[(size_t)m * m * 3], *scaled = new unsigned char[(size_t)n * n * 3],
                  *out = new unsigned char[(size_t)n * n * 3];
    // Rows of 3-byte texels are packed tightly here. The usual alignment of 4 would pad rows whose
    // byte length is not a multiple of 4 and overrun these buffers.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for(int i = 0; i < 6; i++)
    {
        texrecord *t = skyboxfaces[i] && skyboxfaces[i]->gltex ? skyboxfaces[i] : fallbacktexture;
        glBindTexture(GL_TEXTURE_2D, t ? t->gltex : 0);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, read);
        const unsigned char *pixels = read;
        // another size is scaled into a buffer of its own: GLU does not promise scaling in place
        if(sizes[i][0] != n || sizes[i][1] != n)
        {
            gluScaleImage(GL_RGB, sizes[i][0], sizes[i][1], GL_UNSIGNED_BYTE, read, n, n, GL_UNSIGNED_BYTE, scaled);
            pixels = scaled;
        }
        orientface(pixels, n, out, cubemapfaces[i]);
        // Just the first face passes the texture name. The 2D binds above leave the cube map
        // binding alone, as it is a separate target.
        setupgltexture(i ? 0 : tex, n, n, out, 3, true, GL_RGB5, cubemapfaces[i].target, false, true);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    delete[] read;
    delete[] scaled;
    delete[] out;
    return tex;
}

unsigned captureenvcubemap(const fvec3 &o, int s)
{
    SDL_Surface *screen = SDL_GetVideoSurface();
    int sw = screen ? screen->w : 640, sh = screen ? screen->h : 480;
    // Rendering goes to the window's own buffer, so the window limits r.
    int r, t;
    envcapturesizes(s, aaenvmap, sw, sh, hwcubetexsize, maxtexsize, r, t);
    GLuint tex;
    glGenTextures(1, &tex);
    glViewport(0, 0, r, r);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    unsigned char *pixels = new unsigned char[(size_t)r * r * 3], *scaled = new unsigned char[(size_t)t * t * 3];
    // Yaw and pitch in degrees, in the order of cubemapfaces; the two must stay in step.
    static const float angles[6][2] = { { 270, 0 }, { 90, 0 }, { 0, 0 }, { 180, 0 }, { 90, -90 }, { 90, 90 } };
    for(int i = 0; i < 6; i++)
    {
        const cubemapface &f = cubemapfaces[i];
        // Each flip or swap mirrors the picture, and an odd number of them reverses the winding.
        // Without the change, culling would drop the wrong sides. lf has three and rt one, so both
        // take GL_CW.
        glFrontFace((f.flipx == f.flipy) != f.swapxy ? GL_CCW : GL_CW);
        envcubeface face = { f.flipx, f.flipy, f.swapxy };
        renderenvcubeface(r, o, angles[i][0], angles[i][1], face);
        glReadPixels(0, 0, r, r, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        const unsigned char *data = pixels;
        // the smaller stored size goes into a separate buffer: GLU does not promise scaling in place
        if(t < r)
        {
            gluScaleImage(GL_RGB, r, r, GL_UNSIGNED_BYTE, pixels, t, t, GL_UNSIGNED_BYTE, scaled);
            data = scaled;
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        setupgltexture(tex, t, t, data, 3, true, GL_RGB5, f.target, false, true);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    // Winding, alignment and viewport go back to their normal values for the frames that follow.
    glFrontFace(GL_CCW);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    delete[] pixels;
    delete[] scaled;
    glViewport(0, 0, sw, sh);
    idleclientnet();
    return tex;
}

void setupenvmaps()
{
    if(!glhascubemap) return;
    // Deleting first keeps a second map load from adding its entries after the old ones. Without
    // cube map support the list is not touched.
    deleteenvmaps();
    skycubetexture = skyenvcubemap(1 << envmapsize);
    for(worldentity *e : entitylist())
        if(e->type == entenvmap) envmapentries.append(makeenvmapentry(e->attrib1, e->attrib2, e->position));
}

void bakeenvmaps()
{
    if(envmapentries.empty()) return;
    // the progress screen shows it; the console keeps it
    consoleinfo("generating environment maps...");
    drawprogressbar(0, "generating environment maps...", 0, nullptr, 0);
    // A size of 0 takes the current envmapsize. The entries should come here with tex 0, as
    // setupenvmaps leaves them, because the old name is overwritten.
    for(envmapentry &e : envmapentries) e.tex = captureenvcubemap(e.o, e.size ? e.size : envmapsize);
}

namespace
{
unsigned envmaptexture(int id) { return envmaptexbyid(id); }
void releaseenvmaps() { deleteenvmaps(); }
void installenvmaps()
{
    framehook.envmaptexture = envmaptexture;
    geomhook.faceenvmapid = faceenvmapid;
    geomhook.setupenvmaps = setupenvmaps;
    geomhook.generateenvmaps = bakeenvmaps;
}
struct installer
{
    // Static construction only registers the listeners; the hooks keep their earlier values until
    // the load stage runs.
    installer()
    {
        addlistener(lifeloadeffects, "envmaps", installenvmaps);
        addlistener(lifereleasegl, "envmaps", releaseenvmaps);
    }
} installed;
} // namespace
