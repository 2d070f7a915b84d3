// The reader of the server's channel-1 messages: the dispatch loop with its one table of handlers, and
// the handlers of the connection, player, chat, state, item, combat, privilege, spectator, team and
// demo messages (the mode and the editing messages have theirs beside their modes). Every message is
// decoded with the shared codec before its handler runs; the loop owns the bounds checks.
#include <cstdint>
#include <cstring>
#include "engine/core/clocks.h"
#include "fps/demofiles.h"
#include "engine/edit/selection.h"
#include "engine/edit/copypaste.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/net/clientconnect.h"
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"
#include "engine/world/spawn.h"
#include "fps/client.h"
#include "fps/clientreaders.h"
#include "fps/gamecues.h"
#include "fps/messages.h"
#include "fps/serveritems.h"

enum
{
    maxbundledepth = 16
};

// fields of one player's network state: what msgplayerstates adds before a spawn's
enum
{
    resumestate = 0,
    resumefrags,
    resumequad,
    resumefieldcount
};
// a spawn's fields: life, health, maximum, armour, its kind, weapon, then six ammo counters
enum
{
    spawnlife = 0,
    spawnhealth,
    spawnmaxhealth,
    spawnarmour,
    spawnarmourkind,
    spawnweapon,
    spawnammo,
    spawnfieldcount = spawnammo + 6
};

void fpsclientcom::readactorstate(fpsactor *d, const int *f, bool resume)
{
    if(!d) return;
    bool local = d == cl.localactor;
    if(resume)
    {
        d->frags = f[resumefrags];
        if(!local)
        {
            d->lifestate = (bodystate)(f[resumestate] & 0xFF);
            d->quadleft = f[resumequad];
        }
        f += resumefieldcount;
    }
    d->lifesequence = f[spawnlife];
    d->health = f[spawnhealth];
    d->maxhealth = f[spawnmaxhealth];
    d->armour = f[spawnarmour];
    d->armourkind = f[spawnarmourkind];
    if(resume && local) return;
    // the number indexes the weapon table wherever it is used later
    int gun = f[spawnweapon];
    d->selectedweapon = gun < 0 ? 0 : gun >= weaponcount ? weaponcount - 1 : gun;
    for(int i = 0; i < 6; i++) d->ammo[gunshotgun + i] = f[spawnammo + i];
}

// a name or team from the network, without colour codes and cut
static void copyname(char *out, const char *text, int maxchars) { sanitisetext(out, text, false, maxchars); }

// the pick-ups a map change sets present before the server names them; false leaves one alone
static bool presentatmapstart(int mode, int type, bool &present)
{
    if(type < firstpickuptype || type > lastpickuptype) return false;
    if(modehasmonsters(mode)) present = true;
    else if(mode == modecapture)
    {
        if(type == 14 || type == 16 || type == 17) present = true;
        else if(type == 15 || type == 18) present = false;
        else return false;
    }
    else present = type != 15 && type != 18;
    return true;
}

// msgloadmap: mode, name check, the load and the pick-ups present at its start
static bool onloadmap(msgreader &r, const netmessage &m)
{
    fpsclientcom &com = r.com;
    fpsclient &cl = r.cl;
    const char *name = m.text(0);
    int mode = m.ints[0], itemsflag = m.ints[1];
    r.mapchanged = true;
    if(com.remote && (mode < 0 || mode > 18)) mode = 0;
    cl.activemode = cl.pendingmode = mode;
    cl.minutesleft = -1;
    if(ineditmode) switcheditmode(true);
    if(name[0] && !safemapname(name))
    {
        consolemsg(lineerrorkind, "server asked for a map with an unsafe name (%s), not loaded", name);
        return true;
    }
    if(mode == modedemo)
    {
        for(worldentity *e : ::entitylist())
            if(e) e->spawned = false;
    }
    else if((modeiscoopedit(mode) && !name[0]) || (!readmapfile(name, nullptr) && com.remote))
    {
        freshworld(10, true, name);
        com.senditems = false;
    }
    if(!itemsflag) com.senditems = false;
    else if(!modewithoutitems(mode))
        for(worldentity *e : ::entitylist())
        {
            bool present;
            if(e && presentatmapstart(mode, e->type, present)) e->spawned = present;
        }
    if(modehasbases(mode)) cl.capture.setupmap();
    else if(modehastargets(mode)) cl.assassinmode.setupmap();
    else if(modehasflags(mode)) cl.ctfmode.setupmap();
    return true;
}

