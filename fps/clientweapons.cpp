// What the fps client's weapons put into the world: firing and hit resolution, the hit reports sent
// to the server, shot effects, rockets and monster projectiles in flight, explosions, grenades, gibs
// and debris, and the weapon selection commands.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include "common/random.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/world/bodies.h"
#include "engine/world/placement.h"
#include "engine/world/raycast.h"
#include "fps/client.h"
#include "fps/gamecues.h"

// ray mode of shots: entities, map models by their triangles (through the see-through texels of their
// skins) and glass stop them
enum
{
    // The wall check, pellet ends, missile landings and followed particles share this mode, so
    // they stop at the same surfaces.
    shotraymode = raytestents | raymodeltrees | rayalphaskins | rayglass
};
enum
{
    // The cap is reached at 1000 damage, since damageeffect makes one particle per 10 points.
    maxbloodparticles = 100
};

// a random integer below n
static int randombelow(int n) { return n > 0 ? (int)((nextrandom() & 0xFFFFFF) % (unsigned)n) : 0; }

// Works on a copy, so a const vector or a temporary can be passed without being changed.
static fvec3 unitvector(fvec3 v) { return v.normalize(); }

// The pointer is the client given at registration; each thunk turns it back and forwards the
// command's arguments.
static fpsclient *ctx(void *p) { return (fpsclient *)p; }
static void weaponthunk(void *p, const char *a, const char *b, const char *c) { ctx(p)->weapons.weaponcmd(a, b, c); }
static void getweaponthunk(void *p) { setresultint(ctx(p)->localactor->selectedweapon); }
static void setweaponthunk(void *p, int *gun, int *force) { ctx(p)->weapons.setweaponcmd(*gun, *force); }
static void nextweaponthunk(void *p, int *dir, int *force) { ctx(p)->weapons.nextweaponcmd(*dir, *force); }
static void cycleweaponthunk(void *p, const char *a, const char *b, const char *c, const char *d, const char *e)
{
    const char *args[5] = { a, b, c, d, e };
    ctx(p)->weapons.cycleweaponcmd(args);
}

// The console keeps pointers to these members and to the owner, so both objects must stay in place
// for as long as the commands and variables can be used.
fpsweapons::fpsweapons(fpsclient &owner) : cl(owner)
{
    registerintvar("maxdebris", 10, 25, 1000, &maxdebris, nullptr, identpersist);
    registerintvar("maxbarreldebris", 5, 10, 1000, &maxbarreldebris, nullptr, identpersist);
    registerintvar("blood", 0, 1, 1, &blood, nullptr, identpersist);
    registercontextcommand("weapon", weaponthunk, "sss", &owner);
    registercontextcommand("getweapon", getweaponthunk, "", &owner);
    registercontextcommand("setweapon", setweaponthunk, "ii", &owner);
    registercontextcommand("nextweapon", nextweaponthunk, "ii", &owner);
    registercontextcommand("cycleweapon", cycleweaponthunk, "sssss", &owner);
}

fpsweapons::~fpsweapons()
{
    // The bouncer list holds raw pointers that it owns, so the bodies must be deleted before the
    // list's storage is released.
    clear();
    bouncers.release();
    missiles.release();
    hits.release();
}

// A null owner removes everything; otherwise just that actor's bouncers and missiles go. Both keep
// a raw owner pointer that later frames read, so this has to run before an actor is destroyed. The
// index stays put after a removal because another element has taken that slot.
void fpsweapons::clear(fpsactor *owner)
{
    for(int i = 0; i < bouncers.length();)
    {
        if(owner && bouncers[i]->owner != owner)
        {
            i++;
            continue;
        }
        delete bouncers[i];
        bouncers.remove(i);
    }
    for(int i = 0; i < missiles.length();)
    {
        if(owner && missiles[i].owner != owner)
        {
            i++;
            continue;
        }
        missiles.remove(i);
    }
}

// the middle of a body's box
static fvec3 bodymiddle(const physbody *b)
{
    fvec3 m = b->pos;
    // The box runs from pos.z - eyelevel to pos.z + headroom. With an eyelevel of 14 and a
    // headroom of 2, the middle lies 6 below pos.
    m.z += (b->headroom - b->eyelevel) / 2;
    return m;
}

// the nearest live body other than the shooter whose box the segment crosses; earlier bodies win ties
static dynbody *nearestbodyhit(fpsclient &cl, const physbody *shooter, const fvec3 &from, const fvec3 &to)
{
    dynbody *best = nullptr;
    float bestdist = 1e16f;
    for(int i = 0; i < cl.dynentcount(); i++)
    {
        dynbody *o = cl.dynentbyindex(i);
        if(!o || o == shooter || o->lifestate != bodyalive) continue;
        // Nearness is measured between the two positions, not to the point where the segment
        // enters the box. Testing it first skips the box test for bodies that could not win.
        float dist = shooter->pos.dist(o->pos);
        if(dist < bestdist && segmenthitsent(o, from, to))
        {
            best = o;
            bestdist = dist;
        }
    }
    return best;
}

