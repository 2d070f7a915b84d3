/*
 * Keeps the texture slots that world surfaces and materials refer to, from their definition by
 * console commands to their loaded textures. texturecommand collects layers, and nothing is read
 * from disk until slotbyindex is asked to load a slot. loadslot then merges layers that belong
 * together and looks each result up by name in the texture table, so equal combinations share one
 * record. Slots own their parameters and paths but merely point at texture records. After a GL
 * reset releaseslottextures clears those pointers, and the next request loads again.
 */
#include "engine/render/texslot.h"
#include <cstdlib>
#include <cstring>
#include "common/files.h"
#include "common/fixedstring.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/render/cubemaps.h"
#include "engine/render/envmapmath.h"
#include "engine/render/glcaps.h"
#include "engine/render/imageload.h"
#include "engine/render/shaderparams.h"
#include "engine/render/slotshader.h"
#include "engine/render/texture.h"
#include "engine/world/octree.h"

// Owns the slots; they are deleted by resettexslots and at program exit.
growarray<texslot *> texslots;
texslot materialtexslots[materialslots];
// Stands in when no slot has been defined, so slotbyindex can return a reference in every case.
texslot dummytexslot;
// lastmaterialslot steers secondary layers: it holds the material whose primary came last, or -1
// after an ordinary slot.
int definedslots = 0, lastmaterialslot = -1;

// Leaves the texture pointers alone, as the records do not belong to the slot.
static void freeslot(texslot &s)
{
    freeshaderparams(s.params);
    s.layers.clear();
    delete[] s.autograss;
    s.autograss = nullptr;
}

// Defined after the arrays it empties, so its destructor runs before theirs.
static struct slotsend
{
    ~slotsend()
    {
        for(texslot *s : texslots)
        {
            freeslot(*s);
            delete s;
        }
        texslots.release();
        for(texslot &s : materialtexslots) freeslot(s);
    }
} slotsended;

// what image loading asks of a layer
static int layerkindof(const texslotlayer *l) { return l->kind; }
static const char *layerpathof(const texslotlayer *l) { return l->path; }
// Registers itself at static initialisation, so image loading can ask about a layer without
// knowing its layout.
static struct slothooks
{
    slothooks()
    {
        imageloadhook.layerkind = layerkindof;
        imageloadhook.layerpath = layerpathof;
        texturehook.releaseslots = releaseslottextures;
    }
} slothooked;

// One letter gives its place in the list, 'c' 0 to 'e' 7. Anything else is read as a number, so a
// material name yields 0, the same as 'c'.
int texlayerkindof(const char *kind)
{
    static const char letters[] = "cudngsze";
    if(kind && kind[0] && !kind[1])
        if(const char *p = strchr(letters, kind[0])) return (int)(p - letters);
    return kind ? atoi(kind) : 0;
}

int texmaterialcode(const char *kind)
{
    int code = kind ? materialcodeof(kind) : -1;
    // Codes beyond the material slots count as no material, which keeps the array index in range.
    return code < materialslots ? code : -1;
}

void appendlayerpath(char *name, int size, const texslotlayer &layer, const char *prefix)
{
    fixedstring out(prefix ? prefix : "");
    const char *path = layer.path;
    if(path[0] == '<')
    {
        // loading commands stay in front of the folder
        const char *end = strrchr(path, '>');
        // Cuts at the last '>', so several commands in a row stay together: "<a><b>x.png" becomes
        // "<a><b>packages/x.png". The + 2 below covers the '>' and the closing zero.
        if(end)
        {
            fixedstring cmds;
            copytext(cmds.text, path, (int)(end - path) + 2 < fixedstringsize ? (int)(end - path) + 2 : fixedstringsize);
            out.append(cmds.text);
            path = end + 1;
        }
    }
    out.append("packages/");
    out.append(path);
    cleanpath(out.text);
    appendtext(name, out.text, size);
}

