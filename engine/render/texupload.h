// The image upload path without a window: the sizes an image is uploaded at, its scaling, its format
// and its mip levels. GL is reached through texgl (the texture table fills it with the real
// functions; tests and the fuzz target install a recording shim), and the driver's limits and the
// texture settings come in as one record, so that this unit builds and runs headless.
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>
#include "engine/core/wiring.h"

// the GL and GLU calls of an upload
struct texuploadgl
{
    void (*pixelstorei)(GLenum name, GLint value);
    GLint (*scaleimage)(GLenum format, GLint win, GLint hin, GLenum typein, const void *in, GLint wout, GLint hout,
                        GLenum typeout, void *out);
    void (*teximage1d)(GLenum target, GLint level, GLint internal, GLsizei w, GLint border, GLenum format, GLenum type,
                       const void *pixels);
    void (*teximage2d)(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format, GLenum type,
                       const void *pixels);
    GLint (*build1dmipmaps)(GLenum target, GLint internal, GLsizei w, GLenum format, GLenum type, const void *pixels);
    GLint (*build2dmipmaps)(GLenum target, GLint internal, GLsizei w, GLsizei h, GLenum format, GLenum type, const void *pixels);
    void (*texparameteri)(GLenum target, GLenum name, GLint value);
    void (*bindtexture)(GLenum target, GLuint tex);
};
extern texuploadgl texgl;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h);
// the defaults are null: nothing uploads before the texture table has filled it
inline constexpr wiringneeds texglwiring = { wiredclient, nullptr, "" };

// what the driver allows and the texture settings ask, at the time of the upload
struct texuploadlimits
{
    int hwtexsize = 0, hwcubetexsize = 0, maxtexsize = 0, texcompress = 0, aniso = 0, hwmaxaniso = 0;
    bool trilinear = true, bilinear = true, hwmipmap = false;
    bool npot = false, s3tc = false, genmipmap = false, hasaniso = false;
};

// an image's pixels as the decoder left them: h rows of pitch bytes, bpp bytes to a texel
struct pixelrows
{
    const unsigned char *pixels;
    int w, h, bpp, pitch;
};

// the component format of a bits-per-pixel count, and the bytes of a texel of a pixel format
GLenum componentformat(int bpp);
int componentcount(GLenum format);
// fits a non-mipmapped size to the hardware (power of two without NPOT, halved to the limit)
void fitimagesize(const texuploadlimits &lim, int &w, int &h, bool mipmap, GLenum target);
// the size a level of w x h is uploaded at (halved to maxtexsize when mipmapped, to the hardware's
// limit otherwise)
void fituploadsize(const texuploadlimits &lim, int &w, int &h, bool mipmap, GLenum target);
// sets a texture's parameters and uploads one level of tight rows (tex 0: into the texture bound now)
void uploadlevel(const texuploadlimits &lim, GLuint tex, int w, int h, const void *pixels, int clamp, bool mipmap,
                 GLenum component, GLenum target, bool compress, bool filter);
// uploads an image's rows into tex (a 2D texture) at w x h, fitted to the upload limit first: scaled
// once straight from the rows when the size differs, copied tight when only the pitch does; release
// is called as soon as the source rows are not needed (before the upload when a copy serves it)
void uploadimage(const texuploadlimits &lim, GLuint tex, const pixelrows &src, int w, int h, int clamp, bool mipmap,
                 bool compress, void (*release)(void *), void *releasearg);
