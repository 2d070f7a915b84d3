/*
 * Turns an image file into an SDL surface with its bytes in the order the textures upload.
 * loadtextureimage splits leading commands from the file name, refuses oversized images before and
 * after decoding, fixes the channel order with tomemoryorder and lets applycommands edit the
 * result. The functions that take and return a surface consume their argument: they give back a
 * new surface, the same one, or null with the old one freed. placeholderimage is a third outcome
 * beside an image and null: an address to compare with, which has no pixels and must not be freed.
 */
#include "engine/render/imageload.h"
#include "engine/core/progress.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <SDL_image.h>
#include "common/files.h"
#include "common/fixedstring.h"
#include "engine/core/console.h"
#include "engine/render/glcaps.h"
#include "engine/render/texture.h"

// any address that no decoder can return will do as the sentinel
static SDL_Surface placeholderstorage;
SDL_Surface *const placeholderimage = &placeholderstorage;

static int nolayerkind(const texslotlayer *) { return 0; }
static const char *nolayerpath(const texslotlayer *) { return ""; }
static constexpr imageloadhooks imageloadhookdefaults = { nolayerkind, nolayerpath };
imageloadhooks imageloadhook = imageloadhookdefaults;
static int imageloadhookwired =
    wiretable("imageloadhook", &imageloadhook, &imageloadhookdefaults, sizeof(imageloadhook), imageloadhookwiring,
              { WIRINGSLOT(imageloadhooks, layerkind), WIRINGSLOT(imageloadhooks, layerpath) });

// Non-zero makes ffmaskimage drop the mask on render path 0 instead of packing it.
int nomasks = 0;

// an image a command cannot make (SDL refuses sides of 16384 and more) costs that texture only: the
// source is freed and the caller falls back as for a file that does not decode
static SDL_Surface *madeorfreed(SDL_Surface *d, SDL_Surface *s, int w, int h, const char *failure)
{
    if(d) return d;
    consolemsg(linekinderror, "%s: could not make a %dx%d image (%s)", failure, w, h, SDL_GetError());
    SDL_FreeSurface(s);
    return nullptr;
}

static SDL_Surface *newsurfacelike(SDL_Surface *s, int w, int h, const char *failure)
{
    SDL_PixelFormat *f = s->format;
    // The copy takes the pixel layout but not the palette. An 8-bit image that comes from
    // tomemoryorder is a grey ramp, so its bytes already are the values.
    SDL_Surface *d = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask, f->Amask);
    return madeorfreed(d, s, w, h, failure);
}

SDL_Surface *reorientimage(SDL_Surface *s, bool flipx, bool flipy, bool swapxy, int layerkind)
{
    int w = s->w, h = s->h, bpp = s->format->BytesPerPixel;
    SDL_Surface *d = newsurfacelike(s, swapxy ? h : w, swapxy ? w : h, "create surface");
    if(!d) return nullptr;
    for(int y = 0; y < h; y++)
        for(int x = 0; x < w; x++)
        {
            const unsigned char *src = (const unsigned char *)s->pixels + y * s->pitch + x * bpp;
            // The flips use source coordinates and the swap comes after them: with flipy and
            // swapxy, pixel (0, 0) of a 4 x 2 image goes to (1, 0), the top right of the 2 x 4
            // result.
            int dx = flipx ? w - 1 - x : x, dy = flipy ? h - 1 - y : y;
            if(swapxy)
            {
                int t = dx;
                dx = dy;
                dy = t;
            }
            unsigned char *dst = (unsigned char *)d->pixels + dy * d->pitch + dx * bpp;
            memcpy(dst, src, bpp);
            // For kind 3 the first two bytes are treated as an x and a y component, so they are
            // mirrored and exchanged in the same order as the position.
            if(layerkind == 3 && bpp >= 2)
            {
                if(flipx) dst[0] = 255 - dst[0];
                if(flipy) dst[1] = 255 - dst[1];
                if(swapxy)
                {
                    unsigned char t = dst[0];
                    dst[0] = dst[1];
                    dst[1] = t;
                }
            }
        }
    SDL_FreeSurface(s);
    return d;
}

