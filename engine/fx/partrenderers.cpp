// Storage, ageing, motion and floor collision of the renderer classes; their GL drawing is in
// particlesgl.cpp.
#include "engine/fx/particles.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "common/random.h"
#include "engine/core/clocks.h"
#include "engine/core/gamemodule.h"
#include "engine/world/raycast.h"

static inline uint32_t scramble(uint32_t k) { return k * 1103515245u + 12345u; }

// Derives the current place from the birth state and stores nothing, so it can be called
// repeatedly within a tick. Without gravity, target passes through unchanged and t is the plain
// age; with gravity, target is a velocity and t stops at fademillis.
void partposition(partrenderer &r, const partrecord &p, fvec3 &pos, fvec3 &target, int &t)
{
    pos = p.origin;
    target = p.target;
    if((r.rendertype & parttrack) && p.payload.p && activegameclient)
        activegameclient->followparticle((physbody *)p.payload.p, pos, target);
    int age = gametime - p.birthtime;
    if(p.fademillis <= 5)
    {
        t = 1;
        return;
    }
    if(!r.gravity)
    {
        t = age;
        return;
    }
    t = age < p.fademillis ? age : p.fademillis;
    // A larger gravity value means a slower fall. With target (100, 0, 0), gravity 2 and t 1000,
    // the particle has moved 20 units along x and dropped 1000000 / 20000 = 50.
    pos += target * (t / 5000.0f);
    pos.z -= (float)t * t / (10000.0f * r.gravity);
}

// Runs from 255 at birth through 127 at half life and turns negative once the age reaches
// fademillis: 1000 of 1000 ms gives 255 - 256 = -1. The early return also keeps a fade of 0 out of
// the division.
int partblendlevel(const partrecord &p)
{
    if(p.fademillis <= 5) return 255;
    return 255 - ((gametime - p.birthtime) * 256) / p.fademillis;
}

// Saves ray casts by keeping in payload.f a height down to which the fall needs no test. With 100
// remembered, the particle at 99 and no floor found, floor becomes 91 and 92 is stored, so the
// next cast waits until the particle is below 92. It lands when it is less than one unit above the
// floor.
bool partlanded(partrenderer &r, partrecord &p, const fvec3 &pos)
{
    float remembered = p.payload.f;
    if(!(remembered > pos.z)) return false;
    fvec3 normal;
    float d = floordistance(fvec3(pos.x, pos.y, remembered), normal, 0, 8);
    float floor = d < 0 ? pos.z - 8 : remembered - d;
    if(pos.z >= floor + 1)
    {
        p.payload.f = floor + 1;
        return false;
    }
    fvec3 back = p.origin - pos;
    back.normalize();
    // These are the same two bits that varendererbase::emitpart stores as the quarter index, so a
    // given identity selects the same quarter in both places.
    int sub = (r.rendertype & partquarter) ? (scramble(p.identity) >> 16) & 3 : 0;
    particlehook.placedecal(r.floordecal, fvec3(pos.x, pos.y, floor), back, 2 * p.size, p.colour, sub);
    return true;
}

// ---- the node pool shared by every list renderer ----
static partrecord *partpool = nullptr;
static int poolnodes = 0;

int partpoolnodes() { return poolnodes; }

// Refills only when the pool is empty. Identities continue from the previous block, 256 to 511 for
// the second one, and stay with a node through reuse, because listrenderer::emitpart does not
// rewrite them.
static partrecord *takenode()
{
    if(!partpool)
    {
        // blocks live until exit: nodes only ever return to the pool
        partrecord *block = (partrecord *)calloc(256, sizeof(partrecord));
        for(int i = 0; i < 256; i++)
        {
            block[i].identity = poolnodes + i;
            block[i].next = i < 255 ? &block[i + 1] : partpool;
        }
        partpool = block;
        poolnodes += 256;
    }
    partrecord *p = partpool;
    partpool = p->next;
    return p;
}

