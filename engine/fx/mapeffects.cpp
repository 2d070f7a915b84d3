// The per-frame map effects: the emit gate, the lens flares of lights and flare entities, the labels
// of edit mode and the effects of "particles" entities. No GL here.
#include <cmath>
#include "common/fixedstring.h"
#include "common/random.h"
#include "engine/core/clocks.h"
#include "engine/fx/particles.h"
#include "engine/world/bodies.h"
#include "engine/world/entities.h"
#include "engine/world/raycast.h"

// Each tick resets the flare list, then either labels entities in edit mode or walks the entity
// list and turns each near "particles" entity into bursts, streaks, meters, flares or shaped
// sprays. Steady emission hangs on one shared gate, set at the start of the tick and read by the
// emitters, so the tick must run before any of them. Flares from lights and from entities share
// one path, which drops those that exceed the list or have no clear sight line. Effects that last
// a single frame skip the gate and are emitted again on each tick.
bool emitgate = false;
int lastemitmillis = 0;

// Gives 0 to n-1 from the low 24 bits of the random value. n must not be 0, since it is the
// divisor.
static inline int randomint(int n) { return (int)((nextrandom() & 0xFFFFFF) % (uint32_t)n); }

// Spreads three 4-bit channels over three bytes and fills each low nibble with F: 0x3A7 becomes
// 0x3FAF7F. An input of 0 gives 0x0F0F0F, so the result is never pure black.
int expandcolour12(int c) { return ((c & 0xF00) << 12) | ((c & 0x0F0) << 8) | ((c & 0x00F) << 4) | 0x0F0F0F; }

// The cast is unchecked, so slot 19 of the renderer table has to hold the flare renderer.
static flarerenderer &flares() { return *(flarerenderer *)partrenderers[19]; }

static fvec3 viewdirection()
{
    fvec3 dir(0, 1, 0);
    physbody *cam = *partview.camera;
    if(cam) dirfromangles(cam->yaw, cam->pitch, 1, 0, dir);
    return dir;
}

static bool gated() { return emitgate && !inwaterview(); }

// The flare's centre is the light's position projected onto the view axis, so it lies straight
// ahead of the camera at the light's depth. The cheap capacity test comes before the ray cast.
// Factor scales the three colour channels, each first cut to its low byte.
static void queueflare(const fvec3 &light, float size, float factor, int r, int g, int b, bool flickering)
{
    flarerenderer &f = flares();
    if(f.numflares >= f.maxflares) return;
    fvec3 cam = partcamera(), dir = viewdirection(), out;
    fvec3 centre = cam + dir * dir.dot(light - cam);
    if(!clearsightline(light, cam, out)) return;
    f.addflare(light, centre, size, fvec3(factor * (r & 0xFF), factor * (g & 0xFF), factor * (b & 0xFF)), flickering);
}

static void lightflares()
{
    fvec3 cam = partcamera();
    growarray<worldentity *> &ents = entitylist();
    // every light entity: the same result a light cache walk gives
    for(int i = 0; i < ents.count; i++)
    {
        worldentity &e = *ents[i];
        if(e.type != entlight) continue;
        float d = cam.dist(e.position);
        // A radius of 0 means a light without range: its size grows with distance, which keeps the
        // flare equally large on screen, and it is never dimmed. A positive radius gives a fixed
        // size and a linear fade: radius 200 seen from 50 away gives factor 0.75. A negative
        // radius gives no flare.
        if(e.attrib1 == 0)
        {
            if(partview.spherevisibility(0, e.position) > 2) continue;
            queueflare(e.position, d * flaresize / 100.0f, 1, e.attrib2, e.attrib3, e.attrib4, true);
        }
        else if(e.attrib1 > 0)
        {
            if(d > e.attrib1 || partview.spherevisibility(0, e.position) != 0) continue;
            queueflare(e.position, flaresize / 5.0f, (e.attrib1 - d) / e.attrib1, e.attrib2, e.attrib3, e.attrib4, false);
        }
    }
}

