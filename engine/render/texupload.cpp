/*
 * Turns pixel rows into GL textures, shrinking, packing, compressing and mipmapping them as the
 * given limits ask. uploadimage takes a whole 2D image, scales it once to its final size, strips
 * row padding and passes the result to uploadlevel, which sets the texture's parameters and makes
 * the upload. Both take their size from fituploadsize; applying it again to its own result changes
 * nothing, so the image is not scaled twice. Texture calls go through the texgl table, and the
 * settings arrive only as a texuploadlimits argument.
 */
#include "engine/render/texupload.h"
#include <cstring>
#include "engine/core/console.h"

static constexpr texuploadgl texgldefaults = {};
texuploadgl texgl = texgldefaults;
static int texglwired = wiretable("texgl", &texgl, &texgldefaults, sizeof(texgl), texglwiring,
                                  { WIRINGSLOT(texuploadgl, pixelstorei), WIRINGSLOT(texuploadgl, scaleimage),
                                    WIRINGSLOT(texuploadgl, teximage1d), WIRINGSLOT(texuploadgl, teximage2d),
                                    WIRINGSLOT(texuploadgl, build1dmipmaps), WIRINGSLOT(texuploadgl, build2dmipmaps),
                                    WIRINGSLOT(texuploadgl, texparameteri), WIRINGSLOT(texuploadgl, bindtexture) });

// The depth is in bits, so uploadimage multiplies its byte count by 8 first. Anything but 8, 16 or
// 24 is treated as RGBA.
GLenum componentformat(int bpp)
{
    switch(bpp)
    {
        case 8: return GL_LUMINANCE;
        case 16: return GL_LUMINANCE_ALPHA;
        case 24: return GL_RGB;
        default: return GL_RGBA;
    }
}

int componentcount(GLenum format)
{
    switch(format)
    {
        case GL_ALPHA:
        case GL_LUMINANCE: return 1;
        case GL_LUMINANCE_ALPHA: return 2;
        case GL_RGB: return 3;
        default: return 4;
    }
}

static bool iscubetarget(GLenum target)
{
    // The six faces have consecutive values from positive X to negative Z, so a range test covers
    // them.
    return target == GL_TEXTURE_CUBE_MAP_ARB ||
           (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB);
}

// the pixel format and type an upload of this component format reads
static void uploadformat(GLenum component, GLenum &format, GLenum &type)
{
    // GL wants a base format to describe the pixels, so the sized formats below are mapped to one.
    // The cases that set GL_FLOAT also require the caller's pixels to be floats. A format not
    // listed describes its own pixels, as bytes.
    type = GL_UNSIGNED_BYTE;
    switch(component)
    {
        case GL_DEPTH_COMPONENT:
            format = GL_DEPTH_COMPONENT;
            type = GL_FLOAT;
            break;
        case GL_RGB5:
        case GL_RGB8:
        case GL_RGB16: format = GL_RGB; break;
        case GL_RGBA8:
        case GL_RGBA16: format = GL_RGBA; break;
        case GL_RGBA16F_ARB:
        case GL_RGBA32F_ARB:
            format = GL_RGBA;
            type = GL_FLOAT;
            break;
        case GL_RGB16F_ARB:
        case GL_RGB32F_ARB:
        case 0x8885:
        case 0x8886:
            format = GL_RGB;
            type = GL_FLOAT;
            break;
        default: format = component; break;
    }
}

void fitimagesize(const texuploadlimits &lim, int &w, int &h, bool mipmap, GLenum target)
{
    if(mipmap) return;
    int limit = iscubetarget(target) ? lim.hwcubetexsize : lim.hwtexsize;
    if(!lim.npot && ((w & (w - 1)) || (h & (h - 1))))
    {
        int *sides[2] = { &w, &h };
        for(int *side : sides)
        {
            // p becomes the smallest power of two not below the side, and is kept only if the side
            // equals it or is one short of it: 127 becomes 128 and 64 stays, but 100 drops to 64.
            // A p above the limit is halved too.
            int p = 1;
            while(p < *side) p *= 2;
            *side = p <= *side + 1 && (limit <= 0 || p <= limit) ? p : p / 2;
        }
    }
    if(limit > 0)
        while(w > limit || h > limit)
        {
            w /= 2;
            h /= 2;
        }
}