// Overwrites next, so the caller must have unlinked the node first.
static void givenode(partrecord *p)
{
    p->next = partpool;
    partpool = p;
}

void listrenderer::discardparts()
{
    while(list)
    {
        partrecord *p = list;
        list = p->next;
        freepartpayload(p);
        givenode(p);
    }
}

// A null owner removes every tracked particle. The payload is not released here, since for a
// tracked particle it is the body that partposition follows.
void listrenderer::discardownedparts(void *owner)
{
    if(!(rendertype & parttrack)) return;
    for(partrecord **link = &list; *link;)
    {
        partrecord *p = *link;
        if(!owner || p->payload.p == owner)
        {
            *link = p->next;
            givenode(p);
        }
        else link = &p->next;
    }
}

static int listcount(partrecord *p)
{
    int n = 0;
    for(; p; p = p->next) n++;
    return n;
}

int listrenderer::partcount() { return listcount(list); }

partrecord *listrenderer::emitpart(const fvec3 &origin, const fvec3 &target, int fade, int colour, float size)
{
    // each list keeps at most maxparticles; beyond that the oldest node (the tail) is recycled
    if(listcount(list) >= maxparticles)
    {
        partrecord **link = &list;
        while((*link)->next) link = &(*link)->next;
        partrecord *old = *link;
        *link = nullptr;
        freepartpayload(old);
        givenode(old);
    }
    partrecord *p = takenode();
    p->next = list;
    list = p;
    p->origin = origin;
    p->target = target;
    p->fademillis = fade;
    p->birthtime = gametime;
    p->colour[0] = (colour >> 16) & 0xFF;
    p->colour[1] = (colour >> 8) & 0xFF;
    p->colour[2] = colour & 0xFF;
    p->size = size;
    p->payload.p = nullptr;
    p->vertexflags = 0;
    return p;
}

void listrenderer::drawparts()
{
    beginpartlist();
    if(texpath) partdraw.bindtexture(*this);
    // In a water view, landing tests and the removal of particles with a fade of 5 ms or less are
    // put off, so those particles are still listed for another view. Expired ones are removed
    // either way.
    bool canstep = !inwaterview();
    for(partrecord **link = &list; *link;)
    {
        partrecord *p = *link;
        fvec3 pos, target;
        int t, blend;
        partposition(*this, *p, pos, target, t);
        bool remove = false;
        if(p->fademillis <= 5)
        {
            blend = 255;
            t = 1;
        }
        else
        {
            if(floordecal && canstep && partlanded(*this, *p, pos)) remove = true;
            blend = partblendlevel(*p);
            if(blend <= 0) remove = true;
            if(!gravity) t = gametime - p->birthtime;
        }
        if(!remove)
        {
            drawonepart(p, pos, target, blend, t, p->colour);
            remove = p->fademillis <= 5 && canstep;
        }
        if(remove)
        {
            *link = p->next;
            freepartpayload(p);
            givenode(p);
        }
        else link = &p->next;
    }
    endpartlist();
}

// ---- vertex-array renderers ----
varendererbase::~varendererbase()
{
    delete[] verts;
    delete[] parts;
}

// Drops the live particles as well: numparts returns to 0, so no record is read before emitpart
// has filled it. Particle i uses the four vertices from 4 * i.
void varendererbase::allocparts(int n)
{
    delete[] verts;
    delete[] parts;
    parts = new partrecord[n];
    verts = new partvertex[4 * n];
    for(int i = 0; i < 4 * n; i++) verts[i] = partvertex();
    maxparts = n;
    numparts = 0;
    lastupdate = -1;
}

// Only marks slots with a negative fade. Resetting lastupdate lets stepparts close the gaps even
// if it already ran for this gametime.
void varendererbase::discardownedparts(void *owner)
{
    if(!(rendertype & parttrack)) return;
    for(int i = 0; i < numparts; i++)
        if(!owner || parts[i].payload.p == owner) parts[i].fademillis = -1;
    lastupdate = -1;
}

