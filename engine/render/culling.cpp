#include "engine/render/culling.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include "engine/core/ident.h"
#include "engine/render/camera.h"
#include "engine/world/bodies.h"

viewfrustum frustum;
fvec3 frustumeye;
float frustumyaw = 0, frustumpitch = 0;
static frustumplane savedplanes[5];

static const float degtorad = 0.017453292f, quarterturn = 1.570796325f;

int oqfrags = registerintvar("oqfrags", 0, 8, 64, &oqfrags, nullptr, 0);
int oqreflect = registerintvar("oqreflect", 0, 4, 64, &oqreflect, nullptr, 0);

// the normal for a heading a and an elevation e
static fvec3 planenormal(float a, float e) { return fvec3(sinf(a) * cosf(e), -cosf(a) * cosf(e), sinf(e)); }

void planeextents()
{
    for(int i = 0; i < 5; i++)
    {
        frustum.negextent[i] = frustum.posextent[i] = 0;
        for(int k = 0; k < 3; k++)
        {
            float c = frustum.planes[i].n[k];
            if(c > 0) frustum.posextent[i] += c;
            else frustum.negextent[i] += c;
        }
    }
}

void setviewfrustum(float yaw, float pitch, const fvec3 &eye, float minyaw, float maxyaw, float minpitch, float maxpitch)
{
    float y = yaw * degtorad, x = pitch * degtorad, h = frustum.halfyaw, v = frustum.halfpitch;
    fvec3 n[5] =
    {
        planenormal(y + quarterturn - std::min(-minyaw, h), x),
        planenormal(y - quarterturn + std::min(maxyaw, h), x),
        planenormal(y, x + quarterturn - std::min(-minpitch, v)),
        planenormal(y, x - quarterturn + std::min(maxpitch, v)),
        planenormal(y, x)
    };
    for(int i = 0; i < 5; i++) { frustum.planes[i].n = n[i]; frustum.planes[i].d = -n[i].dot(eye); }
    frustum.fogdistance = (float)fog;
    planeextents();
}

int spherevisibility(float r, const fvec3 &c)
{
    bool crossing = false;
    float t = 0;
    for(int i = 0; i < 5; i++)
    {
        t = frustum.planes[i].n.dot(c) + frustum.planes[i].d;
        if(t < -r) return culloutside;
        if(t < r) crossing = true;
    }
    t -= frustum.fogdistance;
    if(t > r) return cullfogged;
    if(t > -r) crossing = true;
    return crossing ? cullcrossing : cullinside;
}

int cellvisibility(const int o[3], int s)
{
    fvec3 p((float)o[0], (float)o[1], (float)o[2]);
    bool crossing = false;
    float t = 0;
    for(int i = 0; i < 5; i++)
    {
        t = frustum.planes[i].n.dot(p) + frustum.planes[i].d;
        if(t < -s * frustum.posextent[i]) return culloutside;
        if(t < -s * frustum.negextent[i]) crossing = true;
    }
    t -= frustum.fogdistance;
    if(t > -s * frustum.negextent[4]) return cullfogged;
    if(t > -s * frustum.posextent[4]) crossing = true;
    return crossing ? cullcrossing : cullinside;
}

int distancebucket(float distance, int span)
{
    int b = (int)(distance * 64.0f / span);
    return b < 0 ? 0 : (b > 63 ? 63 : b);
}

void mirrorfrustumplanes(float z, float minyaw, float maxyaw, float minpitch, float maxpitch)
{
    for(int i = 0; i < 5; i++) savedplanes[i] = frustum.planes[i];
    if(z < 0) { setviewfrustum(frustumyaw, frustumpitch, frustumeye, minyaw, maxyaw, minpitch, maxpitch); return; }
    fvec3 eye = frustumeye;
    eye.z = z - (frustumeye.z - z);
    setviewfrustum(frustumyaw, -frustumpitch, eye, minyaw, maxyaw, -maxpitch, -minpitch);
}

void restorefrustumplanes()
{
    for(int i = 0; i < 5; i++) frustum.planes[i] = savedplanes[i];
    planeextents();
}

// ---- occlusion queries ----

querypool queries;

static uint32_t noquerycreate() { return 0; }
static void noquerydestroy(uint32_t) {}
static bool noqueryavailable(uint32_t) { return true; }
static int noqueryresult(uint32_t) { return INT32_MAX; }
queryhooks queryhook = { noquerycreate, noquerydestroy, noqueryavailable, noqueryresult };

queryslot *acquirequery(const void *owner)
{
    queryset &set = queries.sets[queries.current];
    if(set.used >= set.created)
    {
        if(set.created >= querysetsize) return nullptr;
        set.slots[set.created++].glquery = queryhook.create();
    }
    queryslot *q = &set.slots[set.used++];
    q->owner = owner;
    q->samples = -1;
    return q;
}

bool queryoccluded(queryslot *q, bool nowait)
{
    if(q->samples < 0)
    {
        if(nowait && !queryhook.available(q->glquery)) return false;
        q->samples = queryhook.result(q->glquery);
    }
    int threshold = reflecting || reflectside ? oqreflect : oqfrags;
    return (unsigned)q->samples < (unsigned)threshold;
}

int querycount() { return queries.sets[queries.current].used; }

void flipqueryset()
{
    queries.current = 1 - queries.current;
    queryset &set = queries.sets[queries.current];
    for(int i = 0; i < set.used; i++) set.slots[i].owner = nullptr;
    set.used = 0;
}

void forgetqueryowners()
{
    for(queryset &set : queries.sets) for(int i = 0; i < set.created; i++) set.slots[i].owner = nullptr;
}

void deleteallqueries()
{
    for(queryset &set : queries.sets)
    {
        for(int i = 0; i < set.created; i++) { queryhook.destroy(set.slots[i].glquery); set.slots[i].owner = nullptr; }
        set.created = set.used = 0;
    }
}

void setmainviewfrustum(float fovx, float fovy)
{
    frustum.halfyaw = fovx * 0.5f * degtorad;
    frustum.halfpitch = fovy * 0.5f * degtorad;
    physbody *v = viewbody();
    if(v) { frustumeye = v->pos; frustumyaw = v->yaw; frustumpitch = v->pitch; }
    const float pi = 3.14159265f;
    setviewfrustum(frustumyaw, frustumpitch, frustumeye, -pi, pi, -pi, pi);
}