// the world point a ray from the origin toward the point meets; the point itself when nothing is hit
static fvec3 worldhit(const fvec3 &from, const fvec3 &toward)
{
    // The second point gives the direction alone, so the hit may lie nearer or farther than that
    // point. A negative result means that nothing was met.
    fvec3 dir = unitvector(toward - from), hit;
    if(raycasthitpos(from, dir, hit, 0, shotraymode) < 0) return toward;
    return hit;
}

// an offset of integer components in -50..50 no longer than 50
static fvec3 spreadoffset()
{
    fvec3 o;
    // Draws from the cube are repeated until one falls inside the sphere, which keeps the corners
    // from being favoured.
    do o = fvec3(randombelow(101) - 50, randombelow(101) - 50, randombelow(101) - 50);
    while(o.magnitude() > 50);
    return o;
}

void fpsweapons::spreadshotgun(const fvec3 &from, const fvec3 &to)
{
    // The spread grows with distance, so the cone keeps its shape: at 500 the scale is 2, and an
    // offset of 50 becomes 100 sideways or, after the halving below, 50 in height.
    float scale = to.dist(from) * 4 / 1000;
    for(fvec3 &ray : shotgunrays)
    {
        fvec3 o = spreadoffset() * scale;
        o.z /= 2;
        ray = worldhit(from, to + o);
    }
}

void fpsweapons::rollview(fpsactor *d, int damage)
{
    // The roll grows in the direction the view already leans, and a level view tips to a random
    // side. 10 damage adds 20.
    float r = 2.0f * damage;
    if(d->roll > 0) d->roll += r;
    else if(d->roll < 0) d->roll -= r;
    else d->roll += nextrandom() & 1 ? r : -r;
}

void fpsweapons::damageeffect(fpsactor *target, int damage, bool text)
{
    if(blood)
    {
        fvec3 at = target->pos;
        // The blood starts 60% of the way up from the feet to the top of the body.
        at.z = target->pos.z - target->eyelevel + 0.6f * (target->eyelevel + target->headroom);
        // Integer division: a hit below 10 damage gives a count of 0.
        int count = damage / 10;
        gameservices().burst(partblood, count > maxbloodparticles ? maxbloodparticles : count, 1000, at);
    }
    if(text)
    {
        fixedstring label;
        fixedformat(label, "@%d", damage);
        fvec3 at = target->pos;
        at.z += target->headroom + 4;
        gameservices().spawntextlabel(at, label.text, parttextorange, 2000);
    }
}

void fpsweapons::painsound(fpsactor *target)
{
    // The player's own pain has no position, while others are heard where they stand. The five
    // sounds from soundpain1 on must keep consecutive numbers.
    if(target == cl.localactor) gameservices().emitsound(soundpainself, nullptr);
    else gameservices().emitsound(soundpain1 + randombelow(5), &target->pos);
}

// The label and the blood use damage, while the view effects use felt, which can be smaller after
// absorption. With reported set, the pain sound plays whatever the target's health is.
void fpsweapons::hitfeedback(fpsactor *target, const fvec3 &from, int damage, int felt, bool viewed, bool number, bool reported)
{
    if(viewed)
    {
        gameservices().blend(felt);
        gameservices().compass(felt, from);
        rollview(target, felt);
        // the slow-motion modes never let the player die
        if(modeisslowmo(cl.activemode) && cl.localactor->health < 1) cl.localactor->health = 1;
    }
    damageeffect(target, damage, number);
    if(reported || target->health > 0) painsound(target);
}