// the entity of an index from the network, null outside the list
static worldentity *entityat(int index)
{
    growarray<worldentity *> &ents = ::entitylist();
    return ents.inrange(index) ? ents[index] : nullptr;
}

static bool ispickuptype(int type) { return type >= firstpickuptype && type <= lastpickuptype; }

// a text particle above a player's head
static void labelabove(fpsactor *d, const char *text, int kind)
{
    fvec3 at = d->pos;
    at.z += d->headroom + 4;
    gameservices().spawntextlabel(at, text, kind, 2000);
}

// a coordinate sent times 16, from three fields of a record
static fvec3 point16(const int *v) { return fvec3(unpackx16(v[0]), unpackx16(v[1]), unpackx16(v[2])); }

static int clampint(long long v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : (int)v; }

// the end of a match: the intermission lines and, in single player, the time score
static void intermission(fpsclient &cl)
{
    fpsactor *me = cl.localactor;
    cl.inintermission = true;
    me->attacking = false;
    consolemsg(linegameevent, "\f2intermission:");
    consolemsg(linegameevent, "\f2game has ended!");
    consolemsg(linegameevent, "\f2player frags: %d, deaths: %d", me->frags, me->deaths);
    long long dealt = me->damagedealt, fired = me->damagefired;
    int accuracy = (int)(dealt * 100 / (fired > 1 ? fired : 1));
    consolemsg(linegameevent, "\f2player total damage dealt: %lld, damage wasted: %lld, accuracy(%%): %d", dealt, fired - dealt,
               accuracy);
    if(modehasmonsters(cl.activemode))
    {
        consolemsg(linegameevent, "\f2--- single player time score: ---");
        int taken = (realmillis - cl.mapstartreal) / 1000;
        if(taken)
            consolemsg(linegameevent, "\f2time taken: %d seconds (%d simulated seconds)", taken,
                       (cl.framemillis - cl.mapstarttime) / 1000);
        int deaths = me->deaths * 60;
        if(deaths) consolemsg(linegameevent, "\f2time penalty for %d deaths (1 minute each): %d seconds", me->deaths, deaths);
        int monsters = cl.monsters.remaining * 10;
        if(monsters)
            consolemsg(linegameevent, "\f2time penalty for %d monsters remaining (10 seconds each): %d seconds",
                       cl.monsters.remaining, monsters);
        int skill = (10 - cl.monsters.skill) * 20;
        if(skill) consolemsg(linegameevent, "\f2time penalty for lower skill level (20 seconds each): %d seconds", skill);
        int missed = 100 - accuracy;
        if(missed) consolemsg(linegameevent, "\f2time penalty for missed shots (1 second each %%): %d seconds", missed);
        int total = taken + deaths + monsters + skill + missed;
        fixedstring name;
        fixedformat(name, "bestscore_%s", cl.currentmap.text);
        const char *stored = aliasvalue(name.text);
        int best = !stored[0] || readint(stored) > total ? total : readint(stored);
        fixedstring value;
        fixedformat(value, "%d", best);
        definealias(name.text, duplicatetext(value.text));
        consolemsg(linegameevent, "\f2TOTAL SCORE (time + time penalties): %d seconds (best so far: %d seconds)", total, best);
    }
    cl.scoreboardshown = true;
    assignintvar("zoom", -1, true);
}

static bool onserverhello(msgreader &r, const netmessage &m)
{
    fpsclient &cl = r.cl;
    int cn = m.ints[0], rev = m.ints[1], hasmap = m.ints[2];
    if(rev != netprotocolrev)
    {
        consolemsg(lineerrorkind, "you are using a different game protocol (you: %d, server: %d)", netprotocolrev, rev);
        closeconnection(false, false);
        return false;
    }
    cl.localactor->clientnum = cn;
    if(!hasmap && (modeiscoopedit(cl.activemode) || cl.currentmap.text[0])) r.com.requestmap(cl.currentmap.text);
    return true;
}

