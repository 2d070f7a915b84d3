/*
 * Computes where shadows fall, without touching GL. The light direction comes from an angle or
 * from the map's entities, and setupshadowview combines it with a camera into a shadowview.
 * shadowmaprect then turns a caster or a chunk into a rectangle on the map square. notecaster
 * enters such rectangles into the dirty area, and boxinshadowmap compares chunks against that
 * area, so casters must be registered before receivers are asked. The direction and the caster
 * count are globals shared with the renderer.
 */
#include "engine/render/shadowmath.h"
#include <algorithm>
#include <cmath>
#include "engine/core/ident.h"
#include "engine/world/bodies.h"
#include "engine/world/entities.h"

// Equal to shadowdirofangle(0), the direction used when nothing better is known.
fvec3 shadowmaplightdir(0, 0.7071068f, 1);
int shadowmapcasters = 0;
int shadowmapangle = registerintvar("shadowmapangle", 0, 0, 360, &shadowmapangle, setshadowangle, identmapsetting);

// The horizontal part has length 0.7071068 for a dz of 1, so shadows shift about 0.71 units
// sideways per unit of height. 90 degrees gives (-0.707, 0, 1).
fvec3 shadowdirofangle(int degrees)
{
    float a = degrees * 0.017453292f;
    return fvec3(-0.7071068f * sinf(a), 0.7071068f * cosf(a), 1);
}

// Takes the difference of the two average positions, pointing from the others towards the lights,
// and scales it to the usual length. Lights averaging (100, 0) and others averaging (0, 0) give
// (0.707, 0, 1).
bool estimatedshadowdir(const float *lightxy, int lights, const float *otherxy, int others, fvec3 &dir)
{
    // Both counts are divisors below; dir is left untouched on failure.
    if(!lights || !others) return false;
    float l[2] = { 0, 0 }, m[2] = { 0, 0 };
    for(int i = 0; i < lights; i++)
    {
        l[0] += lightxy[2 * i];
        l[1] += lightxy[2 * i + 1];
    }
    for(int i = 0; i < others; i++)
    {
        m[0] += otherxy[2 * i];
        m[1] += otherxy[2 * i + 1];
    }
    float dx = l[0] / lights - m[0] / others, dy = l[1] / lights - m[1] / others, len = sqrtf(dx * dx + dy * dy);
    if(len == 0) return false;
    dir = fvec3(dx / len * 0.7071068f, dy / len * 0.7071068f, 1);
    return true;
}

// An angle of 0 sets the default direction, which stays until estimateshadowdir runs next.
void setshadowangle() { shadowmaplightdir = shadowdirofangle(shadowmapangle); }

void estimateshadowdir()
{
    // An angle set by hand wins over the guess.
    if(shadowmapangle) return;
    // a map without sun lights takes the default direction, not the one guessed for the map before it
    shadowmaplightdir = shadowdirofangle(0);
    growarray<float> lights, others;
    for(worldentity *e : entitylist())
    {
        // Lights with attrib1 0 go to one list, map models and types from 8 up to the other, and a
        // null pointer skips the rest. The lists hold x and y in turn, hence the halved counts
        // below.
        growarray<float> *to = (e->type == entlight && !e->attrib1)       ? &lights
                               : (e->type == entmapmodel || e->type >= 8) ? &others
                                                                          : nullptr;
        if(to)
        {
            to->append(e->position.x);
            to->append(e->position.y);
        }
    }
    fvec3 d;
    if(estimatedshadowdir(lights.items, lights.count / 2, others.items, others.count / 2, d)) shadowmaplightdir = d;
}