void tickmapeffects()
{
    if(gametime - lastemitmillis < emitmillis) emitgate = false;
    else
    {
        emitgate = true;
        // Rounding down to a multiple of the interval keeps the beat steady whatever the frame
        // rate. With an interval of 17, a tick at 100 stores 85, so the gate opens again from 102
        // and not from 117.
        lastemitmillis = gametime - gametime % emitmillis;
    }
    // Emptied before anything is queued, so flares last for one tick and must be queued again on
    // the next.
    flares().numflares = 0;
    flares().shinetime = gametime / 10;
    if(!ineditmode && flarelights) lightflares();

    growarray<worldentity *> &ents = entitylist();
    fvec3 cam = partcamera();
    if(ineditmode)
    {
        for(int i = 0; i < entselection.count; i++)
        {
            int n = entselection[i];
            // The selection holds indices, which may lie outside the entity list, so they are
            // checked before use.
            if(n < 0 || n >= ents.count) continue;
            spawntextlabel(ents[n]->position, entitylabeltext(*ents[n]), 13, 1);
        }
        for(int i = 0; i < ents.count; i++)
        {
            worldentity &e = *ents[i];
            if(e.type == entnone) continue;
            spawntextlabel(e.position, entitylabeltext(e), 11, 1);
            if(!*partview.shadowpass && !inwaterview() && emitgate)
                burstparticles(3, 0x3232FF, 150, 2, 40, e.position, 0.32f * particlesize / 100.0f);
        }
        // Edit mode stops here, so "particles" entities show their label and marker but not their
        // effect.
        return;
    }
    for(int i = 0; i < ents.count; i++)
    {
        worldentity &e = *ents[i];
        if(e.type != entparticles || cam.dist(e.position) > maxparticledistance) continue;
        emitentityparticles(e);
    }
}

// one axis of the position moved by n: axis and sign from the entity's second value as for streaks
static fvec3 offsetalong(const fvec3 &pos, int a, float n)
{
    fvec3 o = pos;
    int axis = (((a + 2) % 3) + 3) % 3;
    o[axis] += a >= 0 && a <= 2 ? n : -n;
    return o;
}

void emitentityparticles(worldentity &e)
{
    int style = e.attrib1;
    switch(style)
    {
        case 0:
            if(gated())
            {
                burstparticles(4, 0xFFC8C8, 150, 1, 40, e.position, 4.8f);
                // Smoke is added on about one open gate in three, 3 units above the flame.
                if(randomint(3) == 0) burstparticles(5, 0x897661, 50, 1, 200, e.position + fvec3(0, 0, 3), 2.4f);
            }
            break;
        case 1:
        {
            fvec3 o = offsetalong(e.position, e.attrib2, (float)randomint(10));
            if(gated()) burstparticles(5, 0x897661, 50, 1, 200, o, 2.4f);
            break;
        }
        case 2:
        {
            fvec3 o = offsetalong(e.position, e.attrib2, (float)randomint(10));
            if(gated()) burstparticles(17, particlehook.watercolour(), 150, 4, 200, o, 0.6f);
            break;
        }
        case 3:
        {
            // Emitted on every tick with a life of 1, so the gate is not asked: skipping ticks
            // would make it blink. The returned record can be null and is tested before the
            // payload is set.
            partrecord *p = partrenderers[14]->emitpart(e.position, fvec3(0, 0, 1), 1, expandcolour12(e.attrib3), 4.0f);
            if(p) p->payload.f = e.attrib2 + 1.0f;
            break;
        }
        case 4:
        case 7:
        case 8:
        case 9:
        case 10:
        {
            // Indexed by style minus 4. The zero entries fill the places of styles 5 and 6, which
            // have their own case: style 9 reads index 5, renderer 5 with size 2.4.
            static const int renderer[] = { 9, 0, 0, 15, 4, 5, 17 };
            static const float size[] = { 0.28f, 0, 0, 0.28f, 4.8f, 2.4f, 0.6f };
            int r = renderer[style - 4];
            // The second value selects the form. Up to 255 it is a direction for one streak of
            // length attrib3 + 1; from 256 on, the rest is a shape number, so 300 gives shape 44.
            if(e.attrib2 <= 255)
            {
                float len = e.attrib3 + 1.0f;
                fvec3 end = offsetalong(e.position, e.attrib2, len);
                partrenderers[r]->emitpart(e.position, end, 1, expandcolour12(e.attrib4), size[style - 4]);
            }
            else emitshapedparticles(r, e.attrib3 + 1, expandcolour12(e.attrib4), e.attrib2 - 256, 5, 200, e, size[style - 4]);
            break;
        }
        case 5:
        case 6:
        {
            partrecord *p =
                partrenderers[style == 5 ? 11 : 12]->emitpart(e.position, fvec3(0, 0, 1), 1, expandcolour12(e.attrib3), 2.0f);
            // The fill is a percentage capped at 1: 40 gives 0.4 and 150 gives 1.
            if(p) p->payload.f = e.attrib2 / 100.0f < 1 ? e.attrib2 / 100.0f : 1.0f;
            break;
        }
        case 32:
        case 33:
        case 34:
        case 35:
        {
            // Bit 1 of the style picks the flare without range (34 and 35), bit 0 the flickering
            // one (33 and 35).
            bool sunlike = style & 2;
            int vis = partview.spherevisibility(0, e.position);
            if(sunlike ? vis > 2 : vis != 0) break;
            fvec3 cam = partcamera(), dir = viewdirection();
            fvec3 centre = cam + dir * dir.dot(e.position - cam);
            float size, factor = 1;
            if(sunlike) size = cam.dist(e.position) * flaresize / 100.0f;
            else
            {
                if(!flarecutoff) break;
                // The cutoff is compared with a squared distance from the view axis. With a cutoff
                // of 1000, a flare 20 units off the axis has p = 400 and factor 0.6. The zero test
                // above guards the division.
                float p = (e.position - centre).squaredlen();
                factor = (flarecutoff - p) / flarecutoff;
                if(factor < 0) break;
                size = flaresize / 5.0f;
            }
            queueflare(e.position, size, factor, e.attrib2, e.attrib3, e.attrib4, style & 1);
            break;
        }
        default:
        {
            fixedstring text;
            fixedformat(text, "@particles %d?", style);
            spawntextlabel(e.position, text, 16, 1);
            break;
        }
    }
}

