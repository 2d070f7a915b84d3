// The physics clock, the substep and the move resolution.
#include "engine/world/physics.h"
#include "engine/world/bodies.h"
#include "engine/world/collision.h"
#include "engine/world/movement.h"
#include "engine/world/octree.h"
#include "engine/core/clocks.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include <cmath>
#include <algorithm>
#include <cstring>
#include <cfloat>

int physicstime = 0;
// Milliseconds simulated by one substep; physicssteps is the number of substeps the current frame
// runs.
int physicsstep = 5;
int physicssteps = 0;

int physicsgamespeed()
{
    // the setting lives with the client's frame clock; a dedicated server or test runs at 100
    ident *id = lookupident("gamespeed");
    if(!id || id->kind != identintvar || !id->storage.intvar) return 100;
    return *id->storage.intvar;
}

void resetphysicsclock()
{
    physicstime = 0;
    physicsstep = 5;
    physicssteps = 0;
}

// Rounds up to whole substeps, so physicstime may run past the frame's end. With 12 ms to cover
// and a step of 5, (12 + 4) / 5 = 3 steps advance it by 15, and the 3 ms too many shorten the next
// frame's share.
void stepphysicsclock()
{
    int ahead = gametime + gamestep - physicstime;
    if(ahead <= 0) physicssteps = 0;
    else
    {
        // Slower game speeds get finer substeps: speed 100 gives 5 ms, 40 gives 2. The lower bound
        // of 1 keeps the division below valid.
        physicsstep = std::max(1, std::min(5, physicsgamespeed() / 20));
        physicssteps = (ahead + physicsstep - 1) / physicsstep;
        physicstime += physicsstep * physicssteps;
    }
    invalidatedynents();
}

static inline bool gameallowsmove(physbody *b) { return !activegameclient || activegameclient->moveallowed(b); }
static inline void reportevent(physbody *b, bool local, int floor, int water, int material)
{
    if(!activegameclient) return;
    // the game may change anything, the stepping body included, and test it while it does
    regatherbodysteps();
    activegameclient->physicsevent(b, local, floor, water, material);
    regatherbodysteps();
}
// the test directions of the floor probes and of a body standing still, made once
static const fvec3 probedown(0, 0, -1), nomotion;
// Compares the volume bits alone, so clip or death bits do not matter, and glass is not a liquid.
static inline bool isliquid(uint8_t mat)
{
    int v = mat & matvolume;
    return v == matwater || v == matlava;
}

// Gravity collects in fallvelocity, apart from the velocity steered by input, so each can be
// damped on its own.
void applygravity(physbody *body, bool inliquid, int ms)
{
    float s = ms / 1000.0f;
    fvec3 g;
    const fvec3 &n = body->floornormal;
    // While falling, gravity points straight down. On ground steeper than physfloorz the vector is
    // the downward direction with its part along n removed; normalised, it pulls down the slope at
    // full strength however steep that is.
    if(body->contact == contactfall) g = fvec3(0, 0, -physgravity * s);
    else if(n.z > 0 && n.z < physfloorz) g = fvec3(n.x * n.z, n.y * n.z, n.z * n.z - 1).normalize() * (physgravity * s);
    if(inliquid)
    {
        // A body that swims by input does not sink. The damping below applies either way and
        // leaves 0.875 of the fall velocity after a 5 ms step.
        if(!(gameallowsmove(body) && (body->forwardmove || body->sidemove))) body->fallvelocity += g;
        body->fallvelocity *= 1 - ms / 40.0f;
    }
    else
    {
        body->fallvelocity += g;
        if(body->contact >= contactslope)
        {
            // Friction grows from none at physslopez to its full value 0.367 above it, where a 5
            // ms step keeps 1 - 5/120, about 0.958.
            float c = std::max(0.0f, std::min(1.0f, (n.z - physslopez) / 0.367f));
            body->fallvelocity *= 1 - c * ms / 120.0f;
        }
    }
}

// a body's steps of a frame mostly keep its heading
static headingsines stepheading;

