// Texture slots: octree faces name their textures by slot index. A slot is made by the "texture"
// command of map and texture-pack scripts (a primary image and optional layers, the shader that
// draws it, its parameters, scale, rotation, offset, scroll and glow). Slots load on first use, and
// their layers are then combined into fewer GL textures in the way the render path needs. Eight
// material slots, one per material volume code, are reached with the indices -1..-7.
#pragma once
#include "common/growarray.h"
#include "engine/render/shader.h"

struct texrecord;

enum texlayerkind
{
    texlayerprimary = 0,  // "c"
    texlayerunknown = 1,  // "u"
    texlayerdecal = 2,    // "d"
    texlayernormal = 3,   // "n"
    texlayerglow = 4,     // "g"
    texlayerspecular = 5, // "s"
    texlayerdepth = 6,    // "z"
    texlayerenv = 7       // "e"
};

struct texslotlayer
{
    int kind = texlayerprimary;
    texrecord *texture = nullptr; // none until loaded
    char path[260] = "";          // cleaned; may start with loading commands in angle brackets
    int combinedinto = -1;        // the layer of this slot whose texture also carries this one
};

struct texslot
{
    growarray<texslotlayer> layers; // in command order; the first is the primary
    shaderrecord *shader = nullptr;
    growarray<shaderparamdef> params; // parameter overrides (names owned)
    float texscale = 1;
    int texrotate = 0; // 0..5
    int texoffsetx = 0, texoffsety = 0;
    float texscrolls = 0, texscrollt = 0; // per millisecond
    float glowcolour[3] = { 1, 1, 1 };
    float pulseglowcolour[3] = { 0, 0, 0 };
    float pulseglowspeed = 0;
    bool loaded = false;
    int kindmask = 0;                  // bit k: a layer of kind k is present
    char *autograss = nullptr;         // owned
    texrecord *grasstexture = nullptr; // the grass code's; cleared at a GL reset
    texrecord *thumbnail = nullptr;    // made by slotthumbnail
    bool glowdrawn = false;            // written by the world pass
};

enum
{
    materialslots = 8,
    maxtexslots = 65536
};

extern growarray<texslot *> texslots;
extern texslot materialtexslots[materialslots];
extern texslot dummytexslot;
extern int definedslots, lastmaterialslot;

// "texture": adds a layer; a primary starts a slot
void texturecommand(const char *kind, const char *path, int rot, int xoffset, int yoffset, float scale);
// the slot of an index (-1..-7 material slots; out of range: the first slot, or dummytexslot);
// with load, its layer textures are loaded once
texslot &slotbyindex(int index, bool load);
// the texture-browser picture of a slot (primary with glow added, at most 64 by 64)
texrecord *slotthumbnail(texslot &slot);
// the GL name of the slot's environment map (its first "e" layer with a texture), else 0
GLuint slotenvmaptex(texslot &slot);
// the layer kind a "texture" command names ("c", "n", ... or a number)
int texlayerkindof(const char *kind);
// the texture-table name of a layer: "packages/" + its path, cleaned (a command prefix kept in front)
void appendlayerpath(char *name, int size, const texslotlayer &layer, const char *prefix = nullptr);
// "texturereset" and "materialreset"
void resettexslots();
void resetmaterialslots();
// GL reset: every slot loads again for the render path then current
void releaseslottextures();

// the material volume code (0..7) a "texture" kind text names ("water", "lava", "glass" ...), else -1
int texmaterialcode(const char *kind);
