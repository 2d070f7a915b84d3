// Spawn placement, platforms with riders, bouncers and floor settling.
#include "engine/world/placement.h"
#include "engine/world/bodies.h"
#include "engine/world/collision.h"
#include "engine/world/physics.h"
#include "engine/world/raycast.h"
#include "engine/world/octree.h"
#include "engine/world/entities.h"
#include "engine/world/maphooks.h"
#include "engine/core/console.h"
#include "engine/core/clocks.h"
#include "engine/core/gamemodule.h"
#include "common/random.h"
#include <cmath>
#include <algorithm>

// Takes body->pos as the feet position and raises it to eye height, so a caller must pass feet,
// not an already raised position. On success pos and physpos agree and interpdelta is zero, so the
// body is not drawn gliding in from its old place. On failure it is left at the raised start spot
// with the same fields in step.
bool placeinworld(physbody *body, bool stopatbodies)
{
    (void)stopatbodies;
    body->pos.z += body->eyelevel;
    fvec3 o = body->pos;
    for(int i = 0; i < 100; i++)
    {
        if(i > 0)
        {
            // Each try scatters from the original spot rather than from the last try, so the
            // offsets don't accumulate.
            body->pos = o;
            for(int k = 0; k < 3; k++)
            {
                // The mask keeps the value non-negative before the modulo, giving r from -10 to
                // 10. The reach grows with the attempt: r = 10 gives 2 units at i = 1 and 198 at i
                // = 99, so near spots are tried first.
                int r = int((nextrandom() & 0xFFFFFF) % 21) - 10;
                body->pos[k] += float(int(float(r) * i / 5));
            }
        }
        // A move can be reported free while the body starts inside something, so hitinside has to
        // be ruled out as well.
        if(collisiontest(body, fvec3(), 0, true) && !hitinside)
        {
            body->physpos = body->pos;
            body->interpdelta = fvec3();
            return true;
        }
    }
    body->pos = body->physpos = o;
    body->interpdelta = fvec3();
    consolemsg(linekindwarning, "can't find entity spawn spot! (%.1f, %.1f, %.1f)", o.x, o.y, o.z);
    return false;
}

// a spawn point where another body stands is taken: the spawn choice then tries its next one, so
// that two players never start inside each other while a free start is left
static bool placebodyhook(physbody *body, const fvec3 &pos, float yaw, bool posed, bool stopatbodies)
{
    body->pos = pos;
    body->yaw = yaw;
    if(posed)
    {
        body->pitch = 0;
        body->roll = 0;
    }
    if(stopatbodies)
    {
        // The test needs eye height, but placeinworld adds eyelevel itself, so the feet position
        // is put back afterwards or the body would be raised twice.
        body->pos.z += body->eyelevel;
        // Only a body in the way refuses the spot; when the world blocks it, placeinworld still
        // searches nearby. hitbody is read after the test that sets it.
        bool taken = !collisiontest(body, fvec3(), 0, true) && hitbody;
        body->pos = pos;
        if(taken) return false;
    }
    return placeinworld(body, stopatbodies);
}
static bool bodynearhook(const fvec3 &point, float distance) { return bodynearpoint(point, distance); }
// Returns false and leaves both outputs untouched when there is no client, no body at index 0, or
// that body is not alive.
static bool localfeethook(fvec3 &feet, float &radius)
{
    physbody *b = activegameclient ? activegameclient->dynentbyindex(0) : nullptr;
    if(!b || b->lifestate != bodyalive) return false;
    feet = fvec3(b->pos.x, b->pos.y, b->pos.z - b->eyelevel);
    radius = b->radius;
    return true;
}

void installplacementhook()
{
    maphook.placebody = placebodyhook;
    maphook.bodynearpoint = bodynearhook;
    maphook.localplayerfeet = localfeethook;
}
// physics lives in the same library as the map unit: its slots are filled before the program runs
static struct placementinstaller
{
    placementinstaller() { installplacementhook(); }
} placementinstall;

// ---- platforms ----