// Handles jumps and turning first, then finds the wanted direction m and moves velocity a fraction
// of the way towards it. It does not change the position.
void applyvelocity(physbody *body, bool local, bool inliquid, bool floating, int ms)
{
    if(!floating)
    {
        if(body->contact >= contactslope || inliquid)
        {
            // body->inliquid still holds the state of the previous step, so this cut to an eighth
            // happens on entering the liquid and not on each step in it.
            if(body->bodyrole != bodycamera && inliquid && !body->inliquid) body->velocity *= 0.125f;
            // A request made in the air is not cleared, so it stays pending until the body has
            // ground or liquid to jump from.
            if(body->jumprequest)
            {
                body->jumprequest = 0;
                body->velocity.z = physjumpspeed;
                if(inliquid)
                {
                    body->velocity.x *= 0.125f;
                    body->velocity.y *= 0.125f;
                }
                reportevent(body, local, 1, 0, 0);
            }
        }
        if(body->contact == contactfall) body->airtime += ms;
    }
    else if(body->jumprequest)
    {
        body->jumprequest = 0;
        body->velocity.z = physjumpspeed;
    }
    fvec3 m;
    if(body->bodyrole == bodyai && body->turnrate != 0 && body->yaw != body->aimyaw)
    {
        // Degrees turned in this step: a turnrate of 360 gives 1.8 in 5 ms. The wrapping further
        // down keeps yaw within 180 of aimyaw.
        float before = body->yaw, step = ms * body->turnrate / 1000;
        if(fabsf(body->aimyaw - body->yaw) <= step)
        {
            body->yaw = body->aimyaw;
            body->turnrate = 0;
        }
        else body->yaw += body->aimyaw > body->yaw ? step : -step;
        if(body->yaw > body->aimyaw + 180) body->yaw -= 360;
        else if(body->yaw < body->aimyaw - 180) body->yaw += 360;
        // If the turned body now hits another, the turn is undone and the body heads straight away
        // from it; m is then no longer zero, so the input below is passed over.
        if(!bodieshit(body, fvec3()) && hitbody)
        {
            body->yaw = before;
            m = fvec3(body->pos.x - hitbody->pos.x, body->pos.y - hitbody->pos.y, 0);
            m.normalize();
        }
    }
    bool allowed = gameallowsmove(body);
    if(m.iszero() && allowed && (body->forwardmove || body->sidemove))
    {
        if(!floating)
        {
            // Pitch steers in liquid and for cameras; a walking body moves by yaw alone.
            dirfromangles(body->yaw, (inliquid || body->bodyrole == bodycamera) ? body->pitch : 0, body->forwardmove,
                          body->sidemove, m, stepheading);
            if(body->contact >= contactslide)
            {
                const fvec3 &n = body->floornormal;
                // The upward part that makes m lie in the floor plane. With n = (-0.6, 0, 0.8) and
                // m = (1, 0, 0) it is 0.6 / 0.8 = 0.75. In liquid it serves as a lower bound, so a
                // swimmer can rise from the floor but not press into it.
                float fz = n.z != 0 ? -(n.x * m.x + n.y * m.y) / n.z : 0;
                if(!inliquid)
                {
                    if(n.z >= physslidez) m.z = fz;
                }
                else m.z = std::max(m.z, fz);
            }
        }
        else dirfromangles(body->yaw, body->pitch, body->forwardmove, body->sidemove, m, stepheading);
        m.normalize();
    }
    fvec3 t = m * body->topspeed;
    float f;
    if(floating)
    {
        if(activegameclient && body == activegameclient->dynentbyindex(0)) t *= floatspeed / 100.0f;
        f = 6;
    }
    else if(inliquid) f = 20;
    else
    {
        // Moving straight ahead or back gives 1.3 times the speed, and so does having no firm
        // ground; together that makes 1.69.
        if(allowed) t *= ((body->forwardmove && !body->sidemove) ? 1.3f : 1.0f) * (body->contact < contactslope ? 1.3f : 1.0f);
        f = body->contact < contactslope ? 30 : 6;
    }
    // A larger f means slower response. With 5 ms steps f = 6 gives k = 24, so 1/24 of the
    // difference is closed per step; in the air f = 30 gives 1/120. k has to stay at 1 or more, or
    // the old velocity would be reversed.
    float k = f / ms * 20;
    body->velocity = (body->velocity * (k - 1) + t) / k;
}

// Gives d the direction of the changed total velocity and keeps the ratio between the two lengths.
// If the total falls from 100 to 80, a piece of 0.5 becomes 0.4. old must be taken before the
// change; if it was almost zero there is no ratio, and d stays.
void redirectmotion(physbody *body, const fvec3 &old, fvec3 &d)
{
    float m = old.magnitude();
    if(m > 1e-6f) d = (body->velocity + body->fallvelocity) * (d.magnitude() / m);
}