// Takes one of three routes: movables and monsters are passed to their own handlers, single player
// applies the damage at once, and multiplayer queues a report in hits for the message that
// follows. Callers must clear hits before a shot and send it afterwards.
void fpsweapons::dealhit(int damage, dynbody *body, fpsactor *actor, const fvec3 &dir, int weapon, int info)
{
    fpsactor *me = cl.localactor;
    if(actor == me && body != me) cl.lasthit = cl.framemillis;
    if(body->bodyrole == bodymovable)
    {
        cl.movables.hitmovable((movableprop *)body, damage, actor, dir, weapon);
        return;
    }
    // The cast below relies on this test, since the fields used from here on belong to players and
    // monsters.
    if(body->bodyrole != bodyplayer && body->bodyrole != bodyai) return;
    fpsactor *target = (fpsactor *)body;
    // Set on each hit that gets this far, not just on a fatal one.
    target->deathtime = cl.framemillis;
    if(actor->bodyrole == bodyplayer) actor->damagedealt += damage;
    target->overkill = 0;
    bool multiplayer = modeismultiplayer(cl.activemode);
    // In multiplayer another player's velocity is left alone; monsters and this client's own
    // player are pushed here.
    if(target->bodyrole == bodyai || !multiplayer || target == me)
    {
        // A weight of zero or less would break the division below, so it counts as 1.
        int weight = target->weight > 0 ? target->weight : 1;
        // 100 damage on a weight of 100 gives a push of 80; a rocket raises that to 400 on its own
        // shooter, 240 on a monster and 160 on another player. The long long keeps the product
        // from overflowing.
        fvec3 v = dir * (float)((long long)damage * 80 / weight);
        if(weapon == gunrocket || weapon == gungrenade) v *= target == actor ? 5 : target->bodyrole == bodyai ? 3 : 2;
        target->velocity += v;
        if(target->bodyrole == bodyai)
        {
            cl.monsters.monsterhurt((fpsmonster *)target, damage, actor);
            return;
        }
        if(!multiplayer)
        {
            // The push above has already been applied, so a dead player's body still moves when
            // hit.
            if(target->lifestate != bodyalive || cl.inintermission) return;
            int taken = absorbdamage(*target, damage);
            hitfeedback(target, actor->pos, damage, taken, target == me, target != me, false);
            // This test must follow hitfeedback, which lifts the local player's health back to 1
            // in the slow-motion modes, so no kill is reported there.
            if(target->health <= 0) cl.reportkill(target, actor);
            return;
        }
    }
    hitreport &h = *hits.extend(1);
    h.target = target->clientnum;
    h.lifesequence = target->lifesequence;
    h.info = info;
    // The direction is sent as hundredths, so 0.5 becomes 50. For the local player it is zero, as
    // the push was already added above.
    for(int k = 0; k < 3; k++) h.dir[k] = target == me ? 0 : (int)(dir[k] * 100);
    // shown here: the server's report of this hit names this client as the actor and shows nothing again
    hitfeedback(target, actor->pos, damage, damage, target == me, true, true);
}

