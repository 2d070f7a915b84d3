/*
 * Computes the shape, density and look of liquid surfaces from its arguments and the water
 * settings, without touching GL. The drawing code asks for a grid step per square, then for a
 * height per vertex, which it can correct near the eye. Shader names, tint and texture size are
 * separate answers to the same settings.
 */
#include "engine/fx/watergeom.h"
#include <cmath>
#include "engine/fx/watersettings.h"
#include "engine/render/camera.h"

float waveheight(const wavesquare &q, float x, float y, float z, float t, float &s, float &c)
{
    float S = float(q.size);
    // The product is 0 on all four borders and largest in the middle: a square of 32 gives about
    // 164 plus t there.
    float a = ((x - q.x0) / S) * ((y - q.y0) / S) * (x - q.x1) * (y - q.y1) * 59 / 23 + t;
    s = sinf(a);
    c = cosf(a);
    return z + waveamplitude * s - 1.1f;
}

float wavebesideeye(float h, float z, float eyez)
{
    // just beyond the view's near plane (0.54): a surface nearer the eye is cut away around it, and
    // the world under the water shows through the hole
    const float margin = 0.6f;
    // Eye at 100 and z 101: the level is 99.9, so a crest at 100.7 is lowered to 99.4.
    return eyez >= z - 1.1f ? fminf(h, eyez - margin) : fmaxf(h, eyez + margin);
}

float wavetime(int material, bool shaders, int gametime)
{
    if(material == 2) return gametime / 2000.0f;
    return gametime / (shaders ? 600.0f : 300.0f);
}

uint32_t watersubdivstep(int x, int y, int z, int size, const fvec3 &camera)
{
    float d;
    if(x <= camera.x && camera.x < x + size && y <= camera.y && camera.y < y + size) d = fabsf(z - camera.z);
    else
    {
        int h = size / 2;
        // Subtracts about half the diagonal, so large squares are judged by their near edge.
        d = camera.dist(fvec3(float(x + h), float(y + h), float(z + h))) - size * 1.42f / 2;
    }
    // the finest level is nearest the camera: a distance below 0 counts as 0
    if(d < 0) d = 0;
    // With waterlod 1 and watersubdiv 2, distance 200 gives 200 / 64 + 2 = 5, a step of 32.
    int level = int(d) / (32 << waterlod) + watersubdiv;
    if(level < 0 || level > 31) return 0xFFFFFFFFu;
    return 1u << level;
}

watershaders choosewatershaders(bool glaring, bool envmapmode, bool hasfbo, bool reflect, bool refract)
{
    bool fade = waterfade && hasfbo;
    if(glaring) return { "waterglare", nullptr };
    if(envmapmode && refract && fade) return { "waterenvfade", "underwaterfade" };
    if(envmapmode && refract) return { "waterenvrefract", "underwaterrefract" };
    if(envmapmode) return { "waterenv", "underwater" };
    if(refract && fade) return { "waterfade", "underwaterfade" };
    if(refract) return { "waterrefract", "underwaterrefract" };
    if(reflect) return { "waterreflect", "underwater" };
    return { "water", "underwater" };
}

float waterdepthtint(int depth, bool above, bool reflectorenv)
{
    float D = waterfog ? std::min(depth * 0.75f / waterfog, 0.95f) : 1;
    return std::max(D, above && reflectorenv ? 0.3f : 0.6f);
}

int watertexturesize(bool hasfbo, int width, int height)
{
    int size = 1 << reflectsize;
    if(!hasfbo)
        while(size > width || size > height) size /= 2;
    return size;
}

bool waterenvmapmode(bool hascubemap) { return waterenvmap && !waterreflect && hascubemap; }
