// The single-player monsters: the type table, the map's sleeping monsters and the invasion, a monster's
// decisions, its pain and death, the level's end and the script commands that steer monsters.
// The script commands print their trace lines to standard output, which scripts and their authors read.
#include <climits>
#include <cmath>
#include <cstdio>
#include "common/random.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/world/entities.h"
#include "engine/world/physics.h"
#include "engine/world/placement.h"
#include "engine/world/raycast.h"
#include "fps/client.h"
#include "fps/gamecues.h"

// Runs the monsters from creation to death, starting from a table of nine kinds that scripts can
// edit. monsterclear empties the set, then fills it with the map's sleepers or arms an invasion;
// updatemonsters feeds the invasion, lets each living monster think and applies states queued by
// scripts. A monster acts through aistate and nextdecision, which transition sets together, and
// monsterhurt handles pain, grudges and death. The counters total, killed and tospawn decide when
// the level ends. Scripts can clear the set in the middle of an update, so generation is compared
// after each hook before a monster is touched again.
static const struct
{
    short weapon, speed, health, frequency, lag, rate, pain, loyalty, bodyscale, weight, painsound, diesound;
    const char *name, *model, *weaponmodel;
} builtinmonsters[monsterkinds] = {
    { gunfireball, 15, 100, 3, 0, 100, 800, 1, 10, 90, soundogropain, sounddeath1, "an ogro", "monster/ogro",
      "monster/ogro/vwep" },
    { gunchaingun, 18, 70, 2, 70, 10, 400, 2, 10, 50, soundrhinopain, soundrhinodeath, "a rhino", "monster/rhino", "" },
    { gunshotgun, 13, 120, 1, 100, 300, 400, 4, 14, 115, soundratpain, soundratdeath, "ratamahatta", "monster/rat",
      "monster/rat/vwep" },
    { gunrifle, 14, 200, 1, 80, 400, 300, 4, 18, 145, soundslithpain, soundslithdeath, "a slith", "monster/slith",
      "monster/slith/vwep" },
    { gunrocket, 12, 500, 1, 0, 200, 200, 6, 24, 210, soundbauulpain, soundbauuldeath, "bauul", "monster/bauul",
      "monster/bauul/vwep" },
    { gunbite, 24, 50, 3, 0, 100, 400, 1, 15, 75, soundhellpigpain, soundhellpigdeath, "a hellpig", "monster/hellpig", "" },
    { guniceball, 11, 250, 1, 0, 10, 400, 6, 18, 160, soundknightpain, soundknightdeath, "a knight", "monster/knight",
      "monster/knight/vwep" },
    { gunslimeball, 15, 100, 1, 0, 200, 400, 2, 10, 60, soundgoblinpain, soundgoblindeath, "a goblin", "monster/goblin",
      "monster/goblin/vwep" },
    { gungrenade, 22, 50, 1, 0, 200, 400, 1, 10, 40, soundgoblinpain, soundgoblindeath, "a spider", "monster/spider", "" },
};

// Copies the constant rows into an editable table, so script edits never reach the defaults and
// calling this again on a table restores them.
void defaultmonstertable(monsterdef table[monsterkinds])
{
    for(int i = 0; i < monsterkinds; i++)
    {
        auto &b = builtinmonsters[i];
        monsterdef &r = table[i];
        r.weapon = b.weapon;
        r.speed = b.speed;
        r.health = b.health;
        r.frequency = b.frequency;
        r.lag = b.lag;
        r.rate = b.rate;
        r.pain = b.pain;
        r.loyalty = b.loyalty;
        r.bodyscale = b.bodyscale;
        r.weight = b.weight;
        r.painsound = b.painsound;
        r.diesound = b.diesound;
        r.name.copy(b.name);
        r.model.copy(b.model);
        r.weaponmodel.copy(b.weaponmodel);
    }
}

