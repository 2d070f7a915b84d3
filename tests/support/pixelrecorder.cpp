/*
 * Replacement texture upload calls that log their name and integer arguments into one fixed array,
 * then walk the pixel memory as GL would. The pixelrecording constructor swaps them into texgl;
 * from then on pixelstorei sets the alignments from which later reads and writes work out their
 * row stride. The record and the alignments are globals, so a second pixelrecording restarts the
 * record of the first.
 */
#include "tests/support/pixelrecorder.h"
#include <cstring>

namespace
{
enum
{
    maxcalls = 1 << 12
};
recordedpixelcall calls[maxcalls];
int ncalls = 0;
int packalign = 4, unpackalign = 4;
volatile unsigned char readsink;

void record(const char *fn, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0, int f = 0)
{
    // Calls past the 4096th are dropped, so count() stops there, while alignment changes and
    // memory accesses still take place.
    if(ncalls >= maxcalls) return;
    recordedpixelcall &r = calls[ncalls++];
    r.fn = fn;
    int v[6] = { a, b, c, d, e, f };
    memcpy(r.args, v, sizeof(v));
}

size_t texelbytes(GLenum format, GLenum type)
{
    size_t n = format == GL_DEPTH_COMPONENT ? 1 : (size_t)componentcount(format);
    return n * (type == GL_FLOAT ? 4 : 1);
}
// Rounds up to a multiple of align, which must not be 0: 166 RGB byte texels make 498 bytes, and
// at alignment 4 (498 + 3) / 4 * 4 = 500.
size_t rowstride(size_t rowbytes, int align) { return (rowbytes + align - 1) / align * align; }

// the shim's byte loops stand for GL, not for code under test: under libFuzzer they add no coverage
// worth steering by, only comparisons on every byte
#ifdef __clang__
#define pixelloop __attribute__((no_sanitize("coverage")))
#else
#define pixelloop
#endif

// GL reads h rows of w texels, each row starting at the padded stride
pixelloop void readrows(const void *pixels, int w, int h, GLenum format, GLenum type)
{
    // Null pixels are a valid upload that only reserves texture storage, so there is nothing to
    // read.
    if(!pixels || w <= 0 || h <= 0) return;
    size_t rowbytes = (size_t)w * texelbytes(format, type), stride = rowstride(rowbytes, unpackalign);
    const unsigned char *p = (const unsigned char *)pixels;
    unsigned char x = 0;
    // Padding after the last row is not touched: 3 RGB byte texels by 2 rows at alignment 4 read
    // bytes 0 to 8 and 12 to 20.
    for(int y = 0; y < h; y++)
        for(size_t i = 0; i < rowbytes; i++) x ^= p[y * stride + i];
    // The volatile store keeps the compiler from removing a loop whose result nothing else uses.
    readsink = x;
}
pixelloop void writerows(void *pixels, int w, int h, GLenum format, GLenum type)
{
    size_t rowbytes = (size_t)w * texelbytes(format, type), stride = rowstride(rowbytes, packalign);
    unsigned char *p = (unsigned char *)pixels;
    for(int y = 0; y < h; y++) memset(p + y * stride, 0x5A, rowbytes);
}

void pixelstorei(GLenum name, GLint value)
{
    record("pixelstorei", (int)name, value);
    if(name == GL_PACK_ALIGNMENT) packalign = value;
    if(name == GL_UNPACK_ALIGNMENT) unpackalign = value;
}
GLint scaleimage(GLenum format, GLint win, GLint hin, GLenum typein, const void *in, GLint wout, GLint hout, GLenum typeout,
                 void *out)
{
    record("scaleimage", (int)format, win, hin, wout, hout);
    // Input rows follow the unpack alignment, output rows the pack alignment; no scaling is done.
    readrows(in, win, hin, format, typein);
    writerows(out, wout, hout, format, typeout);
    return 0;
}
void teximage1d(GLenum target, GLint level, GLint internal, GLsizei w, GLint, GLenum format, GLenum type, const void *pixels)
{
    record("teximage1d", (int)target, level, internal, w);
    readrows(pixels, w, 1, format, type);
}
void teximage2d(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint, GLenum format, GLenum type,
                const void *pixels)
{
    record("teximage2d", (int)target, level, internal, w, h);
    readrows(pixels, w, h, format, type);
}
GLint build1dmipmaps(GLenum target, GLint internal, GLsizei w, GLenum format, GLenum type, const void *pixels)
{
    record("build1dmipmaps", (int)target, internal, w);
    readrows(pixels, w, 1, format, type);
    return 0;
}
GLint build2dmipmaps(GLenum target, GLint internal, GLsizei w, GLsizei h, GLenum format, GLenum type, const void *pixels)
{
    record("build2dmipmaps", (int)target, internal, w, h);
    readrows(pixels, w, h, format, type);
    return 0;
}
void texparameteri(GLenum target, GLenum name, GLint value) { record("texparameteri", (int)target, (int)name, value); }
void bindtexture(GLenum target, GLuint tex) { record("bindtexture", (int)target, (int)tex); }
} // namespace

pixelrecording::pixelrecording()
{
    // Must come before the first entry is overwritten, or the destructor would put the shim back.
    saved = texgl;
    ncalls = 0;
    packalign = unpackalign = 4;
    texgl.pixelstorei = pixelstorei;
    texgl.scaleimage = scaleimage;
    texgl.teximage1d = teximage1d;
    texgl.teximage2d = teximage2d;
    texgl.build1dmipmaps = build1dmipmaps;
    texgl.build2dmipmaps = build2dmipmaps;
    texgl.texparameteri = texparameteri;
    texgl.bindtexture = bindtexture;
}

pixelrecording::~pixelrecording() { texgl = saved; }
// The alignments stay as they are and go on applying to later transfers.
void pixelrecording::clear() { ncalls = 0; }
int pixelrecording::count() const { return ncalls; }
int pixelrecording::count(const char *fn) const
{
    int n = 0;
    for(int i = 0; i < ncalls; i++)
        if(!strcmp(calls[i].fn, fn)) n++;
    return n;
}
const recordedpixelcall &pixelrecording::at(int i) const { return calls[i]; }
int pixelrecording::packalignment() const { return packalign; }
int pixelrecording::unpackalignment() const { return unpackalign; }