partrecord *varendererbase::emitpart(const fvec3 &origin, const fvec3 &target, int fade, int colour, float size)
{
    if(maxparts <= 0) return nullptr;
    // When the array is full, a random live particle is overwritten.
    int i = numparts < maxparts ? numparts++ : (int)((nextrandom() & 0xFFFFFF) % maxparts);
    partrecord &p = parts[i];
    p.origin = origin;
    p.target = target;
    p.fademillis = fade;
    p.birthtime = gametime;
    p.colour[0] = (colour >> 16) & 0xFF;
    p.colour[1] = (colour >> 8) & 0xFF;
    p.colour[2] = colour & 0xFF;
    p.size = size;
    p.payload.p = nullptr;
    p.next = nullptr;
    p.identity = i;
    // Bit 7 asks genverts for texture coordinates and colour, bits 2 and 3 hold the quarter, bits
    // 0 and 1 the rotation. Slot 1 scrambles to 1103527590, which shifts and masks to 8, so
    // quarter 2.
    p.vertexflags = 0x80;
    uint32_t u = i;
    if(rendertype & partquarter) p.vertexflags = 0x80 | ((scramble(u) >> 14) & 0x0C);
    if(style() == partstylepart) p.vertexflags |= (scramble(u * u + 37) >> 16) & 3;
    lastupdate = -1;
    return &p;
}

// Retires a finished particle by setting its fade to -1. That is only a mark: the vertices written
// here stay in place until stepparts reclaims the slot on its next run.
void varendererbase::genverts(int i, bool all)
{
    partrecord &p = parts[i];
    partvertex *v = &verts[4 * i];
    fvec3 pos, d;
    int t;
    partposition(*this, p, pos, d, t);
    int level;
    if(p.fademillis <= 5)
    {
        level = 255;
        p.fademillis = -1;
    }
    else if(floordecal && partlanded(*this, p, pos))
    {
        level = 0;
        p.fademillis = -1;
    }
    else
    {
        int b = partblendlevel(p);
        if(b < 0)
        {
            level = 0;
            p.fademillis = -1;
        }
        else
        {
            // Tape fades evenly, while the others hold full strength for about three quarters of
            // their life: b 100 gives 400, cut to 255, and b 50 gives 200.
            level = style() == partstyletape ? b : 4 * b;
            if(b <= 1) p.fademillis = -1;
        }
        if(level > 255) level = 255;
    }
    if(style() != partstyletape && !*partview.renderpath && *partview.refractfogging && *partview.reflectz < 1e15f)
    {
        // With reflectz 100, waterfog 40 and z 90 the factor is 0.75, so level 200 becomes 150. A
        // waterfog of 0 counts as 1 to avoid dividing by zero.
        float f = 1 - (*partview.reflectz - pos.z) / (*partview.waterfog ? *partview.waterfog : 1);
        if(f < 0) f = 0;
        if(f > 1) f = 1;
        level = (int)(level * f);
    }
    if(p.vertexflags & 0x80)
    {
        all = true;
        p.vertexflags &= ~0x80;
    }
    if(all)
    {
        int q = (p.vertexflags >> 2) & 3, r = p.vertexflags & 3;
        float s0 = 0, t0 = 0, e = 1;
        if(rendertype & partquarter)
        {
            s0 = 0.5f * (q & 1);
            t0 = 0.5f * (q >> 1);
            e = 0.5f;
        }
        v[(r + 0) & 3].s = s0;
        v[(r + 0) & 3].t = t0 + e;
        v[(r + 1) & 3].s = s0 + e;
        v[(r + 1) & 3].t = t0 + e;
        v[(r + 2) & 3].s = s0 + e;
        v[(r + 2) & 3].t = t0;
        v[(r + 3) & 3].s = s0;
        v[(r + 3) & 3].t = t0;
    }
    // Here the fade goes into the colour and alpha stays 255, so the colour must be rewritten on
    // each call, not just when all is set.
    if(rendertype & partmultiply)
    {
        for(int k = 0; k < 4; k++)
        {
            v[k].colour[0] = (p.colour[0] * level) >> 8;
            v[k].colour[1] = (p.colour[1] * level) >> 8;
            v[k].colour[2] = (p.colour[2] * level) >> 8;
            v[k].colour[3] = 255;
        }
    }
    else if(all)
        for(int k = 0; k < 4; k++)
        {
            memcpy(v[k].colour, p.colour, 3);
            v[k].colour[3] = level;
        }
    else
        for(int k = 0; k < 4; k++) v[k].colour[3] = level;

    float s = p.size;
    switch(style())
    {
        case partstylepart:
        {
            const fvec3 &camup = *partview.up, &camright = *partview.right;
            v[0].pos = pos + (camup - camright) * s;
            v[1].pos = pos + (camup + camright) * s;
            v[2].pos = pos - (camup - camright) * s;
            v[3].pos = pos - (camup + camright) * s;
            break;
        }
        default:
        {
            fvec3 e = d;
            if(style() == partstyletrail)
            {
                fvec3 vel = d;
                if(gravity) vel.z -= (float)t / gravity;
                // With gravity, vel is 5000 times the derivative of the path in partposition, so
                // the tail follows the actual heading and is as long as the way covered in 5000 /
                // 75, about 67 ms.
                e = pos - vel / 75.0f;
            }
            fvec3 k = (e - partcamera()).cross(e - pos);
            k.normalize();
            k *= s;
            v[0].pos = e - k;
            v[1].pos = pos - k;
            v[2].pos = pos + k;
            v[3].pos = e + k;
            break;
        }
    }
}