namespace
{
// One node of a singly linked list kept inside the links array. next is an index, with -1 as the
// end, so it stays valid when the array grows; the heads are pushersfirst and ridersfirst in the
// bodies.
struct platformlink
{
    physbody *body;
    int32_t next;
};
// Working lists shared by the platform code and refilled by each shiftplatform call, so they hold
// nothing of use between calls.
growarray<physbody *> candidates, riders, stuck;
growarray<platformlink> links;

bool listed(const growarray<physbody *> &l, physbody *b)
{
    for(int i = 0; i < l.count; i++)
        if(l.items[i] == b) return true;
    return false;
}
void appendonce(growarray<physbody *> &l, physbody *b)
{
    if(!listed(l, b)) l.append(b);
}

// mover tested along dir against other's shape, other's depth below centre grown by extra
bool shapecollides(physbody *mover, physbody *other, const fvec3 &dir, float extra)
{
    if(mover->shape == shapeellipse && other->shape == shapeellipse)
        return !ellipseoverlaptest(mover, dir, other->pos, other->yaw, other->boxhalfx, other->boxhalfy, other->headroom,
                                   other->eyelevel + extra);
    float hx = other->boxhalfx, hy = other->boxhalfy;
    if(mover->shape == shapebox && other->shape == shapeellipse) hx = hy = other->radius;
    return !boxoverlaptest(mover, dir, other->pos, hx, hy, other->headroom, other->eyelevel + extra, 0xFF, true);
}

// Shifts pos and physpos together, which keeps the interpolation offset between them. The grid is
// indexed by x and y only, so a purely vertical move needs no relinking.
void movebodyby(physbody *b, const fvec3 &d)
{
    b->pos += d;
    b->physpos += d;
    b->lastmovetime = gametime;
    if(d.x != 0 || d.y != 0) gridlinkdynent(b);
}
} // namespace

void releaseplatformlists()
{
    candidates.release();
    riders.release();
    stuck.release();
    links.release();
}

// Moves the platform and what stands on it by d, or returns false with nothing moved. It first
// gathers the bodies above, then records who rides and who pushes whom, and moves them only once
// those relations are known.
bool shiftplatform(physbody *p, const fvec3 &d)
{
    candidates.count = riders.count = stuck.count = links.count = 0;
    for(int k = 0; k < 3; k++)
        if(!(p->physpos[k] >= 0 && p->physpos[k] < worldspan)) return false;
    fvec3 saved = p->pos;
    // The destination is tested from physpos, and pos is restored because it may hold an
    // interpolated position.
    p->pos = p->physpos + d;
    bool free = collisiontest(p, d, 0, d.z <= 0);
    p->pos = saved;
    if(!free) return false;

    float reach = p->radius + 10;
    int x0, x1, y0, y1;
    bodycellrange(p->pos.x, reach, x0, x1);
    bodycellrange(p->pos.y, reach, y0, y1);
    for(int x = x0; x <= x1; x++)
        for(int y = y0; y <= y1; y++)
        {
            growarray<physbody *> &list = bodygridcell(x, y);
            for(int i = 0; i < list.count; i++)
            {
                physbody *q = list.items[i];
                // A body can be linked in several cells, so it is skipped if already gathered.
                if(q == p || listed(candidates, q)) continue;
                // Only bodies whose feet are at or above the platform's top can be carried: with
                // the top at 64, feet at 64 pass and feet at 63.9 do not.
                if(p->pos.z + p->headroom > q->pos.z - q->eyelevel) continue;
                float r = reach + q->radius;
                if(fabsf(q->pos.x - p->pos.x) > r || fabsf(q->pos.y - p->pos.y) > r) continue;
                q->pushersfirst = q->ridersfirst = -1;
                candidates.append(q);
            }
        }
    for(int i = 0; i < candidates.count; i++)
    {
        physbody *q = candidates.items[i];
        // The 0.2 of extra depth lets a body hovering slightly above the surface still count as
        // standing on it.
        if(shapecollides(p, q, fvec3(0, 0, 1), 0.2f)) riders.append(q);
        fvec3 qs = q->pos;
        q->pos = q->physpos + d;
        if(!collisiontest(q, d, 0, false)) stuck.append(q);
        q->pos = qs;
        for(int j = 0; j < candidates.count; j++)
        {
            physbody *r = candidates.items[j];
            // If q moving by d would run into r, q is filed under r's pushers: should r be stuck,
            // q cannot move either.
            if(shapecollides(q, r, d, 0))
            {
                links.append({ q, r->pushersfirst });
                r->pushersfirst = links.count - 1;
            }
            if(q->pos.z < r->pos.z && shapecollides(q, r, fvec3(0, 0, 1), 0.2f))
            {
                links.append({ r, q->ridersfirst });
                q->ridersfirst = links.count - 1;
            }
        }
    }
    // stuck grows while it is walked, so blockage spreads through whole chains of pushers;
    // appendonce makes the walk end even when bodies push each other.
    for(int i = 0; i < stuck.count; i++)
        for(int l = stuck.items[i]->pushersfirst; l >= 0; l = links.items[l].next) appendonce(stuck, links.items[l].body);
    if(d.z <= 0)
    {
        for(int i = 0; i < riders.count; i++)
        {
            physbody *q = riders.items[i];
            // Moving down or sideways, a stuck rider is left behind, and bodies standing on it are
            // not added through it.
            if(listed(stuck, q)) continue;
            movebodyby(q, d);
            for(int l = q->ridersfirst; l >= 0; l = links.items[l].next) appendonce(riders, links.items[l].body);
        }
    }
    else
    {
        for(int i = 0; i < riders.count; i++)
        {
            physbody *q = riders.items[i];
            // Moving up, one stuck rider anywhere in the stack cancels the whole move. The full
            // stack is therefore checked before the second loop moves anyone.
            if(listed(stuck, q)) return false;
            for(int l = q->ridersfirst; l >= 0; l = links.items[l].next) appendonce(riders, links.items[l].body);
        }
        for(int i = 0; i < riders.count; i++) movebodyby(riders.items[i], d);
    }
    movebodyby(p, d);
    return true;
}