// a relayed hello names its sender; the first one announces it
static bool onclienthello(msgreader &r, const netmessage &m)
{
    fpsclient &cl = r.cl;
    fpsactor *a = cl.clientbynumber(r.sender);
    r.d = a;
    if(!a) return true;
    char name[maxplayername + 1];
    copyname(name, m.text(0), maxplayername);
    if(!name[0]) copytext(name, "unnamed", sizeof(name));
    if(!a->name.text[0])
    {
        r.com.hellosent = false;
        consoleinfo("connected: %s", cl.displayname(a, name));
        // every editor's buffer goes, the local one too: a paste after the join would otherwise
        // replay from a buffer the newcomer never saw and the worlds would part
        for(fpsactor *o : cl.remoteactors)
            if(o) releaseeditclipboard(o->copybuffer);
        releasecopybuffer(localclipboard);
    }
    else if(strcmp(name, a->name.text))
    {
        fixedstring old;
        old.copy(cl.displayname(a));
        consoleinfo("%s is now known as %s", old.text, cl.displayname(a, name));
    }
    a->name.copy(name);
    char team[maxteamname + 1];
    copyname(team, m.text(1), maxteamname);
    a->team.copy(team);
    return true;
}

// a chat line over a living speaker's head and in the console
static void chatline(fpsclient &cl, fpsactor *d, const char *sent, int particle, int kind, const char *colour)
{
    char text[fixedstringsize];
    sanitisetext(text, sent, true, fixedstringsize - 1);
    if(d->lifestate != bodydead && d->lifestate != bodyspectator)
    {
        fixedstring label;
        fixedformat(label, "@%s", text);
        labelabove(d, label.text, particle);
    }
    consolemsg(kind, "%s:%s %s", cl.displayname(d), colour, text);
}

static bool onchat(msgreader &r, const netmessage &m)
{
    chatline(r.cl, r.d, m.text(0), parttextgreen, linechat, "\f0");
    return true;
}

static bool onteamchat(msgreader &r, const netmessage &m)
{
    fpsactor *t = r.cl.knownclient(m.ints[0]);
    if(t) chatline(r.cl, t, m.text(0), parttextblue, lineteamchat, "\f1");
    return true;
}

static bool onsoundcue(msgreader &r, const netmessage &m)
{
    gameservices().emitsound(m.ints[0], &r.d->pos);
    return true;
}

static bool onplayerleft(msgreader &r, const netmessage &m)
{
    r.cl.forgetclient(m.ints[0], true);
    return true;
}

static bool onweaponswitch(msgreader &r, const netmessage &m)
{
    int gun = m.ints[0];
    // the number indexes the weapon table wherever it is used later
    r.d->selectedweapon = gun < 0 ? 0 : gun >= weaponcount ? weaponcount - 1 : gun;
    gameservices().emitsound(soundweaponswitch, &r.d->pos);
    return true;
}

static bool ongesture(msgreader &r, const netmessage &)
{
    r.d->lasttaunt = r.cl.framemillis;
    return true;
}

static bool onechoreply(msgreader &r, const netmessage &m)
{
    fpsactor *me = r.cl.localactor;
    // the echoed clock comes from the network: no overflow whatever it holds
    long long ping = ((long long)r.cl.framemillis + 5LL * me->ping - m.ints[0]) / 6;
    me->ping = ping > INT32_MAX ? INT32_MAX : ping < INT32_MIN ? INT32_MIN : (int)ping;
    r.com.queuegamemessage(makemsg(msglatency, { me->ping }));
    return true;
}

static bool onlatency(msgreader &r, const netmessage &m)
{
    r.d->ping = m.ints[0];
    return true;
}

static bool onservertext(msgreader &, const netmessage &m)
{
    consoleinfo("%s", m.text(0));
    return true;
}