void texturecommand(const char *kindtext, const char *path, int rot, int xoffset, int yoffset, float scale)
{
    if(definedslots > maxtexslots - 1) return;
    int k = texlayerkindof(kindtext);
    int m = texmaterialcode(kindtext);
    texslot *slot = nullptr;
    if(k != texlayerprimary)
    {
        // A secondary layer belongs to whichever primary came last, so the order of the texture
        // commands matters.
        if(lastmaterialslot >= 0) slot = &materialtexslots[lastmaterialslot];
        else if(!definedslots || texslots.empty()) return;
        else slot = m >= 0 ? &materialtexslots[m] : texslots.last();
    }
    else if(m < 0)
    {
        definedslots++;
        lastmaterialslot = -1;
        slot = texslots.append(new texslot);
    }
    else
    {
        // The material's slot is reused as it stands and the layer is added behind any it has;
        // resetmaterialslots is what empties it.
        lastmaterialslot = m;
        slot = &materialtexslots[m];
    }
    // The kind may be any number from the command, and shifting by 32 or more would be undefined.
    if(k >= 0 && k < 32) slot->kindmask |= 1 << k;
    // Makes slotbyindex load the slot again, now with the added layer.
    slot->loaded = false;
    // Only a warning: the layer is still added.
    if(slot->layers.count > 7) consolemsg(linekindwarning, "warning: too many textures in slot %d", definedslots);
    texslotlayer &l = slot->layers.add();
    l.kind = k;
    copytext(l.path, path ? path : "", sizeof(l.path));
    cleanpath(l.path);
    if(k == texlayerprimary)
    {
        // Must follow the adding of the layer, because setslotshader may put a colour command in
        // front of its path.
        setslotshader(*slot);
        slot->texrotate = rot < 0 ? 0 : (rot > 5 ? 5 : rot);
        slot->texoffsetx = xoffset > 0 ? xoffset : 0;
        slot->texoffsety = yoffset > 0 ? yoffset : 0;
        slot->texscale = scale <= 0 ? 1 : scale;
    }
}

// References obtained from slotbyindex are dead after this, and numbering starts from 0 again.
void resettexslots()
{
    definedslots = 0;
    for(texslot *s : texslots)
    {
        freeslot(*s);
        delete s;
    }
    texslots.clear();
}

void resetmaterialslots()
{
    for(texslot &s : materialtexslots)
    {
        freeslot(s);
        // freeslot releases the owned memory only; the assignment also resets the kind mask, the
        // flags and the texture pointers.
        s = texslot();
    }
}

static bool ismaterialslot(const texslot &s) { return &s >= materialtexslots && &s < materialtexslots + materialslots; }

// ---- layer combination ----

// an image with at least three colour channels (greyscale and grey-alpha layers widened first)
static SDL_Surface *atleastrgb(SDL_Surface *s)
{
    // The caller owns whichever surface comes back; the input is freed when a wider one replaces
    // it.
    if(s->format->BytesPerPixel >= 3) return s;
    SDL_Surface *d = SDL_CreateRGBSurface(SDL_SWSURFACE, s->w, s->h, 24, 0xff, 0xff00, 0xff0000, 0);
    if(!d) return s;
    for(int y = 0; y < s->h; y++)
    {
        const unsigned char *src = (const unsigned char *)s->pixels + (size_t)y * s->pitch;
        unsigned char *dst = (unsigned char *)d->pixels + (size_t)y * d->pitch;
        for(int x = 0; x < s->w; x++)
        {
            unsigned char v = src[x * s->format->BytesPerPixel];
            // In a palette image the byte is an index into the colours, otherwise it is the grey
            // value itself.
            if(s->format->palette && v < s->format->palette->ncolors)
            {
                const SDL_Color &c = s->format->palette->colors[v];
                dst[3 * x] = c.r;
                dst[3 * x + 1] = c.g;
                dst[3 * x + 2] = c.b;
            }
            else dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = v;
        }
    }
    SDL_FreeSurface(s);
    return d;
}

static unsigned char *texel(SDL_Surface *s, int x, int y)
{
    // Steps by pitch rather than width, since rows may be padded.
    return (unsigned char *)s->pixels + (size_t)y * s->pitch + (size_t)x * s->format->BytesPerPixel;
}