void adapttofloor(physbody *body, fvec3 &d, const fvec3 &n)
{
    if(n.z >= physfloorz) body->fallvelocity = fvec3();
    fvec3 old = body->velocity + body->fallvelocity;
    float k;
    if(d.dot(n) >= 0)
    {
        // The motion does not press into the surface, so nothing is done unless the body runs
        // along its present floor, to within one percent. In that case it is bent onto the new
        // floor, and k below counts only a part that points into it.
        if(body->contact < contactslide || fabsf(d.dot(body->floornormal)) > 0.01f * d.magnitude()) return;
        k = std::min(n.dot(body->velocity), 0.0f);
    }
    else k = n.dot(body->velocity);
    // Squared speed left once the part along n is gone. For velocity (10, 0, 0) and n = (-0.6, 0,
    // 0.8), k is -6 and m is 64. z becomes 7.5, and scaling to length 8 gives (6.4, 0, 4.8), so
    // the horizontal heading is kept.
    float m = body->velocity.squaredlen() - k * k;
    if(n.z != 0) body->velocity.z = -(n.x * body->velocity.x + n.y * body->velocity.y) / n.z;
    float len = body->velocity.magnitude();
    if(len > 1e-6f) body->velocity *= sqrtf(std::max(m, 0.0f)) / len;
    body->fallvelocity -= n * n.dot(body->fallvelocity);
    redirectmotion(body, old, d);
}

// adapttofloor for a piece's own motion, which is no part of the body: its length holds until the end
static inline __attribute__((always_inline)) void adaptfloor(physbody *body, fvec3 &d, const fvec3 &n)
{
    // Same steps and results as adapttofloor, so a change to one belongs in the other. The length
    // of d is taken before anything is altered.
    bool level = n.z >= physfloorz;
    if(level) body->fallvelocity = fvec3();
    fvec3 old = body->velocity + body->fallvelocity;
    float k, dlen;
    if(d.dot(n) >= 0)
    {
        if(body->contact < contactslide) return;
        dlen = d.magnitude();
        if(fabsf(d.dot(body->floornormal)) > 0.01f * dlen) return;
        k = std::min(n.dot(body->velocity), 0.0f);
    }
    else
    {
        k = n.dot(body->velocity);
        dlen = d.magnitude();
    }
    float before = body->velocity.squaredlen(), m = before - k * k;
    if(n.z != 0)
    {
        float up = -(n.x * body->velocity.x + n.y * body->velocity.y);
        body->velocity.z = n.z == 1 ? up : up / n.z;
    }
    // the same squared length before and after makes the factor exactly 1
    float after = body->velocity.squaredlen();
    // An infinite squared length can compare equal to m although the scale would not be 1, so the
    // second test sends it through the full calculation too.
    if(m != after || !(after <= FLT_MAX))
    {
        float len = sqrtf(after);
        if(len > 1e-6f) body->velocity *= sqrtf(std::max(m, 0.0f)) / len;
    }
    body->fallvelocity -= n * n.dot(body->fallvelocity);
    // with no fall velocity the old motion squares to the velocity's squared length, bit for bit
    float oldlen = level ? sqrtf(before) : old.magnitude();
    if(oldlen > 1e-6f) d = (body->velocity + body->fallvelocity) * (dlen / oldlen);
}

void slidealongwall(physbody *body, fvec3 &d, const fvec3 &wall, bool horizontalonly)
{
    fvec3 n = wall;
    // Flattening the normal leaves vertical speed alone. A purely vertical normal becomes zero,
    // and then nothing is removed.
    if(horizontalonly && n.z != 0)
    {
        n.z = 0;
        if(n.x == 0 && n.y == 0) n = fvec3();
        else n.normalize();
    }
    fvec3 old = body->velocity + body->fallvelocity;
    // With a wall normal of (-1, 0, 0), velocity (3, 4, 0) becomes (0, 4, 0). Without fall
    // velocity, d then shrinks to 4/5.
    body->velocity -= n * n.dot(body->velocity);
    body->fallvelocity -= n * n.dot(body->fallvelocity);
    redirectmotion(body, old, d);
}

void landonsurface(physbody *body, fvec3 &d, const fvec3 &n)
{
    adapttofloor(body, d, n);
    body->airtime = 0;
    body->contact = n.z >= physfloorz ? contactfloor : contactslope;
    body->floornormal = n;
}

