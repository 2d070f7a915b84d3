// Draws the particle textures under packages/particles/: blood.png (2 x 2 splashes), spark.png,
// smoke.png, base.png, ball1.png .. ball3.png (soft round sprites), flare.jpg (a tracer band),
// explosion.jpg (fiery noise), lightning.jpg (a bright core band), lensflares.png (a 4 x 4 atlas:
// 0-5 flare shapes, 6-15 sparkle frames) and the decals scorch.png (black soot in a ragged round
// alpha) and bullet.png (grey 128, the overbright blend's neutral, around a dark hole and its rim). Built and run by tools/genparticles.sh from the source
// root; the outputs are committed and a rerun writes the same bytes.
#include <cmath>
#include <cstdio>
#include <string>
#include "tools/jpegwriter.h"
#include "tools/pngwriter.h"

static float noise(int x, int y, int seed)
{
    unsigned h = (unsigned)x * 374761393u + (unsigned)y * 668265263u + (unsigned)seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (h ^ (h >> 16)) / 4294967295.0f;
}

// smooth value noise over a grid of cell pixels
static float smoothnoise(float x, float y, int cell, int seed)
{
    float gx = x / cell, gy = y / cell;
    int ix = (int)floorf(gx), iy = (int)floorf(gy);
    float fx = gx - ix, fy = gy - iy;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = noise(ix, iy, seed), b = noise(ix + 1, iy, seed), c = noise(ix, iy + 1, seed), d = noise(ix + 1, iy + 1, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

static unsigned char clampbyte(float v) { return (unsigned char)(v < 0 ? 0 : (v > 255 ? 255 : lrintf(v))); }

static void set(image &img, int x, int y, float r, float g, float b, float a)
{
    unsigned char *p = img.at(x, y);
    p[0] = clampbyte(r);
    p[1] = clampbyte(g);
    p[2] = clampbyte(b);
    p[3] = clampbyte(a);
}

static bool savepng(const std::string &folder, const char *name, image &img)
{
    std::string path = folder + "/" + name;
    if(!writepng(path.c_str(), img, true))
    {
        fprintf(stderr, "could not write %s\n", path.c_str());
        return false;
    }
    return true;
}

static bool savejpg(const std::string &folder, const char *name, image &img)
{
    std::string path = folder + "/" + name;
    if(!writejpeg(path.c_str(), img))
    {
        fprintf(stderr, "could not write %s\n", path.c_str());
        return false;
    }
    return true;
}

// a round sprite: white core falling off to the rim, in colour and alpha alike
static void roundsprite(image &img, int ox, int oy, int size, float power, float core, int seed, float grain)
{
    for(int y = 0; y < size; y++)
        for(int x = 0; x < size; x++)
        {
            float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1, d = sqrtf(dx * dx + dy * dy);
            float v = d >= 1 ? 0 : powf(1 - d, power);
            if(d < core) v = 1;
            if(grain > 0) v *= 1 - grain + grain * smoothnoise((float)x, (float)y, size / 8 > 0 ? size / 8 : 1, seed);
            set(img, ox + x, oy + y, 255 * v, 255 * v, 255 * v, 255 * v);
        }
}

// an irregular splash of drops in one cell of the blood atlas
static void splash(image &img, int ox, int oy, int size, int seed)
{
    for(int y = 0; y < size; y++)
        for(int x = 0; x < size; x++)
        {
            float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
            float a = atan2f(dy, dx), d = sqrtf(dx * dx + dy * dy);
            float edge = 0.55f + 0.25f * sinf(a * (3 + seed) + seed) + 0.15f * smoothnoise(a * 8 + 20, (float)seed, 2, seed);
            float v = d < edge ? 1 : (d < edge + 0.08f ? (edge + 0.08f - d) / 0.08f : 0);
            set(img, ox + x, oy + y, 255 * v, 255 * v, 255 * v, 255 * v);
        }
}

// a band across t: bright on the middle line, dark at both edges
static void band(image &img, float width, float noisiness, int seed)
{
    for(int y = 0; y < img.h; y++)
        for(int x = 0; x < img.w; x++)
        {
            float t = fabsf((y + 0.5f) / img.h * 2 - 1);
            float v = t > width ? 0 : powf(1 - t / width, 2);
            if(noisiness > 0) v *= 1 - noisiness + noisiness * smoothnoise((float)x, (float)y, 8, seed);
            set(img, x, y, 255 * v, 240 * v + 15 * v * v, 200 * v + 55 * v * v * v, 255);
        }
}

// flare shapes of the lens flare atlas: 0 glow, 1 ring, 2 small hard disc, 3 hexagon, 4 star, 5 soft disc
static float flareshape(int shape, float dx, float dy)
{
    float d = sqrtf(dx * dx + dy * dy);
    switch(shape)
    {
        case 0: return d >= 1 ? 0 : powf(1 - d, 3);
        case 1:
        {
            float r = fabsf(d - 0.75f);
            return r > 0.15f ? 0 : 1 - r / 0.15f;
        }
        case 2: return d < 0.5f ? 1 : (d < 0.6f ? (0.6f - d) / 0.1f : 0);
        case 3:
        {
            float a = atan2f(dy, dx), sector = fmodf(a + (float)M_PI * 2, (float)M_PI / 3) - (float)M_PI / 6;
            float h = d * cosf(sector);
            return h < 0.7f ? 0.6f : (h < 0.8f ? 0.6f * (0.8f - h) / 0.1f : 0);
        }
        case 4:
        {
            float ray = expf(-fabsf(dx) * 14) + expf(-fabsf(dy) * 14);
            float v = (ray * 0.6f + (d < 1 ? powf(1 - d, 4) : 0)) * (d < 1 ? 1 - d : 0);
            return v > 1 ? 1 : v;
        }
        default: return d >= 1 ? 0 : 0.5f * (1 - d * d);
    }
}

// one sparkle frame: four thin rays turned by the frame
static float sparkle(int frame, float dx, float dy)
{
    float turn = frame * (float)M_PI / 20, c = cosf(turn), s = sinf(turn);
    float u = dx * c - dy * s, v = dx * s + dy * c, d = sqrtf(dx * dx + dy * dy);
    if(d >= 1) return 0;
    float rays = expf(-fabsf(u) * 30) + expf(-fabsf(v) * 30) + 0.5f * expf(-fabsf(u - v) * 40) + 0.5f * expf(-fabsf(u + v) * 40);
    float val = rays * (1 - d) + powf(1 - d, 6);
    return val > 1 ? 1 : val;
}

int main(int argc, char **argv)
{
    std::string folder = std::string(argc > 1 ? argv[1] : ".") + "/packages/particles";
    bool ok = true;

    image blood(128, 128);
    for(int q = 0; q < 4; q++) splash(blood, (q & 1) * 64, (q >> 1) * 64, 64, q + 1);
    ok &= savepng(folder, "blood.png", blood);

    image spark(32, 32), smoke(64, 64), base(32, 32), ball1(64, 64), ball2(64, 64), ball3(64, 64);
    roundsprite(spark, 0, 0, 32, 4, 0.05f, 0, 0);
    roundsprite(smoke, 0, 0, 64, 1.5f, 0, 3, 0.5f);
    roundsprite(base, 0, 0, 32, 2, 0.1f, 0, 0);
    roundsprite(ball1, 0, 0, 64, 1.2f, 0.1f, 5, 0.35f);
    roundsprite(ball2, 0, 0, 64, 2.5f, 0.2f, 0, 0);
    roundsprite(ball3, 0, 0, 64, 1.8f, 0.3f, 0, 0);
    ok &= savepng(folder, "spark.png", spark);
    ok &= savepng(folder, "smoke.png", smoke);
    ok &= savepng(folder, "base.png", base);
    ok &= savepng(folder, "ball1.png", ball1);
    ok &= savepng(folder, "ball2.png", ball2);
    ok &= savepng(folder, "ball3.png", ball3);

    image flare(64, 32), lightning(64, 32), explosion(128, 128);
    band(flare, 0.8f, 0, 0);
    band(lightning, 0.6f, 0.4f, 9);
    for(int y = 0; y < 128; y++)
        for(int x = 0; x < 128; x++)
        {
            float n = 0.6f * smoothnoise((float)x, (float)y, 16, 11) + 0.4f * smoothnoise((float)x, (float)y, 4, 12);
            set(explosion, x, y, 255 * (0.6f + 0.4f * n), 80 + 150 * n * n, 40 * n * n * n, 255);
        }
    ok &= savejpg(folder, "flare.jpg", flare);
    ok &= savejpg(folder, "lightning.jpg", lightning);
    ok &= savejpg(folder, "explosion.jpg", explosion);

    image lens(256, 256);
    for(int cell = 0; cell < 16; cell++)
    {
        int ox = (cell & 3) * 64, oy = (cell >> 2) * 64;
        for(int y = 0; y < 64; y++)
            for(int x = 0; x < 64; x++)
            {
                float dx = (x + 0.5f) / 32 - 1, dy = (y + 0.5f) / 32 - 1;
                float v = cell < 6 ? flareshape(cell, dx, dy) : sparkle(cell - 6, dx, dy);
                set(lens, ox + x, oy + y, 255 * v, 255 * v, 255 * v, 255 * v);
            }
    }
    ok &= savepng(folder, "lensflares.png", lens);

    image scorch(64, 64), bullet(32, 32);
    for(int y = 0; y < 64; y++)
        for(int x = 0; x < 64; x++)
        {
            float dx = (x + 0.5f) / 32 - 1, dy = (y + 0.5f) / 32 - 1, d = sqrtf(dx * dx + dy * dy);
            float edge = 0.75f + 0.25f * smoothnoise((float)x, (float)y, 8, 21), a = d < edge ? 1 - powf(d / edge, 3) : 0;
            float soot = 20 * smoothnoise((float)x, (float)y, 4, 22);
            set(scorch, x, y, soot, soot, soot, 255 * a);
        }
    for(int y = 0; y < 32; y++)
        for(int x = 0; x < 32; x++)
        {
            float dx = (x + 0.5f) / 16 - 1, dy = (y + 0.5f) / 16 - 1, d = sqrtf(dx * dx + dy * dy);
            float v = d < 0.3f ? 16 : d < 0.5f ? 16 + (d - 0.3f) / 0.2f * 90 : d < 0.8f ? 106 + (d - 0.5f) / 0.3f * 22 : 128;
            set(bullet, x, y, v, v, v, 255);
        }
    ok &= savepng(folder, "scorch.png", scorch);
    ok &= savepng(folder, "bullet.png", bullet);
    return ok ? 0 : 1;
}