// Runs one shot from start to end: wait, ammo, kickback, clipping the aim, hits, visuals, message.
// The order matters: the pellet ends are chosen first, hit resolution then shortens them, and the
// visuals and the message use the results.
void fpsweapons::fireweapon(fpsactor *d, const fvec3 &target)
{
    fpsactor *me = cl.localactor;
    int elapsed = cl.framemillis - d->lastaction;
    // Nothing has been changed yet, so calling this on each frame during the wait has no effect.
    if(elapsed < d->weaponwait) return;
    d->weaponwait = 0;
    if(d == me && !d->attacking) return;
    d->lastaction = cl.framemillis;
    // A number outside the table falls back to the fist, so the ammo and table lookups below stay
    // in range.
    int gun = d->selectedweapon < 0 || d->selectedweapon >= weaponcount ? gunfist : d->selectedweapon;
    d->lastattackweapon = gun;
    if(d->ammo[gun] <= 0)
    {
        if(d != me) return;
        gameservices().emitsound(soundnoammo, nullptr);
        cl.clientcom.queuegamemessage(makemsg(msgsoundcue, { soundnoammo }));
        // The wait keeps a held trigger from repeating the empty click and its message on each
        // frame.
        d->weaponwait = 600;
        // No weapon has the number -1, so drawviewweapon won't show a firing animation for this
        // attempt.
        d->lastattackweapon = -1;
        if(d->lifestate == bodyalive) selectweapon(fallbackweapon());
        return;
    }
    // The fist uses up no ammo, but its count must still be above 0 to pass the test above.
    if(gun != gunfist) d->ammo[gun]--;
    const weaponinfo &w = weapontable[gun];
    fvec3 from = d->pos, to = target;
    float dist = to.dist(from);
    fvec3 unit = unitvector(to - from);
    // A kickback of 20 pushes the shooter back by 50 and raises the pitch by 1.
    d->velocity += unit * (w.kickback * -2.5f);
    if(d->pitch < 80) d->pitch += w.kickback * 0.05f;
    // Here -1 means that the shot reaches its target point, and a range of 0 means no range limit.
    // With range 100 and a target 500 away, a wall at 300 leaves the limit at 100, while a wall at
    // 80 lowers it to 80.
    float limit = w.range && dist > w.range ? w.range : -1;
    float wall = octreeraycast(from, unit, dist, shotraymode);
    if(wall >= 0 && wall < dist && (limit < 0 || wall < limit)) limit = wall;
    if(limit >= 0) to = from + unit * limit;
    if(gun == gunshotgun) spreadshotgun(from, to);
    else if(gun == gunchaingun)
    {
        // A quarter of the shotgun's spread: at most 50 sideways at a distance of 1000, and half
        // that in height.
        fvec3 o = spreadoffset() * (to.dist(from) / 1000);
        o.z /= 2;
        to = worldhit(from, to + o);
    }
    // elapsed was taken before lastaction was overwritten, so it is the time since the previous
    // shot. Rapid fire at gaps of 200 ms or less doesn't repeat the sound.
    if(d->quadleft > 0 && elapsed > 200)
    {
        if(d == me)
        {
            gameservices().emitsound(soundquadfire, nullptr);
            cl.clientcom.queuegamemessage(makemsg(msgsoundcue, { soundquadfire }));
        }
        else gameservices().emitsound(soundquadfire, &d->pos);
    }
    // The list must hold this shot's hits alone. For a projectile weapon it stays empty in the
    // shot message, and the hits follow in the detonation message.
    hits.clear();
    if(!w.projspeed)
    {
        int damage = w.damage * quadmultiplier(*d);
        if(d->bodyrole == bodyai) damage /= 4;
        fvec3 shotdir = unitvector(to - from);
        if(gun == gunshotgun)
        {
            bool resolved[20] = {};
            // Each pass gathers the pellets that strike one body into a single dealhit, and a
            // pellet that strikes another body asks for one more pass. If 12 pellets strike one
            // body and 4 another, the first pass deals 12 times the damage and the second 4 times.
            // A pass that asks for another has resolved at least one pellet, so the loop ends.
            for(bool conflict = true; conflict;)
            {
                conflict = false;
                dynbody *passtarget = nullptr;
                int count = 0;
                for(int r = 0; r < 20; r++)
                    if(!resolved[r])
                    {
                        dynbody *o = nearestbodyhit(cl, d, from, shotgunrays[r]);
                        if(!o) continue;
                        if(passtarget && o != passtarget)
                        {
                            conflict = true;
                            continue;
                        }
                        resolved[r] = true;
                        count++;
                        passtarget = o;
                        // Pulls the pellet's end back from the wall to the body's distance, so
                        // that its streak and sparks stop at the target.
                        shotgunrays[r] = from + unitvector(shotgunrays[r] - from) * from.dist(o->pos);
                    }
                if(count) dealhit(damage * count, passtarget, d, shotdir, gun, count);
            }
            // Pellets that struck no body ended on the world and leave their marks there.
            for(int r = 0; r < 20; r++)
                if(!resolved[r])
                    gameservices().decal(decalkindbullet, shotgunrays[r], unitvector(from - shotgunrays[r]), 2,
                                         fvec3(255, 255, 255));
        }
        else
        {
            dynbody *o = nearestbodyhit(cl, d, from, to);
            if(o)
            {
                dealhit(damage, o, d, shotdir, gun, 1);
                to = from + shotdir * from.dist(o->pos);
            }
            else if(gun != gunfist && gun != gunbite)
                gameservices().decal(decalkindbullet, to, unitvector(from - to), gun == gunrifle ? 3 : 2, fvec3(255, 255, 255));
        }
    }
    // Must come after hit resolution, which moves the end points. Passing local as true keeps the
    // bullet marks made above from being drawn twice.
    startshotvisuals(gun, from, to, d, true);
    if(d == me)
    {
        // The time is counted from the start of the map, and the hit list follows the eight
        // numbers.
        netmessage m = makemsg(msgfireshot, { cl.framemillis - cl.mapstarttime, gun, packx16(from.x), packx16(from.y),
                                              packx16(from.z), packx16(to.x), packx16(to.y), packx16(to.z) });
        appendhits(m);
        cl.clientcom.queuegamemessage(m);
    }
    d->weaponwait = w.attackdelay;
    // Counts what the shot could have dealt, hit or miss: with a table damage of 10 and a
    // multiplier of 1, the shotgun adds 200.
    d->damagefired += w.damage * (gun == gunshotgun ? 20 : 1) * quadmultiplier(*d);
}

// Gives the point from which a shot is drawn, not the one from which it is traced; hits are
// resolved from the actor's pos.
fvec3 fpsweapons::shotorigin(fpsactor *d, const fvec3 &target)
{
    fpsactor *viewed = intvarvalue("thirdperson") ? cl.localactor : cl.viewedplayer();
    if(d == viewed && !gameservices().viewoutsideplayer())
    {
        // In first person the point lies 2 ahead of the eye, and with the gun shown it moves down
        // and to the right to meet the model.
        fvec3 o = d->pos + unitvector(target - d->pos) * 2;
        if(cl.hudgun)
        {
            fvec3 up, right;
            gameservices().cameraaxes(up, right);
            o = o - up + right * 0.8f;
        }
        return o;
    }
    fvec3 front, right;
    dirfromangles(d->yaw, d->pitch, 1, 0, front);
    fvec3 o = d->pos + front * d->radius;
    if(d->bodyrole != bodyai)
    {
        // Moves the height from the eyes to three quarters of the body's height: with an eyelevel
        // of 14 and a headroom of 2 that is 2 below the eyes. Monsters keep the plain point at
        // their front.
        o.z += 0.75f * (d->eyelevel + d->headroom) - d->eyelevel;
        dirfromangles(d->yaw, 0, 0, -1, right);
        o += right * (0.5f * d->radius) + front * d->radius;
    }
    return o;
}