// each entry: a client number and that player's state; the list ends at a negative number
static bool onplayerstates(msgreader &r, const netmessage &m)
{
    const int entry = 1 + resumefieldcount + spawnfieldcount;
    fpsclient &cl = r.cl;
    for(int k = 0; k + entry <= m.ints.count; k += entry)
    {
        int cn = m.ints[k];
        r.com.readactorstate(cn == cl.localactor->clientnum ? cl.localactor : cl.clientbynumber(cn), &m.ints[k + 1], true);
    }
    return true;
}

// the messages another client sent, read as its own
static bool onrelaybundle(msgreader &r, const netmessage &)
{
    int cn;
    bytecursor inner;
    readrelaybundle(r.p, cn, inner);
    fpsclient &cl = r.cl;
    fpsactor *from = cl.remoteactors.inrange(cn) ? cl.remoteactors[cn] : nullptr;
    // servers nest one level; a deep chain from a hostile one would exhaust the stack
    static int depth = 0;
    if(depth >= maxbundledepth)
    {
        consolemsg(lineerrorkind, "relay bundles nested too deeply, skipped");
        return true;
    }
    depth++;
    r.com.readgamemessages(cn, from, inner);
    depth--;
    return true;
}

// the local player's new life
static bool onspawnloadout(msgreader &r, const netmessage &m)
{
    fpsclient &cl = r.cl;
    fpsactor *me = cl.localactor;
    int mode = cl.activemode;
    if(ineditmode) switcheditmode(true);
    cl.stopfollowing();
    me->newlife();
    r.com.readactorstate(me, m.ints.items, false);
    me->lifestate = bodyalive;
    choosespawnpoint(me, modehasbases(mode) ? cl.capture.spawnentity(me) : -1, cl.spawnteamtag());
    cl.scoreboardshown = false;
    cl.lasthit = 0;
    if(modehasrounds(mode)) consolemsg(linegameevent, "new round starting... fight!");
    else if(modehasbases(mode)) cl.capture.lastrefillbase = -1; // the first base touched refills again
    r.com.queuegamemessage(makemsg(msgspawnconfirm, { me->lifesequence, me->selectedweapon }));
    return true;
}

// another player's new life, relayed by the server
static bool onspawnconfirm(msgreader &r, const netmessage &m)
{
    fpsactor *d = r.d;
    if(!d) return true;
    d->newlife();
    r.com.readactorstate(d, m.ints.items, false);
    d->lifestate = bodyspawning;
    if(r.cl.isspectator(r.cl.localactor) && r.cl.followcn == r.sender) r.cl.lasthit = 0;
    return true;
}

static bool onminutesleft(msgreader &r, const netmessage &m)
{
    int minutes = m.ints[0];
    r.cl.minutesleft = minutes;
    if(minutes > 0) consolemsg(linegameevent, "\f2time remaining: %d %s", minutes, minutes == 1 ? "minute" : "minutes");
    else if(minutes == 0) intermission(r.cl);
    return true;
}

// the server asks for the next map: the nextmap_ alias of this map and mode, or this map again
static bool onchoosenextmap(msgreader &r, const netmessage &)
{
    fpsclient &cl = r.cl;
    int mode = cl.activemode;
    fixedstring name;
    fixedformat(name, "nextmap_%s%s", modehasbases(mode) ? "capture_" : modehasflags(mode) ? "ctf_" : "", cl.currentmap.text);
    const char *next = aliasvalue(name.text);
    r.com.queuegamemessage(makemsg(msgloadmap, { cl.pendingmode }, { next[0] ? next : cl.currentmap.text }));
    return true;
}

// pairs of an entity index and its type; only a map change just read is filled
static bool onmapitems(msgreader &r, const netmessage &m)
{
    for(int k = 0; k + 1 < m.ints.count; k += 2)
    {
        worldentity *e = r.mapchanged ? entityat(m.ints[k]) : nullptr;
        if(e) e->spawned = true;
    }
    return true;
}

static bool onitemappears(msgreader &, const netmessage &m)
{
    worldentity *e = entityat(m.ints[0]);
    if(!e) return true;
    e->spawned = true;
    gameservices().emitsound(sounditemspawn, &e->position);
    if(ispickuptype(e->type))
        gameservices().spawntextlabel(e->position, pickuptable[e->type - firstpickuptype].label, parttextgreen, 2000);
    return true;
}