void fituploadsize(const texuploadlimits &lim, int &w, int &h, bool mipmap, GLenum target)
{
    int hw = iscubetarget(target) ? lim.hwcubetexsize : lim.hwtexsize;
    // maxtexsize binds only mipmapped textures, and only when it is nonzero and below the hardware
    // limit.
    int limit = mipmap && lim.maxtexsize && lim.maxtexsize < hw ? lim.maxtexsize : hw;
    if(limit <= 0 || (w <= limit && h <= limit) || (mipmap && limit >= hw)) return;
    while(w > limit || h > limit)
    {
        w /= 2;
        h /= 2;
    }
    // Halving can take the short side to 0: with a limit of 1024, 4096 by 1 passes through 2048 by
    // 0 to 1024 by 0 and ends as 1024 by 1.
    if(w < 1) w = 1;
    if(h < 1) h = 1;
}

// GL reads and writes rows padded to the pack and unpack alignments; every buffer here holds tight
// rows, so both are set for each transfer rather than trusted from whoever set them last
static void tightrows()
{
    texgl.pixelstorei(GL_PACK_ALIGNMENT, 1);
    texgl.pixelstorei(GL_UNPACK_ALIGNMENT, 1);
}

void uploadlevel(const texuploadlimits &lim, GLuint tex, int w, int h, const void *pixels, int clamp, bool mipmap,
                 GLenum component, GLenum target, bool compress, bool filter)
{
    // Parameters belong to the whole cube map while pixels go to a single face, so the two targets
    // are kept apart.
    GLenum paramtarget = iscubetarget(target) ? GL_TEXTURE_CUBE_MAP_ARB : target;
    // With tex 0 the binding and the parameters are skipped: the caller must have bound the
    // texture, and whatever was set on it before, mipmap generation included, stays in force.
    if(tex)
    {
        texgl.bindtexture(paramtarget, tex);
        // clamp is a pair of bits: 1 holds S at the edge, 2 holds T, 3 both.
        texgl.texparameteri(paramtarget, GL_TEXTURE_WRAP_S, clamp & 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        if(target != GL_TEXTURE_1D) texgl.texparameteri(paramtarget, GL_TEXTURE_WRAP_T, clamp & 2 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        if(target == GL_TEXTURE_2D && lim.hasaniso)
        {
            int a = lim.aniso < lim.hwmaxaniso ? lim.aniso : lim.hwmaxaniso;
            if(a > 0) texgl.texparameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, a);
        }
        GLint magfilter = filter && lim.bilinear ? GL_LINEAR : GL_NEAREST;
        // filter does not reach the minifying filter of a mipmapped texture, which depends on
        // trilinear and bilinear alone.
        GLint minfilter = !mipmap ? magfilter
                                  : (lim.trilinear ? (lim.bilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR)
                                                   : (lim.bilinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST));
        texgl.texparameteri(paramtarget, GL_TEXTURE_MAG_FILTER, magfilter);
        texgl.texparameteri(paramtarget, GL_TEXTURE_MIN_FILTER, minfilter);
        // This has to be set before the pixels are sent, because the upload of the base level
        // triggers the generation.
        if(lim.genmipmap && mipmap && pixels)
            texgl.texparameteri(paramtarget, GL_GENERATE_MIPMAP_SGIS, lim.hwmipmap ? GL_TRUE : GL_FALSE);
    }
    tightrows();
    GLenum format, type;
    uploadformat(component, format, type);
    GLenum uploadtarget = target == GL_TEXTURE_CUBE_MAP_ARB ? GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB : target;

    unsigned char *scaled = nullptr;
    int sw = w, sh = h;
    fituploadsize(lim, sw, sh, mipmap, target);
    // Null pixels only reserve storage, so nothing is scaled and the requested size is kept.
    if(pixels && (sw != w || sh != h))
    {
        size_t texel = (size_t)componentcount(format) * (type == GL_FLOAT ? sizeof(float) : 1);
        scaled = new unsigned char[(size_t)sw * sh * texel];
        texgl.scaleimage(format, w, h, type, pixels, sw, sh, type, scaled);
        w = sw;
        h = sh;
        pixels = scaled;
    }
    if(mipmap && pixels)
    {
        GLenum internal = component;
        // With texcompress at 1024, 2048 by 512 is compressed, but 512 by 512 only if compress is
        // set; a texcompress of 0 rules it out for both. Formats not named below keep component as
        // it is.
        if(lim.s3tc && lim.texcompress && (compress || (w > h ? w : h) >= lim.texcompress))
        {
            if(component == GL_RGB || component == GL_RGB5 || component == GL_RGB8) internal = GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
            else if(component == GL_RGBA) internal = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        }
        if(lim.genmipmap && lim.hwmipmap)
        {
            if(target == GL_TEXTURE_1D) texgl.teximage1d(target, 0, internal, w, 0, format, type, pixels);
            else texgl.teximage2d(uploadtarget, 0, internal, w, h, 0, format, type, pixels);
        }
        else
        {
            int err = target == GL_TEXTURE_1D ? texgl.build1dmipmaps(target, internal, w, format, type, pixels)
                                              : texgl.build2dmipmaps(uploadtarget, internal, w, h, format, type, pixels);
            // A failed compressed build is tried again in the uncompressed format, and only a
            // failure of that one is reported.
            if(err && internal != component)
                err = target == GL_TEXTURE_1D ? texgl.build1dmipmaps(target, component, w, format, type, pixels)
                                              : texgl.build2dmipmaps(uploadtarget, component, w, h, format, type, pixels);
            if(err) consolemsg(linekinderror, "could not build mipmaps");
        }
    }
    else if(target == GL_TEXTURE_1D) texgl.teximage1d(target, 0, component, w, 0, format, type, pixels);
    else texgl.teximage2d(uploadtarget, 0, component, w, h, 0, format, type, pixels);
    // GL has copied the pixels by the time the upload call returns, so the scaled buffer can go.
    delete[] scaled;
}

// the rows without their padding, in a new buffer
static unsigned char *tightcopy(const pixelrows &src)
{
    // Row lengths are computed in size_t, so the offsets of a large image do not overflow an int.
    size_t rowbytes = (size_t)src.w * src.bpp;
    unsigned char *buf = new unsigned char[rowbytes * src.h];
    for(int y = 0; y < src.h; y++) memcpy(buf + y * rowbytes, src.pixels + (size_t)y * src.pitch, rowbytes);
    return buf;
}

void uploadimage(const texuploadlimits &lim, GLuint tex, const pixelrows &src, int w, int h, int clamp, bool mipmap,
                 bool compress, void (*release)(void *), void *releasearg)
{
    GLenum format = componentformat(src.bpp * 8);
    // scaled once, to the size GL gets: the mipmapped limit is applied here, not by a second scaling
    fituploadsize(lim, w, h, mipmap, GL_TEXTURE_2D);
    int rowbytes = src.w * src.bpp;
    const unsigned char *pixels = src.pixels;
    unsigned char *owned = nullptr;
    if(w != src.w || h != src.h)
    {
        owned = new unsigned char[(size_t)w * h * src.bpp];
        // GL reads the rows at the alignment their pitch was padded to (four bytes, as SDL pads them)
        // and writes tight rows; any other pitch is copied tight first
        unsigned char *packed = nullptr;
        const void *from = src.pixels;
        // Five texels of 3 bytes make a row of 15: a pitch of 15 is read at alignment 1 and 16 at
        // alignment 4, while 20 fits neither and goes through tightcopy. A wrong alignment would
        // skew each row after the first.
        if(src.pitch == rowbytes) texgl.pixelstorei(GL_UNPACK_ALIGNMENT, 1);
        else if(src.pitch == ((rowbytes + 3) & ~3)) texgl.pixelstorei(GL_UNPACK_ALIGNMENT, 4);
        else
        {
            from = packed = tightcopy(src);
            texgl.pixelstorei(GL_UNPACK_ALIGNMENT, 1);
        }
        texgl.pixelstorei(GL_PACK_ALIGNMENT, 1);
        texgl.scaleimage(format, src.w, src.h, GL_UNSIGNED_BYTE, from, w, h, GL_UNSIGNED_BYTE, owned);
        delete[] packed;
    }
    else if(src.pitch != rowbytes) owned = tightcopy(src);
    // Once owned holds the rows, the source is not read again, so it is released before the upload
    // instead of staying in memory beside the copy. Clearing release keeps it from running twice.
    if(owned)
    {
        pixels = owned;
        if(release)
        {
            release(releasearg);
            release = nullptr;
        }
    }
    uploadlevel(lim, tex, w, h, pixels, clamp, mipmap, format, GL_TEXTURE_2D, compress, true);
    delete[] owned;
    // release is still set here only when the upload read src.pixels directly, so the source had
    // to last until now.
    if(release) release(releasearg);
}
