/*
 * Builds a cube map texture from six images. The faces are loaded, compared and turned before a
 * texture record or GL texture is made, so a failure up to then leaves nothing behind; afterwards
 * they are packed, scaled where needed and uploaded one by one. loadenvcubemap sits on top and
 * tries file name patterns, while the reload hook runs the same loader on an existing record.
 */
#include "engine/render/cubemaps.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "common/files.h"
#include "common/fixedstring.h"
#include "engine/core/console.h"
#include "engine/render/envmapmath.h"
#include "engine/render/glcaps.h"
#include "engine/render/imageload.h"
#include "engine/render/texture.h"

// the pixels of an image without its row padding
static void packrows(SDL_Surface *s, unsigned char *out)
{
    // SDL may pad rows up to pitch, while the scaling and upload below expect rows that follow
    // each other directly.
    int rowbytes = s->w * s->format->BytesPerPixel;
    for(int y = 0; y < s->h; y++)
        memcpy(out + (size_t)y * rowbytes, (const unsigned char *)s->pixels + (size_t)y * s->pitch, rowbytes);
}

// With a name, a record already in the table is returned as it is. With a null name the images are
// read again from t->name into the same record, so pointers to it stay valid.
texrecord *loadcubemaptexture(texrecord *t, const char *name, bool mipmap, bool msg)
{
    if(!glhascubemap) return nullptr;
    char tname[260];
    if(name)
    {
        snprintf(tname, sizeof(tname), "%s", name);
        cleanpath(tname);
        if(texrecord *found = findtexture(tname)) return found;
    }
    else if(t && t->name) snprintf(tname, sizeof(tname), "%s", t->name);
    else return nullptr;

    SDL_Surface *faces[6] = {};
    auto freefaces = [&]()
    {
        for(SDL_Surface *&f : faces)
            if(f)
            {
                SDL_FreeSurface(f);
                f = nullptr;
            }
    };
    const char *star = strchr(tname, '*');
    bool compress = false;
    for(int i = 0; i < 6; i++)
    {
        char facename[300];
        // The suffix replaces the star: "sky_*.jpg" with "lf" gives "sky_lf.jpg". Without a star
        // the same file is read six times and turned for each side.
        if(star) snprintf(facename, sizeof(facename), "%.*s%s%s", int(star - tname), tname, cubemapfaces[i].suffix, star + 1);
        else snprintf(facename, sizeof(facename), "%s", tname);
        SDL_Surface *s = loadtextureimage(facename, nullptr, msg, &compress);
        // The shared placeholder stands for a failed load and is not freed here.
        if(!s || s == placeholderimage)
        {
            freefaces();
            return nullptr;
        }
        // The pixel format and both buffers below are sized from face 0, so a face with more bytes
        // per pixel would overrun them.
        if(i && s->format->BitsPerPixel != faces[0]->format->BitsPerPixel)
        {
            if(msg) consolemsg(linekinderror, "cubemap texture %s doesn't match other sides' format", facename);
            SDL_FreeSurface(s);
            freefaces();
            return nullptr;
        }
        // turned before anything is made: a face that cannot be turned leaves no half-built cube map
        const cubemapface &f = cubemapfaces[i];
        faces[i] = reorientimage(s, f.flipx, f.flipy, f.swapxy, 0);
        if(!faces[i])
        {
            freefaces();
            return nullptr;
        }
    }
    int size = 0;
    // The cube's edge is the longest side found: 256x256 faces with one of 512x128 give 512. The
    // packing buffer of that size squared holds each face.
    for(SDL_Surface *s : faces) size = std::max(size, std::max(s->w, s->h));
    // Added after the six faces have succeeded, so a failed load leaves no entry for findtexture
    // to return.
    if(name) t = addtexturerecord(tname);
    t->width = t->height = t->imagewidth = t->imageheight = size;
    t->bpp = faces[0]->format->BitsPerPixel;
    t->mipmap = mipmap;
    t->clamp = 3;
    t->kind = texcubemap;
    GLenum format = componentformat(t->bpp);
    // May change width and height to what GL accepts; imagewidth and imageheight keep the source
    // size.
    fittexturesize(t->width, t->height, mipmap, format, GL_TEXTURE_CUBE_MAP_ARB);
    glGenTextures(1, &t->gltex);
    int n = faces[0]->format->BytesPerPixel;
    // faces of another size are scaled into a buffer of their own, never in place
    unsigned char *packed = new unsigned char[(size_t)size * size * n],
                  *scaled = new unsigned char[(size_t)t->width * t->height * n];
    for(int i = 0; i < 6; i++)
    {
        const cubemapface &f = cubemapfaces[i];
        SDL_Surface *s = faces[i];
        faces[i] = nullptr;
        packrows(s, packed);
        const unsigned char *pixels = packed;
        if(s->w != t->width || s->h != t->height)
        {
            // The buffers have no row padding. With the default alignment of 4, a row of 5 pixels
            // at 3 bytes would be read as 16 bytes instead of 15.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            gluScaleImage(format, s->w, s->h, GL_UNSIGNED_BYTE, packed, t->width, t->height, GL_UNSIGNED_BYTE, scaled);
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            pixels = scaled;
        }
        else if(n * s->w % 4) glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The texture name goes in with the first face; the other five pass 0 and differ in their
        // target.
        setupgltexture(i ? 0 : t->gltex, t->width, t->height, pixels, 3, mipmap, format, f.target, compress, true);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        SDL_FreeSurface(s);
    }
    delete[] packed;
    delete[] scaled;
    return t;
}

texrecord *loadenvcubemap(const char *name, bool mipmap, bool msg)
{
    if(!glhascubemap) return nullptr;
    char path[260];
    snprintf(path, sizeof(path), "%s", joinpath("packages", name));
    cleanpath(path);
    if(strchr(path, '*')) return loadcubemaptexture(nullptr, path, mipmap, msg);
    char pattern[300];
    snprintf(pattern, sizeof(pattern), "%s_*.jpg", path);
    // Tried without messages, since a missing .jpg set is normal for a .png map; one message
    // follows if both fail.
    texrecord *t = loadcubemaptexture(nullptr, pattern, mipmap, false);
    if(!t)
    {
        snprintf(pattern, sizeof(pattern), "%s_*.png", path);
        t = loadcubemaptexture(nullptr, pattern, mipmap, false);
        if(!t && msg) consolemsg(linekinderror, "could not load envmap %s", name);
    }
    return t;
}

// The null name selects the reload path, which refills this record rather than looking it up.
static bool reloadcubemap(texrecord *t) { return loadcubemaptexture(t, nullptr, t->mipmap, true) != nullptr; }

static struct cubemaphooks
{
    cubemaphooks() { texturehook.loadcubemap = reloadcubemap; }
} cubemaphooked;