void slidedownsurface(physbody *body, fvec3 &d, const fvec3 &n)
{
    if(n.z > 0 && n.z < physslopez)
    {
        // Steeper surfaces still count as a slide but do not bend the motion.
        if(n.z >= physslidez) adapttofloor(body, d, n);
        body->contact = contactslide;
        body->airtime = 0;
        body->floornormal = n;
    }
    else body->contact = contactfall;
}

// Climbs in small rises: a successful call lifts the body by the length of d and does not move it
// forward. A ledge 2 higher with pieces of 0.5 takes about four calls, with contactstepup marking
// the climb between them.
bool trystepup(physbody *body, fvec3 &d, float height)
{
    fvec3 start = body->pos;
    // Before a climb begins, the place beyond the edge must be free at full height. A climb under
    // way skips this test.
    if(body->contact != contactstepup)
    {
        body->pos = start + d + fvec3(0, 0, height + 0.1f);
        bool free = collisiontest(body, nomotion, 0, true);
        body->pos = start;
        if(!free) return false;
    }
    // Something overhead ends the attempt, and the body goes back to where it was.
    body->pos = start + fvec3(0, 0, d.magnitude());
    if(!collisiontest(body, fvec3(0, 0, 1), 0, true))
    {
        body->pos = start;
        return false;
    }
    if(body->contact == contactfall)
    {
        body->airtime = 0;
        body->floornormal = fvec3(0, 0, 1);
        adapttofloor(body, d, body->floornormal);
    }
    body->contact = contactstepup;
    return true;
}

// Tries the sources of a floor from the nearest outwards and puts the position back at the end.
// hitwall belongs to the latest blocked test, so it is copied before another test runs. floor may
// be filled while the result is false; movepiece uses such a steep surface for sliding.
bool findfloor(physbody *body, bool collided, const fvec3 &obstacle, bool &slide, fvec3 &floor)
{
    fvec3 start = body->pos;
    bool found = false;
    body->pos.z -= 0.1f;
    if(!collisiontest(body, probedown, body->contact == contactslope ? physslopez : physfloorz, true))
    {
        floor = hitwall;
        found = true;
    }
    else if(collided && obstacle.z >= physslopez)
    {
        floor = obstacle;
        slide = false;
        found = true;
    }
    else if(body->contact == contactstepup || body->contact == contactslide)
    {
        if(!collisiontest(body, fvec3(0, 0, -1), 0, true) && hitwall.z > 0)
        {
            floor = hitwall;
            found = floor.z >= physslopez;
        }
    }
    else if(body->contact > contactslide && body->floornormal.z < 1)
    {
        // On tilted ground the probe reaches a further radius down, so a body walking downhill
        // stays on the slope instead of falling at each step.
        body->pos.z -= body->radius;
        if(!collisiontest(body, -body->floornormal, 0.95f, true) || !collisiontest(body, fvec3(0, 0, -1), 0, true))
        {
            floor = hitwall;
            found = floor.z >= physslopez && floor.z < 1;
        }
    }
    if(collided)
    {
        if(found)
        {
            // The flatter of the two surfaces becomes the floor. If that is the obstacle, there is
            // no wall left to slide along; otherwise slide keeps the value the caller gave it.
            if(obstacle.z > floor.z)
            {
                floor = obstacle;
                slide = false;
            }
        }
        else
        {
            floor = obstacle;
            slide = obstacle.z < physslidez || obstacle.z >= physslopez;
        }
    }
    body->pos = start;
    return found;
}

