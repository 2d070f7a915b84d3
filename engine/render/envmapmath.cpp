/*
 * Chooses the environment map that a point or cell face reflects and works out map sizes, without
 * calling GL. An id is a list index plus 3, and envmaptexbyid takes the 3 off again, so ids stored
 * with geometry hold only while envmapentries keeps its order. An id past the end gives no
 * texture.
 */
#include "engine/render/envmapmath.h"
#include <algorithm>
#include "engine/core/ident.h"
#include "engine/render/geomhooks.h"

// GL_TEXTURE_CUBE_MAP_NEGATIVE_X_ARB and the others, by value: this file includes no GL header
const cubemapface cubemapfaces[6] = {
    { 0x8516, "lf", true, true, true },   { 0x8515, "rt", false, false, true }, { 0x8518, "ft", true, false, false },
    { 0x8517, "bk", false, true, false }, { 0x851A, "dn", false, false, true }, { 0x8519, "up", false, false, true },
};

growarray<envmapentry> envmapentries;
texrecord *skyboxfaces[6] = {};
unsigned skycubetexture = 0;

// the material surfaces take their look from the environment maps: a new size prepares their quads again
static void envmapsizechanged() { geomhook.prepmaterialquads(0, 0); }
int envmapsize = registerintvar("envmapsize", 4, 7, 9, &envmapsize, envmapsizechanged, identpersist);
int envmapradius = registerintvar("envmapradius", 0, 128, 10000, &envmapradius, nullptr, 0);
int aaenvmap = registerintvar("aaenvmap", 0, 2, 4, &aaenvmap, nullptr, 0);

envmapentry makeenvmapentry(int attrib1, int attrib2, const fvec3 &o)
{
    envmapentry e;
    // A zero attribute copies envmapradius now, so later changes of the setting do not reach this
    // entry. A zero size stays 0 and is resolved when baking.
    e.radius = attrib1 ? std::clamp(attrib1, 0, 10000) : envmapradius;
    e.size = attrib2 ? std::clamp(attrib2, 4, 9) : 0;
    e.o = o;
    e.tex = 0;
    return e;
}

uint16_t nearestenvmapid(const fvec3 &p)
{
    float best = 1e16f;
    int found = -1;
    for(int i = 0; i < envmapentries.count; i++)
    {
        const envmapentry &e = envmapentries[i];
        fvec3 d = e.o - p;
        float dist = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
        // Both tests are strict: a point exactly at the radius is not covered.
        if(e.radius > dist && dist < best)
        {
            best = dist;
            found = i;
        }
    }
    return found < 0 ? 2 : uint16_t(3 + found);
}

uint16_t faceenvmapid(int o, int x, int y, int z, int size)
{
    float p[3] = { float(x), float(y), float(z) };
    int a = o / 2;
    // With o = 3, corner (0, 0, 0) and size 16 the axis is 1 and the result is (8, 16, 8).
    if(o & 1) p[a] += size;
    p[(a + 1) % 3] += size / 2;
    p[(a + 2) % 3] += size / 2;
    return nearestenvmapid(fvec3(p[0], p[1], p[2]));
}

unsigned envmaptexbyid(int id)
{
    if(id <= 0) return 0;
    if(id <= 2) return skycubetexture;
    int i = id - 3;
    if(i >= envmapentries.count) return 0;
    return envmapentries[i].tex ? envmapentries[i].tex : skycubetexture;
}

void envcapturesizes(int s, int aa, int w, int h, int hwcube, int maxtex, int &r, int &t)
{
    int limit = std::min(std::min(w, h), hwcube);
    if(maxtex && maxtex < limit) limit = maxtex;
    // With s = 7, aa = 2 and a 640 x 480 screen the limit is at most 480. If nothing else lowers
    // it, 512 is halved to 256 and t is 128.
    r = 1 << (s + aa);
    while(r > limit && r > 1) r /= 2;
    t = std::min(1 << s, r);
    if(!aa) r = t;
}