// 0..n-1 from the low 24 bits; 0 for an empty range
static int randombelow(long long n) { return n > 0 ? (int)((nextrandom() & 0xFFFFFF) % (unsigned long long)n) : 0; }

static float degrees(float radians) { return radians * 180.0f / (float)M_PI; }

// a within 180 degrees of target
static float nearangle(float a, float target)
{
    while(a < target - 180.0f) a += 360.0f;
    while(a > target + 180.0f) a -= 360.0f;
    // The result may leave 0..360: with a at 10 and target 350 the first loop gives 370, only 20
    // away, so a turn towards the target takes the short way round.
    return a;
}

// The cast is unchecked: the pointer has to be the set that was passed when the command was
// registered.
static fpsmonsterset *setof(void *p) { return (fpsmonsterset *)p; }

// the table edits: integer fields by kind, refused outside the nine rows
static void setfield(fpsmonsterset *s, int kind, int value, short monsterdef::*field)
{
    // Printed before the range check, so a refused edit leaves the same trace line as an accepted
    // one.
    printf("\nset monster %i %i  \n", kind, value);
    if(kind < 0 || kind >= monsterkinds) return;
    // Monsters already made keep the weapon, health, top speed and name copied by makemonster.
    // Rate, lag, pain and loyalty are read from the row while they live, so editing those changes
    // them at once.
    s->table[kind].*field = (short)value;
}
static void setgun(void *p, int *kind, int *value)
{
    // only weapons that exist; another number would index past the weapon table when fired
    if(*value < 0 || *value >= weaponcount)
    {
        printf("\nset monster %i %i  \n", *kind, *value);
        return;
    }
    setfield(setof(p), *kind, *value, &monsterdef::weapon);
}
// An edit reaches living monsters only through the row.speed tests in monsterthink, such as the
// jumping chance; their topspeed was fixed when they were made.
static void setspeed(void *p, int *kind, int *value) { setfield(setof(p), *kind, *value, &monsterdef::speed); }
static void sethealth(void *p, int *kind, int *value) { setfield(setof(p), *kind, *value, &monsterdef::health); }
// The frequency is this kind's share of the 14 draws in invasionkind.
static void setfreq(void *p, int *kind, int *value) { setfield(setof(p), *kind, *value, &monsterdef::frequency); }
static void setrate(void *p, int *kind, int *value) { setfield(setof(p), *kind, *value, &monsterdef::rate); }
static void settext(fpsmonsterset *s, int kind, const char *text, fixedstring monsterdef::*field)
{
    printf("\nset monster %i %s  \n", kind, text);
    if(kind < 0 || kind >= monsterkinds)
    {
        consoleinfo("Invalid monster number %i", kind);
        return;
    }
    (s->table[kind].*field).copy(text);
}
static void setname(void *p, int *kind, const char *text) { settext(setof(p), *kind, text, &monsterdef::name); }
static void setmdlname(void *p, int *kind, const char *text) { settext(setof(p), *kind, text, &monsterdef::model); }
static void setvwepname(void *p, int *kind, const char *text) { settext(setof(p), *kind, text, &monsterdef::weaponmodel); }
static void endspthunk(void *p) { setof(p)->endsp(); }

// Only queues the state and move on every monster with this tag; updatemonsters applies them after
// the monster has thought. Queued from a hook, they take effect in the same pass for the monster
// running it and for those later in the list. A state of zero or below is dropped there without
// effect.
static void setstatecmd(void *p, int *tag, int *state, int *move)
{
    fpsmonsterset *s = setof(p);
    printf("\n Hello from setState1 \n");
    printf("\n Hello from setState2 \n");
    for(int i = 0; i < s->monsters.length(); i++)
    {
        fpsmonster *m = s->monsters[i];
        printf("\n struc Index %i Compare tag %i with %i next move %i\n", i, m->tag, *tag, *move);
        if(m->tag != *tag) continue;
        m->pendingstate = *state;
        m->pendingmove = *move;
        printf("\n setState 3 set %i \n", *state);
    }
}

