/*
 * Turns decoded client messages into a queue per player and plays that queue out against the match
 * state. A shot or blast is stored with its hits directly behind it, its client time moved onto
 * the match clock. Once per frame applyqueuedactions takes each queue's head together with its
 * hits, and stops at a shot or blast whose time still lies ahead. A shot either deals damage at
 * once or registers a projectile id that a later blast has to redeem. Damage goes through
 * applydamage, which calls recordkill when health runs out.
 */
#include "fps/serveractions.h"
#include <cmath>
#include <cstring>
#include "fps/server.h"

// whatever lands here is never applied: a spectator's actions, or those past a full queue
static queuedaction scratchaction;

queuedaction &addqueuedaction(playerrecord *ci)
{
    // The test comes before the add, so a queue holding exactly 100 takes one more and tops out at
    // 101. The scratch slot is zeroed on each refusal, so nothing carries over from one refused
    // action to the next.
    if(ci->state == statespectator || ci->actions.count > maxqueuedactions)
    {
        memset(&scratchaction, 0, sizeof(scratchaction));
        return scratchaction;
    }
    queuedaction &a = ci->actions.add();
    memset(&a, 0, sizeof(a));
    return a;
}

// the game time of a shot or blast: the first one after a sync, or one from an idle player, fixes
// the offset between the client's clock and the match clock
static int actiontime(fpsserver &s, playerrecord *ci, int clienttime)
{
    // With gamemillis 50000 and a client time of 12000 the offset becomes 38000, so a later client
    // time of 12600 maps to 50600. Until the next sync, shots keep the spacing they had on the
    // client, however unevenly they arrive.
    if(!ci->clocksynced || (ci->actions.empty() && wrapsub(s.gamemillis, ci->lastshot) >= ci->combat.weaponwait))
    {
        ci->clocksynced = true;
        ci->clockoffset = wrapsub(s.gamemillis, clienttime);
        return s.gamemillis;
    }
    return wrapadd(clienttime, ci->clockoffset);
}

// hits behind a shot or blast: groups of six ints from the given position, as many as were read
static void queuehits(playerrecord *ci, const netmessage &m, int countat, bool blast)
{
    int count = m.ints[countat];
    // Cuts the claimed count to the whole groups present: a shot with countat 8 and 21 ints has
    // (21 - 8 - 1) / 6 = 2. A negative count runs no loop.
    int available = (m.ints.count - countat - 1) / 6;
    if(count > available) count = available;
    for(int k = 0; k < count; k++)
    {
        const int *f = &m.ints[countat + 1 + 6 * k];
        queuedaction &h = addqueuedaction(ci);
        h.kind = hitaction;
        h.hit.target = f[0];
        h.hit.lifesequence = f[1];
        if(blast) h.hit.distance = unpackx16(f[2]);
        else h.hit.rays = f[2];
        for(int j = 0; j < 3; j++) h.hit.dir[j] = unpackx100(f[3 + j]);
    }
}

void queueshot(fpsserver &s, playerrecord *ci, const netmessage &m)
{
    if(m.ints.count < 9) return;
    // This has to run before the shot is added, because actiontime takes an empty queue as a sign
    // of an idle player.
    int time = actiontime(s, ci, m.ints[0]);
    queuedaction &a = addqueuedaction(ci);
    a.kind = shotaction;
    a.shot.time = time;
    // The client's unshifted time doubles as the projectile id; a blast has to name the same
    // number in its third int to match.
    a.shot.projectile = m.ints[0];
    a.shot.gun = m.ints[1];
    for(int j = 0; j < 3; j++)
    {
        a.shot.from[j] = unpackx16(m.ints[2 + j]);
        a.shot.to[j] = unpackx16(m.ints[5 + j]);
    }
    queuehits(ci, m, 8, false);
}

void queueblast(fpsserver &s, playerrecord *ci, const netmessage &m)
{
    if(m.ints.count < 4) return;
    int time = actiontime(s, ci, m.ints[0]);
    queuedaction &a = addqueuedaction(ci);
    a.kind = blastaction;
    a.shot.time = time;
    a.shot.gun = m.ints[1];
    a.shot.projectile = m.ints[2];
    queuehits(ci, m, 3, true);
}

void queueselfkill(playerrecord *ci) { addqueuedaction(ci).kind = selfkillaction; }

void queuegrab(playerrecord *ci, int item)
{
    queuedaction &a = addqueuedaction(ci);
    a.kind = grabaction;
    a.grab.item = item;
}

void dropqueuedactions(playerrecord *ci)
{
    ci->waitinggrab = -1;
    ci->actions.clear();
    ci->rockets.clear();
    ci->grenades.clear();
}

