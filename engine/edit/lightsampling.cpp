/*
 * Sums the light that reaches a point from the light entities, with shadow rays and a floor from
 * sky and ambient, and stores it in the entity records. Both point queries first fetch the light
 * list of the point's column from a hashed table that lightcachecell fills on demand. The lists
 * hold indices into the entity list, so they must be invalidated when lights or the column size
 * change, and readers check again that an index still names a light. refreshlighting drops the
 * table before shading the entities and uploading the lightmaps, unless goesbright picks plain
 * white.
 */
#include "engine/edit/lightsampling.h"
#include "engine/edit/lumels.h"
#include "engine/world/entities.h"
#include "engine/world/lightmaps.h"
#include "engine/world/mapfile.h"
#include "engine/world/maphooks.h"
#include "engine/world/octree.h"
#include "engine/world/raycast.h"
#include "engine/core/ident.h"
#include <cmath>
#include <algorithm>

namespace
{
struct lightcacheslot
{
    // the column's key, world coordinates shifted right by lightcachesize; x = -1 marks an empty
    // slot
    int x = -1, y = -1;
    growarray<int> lights;
};
enum
{
    lightcacheslots = 1024
};
lightcacheslot lightcache[lightcacheslots];

// a key of a point outside the world is negative: the left shift goes through unsigned so that it
// wraps as two's complement instead of overflowing; every other key hashes as before
int cacheslot(int kx, int ky)
{
    // columns (3, 5) and (5, 3) both give 6 and so slot 6 * 32 = 192: slots are shared, which is
    // why users compare both keys
    int h = kx ^ ky;
    return int(((unsigned(h) << 5) + unsigned(h >> 5)) & (lightcacheslots - 1));
}

// a key made with the old shift could match a column of another size, so no list may survive the
// change
void lightcachesizechanged() { invalidatelightcache(-1); }
void fullbrightchanged()
{
    if(lightmaptextures.count) refreshlighting();
}
void fullbrightlevelchanged()
{
    if(lightmaptextures.count > 2)
    {
        uint8_t level[3] = { uint8_t(fullbrightlevel), uint8_t(fullbrightlevel), uint8_t(fullbrightlevel) };
        lightmapgl.filltexture(lightmaptextures[2].id, 1, 1, level, false);
    }
    refreshlighting();
}

bool goesbright() { return lightsetting("nolights", 0) || (fullbright && ineditmode) || !lightmappages.count; }

void whiteentities()
{
    growarray<worldentity *> &ents = entitylist();
    for(int i = 0; i < ents.count; i++)
    {
        ents[i]->lightcolour = fvec3(1, 1, 1);
        ents[i]->lightdir = fvec3(0, 0, 1);
    }
}
} // namespace

int lightcachesize = registerintvar("lightcachesize", 4, 6, 12, &lightcachesize, lightcachesizechanged, 0);
int fullbright = registerintvar("fullbright", 0, 0, 1, &fullbright, fullbrightchanged, 0);
int fullbrightlevel = registerintvar("fullbrightlevel", 0, 128, 255, &fullbrightlevel, fullbrightlevelchanged, 0);

int lightsetting(const char *name, int fallback) { return lookupident(name) ? intvarvalue(name) : fallback; }

bool spotattenuation(const worldentity &l, const worldentity &spot, const fvec3 &p, float dist, float &atten)
{
    // The axis runs from the light to its spotlight entity. The share falls with the cosine from 1
    // on the axis to 0 at the cone's edge: at 60 degrees a ray with cosine 0.75 gets 1 - 0.25 /
    // 0.5 = 0.5. The lower limit of 1 degree keeps the divisor above zero.
    fvec3 axis = fvec3(spot.position - l.position).normalize();
    fvec3 ray = dist > 0 ? (p - l.position) / dist : fvec3();
    int angle = std::max(1, std::min(90, int(spot.attrib1)));
    float s = 1 - (1 - ray.dot(axis)) / (1 - cosf(angle * 0.017453292f));
    if(s <= 0) return false;
    atten *= s;
    return true;
}