// the fixed-function path bakes decals and normal maps into the primary
static void bakefixedfunction(SDL_Surface *&primary, texslotlayer &layer)
{
    SDL_Surface *img = loadtextureimage(nullptr, &layer, true, nullptr);
    // The placeholder is shared, so it is neither changed nor freed.
    if(!img || img == placeholderimage) return;
    // A decal without an alpha channel has nothing to blend by and is skipped.
    if(layer.kind == texlayerdecal && img->format->BitsPerPixel != 32)
    {
        SDL_FreeSurface(img);
        return;
    }
    primary = atleastrgb(primary);
    img = atleastrgb(img);
    if(img->w != primary->w || img->h != primary->h) img = scaleimage(img, primary->w, primary->h);
    if(!img) return;
    int n = img->format->BytesPerPixel;
    for(int y = 0; y < primary->h; y++)
        for(int x = 0; x < primary->w; x++)
        {
            unsigned char *p = texel(primary, x, y), *d = texel(img, x, y);
            if(layer.kind == texlayerdecal)
            {
                int a = d[3];
                // Blends by the decal's alpha: 100 under 200 with alpha 128 gives 38300 / 255 =
                // 150.
                for(int c = 0; c < 3; c++) p[c] = (unsigned char)((p[c] * (255 - a) + d[c] * a) / 255);
            }
            else
            {
                // normal maps store z >= 128; a lower z darkens to black rather than wrapping
                int z = n >= 3 ? d[2] : d[0];
                for(int c = 0; c < 3; c++)
                {
                    // A z of 255 keeps the colour and lower values darken it: z 192 turns 200 into
                    // 200 * 129 / 255 = 101.
                    int v = p[c] * (2 * z - 255) / 255;
                    p[c] = (unsigned char)(v < 0 ? 0 : (v > 255 ? 255 : v));
                }
            }
        }
    SDL_FreeSurface(img);
}

// with shaders a specular or depth layer rides in the alpha of its primary or normal map
static void mergeintoalpha(SDL_Surface *&base, texslotlayer &layer)
{
    SDL_Surface *img = loadtextureimage(nullptr, &layer, true, nullptr);
    if(!img || img == placeholderimage) return;
    // The fourth byte written below exists in 32-bit images only. The base is passed by reference
    // and may come back null, which loadlayer checks for.
    if(base->format->BitsPerPixel != 32) base = expandtorgba(atleastrgb(base));
    if(!base)
    {
        SDL_FreeSurface(img);
        return;
    }
    img = atleastrgb(img);
    if(img->w != base->w || img->h != base->h) img = scaleimage(img, base->w, base->h);
    if(!img) return;
    for(int y = 0; y < base->h; y++)
        for(int x = 0; x < base->w; x++)
        {
            unsigned char *p = texel(base, x, y), *d = texel(img, x, y);
            // A specular layer is averaged, so (90, 120, 150) gives 120; a depth layer uses its
            // first channel.
            p[3] = layer.kind == texlayerspecular ? (unsigned char)((d[0] + d[1] + d[2]) / 3) : d[0];
        }
    SDL_FreeSurface(img);
}

// Finds a layer of the given kind that has not yet been taken into another one; -1 if there is
// none.
static int firstunmerged(texslot &s, int kind, int skip)
{
    for(int j = 0; j < s.layers.count; j++)
        if(j != skip && s.layers[j].kind == kind && s.layers[j].combinedinto < 0) return j;
    return -1;
}

static void loadlayer(texslot &s, int i)
{
    texslotlayer &l = s.layers[i];
    if(l.kind == texlayerenv)
    {
        // Otherwise the texture stays null, and slotenvmaptex falls back to the sky.
        if(glhascubemap && (renderpath || ismaterialslot(s))) l.texture = loadenvcubemap(l.path, true, true);
        return;
    }
    // Without shaders, ordinary slots load just their primary and glow layers; decals and normal
    // maps show through being baked into the primary.
    if(renderpath == 0 && !ismaterialslot(s) && l.kind != texlayerprimary && l.kind != texlayerglow)
    {
        l.texture = fallbacktexture;
        return;
    }
    char name[fixedstringsize] = "";
    appendlayerpath(name, sizeof(name), l);
    // Marks the layer as taken and joins its path to the name with '&'. The name thus describes
    // the whole combination. Marking happens before the table is searched, so loadslot skips the
    // layer even when the texture is found there.
    auto merge = [&](int j)
    {
        if(j < 0) return;
        s.layers[j].combinedinto = i;
        appendtext(name, "&", sizeof(name));
        appendlayerpath(name, sizeof(name), s.layers[j]);
    };
    // With shaders a primary takes one specular layer and a normal map one depth layer; without
    // them a primary takes every decal and normal map still free.
    if(l.kind == texlayerprimary && renderpath) merge(firstunmerged(s, texlayerspecular, i));
    else if(l.kind == texlayernormal && renderpath) merge(firstunmerged(s, texlayerdepth, i));
    else if(l.kind == texlayerprimary)
        for(int j = 0; j < s.layers.count; j++)
            if(j != i && s.layers[j].combinedinto < 0 &&
               (s.layers[j].kind == texlayerdecal || s.layers[j].kind == texlayernormal))
                merge(j);
    if(texrecord *t = findtexture(name))
    {
        l.texture = t;
        return;
    }
    bool compress = false;
    SDL_Surface *img = loadtextureimage(nullptr, &l, true, &compress);
    if(!img)
    {
        l.texture = fallbacktexture;
        return;
    }
    // The shared placeholder must not have other layers drawn into it.
    if(img != placeholderimage)
        for(int j = 0; j < s.layers.count; j++)
        {
            if(s.layers[j].combinedinto != i) continue;
            if(renderpath == 0) bakefixedfunction(img, s.layers[j]);
            else
            {
                mergeintoalpha(img, s.layers[j]);
                // With shaders at most one layer was merged, so the search can end.
                break;
            }
        }
    if(!img)
    {
        l.texture = fallbacktexture;
        return;
    }
    l.texture = texturefromimage(nullptr, name, img, 0, true, true, true, compress);
}