// a new bouncing body's position, offset and interpolation, once placed outside its owner
static void settlebouncer(fpsweapons &w, bouncebody *b, const fvec3 &dir, const fvec3 &aim)
{
    // The body must leave its owner's box before the offset is taken, because the offset is the
    // gap between the drawn muzzle and this final position. It then fades out over 500 ms.
    if(b->owner) raytoentbox(b, dir, b->owner, 0.1f);
    b->offset = (b->owner ? w.shotorigin(b->owner, aim) : b->pos) - b->pos;
    b->offsettime = 500;
    b->physpos = b->pos;
    b->interpdelta = fvec3();
    // The list owns the body from here on; updatebouncers or clear deletes it.
    w.bouncers.append(b);
}

// Shows the shot and creates its grenade or missile. The local flag is stored in the projectile
// and later decides whether this client resolves its hits or just shows it.
void fpsweapons::startshotvisuals(int gun, const fvec3 &from, const fvec3 &to, fpsactor *d, bool local)
{
    // a number outside the weapon table (from the network) shows nothing
    if(gun < 0 || gun >= weaponcount) return;
    const weaponinfo &w = weapontable[gun];
    if(w.sound >= 0) gameservices().emitsound(w.sound, d == cl.localactor ? nullptr : &d->pos);
    const fvec3 white(255, 255, 255);
    switch(gun)
    {
        case gunshotgun:
            // Reads shotgunrays as they stand, so spreadshotgun must have filled them for this
            // shot.
            for(const fvec3 &end : shotgunrays)
            {
                gameservices().burst(partspark, 20, 250, end);
                gameservices().streak(shotorigin(d, end), end, 300, partstreak);
                if(!local) gameservices().decal(decalkindbullet, end, unitvector(from - end), 2, white);
            }
            break;
        case gunchaingun:
        case gunpistol:
        case gunrifle:
            gameservices().burst(partspark, 200, 250, to);
            if(gun == gunrifle) gameservices().alongline(partrifletrail, shotorigin(d, to), to, 500);
            else gameservices().streak(shotorigin(d, to), to, 600, partstreak);
            if(!local) gameservices().decal(decalkindbullet, to, unitvector(from - to), gun == gunrifle ? 3 : 2, white);
            break;
        case gungrenade:
        {
            bouncebody *b = new bouncebody;
            b->bodyrole = bodybouncer;
            b->pos = from;
            b->radius = b->eyelevel = b->headroom = 1.5f;
            b->lifetime = 2000;
            b->local = local;
            b->owner = d;
            b->kind = bouncegrenade;
            b->launchtime = cl.framemillis;
            fvec3 aim = to;
            // Aims above the target by an eighth of the distance to make up for the fall: 50
            // higher at 400 away.
            aim.z += to.dist(from) / 8;
            fvec3 dir = unitvector(aim - from);
            b->velocity = dir * 200;
            settlebouncer(*this, b, dir, aim);
            break;
        }
        case gunrocket:
        case gunfireball:
        case guniceball:
        case gunslimeball:
        {
            missile &m = *missiles.extend(1);
            // A projspeed of 50 gives 200 for a player's missile and 100 for a monster's.
            m.speed = (float)(d->bodyrole == bodyai ? w.projspeed * 4 / 2 : w.projspeed * 4);
            m.dir = unitvector(to - from);
            m.pos = from;
            m.dest = to;
            // The missile flies from the eye line but is drawn from the muzzle, and the gap closes
            // over 500 ms.
            m.offset = shotorigin(d, to) - from;
            m.offsettime = 500;
            m.weapon = gun;
            m.local = local;
            m.owner = d;
            // The launch time serves as the shot's id; senddetonation makes it relative to the
            // start of the map.
            m.shotid = cl.framemillis;
            break;
        }
        default: break;
    }
}

// the damage of a projectile of the owner
static int projectiledamage(const fpsactor *owner, int gun)
{
    // The multiplier is read at the time of the call, so a missile in flight follows its owner's
    // present state, not the one at launch.
    int damage = weapontable[gun].damage * quadmultiplier(*owner);
    return owner->bodyrole == bodyai ? damage / 4 : damage;
}

void fpsweapons::appendhits(netmessage &m) const
{
    // The count goes first, then six numbers for each hit.
    m.i(hits.length());
    for(const hitreport &h : hits) m.i(h.target).i(h.lifesequence).i(h.info).i(h.dir[0]).i(h.dir[1]).i(h.dir[2]);
}

void fpsweapons::senddetonation(int gun, int shotid)
{
    // Sends whatever hits holds, so it must run before the list is cleared for the next
    // projectile.
    netmessage m = makemsg(msgdetonation, { cl.framemillis - cl.mapstarttime, gun, shotid - cl.mapstarttime });
    appendhits(m);
    cl.clientcom.queuegamemessage(m);
}

