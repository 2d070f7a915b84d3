// Generates the game's HUD and GUI images: "packages/hud/items.png" (the 6 x 2 icon grid: armour
// blue, green, yellow, health, pistol ammunition and flag on top; the ammunition of fist, shotgun,
// chaingun, rocket launcher, rifle and grenade launcher below), the radar disc and its blips, the
// rpg HUD frame "hud_rpg.png" (768 x 128) and its bar "hbar.png", the team-mate and hit crosshairs
// under data/, and the GUI icons of the scoreboard, the server line and the rpg windows
// (packages/icons/*.jpg, through libjpeg). Built and run by tools/genassets.sh from the source root.
#include <cmath>
#include <cstdio>
#include "tools/pngwriter.h"
#include "tools/jpegwriter.h"

typedef unsigned char rgb[3];
static const rgb white = { 255, 255, 255 }, black = { 0, 0, 0 }, red = { 220, 40, 30 }, blue = { 50, 90, 230 },
                 green = { 60, 190, 70 }, yellow = { 240, 210, 40 }, grey = { 150, 150, 160 }, dark = { 24, 28, 40 },
                 brass = { 200, 160, 60 }, steel = { 170, 175, 185 }, brown = { 130, 80, 40 }, skin = { 220, 170, 130 };

static void poly(image &img, const float (*pts)[2], int n, float ox, float oy, float s, const unsigned char c[3])
{
    // a convex or star-shaped outline filled by its scanlines (even-odd)
    for(int y = 0; y < img.h; y++)
    {
        float py = y + 0.5f;
        float xs[16];
        int k = 0;
        for(int i = 0; i < n && k < 16; i++)
        {
            float x0 = ox + pts[i][0] * s, y0 = oy + pts[i][1] * s;
            float x1 = ox + pts[(i + 1) % n][0] * s, y1 = oy + pts[(i + 1) % n][1] * s;
            if((y0 <= py) != (y1 <= py)) xs[k++] = x0 + (py - y0) / (y1 - y0) * (x1 - x0);
        }
        for(int a = 0; a < k; a++)
            for(int b = a + 1; b < k; b++)
                if(xs[b] < xs[a])
                {
                    float t = xs[a];
                    xs[a] = xs[b];
                    xs[b] = t;
                }
        for(int a = 0; a + 1 < k; a += 2)
            for(int x = (int)ceilf(xs[a] - 0.5f); x < (int)ceilf(xs[a + 1] - 0.5f); x++) img.blend(x, y, c, 1);
    }
}

// one 64 x 64 cell of an image at cell (cx, cy)
struct cell
{
    image &img;
    int ox, oy;
};
static void box(cell c, int x0, int y0, int x1, int y1, const unsigned char col[3])
{
    c.img.fill(c.ox + x0, c.oy + y0, c.ox + x1, c.oy + y1, col);
}
static void ring(cell c, float x, float y, float r, const unsigned char col[3]) { disc(c.img, c.ox + x, c.oy + y, r, col); }
static void line(cell c, float x0, float y0, float x1, float y1, float w, const unsigned char col[3])
{
    stroke(c.img, c.ox + x0, c.oy + y0, c.ox + x1, c.oy + y1, w, col);
}

static void shield(cell c, const unsigned char col[3])
{
    static const float outline[][2] = { { 8, 8 }, { 56, 8 }, { 56, 30 }, { 32, 58 }, { 8, 30 } };
    poly(c.img, outline, 5, c.ox, c.oy, 1, white);
    static const float inner[][2] = { { 12, 12 }, { 52, 12 }, { 52, 29 }, { 32, 52 }, { 12, 29 } };
    poly(c.img, inner, 5, c.ox, c.oy, 1, col);
}
static void cross(cell c)
{
    box(c, 8, 8, 55, 55, white);
    box(c, 26, 12, 37, 51, red);
    box(c, 12, 26, 51, 37, red);
}
static void bullet(cell c, float x, float y, float len, const unsigned char tip[3])
{
    box(c, int(x - 3), int(y), int(x + 3), int(y + len), brass);
    ring(c, x, y, 3.5f, tip);
}
static void flag(cell c, const unsigned char col[3])
{
    line(c, 16, 8, 16, 58, 4, steel);
    static const float cloth[][2] = { { 18, 10 }, { 54, 18 }, { 18, 34 } };
    poly(c.img, cloth, 3, c.ox, c.oy, 1, col);
}

