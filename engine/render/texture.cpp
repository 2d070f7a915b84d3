/*
 * Keeps one record per image texture in a table keyed by cleaned path, and turns images into GL
 * textures under the current settings. A lookup that misses loads the image, makes its record and
 * hands the pixels to uploadimage, with limits gathered afresh from the settings and the probe's
 * findings. Records can outlive their GL names: releasetextures zeroes the names and drops only
 * transient records, and the reupload functions later refill the rest in place. Cube maps and
 * slots join in through texturehook, and the collision tree reaches the alpha masks through
 * bihskinmask.
 */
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
    keyedtable<texrecord> records{ 1024 };
    // The key texts are gathered first and freed only after the table is cleared, since its
    // entries refer to them until then. GL textures are not deleted here.
    ~texturetable()
    {
        growarray<char *> keys;
        records.walk(
            [&](const char *key, texrecord &t)
            {
                delete[] t.alphamask;
                keys.append((char *)key);
            });
        records.clear();
        keys.deletearrays();
    }
};

// Built on the first call, so start-up code in another file can use the table whatever order the
// files' statics are initialised in.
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
static int texturehookwired = wiretable("texturehook", &texturehook, &texturehookdefaults, sizeof(texturehook), texturehookwiring,
                                        { WIRINGSLOT(texturehooks, releaseslots), WIRINGSLOT(texturehooks, loadcubemap) });

// A change only queues the notice. Textures already uploaded keep their filtering, while later
// uploads read the new value through uploadlimits.
static void filteringchanged() { queuerestartnotice("texture filtering", 1, 1); }
static void qualitychanged() { queuerestartnotice("texture quality", 1, 1); }

int hwtexsize = registerintvar("hwtexsize", 1, 0, 0, &hwtexsize, nullptr, 0);             // read-only: the probe sets it
int hwcubetexsize = registerintvar("hwcubetexsize", 1, 0, 0, &hwcubetexsize, nullptr, 0); // read-only: the probe sets it
int hwmaxaniso = registerintvar("hwmaxaniso", 1, 0, 0, &hwmaxaniso, nullptr, 0);          // read-only: the probe sets it
int maxtexsize = registerintvar("maxtexsize", 0, 0, 4096, &maxtexsize, qualitychanged, identpersist);
// Counts halvings, not a size, and texturefromimage applies it only to images passed as reducible.
int texreduce = registerintvar("texreduce", 0, 0, 12, &texreduce, qualitychanged, identpersist);
int texcompress = registerintvar("texcompress", 0, 1024, 4096, &texcompress, qualitychanged, identpersist);
int trilinear = registerintvar("trilinear", 0, 1, 1, &trilinear, filteringchanged, identpersist);
int bilinear = registerintvar("bilinear", 0, 1, 1, &bilinear, filteringchanged, identpersist);
int aniso = registerintvar("aniso", 0, 0, 16, &aniso, filteringchanged, identpersist);
int hwmipmap = registerintvar("hwmipmap", 0, 0, 1, &hwmipmap, filteringchanged, identpersist);

// the real GL behind the upload path
static struct realtexuploadgl
{
    // texgl is initialised from constants before any constructor runs, so its defaults cannot
    // overwrite what is stored here.
    realtexuploadgl()
    {
        texgl.pixelstorei = glPixelStorei;
        texgl.scaleimage = gluScaleImage;
        texgl.teximage1d = glTexImage1D;
        texgl.teximage2d = glTexImage2D;
        texgl.build1dmipmaps = gluBuild1DMipmaps;
        texgl.build2dmipmaps = gluBuild2DMipmaps;
        texgl.texparameteri = glTexParameteri;
        texgl.bindtexture = glBindTexture;
    }
} realtexgl;