void emitshapedparticles(int renderer, int radius, int colour, int shape, int count, int fade, worldentity &e, float size)
{
    if(inwaterview() || !emitgate || count < 1) return;
    if(renderer < 0 || renderer >= numpartrenderers) return;
    // a radius from map data below 1 would leave the random coordinates undefined
    if(radius < 1) radius = 1;
    if(fade < 1) fade = 1;
    partrenderer &r = *partrenderers[renderer];
    bool streaky = r.style() == partstyletape || r.style() == partstylelightning;
    bool inverted = shape > 31;
    // The low five bits hold form and axis, and bit 5 reverses the direction. Shape 44 is inverted
    // with s = 12, a square with a = 0, b = 1 and c = 2. Within a form of three shapes, s turns
    // the same figure onto another axis.
    int s = shape & 31, a = s % 3, b = (s + 1) % 3, c = (s + 2) % 3;
    float rad = (float)radius;
    // Steps of an eighth from -radius up to radius - 0.125.
    auto coord = [&]() { return (randomint(16 * radius) - 8 * radius) / 8.0f; };
    auto angle = [&]() { return randomint(1000) * 2 * (float)M_PI / 1000; };
    for(int i = 0; i < count; i++)
    {
        fvec3 to, from;
        if(s < 12)
        {
            float t = angle();
            to[a] = sinf(t) * rad;
            to[b] = cosf(t) * rad;
            to[c] = 0;
            from = fvec3();
            if(s >= 3 && s <= 5)
            {
                from = to;
                from[c] -= rad;
                to[c] += rad;
            }
            else if(s >= 6 && s <= 8) to[c] += rad;
            else if(s >= 9) to[c] -= rad;
        }
        else if(s < 15)
        {
            to[a] = coord();
            to[b] = coord();
            to[c] = rad;
            from = to;
            from[c] = to[c] - 2 * rad;
        }
        else if(s < 18)
        {
            to[a] = coord();
            to[b] = to[c] = 0;
            from = to;
            to[c] += rad;
        }
        else if(s < 21)
        {
            to[b] = coord();
            to[a] = to[c] = 0;
            from = to;
            to[c] += rad;
        }
        else
        {
            // Latitude is drawn evenly from -90 to just under 90 degrees, so points gather towards
            // the poles.
            float phi = (randomint(1000) - 500) * (float)M_PI / 1000, lambda = angle();
            to = fvec3(sinf(lambda) * cosf(phi), -cosf(lambda) * cosf(phi), sinf(phi)) * rad;
            from = fvec3();
        }
        to += e.position;
        from += e.position;
        // Lives are spread from 1 to three times the fade, so a burst does not vanish all at once.
        int f = randomint(3 * fade) + 1;
        if(streaky)
        {
            // Tape and lightning take two end points, so inverting swaps them. Other renderers
            // take a start and a velocity: the direction is brought to length 200, and when
            // inverted it starts at the far end and points back.
            if(inverted) r.emitpart(to, from, f, colour, size);
            else r.emitpart(from, to, f, colour, size);
        }
        else
        {
            fvec3 d = to - from;
            d.normalize();
            d *= inverted ? -200.0f : 200.0f;
            r.emitpart(inverted ? to : from, d, f, colour, size);
        }
    }
}