void fpsweapons::advancemissiles(int elapsed)
{
    const fvec3 white(255, 255, 255);
    for(int i = 0; i < missiles.length();)
    {
        missile &m = missiles[i];
        m.offsettime = m.offsettime > elapsed ? m.offsettime - elapsed : 0;
        int damage = projectiledamage(m.owner, m.weapon);
        bool monstershot = weapontable[m.weapon].projparticle != 0;
        float dist = m.dest.dist(m.pos);
        float travel = m.speed > 0 ? dist * 1000 / m.speed : 0;
        // At speed 200 and 100 from its end, a missile needs 500 ms, so a 20 ms frame moves it 4%
        // of the way. When less time is needed than the frame has, the step is 1 and it lands
        // exactly on dest without overshooting.
        float step = elapsed / std::max((float)elapsed, travel);
        fvec3 v = m.pos + (m.dest - m.pos) * step;
        hits.clear();
        bool finished = false;
        if(m.local)
        {
            for(int k = 0; k < cl.dynentcount(); k++)
            {
                dynbody *o = cl.dynentbyindex(k);
                if(!o || o == m.owner || o->lifestate != bodyalive) continue;
                // The cheap test on x and y drops distant bodies before the box test.
                if(fabsf(o->pos.x - v.x) > 10 || fabsf(o->pos.y - v.y) > 10 || !segmenthitsent(o, m.pos, v)) continue;
                if(monstershot)
                {
                    gameservices().burst(partspark, 100, 200, v);
                    gameservices().emitsound(soundbounce, &v);
                }
                else
                {
                    // The struck body is left out of the blast because it takes the full damage
                    // from the dealhit below.
                    detonateshot(true, m.owner, v, o, damage, gunrocket);
                    gameservices().decal(decalkindscorch, v, m.dir * -1, 20, white);
                }
                dealhit(damage, o, m.owner, unitvector(bodymiddle(o) - v), m.weapon, 0);
                finished = true;
                break;
            }
        }
        if(!finished)
        {
            // The distance is the one from before this frame's move, so a missile is drawn at
            // least once more before it ends.
            if(dist >= 4)
            {
                fvec3 drawn = v + m.offset * (m.offsettime / 500.0f);
                if(monstershot)
                {
                    gameservices().throttledburst(partsmoke, 1, 300, drawn, 2);
                    gameservices().burst(weapontable[m.weapon].projparticle, 1, 1, drawn);
                }
                else gameservices().throttledburst(partsmokepuff, 1, 300, drawn, 2);
                m.pos = v;
                i++;
                continue;
            }
            if(!(m.pos == m.dest))
            {
                // The missile is close to its aim point, which need not be on a surface. The ray
                // finds what lies ahead: at 4 or more the missile flies on to that new end next
                // frame, and below that it goes off now.
                fvec3 hit;
                float d = raycasthitpos(m.pos, m.dir, hit, 0, shotraymode);
                // nothing ahead in an open world: it lands where it is
                m.dest = d >= 0 ? hit : m.pos;
                if(d >= 4)
                {
                    i++;
                    continue;
                }
            }
            // Monster projectiles end in sparks and a sound, with no blast damage.
            if(monstershot)
            {
                gameservices().burst(partspark, 100, 200, v);
                gameservices().emitsound(soundbounce, &v);
            }
            else
            {
                detonateshot(m.local, m.owner, v, nullptr, damage, gunrocket);
                gameservices().decal(decalkindscorch, v, m.dir * -1, 20, white);
            }
        }
        // Sent once for each local missile, even when it struck nobody.
        if(m.local) senddetonation(m.weapon, m.shotid);
        missiles.remove(i);
    }
}

void fpsweapons::detonateshot(bool local, fpsactor *owner, const fvec3 &v, physbody *excluded, int damage, int gun)
{
    gameservices().burst(partspark, 200, 300, v);
    gameservices().emitsound(soundexplosion, &v);
    gameservices().explosion(v, blastradius, gun == gunrocket || gun == gunbarrel ? partexplosion : partexplosiongreen, -1);
    // The flash starts from the same radius and colour that contributelights gives the rocket or
    // grenade in flight.
    float initradius = gun == gunrocket ? 20 : gun == gungrenade ? 8 : 0;
    fvec3 initcolour = gun == gunrocket ? fvec3(1, 0.75f, 0.5f) : gun == gungrenade ? fvec3(0.25f, 1, 1) : fvec3();
    gameservices().light(v, 46, fvec3(2, 1.5f, 1), 900, 100, 0, initradius, initcolour);
    // With maxdebris at 25 this gives 5 to 24 pieces. maxbarreldebris may be as low as 5, hence
    // the floor of 1.
    int debris = gun == gunbarrel ? 5 + randombelow(std::max(maxbarreldebris - 5, 1)) : 5 + randombelow(maxdebris - 5);
    // A blast exactly at the owner's position has no direction, so the vector stays zero. For
    // rockets the debris starts 8 back toward the owner instead of at the surface.
    fvec3 away = owner && !(owner->pos == v) ? unitvector(owner->pos - v) : fvec3();
    fvec3 origin = gun == gunrocket ? v + away * 8 : v;
    if(debris > 0)
    {
        carriedlight light;
        for(int i = 0; i < debris; i++)
            tossbouncebody(origin, owner, gun == gunbarrel ? bouncebarreldebris : bouncedebris, &light);
    }
    // Other clients' explosions stop here after their effects; their damage is not worked out on
    // this client.
    if(!local) return;
    for(int i = 0; i < cl.dynentcount(); i++)
    {
        dynbody *o = cl.dynentbyindex(i);
        if(!o || o == excluded || o->lifestate != bodyalive) continue;
        fvec3 middle = bodymiddle(o);
        float d = middle.dist(v);
        if(d >= blastradius) continue;
        int amount = blastdamage(damage, d);
        if(gun == gunrocket && o == owner) amount /= 2;
        // The distance travels in sixteenths, so 10.5 is sent as 168. A missile's direct hit
        // passes 0, the same as a blast at the body's middle.
        dealhit(amount, o, owner, unitvector(middle - v), gun, (int)(d * 16));
    }
}

