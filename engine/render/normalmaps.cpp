/*
 * Both commands follow one path: names are cleaned, the destination name is checked before an
 * image is decoded, and each source becomes a 24-bit surface read through texelat. begintga opens
 * the output and writes the header, then the rows follow from the last to the first. A failed
 * write clears ok, which ends the loop, yet the row buffer and the surfaces are still freed.
 * finishsafewrite is called only when every step before it succeeded.
 */
#include "engine/render/normalmaps.h"
#include <cmath>
#include <cstring>
#include <SDL_image.h>
#include "common/files.h"
#include "common/fixedstring.h"
#include "common/safewrite.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/world/mapfile.h"

// decodes an image as packed-in-place 24-bit R, G, B (palettes, grey and alpha images converted)
static SDL_Surface *loadrgb(const char *path)
{
    const char *found = locatefile(path, "rb");
    SDL_Surface *s = found ? IMG_Load(found) : nullptr;
    if(!s)
    {
        consolemsg(linekinderror, "could not load %s", path);
        return nullptr;
    }
    // The masks put red in byte 0, green in byte 1 and blue in byte 2 on a little-endian machine,
    // the order in which callers index texels.
    SDL_Surface *d = SDL_CreateRGBSurface(SDL_SWSURFACE, s->w, s->h, 24, 0xff, 0xff00, 0xff0000, 0);
    if(d)
    {
        // With blending left on, the blit would mix transparent texels with the black new surface;
        // switched off, the colours are copied whatever their alpha.
        SDL_SetAlpha(s, 0, 0);
        SDL_BlitSurface(s, nullptr, d, nullptr);
    }
    SDL_FreeSurface(s);
    return d;
}

static const unsigned char *texelat(SDL_Surface *s, int x, int y)
{
    // Rows are stepped by pitch because SDL may pad them: a row 5 texels wide holds 15 bytes but
    // can occupy 16.
    return (const unsigned char *)s->pixels + (size_t)y * s->pitch + (size_t)x * 3;
}

static bool begintga(safefile &out, const char *path, const char *command, int w, int h)
{
    if(!safewritepath(path, command)) return false;
    if(!beginsafewrite(out, locatefile(path, "wb"))) return false;
    // Type 2 is uncompressed true colour. The last byte stays 0, which puts the origin at the
    // bottom left, so callers must write the bottom row first.
    unsigned char header[18] = { 0, 0, 2 };
    // Sizes are stored low byte first: a width of 300 becomes 44, then 1.
    header[12] = w & 0xff;
    header[13] = (w >> 8) & 0xff;
    header[14] = h & 0xff;
    header[15] = (h >> 8) & 0xff;
    header[16] = 24;
    return safewritebytes(out, header, sizeof(header));
}

bool flipnormalmapy(const char *destination, const char *source)
{
    fixedstring dst(destination), src(source);
    cleanpath(dst.text);
    cleanpath(src.text);
    if(!safewritepath(dst.text, "flipnormalmapy")) return false;
    SDL_Surface *s = loadrgb(src.text);
    if(!s) return false;
    safefile out;
    bool ok = begintga(out, dst.text, "flipnormalmapy", s->w, s->h);
    unsigned char *row = new unsigned char[(size_t)s->w * 3];
    for(int y = s->h - 1; ok && y >= 0; y--)
    {
        for(int x = 0; x < s->w; x++)
        {
            const unsigned char *t = texelat(s, x, y);
            // TGA stores blue, green, red, so the outer channels swap places.
            row[3 * x] = t[2];
            // A green of 100 becomes 155, and a second run brings back 100.
            row[3 * x + 1] = 255 - t[1];
            row[3 * x + 2] = t[0];
        }
        ok = safewritebytes(out, row, (size_t)s->w * 3);
    }
    delete[] row;
    SDL_FreeSurface(s);
    return ok && finishsafewrite(out);
}

static bool endswith(const char *s, const char *tail)
{
    size_t n = strlen(s), m = strlen(tail);
    // The length test comes first so that a name shorter than the tail is not read before its
    // start; case is ignored, so ".TGA" passes too.
    return n >= m && !strcasecmp(s + n - m, tail);
}

bool mergenormalmaps(const char *detail, const char *base)
{
    fixedstring a(detail), b(base);
    cleanpath(a.text);
    cleanpath(b.text);
    // the result replaces B's file with TGA bytes: a PNG or JPEG name would hold an unreadable file
    if(!endswith(b.text, ".tga"))
    {
        consolemsg(linekinderror, "mergenormalmaps: %s must be a .tga file", b.text);
        return false;
    }
    if(!safewritepath(b.text, "mergenormalmaps")) return false;
    SDL_Surface *sa = loadrgb(a.text);
    if(!sa) return false;
    SDL_Surface *sb = loadrgb(b.text);
    if(!sb)
    {
        SDL_FreeSurface(sa);
        return false;
    }
    // One x, y pair indexes both maps below, so their sizes must be equal.
    if(sa->w != sb->w || sa->h != sb->h)
    {
        consolemsg(linekinderror, "mergenormalmaps: %s is %dx%d but %s is %dx%d", a.text, sa->w, sa->h, b.text, sb->w, sb->h);
        SDL_FreeSurface(sa);
        SDL_FreeSurface(sb);
        return false;
    }
    safefile out;
    bool ok = begintga(out, b.text, "mergenormalmaps", sb->w, sb->h);
    unsigned char *row = new unsigned char[(size_t)sb->w * 3];
    for(int y = sb->h - 1; ok && y >= 0; y--)
    {
        for(int x = 0; x < sb->w; x++)
        {
            const unsigned char *ta = texelat(sa, x, y), *tb = texelat(sb, x, y);
            float sum[3], len = 0;
            for(int k = 0; k < 3; k++)
            {
                float ak = ta[k] / 255.0f * 2 - 1, bk = tb[k] / 255.0f * 2 - 1;
                // The base counts double: a detail component of 1 over a base of -1 gives -1, so
                // the base still decides the direction.
                sum[k] = ak + 2 * bk;
                len += sum[k] * sum[k];
            }
            len = sqrtf(len);
            unsigned char *o = row + 3 * x;
            // a zero sum has no direction: it becomes the flat normal
            if(len <= 0)
            {
                o[0] = 128;
                o[1] = 128;
                o[2] = 255;
                continue;
            }
            // Maps -1..1 back to 0..255 and cuts off the fraction: 0 gives 127.5, stored as 127.
            for(int k = 0; k < 3; k++) o[k] = (unsigned char)(255 * (1 + sum[k] / len) * 0.5f);
        }
        ok = safewritebytes(out, row, (size_t)sb->w * 3);
    }
    delete[] row;
    SDL_FreeSurface(sa);
    SDL_FreeSurface(sb);
    return ok && finishsafewrite(out);
}

static void flipnormalmapycmd(char *destination, char *source) { flipnormalmapy(destination, source); }
static void mergenormalmapscmd(char *detail, char *base, char *) { mergenormalmaps(detail, base); }
static int flipnormalmapyreg = registercommand("flipnormalmapy", flipnormalmapycmd, "ss");
static int mergenormalmapsreg = registercommand("mergenormalmaps", mergenormalmapscmd, "sss");