bool mayact(fpsserver &s, playerrecord *ci)
{
    // The grace period includes the 300th millisecond after death.
    return ci->state == statealive || (ci->state == statedead && wrapsub(s.gamemillis, ci->lastdeath) <= 300);
}

static bool validtarget(playerrecord *t, const queuedaction &h)
{
    // A hit names the life it was aimed at, so one meant for another life of the same player is
    // dropped.
    return t && t->state == statealive && t->lifesequence == h.hit.lifesequence;
}

static void applyshot(fpsserver &s, playerrecord *ci, const queuedaction *a, int hits)
{
    int gun = a->shot.gun;
    if(!mayact(s, ci)) return;
    // The gun number comes from the client and must pass this test before it indexes ammo and
    // weapontable.
    if(!isplayerweapon(gun)) return;
    combatstate &cs = ci->combat;
    // The wait is measured between mapped shot times, not arrivals, so two shots handled in one
    // frame both count if they were fired far enough apart. A refused shot costs no ammunition and
    // leaves lastshot alone.
    if(wrapsub(a->shot.time, ci->lastshot) < cs.weaponwait || cs.ammo[gun] <= 0) return;
    if(gun != gunfist) cs.ammo[gun]--;
    ci->lastshot = a->shot.time;
    cs.weaponwait = weapontable[gun].attackdelay;
    netmessage v = makemsg(msgshotvisual, { ci->cn, gun });
    for(int j = 0; j < 3; j++) v.i(packx16(a->shot.from[j]));
    for(int j = 0; j < 3; j++) v.i(packx16(a->shot.to[j]));
    s.sendmsg(-1, v, channelmessages, true, ci->cn);
    int quad = quadmultiplier(cs);
    // Adds what the shot could do at best, hit or miss; a shotgun counts all 20 rays.
    ci->shotdamage += weapontable[gun].damage * quad * (gun == gunshotgun ? 20 : 1);
    if(gun == gunrocket)
    {
        ci->rockets.add(a->shot.projectile);
        return;
    }
    if(gun == gungrenade)
    {
        ci->grenades.add(a->shot.projectile);
        return;
    }
    long long total = 0;
    int limit = gun == gunshotgun ? 20 : 1;
    for(int k = 1; k <= hits; k++)
    {
        const queuedaction &h = a[k];
        playerrecord *t = s.record(h.hit.target);
        if(!validtarget(t, h) || h.hit.rays <= 0) continue;
        // The sum grows even for a hit that is then skipped, so one excess hit also shuts out
        // those after it. Shotgun hits of 12, 10 and 3 rays give 12, 22 and 25: only the first
        // does damage. The 64-bit sum keeps huge ray counts from overflowing.
        total += h.hit.rays;
        if(total > limit) continue;
        applydamage(s, t, ci, gun, h.hit.rays * weapontable[gun].damage * quad, h.hit.dir);
    }
}

static void applyblast(fpsserver &s, playerrecord *ci, const queuedaction *a, int hits)
{
    int gun = a->shot.gun;
    projectileset *set = gun == gunrocket ? &ci->rockets : gun == gungrenade ? &ci->grenades : nullptr;
    // Removing the id lets each registered projectile explode once. There is no mayact test here,
    // so a rocket still goes off after its owner's death.
    if(!set || !set->remove(a->shot.projectile)) return;
    int quad = quadmultiplier(ci->combat);
    for(int k = 1; k <= hits; k++)
    {
        const queuedaction &h = a[k];
        playerrecord *t = s.record(h.hit.target);
        if(!validtarget(t, h)) continue;
        float dist = h.hit.distance;
        // Written as a negated range so that a NaN distance fails as well.
        if(!(dist >= 0 && dist <= blastradius)) continue;
        bool again = false;
        // One blast hurts a target at most once. Any earlier entry naming the target counts, even
        // one that was itself rejected.
        for(int j = 1; j < k; j++)
            if(a[j].hit.target == h.hit.target) again = true;
        if(again) continue;
        int damage = blastdamage(weapontable[gun].damage * quad, dist);
        if(gun == gunrocket && t == ci) damage /= 2;
        applydamage(s, t, ci, gun, damage, h.hit.dir);
    }
}