SDL_Surface *offsetimage(SDL_Surface *s, int xoffset, int yoffset)
{
    int w = s->w, h = s->h, bpp = s->format->BytesPerPixel;
    if(xoffset < 0) xoffset = 0;
    if(yoffset < 0) yoffset = 0;
    // Offsets wrap: for a width of 8 an offset of 10 becomes 2, so pixels 0 .. 5 of a row move to
    // 2 .. 7, and pixels 6 and 7 to 0 and 1.
    xoffset %= w;
    yoffset %= h;
    if(!xoffset && !yoffset) return s;
    SDL_Surface *d = newsurfacelike(s, w, h, "create surface");
    if(!d) return nullptr;
    for(int y = 0; y < h; y++)
    {
        const unsigned char *src = (const unsigned char *)s->pixels + y * s->pitch;
        unsigned char *dst = (unsigned char *)d->pixels + ((y + yoffset) % h) * d->pitch;
        memcpy(dst + xoffset * bpp, src, (w - xoffset) * bpp);
        memcpy(dst, src + (w - xoffset) * bpp, xoffset * bpp);
    }
    SDL_FreeSurface(s);
    return d;
}

SDL_Surface *scaleimage(SDL_Surface *s, int w, int h)
{
    // Dividing a small side, as the compress command does, can give 0; the result keeps at least
    // one pixel.
    if(w < 1) w = 1;
    if(h < 1) h = 1;
    SDL_Surface *d = newsurfacelike(s, w, h, "scalesurface");
    if(!d) return nullptr;
    GLenum format = componentformat(s->format->BitsPerPixel);
    // both surfaces pad their rows to four bytes, as SDL makes them: GL is told so for this transfer
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gluScaleImage(format, s->w, s->h, GL_UNSIGNED_BYTE, s->pixels, w, h, GL_UNSIGNED_BYTE, d->pixels);
    SDL_FreeSurface(s);
    return d;
}

static SDL_Surface *newlumalpha(SDL_Surface *s)
{
    SDL_Surface *d = SDL_CreateRGBSurface(SDL_SWSURFACE, s->w, s->h, 16, 0, 0, 0, 0);
    return madeorfreed(d, s, s->w, s->h, "create surface");
}

SDL_Surface *decalmaskimage(SDL_Surface *s)
{
    SDL_Surface *d = newlumalpha(s);
    if(!d) return nullptr;
    int bpp = s->format->BytesPerPixel;
    for(int y = 0; y < s->h; y++)
        for(int x = 0; x < s->w; x++)
        {
            const unsigned char *src = (const unsigned char *)s->pixels + y * s->pitch + x * bpp;
            unsigned char *dst = (unsigned char *)d->pixels + y * d->pitch + x * 2;
            // The second byte is the complement of the first: 200 gives 200 and 55.
            dst[0] = src[0];
            dst[1] = 255 - src[0];
        }
    SDL_FreeSurface(s);
    return d;
}

SDL_Surface *ffmaskimage(SDL_Surface *s, int number)
{
    (void)number;
    if(renderpath != 0) return s;
    // The second and third bytes of a pixel become the two bytes of the new one, so at least three
    // are needed. With nomasks set or a smaller pixel the image is freed, and placeholderimage
    // tells the caller that the mask was dropped.
    if(!nomasks && s->format->BytesPerPixel > 2)
    {
        SDL_Surface *d = newlumalpha(s);
        if(!d) return nullptr;
        int bpp = s->format->BytesPerPixel;
        for(int y = 0; y < s->h; y++)
            for(int x = 0; x < s->w; x++)
            {
                const unsigned char *src = (const unsigned char *)s->pixels + y * s->pitch + x * bpp;
                unsigned char *dst = (unsigned char *)d->pixels + y * d->pitch + x * 2;
                dst[0] = src[1];
                dst[1] = src[2];
            }
        SDL_FreeSurface(s);
        return d;
    }
    SDL_FreeSurface(s);
    return placeholderimage;
}

