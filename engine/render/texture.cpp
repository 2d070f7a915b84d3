#include "engine/render/texture.h"
#include <cstring>
#include "common/files.h"
#include "common/fixedstring.h"
#include "common/keyedtable.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/render/restartnotice.h"
#include "engine/render/glcaps.h"
#include "engine/render/imageload.h"
#include "engine/world/bih.h"

// the table owns its key texts and the records' masks; they go with it at exit
struct texturetable
{
    keyedtable<texrecord> records{1024};
    ~texturetable()
    {
        growarray<char *> keys;
        records.walk([&](const char *key, texrecord &t) { delete[] t.alphamask; keys.append((char *)key); });
        records.clear();
        keys.deletearrays();
    }
};

static keyedtable<texrecord> &textures()
{
    static texturetable table;
    return table.records;
}

texrecord *fallbacktexture = nullptr;

static void nothing() {}
static bool nocubemap(texrecord *) { return false; }
static constexpr texturehooks texturehookdefaults = { nothing, nocubemap };
texturehooks texturehook = texturehookdefaults;
static int texturehookwired = wiretable("texturehook", &texturehook, &texturehookdefaults, sizeof(texturehook),
    texturehookwiring,
    { WIRINGSLOT(texturehooks, releaseslots), WIRINGSLOT(texturehooks, loadcubemap) });

static void filteringchanged() { queuerestartnotice("texture filtering", 1, 1); }
static void qualitychanged() { queuerestartnotice("texture quality", 1, 1); }

int hwtexsize = registerintvar("hwtexsize", 1, 0, 0, &hwtexsize, nullptr, 0); // read-only: the probe sets it
int hwcubetexsize = registerintvar("hwcubetexsize", 1, 0, 0, &hwcubetexsize, nullptr, 0); // read-only: the probe sets it
int hwmaxaniso = registerintvar("hwmaxaniso", 1, 0, 0, &hwmaxaniso, nullptr, 0); // read-only: the probe sets it
int maxtexsize = registerintvar("maxtexsize", 0, 0, 4096, &maxtexsize, qualitychanged, identpersist);
int texreduce = registerintvar("texreduce", 0, 0, 12, &texreduce, qualitychanged, identpersist);
int texcompress = registerintvar("texcompress", 0, 1024, 4096, &texcompress, qualitychanged, identpersist);
int trilinear = registerintvar("trilinear", 0, 1, 1, &trilinear, filteringchanged, identpersist);
int bilinear = registerintvar("bilinear", 0, 1, 1, &bilinear, filteringchanged, identpersist);
int aniso = registerintvar("aniso", 0, 0, 16, &aniso, filteringchanged, identpersist);
int hwmipmap = registerintvar("hwmipmap", 0, 0, 1, &hwmipmap, filteringchanged, identpersist);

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

static int componentcount(GLenum format)
{
    switch(format)
    {
        case GL_ALPHA: case GL_LUMINANCE: return 1;
        case GL_LUMINANCE_ALPHA: return 2;
        case GL_RGB: return 3;
        default: return 4;
    }
}

static bool iscubetarget(GLenum target)
{
    return target == GL_TEXTURE_CUBE_MAP_ARB ||
           (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB);
}

// the pixel format and type an upload of this component format reads
static void uploadformat(GLenum component, GLenum &format, GLenum &type)
{
    type = GL_UNSIGNED_BYTE;
    switch(component)
    {
        case GL_DEPTH_COMPONENT: format = GL_DEPTH_COMPONENT; type = GL_FLOAT; break;
        case GL_RGB5: case GL_RGB8: case GL_RGB16: format = GL_RGB; break;
        case GL_RGBA8: case GL_RGBA16: format = GL_RGBA; break;
        case GL_RGBA16F_ARB: case GL_RGBA32F_ARB: format = GL_RGBA; type = GL_FLOAT; break;
        case GL_RGB16F_ARB: case GL_RGB32F_ARB: case 0x8885: case 0x8886: format = GL_RGB; type = GL_FLOAT; break;
        default: format = component; break;
    }
}

