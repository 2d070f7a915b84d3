// Draws the world textures under packages/textures/: the sky, the default geometry, brick and panel
// walls, the ceiling, and the floor tiles with their normal (n), specular (s), depth (z) and glow (g)
// layers, all 128 by 128. Built and run by tools/gentextures.sh from the source root; the outputs are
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
    return ok ? 0 : 1;
}
