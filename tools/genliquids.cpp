// Draws the liquid and grass textures under packages/textures/: lava (its top and its fall), the
// waterfall, the water's normal map and its dudv (distortion) map, all 128 by 128, and the grass
// blades (384 by 64, RGBA: blades on a transparent ground). Built and run by tools/genliquids.sh from
// the source root; the outputs are committed and a rerun writes the same bytes.
#include <cmath>
#include <cstdio>
#include <string>
#include "tools/pngwriter.h"

static const int size = 128;

static float noise(int x, int y, int seed)
{
    unsigned h = (unsigned)x * 374761393u + (unsigned)y * 668265263u + (unsigned)seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (h ^ (h >> 16)) / 4294967295.0f;
}

// smooth tiling noise: a few octaves of bilinear value noise on a lattice that wraps at the edge
static float smooth(float x, float y, int cells, int seed)
{
    float fx = x * cells / size, fy = y * cells / size;
    int x0 = (int)floorf(fx), y0 = (int)floorf(fy);
    float tx = fx - x0, ty = fy - y0;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto at = [&](int i, int j) { return noise(((i % cells) + cells) % cells, ((j % cells) + cells) % cells, seed); };
    float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * tx;
    float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * tx;
    return a + (b - a) * ty;
}
static float turbulence(float x, float y, int seed)
{
    return 0.5f * smooth(x, y, 4, seed) + 0.3f * smooth(x, y, 8, seed + 1) + 0.2f * smooth(x, y, 16, seed + 2);
}

static unsigned char clampbyte(float v) { return (unsigned char)(v < 0 ? 0 : (v > 255 ? 255 : lrintf(v))); }

static void set(image &img, int x, int y, float r, float g, float b, float a = 255)
{
    unsigned char *p = img.at(x, y);
    p[0] = clampbyte(r);
    p[1] = clampbyte(g);
    p[2] = clampbyte(b);
    p[3] = clampbyte(a);
}

static bool save(const std::string &folder, const char *name, image &img, bool alpha)
{
    std::string path = folder + "/" + name;
    if(!writepng(path.c_str(), img, alpha))
    {
        fprintf(stderr, "could not write %s\n", path.c_str());
        return false;
    }
    return true;
}

int main(int argc, char **argv)
{
    std::string folder = std::string(argc > 1 ? argv[1] : ".") + "/packages/textures";
    image lava(size, size), lavafall(size, size), fall(size, size), waternormal(size, size), waterdudv(size, size);
    for(int y = 0; y < size; y++)
        for(int x = 0; x < size; x++)
        {
            // lava: dark crust cracked by glowing veins
            float t = turbulence(x, y, 11), vein = 1 - fabsf(t - 0.5f) * 6;
            vein = vein < 0 ? 0 : vein;
            set(lava, x, y, 120 + 135 * vein, 30 + 120 * vein * vein, 10 + 30 * vein * vein * vein);
            // the fall: the same colours stretched downwards
            float s = turbulence(x, y / 4.0f, 13), streak = 1 - fabsf(s - 0.5f) * 4;
            streak = streak < 0 ? 0 : streak;
            set(lavafall, x, y, 150 + 105 * streak, 50 + 110 * streak, 10 + 20 * streak);
            // the waterfall: pale streaks of foam
            float w = turbulence(x, y / 6.0f, 17);
            set(fall, x, y, 70 + 120 * w, 90 + 120 * w, 100 + 120 * w);
            // the water's normals from a height field, and its distortion directions
            float h = turbulence(x, y, 19), hx = turbulence(x + 1, y, 19) - h, hy = turbulence(x, y + 1, 19) - h;
            float nx = -hx * 8, ny = -hy * 8, len = sqrtf(nx * nx + ny * ny + 1);
            set(waternormal, x, y, 127.5f + 127.5f * nx / len, 127.5f + 127.5f * ny / len, 127.5f + 127.5f / len);
            set(waterdudv, x, y, 255 * turbulence(x, y, 23), 255 * turbulence(x, y, 29), 0);
        }
    // grass: 48 blades over 384 columns, tapering to their tips, darker at the root
    const int gw = 384, gh = 64;
    image grass(gw, gh);
    for(int y = 0; y < gh; y++)
        for(int x = 0; x < gw; x++) set(grass, x, y, 40, 90, 20, 0);
    for(int b = 0; b < 48; b++)
    {
        float base = b * 8 + 4 * noise(b, 0, 31), lean = (noise(b, 1, 31) - 0.5f) * 10,
              height = gh * (0.6f + 0.4f * noise(b, 2, 31));
        float width = 2.5f + 2 * noise(b, 3, 31), green = 0.8f + 0.4f * noise(b, 4, 31);
        for(int y = 0; y < gh; y++)
        {
            float up = (gh - 1 - y) / height; // 0 at the root (bottom row), 1 at the tip
            if(up > 1) continue;
            float centre = base + lean * up * up, half = width * (1 - up) + 0.3f;
            for(int x = (int)floorf(centre - half); x <= (int)ceilf(centre + half); x++)
            {
                int cx = ((x % gw) + gw) % gw;
                float cover = half - fabsf(x + 0.5f - centre) + 0.5f;
                if(cover <= 0) continue;
                cover = cover > 1 ? 1 : cover;
                float shade = 0.55f + 0.45f * up;
                unsigned char *p = grass.at(cx, y);
                if(p[3] >= cover * 255) continue;
                set(grass, cx, y, 60 * shade * green, 150 * shade * green, 40 * shade, 255 * cover);
            }
        }
    }
    bool ok = save(folder, "lava.png", lava, false) && save(folder, "lavafall.png", lavafall, false) &&
              save(folder, "waterfall.png", fall, false) && save(folder, "water_n.png", waternormal, false) &&
              save(folder, "water_dudv.png", waterdudv, false) && save(folder, "grass.png", grass, true);
    return ok ? 0 : 1;
}