// Keeps the slots below numparts packed by moving the last live particle into a dead slot, so
// order is not preserved. With slots 1 and 4 of five dead, slot 4 is dropped, 3 moves to 1 and
// numparts becomes 3. A moved record needs its vertices built in full, because the old ones stay
// behind.
void varendererbase::stepparts()
{
    if(lastupdate == gametime) return;
    lastupdate = gametime;
    for(int i = 0; i < numparts; i++)
    {
        bool moved = false;
        if(parts[i].fademillis < 0)
        {
            for(;;)
            {
                numparts--;
                if(i >= numparts) return;
                if(parts[numparts].fademillis >= 0)
                {
                    parts[i] = parts[numparts];
                    parts[i].identity = i;
                    moved = true;
                    break;
                }
            }
        }
        genverts(i, moved);
    }
}

// ---- lightning ----
int jitterx[64], jittery[64], lastjitter = 0;

// Rounding lastjitter down keeps refreshes on a fixed grid: at 1234 with a period of 100 it
// becomes 1200, and the next refresh comes after 1300.
void lightningrenderer::stepparts()
{
    if(gametime - lastjitter <= lnjittermillis) return;
    // a period of 0 refreshes every step
    lastjitter = lnjittermillis ? gametime - gametime % lnjittermillis : gametime;
    int span = 2 * lnjitterradius + 1;
    for(int i = 0; i < 64; i++)
    {
        jitterx[i] = (int)((nextrandom() & 0xFFFFFF) % span) - lnjitterradius;
        jittery[i] = (int)((nextrandom() & 0xFFFFFF) % span) - lnjitterradius;
    }
}

