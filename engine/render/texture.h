// Texture table: every image texture is loaded once, kept for the program's life under its cleaned
// path and uploaded to GL under one policy (wrapping, filtering, size limits, compression, mipmaps).
#pragma once
#include "engine/core/wiring.h"
#include "engine/render/glheaders.h"
#include "engine/render/texrecord.h"
#include "engine/render/texupload.h"

// "data/notexture.png": returned for every image that cannot be loaded
extern texrecord *fallbacktexture;

// texture settings (hw* are read-only, set by the capability probe)
extern int hwtexsize, hwcubetexsize, hwmaxaniso, maxtexsize, texreduce, texcompress, trilinear, bilinear, aniso, hwmipmap;

// the record of path, loaded when absent; fallbacktexture when it cannot be loaded
texrecord *texturebyname(const char *path, int clamp = 0, bool mipmap = true, bool msg = true);
// the record of path without loading; null when absent
texrecord *findtexture(const char *path);
// binds texturebyname(path, clamp, mipmaps, no messages) to GL_TEXTURE_2D
void bindtexturebyname(const char *path, int clamp = 0);
// fills (or creates under name) a record from an image and uploads it; the image is consumed
texrecord *texturefromimage(texrecord *t, const char *name, SDL_Surface *s, int clamp, bool mipmap, bool reducible,
                            bool transient, bool compress);
// a new empty record of the table under a copy of the cleaned name (zede maps fill it themselves)
texrecord *addtexturerecord(const char *name);
// sets a texture's parameters and uploads one level (tex 0: into the texture bound now)
void setupgltexture(GLuint tex, int w, int h, const void *pixels, int clamp, bool mipmap, GLenum component, GLenum target,
                    bool compress, bool filter);
// fits a non-mipmapped size to the hardware (power of two without NPOT, halved to the limit)
void fittexturesize(int &w, int &h, bool mipmap, GLenum component, GLenum target);

// re-creation after a GL reset
bool reuploadtexture(texrecord *t);
void reuploadalltextures();
bool reuploadtexbyname(const char *path);
// deletes every GL texture (keeping the records) and drops the transient records
void releasetextures();
// builds the 1-bit alpha mask of a 32-bit texture
void buildalphamask(texrecord *t);

// what other texture owners add: slots and environment maps release with the table, and cube maps
// reload through their own loader
struct texturehooks
{
    void (*releaseslots)();
    bool (*loadcubemap)(texrecord *t);
};
extern texturehooks texturehook;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
inline constexpr wiringneeds texturehookwiring = { wiredclient, nullptr, "" };