// what a piece of motion reads and may change of its body, compared bit for bit
struct movestate
{
    // Floats are compared as bits, so a NaN equals itself and 0 differs from -0. A field that
    // movepiece starts to read or change has to be added here, or the early stop in stepphysent
    // would act on an incomplete picture.
    fvec3 pos, velocity, fallvelocity, floornormal, motion;
    float floormargin;
    int32_t airtime;
    uint8_t contact, wasblocked;
    physbody *standingon;
    void read(const physbody *b, const fvec3 &d)
    {
        pos = b->pos;
        velocity = b->velocity;
        fallvelocity = b->fallvelocity;
        floornormal = b->floornormal;
        motion = d;
        floormargin = b->floormargin;
        airtime = b->airtime;
        contact = b->contact;
        wasblocked = b->wasblocked;
        standingon = b->standingon;
    }
    // the body and motion as they are now, field by field in their own widths (the fields were just
    // written so, and a wider read of them would wait for the writes)
    bool same(const physbody *b, const fvec3 &d) const
    {
        uint32_t differ = bitsdiffer(pos, b->pos) | bitsdiffer(velocity, b->velocity) |
                          bitsdiffer(fallvelocity, b->fallvelocity) | bitsdiffer(floornormal, b->floornormal) |
                          bitsdiffer(motion, d) | (floatbits(floormargin) ^ floatbits(b->floormargin)) |
                          uint32_t(airtime ^ b->airtime) | uint32_t(contact ^ b->contact) | uint32_t(wasblocked ^ b->wasblocked);
        return !differ && standingon == b->standingon;
    }
    static uint32_t bitsdiffer(const fvec3 &a, const fvec3 &b)
    {
        return (floatbits(a.x) ^ floatbits(b.x)) | (floatbits(a.y) ^ floatbits(b.y)) | (floatbits(a.z) ^ floatbits(b.z));
    }
};

// a blocked piece notes in blocked the body and motion it started from: up to where it finds
// itself blocked only pos (put back) and standingon (kept aside) have changed
static inline __attribute__((always_inline)) bool movepiece(physbody *body, fvec3 &d, movestate *blocked)
{
    // Moves by d and tests; when blocked, goes back and tries to step up, then looks for a floor
    // and bends the motion along what it found. The result is true when the piece went through or
    // a step was climbed, and false when the caller may retry with the changed d.
    fvec3 start = body->pos;
    physbody *startstanding = body->standingon;
    bool camera = body->bodyrole == bodycamera;
    body->pos += d;
    bool collided = !collisiontest(body, camera ? nomotion : d, 0, true);
    if(!collided && (body->bodyrole == bodyai || body->bodyrole == bodymovable))
        collided = !collisiontest(body, nomotion, 0, false);
    fvec3 obstacle;
    bool horizontalonly = false;
    if(collided)
    {
        obstacle = hitwall;
        // A player pressed against a tilted floor or ceiling may also be touching a wall. Testing
        // the horizontal motion alone brings out that wall, which then replaces the tilted surface
        // as the obstacle.
        if(body->bodyrole == bodyplayer && ((obstacle.z >= 0.5f && d.z < 0) || (obstacle.z <= -0.5f && d.z > 0)) &&
           (d.x != 0 || d.y != 0))
        {
            fvec3 flat(d.x, d.y, 0);
            if(!collisiontest(body, flat, 0, true))
            {
                horizontalonly = hitwall.dot(d) >= 0;
                obstacle = hitwall;
            }
        }
        body->pos = start;
        if(camera) return false;
        if(blocked)
        {
            blocked->read(body, d);
            blocked->standingon = startstanding;
        }
        bool canstep = true, standing = body->contact == contactslope || body->contact == contactfloor;
        // the ground to step from: the floor stood on, or what the downward probe finds below a body
        // in the air (not the wall it ran into)
        float groundz = body->floornormal.z;
        float h;
        if(body->contact < contactslope || body->floornormal.z >= 1)
        {
            h = physstepheight;
            // Holds for the probe below and goes back to 0 before trystepup tests.
            body->floormargin = -physstepheight;
        }
        else
        {
            h = body->radius + 0.1f;
            body->floormargin = -h;
        }
        if(!standing)
        {
            // Stepping without firm footing needs ground within h. Unless a climb is under way, it
            // must also be as flat as physfloorz.
            body->pos.z -= h;
            if(collisiontest(body, fvec3(0, 0, -1), physslopez, true) ||
               (body->contact != contactstepup && hitwall.z < physfloorz))
                canstep = false;
            groundz = hitwall.z;
            body->pos = start;
        }
        body->floormargin = 0;
        if(canstep)
        {
            // On tilted ground the reach is the radius plus 0.1 instead of the full step height.
            float stepheight = groundz < 1 ? body->radius + 0.1f : physstepheight;
            if(trystepup(body, d, stepheight)) return true;
        }
    }
    bool slide = collided;
    fvec3 floor;
    bool found = findfloor(body, collided, obstacle, slide, floor);
    if(slide || (!collided && floor.z > 0 && floor.z < physslidez))
    {
        // With a floor found, the wall's normal is flattened, so sliding along it does not lift
        // the body off or push it into the ground.
        slidealongwall(body, d, slide ? obstacle : floor, found ? true : horizontalonly);
        if(body->bodyrole == bodyai || body->bodyrole == bodymovable) body->wasblocked = 1;
    }
    if(!found)
    {
        // No usable surface: the body falls. The cases left below are upward surfaces too steep to
        // stand on, which make it slide.
        if(floor.z <= 0 || floor.z >= physslopez)
        {
            body->contact = contactfall;
            return !collided;
        }
        if(floor.z >= physslidez) adaptfloor(body, d, floor);
        body->airtime = 0;
        body->contact = contactslide;
    }
    else
    {
        if(camera) return false;
        adaptfloor(body, d, floor);
        // A zero airtime is how stepphysent notices a landing after its loop.
        body->airtime = 0;
        body->contact = floor.z < physfloorz ? contactslope : contactfloor;
    }
    body->floornormal = floor;
    return !collided;
}