// ---- bouncers ----

bool bouncestep(physbody *b, float s, float e, float w)
{
    fvec3 mid = b->pos;
    // pos is at eye height, so this shifts to the middle between the body's top and bottom before
    // the liquid is sampled.
    mid.z += (b->headroom - b->eyelevel) / 2;
    uint8_t mat = materialat(&mid.x);
    if(mat == matwater || mat == matlava)
    {
        b->velocity.z -= 12.5f * s;
        // Clamped at zero so that a step longer than w stops the body instead of reversing it.
        // With s = 0.01 and w = 0.5 the factor is 0.98.
        b->velocity *= std::max(0.0f, 1 - s / w);
    }
    else b->velocity.z -= physgravity * s;
    fvec3 start = b->pos;
    bool hitother = false;
    // The second attempt spends the same step on the bounced velocity; if that is blocked too, the
    // body stays at start with its velocity turned again.
    for(int attempt = 0; attempt < 2; attempt++)
    {
        b->pos = start + b->velocity * s;
        if(collisiontest(b, b->velocity * s, 0, true))
        {
            if(hitinside)
            {
                b->pos = start;
                b->velocity *= -e;
            }
            break;
        }
        if(hitbody)
        {
            hitother = true;
            break;
        }
        b->pos = start;
        fvec3 n = hitwall, v = b->velocity;
        float len = v.magnitude();
        if(len > 0)
        {
            float vn = v.dot(n);
            // Speed loss depends on how squarely the wall is hit. With v = (0, 0, -100), n = (0,
            // 0, 1) and e = 0.5, vn is -100 and k is 0.5, giving -50 + 100 = 50 upward. A grazing
            // hit with vn near 0 keeps nearly all its speed.
            float k = 1 + (1 - e) * vn / len;
            b->velocity = v * k - n * (2 * e * vn);
        }
    }
    // Until the first successful move, being blocked counts as a hit; once contact is
    // contactbounce, walls only deflect and just other bodies are reported.
    if(b->contact != contactbounce)
    {
        if(b->pos == start) return true;
        b->contact = contactbounce;
    }
    return hitother;
}

bool advancebouncer(physbody *b, float e, float w)
{
    // Simulation resumes from physpos, since pos was left at an interpolated position by the last
    // frame.
    b->pos = b->physpos;
    if(!physicssteps)
    {
        interpolatebody(b);
        return false;
    }
    bool hit = false;
    float s = physicsstep / 1000.0f;
    for(int i = 0; i < physicssteps - 1; i++) hit |= bouncestep(b, s, e, w);
    // Holds the position before the last substep, then becomes its offset from the final one:
    // going from 40 to 42 leaves -2 for interpolatebody to work with.
    b->interpdelta = b->pos;
    hit |= bouncestep(b, s, e, w);
    b->physpos = b->pos;
    b->interpdelta -= b->physpos;
    interpolatebody(b);
    return hit;
}

// ---- settling ----

bool settletofloor(fvec3 &p, float radius, float height)
{
    for(int k = 0; k < 3; k++)
        if(!(p[k] >= 0 && p[k] < worldspan)) return false;
    // a point buried in solid has no floor of its own: the probe would pass through the solid it
    // starts in and land in whatever lies below, or fall out of the bottom of the world
    if(isentirelysolid(findcube(int(p.x), int(p.y), int(p.z), 0))) return false;
    // One ray rules out points with no floor below before the unit-by-unit descent begins.
    float d = octreeraycast(p, fvec3(0.0001f, 0.0001f, -1), float(worldspan), rayglass);
    if(d >= worldspan) return false;
    physbody probe;
    probe.bodyrole = bodycamera;
    probe.pos = p;
    probe.velocity = fvec3(0, 0, -1);
    probe.radius = probe.headroom = radius;
    probe.eyelevel = height;
    for(int i = 0; i < worldspan; i++)
    {
        // movebody may redirect the vector it gets, so each step passes a fresh copy of the
        // downward unit velocity.
        fvec3 dir = probe.velocity;
        if(!movebody(&probe, dir))
        {
            p = probe.pos;
            return true;
        }
        if(!(probe.pos.z >= 0)) return false; // through the floor and out of the world
    }
    return false;
}

bool settleentity(worldentity &e)
{
    // The game module decides how far above the floor the entity rests; without one it is 0.
    float h = activeclientents ? activeclientents->dropclearance(&e) : 0;
    return settletofloor(e.position, 1, h);
}