void fpsweapons::tossbouncebody(const fvec3 &origin, fpsactor *owner, int kind, const carriedlight *light)
{
    fvec3 dir;
    dir.z = randombelow(100) - 50;
    dir.y = randombelow(100) - 50;
    dir.x = randombelow(100) - 50;
    dir.normalize();
    bouncebody *b = new bouncebody;
    b->bodyrole = bodybouncer;
    b->pos = origin;
    b->radius = b->eyelevel = b->headroom = kind == bouncedebris ? 0.5f : 1.5f;
    b->local = true;
    // Lasts from 1000 to 1999 ms; the speed below is from 20 to 119.
    b->lifetime = 1000 + randombelow(1000);
    b->owner = owner;
    b->kind = kind;
    b->launchtime = cl.framemillis;
    if(light) b->light = *light;
    b->velocity = dir * (float)(20 + randombelow(100));
    settlebouncer(*this, b, dir, origin + dir);
}

void fpsweapons::updatebouncers(int elapsed)
{
    for(int i = 0; i < bouncers.length();)
    {
        bouncebody *b = bouncers[i];
        if(b->kind == bouncegrenade && (b->velocity + b->fallvelocity).magnitude() > 50)
            gameservices().throttledburst(partsmokepuff, 1, 150, b->pos + b->offset * (b->offsettime / 500.0f), 1);
        fvec3 old = b->pos;
        bool stopped = false;
        if(b->kind == bouncegrenade)
        {
            // A grenade goes off when it comes to rest or when its time runs out, whichever is
            // first.
            bool rest = advancebouncer(b, 0.6f, 0.5f);
            b->lifetime -= elapsed;
            stopped = rest || b->lifetime < 0;
        }
        else
            for(int left = elapsed; left > 0 && !stopped;)
            {
                // Debris moves in slices of at most 30 ms, so a long frame of 70 ms is run as 30,
                // 30 and 10.
                int slice = left < 30 ? left : 30;
                left -= slice;
                b->lifetime -= slice;
                if(b->lifetime < 0) stopped = true;
                else if(bouncestep(b, slice / 1000.0f, 0.6f, 0.5f)) stopped = true;
            }
        if(stopped)
        {
            if(b->kind == bouncegrenade)
            {
                hits.clear();
                // The owner may be null, which gives the plain damage of 75. A monster's grenade
                // does a quarter, rounded down to 18.
                bool ai = b->owner && b->owner->bodyrole == bodyai, quad = b->owner && b->owner->quadleft > 0;
                int damage = ai ? (quad ? 75 : 18) : (quad ? 300 : 75);
                detonateshot(b->local, b->owner, b->pos, nullptr, damage, gungrenade);
                gameservices().decal(decalkindscorch, b->pos, fvec3(0, 0, 1), 20, fvec3(255, 255, 255));
                if(b->local) senddetonation(gungrenade, b->launchtime);
            }
            delete b;
            bouncers.remove(i);
            continue;
        }
        // The spin follows the distance really moved, so a body that slows down also turns more
        // slowly.
        b->spin += old.dist(b->pos) / 0.06981317f;
        b->offsettime = b->offsettime > elapsed ? b->offsettime - elapsed : 0;
        i++;
    }
}

// Lights sit at the drawn position, fading offset included, so the glow stays on the visible
// projectile.
void fpsweapons::contributelights()
{
    for(const missile &m : missiles)
        if(m.weapon == gunrocket)
            gameservices().light(m.pos + m.offset * (m.offsettime / 500.0f), 20, fvec3(1, 0.75f, 0.5f), 0, 0, 0, 0, fvec3());
    for(bouncebody *b : bouncers)
        if(b->kind == bouncegrenade)
            gameservices().light(b->pos + b->offset * (b->offsettime / 500.0f), 8, fvec3(0.25f, 1, 1), 0, 0, 0, 0, fvec3());
}