bool movebody(physbody *body, fvec3 &d) { return movepiece(body, d, nullptr); }

// a piece of a falling body whose tests would all be free: movepiece would move it by d, find no floor
// and change nothing else
static inline bool freefallpiece(physbody *body, const fvec3 &d)
{
    // A falling body has a single floor probe in findfloor, 0.1 below it, and the same 0.1 is
    // passed here. In other contact states findfloor may probe deeper, so they take the full path.
    if(body->contact != contactfall || body->bodyrole == bodycamera) return false;
    fvec3 next = body->pos + d;
    if(!testsfreeat(body, next, 0.1f)) return false;
    body->pos = next;
    return true;
}

// Renews the floor normal under a body at rest on something; contact stays as it is and the
// position is put back. The depth and the slope limit of each probe depend on the contact state.
void refreshgroundstate(physbody *body)
{
    if(body->contact == contactfall) return;
    body->airtime = 0;
    fvec3 start = body->pos;
    switch(body->contact)
    {
        case contactslide:
            body->pos.z -= body->radius + 0.1f;
            if(!collisiontest(body, fvec3(0, 0, -1), 0, true) && hitwall.z < physslopez) body->floornormal = hitwall;
            break;
        case contactslope:
        case contactfloor:
            body->pos.z -= 0.1f;
            if(!collisiontest(body, fvec3(0, 0, -1), body->contact == contactslope ? physslopez : physfloorz, true))
                body->floornormal = hitwall;
            else if(body->contact == contactslope)
            {
                body->pos.z -= body->radius;
                if(!collisiontest(body, fvec3(0, 0, -1), physslopez, true)) body->floornormal = hitwall;
            }
            break;
        case contactstepup:
            body->pos.z -= 4.2f;
            if(!collisiontest(body, fvec3(0, 0, -1), physslopez, true)) body->floornormal = hitwall;
            break;
        default: break;
    }
    body->pos = start;
    // Leaves a normal that points upward, so code that divides by its z has a usable value.
    if(body->contact > contactfall && body->floornormal.z <= 0) body->floornormal = fvec3(0, 0, 1);
}