static void loadslot(texslot &s)
{
    // The mark is tested at each turn because loading one layer may claim later ones.
    for(int i = 0; i < s.layers.count; i++)
        if(s.layers[i].combinedinto < 0) loadlayer(s, i);
    // Set even when fallbacks were used, so a missing image is not tried again on each request.
    s.loaded = true;
}

// Negative numbers select materials, so -3 is materialtexslots[3]; entry 0 cannot be reached this
// way. A number out of range gives the first slot.
texslot &slotbyindex(int index, bool load)
{
    texslot *s;
    if(index < 0 && index >= -(materialslots - 1)) s = &materialtexslots[-index];
    else if(index >= 0 && index < texslots.count) s = texslots[index];
    else s = texslots.count ? texslots[0] : &dummytexslot;
    if(load && !s->loaded) loadslot(*s);
    return *s;
}

texrecord *slotthumbnail(texslot &s)
{
    if(s.thumbnail) return s.thumbnail;
    if(s.layers.empty()) return s.thumbnail = fallbacktexture;
    char name[fixedstringsize] = "";
    // The prefix keeps the small image apart from the full texture of the same path in the table.
    appendlayerpath(name, sizeof(name), s.layers[0], "<thumbnail>");
    texslotlayer *glow = nullptr;
    if(s.kindmask & (1 << texlayerglow))
        for(texslotlayer &l : s.layers)
            if(l.kind == texlayerglow)
            {
                glow = &l;
                break;
            }
    if(glow)
    {
        fixedstring mad;
        // The glow colour is part of the name, as the same two images with another colour give
        // another thumbnail.
        fixedformat(mad, "&<mad:%.2f/%.2f/%.2f>", s.glowcolour[0], s.glowcolour[1], s.glowcolour[2]);
        appendtext(name, mad.text, sizeof(name));
        appendlayerpath(name, sizeof(name), *glow);
    }
    cleanpath(name);
    if(texrecord *t = findtexture(name)) return s.thumbnail = t;
    SDL_Surface *img = loadtextureimage(nullptr, &s.layers[0], false, nullptr);
    SDL_Surface *glowimg = glow ? loadtextureimage(nullptr, glow, false, nullptr) : nullptr;
    if(glowimg == placeholderimage) glowimg = nullptr;
    if(!img || img == placeholderimage)
    {
        if(glowimg) SDL_FreeSurface(glowimg);
        return s.thumbnail = fallbacktexture;
    }
    // Kept from before the scaling and stored in the record at the end, because the record is made
    // from the reduced image.
    int fullw = img->w, fullh = img->h;
    // Each side is limited on its own: 256 x 32 becomes 64 x 32, which changes the proportions.
    if(img->w > 64 || img->h > 64) img = scaleimage(img, img->w < 64 ? img->w : 64, img->h < 64 ? img->h : 64);
    if(!img)
    {
        if(glowimg) SDL_FreeSurface(glowimg);
        return s.thumbnail = fallbacktexture;
    }
    if(glowimg)
    {
        img = atleastrgb(img);
        glowimg = atleastrgb(glowimg);
        if(glowimg->w != img->w || glowimg->h != img->h) glowimg = scaleimage(glowimg, img->w, img->h);
    }
    if(glowimg)
    {
        for(int y = 0; y < img->h; y++)
            for(int x = 0; x < img->w; x++)
            {
                unsigned char *p = texel(img, x, y), *g = texel(glowimg, x, y);
                for(int c = 0; c < 3; c++)
                {
                    // Adds the tinted glow and limits the sum: 200 + 100 * 0.8 = 280 is stored as
                    // 255.
                    int v = p[c] + (int)(g[c] * s.glowcolour[c]);
                    p[c] = (unsigned char)(v < 0 ? 0 : (v > 255 ? 255 : v));
                }
            }
        SDL_FreeSurface(glowimg);
    }
    texrecord *t = texturefromimage(nullptr, name, img, 0, false, false, true, false);
    t->imagewidth = fullw;
    t->imageheight = fullh;
    return s.thumbnail = t;
}

