// Draws the world textures under packages/textures/: the sky, the default geometry, brick and panel
// walls, the ceiling, and the floor tiles with their normal (n), specular (s), depth (z) and glow (g)
// layers; and the playable maps' room textures: flagstones with normal and specular layers, oak
// planks, plaster and stone-block walls, a bolted metal skirting trim and ceiling tiles; all 128 by
// 128. Built and run by tools/gentextures.sh from the source root; the outputs are
// committed and a rerun writes the same bytes.
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <string>
#include "tools/pngwriter.h"

static const int size = 128;

// a repeatable hash noise in 0..1 from integer coordinates and a seed
static float noise(int x, int y, int seed)
{
    unsigned h = (unsigned)x * 374761393u + (unsigned)y * 668265263u + (unsigned)seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (h ^ (h >> 16)) / 4294967295.0f;
}

static unsigned char clampbyte(float v) { return (unsigned char)(v < 0 ? 0 : (v > 255 ? 255 : lrintf(v))); }

static void set(image &img, int x, int y, float r, float g, float b)
{
    unsigned char *p = img.at(x, y);
    p[0] = clampbyte(r);
    p[1] = clampbyte(g);
    p[2] = clampbyte(b);
    p[3] = 255;
}

static bool save(const std::string &folder, const char *name, image &img)
{
    std::string path = folder + "/" + name;
    if(!writepng(path.c_str(), img, false))
    {
        fprintf(stderr, "could not write %s\n", path.c_str());
        return false;
    }
    return true;
}

// the floor's height: raised square tiles of 32 with bevelled edges and a grout of 2
static float floorheight(int x, int y)
{
    int tx = x % 32, ty = y % 32;
    int edge = std::min(std::min(tx, 31 - tx), std::min(ty, 31 - ty));
    if(edge < 2) return 0;
    return edge < 5 ? (edge - 2) / 3.0f : 1;
}

// the flagstones' height: irregular stones in staggered rows of 32 with rounded edges and joints of 3
static float stoneheight(int x, int y)
{
    int row = y / 32, shift = (row % 2) * 19, sx = (x + shift) % 128, col = sx / 43;
    int w = col == 2 ? 42 : 43, tx = sx - col * 43, ty = y % 32;
    int edge = std::min(std::min(tx, w - 1 - tx), std::min(ty, 31 - ty));
    if(edge < 2) return 0;
    float bump = 0.15f * noise(x / 8, y / 8, 11 + col + row * 3);
    return std::min(1.0f, (edge - 1) / 4.0f) * (0.85f + bump);
}

// the slope normal of a height field (tangent space, y up the image), biased to 0..255
template <class F> static void normalfrom(image &out, int x, int y, F height, float strength)
{
    float dx = height((x + 1) % size, y) - height((x + size - 1) % size, y);
    float dy = height(x, (y + 1) % size) - height(x, (y + size - 1) % size);
    float nx = -dx * strength, ny = dy * strength, nz = 1, len = sqrtf(nx * nx + ny * ny + nz * nz);
    set(out, x, y, 128 + 127 * nx / len, 128 + 127 * ny / len, 128 + 127 * nz / len);
}

// the room textures of the playable maps
static bool roomtextures(const std::string &folder)
{
    image stone(size, size), stonen(size, size), stones(size, size), planks(size, size), plaster(size, size);
    image blocks(size, size), trim(size, size), tiles(size, size);
    for(int y = 0; y < size; y++)
        for(int x = 0; x < size; x++)
        {
            float n = noise(x, y, 21), n4 = noise(x / 4, y / 4, 22);
            // flagstones: warm grey stones, each its own shade, dark joints
            float h = stoneheight(x, y);
            int row = y / 32, col = ((x + (row % 2) * 19) % 128) / 43;
            float tone = 0.8f + 0.35f * noise(col, row, 23);
            if(h <= 0) set(stone, x, y, 62, 58, 52);
            else
                set(stone, x, y, (132 + 18 * n4 + 10 * n) * tone, (124 + 15 * n4 + 10 * n) * tone,
                    (108 + 12 * n4 + 8 * n) * tone);
            normalfrom(stonen, x, y, stoneheight, 3);
            float shine = h > 0 ? 70 + 60 * n4 : 8;
            set(stones, x, y, shine, shine, shine);
            // planks of 16 across, butt joints at staggered lengths, a grain along x
            int plank = y / 16, joint = (x + plank * 37) % 64;
            float grain = 0.85f + 0.15f * sinf((x + 3 * noise(plank, x / 16, 24) * 16) * 0.35f + plank * 1.7f) + 0.08f * n;
            float ptone = 0.85f + 0.3f * noise(plank, (x + plank * 37) / 64, 25);
            if(y % 16 == 0 || joint == 0) set(planks, x, y, 58, 36, 20);
            else set(planks, x, y, 150 * grain * ptone, 98 * grain * ptone, 56 * grain * ptone);
            // plaster: a pale warm wash with soft blotches
            float blotch = 0.9f + 0.1f * noise(x / 16, y / 16, 26) + 0.05f * n4;
            set(plaster, x, y, (222 + 8 * n) * blotch, (208 + 8 * n) * blotch, (180 + 6 * n) * blotch);
            // stone blocks: courses of 32, blocks of 64 shifted every course, bluish grey
            int course = y / 32, bx = (x + (course % 2) * 32) % 64, by = y % 32;
            bool seam = bx < 2 || by < 2;
            float btone = 0.8f + 0.3f * noise((x + (course % 2) * 32) / 64, course, 27);
            if(seam) set(blocks, x, y, 70, 72, 78);
            else
                set(blocks, x, y, (112 + 20 * n4 + 8 * n) * btone, (118 + 20 * n4 + 8 * n) * btone,
                    (128 + 20 * n4 + 8 * n) * btone);
            // the skirting trim: brushed dark bronze with a bright band at the top and bolts every 32
            int bolt = ((x % 32) - 16) * ((x % 32) - 16) + ((y % 128) - 64) * ((y % 128) - 64);
            float brushed = 95 + 25 * noise(x, y / 8, 28);
            if(y % 64 < 6) set(trim, x, y, 200, 170, 90);
            else if(y % 64 > 58) set(trim, x, y, 40, 32, 20);
            else if(bolt < 12 || (((x % 32) - 16) * ((x % 32) - 16) + ((y % 64) - 32) * ((y % 64) - 32)) < 12)
                set(trim, x, y, 210, 190, 120);
            else set(trim, x, y, brushed * 1.05f, brushed * 0.85f, brushed * 0.55f);
            // ceiling tiles: squares of 32 with a groove and a fine pore pattern
            bool groove = x % 32 < 2 || y % 32 < 2;
            float pore = noise(x, y, 29) > 0.93f ? -40 : 0;
            if(groove) set(tiles, x, y, 120, 124, 130);
            else set(tiles, x, y, 200 + pore + 8 * n4, 202 + pore + 8 * n4, 206 + pore + 8 * n4);
        }
    bool ok = true;
    ok &= save(folder, "stone.png", stone);
    ok &= save(folder, "stone_n.png", stonen);
    ok &= save(folder, "stone_s.png", stones);
    ok &= save(folder, "planks.png", planks);
    ok &= save(folder, "plaster.png", plaster);
    ok &= save(folder, "blocks.png", blocks);
    ok &= save(folder, "trim.png", trim);
    ok &= save(folder, "tiles.png", tiles);
    return ok;
}