// the size a level is uploaded at: mipmapped images above maxtexsize and any image above the
// hardware's limit are halved until they fit (the mipmap builder fits the rest itself)
static void fituploadsize(int &w, int &h, bool mipmap, GLenum target)
{
    int hw = iscubetarget(target) ? hwcubetexsize : hwtexsize;
    int limit = mipmap && maxtexsize && maxtexsize < hw ? maxtexsize : hw;
    if(limit <= 0 || (w <= limit && h <= limit) || (mipmap && limit >= hw)) return;
    while(w > limit || h > limit) { w /= 2; h /= 2; }
    if(w < 1) w = 1;
    if(h < 1) h = 1;
}

// GL reads and writes rows padded to the pack and unpack alignments; every buffer here holds tight
// rows, so both are set for each transfer rather than trusted from whoever set them last
static void tightrows()
{
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

void setupgltexture(GLuint tex, int w, int h, const void *pixels, int clamp, bool mipmap,
                    GLenum component, GLenum target, bool compress, bool filter)
{
    GLenum paramtarget = iscubetarget(target) ? GL_TEXTURE_CUBE_MAP_ARB : target;
    if(tex)
    {
        glBindTexture(paramtarget, tex);
        glTexParameteri(paramtarget, GL_TEXTURE_WRAP_S, clamp & 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        if(target != GL_TEXTURE_1D) glTexParameteri(paramtarget, GL_TEXTURE_WRAP_T, clamp & 2 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        if(target == GL_TEXTURE_2D && glhasaniso)
        {
            int a = aniso < hwmaxaniso ? aniso : hwmaxaniso;
            if(a > 0) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, a);
        }
        GLint magfilter = filter && bilinear ? GL_LINEAR : GL_NEAREST;
        GLint minfilter = !mipmap ? magfilter :
            (trilinear ? (bilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR)
                       : (bilinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST));
        glTexParameteri(paramtarget, GL_TEXTURE_MAG_FILTER, magfilter);
        glTexParameteri(paramtarget, GL_TEXTURE_MIN_FILTER, minfilter);
        if(glhasgenmipmap && mipmap && pixels) glTexParameteri(paramtarget, GL_GENERATE_MIPMAP_SGIS, hwmipmap ? GL_TRUE : GL_FALSE);
    }
    tightrows();
    GLenum format, type;
    uploadformat(component, format, type);
    GLenum uploadtarget = target == GL_TEXTURE_CUBE_MAP_ARB ? GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB : target;

    unsigned char *scaled = nullptr;
    int sw = w, sh = h;
    fituploadsize(sw, sh, mipmap, target);
    if(pixels && (sw != w || sh != h))
    {
        size_t texel = (size_t)componentcount(format) * (type == GL_FLOAT ? sizeof(float) : 1);
        scaled = new unsigned char[(size_t)sw * sh * texel];
        gluScaleImage(format, w, h, type, pixels, sw, sh, type, scaled);
        w = sw;
        h = sh;
        pixels = scaled;
    }
    if(mipmap && pixels)
    {
        GLenum internal = component;
        if(glhass3tc && texcompress && (compress || (w > h ? w : h) >= texcompress))
        {
            if(component == GL_RGB || component == GL_RGB5 || component == GL_RGB8) internal = GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
            else if(component == GL_RGBA) internal = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        }
        if(glhasgenmipmap && hwmipmap)
        {
            if(target == GL_TEXTURE_1D) glTexImage1D(target, 0, internal, w, 0, format, type, pixels);
            else glTexImage2D(uploadtarget, 0, internal, w, h, 0, format, type, pixels);
        }
        else
        {
            int err = target == GL_TEXTURE_1D ? gluBuild1DMipmaps(target, internal, w, format, type, pixels)
                                              : gluBuild2DMipmaps(uploadtarget, internal, w, h, format, type, pixels);
            if(err && internal != component)
                err = target == GL_TEXTURE_1D ? gluBuild1DMipmaps(target, component, w, format, type, pixels)
                                              : gluBuild2DMipmaps(uploadtarget, component, w, h, format, type, pixels);
            if(err) consolemsg(linekinderror, "could not build mipmaps");
        }
    }
    else if(target == GL_TEXTURE_1D) glTexImage1D(target, 0, component, w, 0, format, type, pixels);
    else glTexImage2D(uploadtarget, 0, component, w, h, 0, format, type, pixels);
    delete[] scaled;
}

void fittexturesize(int &w, int &h, bool mipmap, GLenum component, GLenum target)
{
    (void)component;
    if(mipmap) return;
    int limit = iscubetarget(target) ? hwcubetexsize : hwtexsize;
    if(!glhasnpot && ((w & (w - 1)) || (h & (h - 1))))
    {
        int *sides[2] = { &w, &h };
        for(int *side : sides)
        {
            int p = 1;
            while(p < *side) p *= 2;
            *side = p <= *side + 1 && (limit <= 0 || p <= limit) ? p : p / 2;
        }
    }
    if(limit > 0) while(w > limit || h > limit) { w /= 2; h /= 2; }
}

// the image's rows without their padding, in a new buffer
static unsigned char *tightcopy(SDL_Surface *s)
{
    int rowbytes = s->w * s->format->BytesPerPixel;
    unsigned char *buf = new unsigned char[(size_t)rowbytes * s->h];
    for(int y = 0; y < s->h; y++) memcpy(buf + (size_t)y * rowbytes, (const unsigned char *)s->pixels + (size_t)y * s->pitch, rowbytes);
    return buf;
}

// the rows of an image at the upload size, tight (what setupgltexture takes): the surface's own
// pixels when they already are, else one new buffer scaled or copied straight from the surface
static const unsigned char *uploadpixels(SDL_Surface *s, int w, int h, GLenum format, unsigned char *&owned)
{
    int bpp = s->format->BytesPerPixel, rowbytes = s->w * bpp;
    owned = nullptr;
    if(w == s->w && h == s->h)
    {
        if(s->pitch == rowbytes) return (const unsigned char *)s->pixels;
        return owned = tightcopy(s);
    }
    owned = new unsigned char[(size_t)w * h * bpp];
    // GL reads the surface's rows at the alignment its pitch was padded to (four bytes, as SDL pads
    // them) and writes tight rows; any other pitch is copied tight first
    unsigned char *packed = nullptr;
    const void *from = s->pixels;
    if(s->pitch == rowbytes) glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    else if(s->pitch == ((rowbytes + 3) & ~3)) glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    else
    {
        packed = tightcopy(s);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        from = packed;
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gluScaleImage(format, s->w, s->h, GL_UNSIGNED_BYTE, from, w, h, GL_UNSIGNED_BYTE, owned);
    delete[] packed;
    return owned;
}

texrecord *addtexturerecord(const char *name)
{
    char *key = duplicatetext(name);
    texrecord blank;
    texrecord *t = textures().store(key, blank);
    t->name = key;
    return t;
}

texrecord *texturefromimage(texrecord *t, const char *name, SDL_Surface *s, int clamp, bool mipmap,
                            bool reducible, bool transient, bool compress)
{
    if(!t) t = addtexturerecord(name);
    t->clamp = clamp;
    t->mipmap = mipmap;
    if(s == placeholderimage)
    {
        t->kind = texplaceholder;
        t->width = t->height = t->imagewidth = t->imageheight = t->bpp = 0;
        return t;
    }
    t->kind = transient ? textransient : teximage;
    t->bpp = s->format->BitsPerPixel;
    t->width = t->imagewidth = s->w;
    t->height = t->imageheight = s->h;
    glGenTextures(1, &t->gltex);
    if(reducible) for(int i = 0; i < texreduce; i++)
    {
        if(t->width > 1) t->width /= 2;
        if(t->height > 1) t->height /= 2;
    }
    GLenum format = componentformat(t->bpp);
    fittexturesize(t->width, t->height, mipmap, format, GL_TEXTURE_2D);
    // scaled once, to the size GL gets: the mipmapped limit is applied here, not by a second scaling
    int w = t->width, h = t->height;
    fituploadsize(w, h, mipmap, GL_TEXTURE_2D);
    unsigned char *owned = nullptr;
    const unsigned char *pixels = uploadpixels(s, w, h, format, owned);
    if(owned) { SDL_FreeSurface(s); s = nullptr; }
    setupgltexture(t->gltex, w, h, pixels, clamp, mipmap, format, GL_TEXTURE_2D, compress, true);
    delete[] owned;
    if(s) SDL_FreeSurface(s);
    return t;
}

texrecord *findtexture(const char *path) { return textures().find(cleanpathcopy(path)); }

texrecord *texturebyname(const char *path, int clamp, bool mipmap, bool msg)
{
    fixedstring name(path);
    cleanpath(name.text);
    if(texrecord *t = textures().find(name.text)) return t;
    bool compress = false;
    SDL_Surface *s = loadtextureimage(name.text, nullptr, msg, &compress);
    if(!s) return fallbacktexture;
    return texturefromimage(nullptr, name.text, s, clamp, mipmap, false, false, compress);
}

void bindtexturebyname(const char *path, int clamp)
{
    texrecord *t = texturebyname(path, clamp, true, false);
    glBindTexture(GL_TEXTURE_2D, t ? t->gltex : 0);
}

bool reuploadtexture(texrecord *t)
{
    if(t->gltex) return true;
    switch(t->kind)
    {
        case texplaceholder: case teximage:
        {
            bool compress = false;
            SDL_Surface *s = loadtextureimage(t->name, nullptr, true, &compress);
            if(!s) return false;
            texturefromimage(t, nullptr, s, t->clamp, t->mipmap, false, false, compress);
            return true;
        }
        case texcubemap: return texturehook.loadcubemap(t);
        default: return true;
    }
}

void reuploadalltextures()
{
    textures().walk([](const char *, texrecord &t) { if(!t.gltex) reuploadtexture(&t); });
}

bool reuploadtexbyname(const char *path)
{
    texrecord *t = findtexture(path);
    return t && reuploadtexture(t);
}

void releasetextures()
{
    growarray<const char *> transients;
    textures().walk([&](const char *key, texrecord &t)
    {
        delete[] t.alphamask;
        t.alphamask = nullptr;
        if(t.gltex) { glDeleteTextures(1, &t.gltex); t.gltex = 0; }
        if(t.kind == textransient) transients.append(key);
    });
    for(int i = 0; i < transients.count; i++)
    {
        char *key = (char *)transients[i];
        textures().remove(key);
        delete[] key;
    }
    texturehook.releaseslots();
}

void buildalphamask(texrecord *t)
{
    if(t->alphamask || t->bpp != 32) return;
    SDL_Surface *s = loadtextureimage(t->name, nullptr, false, nullptr);
    if(!s || s == placeholderimage) return;
    int rowbytes = (s->w + 7) / 8;
    t->alphamask = new unsigned char[(size_t)s->h * rowbytes];
    // four bytes a texel without an alpha channel: every texel opaque, and the image is not read again
    memset(t->alphamask, s->format->Amask ? 0 : 0xFF, (size_t)s->h * rowbytes);
    if(s->format->Amask) for(int y = 0; y < s->h; y++) for(int x = 0; x < s->w; x++)
    {
        unsigned int v = *(const unsigned int *)((const unsigned char *)s->pixels + y * s->pitch + x * 4);
        if(v & s->format->Amask) t->alphamask[y * rowbytes + x / 8] |= 1 << (x % 8);
    }
    SDL_FreeSurface(s);
}

// the collision tree's skin test: a ray through a transparent texel of a 32-bit skin passes on
static bool skinalphamask(texrecord *skin, bihalphamask &out)
{
    buildalphamask(skin);
    if(!skin->alphamask) return false;
    out = { skin->alphamask, skin->imagewidth, skin->imageheight };
    return true;
}
static int skinmaskinstalled = (bihskinmask = skinalphamask, 0);

static void reloadtex(char *path)
{
    texrecord *t = findtexture(path);
    if(!t) { consoleinfo("texture %s is not loaded", path); return; }
    if(t->kind == textransient) { consoleinfo("can't reload transient texture %s", path); return; }
    delete[] t->alphamask;
    t->alphamask = nullptr;
    texrecord saved = *t;
    t->gltex = 0;
    bool ok = false;
    if(t->kind == texcubemap) ok = texturehook.loadcubemap(t);
    else
    {
        bool compress = false;
        SDL_Surface *s = loadtextureimage(t->name, nullptr, true, &compress);
        if(s) { texturefromimage(t, nullptr, s, t->clamp, t->mipmap, false, false, compress); ok = true; }
    }
    if(ok)
    {
        if(saved.gltex && saved.gltex != t->gltex) glDeleteTextures(1, &saved.gltex);
        return;
    }
    if(t->gltex) glDeleteTextures(1, &t->gltex);
    *t = saved;
    consoleinfo("failed to reload texture %s", path);
}
static int reloadtexreg = registercommand("reloadtex", reloadtex, "s");