// A setting above 255 is a packed colour, and 1 to 255 is a grey, so 0x0000FF means white and not
// blue. With 0 the colour follows the map, never darker than 25 / 255: without sky light it is
// twice the ambient; otherwise each channel mixes the two, so that ambient 20 and sky 100 give 8 +
// 60 = 68.
void shadowambientcolour(int v, int ambient, const unsigned char skylight[3], float out[3])
{
    if(v > 255)
    {
        out[0] = ((v >> 16) & 255) / 255.0f;
        out[1] = ((v >> 8) & 255) / 255.0f;
        out[2] = (v & 255) / 255.0f;
    }
    else if(v > 0) out[0] = out[1] = out[2] = v / 255.0f;
    else if(!skylight[0] && !skylight[1] && !skylight[2])
    {
        int a = 2 * ambient;
        out[0] = out[1] = out[2] = (a < 25 ? 25 : a) / 255.0f;
    }
    else
        for(int k = 0; k < 3; k++) out[k] = std::max(25.0f, 0.4f * ambient + 0.6f * std::max(ambient, (int)skylight[k])) / 255.0f;
}

void setupshadowview(shadowview &v, const fvec3 &o, float yaw, float pitch, int radius, int height, int depth, int vieww,
                     int viewh)
{
    v.o = o;
    v.yaw = yaw;
    v.pitch = pitch;
    v.radius = radius;
    v.depth = depth;
    v.vieww = vieww;
    v.viewh = viewh;
    const fvec3 &d = shadowmaplightdir;
    float a = -yaw * 0.017453292f;
    // The light's horizontal offset, negated and turned by -yaw into the camera's frame, where the
    // shear is applied.
    v.lx = -d.x * cosf(a) + d.y * sinf(a);
    v.ly = -d.y * cosf(a) - d.x * sinf(a);
    fvec3 f, s, w;
    dirfromangles(yaw, pitch, 1, 0, f);
    dirfromangles(yaw, 0, 0, 1, s);
    dirfromangles(yaw, 0, 1, 0, w);
    fvec3 q(radius * f.x, radius * f.y, 0);
    float R2 = 2.0f * radius;
    // The remainder of the camera's position, in map coordinates, after division by the size of a
    // texel. Shifting by it makes the map move in whole texels as the camera moves, without which
    // shadow edges would crawl. With texels of 0.375 units, a position of 100.6 leaves 0.1 and
    // gives a snap of -0.1.
    v.sx = -fmodf(s.x * o.x + s.y * o.y + s.z * o.z - v.lx * o.z, R2 / vieww);
    v.sy = -fmodf(w.x * o.x + w.y * o.y + w.z * o.z - v.ly * o.z, R2 / viewh);
    v.origin = o + q + fvec3(-d.x * height, -d.y * height, float(height)) + s * v.sx + w * v.sy;
}

// Repeats the matrices of rendercontent for one point: turn by -yaw, shear, snap and shift ahead.
// The result is not clipped and may reach beyond -1..1.
void shadowmaprect(const shadowview &v, const fvec3 &c, float r, float h, float rect[4])
{
    fvec3 d = c - v.o;
    float a = -v.yaw * 0.017453292f, ca = cosf(a), sa = sinf(a);
    float tx = d.x * ca - d.y * sa, ty = d.x * sa + d.y * ca;
    float X = tx + v.lx * d.z + v.sx, Y = ty + v.ly * d.z + v.sy + v.radius * cosf(v.pitch * 0.017453292f);
    // The ends of the segment slide in opposite directions, and lx may have either sign, hence min
    // and max. With yaw 0, the default light, radius 96, h 10 and r 4, the half height of the
    // rectangle is (7.07 + 4) / 96 = 0.115.
    float x1 = std::min(X - v.lx * h, X + v.lx * h), x2 = std::max(X - v.lx * h, X + v.lx * h);
    float y1 = std::min(Y - v.ly * h, Y + v.ly * h), y2 = std::max(Y - v.ly * h, Y + v.ly * h);
    rect[0] = (x1 - r) / v.radius;
    rect[1] = (y1 - r) / v.radius;
    rect[2] = (x2 + r) / v.radius;
    rect[3] = (y2 + r) / v.radius;
}

bool shadowcasts(const shadowview &v, const fvec3 &c, float r)
{
    // The sphere must reach into the slab from depth below the projection centre up to the centre;
    // merely touching an end counts as outside.
    if(v.origin.z - v.depth >= c.z + r || v.origin.z <= c.z - r) return false;
    const fvec3 &d = shadowmaplightdir;
    float ox = v.origin.x - d.x * (c.z - v.origin.z), oy = v.origin.y - d.y * (c.z - v.origin.z), t = 0.7071068f * r;
    float R = float(v.radius);
    if(ox - R - t >= c.x + r || c.x - r >= ox + R + t) return false;
    if(oy - R - t >= c.y + r || c.y - r >= oy + R + t) return false;
    return true;
}

