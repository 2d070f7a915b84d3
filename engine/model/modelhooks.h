// What the headless model code asks of the renderer: textures for skins, shaders by name, the open
// model batch. The client fills the slots when it starts (texturebyname, findshader, the batch);
// the defaults serve the dedicated server and the tests: texture records without a GL texture, for
// image files that exist, and no shaders.
#pragma once
#include "engine/core/wiring.h"
#include "engine/model/animation.h"

struct texrecord;
struct shaderrecord;

struct modelhooks
{
    // a skin image by path (angle-bracket options allowed), loaded when new; the fallback texture
    // when it cannot be loaded
    texrecord *(*texture)(const char *path, int clamp, bool mipmap, bool msg);
    // the texture returned for images that cannot be loaded
    texrecord *(*fallbacktexture)();
    // an environment zede map by name, none when it cannot be loaded
    texrecord *(*envmap)(const char *name);
    // a shader by name, none when there is no such shader
    shaderrecord *(*findshader)(const char *name);
    // draws and empties the open model batch (before a model is destroyed)
    void (*flushbatch)();
    // deletes GL buffer objects of mesh groups (names 0 skipped)
    void (*deletebuffers)(int count, const unsigned *names);
    // draws one instance of an animated model (its drawposed); headless: nothing
    void (*drawanimmodel)(animmodel *m, int animcode, float speed, int basetime, const fvec3 &pos, float yaw, float pitch,
                          dynbody *d, tagattachment *attachments, const fvec3 &lightcolour, const fvec3 &lightdir);
    // before and after a batch of model draws: the shared model GL state is reset and switched off
    void (*beginbatch)();
    void (*endbatch)();
    // draws the mesh group of a part of a format other than the key-frame ones (skeletal meshes) at
    // its poses, the part's pitch turn and axis; none: such parts draw nothing
    void (*drawmeshgroup)(animmodel::part *p, const partpose *poses, float pitch, const fvec3 &axis);
    // the world's light at a point (colour and dominant direction; at least minimum per channel),
    // the light baker's; default: white from above
    void (*sumlightat)(const fvec3 &p, fvec3 &colour, fvec3 &direction, float minimum);
    // adds the dynamic lights at a point; default: none
    void (*sumdynlightsat)(const fvec3 &p, fvec3 &colour, fvec3 &direction);
};
extern modelhooks modelhook;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
// (the dedicated server draws no model)
inline constexpr wiringneeds modelhookwiring = { wiredclient, nullptr, "" };
void resetmodelhooks();

// the headless answers (the client falls back to them while no GL context exists)
texrecord *headlesstexture(const char *path, int clamp, bool mipmap, bool msg);
texrecord *headlessfallbacktexture();