const growarray<int> &lightcachecell(int x, int y)
{
    int s = lightcachesize, kx = x >> s, ky = y >> s;
    // the returned list lives in this slot, so a later call for another column with the same hash
    // overwrites it
    lightcacheslot &slot = lightcache[cacheslot(kx, ky)];
    if(slot.x == kx && slot.y == ky) return slot.lights;
    slot.lights.setcount(0);
    // the column's corner by multiplication: kx is negative for a point outside the world
    float lox = float(kx) * float(1 << s), hix = lox + float(1 << s), loy = float(ky) * float(1 << s), hiy = loy + float(1 << s);
    growarray<worldentity *> &ents = entitylist();
    for(int i = 0; i < ents.count; i++)
    {
        const worldentity &l = *ents[i];
        if(l.type != entlight) continue;
        // a radius of 0 or less means no limit: such a light enters the list of whatever column is
        // built
        int r = l.attrib1;
        if(r > 0 && (l.position.x + r < lox || l.position.x - r > hix || l.position.y + r < loy || l.position.y - r > hiy))
            continue;
        slot.lights.append(i);
    }
    slot.x = kx;
    slot.y = ky;
    return slot.lights;
}

void invalidatelightcache(int index)
{
    growarray<worldentity *> &ents = entitylist();
    // The columns follow from the light's position and radius at the time of the call. With x =
    // 100, radius 50 and column size 6, x0 is 50 >> 6 = 0 and x1 is 150 >> 6 = 2.
    if(index >= 0 && ents.inrange(index) && ents[index]->type == entlight && ents[index]->attrib1 > 0)
    {
        const worldentity &l = *ents[index];
        int s = lightcachesize, r = l.attrib1;
        int x0 = int(std::max(l.position.x - r, 0.0f)) >> s, x1 = int(std::min(l.position.x + r, float(worldspan - 1))) >> s;
        int y0 = int(std::max(l.position.y - r, 0.0f)) >> s, y1 = int(std::min(l.position.y + r, float(worldspan - 1))) >> s;
        for(int kx = x0; kx <= x1; kx++)
            for(int ky = y0; ky <= y1; ky++)
            {
                lightcacheslot &slot = lightcache[cacheslot(kx, ky)];
                // the slot may hold another column with the same hash, whose list is still good
                if(slot.x == kx && slot.y == ky)
                {
                    slot.x = -1;
                    slot.lights.setcount(0);
                }
            }
        return;
    }
    for(int i = 0; i < lightcacheslots; i++)
    {
        lightcache[i].x = -1;
        lightcache[i].lights.setcount(0);
    }
}

