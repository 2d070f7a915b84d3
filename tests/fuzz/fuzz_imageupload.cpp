// Feeds image shapes to the upload path through the recording GL shim, which touches exactly the
// bytes GL would read and write at the alignments set: odd sizes, every channel count, tight,
// padded and odd pitches, every maxtexsize and hardware limit, mipmapped or not, and the other
// component formats and targets one level takes. No buffer may be read or written past its end.
#include "engine/render/texupload.h"
#include "tests/support/pixelrecorder.h"
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if(!freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size < 10) return 0;
    static const int maxtexsizes[] = { 0, 1, 2, 3, 16, 64, 128, 256, 1024, 4096 };
    static const int hwsizes[] = { 16384, 256, 64, 2048 };
    int w = 1 + (data[0] | (data[1] & 1) << 8), h = 1 + (data[2] | (data[3] & 1) << 8);
    // sides up to 512 reach every limit below; the area is capped so that no input spends the run
    // filling and scaling a quarter-million texels
    if(w * h > 1 << 16) return 0;
    int bpp = 1 + (data[4] & 3), pitchkind = (data[4] >> 2) & 3, rowbytes = w * bpp;
    int pitch = pitchkind == 0 ? rowbytes : pitchkind == 1 ? (rowbytes + 3) & ~3 : rowbytes + 1 + (data[5] & 15);
    texuploadlimits lim;
    lim.maxtexsize = maxtexsizes[data[6] % 10];
    lim.hwtexsize = lim.hwcubetexsize = hwsizes[data[7] & 3];
    bool mipmap = data[7] & 4, compress = data[7] & 128;
    lim.npot = data[7] & 8;
    lim.s3tc = data[7] & 16;
    lim.texcompress = lim.s3tc ? 256 : 0;
    lim.genmipmap = data[7] & 32;
    lim.hwmipmap = data[7] & 64;
    lim.hasaniso = data[8] & 64;
    lim.aniso = lim.hwmaxaniso = 4;
    int reduce = data[8] & 7;

    pixelrecording rec;
    // exactly the image's bytes: a read past them is a fault
    std::vector<unsigned char> pixels((size_t)pitch * h);
    size_t rest = size - 10;
    if(!rest) memset(pixels.data(), 0x80, pixels.size());
    else
        for(size_t at = 0; at < pixels.size(); at += rest) memcpy(&pixels[at], data + 10, std::min(rest, pixels.size() - at));
    int tw = w, th = h;
    for(int i = 0; i < reduce; i++)
    {
        if(tw > 1) tw /= 2;
        if(th > 1) th /= 2;
    }
    fitimagesize(lim, tw, th, mipmap, GL_TEXTURE_2D);
    pixelrows rows = { pixels.data(), w, h, bpp, pitch };
    uploadimage(lim, 1, rows, tw, th, data[8] >> 4 & 3, mipmap, compress, nullptr, nullptr);

    // one level of another component format and target, from tight rows of its own size
    static const GLenum components[] = { GL_RGB5, GL_RGBA16F_ARB, GL_LUMINANCE_ALPHA, GL_ALPHA,
                                         GL_RGB,  GL_RGBA,        GL_LUMINANCE,       GL_RGB32F_ARB };
    static const GLenum targets[] = { GL_TEXTURE_2D, GL_TEXTURE_1D, GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB, GL_TEXTURE_CUBE_MAP_ARB };
    GLenum component = components[data[9] & 7], target = targets[data[9] >> 3 & 3];
    int lh = target == GL_TEXTURE_1D ? 1 : h;
    bool isfloat = component == GL_RGBA16F_ARB || component == GL_RGB32F_ARB;
    int channels = component == GL_RGB5 || component == GL_RGB || component == GL_RGB32F_ARB ? 3
                   : component == GL_LUMINANCE_ALPHA                                         ? 2
                   : component == GL_ALPHA || component == GL_LUMINANCE                      ? 1
                                                                                             : 4;
    std::vector<unsigned char> level((size_t)w * lh * channels * (isfloat ? 4 : 1));
    uploadlevel(lim, data[9] & 64 ? 2 : 0, w, lh, level.data(), 3, data[9] & 128, component, target, compress, true);
    return 0;
}