SDL_Surface *expandtorgba(SDL_Surface *s)
{
    SDL_Surface *d = SDL_CreateRGBSurface(SDL_SWSURFACE, s->w, s->h, 32, 0xff, 0xff00, 0xff0000, 0xff000000);
    if(!(d = madeorfreed(d, s, s->w, s->h, "creatergbsurface"))) return nullptr;
    // Clears the source's alpha flag: with it set, SDL would blend by the alpha and leave that of
    // the new surface unwritten.
    SDL_SetAlpha(s, 0, 0);
    SDL_BlitSurface(s, nullptr, d, nullptr);
    SDL_FreeSurface(s);
    return d;
}

// decoders hand out BGR rows (BMP, TGA) and palettes; textures upload as RGB(A) bytes in memory order
static SDL_Surface *tomemoryorder(SDL_Surface *s)
{
    SDL_PixelFormat *f = s->format;
    // A palette image with a colour key needs an alpha channel, in which the keyed pixels come out
    // transparent.
    bool hasalpha = f->Amask != 0 || (f->palette && (s->flags & SDL_SRCCOLORKEY));
    // a grey ramp is a luminance image and stays one
    bool greyramp = f->palette && f->BitsPerPixel == 8 && f->palette->ncolors > 0;
    // Entry i must be the grey (i, i, i); a single entry that differs makes the palette expand to
    // full colours.
    for(int i = 0; greyramp && i < f->palette->ncolors; i++)
    {
        const SDL_Color &c = f->palette->colors[i];
        greyramp = c.r == i && c.g == i && c.b == i;
    }
    if(f->palette && !greyramp)
    {
        SDL_PixelFormat want = {};
        want.BitsPerPixel = hasalpha ? 32 : 24;
        want.BytesPerPixel = hasalpha ? 4 : 3;
        want.Rmask = 0xff;
        want.Gmask = 0xff00;
        want.Bmask = 0xff0000;
        want.Amask = hasalpha ? 0xff000000 : 0;
        want.Rshift = 0;
        want.Gshift = 8;
        want.Bshift = 16;
        want.Ashift = hasalpha ? 24 : 0;
        want.alpha = 255;
        SDL_Surface *d = SDL_ConvertSurface(s, &want, SDL_SWSURFACE);
        SDL_FreeSurface(s);
        return d;
    }
    // On a little-endian machine a red mask of 0xff means that red is the first byte. Another
    // 24-bit order is blitted into a surface that has it, and SDL moves the channels.
    if(f->BitsPerPixel == 24 && f->Rmask != 0xff)
    {
        SDL_Surface *d = SDL_CreateRGBSurface(SDL_SWSURFACE, s->w, s->h, 24, 0xff, 0xff00, 0xff0000, 0);
        if(!d)
        {
            SDL_FreeSurface(s);
            return nullptr;
        }
        SDL_BlitSurface(s, nullptr, d, nullptr);
        SDL_FreeSurface(s);
        return d;
    }
    // A 32-bit image is rewritten when red is not the first byte or its alpha is not the last;
    // without an alpha mask the copy has none either.
    if(f->BitsPerPixel == 32 && (f->Rmask != 0xff || (f->Amask && f->Amask != 0xff000000)))
    {
        SDL_Surface *d = SDL_CreateRGBSurface(SDL_SWSURFACE, s->w, s->h, 32, 0xff, 0xff00, 0xff0000, f->Amask ? 0xff000000 : 0);
        if(!d)
        {
            SDL_FreeSurface(s);
            return nullptr;
        }
        SDL_SetAlpha(s, 0, 0);
        SDL_BlitSurface(s, nullptr, d, nullptr);
        SDL_FreeSurface(s);
        return d;
    }
    return s;
}

// up to three floats separated by '/'; one value fills all three, missing ones are 0
static void readcolourvector(const char *arg, float v[3])
{
    const char *p = arg;
    int n = 0;
    for(; n < 3; n++)
    {
        v[n] = (float)atof(p);
        const char *slash = strchr(p, '/');
        // arg does not end with its own text: further arguments, commands and the file path
        // follow, so a '/' beyond the next ',' or '>' is no separator.
        const char *end = strpbrk(p, ",>");
        if(!slash || (end && slash > end))
        {
            n++;
            break;
        }
        p = slash + 1;
    }
    // An empty argument reads as a single 0, so a mad command without its second argument adds
    // nothing.
    if(n == 1) v[1] = v[2] = v[0];
    else
        for(int i = n; i < 3; i++) v[i] = 0;
}