// Returns the segment count n, from 2 to 64, and writes n + 1 points, so the buffer needs room for
// 65. A length of 40 gives n 5 and six points. Offsets accumulate from point to point, and the
// last point is e itself, so the bolt still ends there.
int lightningpoints(const fvec3 &p, const fvec3 &e, float size, fvec3 *points)
{
    fvec3 span = e - p;
    int n = (int)ceilf(span.magnitude() / 8);
    if(n > 63) n = 64;
    if(n < 2) n = 2;
    fvec3 step = span / (float)(n + 1);
    uint32_t j = (scramble((uint32_t)(int)(p.x + p.y + p.z)) >> 16) & 63;
    float ax = fabsf(step.x), ay = fabsf(step.y), az = fabsf(step.z);
    // Building a1 from the longest axis m keeps it from vanishing for a non-zero step. A step of
    // (8, 0, 0) gives a1 (0, -1, 0) and a2 (0, 0, 1), both perpendicular to it.
    int m = ax > ay && ax > az ? 0 : (ay >= ax && ay > az ? 1 : 2);
    int d = (m + 1) % 3, g = (m + 2) % 3;
    fvec3 a1;
    a1[m] = step[d];
    a1[d] = -step[m];
    a1[g] = 0;
    a1.normalize();
    fvec3 a2 = a1.cross(step);
    a2.normalize();
    points[0] = p;
    for(int i = 1; i <= n; i++)
    {
        if(i == n)
        {
            points[i] = e;
            break;
        }
        int k = (j + i - 1) & 63;
        points[i] = points[i - 1] + step + (a2 * (float)jitterx[k] + a1 * (float)jittery[k]) * size;
    }
    return n;
}

// ---- text ----
void textrenderer::freepartpayload(partrecord *p)
{
    char *text = (char *)p->payload.p;
    // The particle owns its text only if bit 0 is set and the text starts with '@'; such text must
    // come from malloc. Clearing both fields makes a second call do nothing.
    if((p->vertexflags & 1) && text && text[0] == '@') free(text);
    p->payload.p = nullptr;
    p->vertexflags = 0;
}

// ---- lens flares ----
static const struct
{
    // Negative values mark the flickering rows: -1, -2 and -3 keep only the red, green or blue
    // channel.
    int subimage;
    float position, scale;
    int alpha;
} flareelements[12] = {
    { 2, 1.3f, 0.04f, 153 }, { 3, 1.0f, 0.1f, 102 },    { 1, 0.5f, 0.2f, 77 },    { 3, 0.2f, 0.05f, 77 },
    { 0, 0.0f, 0.04f, 77 },  { 5, -0.25f, 0.07f, 127 }, { 5, -0.4f, 0.02f, 153 }, { 5, -0.6f, 0.04f, 102 },
    { 5, -1.0f, 0.03f, 51 }, { -1, 1.0f, 0.3f, 255 },   { -2, 1.0f, 0.2f, 255 },  { -3, 1.0f, 0.25f, 255 },
};

bool flarerenderer::hasparts() { return numflares > 0 && !*partview.glaring && !inwaterview(); }

int flarerenderer::flaresprites(const lensflare &f, flaresprite out[12])
{
    fvec3 axis = f.light - f.centre;
    int rows = f.flickering ? 12 : 9;
    for(int i = 0; i < rows; i++)
    {
        flaresprite &s = out[i];
        s.pos = f.centre + axis * flareelements[i].position;
        s.size = flareelements[i].scale * f.size;
        memcpy(s.colour, f.colour, 3);
        if(flareelements[i].subimage < 0)
        {
            // Cycles through subimages 6 to 15. The counter outlives the call, so repeating the
            // call for the same flickering flare gives different images.
            shinetime = (shinetime + 1) % 10;
            s.subimage = shinetime + 6;
            int keep = -flareelements[i].subimage - 1;
            for(int c = 0; c < 3; c++)
                if(c != keep) s.colour[c] = 0;
        }
        else s.subimage = flareelements[i].subimage;
        s.colour[3] = flareelements[i].alpha;
    }
    return rows;
}

void flarerenderer::addflare(const fvec3 &light, const fvec3 &centre, float size, const fvec3 &colour, bool flickering)
{
    if(numflares >= maxflares) return;
    lensflare &f = flares[numflares++];
    f.light = light;
    f.centre = centre;
    f.size = size;
    for(int c = 0; c < 3; c++)
    {
        float v = colour[c];
        // Clamping comes before the cast, because converting an out-of-range float to uint8_t is
        // undefined.
        f.colour[c] = v <= 0 ? 0 : (v >= 255 ? 255 : (uint8_t)v);
    }
    f.flickering = flickering;
}