// the monster created last; none after a clear
static void getstatecmd(void *p)
{
    fpsmonster *m = setof(p)->bound;
    // With no monster bound the result is 0, so a script still gets a number.
    setresultint(m ? m->aistate : 0);
    if(m) printf("get state");
}
// Unlike setstate this acts at once and on the bound monster alone, through transition, so time is
// scaled by skill and range adds a random delay.
static void setstatecmdone(void *p, int *state, int *move, int *time, int *range)
{
    fpsmonsterset *s = setof(p);
    if(!s->bound) return;
    s->transition(s->bound, *state, (int8_t)*move, *time, *range);
    printf("set state ");
}

fpsmonsterset::fpsmonsterset(fpsclient &owner) : cl(owner)
{
    defaultmonstertable(table);
    registerintvar("killsendsp", 0, 1, 1, &killsendsp, nullptr, 0);
    registerintvar("msstate", -1, 0, 1, &msstate, nullptr, 0);
    registerintvar("skill", 1, 3, 10, &skill, nullptr, 0);
    // The argument string must match the handler's parameters: "ii" stands for two integer
    // pointers, "is" for an integer pointer and a text.
    registercontextcommand("ai_set_gun", setgun, "ii", this);
    registercontextcommand("ai_set_freq", setfreq, "ii", this);
    registercontextcommand("ai_set_name", setname, "is", this);
    registercontextcommand("ai_set_rate", setrate, "ii", this);
    registercontextcommand("ai_set_speed", setspeed, "ii", this);
    registercontextcommand("ai_set_health", sethealth, "ii", this);
    registercontextcommand("ai_set_mdlname", setmdlname, "is", this);
    registercontextcommand("ai_set_vwepname", setvwepname, "is", this);
    registercontextcommand("endsp", endspthunk, "", this);
}

// The set owns its monsters, while teleporters holds only entity indexes and has nothing to
// delete.
fpsmonsterset::~fpsmonsterset()
{
    for(fpsmonster *m : monsters) delete m;
    monsters.release();
    teleporters.release();
}

// The way the set's own decisions change state: it sets the state, the forward move and the time
// of the next decision, so a new state never runs on the old timer.
void fpsmonsterset::transition(fpsmonster *m, int state, int move, int n, int r)
{
    m->aistate = state;
    m->forwardmove = (int8_t)move;
    long long base = (long long)n * 130 / 100;
    // With n 500, r 200 and skill 3, base is 650 and each skill level takes off 40, so the
    // decision comes 530 to 730 ms from now; at skill 10 it is 250 to 450. A negative r adds
    // nothing. The sum is kept in 64 bits and clamped because scripts can pass huge values.
    long long t = cl.framemillis + base - skill * (base / 16) + (r >= 0 ? randombelow((long long)r + 1) : 0);
    m->nextdecision = t > INT_MAX ? INT_MAX : t < INT_MIN ? INT_MIN : (int)t;
}