void fpsweapons::followparticle(physbody *owner, fvec3 &from, fvec3 &to)
{
    // The cast relies on players and monsters having the lowest role numbers.
    if(!owner || owner->bodyrole > bodyai) return;
    fpsactor *d = (fpsactor *)owner;
    float dist = from.dist(to);
    fvec3 dir;
    dirfromangles(d->yaw, d->pitch, 1, 0, dir);
    float h = octreeraycast(d->pos, dir, dist, shotraymode);
    // Keeps the old length when nothing stands in the way. The end must be set before the start,
    // since shotorigin aims at it.
    if(h < 0 || h > dist) h = dist;
    to = d->pos + dir * h;
    from = shotorigin(d, to);
}

// weapon selection

void fpsweapons::selectweapon(int gun)
{
    // Checks neither ammo nor life, so callers must. Choosing the weapon already held sends
    // nothing and makes no sound.
    fpsactor *me = cl.localactor;
    if(gun != me->selectedweapon)
    {
        cl.clientcom.queuegamemessage(makemsg(msgweaponswitch, { gun }));
        gameservices().emitsound(soundweaponswitch, &me->pos);
    }
    me->selectedweapon = gun;
}

int fpsweapons::fallbackweapon()
{
    // Tried in this order, skipping the held weapon even if it has ammo. The fist is the last
    // resort.
    static const int order[] = { gunchaingun, gunrocket, gunshotgun, gunrifle, gungrenade, gunpistol };
    fpsactor *me = cl.localactor;
    for(int gun : order)
        if(gun != me->selectedweapon && me->ammo[gun] > 0) return gun;
    return gunfist;
}

// a weapon number given as text: leading decimal digits; empty is -1
static int weaponarg(const char *text) { return text && text[0] ? (int)strtol(text, nullptr, 10) : -1; }

void fpsweapons::weaponcmd(const char *a, const char *b, const char *c)
{
    fpsactor *me = cl.localactor;
    if(me->lifestate != bodyalive) return;
    // An empty argument becomes -1 and is skipped, but a number out of range cancels the whole
    // command. Holding the first weapon listed moves on to the second if that has ammo, so
    // repeating the command switches between the two.
    int guns[3] = { weaponarg(a), weaponarg(b), weaponarg(c) };
    for(int gun : guns)
        if(gun < -1 || gun >= weaponcount) return;
    for(int gun : guns)
        if(gun >= 0 && gun != me->selectedweapon && me->ammo[gun] > 0)
        {
            selectweapon(gun);
            return;
        }
    selectweapon(fallbackweapon());
}

void fpsweapons::setweaponcmd(int gun, int force)
{
    fpsactor *me = cl.localactor;
    // The weapon test must come before the ammo lookup, which uses the number as an index. Force
    // skips the ammo check alone.
    if(me->lifestate != bodyalive || !isplayerweapon(gun)) return;
    if(!force && me->ammo[gun] <= 0)
    {
        gameservices().emitsound(soundnoammo, nullptr);
        return;
    }
    selectweapon(gun);
}

void fpsweapons::nextweaponcmd(int dir, int force)
{
    fpsactor *me = cl.localactor;
    if(me->lifestate != bodyalive) return;
    // around the player's weapons only: the server refuses the monsters' ones, and a forced step
    // into them would leave this client holding a weapon nobody else sees
    const int guns = gunpistol + 1;
    // Stepping back adds guns - 1 so that the remainder never goes negative: with 7 weapons, going
    // back from 0 gives 6.
    int step = dir < 0 ? guns - 1 : 1;
    int gun = (me->selectedweapon % guns + step) % guns;
    // If no other weapon has ammo, these steps lead round to the held one, and the test below
    // plays the empty sound.
    if(!force)
        for(int i = 0; i < guns - 1 && me->ammo[gun] <= 0; i++) gun = (gun + step) % guns;
    if(gun == me->selectedweapon) gameservices().emitsound(soundnoammo, nullptr);
    else selectweapon(gun);
}

void fpsweapons::cycleweaponcmd(const char *args[5])
{
    fpsactor *me = cl.localactor;
    if(me->lifestate != bodyalive) return;
    int list[5], n = 0;
    for(int i = 0; i < 5; i++)
        if(args[i] && args[i][0]) list[n++] = (int)strtol(args[i], nullptr, 10);
    if(!n) return;
    // The search starts after the held weapon's first place in the list: for 1 3 5 with 3 in hand
    // it tries 5, 1, then 3. If the held weapon isn't listed, it starts with the first entry.
    int start = 0;
    for(int i = 0; i < n; i++)
        if(list[i] == me->selectedweapon)
        {
            start = (i + 1) % n;
            break;
        }
    for(int k = 0; k < n; k++)
    {
        int gun = list[(start + k) % n];
        // The numbers come straight from the command's text, so the range is tested before they
        // index the ammo.
        if(gun >= 0 && gun < weaponcount && me->ammo[gun] > 0)
        {
            selectweapon(gun);
            return;
        }
    }
    gameservices().emitsound(soundnoammo, nullptr);
}