// Twice the blur radius plus two texels, turned into -1..1 units: radius 1 in a view of 512 gives
// 2 * 4 / 512 = 0.0156.
static void margins(const shadowview &v, float &mx, float &my)
{
    float m = 2.0f * v.blursize + 2;
    mx = 2 * m / v.vieww;
    my = 2 * m / v.viewh;
}

// 32 tiles span -1..1, so 0 falls in tile 16. Values outside are held to the edge tiles, which
// also puts 1 in tile 31.
static int tileof(float u) { return std::clamp((int)floorf((u + 1) * 16), 0, 31); }

bool notecaster(const shadowview &v, dirtyarea &d, const fvec3 &c, float r, float h)
{
    if(v.origin.z - v.depth >= c.z + h || v.origin.z <= c.z - h) return false;
    float b[4];
    shadowmaprect(v, c, r, h, b);
    if(b[0] >= 1 || b[1] >= 1 || b[2] <= -1 || b[3] <= -1) return false;
    // The caster is clipped to the map before the box grows. A reset box is inverted, so the first
    // caster sets all four sides.
    d.box[0] = std::min(d.box[0], std::max(b[0], -1.0f));
    d.box[1] = std::min(d.box[1], std::max(b[1], -1.0f));
    d.box[2] = std::max(d.box[2], std::min(b[2], 1.0f));
    d.box[3] = std::max(d.box[3], std::min(b[3], 1.0f));
    float mx, my;
    margins(v, mx, my);
    // The tiles include the blur margin but the box does not; whoever reads the box adds a margin.
    int x0 = tileof(b[0] - mx), x1 = tileof(b[2] + mx), y0 = tileof(b[1] - my), y1 = tileof(b[3] + my);
    // Sets bits x0 to x1: 3 to 5 gives 63 & ~7 = 56. Column 31 is handled apart because shifting a
    // 32-bit value by 32 is undefined.
    uint32_t bits = (x1 == 31 ? ~0u : ((1u << (x1 + 1)) - 1)) & ~((1u << x0) - 1);
    for(int y = y0; y <= y1; y++) d.tiles[y] |= bits;
    shadowmapcasters++;
    return true;
}

bool boxinshadowmap(const shadowview &v, const dirtyarea &d, const int mn[3], const int mx[3], bool tiles)
{
    if(!shadowmapcasters) return false;
    if(v.origin.z - v.depth >= mx[2] || v.origin.z <= mn[2]) return false;
    // The radius of a circle around a square with the longer side, 45.25 for 64, so the result
    // holds for whichever way the camera is turned.
    float r = 0.7071068f * std::max(mx[0] - mn[0], mx[1] - mn[1]), h = (mx[2] - mn[2]) / 2.0f;
    // Bounds that are inverted in height, or in both horizontal directions, receive nothing.
    if(r < 0 || h < 0) return false;
    fvec3 c((mn[0] + mx[0]) / 2.0f, (mn[1] + mx[1]) / 2.0f, (mn[2] + mx[2]) / 2.0f);
    float b[4], ex, ey;
    shadowmaprect(v, c, r, h, b);
    margins(v, ex, ey);
    if(d.box[0] > b[2] + ex || d.box[1] > b[3] + ey || b[0] - ex > d.box[2] || b[1] - ey > d.box[3]) return false;
    if(!tiles) return true;
    // No margin here, since notecaster has already widened the tiles.
    int x0 = tileof(b[0]), x1 = tileof(b[2]), y0 = tileof(b[1]), y1 = tileof(b[3]);
    uint32_t bits = (x1 == 31 ? ~0u : ((1u << (x1 + 1)) - 1)) & ~((1u << x0) - 1);
    for(int y = y0; y <= y1; y++)
        if(d.tiles[y] & bits) return true;
    return false;
}