static bool makeitems()
{
    image img(6 * 64, 2 * 64);
    img.fill(0, 0, img.w - 1, img.h - 1, dark);
    const unsigned char *armour[3] = { blue, green, yellow };
    for(int i = 0; i < 3; i++) shield({ img, i * 64, 0 }, armour[i]);
    cross({ img, 3 * 64, 0 });
    // pistol ammunition: two short rounds
    cell p = { img, 4 * 64, 0 };
    bullet(p, 24, 20, 30, steel);
    bullet(p, 40, 20, 30, steel);
    flag({ img, 5 * 64, 0 }, red);
    // fist: a knuckled square
    cell f = { img, 0, 64 };
    box(f, 14, 22, 50, 50, skin);
    for(int k = 0; k < 4; k++) ring(f, 18.5f + k * 9, 22, 5, skin);
    line(f, 14, 36, 26, 30, 3, brown);
    // shotgun shells: three red cases with brass bases
    cell s = { img, 64, 64 };
    for(int k = 0; k < 3; k++)
    {
        box(s, 12 + k * 15, 14, 22 + k * 15, 44, red);
        box(s, 12 + k * 15, 44, 22 + k * 15, 52, brass);
    }
    // chaingun bullets: a belt of five
    cell b = { img, 128, 64 };
    for(int k = 0; k < 5; k++) bullet(b, 12 + k * 10, 18, 30, brass);
    box(b, 6, 40, 58, 44, grey);
    // rockets: a shaft with a red head and fins
    cell r = { img, 192, 64 };
    box(r, 26, 16, 38, 50, steel);
    static const float head[][2] = { { 26, 16 }, { 32, 4 }, { 38, 16 } };
    poly(img, head, 3, 192, 64, 1, red);
    static const float fins[][2] = { { 20, 56 }, { 26, 44 }, { 38, 44 }, { 44, 56 } };
    poly(img, fins, 4, 192, 64, 1, grey);
    // rifle rounds: two long pointed rounds
    cell q = { img, 256, 64 };
    bullet(q, 24, 10, 44, steel);
    bullet(q, 40, 10, 44, steel);
    // grenades: a round body with a ring
    cell g = { img, 320, 64 };
    ring(g, 32, 36, 18, green);
    box(g, 28, 10, 36, 20, grey);
    ring(g, 42, 12, 4, grey);
    return writepng("packages/hud/items.png", img, false);
}

// the radar: a translucent disc with rings and cross hairs; the blips: small discs and flags
static bool makeradar()
{
    image img(128, 128);
    const rgb ground = { 20, 40, 30 }, rim = { 120, 220, 150 };
    disc(img, 64, 64, 62, rim);
    disc(img, 64, 64, 59, ground);
    for(int y = 0; y < 128; y++)
        for(int x = 0; x < 128; x++)
        {
            float d = hypotf(x + 0.5f - 64, y + 0.5f - 64);
            unsigned char *p = img.at(x, y);
            if(d < 59 && (fabsf(d - 40) < 0.7f || fabsf(d - 20) < 0.7f || x == 64 || y == 64))
            {
                p[0] = 70;
                p[1] = 140;
                p[2] = 90;
            }
            if(d < 59) p[3] = 150;
        }
    bool ok = writepng("packages/hud/radar.png", img, true);
    struct
    {
        const char *name;
        const unsigned char *colour;
        bool flag;
    } blips[] = { { "grey", grey, false },
                  { "red", red, false },
                  { "blue", blue, false },
                  { "blue_flag", blue, true },
                  { "red_flag", red, true } };
    for(auto &b : blips)
    {
        image dot(16, 16);
        if(b.flag)
        {
            stroke(dot, 4, 1, 4, 15, 2, white);
            static const float cloth[][2] = { { 5, 2 }, { 15, 5 }, { 5, 9 } };
            poly(dot, cloth, 3, 0, 0, 1, b.colour);
        }
        else
        {
            disc(dot, 8, 8, 7, white);
            disc(dot, 8, 8, 5.5f, b.colour);
        }
        char path[64];
        snprintf(path, sizeof(path), "packages/hud/blip_%s.png", b.name);
        ok &= writepng(path, dot, true);
    }
    return ok;
}