static bool onitemtaken(msgreader &r, const netmessage &m)
{
    fpsclient &cl = r.cl;
    worldentity *e = entityat(m.ints[0]);
    fpsactor *taker = cl.knownclient(m.ints[1]);
    if(!e || !ispickuptype(e->type)) return true;
    e->spawned = false;
    if(!taker) return true;
    const pickupinfo &row = pickuptable[e->type - firstpickuptype];
    bool own = taker == cl.localactor;
    if(!own || gameservices().viewoutsideplayer()) labelabove(taker, row.label, parttextyellow);
    gameservices().emitsound(row.sound, own ? nullptr : &taker->pos);
    takepickup(*taker, e->type);
    if(own && e->type == 15)
    {
        consolemsg(linegameevent, "\f2you have a permanent +10 health bonus! (%d)", taker->maxhealth);
        gameservices().emitsound(soundboost, nullptr);
    }
    else if(own && e->type == 18)
    {
        consolemsg(linegameevent, "\f2you got the quad!");
        gameservices().emitsound(soundquad, nullptr);
    }
    return true;
}

static bool onpowerupwarning(msgreader &, const netmessage &m)
{
    int type = m.ints[0];
    if(type == 18)
    {
        gameservices().emitsound(soundquadcoming, nullptr);
        consolemsg(linegameevent, "\f2quad damage will spawn in 10 seconds!");
    }
    else if(type == 15)
    {
        gameservices().emitsound(soundboostcoming, nullptr);
        consolemsg(linegameevent, "\f2+10 health will spawn in 10 seconds!");
    }
    return true;
}

static bool onkillnotice(msgreader &r, const netmessage &m)
{
    fpsclient &cl = r.cl;
    fpsactor *victim = cl.knownclient(m.ints[0]);
    fpsactor *actor = cl.knownclient(m.ints[1]);
    int frags = m.ints[2];
    if(!actor) return true;
    actor->frags = frags;
    if(actor != cl.localactor && !modehasbases(cl.activemode) && !modehasflags(cl.activemode))
    {
        fixedstring label;
        fixedformat(label, "@%d", frags);
        labelabove(actor, label.text, parttextgreen);
    }
    if(victim) cl.reportkill(victim, actor);
    return true;
}

static bool ondamagereport(msgreader &r, const netmessage &m)
{
    fpsclient &cl = r.cl;
    fpsactor *target = cl.knownclient(m.ints[0]);
    fpsactor *actor = cl.knownclient(m.ints[1]);
    int damage = m.ints[2];
    if(!target || !actor) return true;
    target->armour = m.ints[3];
    target->health = m.ints[4];
    if(target->lifestate != bodyalive || cl.inintermission) return true;
    fpsactor *viewed = cl.viewedplayer();
    if(actor == viewed && target != viewed) cl.lasthit = cl.framemillis;
    if(actor == cl.localactor) return true;
    cl.weapons.hitfeedback(target, actor->pos, damage, damage, target == viewed, target != viewed, false);
    return true;
}

static bool onknockback(msgreader &r, const netmessage &m)
{
    int gun = m.ints[0], damage = m.ints[1];
    fvec3 dir(unpackx100(m.ints[2]), unpackx100(m.ints[3]), unpackx100(m.ints[4]));
    fpsactor *me = r.cl.localactor;
    // every product of network values stays inside int and the push inside a sane speed
    int strength = clampint((long long)damage * 80 / (me->weight > 0 ? me->weight : 1), -100000, 100000);
    fvec3 push = dir * (float)strength;
    if(gun == gunrocket || gun == gungrenade) push *= 2;
    for(int k = 0; k < 3; k++) push[k] = push[k] > 10000 ? 10000 : push[k] < -10000 ? -10000 : push[k];
    me->velocity += push;
    return true;
}