bool stepphysent(physbody *body, int resolution, bool local, int ms)
{
    fvec3 probe = body->pos;
    // pos is at eye level, so this is three quarters of the way up the body. With eyelevel 14 and
    // headroom 1 the offset is (3 - 14) / 4 = -2.75, which is 11.25 above the feet out of 15.
    probe.z += (3 * body->headroom - body->eyelevel) / 4;
    uint8_t mat = bodymaterialat(body, &probe.x);
    bool inliquid = isliquid(mat);
    bool camera = body->bodyrole == bodycamera;
    bool floating = body->lifestate == bodyediting || (body->lifestate == bodyspectator && !camera);
    fvec3 motion;
    if(floating)
    {
        applyvelocity(body, local, inliquid, true, ms);
        motion = body->velocity;
    }
    else
    {
        if(!camera) applygravity(body, inliquid, ms);
        applyvelocity(body, local, inliquid, false, ms);
        motion = body->velocity;
        // Halves the steered motion alone; the fall velocity is added afterwards at full size.
        if(!camera && inliquid) motion *= 0.5f;
    }
    motion = (motion + body->fallvelocity) * (ms / 1000.0f);
    // Both are filled afresh by the tests of this step.
    body->wasblocked = 0;
    body->standingon = nullptr;
    body->inmotion = 1;
    fvec3 before = body->pos;
    if(floating)
    {
        if(body->contact != contactfloat)
        {
            body->contact = contactfloat;
            body->airtime = 0;
            body->fallvelocity = fvec3();
        }
        body->pos += motion;
    }
    else
    {
        int oldair = body->airtime;
        if(resolution < 1) resolution = 1;
        // Shorter pieces keep a fast body from skipping over thin obstacles.
        motion /= float(resolution);
        int failures = 0;
        // True when this call opened the steps and so has to close them; advancephysent may
        // already hold them open.
        bool opened = !camera && beginbodysteps(body);
        // Hides the position of the same name outside the loop, which the lastmovetime test
        // further down uses.
        movestate before;
        for(int i = 0; i < resolution; i++)
        {
            if(freefallpiece(body, motion)) continue;
            // Up to four blocked pieces are repeated, so a resolution of 10 makes at most 14
            // passes. A blocked camera gives up the whole step at once.
            if(!movepiece(body, motion, camera ? nullptr : &before))
            {
                if(camera) return false;
                // a blocked piece that left the body and its motion as they were is blocked again
                // with the same results each time: the rest of the pieces change nothing
                if(before.same(body, motion)) break;
                // a few blocked pieces are retried with the redirected motion
                if(++failures <= 4) i--;
            }
        }
        if(opened) endbodysteps();
        if(oldair > physlandingtime && !body->airtime && !inliquid) reportevent(body, local, -1, 0, 0);
    }
    if(!camera && body->lifestate == bodyalive) gridlinkdynent(body);
    // A body on the ground and almost still counts as at rest until the next step.
    if(!body->airtime && body->contact >= contactfloor && body->velocity.squaredlen() < 0.0001f) body->inmotion = 0;
    body->laststeptime = gametime;
    if(body->pos != before) body->lastmovetime = gametime;
    if(body->sidemove)
    {
        // Strafing leans the view by ms / 30 per step, up to maxroll. Without it the roll decays,
        // divided by about 1.09 per 5 ms step.
        body->roll += body->sidemove * ms / -30.0f;
        body->roll = std::max(-float(maxroll), std::min(float(maxroll), body->roll));
    }
    else body->roll = body->roll / (sqrtf(float(ms)) / 25 + 1);
    if(camera) return true;
    int found = 0;
    // Entering is judged at three quarters of the height, leaving only once the middle is out as
    // well. The gap keeps a body floating at the surface from sending enter and leave events in
    // turn.
    if(body->inliquid)
    {
        if(inliquid) found = mat & matvolume;
        else
        {
            fvec3 mid = body->pos;
            mid.z += (body->headroom - body->eyelevel) / 2;
            mat = bodymaterialat(body, &mid.x);
            if(isliquid(mat)) found = mat & matvolume;
            else reportevent(body, local, 0, 1, body->inliquid);
        }
    }
    else if(inliquid)
    {
        found = mat & matvolume;
        reportevent(body, local, 0, -1, found);
    }
    body->inliquid = found;
    // mat is the latest sample: the one taken before the move, or the one at the middle if the
    // body was about to leave the liquid.
    if(body->lifestate == bodyalive && (body->pos.z < 0 || (mat & matdeath)) && activegameclient)
    {
        regatherbodysteps();
        activegameclient->deadlycontact(body);
        regatherbodysteps();
    }
    return true;
}

void advancephysent(physbody *body, int resolution, bool local)
{
    if(!physicssteps)
    {
        if(local) interpolatebody(body);
        return;
    }
    // Between frames pos holds the interpolated place for display, so the simulation goes on from
    // the stored one.
    if(local) body->pos = body->physpos;
    // the world stays as it is through the body's steps of this frame
    bool opened = body->bodyrole != bodycamera && beginbodysteps(body);
    // The last substep is kept out of the loop so that its displacement can be measured.
    for(int i = 0; i < physicssteps - 1; i++) stepphysent(body, resolution, local, physicsstep);
    if(!local)
    {
        stepphysent(body, resolution, local, physicsstep);
        if(opened) endbodysteps();
        return;
    }
    // Holds the place before the last substep, then becomes the offset back to it: moving from 10
    // to 10.5 leaves -0.5. physpos is stored before interpolatebody runs, and the next frame
    // starts from it.
    body->interpdelta = body->pos;
    stepphysent(body, resolution, local, physicsstep);
    if(opened) endbodysteps();
    body->physpos = body->pos;
    body->interpdelta -= body->physpos;
    interpolatebody(body);
}