// Builds a monster from its table row but does not list it: the caller must append it to monsters,
// since updates and deletion go through that list. An unknown kind becomes kind 0 after a warning.
fpsmonster *fpsmonsterset::makemonster(int kind, int yaw, int state, int delay, int move)
{
    if(kind < 0 || kind >= monsterkinds)
    {
        consolemsg(2, "warning: unknown monster in spawn: %d", kind);
        kind = 0;
    }
    fpsmonster *m = new fpsmonster;
    monsterdef &row = table[kind];
    m->bodyrole = bodyai;
    m->set = this;
    m->kind = kind;
    // bodyscale counts tenths: 10 gives radius 4.1 and eye level 8, while 24 gives 9.84 and 19.2.
    float s = row.bodyscale / 10.0f;
    m->radius = m->boxhalfx = m->boxhalfy = 4.1f * s;
    m->eyelevel = 8 * s;
    m->headroom = 7 * s;
    m->weight = row.weight;
    // Sleepers are left out because monsterclear puts them at their map entity's position.
    if(state != msasleep) cl.putatspawnpoint(m);
    m->nextdecision = cl.framemillis + delay;
    // Set after the spawn point is chosen, so the caller's yaw wins; equal yaw and targetyaw mean
    // the monster does not start by turning.
    m->targetyaw = m->yaw = (float)yaw;
    m->pitch = m->roll = 0;
    m->forwardmove = (int8_t)move;
    m->aistate = state;
    // monsterthink follows this pointer without a null check, so a monster needs an enemy from the
    // start.
    m->enemy = cl.localactor;
    m->selectedweapon = row.weapon;
    m->health = row.health;
    m->armour = 0;
    for(int i = 0; i < weaponcount; i++) m->ammo[i] = 10000;
    m->topspeed = row.speed * 4.0f;
    m->anger = 0;
    m->lifestate = bodyalive;
    m->name.copy(row.name);
    registercontextcommand("ai_get_state", getstatecmd, "", this);
    registercontextcommand("ai_set_state", setstatecmdone, "iiii", this);
    // ai_get_state and ai_set_state work on this monster until another is made or the set is
    // cleared.
    bound = m;
    return m;
}

// Deletes the old monsters and sets up the new mode. The order matters: particles and shots that
// refer to a monster go before it is deleted, and bound is reset so no script command reaches a
// freed one.
void fpsmonsterset::monsterclear(int mode)
{
    for(fpsmonster *m : monsters)
    {
        gameservices().dropownedparticles(m);
        // their missiles and bouncers would point at a deleted owner
        cl.weapons.clear(m);
        delete m;
    }
    monsters.clear();
    bound = nullptr;
    // Tells a running updatemonsters or monsterthink that the monster it holds is gone.
    generation++;
    invalidatedynents();
    killed = total = tospawn = remaining = 0;
    noise = false;
    growarray<worldentity *> &ents = cl.entities.ents;
    if(modeisclassicsp(mode))
    {
        for(int i = 0; i < ents.length(); i++)
        {
            worldentity *e = ents[i];
            if(!e || e->type != entmonster) continue;
            // attrib2 is the kind, attrib1 the yaw and attrib3 the tag, which names the monster's
            // hook and is what setstate matches.
            fpsmonster *m = makemonster(e->attrib2, e->attrib1, msasleep, 100, 0);
            printf("\n monster %i Attrib3 %i \n", i, e->attrib3);
            m->tag = e->attrib3;
            m->pendingstate = 0;
            monsters.append(m);
            // The position has to be known before the body is fitted into the world and linked
            // into the grid.
            m->pos = e->position;
            placeinworld(m, true);
            gridlinkdynent(m);
            total++;
        }
    }
    else if(modeisinvasion(mode))
    {
        nextspawn = cl.framemillis + 10000;
        // Skill 3 gives 30 monsters, the first after ten seconds. While tospawn still equals total
        // none has appeared, which updatemonsters uses to announce the start.
        tospawn = total = skill * 10;
    }
    teleporters.clear();
    if(modehasmonsters(mode))
        for(int i = 0; i < ents.length(); i++)
            if(ents[i] && ents[i]->type == entteleport) teleporters.append(i);
    registercontextcommand("setstate", setstatecmd, "iii", this);
    msstate = 0;
}

void fpsmonsterset::endsp()
{
    consolemsg(linegameevent, "\f2you reached the exit!");
    // A zero total also keeps updatemonsters from ending the level a second time.
    total = 0;
    cl.clientcom.queuegamemessage(makemsg(msgendlevel));
}

int fpsmonsterset::invasionkind()
{
    // the draw keeps to the nine rows whatever the edited frequencies add up to: the last takes the rest
    int n = randombelow(14), kind = 0;
    for(; kind < monsterkinds - 1; kind++)
    {
        n -= table[kind].frequency;
        if(n < 0) break;
    }
    return kind;
}

