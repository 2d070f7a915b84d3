// Image loading: every texture image is decoded here, and the loading commands written in angle
// brackets before the file name (<mad:0.5><rotate:2>wall.jpg) are applied to the decoded pixels.
#pragma once
#include "engine/core/wiring.h"
#include "engine/render/glheaders.h"

struct texslotlayer;

// the shared "no image, nothing to report" value; never freed by callers
extern SDL_Surface *const placeholderimage;

// decodes name (commands and file) or, without a name, the layer's path under "packages/";
// returns the image, placeholderimage, or null (reported when msg is set); compress gets the
// "compress" command's flag when given
SDL_Surface *loadtextureimage(const char *name, const texslotlayer *layer, bool msg, bool *compress);

// pixel functions: each returns a new image and frees the old one; null (reported on the console)
// when the new image cannot be made
SDL_Surface *reorientimage(SDL_Surface *s, bool flipx, bool flipy, bool swapxy, int layerkind);
SDL_Surface *offsetimage(SDL_Surface *s, int xoffset, int yoffset);
SDL_Surface *scaleimage(SDL_Surface *s, int w, int h);
SDL_Surface *decalmaskimage(SDL_Surface *s);
SDL_Surface *ffmaskimage(SDL_Surface *s, int number);
SDL_Surface *expandtorgba(SDL_Surface *s);

// the layer kind of a texture slot layer (normal maps turn their vectors when rotated);
// installed by the texture slots, which own the layer record; the default knows no layers
struct imageloadhooks
{
    int (*layerkind)(const texslotlayer *layer);
    const char *(*layerpath)(const texslotlayer *layer);
};
extern imageloadhooks imageloadhook;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
inline constexpr wiringneeds imageloadhookwiring = { wiredclient, nullptr, "" };
// the "nomasks" setting of the slots: fixed-function masks are dropped when set
extern int nomasks;
