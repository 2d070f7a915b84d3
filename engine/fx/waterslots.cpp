#include "engine/fx/waterslots.h"
#include "engine/fx/materials.h"
#include "engine/fx/watergeom.h"
#include "engine/fx/watersettings.h"
#include "engine/world/octree.h"
#include <cmath>

reflectionslot reflectionslots[reflectionslotcount], waterfallslot;
int claimedslots = 0, gatherstamp = 0;

static unsigned notexture(bool) { return 0; }
static bool watertargets() { return true; }
static constexpr waterslothooks waterslothookdefaults = { notexture, watertargets };
waterslothooks waterslothook = waterslothookdefaults;
static int waterslothookwired =
    wiretable("waterslothook", &waterslothook, &waterslothookdefaults, sizeof(waterslothook), waterslothookwiring,
              { WIRINGSLOT(waterslothooks, alloctexture), WIRINGSLOT(waterslothooks, targets) });
void resetwaterslothooks() { waterslothook = { notexture, watertargets }; }

void assignreflectionslot(materialquad *q, int now)
{
    int h = q->o[2];
    reflectionslot *match = nullptr, *free = nullptr, *oldest = nullptr;
    for(reflectionslot &s : reflectionslots)
    {
        if(s.height == h)
        {
            match = &s;
            break;
        }
        if(s.height < 0)
        {
            if(!free) free = &s;
        }
        else if(!oldest || s.lastused < oldest->lastused) oldest = &s;
    }
    reflectionslot *s = match;
    if(match)
    {
        if(match->lastused == now)
        {
            match->surfaces.append(q);
            if(q->depth > match->depth) match->depth = q->depth;
            return;
        }
    }
    else if(free) s = free;
    else if(oldest && oldest->lastused != now) s = oldest;
    // every slot is busy this frame: the surface gets no reflection
    if(!s) return;
    s->height = h;
    s->lastused = now;
    claimedslots++;
    s->surfaces.clear();
    s->surfaces.append(q);
    s->depth = q->depth;
    if(waterslothook.targets())
    {
        if(waterreflect && !s->reflecttex) s->reflecttex = waterslothook.alloctexture(false);
        if(waterrefract && !s->refracttex) s->refracttex = waterslothook.alloctexture(true);
    }
}

void addwaterfallsurface(materialquad *q, int now)
{
    reflectionslot &s = waterfallslot;
    if(s.lastused != now)
    {
        s.lastused = now;
        s.surfaces.clear();
        s.height = waterfallheight;
    }
    s.surfaces.append(q);
    if(!s.refracttex) s.refracttex = waterslothook.alloctexture(false);
}

reflectionslot *findreflectionslot(int height)
{
    for(reflectionslot &s : reflectionslots)
        if(s.height == height) return &s;
    return nullptr;
}

static void freeslot(reflectionslot &r)
{
    r.reflecttex = r.refracttex = 0;
    r.height = -1;
    r.lastrendered = 0;
    r.query = nullptr;
}

void clearreflectionslots()
{
    for(reflectionslot &s : reflectionslots) freeslot(s);
    freeslot(waterfallslot);
}

bool reflectionscissor(const reflectionslot &s, int size, const float mvp[16], const float proj[16], bool fbo, int winw, int winh,
                       float reach, int rect[4], float angles[4])
{
    if(s.surfaces.empty()) return false;
    // the box of what the drawn water looks the texture up at: a top is drawn 1.1 below its stored
    // height, with waves up to waveamplitude above and below that, and the fixed-function path looks
    // a wave up half a unit aside; other faces are drawn where they are stored
    float lo[3] = { 1e30f, 1e30f, 1e30f }, hi[3] = { -1e30f, -1e30f, -1e30f };
    for(const materialquad *q : s.surfaces)
    {
        int d = q->orient >> 1, u = axiscol[d], v = axisrow[d];
        float a[3] = { float(q->o[0]), float(q->o[1]), float(q->o[2]) }, b[3] = { a[0], a[1], a[2] };
        b[u] += q->usize;
        b[v] += q->vsize;
        if(q->orient == 5)
        {
            float wave = vertwater ? waveamplitude : 0, aside = vertwater ? 0.5f : 0;
            a[d] -= 1.1f + wave;
            b[d] += wave - 1.1f;
            a[u] -= aside;
            a[v] -= aside;
            b[u] += aside;
            b[v] += aside;
        }
        for(int k = 0; k < 3; k++)
        {
            lo[k] = fminf(lo[k], a[k]);
            hi[k] = fmaxf(hi[k], b[k]);
        }
    }
    float clip[8][4];
    for(int i = 0; i < 8; i++)
    {
        float p[3] = { i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2] };
        for(int r = 0; r < 4; r++) clip[i][r] = mvp[r] * p[0] + mvp[4 + r] * p[1] + mvp[8 + r] * p[2] + mvp[12 + r];
    }
    float sx0 = 1, sy0 = 1, sx1 = -1, sy1 = -1;
    auto extend = [&](float x, float y, float w)
    {
        sx0 = fminf(sx0, x / w);
        sx1 = fmaxf(sx1, x / w);
        sy0 = fminf(sy0, y / w);
        sy1 = fmaxf(sy1, y / w);
    };
    // a corner's distance in front of the near plane (clip z = -w), in clip units: water between the
    // near plane and clip z = 0 (up to about twice the near distance) is what an eye just over the
    // surface looks down on, so the area is cut at the near plane itself
    auto infront = [](const float *c) { return c[2] + c[3]; };
    for(const auto &c : clip)
        if(infront(c) >= 0) extend(c[0], c[1], c[3]);
    if(sx0 >= sx1 || sy0 >= sy1) return false;
    // edges from a corner behind the near plane to one in front: where they cross it
    for(int i = 0; i < 8; i++)
    {
        if(infront(clip[i]) >= 0) continue;
        for(int bit = 1; bit < 8; bit <<= 1)
        {
            const float *a = clip[i], *b = clip[i ^ bit];
            if(infront(b) <= 0) continue;
            float t = infront(a) / (infront(a) - infront(b));
            extend(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[3] + (b[3] - a[3]) * t);
        }
    }
    // the lookups' own stray (a share of the texture, twice that in the view's -1..1)
    sx0 -= 2 * reach;
    sy0 -= 2 * reach;
    sx1 += 2 * reach;
    sy1 += 2 * reach;
    if(sx0 <= -1) sx0 = -1;
    if(sy0 <= -1) sy0 = -1;
    if(sx1 >= 1) sx1 = 1;
    if(sy1 >= 1) sy1 = 1;
    if(!(sx0 > -1 || sy0 > -1 || sx1 < 1 || sy1 < 1)) return false;
    float ox = fbo ? 0 : float(winw - size), oy = fbo ? 0 : float(winh - size);
    int x = int(floorf(size * (sx0 + 1) / 2 + ox)), y = int(floorf(size * (sy0 + 1) / 2 + oy));
    int right = int(ceilf(size * (sx1 + 1) / 2 + ox)), top = int(ceilf(size * (sy1 + 1) / 2 + oy));
    rect[0] = x;
    rect[1] = y;
    rect[2] = right - x > 0 ? right - x : 0;
    rect[3] = top - y > 0 ? top - y : 0;
    if(reflectvfc)
    {
        angles[0] = atan2f(sx0, proj[0]);
        angles[1] = atan2f(sx1, proj[0]);
        angles[2] = atan2f(sy0, proj[5]);
        angles[3] = atan2f(sy1, proj[5]);
    }
    return true;
}