// the probe's findings and the settings now
static texuploadlimits uploadlimits()
{
    texuploadlimits l;
    l.hwtexsize = hwtexsize;
    l.hwcubetexsize = hwcubetexsize;
    l.maxtexsize = maxtexsize;
    l.texcompress = texcompress;
    l.aniso = aniso;
    l.hwmaxaniso = hwmaxaniso;
    l.trilinear = trilinear != 0;
    l.bilinear = bilinear != 0;
    l.hwmipmap = hwmipmap != 0;
    l.npot = glhasnpot;
    l.s3tc = glhass3tc;
    l.genmipmap = glhasgenmipmap;
    l.hasaniso = glhasaniso;
    return l;
}

void setupgltexture(GLuint tex, int w, int h, const void *pixels, int clamp, bool mipmap, GLenum component, GLenum target,
                    bool compress, bool filter)
{
    uploadlevel(uploadlimits(), tex, w, h, pixels, clamp, mipmap, component, target, compress, filter);
}

// Mipmapped sizes come back unchanged, and component has no influence on the result.
void fittexturesize(int &w, int &h, bool mipmap, GLenum component, GLenum target)
{
    (void)component;
    fitimagesize(uploadlimits(), w, h, mipmap, target);
}

static void freesurface(void *s) { SDL_FreeSurface((SDL_Surface *)s); }

// One copy of the name serves as table key and as t->name, so it must live as long as the record.
// The name is not cleaned here; findtexture cleans its argument and would miss a record stored
// under an uncleaned name.
texrecord *addtexturerecord(const char *name)
{
    char *key = duplicatetext(name);
    texrecord blank;
    texrecord *t = textures().store(key, blank);
    t->name = key;
    return t;
}

// A record passed in must already have given up its GL name, because gltex is overwritten without
// deleting the old texture. The name is read only when t is null.
texrecord *texturefromimage(texrecord *t, const char *name, SDL_Surface *s, int clamp, bool mipmap, bool reducible,
                            bool transient, bool compress)
{
    if(!t) t = addtexturerecord(name);
    t->clamp = clamp;
    t->mipmap = mipmap;
    // The placeholder is recognised by its address; it is neither uploaded nor freed, and the
    // record gets no GL texture.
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
    // Each side stops at 1: with texreduce 3, an image of 16 by 4 becomes 2 by 1.
    if(reducible)
        for(int i = 0; i < texreduce; i++)
        {
            if(t->width > 1) t->width /= 2;
            if(t->height > 1) t->height /= 2;
        }
    fittexturesize(t->width, t->height, mipmap, componentformat(t->bpp), GL_TEXTURE_2D);
    pixelrows rows = { (const unsigned char *)s->pixels, s->w, s->h, s->format->BytesPerPixel, s->pitch };
    uploadimage(uploadlimits(), t->gltex, rows, t->width, t->height, clamp, mipmap, compress, freesurface, s);
    return t;
}

texrecord *findtexture(const char *path) { return textures().find(cleanpathcopy(path)); }

// clamp and mipmap count only when this call loads the image; a record already present is returned
// as it was made. A failed load stores no record, so the next request tries again.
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
    // t is null if the load fails while fallbacktexture is unset; binding 0 then selects GL's
    // default texture.
    glBindTexture(GL_TEXTURE_2D, t ? t->gltex : 0);
}

bool reuploadtexture(texrecord *t)
{
    if(t->gltex) return true;
    switch(t->kind)
    {
        case texplaceholder:
        case teximage:
        {
            bool compress = false;
            SDL_Surface *s = loadtextureimage(t->name, nullptr, true, &compress);
            if(!s) return false;
            texturefromimage(t, nullptr, s, t->clamp, t->mipmap, false, false, compress);
            return true;
        }
        case texcubemap: return texturehook.loadcubemap(t);
        // Other kinds, transient ones among them, are not remade here and report success even
        // without a GL name.
        default: return true;
    }
}

void reuploadalltextures()
{
    textures().walk(
        [](const char *, texrecord &t)
        {
            if(!t.gltex) reuploadtexture(&t);
        });
}