static bool onshotvisual(msgreader &r, const netmessage &m)
{
    fpsclient &cl = r.cl;
    int cn = m.ints[0], gun = m.ints[1];
    fvec3 from = point16(&m.ints[2]), to = point16(&m.ints[5]);
    fpsactor *s = cl.remoteactors.inrange(cn) ? cl.remoteactors[cn] : nullptr;
    if(!s) return true;
    if(gun >= gunshotgun && gun <= gunpistol && s->ammo[gun] > 0) s->ammo[gun]--;
    if(gun == gunshotgun) cl.weapons.spreadshotgun(from, to);
    int shown = gun < gunfist ? gunfist : gun > gunpistol ? gunpistol : gun;
    s->selectedweapon = shown;
    s->weaponwait = weapontable[shown].attackdelay;
    s->lastattackweapon = shown;
    s->lastaction = cl.framemillis;
    cl.weapons.startshotvisuals(gun, from, to, s, false);
    return true;
}

static bool onmarkdead(msgreader &r, const netmessage &m)
{
    fpsclient &cl = r.cl;
    int cn = m.ints[0];
    fpsactor *a = cn == cl.localactor->clientnum ? cl.localactor : cl.clientbynumber(cn);
    if(!a) return true;
    if(a != cl.localactor)
    {
        a->physpos = a->pos;
        a->interpdelta = fvec3();
    }
    else
    {
        if(ineditmode) switcheditmode(true);
        cl.stopfollowing();
        cl.scoreboardshown = true;
    }
    a->lifestate = bodydead;
    return true;
}

static bool onroundover(msgreader &r, const netmessage &m)
{
    fpsclient &cl = r.cl;
    int cn = m.ints[0];
    fpsactor *w = cn >= 0 ? cl.knownclient(cn) : nullptr;
    consolemsg(linegameevent, "arena round is over! next round in 5 seconds...");
    if(!w) consolemsg(linegameevent, "everyone died!");
    else if(modehasteams(cl.activemode)) consolemsg(linegameevent, "team %s has won the round", w->team.text);
    else if(w == cl.localactor) consolemsg(linegameevent, "you are the last man standing!");
    else consolemsg(linegameevent, "%s is the last man standing", cl.displayname(w));
    return true;
}

static bool onprivilegeholder(msgreader &r, const netmessage &m)
{
    fpsclient &cl = r.cl;
    int cn = m.ints[0], level = m.ints[1];
    cl.localactor->privilege = privnone;
    for(fpsactor *o : cl.remoteactors)
        if(o) o->privilege = privnone;
    if(cn < 0) return true;
    fpsactor *a = cn == cl.localactor->clientnum ? cl.localactor : cl.clientbynumber(cn);
    if(a) a->privilege = level;
    return true;
}

// a player that becomes a spectator, or one that stops being one and waits dead for its spawn; a
// client unknown here ends the packet
static bool onspectatetoggle(msgreader &r, const netmessage &m)
{
    fpsclient &cl = r.cl;
    int cn = m.ints[0], on = m.ints[1];
    fpsactor *a;
    if(cn == cl.localactor->clientnum)
    {
        r.com.spectating = on != 0;
        a = cl.localactor;
    }
    else a = cl.clientbynumber(cn);
    if(!a) return false;
    bool own = a == cl.localactor;
    if(on)
    {
        if(own && ineditmode) switcheditmode(true);
        if(own && a->lifestate == bodydead) cl.scoreboardshown = false;
        a->lifestate = bodyspectator;
        return true;
    }
    if(a->lifestate != bodyspectator) return true;
    a->lifestate = bodydead;
    if(own)
    {
        cl.stopfollowing();
        cl.scoreboardshown = true;
    }
    else
    {
        a->physpos = a->pos;
        a->interpdelta = fvec3();
    }
    return true;
}

// a client unknown here ends the packet
static bool onteamassign(msgreader &r, const netmessage &m)
{
    fpsactor *a = r.cl.knownclient(m.ints[0]);
    if(!a) return false;
    char team[maxteamname + 1];
    copyname(team, m.text(0), maxteamname);
    a->team.copy(team);
    return true;
}

static bool ondemocatalog(msgreader &, const netmessage &m)
{
    if(m.ints[0] <= 0) consoleinfo("no demos available");
    // the count is the server's word: the names the packet held
    const char *name = m.texts.items;
    for(int i = 0, n = m.textcount(); i < n; i++, name += strlen(name) + 1) consoleinfo("%d. %s", i + 1, name);
    return true;
}