// the rpg HUD: a frame along the bottom with the health and mana slots the bars fill (x 130..323,
// y 57..74 and 81..98 from the top of the 128-row image); the bar image is a soft white strip
static bool makerpghud()
{
    image img(768, 128);
    const rgb wood = { 90, 60, 35 }, edge = { 160, 120, 70 }, slot = { 20, 15, 10 };
    for(int y = 40; y < 128; y++)
        for(int x = 0; x < 768; x++)
        {
            unsigned char *p = img.at(x, y);
            int grain = ((x * 3 + y * 7) % 13) - 6;
            for(int k = 0; k < 3; k++) p[k] = (unsigned char)(wood[k] + grain);
            p[3] = 230;
        }
    img.fill(0, 40, 767, 43, edge);
    img.fill(126, 53, 327, 77, edge);
    img.fill(130, 57, 323, 74, slot);
    img.fill(126, 78, 327, 102, edge);
    img.fill(130, 81, 323, 98, slot);
    // a round badge at the left for the player
    disc(img, 64, 84, 36, edge);
    disc(img, 64, 84, 32, slot);
    disc(img, 64, 78, 12, skin);
    disc(img, 64, 108, 18, skin);
    bool ok = writepng("packages/hud/hud_rpg.png", img, true);
    image bar(64, 16);
    for(int y = 0; y < 16; y++)
        for(int x = 0; x < 64; x++)
        {
            unsigned char *p = bar.at(x, y);
            float v = 1 - fabsf(y - 7.5f) / 9;
            p[0] = p[1] = p[2] = (unsigned char)(255 * v);
            p[3] = 255;
        }
    return ok && writepng("packages/hud/hbar.png", bar, true);
}

// crosshairs in the shape of data/crosshair.png: the team-mate one a ring, the hit one a diagonal cross;
// as there, clear texels are white without alpha and the lines broad enough for the default size
static bool makecrosshairs()
{
    image mate(64, 64);
    mate.fill(0, 0, 63, 63, white, 0);
    disc(mate, 32, 32, 22, white);
    for(int y = 0; y < 64; y++)
        for(int x = 0; x < 64; x++)
            if(hypotf(x + 0.5f - 32, y + 0.5f - 32) < 15) mate.at(x, y)[3] = 0;
    mate.fill(28, 2, 35, 16, white);
    mate.fill(28, 47, 35, 61, white);
    image hit(64, 64);
    hit.fill(0, 0, 63, 63, white, 0);
    stroke(hit, 10, 10, 26, 26, 7, white);
    stroke(hit, 38, 38, 54, 54, 7, white);
    stroke(hit, 54, 10, 38, 26, 7, white);
    stroke(hit, 10, 54, 26, 38, 7, white);
    return writepng("data/teammate.png", mate, true) && writepng("data/hit.png", hit, true);
}