// One update: at most one invasion spawn, then the test for a cleared map, then a pass over the
// monsters. A monster spawned here takes part in the same pass.
void fpsmonsterset::updatemonsters(int elapsed)
{
    if(modeisinvasion(cl.activemode) && tospawn && nextspawn < cl.framemillis)
    {
        if(tospawn == total)
        {
            consolemsg(linegameevent, "\f2The invasion has begun!");
            gameservices().emitsound(soundinvasion, nullptr);
        }
        tospawn--;
        nextspawn = cl.framemillis + 1000;
        monsters.append(makemonster(invasionkind(), randombelow(360), mswander, 1000, 1));
    }
    // tospawn must be zero, or killing the first arrivals would end an invasion early. A total of
    // zero never ends the level, so a map without monsters goes on.
    if(killsendsp && total && !tospawn && killed == total)
    {
        consolemsg(linegameevent, "\f2you have cleared the map!");
        total = 0;
        cl.clientcom.queuegamemessage(makemsg(msgendlevel));
    }
    // Sampled before the pass: a noise first raised during it survives until the end of the next
    // one, so monsters early in the list get to hear it as well.
    bool heard = noise;
    int started = generation;
    for(int i = 0; i < monsters.length(); i++)
    {
        fpsmonster *m = monsters[i];
        if(m->lifestate == bodyalive)
        {
            monsterthink(m, elapsed);
            if(generation != started) return; // a hook cleared the monsters
            if(m->pendingstate > 0)
            {
                if(m->pendingstate == 10)
                {
                    printf("\n Killing  %i \n", i);
                    m->pendingstate = 0;
                    // State 10 never reaches aistate; the monster takes 400 damage with itself as
                    // the actor, which leaves its anger and enemy alone.
                    monsterhurt(m, 400, m);
                }
                else
                {
                    printf("\n Got a state for %i of %i move value %i\n", i, m->pendingstate, m->pendingmove);
                    m->forwardmove = (int8_t)m->pendingmove;
                    m->aistate = m->pendingstate;
                    // At skill 3 this is 530 to 730 ms, the same delay a sleeper gets when it
                    // wakes.
                    m->nextdecision = cl.framemillis + 650 - skill * 40 + randombelow(201);
                }
            }
            m->pendingstate = 0;
        }
        else if(cl.framemillis - m->deathtime < 2000)
        {
            // A body stays under physics for two seconds after death so that it can fall and
            // settle, with its own movement switched off.
            m->forwardmove = m->sidemove = 0;
            advancephysent(m, 1, true);
        }
    }
    if(heard) noise = false;
}