void applydamage(fpsserver &s, playerrecord *target, playerrecord *actor, int gun, int damage, const float dir[3])
{
    combatstate &ts = target->combat;
    // Runs before the report below, which sends the armour and health left after the hit.
    absorbdamage(ts, damage);
    actor->damagedealt += damage;
    s.sendmsg(-1, makemsg(msgdamagereport, { target->cn, actor->cn, damage, ts.armour, ts.health }));
    if(target != actor && (dir[0] || dir[1] || dir[2]))
    {
        // Only the direction is sent on: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). Zero or
        // non-finite lengths send no knockback.
        float len = sqrtf(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        if(len > 0 && std::isfinite(len))
            s.sendmsg(target->cn, makemsg(msgknockback, { gun, damage, packx100(dir[0] / len), packx100(dir[1] / len),
                                                          packx100(dir[2] / len) }));
    }
    if(ts.health <= 0) recordkill(s, target, actor);
}

void recordkill(fpsserver &s, playerrecord *victim, playerrecord *actor)
{
    victim->deaths++;
    bool teams = modehasteams(s.gamemode);
    if(victim != actor && teams && !strcmp(victim->team, actor->team)) actor->teamkills++;
    // The mode's own score can be zero or negative; it still changes frags, but effectiveness
    // rises only from 1 upwards.
    int v = s.activeservmode ? s.activeservmode->killscore(victim, actor) : defaultkillscore(s.gamemode, victim, actor);
    actor->frags += v;
    if(v >= 1)
    {
        if(teams)
        {
            int friends = 0, enemies = 0;
            for(playerrecord *o : s.clients)
            {
                if(!strcmp(o->team, actor->team)) friends++;
                else enemies++;
            }
            // Weights a kill by team sizes, the actor counted among the friends: one point with 3
            // friends against 4 enemies adds 0.75. The divisor is at least 1, so an empty enemy
            // side does not divide by zero.
            actor->effectiveness += v * friends / (float)(enemies > 1 ? enemies : 1);
        }
        else
        {
            int others = s.clients.count - 1;
            actor->effectiveness += v / (float)(others > 1 ? others : 1);
        }
    }
    s.sendmsg(-1, makemsg(msgkillnotice, { victim->cn, actor->cn, actor->frags }));
    victim->motionbytes.clear();
    if(s.activeservmode) s.activeservmode->onplayerdeath(victim, actor);
    // Set after the mode's death hook, which therefore still sees the victim's previous state.
    // From here on validtarget rejects the remaining hits on this victim.
    victim->state = statedead;
    victim->lastdeath = s.gamemillis;
}

static void applyselfkill(fpsserver &s, playerrecord *ci)
{
    if(ci->state != statealive) return;
    ci->frags += s.activeservmode ? s.activeservmode->killscore(ci, ci) : -1;
    ci->deaths++;
    s.sendmsg(-1, makemsg(msgkillnotice, { ci->cn, ci->cn, ci->frags }));
    ci->motionbytes.clear();
    if(s.activeservmode) s.activeservmode->onplayerdeath(ci, nullptr);
    ci->state = statedead;
    ci->resetfordeath();
    ci->lastspawn = -1;
}

void applyqueuedactions(fpsserver &s)
{
    for(int c = 0; c < s.clients.count; c++)
    {
        playerrecord *ci = s.clients[c];
        if(s.curtime > 0 && ci->combat.quadleft)
            ci->combat.quadleft = ci->combat.quadleft > s.curtime ? ci->combat.quadleft - s.curtime : 0;
        while(!ci->actions.empty())
        {
            // Counts the hits directly behind the head action; they are applied and removed
            // together with it.
            int hits = 0;
            while(hits + 1 < ci->actions.count && ci->actions[hits + 1].kind == hitaction) hits++;
            // applying may not touch this queue, but work on a copy all the same: damage can run mode rules
            static growarray<queuedaction> current;
            current.clear();
            current.appendrange(ci->actions.items, hits + 1);
            const queuedaction &a = current[0];
            bool wait = false;
            switch(a.kind)
            {
                case selfkillaction: applyselfkill(s, ci); break;
                case grabaction: applygrab(s, ci, a.grab.item); break;
                case shotaction:
                case blastaction:
                    // A shot or blast from the future stays at the head and holds back everything
                    // behind it, which keeps the queue in order. Self-kills and grabs carry no
                    // time and run as soon as they reach the head.
                    if(wrapsub(a.shot.time, s.gamemillis) > 0)
                    {
                        wait = true;
                        break;
                    }
                    // An action older than the last one applied is dropped with its hits; an equal
                    // time still passes.
                    if(wrapsub(a.shot.time, ci->lastappliedmillis) < 0) break;
                    ci->lastappliedmillis = a.shot.time;
                    if(a.kind == shotaction) applyshot(s, ci, current.items, hits);
                    else applyblast(s, ci, current.items, hits);
                    break;
                default: break; // a hit without its shot: dropped
            }
            if(wait) break;
            // Clamped in case applying shortened the queue, so that the length moved below cannot
            // go negative.
            int n = hits + 1;
            if(n > ci->actions.count) n = ci->actions.count;
            memmove((void *)ci->actions.items, (void *)(ci->actions.items + n), sizeof(queuedaction) * (ci->actions.count - n));
            ci->actions.setcount(ci->actions.count - n);
        }
    }
}