// Returns the slot's first environment layer that has a texture. The slot must have been loaded,
// or the sky is returned.
GLuint slotenvmaptex(texslot &s)
{
    for(texslotlayer &l : s.layers)
        if(l.kind == texlayerenv && l.texture) return l.texture->gltex;
    return skycubetexture;
}

// Forgets the textures but keeps the paths and parameters, so the slots can be loaded again.
void releaseslottextures()
{
    auto release = [](texslot &s)
    {
        s.loaded = false;
        s.grasstexture = nullptr;
        s.thumbnail = nullptr;
        for(texslotlayer &l : s.layers)
        {
            l.texture = nullptr;
            // Lets the merges be decided afresh. Left set, firstunmerged would pass the layer over
            // and its base would be reloaded without it.
            l.combinedinto = -1;
        }
    };
    for(texslot *s : texslots) release(*s);
    for(texslot &s : materialtexslots) release(s);
}

// ---- commands ----

static void texturecmd(char *kind, char *path, int *rot, int *xoffset, int *yoffset, float *scale)
{
    texturecommand(kind, path, *rot, *xoffset, *yoffset, *scale);
}
static int texturereg = registercommand("texture", texturecmd, "ssiiif");
static int texturereset = registercommand("texturereset", resettexslots, "");
static int materialreset = registercommand("materialreset", resetmaterialslots, "");

// Looks at ordinary slots only, so the commands below change the last of them even if a material
// was defined since.
static texslot *lastslot() { return texslots.empty() ? nullptr : texslots.last(); }

static void autograsscmd(char *name)
{
    texslot *s = lastslot();
    if(!s) return;
    fixedstring path;
    // A given name is taken relative to packages/; without one a stock grass image is used.
    if(name && name[0]) fixedformat(path, "packages/%s", name);
    else path.copy("packages/textures/grass.png");
    delete[] s->autograss;
    s->autograss = duplicatetext(path.text);
}
static int autograssreg = registercommand("autograss", autograsscmd, "s");

static void texscrollcmd(float *s, float *t)
{
    if(texslot *slot = lastslot())
    {
        // Given in thousandths: 500 is stored as 0.5.
        slot->texscrolls = *s / 1000.0f;
        slot->texscrollt = *t / 1000.0f;
    }
}
static int texscrollreg = registercommand("texscroll", texscrollcmd, "ff");

static void texoffsetcmd(int *x, int *y)
{
    if(texslot *slot = lastslot())
    {
        // These commands apply the same limits as texturecommand: negative offsets become 0, the
        // rotation is held to 0..5 and a scale of 0 or less becomes 1.
        slot->texoffsetx = *x > 0 ? *x : 0;
        slot->texoffsety = *y > 0 ? *y : 0;
    }
}
static int texoffsetreg = registercommand("texoffset", texoffsetcmd, "ii");

static void texrotatecmd(int *r)
{
    if(texslot *slot = lastslot()) slot->texrotate = *r < 0 ? 0 : (*r > 5 ? 5 : *r);
}
static int texrotatereg = registercommand("texrotate", texrotatecmd, "i");

static void texscalecmd(float *s)
{
    if(texslot *slot = lastslot()) slot->texscale = *s <= 0 ? 1 : *s;
}
static int texscalereg = registercommand("texscale", texscalecmd, "f");
