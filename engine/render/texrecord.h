// The texture record on its own, without GL: headless code (model skins, collision trees) holds and
// makes these records; the texture table of texture.h loads and uploads them.
#pragma once

enum texrecordkind
{
    texplaceholder = 0,
    textransient = 1,
    teximage = 2,
    texcubemap = 3
};

struct texrecord
{
    char *name = nullptr; // cleaned path, also the table key
    int kind = texplaceholder;
    int width = 0, height = 0;           // GL texture size after reduction and fitting
    int imagewidth = 0, imageheight = 0; // decoded image size
    int bpp = 0;                         // 8, 16, 24 or 32
    int clamp = 0;                       // bit 0 clamp s, bit 1 clamp t
    bool mipmap = false;
    unsigned int gltex = 0;             // 0: none (placeholder, never uploaded, or after a GL reset)
    unsigned char *alphamask = nullptr; // 1 bit per texel, rows (imagewidth+7)/8 bytes, built on demand
};