static bool onreplaystate(msgreader &r, const netmessage &m)
{
    fpsclient &cl = r.cl;
    if(m.ints[0])
    {
        cl.localactor->lifestate = bodyspectator;
        r.com.demoplayback = true;
        if(isidentdefined("demostart")) runscript("demostart");
        return true;
    }
    if(!r.com.remote)
    {
        cl.forgetallclients(true);
        finishserverreplay();
    }
    else if(cl.localactor->privilege >= privadmin) r.com.queuegamemessage(makemsg(msghaltdemo));
    r.com.demoplayback = false;
    if(isidentdefined("demoend")) runscript("demoend");
    return true;
}

enum
{
    readneedssender = 1 << 0, // speaks for its sender and means nothing without one
    readsitself = 1 << 1,     // takes its fields through its own codec decoder
    readwhole = 1 << 2,       // changes a world or a mode's state: not run when cut, zeros would mislead
};

struct clientreader
{
    int type;
    msghandler handle;
    int flags;
    // a mode message: handled in the modes it tests for, read over in others and inside relay bundles
    bool (*inmode)(int mode);
};

// every message the server sends on channel 1; a type not listed is refused
static constexpr clientreader clientreaders[] = {
    { msgserverhello, onserverhello, 0, nullptr },
    { msgclienthello, onclienthello, 0, nullptr },
    { msgchat, onchat, readneedssender, nullptr },
    { msgsoundcue, onsoundcue, readneedssender, nullptr },
    { msgplayerleft, onplayerleft, 0, nullptr },
    { msgkillnotice, onkillnotice, 0, nullptr },
    { msgdamagereport, ondamagereport, 0, nullptr },
    { msgknockback, onknockback, 0, nullptr },
    { msgshotvisual, onshotvisual, 0, nullptr },
    { msgspawnloadout, onspawnloadout, 0, nullptr },
    { msgspawnconfirm, onspawnconfirm, 0, nullptr },
    { msgmarkdead, onmarkdead, 0, nullptr },
    { msgroundover, onroundover, 0, nullptr },
    { msgweaponswitch, onweaponswitch, readneedssender, nullptr },
    { msggesture, ongesture, readneedssender, nullptr },
    { msgloadmap, onloadmap, 0, nullptr },
    { msgitemappears, onitemappears, 0, nullptr },
    { msgechoreply, onechoreply, 0, nullptr },
    { msglatency, onlatency, readneedssender, nullptr },
    { msgminutesleft, onminutesleft, 0, nullptr },
    { msgchoosenextmap, onchoosenextmap, 0, nullptr },
    { msgitemtaken, onitemtaken, 0, nullptr },
    { msgservertext, onservertext, 0, nullptr },
    { msgmapitems, onmapitems, 0, nullptr },
    { msgplayerstates, onplayerstates, 0, nullptr },
    { msgeditortoggle, oneditortoggle, readwhole, nullptr },
    { msgentitychange, onentitychange, readneedssender | readwhole, nullptr },
    { msgpushfaces, oncelledit, readneedssender | readwhole, nullptr },
    { msgpainttexture, oncelledit, readneedssender | readwhole, nullptr },
    { msgfillmaterial, oncelledit, readneedssender | readwhole, nullptr },
    { msgflipselection, oncelledit, readneedssender | readwhole, nullptr },
    { msgcopyselection, oncelledit, readneedssender | readwhole, nullptr },
    { msgpasteselection, oncelledit, readneedssender | readwhole, nullptr },
    { msgrotateselection, oncelledit, readneedssender | readwhole, nullptr },
    { msgswaptexture, oncelledit, readneedssender | readwhole, nullptr },
    { msgclearselection, oncelledit, readneedssender | readwhole, nullptr },
    { msgoptimizeworld, onoptimizeworld, readneedssender, nullptr },
    { msgblankmap, onblankmap, readwhole, nullptr },
    { msgprivilegeholder, onprivilegeholder, 0, nullptr },
    { msgspectatetoggle, onspectatetoggle, 0, nullptr },
    { msgteamassign, onteamassign, 0, nullptr },
    { msgbaselist, onbaselist, 0, modehasbases },
    { msgbasestatus, onbasestatus, readwhole, modehasbases },
    { msgteampoints, onteampoints, readwhole, modehasbases },
    { msgrefillammo, onrefillammo, readwhole, modehasbases },
    { msgbaseheal, onbaseheal, readwhole, modehasbases },
    { msgpowerupwarning, onpowerupwarning, 0, nullptr },
    { msgtargetsreset, ontargetsreset, 0, modehastargets },
    { msghuntersreset, onhuntersreset, 0, modehastargets },
    { msgtargetgained, onhuntedgained, readwhole, modehastargets },
    { msgtargetlost, onhuntedlost, readwhole, modehastargets },
    { msghuntergained, onhuntedgained, readwhole, modehastargets },
    { msghunterlost, onhuntedlost, readwhole, modehastargets },
    { msgdemocatalog, ondemocatalog, 0, nullptr },
    { msgreplaystate, onreplaystate, 0, nullptr },
    { msgflaggrab, onflaggrab, readwhole, modehasflags },
    { msgflaghome, onflaghome, readwhole, modehasflags },
    { msgflagrespawn, onflagrespawn, readwhole, modehasflags },
    { msgflagonground, onflagonground, readwhole, modehasflags },
    { msgflagcapture, onflagcapture, readwhole, modehasflags },
    { msgflaglayout, onflaglayout, 0, modehasflags },
    { msgteamchat, onteamchat, 0, nullptr },
    { msgrelaybundle, onrelaybundle, readsitself, nullptr },
};

