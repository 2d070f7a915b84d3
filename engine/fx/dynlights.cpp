/*
 * Keeps the list of moving lights, ages them and hands the strongest claims on each geometry chunk
 * to the shaders. dynlights is sorted by expiry and owns the records; visibledynlights is sorted
 * by distance and points into it, so adding or removing lights makes it stale until it is
 * collected again. Within a frame the order is agedynlights, which sets the current radius and
 * colour, then collectvisiblelights, then assignvalights for a chunk, and last dynlightparams,
 * which reads the chunk's mask.
 */
#include "engine/fx/dynlights.h"
#include <cmath>
#include "common/fixedstring.h"
#include "engine/core/clocks.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include "engine/render/camera.h"
#include "engine/render/culling.h"
#include "engine/render/geomchunk.h"
#include "engine/render/geomhooks.h"
#include "engine/world/bodies.h"
#include "engine/world/collision.h"
#include "engine/world/pvs.h"

int maxdynlights = registerintvar("maxdynlights", 0, 3, maxchunkdynlights, &maxdynlights, nullptr, identpersist);
int dynlightdist = registerintvar("dynlightdist", 0, 1024, 10000, &dynlightdist, nullptr, identpersist);

growarray<dynlightrec> dynlights;
growarray<dynlightrec *> visibledynlights;

static fvec3 cameraposition()
{
    physbody *v = viewbody();
    return v ? v->pos : fvec3();
}

void spawndynlight(const fvec3 &origin, float radius, const fvec3 &colour, int fade, int peak, int flags, float initradius,
                   const fvec3 &initcolour)
{
    if(!geomhook.renderpath()) return;
    if(origin.dist(cameraposition()) > dynlightdist) return;
    int expiry = gametime + fade + peak;
    // Searching from the back keeps the list sorted by expiry, with equal times in order of
    // arrival; agedynlights relies on this to remove expired lights from the front.
    int at = dynlights.length();
    while(at > 0 && dynlights[at - 1].expiry > expiry) at--;
    dynlightrec l;
    l.origin = origin;
    l.radius = radius;
    l.initradius = initradius;
    // A new light has no reach until it is aged, and collection skips a radius of 0.
    l.curradius = 0;
    l.distance = 0;
    l.colour = colour;
    l.initcolour = initcolour;
    l.curcolour = fvec3();
    l.fade = fade;
    l.peak = peak;
    l.expiry = expiry;
    l.flags = flags;
    dynlights.insert(at, l);
}

// Works from the time left, t: the peak phase comes first, while t exceeds fade, and the fade
// phase follows. With initradius 10, radius 50, peak 200 and fade 300, t = 400 gives 10 + 40 x (1
// - 100 / 200) = 30. A light without any lifetime takes its full radius, which avoids dividing by
// zero.
void agedynlight(dynlightrec &l)
{
    float t = float(l.expiry - gametime);
    int life = l.fade + l.peak;
    if(!life) l.curradius = l.radius;
    else if(l.flags & dynlightgrow) l.curradius = l.initradius + (l.radius - l.initradius) * (1 - t / life);
    else if(t > l.fade) l.curradius = l.initradius + (l.radius - l.initradius) * (1 - (t - l.fade) / l.peak);
    else l.curradius = l.flags & dynlightshrink ? t * l.radius / l.fade : l.radius;

    if(l.flags & dynlightflat) l.curcolour = l.colour;
    else
    {
        if(l.peak > 0 && t - l.fade > 0)
        {
            float u = 1 - (t - l.fade) / l.peak;
            l.curcolour = l.initcolour * (1 - u) + l.colour * u;
        }
        else l.curcolour = l.colour;
        // Dims in proportion to the time left: 75 of a fade of 300 leaves a quarter of the colour.
        if(l.fade > 0 && t < l.fade) l.curcolour *= t / l.fade;
    }
    // a multiple of 1/256 would vanish in an 8-bit parameter path: nudge it off
    for(int c = 0; c < 3; c++)
        if(fmodf(l.curcolour[c], 1.0f / 256) < 0.001f) l.curcolour[c] += 0.001f;
}

void agedynlights()
{
    int expired = 0;
    while(expired < dynlights.length() && dynlights[expired].expiry <= gametime) expired++;
    if(expired)
    {
        int n = dynlights.length() - expired;
        for(int i = 0; i < n; i++) dynlights[i] = dynlights[i + expired];
        dynlights.setcount(n);
    }
    // The game adds its lights after the expired ones are gone and before ageing, so a light with
    // no lifetime still gets a radius for this frame and is dropped at the next call.
    if(activegameclient) activegameclient->contributelights();
    for(dynlightrec &l : dynlights) agedynlight(l);
}