static void madimage(SDL_Surface *s, const float mul[3], const float add[3])
{
    // The alpha of a four-byte pixel is left alone, but both bytes of a two-byte pixel are
    // changed.
    int bpp = s->format->BytesPerPixel, channels = bpp < 3 ? bpp : 3;
    for(int y = 0; y < s->h; y++)
    {
        unsigned char *row = (unsigned char *)s->pixels + y * s->pitch;
        for(int x = 0; x < s->w; x++)
            for(int k = 0; k < channels; k++)
            {
                unsigned char &c = row[x * bpp + k];
                // add is a fraction of the full range: 100 with a mul of 1.5 and an add of 0.1
                // gives 150 + 25.5, stored as 175.
                float v = c * mul[k] + add[k] * 255;
                c = v <= 0 ? 0 : (v >= 255 ? 255 : (unsigned char)v);
            }
    }
}

static void dupimage(SDL_Surface *s, int src, int dst)
{
    int bpp = s->format->BytesPerPixel;
    // The channel numbers come from the command text, so a channel the pixel does not have is
    // ignored.
    if(src == dst || src < 0 || dst < 0 || src >= bpp || dst >= bpp) return;
    for(int y = 0; y < s->h; y++)
    {
        unsigned char *row = (unsigned char *)s->pixels + y * s->pitch;
        for(int x = 0; x < s->w; x++) row[x * bpp + dst] = row[x * bpp + src];
    }
}

// The columns are flipx, flipy and swapxy. Row 1 turns the image 90 degrees clockwise, row 2 by
// 180 and row 3 by 270; rows 4 and 5 mirror it in x and in y.
static const int rotations[6][3] = { { 0, 0, 0 }, { 0, 1, 1 }, { 1, 1, 0 }, { 1, 0, 1 }, { 1, 0, 0 }, { 0, 1, 0 } };

// applies the commands of cmds (from the first '<' through the last '>'); false when ffmask dropped it
static bool applycommands(SDL_Surface *&s, const char *cmds, const char *cmdsend, int layerkind, bool *compress)
{
    static const char *names[] = { "mad", "ffcolor", "ffmask", "dup", "decal", "offset", "rotate", "reorient", "compress" };
    // A command may replace s. A null s ends the loop and is left for the caller to report, and a
    // name not in the table, such as noff, is stepped over.
    for(const char *cmd = cmds; s && cmd && cmd < cmdsend && *cmd == '<'; cmd = strchr(cmd + 1, '<'))
    {
        const char *close = strchr(cmd, '>');
        if(!close) break;
        const char *name = cmd + 1;
        size_t namelen = strcspn(name, ":,><");
        const char *arg1 = "", *arg2 = "", *arg3 = "";
        const char *colon = strchr(name, ':');
        if(colon && colon < close)
        {
            arg1 = colon + 1;
            const char *comma = strchr(arg1, ',');
            if(comma && comma < close)
            {
                arg2 = comma + 1;
                comma = strchr(arg2, ',');
                if(comma && comma < close) arg3 = comma + 1;
            }
        }
        int which = -1;
        for(int i = 0; i < 9; i++)
        {
            size_t cmplen = strlen(names[i]) + 1;
            // A name may be shortened to a prefix, and the first match in table order wins: ff is
            // ffcolor, d is dup and re is reorient. The index found is the case number below.
            if(!strncmp(name, names[i], namelen < cmplen ? namelen : cmplen) && (namelen <= strlen(names[i])))
            {
                which = i;
                break;
            }
        }
        switch(which)
        {
            case 0:
            case 1:
            {
                // ffcolor is mad for render path 0 alone.
                if(which == 1 && renderpath != 0) break;
                float mul[3], add[3];
                readcolourvector(arg1, mul);
                readcolourvector(arg2, add);
                madimage(s, mul, add);
                break;
            }
            case 2:
                s = ffmaskimage(s, atoi(arg1));
                if(s == placeholderimage || !s) return false;
                break;
            case 3: dupimage(s, atoi(arg1), atoi(arg2)); break;
            case 4:
                if(renderpath == 0 && !glhascombine) s = decalmaskimage(s);
                break;
            case 5: s = offsetimage(s, atoi(arg1), atoi(arg2)); break;
            case 6:
            {
                int r = atoi(arg1);
                if(r >= 1 && r <= 5)
                    s = reorientimage(s, rotations[r][0] != 0, rotations[r][1] != 0, rotations[r][2] != 0, layerkind);
                break;
            }
            case 7: s = reorientimage(s, atoi(arg1) > 0, atoi(arg2) > 0, atoi(arg3) > 0, layerkind); break;
            case 8:
            {
                int n = atoi(arg1);
                if(compress) *compress = true;
                // Without S3TC support the image is shrunk instead: compress:4 turns 512 x 256
                // into 128 x 64.
                if(!glhass3tc && n >= 2) s = scaleimage(s, s->w / n, s->h / n);
                break;
            }
            default: break;
        }
    }
    return true;
}