int main(int argc, char **argv)
{
    std::string folder = std::string(argc > 1 ? argv[1] : ".") + "/packages/textures";
    bool ok = true;
    image sky(size, size), def(size, size), brick(size, size), panel(size, size), ceiling(size, size);
    image floor(size, size), floorn(size, size), floors(size, size), floorz(size, size), floorg(size, size);
    for(int y = 0; y < size; y++)
        for(int x = 0; x < size; x++)
        {
            float t = y / (float)(size - 1), n = noise(x, y, 1);
            set(sky, x, y, 90 + 60 * t + 8 * n, 130 + 50 * t + 8 * n, 200 + 40 * t);
            bool check = ((x / 16) + (y / 16)) % 2 == 0, line = x % 64 == 0 || y % 64 == 0;
            float d = line ? 60 : (check ? 150 : 120);
            set(def, x, y, d, d, d + 10);
            // brick courses of 16 with every other course shifted by half a brick of 32
            int row = y / 16, bx = (x + (row % 2) * 16) % 32, by = y % 16;
            bool mortar = bx < 2 || by < 2;
            float shade = 0.85f + 0.3f * noise((x + (row % 2) * 16) / 32, row, 2);
            if(mortar) set(brick, x, y, 150, 145, 135);
            else set(brick, x, y, (140 + 25 * n) * shade, (70 + 15 * n) * shade, (50 + 10 * n) * shade);
            int px = x % 64, py = y % 64;
            bool seam = px < 1 || py < 1, rivet = (px - 6) * (px - 6) + (py - 6) * (py - 6) < 5;
            float metal = 110 + 20 * sinf(y * 0.3f) * 0.3f + 15 * n;
            if(seam) set(panel, x, y, 50, 55, 60);
            else if(rivet) set(panel, x, y, 170, 175, 180);
            else set(panel, x, y, metal, metal + 5, metal + 12);
            float c = 170 + 30 * noise(x / 4, y / 4, 3) + 10 * n;
            set(ceiling, x, y, c, c, c - 8);
            float h = floorheight(x, y), tint = noise(x / 32, y / 32, 4);
            if(h <= 0) set(floor, x, y, 40, 40, 45);
            else
                set(floor, x, y, (110 + 40 * tint) * (0.8f + 0.2f * h) + 10 * n, (100 + 30 * tint) * (0.8f + 0.2f * h) + 10 * n,
                    90 * (0.8f + 0.2f * h) + 10 * n);
            // the normal from the height's slopes (tangent space, y up the image), biased to 0..255
            float dx = floorheight((x + 1) % size, y) - floorheight((x + size - 1) % size, y);
            float dy = floorheight(x, (y + 1) % size) - floorheight(x, (y + size - 1) % size);
            float nx = -dx * 2, ny = dy * 2, nz = 1, len = sqrtf(nx * nx + ny * ny + nz * nz);
            set(floorn, x, y, 128 + 127 * nx / len, 128 + 127 * ny / len, 128 + 127 * nz / len);
            float specular = h > 0 ? 120 + 100 * tint : 10;
            set(floors, x, y, specular, specular, specular);
            float depth = 255 * (1 - h);
            set(floorz, x, y, depth, depth, depth);
            // the grout glows a faint cyan
            if(h <= 0) set(floorg, x, y, 0, 150, 170);
            else set(floorg, x, y, 0, 0, 0);
        }
    ok &= save(folder, "sky.png", sky);
    ok &= save(folder, "default.png", def);
    ok &= save(folder, "brick.png", brick);
    ok &= save(folder, "panel.png", panel);
    ok &= save(folder, "ceiling.png", ceiling);
    ok &= save(folder, "floor.png", floor);
    ok &= save(folder, "floor_n.png", floorn);
    ok &= save(folder, "floor_s.png", floors);
    ok &= save(folder, "floor_z.png", floorz);
    ok &= save(folder, "floor_g.png", floorg);
    ok &= roomtextures(folder);
    return ok ? 0 : 1;
}