void collectvisiblelights()
{
    visibledynlights.clear();
    if(!maxdynlights) return;
    fvec3 eye = cameraposition();
    // Made once and reused, since a body is needed for each light's collision test.
    static physbody *probe = nullptr;
    if(!probe)
    {
        probe = new physbody;
        probe->bodyrole = bodycamera;
    }
    for(dynlightrec &l : dynlights)
    {
        float r = l.curradius;
        if(r <= 0) continue;
        // Measured to the sphere's edge, so it is negative when the eye is inside the light.
        l.distance = eye.dist(l.origin) - r;
        if(l.distance > dynlightdist) continue;
        if(spherevisibility(r, l.origin) > 1) continue;
        int ir = int(r) + 1;
        int origin[3] = { int(l.origin.x) - ir, int(l.origin.y) - ir, int(l.origin.z) - ir },
            size[3] = { 2 * ir, 2 * ir, 2 * ir };
        if(pvsoccluded(origin, size)) continue;
        // a light whose sphere touches nothing lights nothing
        probe->pos = l.origin;
        probe->radius = probe->eyelevel = probe->headroom = r;
        probe->boxhalfx = probe->boxhalfy = r;
        probe->velocity = probe->fallvelocity = fvec3();
        if(collisiontest(probe, fvec3(), 0, false)) continue;
        // Keeps the nearest first, which gives them priority when assignvalights runs out of
        // places.
        int at = visibledynlights.length();
        while(at > 0 && visibledynlights[at - 1]->distance > l.distance) at--;
        visibledynlights.insert(at, &l);
        if(visibledynlights.length() >= maxvisibledynlights) break;
    }
}

// Packs the lights that reach the chunk into six bits each, as index + 1, so that 0 ends the list.
// Lights 0 and 2 give 1 + (3 << 6) = 193.
void assignvalights(geomchunk *chunk)
{
    uint32_t mask = 0;
    int packed = 0;
    for(int i = 0; i < visibledynlights.length() && packed < maxdynlights; i++)
    {
        const dynlightrec &l = *visibledynlights[i];
        float d2 = 0;
        for(int k = 0; k < 3; k++)
        {
            float lo = float(chunk->geommin[k]), hi = float(chunk->geommax[k]), p = l.origin[k];
            // The distance to the box along one axis, 0 when the light lies between its sides; the
            // squares add up to the distance to the nearest point of the box.
            float e = p < lo ? lo - p : (p > hi ? p - hi : 0);
            d2 += e * e;
        }
        if(sqrtf(d2) >= l.curradius) continue;
        mask |= uint32_t(i + 1) << (6 * packed);
        packed++;
    }
    chunk->dynlightmask = mask;
}

// Unpacks the chunk's mask into shader parameters and returns how many were written: two for the
// first light, three for each later one. out must have room for that many.
int dynlightparams(const geomchunk *chunk, const int origin[3], dynlightparam *out, int &lights)
{
    lights = 0;
    if(visibledynlights.empty() || !chunk->dynlightmask) return 0;
    // Static because the parameters written to out point at these texts and outlive the call.
    static fixedstring posnames[maxchunkdynlights], colournames[maxchunkdynlights];
    static bool named = false;
    if(!named)
    {
        for(int j = 0; j < maxchunkdynlights; j++)
        {
            fixedformat(posnames[j], "dynlight%dpos", j);
            fixedformat(colournames[j], "dynlight%dcolor", j);
        }
        named = true;
    }
    int n = 0;
    float s0 = 0;
    fvec3 p0;
    uint32_t mask = chunk->dynlightmask;
    for(int j = 0; j < maxchunkdynlights && (mask & 63); j++, mask >>= 6)
    {
        int field = int(mask & 63);
        // A mask assigned from an earlier, longer list may name a light that is no longer there.
        if(field > visibledynlights.length()) break;
        const dynlightrec &l = *visibledynlights[field - 1];
        float s = 1 / l.curradius;
        fvec3 o((float)origin[0], (float)origin[1], (float)origin[2]);
        fvec3 p = (o - l.origin) * s;
        out[n++] = { posnames[j].text, false, 10 + j, { p.x, p.y, p.z, s * 0.125f } };
        if(j == 0)
        {
            s0 = s;
            p0 = p;
        }
        else
        {
            // Later lights are also given relative to the first: p = p0 x k + q. Radii of 100 and
            // then 50 make k = 2.
            float k = s / s0;
            fvec3 q = p - p0 * k;
            out[n++] = { posnames[j].text, true, j - 1, { q.x, q.y, q.z, k } };
        }
        out[n++] = { colournames[j].text, true, 10 + j, { l.curcolour.x, l.curcolour.y, l.curcolour.z, 0 } };
        lights++;
    }
    return n;
}

// Adds to the caller's colour with a linear falloff: halfway to a light's radius counts half. It
// goes through the whole list, not just the visible lights, and leaves direction unchanged.
void sumdynlightsat(const fvec3 &p, fvec3 &colour, fvec3 &direction)
{
    (void)direction;
    for(const dynlightrec &l : dynlights)
    {
        if(l.curradius <= 0) continue;
        float d = l.origin.dist(p);
        if(d < l.curradius) colour += l.curcolour * (1 - d / l.curradius);
    }
}

void cleardynlights()
{
    dynlights.setcount(0);
    // Emptied together with the records, since its pointers refer to them.
    visibledynlights.setcount(0);
}