// One monster's turn: the script hook, the choice of enemy, turning, the state's decision and last
// the physics step. The state cases only set aims and timers; the movement itself happens at the
// end.
void fpsmonsterset::monsterthink(fpsmonster *m, int elapsed)
{
    monsterdef &row = table[m->kind];
    fixedstring hook;
    fixedformat(hook, "monster_ai_%i", m->tag);
    if(isidentdefined(hook.text))
    {
        int started = generation;
        msstate = m->aistate;
        runnamedident(hook.text);
        // The generation has to be compared first: if the hook cleared the set, m is already freed
        // and its lifestate must not be read.
        if(generation != started || m->lifestate != bodyalive) return;
    }
    if(m->enemy->lifestate == bodydead)
    {
        // With the rival dead the grudge is over and the monster goes back to the local player.
        m->anger = 0;
        m->enemy = cl.localactor;
    }
    m->yaw = nearangle(m->yaw, m->targetyaw);
    // Half a degree per millisecond, so a 20 ms update turns at most 10 degrees; the last step
    // lands exactly on targetyaw instead of swinging past it.
    float turn = elapsed * 0.5f;
    if(m->targetyaw > m->yaw) m->yaw = m->targetyaw - m->yaw < turn ? m->targetyaw : m->yaw + turn;
    else if(m->targetyaw < m->yaw) m->yaw = m->yaw - m->targetyaw < turn ? m->targetyaw : m->yaw - turn;
    fpsactor *enemy = m->enemy;
    float dist = enemy->pos.dist(m->pos);
    // closer than a unit the angle is meaningless: the old pitch stays
    if(m->aistate != msasleep && dist >= 1) m->pitch = degrees(asinf((enemy->pos.z - m->pos.z) / dist));
    bool due = m->nextdecision < cl.framemillis;
    if(m->wasblocked)
    {
        // The flag is used up here. At speed 15 a blocked monster jumps with one chance in 1333,
        // and faster kinds jump more often.
        m->wasblocked = 0;
        // a speed outside 1..20000 has no jumping chance
        if(row.speed >= 1 && row.speed <= 20000 && !randombelow(20000 / row.speed)) m->jumprequest = 1;
        else if(due && (m->aistate != mshunt || !randombelow(5)))
        {
            m->targetyaw += 90 + randombelow(180);
            transition(m, mswander, 1, 100, 1000);
        }
    }
    // Yaw 0 looks along negative y: an enemy straight towards positive x gives 90, one towards
    // positive y gives 180.
    float enemyyaw = 180 - degrees(atan2f(enemy->pos.x - m->pos.x, enemy->pos.y - m->pos.y));
    switch(m->aistate)
    {
        case mswander:
        case msrecover:
        case mshurt:
            if(due) transition(m, mshunt, 1, 100, 200);
            break;
        case msasleep:
        {
            if(ineditmode) break;
            m->yaw = nearangle(m->yaw, enemyyaw);
            float a = fabsf(enemyyaw - m->yaw);
            // The nearer the enemy, the wider the view: directly behind, it is noticed only within
            // 32 units, at 100 units it must be less than 90 degrees off, and within 10 degrees
            // distance does not matter. A noise within 128 units counts from any side, but waking
            // still needs a clear sight line.
            bool notices = dist < 32 || (dist < 64 && a < 135) || (dist < 128 && a < 90) || (dist < 256 && a < 45) || a < 10 ||
                           (noise && noisepos.dist(m->pos) < 128);
            fvec3 seen;
            if(notices && clearsightline(m->pos, enemy->pos, seen))
            {
                transition(m, mshunt, 1, 500, 200);
                gameservices().emitsound(soundalert1 + randombelow(2), &m->pos);
            }
            break;
        }
        case msaim:
            if(due)
            {
                m->lastaction = 0;
                m->attacking = true;
                // The shot goes to the point stored when aiming began, not to where the enemy is
                // now, so moving during the lag can dodge it.
                cl.weapons.fireweapon(m, m->attacktarget);
                transition(m, msrecover, 0, 600, 0);
            }
            break;
        case mshold: m->forwardmove = 0; break;
        case mshunt:
        {
            // Refreshed on every update, so the monster keeps turning after its enemy between
            // decisions.
            m->targetyaw = enemyyaw;
            if(!due) break;
            fvec3 seen;
            if(!clearsightline(m->pos, enemy->pos, seen))
            {
                transition(m, mshunt, 1, 800, 500);
                break;
            }
            bool melee = row.weapon == gunfist || row.weapon == gunbite;
            if(!(melee && dist >= 20))
            {
                // The chance to attack falls with distance: at 50 units it is one in 5, below 12
                // certain. At 100 units it would be one in 9, but the cap makes it one in 6 for
                // all but gunrifle.
                int k = (int)dist / 12 + 1;
                if(k > 6 && row.weapon != gunrifle) k = 6;
                if(!randombelow(k) && enemy->lifestate == bodyalive)
                {
                    m->attacktarget = seen;
                    transition(m, msaim, 0, row.lag, 10);
                    break;
                }
            }
            // Reached when the draw fails, the enemy is not alive or a melee kind is 20 or more
            // units away; the hunt goes on and tries again after the row's rate.
            transition(m, mshunt, 1, row.rate, 0);
            break;
        }
        default: break;
    }
    // A monster at rest skips the physics step. If what it stands on has died or moved since its
    // last step it must be stepped, or it would stay hanging in place.
    physbody *under = m->standingon;
    if(!m->forwardmove && !m->inmotion && !(under && (under->lifestate != bodyalive || under->lastmovetime >= m->laststeptime)))
        return;
    teleportmonster(m);
    advancephysent(m, 1, true);
}