// Images far beyond any real texture are refused before they are decoded: a small file can hold a
// huge picture (a PNG of one colour compresses a thousandfold). At most 16384 on a side (GL's and
// SDL's largest) and 64 Mi texels: 8192 x 8192, 256 MB as 32-bit pixels.
const int maximageside = 16384;
const long long maximagetexels = 1LL << 26;

static unsigned be16(const unsigned char *p) { return p[0] << 8 | p[1]; }
static unsigned be32(const unsigned char *p) { return (unsigned)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
static unsigned le16(const unsigned char *p) { return p[0] | p[1] << 8; }

// the size a PNG, JPEG, BMP or TGA file states in its header; false for another or unreadable file
// (the decoded image is checked then)
static bool statedimagesize(const char *path, long long &w, long long &h)
{
    FILE *f = fopen(path, "rb");
    if(!f) return false;
    unsigned char b[32];
    size_t n = fread(b, 1, sizeof(b), f);
    bool found = false;
    // A PNG begins with 8 signature bytes, then the IHDR chunk's 4 bytes of length and 4 of type,
    // which puts the width at 16 and the height at 20.
    if(n >= 24 && !memcmp(b, "\x89PNG\r\n\x1a\n", 8) && !memcmp(b + 12, "IHDR", 4))
    {
        w = be32(b + 16);
        h = be32(b + 20);
        found = true;
    }
    else if(n >= 26 && b[0] == 'B' && b[1] == 'M')
    {
        w = (int)(b[18] | b[19] << 8 | b[20] << 16 | (unsigned)b[21] << 24);
        h = (int)(b[22] | b[23] << 8 | b[24] << 16 | (unsigned)b[25] << 24);
        // A BMP with a negative height stores its rows from the top down; the wide type lets even
        // the lowest 32-bit value be negated.
        if(h < 0) h = -h;
        found = true;
    }
    else if(n >= 4 && b[0] == 0xFF && b[1] == 0xD8)
    {
        // the frame header follows any number of other segments
        long at = 2;
        // The limit bounds the walk over a damaged file.
        for(int segments = 0; segments < 4096 && !found; segments++)
        {
            unsigned char m[9];
            if(fseek(f, at, SEEK_SET) || fread(m, 1, 4, f) != 4 || m[0] != 0xFF) break;
            int marker = m[1];
            // 0xFF may be repeated as padding before a marker, so the walk moves on by one byte.
            if(marker == 0xFF)
            {
                at++;
                continue;
            }
            // C0 to CF are frame headers except C4, C8 and CC, which hold no image size.
            bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if(frame)
            {
                if(fread(m + 4, 1, 5, f) != 5) break;
                // m[4] is the sample precision; the height is stored before the width.
                h = be16(m + 5);
                w = be16(m + 7);
                found = true;
            }
            // The length counts its own two bytes but not the two of the marker: a segment at 2
            // with length 16 is followed by one at 20.
            at += 2 + be16(m + 2);
        }
    }
    else if(n >= 18)
    {
        size_t len = strlen(path);
        // A TGA has no signature at its start, so the file name has to identify it.
        if(len > 4 && !strcasecmp(path + len - 4, ".tga"))
        {
            w = le16(b + 12);
            h = le16(b + 14);
            found = true;
        }
    }
    fclose(f);
    return found;
}

static bool imagesizeallowed(long long w, long long h)
{
    // Testing the sides first keeps the product small. 8192 x 8192 and 16384 x 4096 are just
    // allowed, 16384 x 8192 is not.
    return w <= maximageside && h <= maximageside && w * h <= maximagetexels;
}

static void refuseimagesize(const char *file, long long w, long long h)
{
    consolemsg(linekinderror, "texture %s is %lldx%lld: images are refused above %d on a side or %lld texels (8192x8192)", file,
               w, h, maximageside, maximagetexels);
}

SDL_Surface *loadtextureimage(const char *name, const texslotlayer *layer, bool msg, bool *compress)
{
    static fixedstring file;
    const char *cmds = nullptr, *cmdsend = nullptr;
    int layerkind = 0;
    if(name)
    {
        if(name[0] != '<') file.copy(name);
        else
        {
            const char *last = strrchr(name, '>');
            if(!last)
            {
                if(msg) consolemsg(linekinderror, "could not load texture %s", name);
                return nullptr;
            }
            cmds = name;
            cmdsend = last + 1;
            file.copy(last + 1);
        }
    }
    else
    {
        // Without a name the layer supplies the path, taken below packages/, and the kind that
        // reorientimage needs; a named image has kind 0.
        const char *path = layer ? imageloadhook.layerpath(layer) : "";
        layerkind = layer ? imageloadhook.layerkind(layer) : 0;
        if(path[0] != '<') fixedformat(file, "packages/%s", path);
        else
        {
            const char *last = strrchr(path, '>');
            if(!last)
            {
                if(msg) consolemsg(linekinderror, "could not load texture packages/%s", path);
                return nullptr;
            }
            cmds = path;
            cmdsend = last + 1;
            fixedformat(file, "packages/%s", last + 1);
        }
        cleanpath(file.text);
    }
    // noff counts only as the first command, and it is tested before the file is opened.
    if(cmds && renderpath == 0 && !strncmp(cmds, "<noff>", 6)) return placeholderimage;
    if(msg) drawprogressbar(0, file.text, 0, nullptr, 0);

    fixedstring located(locatefile(file.text, "rb"));
    long long statedw = 0, statedh = 0;
    if(statedimagesize(located.text, statedw, statedh) && !imagesizeallowed(statedw, statedh))
    {
        refuseimagesize(file.text, statedw, statedh);
        return nullptr;
    }
    SDL_Surface *s = IMG_Load(located.text);
    if(!s)
    {
        if(msg) consolemsg(linekinderror, "could not load texture %s", file.text);
        return nullptr;
    }
    if(!imagesizeallowed(s->w, s->h))
    {
        refuseimagesize(file.text, s->w, s->h);
        SDL_FreeSurface(s);
        return nullptr;
    }
    int bits = s->format->BitsPerPixel;
    // The steps below address pixels by whole bytes, so other depths are refused, with a message
    // even when msg is false.
    if(bits != 8 && bits != 16 && bits != 24 && bits != 32)
    {
        SDL_FreeSurface(s);
        consolemsg(linekinderror, "texture must be 8, 16, 24, or 32 bpp: %s", file.text);
        return nullptr;
    }
    s = tomemoryorder(s);
    if(!s)
    {
        if(msg) consolemsg(linekinderror, "could not load texture %s", file.text);
        return nullptr;
    }
    // compress may be null and is only ever set to true, so the caller has to give it its starting
    // value.
    bool kept = !cmds || applycommands(s, cmds, cmdsend, layerkind, compress);
    if(!s)
    {
        if(msg) consolemsg(linekinderror, "could not load texture %s", file.text);
        return nullptr;
    }
    return kept ? s : placeholderimage;
}