// a head of a player model for the scoreboard: mrfixit round with goggles, ironsnout square with
// a snout, the ogro broad and green with horns; team icons on a blue or red ground
static void head(image &img, int kind, const unsigned char ground[3])
{
    img.fill(0, 0, 63, 63, ground);
    if(kind == 0)
    {
        const rgb face = { 230, 190, 150 };
        disc(img, 32, 34, 22, face);
        disc(img, 23, 30, 6, steel);
        disc(img, 41, 30, 6, steel);
        disc(img, 23, 30, 3, black);
        disc(img, 41, 30, 3, black);
        stroke(img, 24, 46, 40, 46, 3, brown);
    }
    else if(kind == 1)
    {
        img.fill(12, 12, 51, 55, steel);
        img.fill(22, 34, 41, 50, grey);
        disc(img, 27, 42, 2.5f, black);
        disc(img, 36, 42, 2.5f, black);
        img.fill(17, 22, 27, 27, red);
        img.fill(36, 22, 46, 27, red);
    }
    else
    {
        const rgb ogre = { 90, 150, 70 };
        disc(img, 32, 36, 24, ogre);
        static const float horn1[][2] = { { 12, 24 }, { 6, 4 }, { 20, 18 } }, horn2[][2] = { { 52, 24 }, { 58, 4 }, { 44, 18 } };
        poly(img, horn1, 3, 0, 0, 1, white);
        poly(img, horn2, 3, 0, 0, 1, white);
        disc(img, 24, 32, 4, yellow);
        disc(img, 40, 32, 4, yellow);
        img.fill(20, 46, 44, 50, black);
    }
}

static bool makeicons()
{
    bool ok = true;
    const rgb none = { 40, 44, 56 }, blueground = { 40, 60, 160 }, redground = { 160, 40, 40 };
    const char *names[3] = { "mrfixit", "ironsnout", "ogro" };
    for(int k = 0; k < 3; k++)
    {
        image img(64, 64);
        head(img, k, none);
        char path[64];
        snprintf(path, sizeof(path), "packages/icons/%s.jpg", names[k]);
        ok &= writejpeg(path, img);
        if(k == 2) break;
        for(int t = 0; t < 2; t++)
        {
            head(img, k, t ? redground : blueground);
            snprintf(path, sizeof(path), "packages/icons/%s_%s.jpg", names[k], t ? "red" : "blue");
            ok &= writejpeg(path, img);
        }
    }
    auto fresh = []()
    {
        image img(64, 64);
        img.fill(0, 0, 63, 63, dark);
        return img;
    };
    { // server: a rack of three units with lights
        image img = fresh();
        for(int i = 0; i < 3; i++)
        {
            img.fill(10, 8 + i * 17, 53, 21 + i * 17, grey);
            disc(img, 45, 14.5f + i * 17, 2.5f, green);
        }
        ok &= writejpeg("packages/icons/server.jpg", img);
    }
    { // chat: a speech bubble
        image img = fresh();
        disc(img, 32, 28, 22, white);
        static const float tail[][2] = { { 18, 40 }, { 12, 58 }, { 32, 46 } };
        poly(img, tail, 3, 0, 0, 1, white);
        for(int i = 0; i < 3; i++) disc(img, 22 + i * 10, 28, 3, dark);
        ok &= writejpeg("packages/icons/chat.jpg", img);
    }
    { // coins: a stack and one coin standing
        image img = fresh();
        for(int i = 0; i < 4; i++)
        {
            img.fill(8, 46 - i * 7, 36, 51 - i * 7, brass);
            img.fill(8, 46 - i * 7, 36, 46 - i * 7, yellow);
        }
        disc(img, 46, 34, 13, yellow);
        disc(img, 46, 34, 9, brass);
        ok &= writejpeg("packages/icons/coins.jpg", img);
    }
    { // hand: a palm with four fingers and a thumb
        image img = fresh();
        img.fill(18, 30, 46, 56, skin);
        for(int i = 0; i < 4; i++) img.fill(18 + i * 7, 10 + (i == 0 || i == 3) * 5, 23 + i * 7, 32, skin);
        stroke(img, 46, 40, 56, 26, 6, skin);
        ok &= writejpeg("packages/icons/hand.jpg", img);
    }
    return ok;
}

int main()
{
    makefolders("data");
    makefolders("packages/hud");
    makefolders("packages/icons");
    if(!(makeitems() && makeradar() && makerpghud() && makecrosshairs() && makeicons()))
    {
        fprintf(stderr, "genhud: writing the HUD images failed\n");
        return 1;
    }
    return 0;
}