struct clientreaderindex
{
    const clientreader *bytype[netmsgcount] = {};
};

static constexpr clientreaderindex indexclientreaders()
{
    clientreaderindex index;
    for(const clientreader &r : clientreaders) index.bytype[r.type] = &r;
    return index;
}
static constexpr clientreaderindex clientreaderbytype = indexclientreaders();

// a type has one reader at most
static constexpr bool clientreadersunique()
{
    int seen[netmsgcount] = {};
    for(const clientreader &r : clientreaders)
        if(r.type < 0 || r.type >= netmsgcount || seen[r.type]++) return false;
    return true;
}
static_assert(clientreadersunique(), "a message type has one client reader");

// every message the server sends on channel 1 has a reader, and every reader's type comes down: a
// message added to the descriptions without a reader would end the packet as a network error
static constexpr bool readsthedownmessages()
{
    for(int type = 0; type < netmsgcount; type++)
    {
        const msgformat &f = msgformats[type];
        bool sent = f.layout[dirdown] && f.delivery[dirdown] != delivernone && f.channel == channelmessages;
        bool read = clientreaderbytype.bytype[type] != nullptr;
        if(sent != read) return false;
    }
    return true;
}
static_assert(readsthedownmessages(), "each message the server sends on channel 1 has one client reader");

void fpsclientcom::readgamemessages(int sender, fpsactor *d, bytecursor &p)
{
    msgreader r{ *this, cl, p, sender, d };
    netmessage m;
    while(!p.atend())
    {
        int type = readpackedint(p);
        const clientreader *row = type >= 0 && type < netmsgcount ? clientreaderbytype.bytype[type] : nullptr;
        if(!row)
        {
            reportbadmessage("type");
            return;
        }
        // a mode message outside its modes is read and changes nothing; the mode messages are the
        // server's own, so inside another client's relay bundle one is read over in its sender's layout
        bool readover = row->inmode && (sender >= 0 || !row->inmode(cl.activemode));
        int dir = readover && sender >= 0 && msglayout(type, dirup) ? dirup : dirdown;
        bool whole = (row->flags & readsitself) || readmessagebody(p, type, m, dir);
        if(readover)
        {
            if(!whole) return;
            continue;
        }
        if((row->flags & readneedssender) && !r.d) return;
        if(!whole && (row->flags & readwhole)) return;
        // a message cut by the packet's end has run with what it held: the packet ends with it
        if(!row->handle(r, m) || !whole || p.overread()) return;
        // a message may have removed the sender (it left, or every client was forgotten)
        if(r.d) r.d = cl.remoteactors.inrange(sender) ? cl.remoteactors[sender] : nullptr;
    }
}