bool reuploadtexbyname(const char *path)
{
    texrecord *t = findtexture(path);
    return t && reuploadtexture(t);
}

void releasetextures()
{
    // Transient keys are collected now and removed after the walk, so the table does not change
    // while it is being walked.
    growarray<const char *> transients;
    textures().walk(
        [&](const char *key, texrecord &t)
        {
            delete[] t.alphamask;
            t.alphamask = nullptr;
            if(t.gltex)
            {
                glDeleteTextures(1, &t.gltex);
                t.gltex = 0;
            }
            if(t.kind == textransient) transients.append(key);
        });
    for(int i = 0; i < transients.count; i++)
    {
        // The key text is freed only after remove, which still needs it to find the record.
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
    // One bit a texel, with rows rounded up to whole bytes: a width of 10 takes 2 bytes, and the
    // texel at x = 9 is bit 1 of the second.
    int rowbytes = (s->w + 7) / 8;
    t->alphamask = new unsigned char[(size_t)s->h * rowbytes];
    // four bytes a texel without an alpha channel: every texel opaque, and the image is not read again
    memset(t->alphamask, s->format->Amask ? 0 : 0xFF, (size_t)s->h * rowbytes);
    if(s->format->Amask)
        for(int y = 0; y < s->h; y++)
            for(int x = 0; x < s->w; x++)
            {
                unsigned int v = *(const unsigned int *)((const unsigned char *)s->pixels + y * s->pitch + x * 4);
                // Any nonzero alpha sets the bit, so only fully transparent texels stay clear.
                if(v & s->format->Amask) t->alphamask[y * rowbytes + x / 8] |= 1 << (x % 8);
            }
    SDL_FreeSurface(s);
}

// the collision tree's skin test: a ray through a transparent texel of a 32-bit skin passes on
static bool skinalphamask(texrecord *skin, bihalphamask &out)
{
    // The mask is built at the first test and kept in the record. It has the size of the loaded
    // image, not of the possibly smaller GL texture, hence imagewidth and imageheight below.
    buildalphamask(skin);
    if(!skin->alphamask) return false;
    out = { skin->alphamask, skin->imagewidth, skin->imageheight };
    return true;
}
// The comma expression installs the hook at start-up; the variable merely gives the assignment a
// place to run.
static int skinmaskinstalled = (bihskinmask = skinalphamask, 0);

static void reloadtex(char *path)
{
    texrecord *t = findtexture(path);
    if(!t)
    {
        consoleinfo("texture %s is not loaded", path);
        return;
    }
    // Reloading would pass transient as false and turn the record into a plain teximage, so it is
    // refused.
    if(t->kind == textransient)
    {
        consoleinfo("can't reload transient texture %s", path);
        return;
    }
    // The mask goes before the record is copied, so that restoring saved cannot bring back a freed
    // pointer. buildalphamask makes it again when next asked.
    delete[] t->alphamask;
    t->alphamask = nullptr;
    texrecord saved = *t;
    // The old texture stays alive in saved while the loader makes a new one. Zeroing the name lets
    // the failure path tell whether a new one was begun.
    t->gltex = 0;
    bool ok = false;
    if(t->kind == texcubemap) ok = texturehook.loadcubemap(t);
    else
    {
        bool compress = false;
        SDL_Surface *s = loadtextureimage(t->name, nullptr, true, &compress);
        if(s)
        {
            texturefromimage(t, nullptr, s, t->clamp, t->mipmap, false, false, compress);
            ok = true;
        }
    }
    if(ok)
    {
        if(saved.gltex && saved.gltex != t->gltex) glDeleteTextures(1, &saved.gltex);
        return;
    }
    // A partly made texture is deleted before the whole record is put back, so the old picture
    // stays in use.
    if(t->gltex) glDeleteTextures(1, &t->gltex);
    *t = saved;
    consoleinfo("failed to reload texture %s", path);
}
static int reloadtexreg = registercommand("reloadtex", reloadtex, "s");