void fpsmonsterset::teleportmonster(fpsmonster *m)
{
    growarray<worldentity *> &ents = cl.entities.ents;
    // pos is at eye height, so the eye level comes off before the distance to the teleporter is
    // measured.
    fvec3 feet = m->pos;
    feet.z -= m->eyelevel;
    for(int t : teleporters)
    {
        // The indexes were gathered by monsterclear, so each is checked against the entity list as
        // it is now.
        if(!ents.inrange(t) || !ents[t] || ents[t]->position.dist(feet) >= 16) continue;
        int tag = ents[t]->attrib1, first = seekentity(entteledest, 0, -1, -1), at = first, dest = -1;
        while(at >= 0)
        {
            if(ents[at]->attrib2 == tag)
            {
                dest = at;
                break;
            }
            at = seekentity(entteledest, at + 1, -1, -1);
            // The search ends when it comes round to the first destination again, so an unmatched
            // tag cannot loop forever.
            if(at == first) break;
        }
        if(dest < 0)
        {
            consolemsg(2, "no teleport destination for tag %d", tag);
            continue;
        }
        worldentity *d = ents[dest];
        m->pos = d->position;
        m->yaw = d->attrib1;
        m->pitch = 0;
        m->velocity = fvec3();
        placeinworld(m, true);
        gridlinkdynent(m);
        gameservices().emitsound(soundteleport, &m->pos);
    }
}

// Applies damage and picks the monster's next enemy. Call it for living monsters only: each call
// that leaves health at zero or below counts another kill.
void fpsmonsterset::monsterhurt(fpsmonster *m, int damage, fpsactor *actor)
{
    monsterdef &row = table[m->kind];
    if(actor->bodyrole == bodyai)
    {
        fpsmonster *other = (fpsmonster *)actor;
        if(other != m)
        {
            m->anger++;
            // Hits from its own kind count half: with loyalty 4 a monster turns on another kind at
            // the fourth hit, on its own kind at the eighth.
            int anger = other->kind == m->kind ? m->anger / 2 : m->anger;
            if(anger >= row.loyalty) m->enemy = other;
        }
    }
    else if(actor->bodyrole == bodyplayer)
    {
        m->anger = 0;
        m->enemy = actor;
        // Lets sleepers near the victim notice the player on the next pass.
        noise = true;
        noisepos = m->pos;
    }
    cl.weapons.damageeffect(m, damage, true);
    long long health = (long long)m->health - damage;
    m->health = health < INT_MIN ? INT_MIN : (int)health;
    if(m->health > 0)
    {
        transition(m, mshurt, 0, row.pain, 200);
        gameservices().emitsound(row.painsound, &m->pos);
        return;
    }
    m->lifestate = bodydead;
    m->deathtime = cl.framemillis;
    gameservices().emitsound(row.diesound, &m->pos);
    killed++;
    // The player's score is the set's kill count, whoever dealt the final blow.
    cl.localactor->frags = killed;
    remaining = total - killed;
    if(remaining >= 1 && remaining <= 5) consolemsg(linegameevent, "\f2only %d monster(s) remaining", remaining);
    // Health of -30 gives 30; the lowest integer has no positive counterpart and is replaced by
    // the highest.
    m->overkill = m->health == INT_MIN ? INT_MAX : -m->health;
    cl.tossgibs(m);
}