void sumlightat(const fvec3 &p, fvec3 &colour, fvec3 &dir, const worldentity *ignore, float minimum)
{
    if(goesbright())
    {
        colour = fvec3(1, 1, 1);
        dir = fvec3(0, 0, 1);
        return;
    }
    colour = dir = fvec3();
    growarray<worldentity *> &ents = entitylist();
    const growarray<int> &lights = lightcachecell(int(p.x), int(p.y));
    for(int i = 0; i < lights.count; i++)
    {
        if(!ents.inrange(lights[i])) continue;
        const worldentity &l = *ents[lights[i]];
        if(l.type != entlight) continue;
        float dist = p.dist(l.position);
        if(l.attrib1 > 0 && dist >= l.attrib1) continue;
        // the ray runs from the light to the point; an answer shorter than dist means something
        // stands between them
        if(dist > 0 &&
           shadowraydist(l.position, (p - l.position) / dist, dist, rayshadow | raytestents | raymodeltrees, ignore) < dist)
            continue;
        float atten;
        if(!lightattenuation(l, p, dist, atten)) continue;
        colour += fvec3(l.attrib2, l.attrib3, l.attrib4) * (atten / 255.0f);
        // the unit vector towards the light, weighted by the product of its channels and the
        // attenuation; at the light itself there is no such vector, so up is used
        if(dist >= 0.001f) dir += (l.position - p) * (float(int(l.attrib2) * int(l.attrib3) * int(l.attrib4)) * atten / dist);
        else dir += fvec3(0, 0, 1);
    }
    const uint8_t *sky = worldheader.skylight;
    bool blacksky = !sky[0] && !sky[1] && !sky[2];
    uint8_t s[3] = { 0, 0, 0 };
    // the zero normal lets all 17 sky directions pass the facing test
    if(ignore && !blacksky) skylightsample(p, fvec3(), 0.5f, s, 1, ignore);
    for(int c = 0; c < 3; c++)
    {
        float v = colour[c];
        // Without sky rays the sky counts for three quarters: sky 204 is 0.8, so with a minimum of
        // 0.4 the floor is 0.8 * 0.75 + 0.4 * 0.25 = 0.7. It cannot fall below the minimum.
        if(!ignore || blacksky) v = std::max(v, std::max(sky[c] / 255.0f, minimum) * 0.75f + minimum * 0.25f);
        else v = std::max(v, std::max(s[c] / 255.0f, minimum));
        colour[c] = std::min(v, 1.5f);
    }
    if(dir.iszero()) dir = fvec3(0, 0, 1);
    else dir.normalize();
}

const worldentity *strongestlightat(const fvec3 &p, const fvec3 &facing)
{
    growarray<worldentity *> &ents = entitylist();
    const growarray<int> &lights = lightcachecell(int(p.x), int(p.y));
    const worldentity *best = nullptr;
    float bestatten = 0;
    for(int i = 0; i < lights.count; i++)
    {
        if(!ents.inrange(lights[i])) continue;
        const worldentity &l = *ents[lights[i]];
        if(l.type != entlight) continue;
        if((l.position - p).dot(facing) < 0) continue;
        float dist = p.dist(l.position);
        if(l.attrib1 > 0 && dist >= l.attrib1) continue;
        if(dist > 0 &&
           shadowraydist(l.position, (p - l.position) / dist, dist, rayshadow | raytestents | raymodeltrees, nullptr) < dist)
            continue;
        float atten;
        if(!lightattenuation(l, p, dist, atten)) continue;
        // on a tie the light earlier in the list stays
        if(!best || atten > bestatten)
        {
            best = &l;
            bestatten = atten;
        }
    }
    return best;
}

void shadeentity(worldentity *e, int height)
{
    if(!e || e->type == entlight) return;
    // game entities get a fixed floor of 0.4 in place of the map's ambient
    float minimum = e->type >= entgamefirst ? 0.4f : worldheader.ambient / 255.0f;
    float h = float(height);
    if(e->type == entmapmodel)
    {
        fvec3 centre, radius;
        // samples at three quarters of the model's top: centre 20 and radius 20 give height 30
        if(maphook.mapmodelbounds(e->attrib2, centre, radius)) h = (centre.z + radius.z) * 0.75f;
    }
    // passing e as the one to ignore also selects the traced sky share in sumlightat
    sumlightat(e->position + fvec3(0, 0, h), e->lightcolour, e->lightdir, e, minimum);
}

void refreshlighting()
{
    // shadeentity reads the cache below, so old lists must go first
    invalidatelightcache(-1);
    if(goesbright())
    {
        whiteentities();
        if(!lightsetting("nolights", 0))
        {
            uploadlightmaps();
            lightmapsfullbright = 1;
        }
        return;
    }
    growarray<worldentity *> &ents = entitylist();
    for(int i = 0; i < ents.count; i++) shadeentity(ents[i], 8);
    uploadlightmaps();
    lightmapsfullbright = 0;
}

void clearlighting()
{
    invalidatelightcache(-1);
    whiteentities();
    if(!lightsetting("nolights", 0))
    {
        uploadlightmaps();
        lightmapsfullbright = 1;
    }
}
