// The reader of the server's channel-1 messages: the parse loop with its dispatch, the client
// lookups, the connection, player, chat, state, privilege, spectator, team and demo messages. A type
// this client has no handler for yet is read over with the shared codec, never guessed at.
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
#include "fps/gamecues.h"
#include "fps/messages.h"
#include "fps/serveritems.h"

static char msgtext[maxmsgtext];

enum
{
    maxbundledepth = 16
};

// types the server never sends on channel 1
static bool nevertoclient(int type)
{
    static const int types[] = { 2, 6, 7, 8, 13, 21, 23, 24, 25, 47, 48, 49, 50, 51, 54, 56, 62, 70, 72, 73, 75, 76, 77 };
    for(int t : types)
        if(t == type) return true;
    return false;
}

// types that speak for their sender and mean nothing without one
static bool needssender(int type)
{
    return type == msgchat || type == msgsoundcue || type == msgweaponswitch || type == msggesture || type == msglatency ||
           type == msgentitychange || (type >= msgpushfaces && type <= msgoptimizeworld);
}

static void readname(bytecursor &p, char *out, int maxchars)
{
    readpackedstring(msgtext, p, sizeof(msgtext));
    sanitisetext(out, msgtext, false, maxchars);
}

void fpsclientcom::readactorstate(fpsactor *d, bytecursor &p, bool resume)
{
    static fpsactor *scratch = nullptr;
    if(!d)
    {
        if(!scratch) scratch = new fpsactor;
        d = scratch;
    }
    bool local = d == cl.localactor;
    if(resume)
    {
        int state = readpackedint(p);
        d->frags = readpackedint(p);
        int quad = readpackedint(p);
        if(!local)
        {
            d->lifestate = (bodystate)(state & 0xFF);
            d->quadleft = quad;
        }
    }
    d->lifesequence = readpackedint(p);
    d->health = readpackedint(p);
    d->maxhealth = readpackedint(p);
    d->armour = readpackedint(p);
    d->armourkind = readpackedint(p);
    int gun = readpackedint(p);
    int ammo[6];
    for(int &a : ammo) a = readpackedint(p);
    if(resume && local) return;
    // the number indexes the weapon table wherever it is used later
    d->selectedweapon = gun < 0 ? 0 : gun >= weaponcount ? weaponcount - 1 : gun;
    for(int i = 0; i < 6; i++) d->ammo[gunshotgun + i] = ammo[i];
}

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

// a map change: mode, name check, the load and the pick-ups present at its start
static void loadmapmessage(fpsclientcom &com, bytecursor &p)
{
    fpsclient &cl = com.cl;
    readpackedstring(msgtext, p, sizeof(msgtext));
    int mode = readpackedint(p);
    int itemsflag = readpackedint(p);
    if(com.remote && (mode < 0 || mode > 18)) mode = 0;
    cl.activemode = cl.pendingmode = mode;
    cl.minutesleft = -1;
    if(ineditmode) switcheditmode(true);
    if(msgtext[0] && !safemapname(msgtext))
    {
        consolemsg(lineerrorkind, "server asked for a map with an unsafe name (%s), not loaded", msgtext);
        return;
    }
    if(mode == modedemo)
    {
        for(worldentity *e : ::entitylist())
            if(e) e->spawned = false;
    }
    else if((modeiscoopedit(mode) && !msgtext[0]) || (!readmapfile(msgtext, nullptr) && com.remote))
    {
        freshworld(10, true, msgtext);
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

// a coordinate sent times 16
static fvec3 readpoint16(bytecursor &p)
{
    fvec3 v;
    for(int k = 0; k < 3; k++) v[k] = readpackedint(p) / 16.0f;
    return v;
}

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

// a message without a handler here read over with the codec; relayed messages keep the layout their
// sender used; false on a read past the end
static bool readover(int type, int sender, bytecursor &p)
{
    netmessage m;
    int dir = sender >= 0 && msglayout(type, dirup) ? dirup : dirdown;
    return readmessagebody(p, type, m, dir);
}

void fpsclientcom::readgamemessages(int sender, fpsactor *d, bytecursor &p)
{
    int mode = cl.activemode;
    bool mapchanged = false;
    while(!p.atend())
    {
        int type = readpackedint(p);
        if(type < 0 || type >= netmsgcount || nevertoclient(type))
        {
            reportbadmessage("type");
            return;
        }
        if(needssender(type) && !d) return;
        switch(type)
        {
            case msgserverhello:
            {
                int cn = readpackedint(p), rev = readpackedint(p), hasmap = readpackedint(p);
                if(rev != netprotocolrev)
                {
                    consolemsg(lineerrorkind, "you are using a different game protocol (you: %d, server: %d)", netprotocolrev,
                               rev);
                    closeconnection(false, false);
                    return;
                }
                cl.localactor->clientnum = cn;
                if(!hasmap && (modeiscoopedit(cl.activemode) || cl.currentmap.text[0])) requestmap(cl.currentmap.text);
                mode = cl.activemode;
                break;
            }
            case msgclienthello:
            {
                fpsactor *a = cl.clientbynumber(sender);
                d = a;
                char name[maxplayername + 1];
                readname(p, name, maxplayername);
                if(!a)
                {
                    readpackedstring(msgtext, p, sizeof(msgtext));
                    break;
                }
                if(!name[0]) copytext(name, "unnamed", sizeof(name));
                if(!a->name.text[0])
                {
                    hellosent = false;
                    consoleinfo("connected: %s", cl.displayname(a, name));
                    // every editor's buffer goes, the local one too: a paste after the join would
                    // otherwise replay from a buffer the newcomer never saw and the worlds would part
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
                readname(p, team, maxteamname);
                a->team.copy(team);
                break;
            }
            case msgchat:
            {
                readpackedstring(msgtext, p, sizeof(msgtext));
                char text[fixedstringsize];
                sanitisetext(text, msgtext, true, fixedstringsize - 1);
                if(d->lifestate != bodydead && d->lifestate != bodyspectator)
                {
                    fixedstring label;
                    fixedformat(label, "@%s", text);
                    fvec3 at = d->pos;
                    at.z += d->headroom + 4;
                    gameservices().spawntextlabel(at, label.text, parttextgreen, 2000);
                }
                consolemsg(linechat, "%s:\f0 %s", cl.displayname(d), text);
                break;
            }
            case msgteamchat:
            {
                int cn = readpackedint(p);
                readpackedstring(msgtext, p, sizeof(msgtext));
                char text[fixedstringsize];
                sanitisetext(text, msgtext, true, fixedstringsize - 1);
                fpsactor *t = cl.knownclient(cn);
                if(!t) break;
                if(t->lifestate != bodydead && t->lifestate != bodyspectator)
                {
                    fixedstring label;
                    fixedformat(label, "@%s", text);
                    fvec3 at = t->pos;
                    at.z += t->headroom + 4;
                    gameservices().spawntextlabel(at, label.text, parttextblue, 2000);
                }
                consolemsg(lineteamchat, "%s:\f1 %s", cl.displayname(t), text);
                break;
            }
            case msgsoundcue: gameservices().emitsound(readpackedint(p), &d->pos); break;
            case msgplayerleft: cl.forgetclient(readpackedint(p), true); break;
            case msgweaponswitch:
            {
                int gun = readpackedint(p);
                // the number indexes the weapon table wherever it is used later
                d->selectedweapon = gun < 0 ? 0 : gun >= weaponcount ? weaponcount - 1 : gun;
                gameservices().emitsound(soundweaponswitch, &d->pos);
                break;
            }
            case msggesture: d->lasttaunt = cl.framemillis; break;
            case msgechoreply:
            {
                int echoed = readpackedint(p);
                // the echoed clock comes from the network: no overflow whatever it holds
                long long ping = ((long long)cl.framemillis + 5LL * cl.localactor->ping - echoed) / 6;
                cl.localactor->ping = ping > INT32_MAX ? INT32_MAX : ping < INT32_MIN ? INT32_MIN : (int)ping;
                queuegamemessage(makemsg(msglatency, { cl.localactor->ping }));
                break;
            }
            case msglatency: d->ping = readpackedint(p); break;
            case msgservertext:
                readpackedstring(msgtext, p, sizeof(msgtext));
                consoleinfo("%s", msgtext);
                break;
            case msgplayerstates:
                for(;;)
                {
                    int cn = readpackedint(p);
                    if(cn < 0 || p.overread()) break;
                    readactorstate(cn == cl.localactor->clientnum ? cl.localactor : cl.clientbynumber(cn), p, true);
                }
                break;
            case msgrelaybundle:
            {
                int cn = readpackedint(p);
                int length = readpackeduint(p);
                if(length < 0) length = 0;
                if(length > p.remaining()) length = p.remaining();
                bytecursor q(p.data + p.position, length);
                p.position += length;
                fpsactor *from = cl.remoteactors.inrange(cn) ? cl.remoteactors[cn] : nullptr;
                // servers nest one level; a deep chain from a hostile one would exhaust the stack
                static int depth = 0;
                if(depth >= maxbundledepth)
                {
                    consolemsg(lineerrorkind, "relay bundles nested too deeply, skipped");
                    break;
                }
                depth++;
                readgamemessages(cn, from, q);
                depth--;
                break;
            }
            case msgspawnloadout:
            {
                fpsactor *me = cl.localactor;
                if(ineditmode) switcheditmode(true);
                cl.stopfollowing();
                me->newlife();
                readactorstate(me, p, false);
                me->lifestate = bodyalive;
                choosespawnpoint(me, modehasbases(mode) ? cl.capture.spawnentity(me) : -1, cl.spawnteamtag());
                cl.scoreboardshown = false;
                cl.lasthit = 0;
                if(modehasrounds(mode)) consolemsg(linegameevent, "new round starting... fight!");
                else if(modehasbases(mode)) cl.capture.lastrefillbase = -1; // the first base touched refills again
                queuegamemessage(makemsg(msgspawnconfirm, { me->lifesequence, me->selectedweapon }));
                break;
            }
            case msgspawnconfirm:
                if(d)
                {
                    d->newlife();
                    readactorstate(d, p, false);
                    d->lifestate = bodyspawning;
                    if(cl.isspectator(cl.localactor) && cl.followcn == sender) cl.lasthit = 0;
                }
                else readactorstate(nullptr, p, false);
                break;
            case msgloadmap:
                loadmapmessage(*this, p);
                mode = cl.activemode;
                mapchanged = true;
                break;
            case msgminutesleft:
            {
                int minutes = readpackedint(p);
                cl.minutesleft = minutes;
                if(minutes > 0)
                    consolemsg(linegameevent, "\f2time remaining: %d %s", minutes, minutes == 1 ? "minute" : "minutes");
                else if(minutes == 0) intermission(cl);
                break;
            }
            case msgchoosenextmap:
            {
                fixedstring name;
                fixedformat(name, "nextmap_%s%s",
                            modehasbases(mode)   ? "capture_"
                            : modehasflags(mode) ? "ctf_"
                                                 : "",
                            cl.currentmap.text);
                const char *next = aliasvalue(name.text);
                queuegamemessage(makemsg(msgloadmap, { cl.pendingmode }, { next[0] ? next : cl.currentmap.text }));
                break;
            }
            case msgmapitems:
                // pairs end at a negative index or the packet's end; only a map change just read is filled
                for(;;)
                {
                    int index = readpackedint(p);
                    if(index < 0 || p.overread()) break;
                    readpackedint(p);
                    if(p.overread()) break;
                    worldentity *e = mapchanged ? entityat(index) : nullptr;
                    if(e) e->spawned = true;
                }
                break;
            case msgitemappears:
            {
                worldentity *e = entityat(readpackedint(p));
                if(!e) break;
                e->spawned = true;
                gameservices().emitsound(sounditemspawn, &e->position);
                if(ispickuptype(e->type))
                    gameservices().spawntextlabel(e->position, pickuptable[e->type - firstpickuptype].label, parttextgreen, 2000);
                break;
            }
            case msgitemtaken:
            {
                int index = readpackedint(p);
                fpsactor *taker = cl.knownclient(readpackedint(p));
                worldentity *e = entityat(index);
                if(!e || !ispickuptype(e->type)) break;
                e->spawned = false;
                if(!taker) break;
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
                break;
            }
            case msgpowerupwarning:
            {
                int type = readpackedint(p);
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
                break;
            }
            case msgkillnotice:
            {
                fpsactor *victim = cl.knownclient(readpackedint(p));
                fpsactor *actor = cl.knownclient(readpackedint(p));
                int frags = readpackedint(p);
                if(!actor) break;
                actor->frags = frags;
                if(actor != cl.localactor && !modehasbases(mode) && !modehasflags(mode))
                {
                    fixedstring label;
                    fixedformat(label, "@%d", frags);
                    labelabove(actor, label.text, parttextgreen);
                }
                if(victim) cl.reportkill(victim, actor);
                break;
            }
            case msgdamagereport:
            {
                fpsactor *target = cl.knownclient(readpackedint(p));
                fpsactor *actor = cl.knownclient(readpackedint(p));
                int damage = readpackedint(p), armour = readpackedint(p), health = readpackedint(p);
                if(!target || !actor) break;
                target->health = health;
                target->armour = armour;
                if(target->lifestate != bodyalive || cl.inintermission) break;
                fpsactor *viewed = cl.viewedplayer();
                if(actor == viewed && target != viewed) cl.lasthit = cl.framemillis;
                if(actor == cl.localactor) break;
                if(target == viewed)
                {
                    gameservices().blend(damage);
                    gameservices().compass(damage, actor->pos);
                    cl.weapons.rollview(target, damage);
                    if(modeisslowmo(mode) && cl.localactor->health < 1) cl.localactor->health = 1;
                }
                cl.weapons.damageeffect(target, damage, target != viewed);
                if(target->health >= 1) cl.weapons.painsound(target);
                break;
            }
            case msgknockback:
            {
                int gun = readpackedint(p), damage = readpackedint(p);
                fvec3 dir;
                for(int k = 0; k < 3; k++) dir[k] = readpackedint(p) / 100.0f;
                fpsactor *me = cl.localactor;
                // every product of network values stays inside int and the push inside a sane speed
                int strength = clampint((long long)damage * 80 / (me->weight > 0 ? me->weight : 1), -100000, 100000);
                fvec3 push = dir * (float)strength;
                if(gun == gunrocket || gun == gungrenade) push *= 2;
                for(int k = 0; k < 3; k++) push[k] = push[k] > 10000 ? 10000 : push[k] < -10000 ? -10000 : push[k];
                me->velocity += push;
                break;
            }
            case msgshotvisual:
            {
                int cn = readpackedint(p), gun = readpackedint(p);
                fvec3 from = readpoint16(p), to = readpoint16(p);
                fpsactor *s = cl.remoteactors.inrange(cn) ? cl.remoteactors[cn] : nullptr;
                if(!s) break;
                if(gun >= gunshotgun && gun <= gunpistol && s->ammo[gun] > 0) s->ammo[gun]--;
                if(gun == gunshotgun) cl.weapons.spreadshotgun(from, to);
                int shown = gun < gunfist ? gunfist : gun > gunpistol ? gunpistol : gun;
                s->selectedweapon = shown;
                s->weaponwait = weapontable[shown].attackdelay;
                s->lastattackweapon = shown;
                s->lastaction = cl.framemillis;
                cl.weapons.startshotvisuals(gun, from, to, s, false);
                break;
            }
            case msgmarkdead:
            {
                int cn = readpackedint(p);
                fpsactor *a = cn == cl.localactor->clientnum ? cl.localactor : cl.clientbynumber(cn);
                if(!a) break;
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
                break;
            }
            case msgroundover:
            {
                int cn = readpackedint(p);
                fpsactor *w = cn >= 0 ? cl.knownclient(cn) : nullptr;
                consolemsg(linegameevent, "arena round is over! next round in 5 seconds...");
                if(!w) consolemsg(linegameevent, "everyone died!");
                else if(modehasteams(mode)) consolemsg(linegameevent, "team %s has won the round", w->team.text);
                else if(w == cl.localactor) consolemsg(linegameevent, "you are the last man standing!");
                else consolemsg(linegameevent, "%s is the last man standing", cl.displayname(w));
                break;
            }
            case msgprivilegeholder:
            {
                int cn = readpackedint(p), level = readpackedint(p);
                cl.localactor->privilege = privnone;
                for(fpsactor *o : cl.remoteactors)
                    if(o) o->privilege = privnone;
                if(cn >= 0)
                {
                    fpsactor *a = cn == cl.localactor->clientnum ? cl.localactor : cl.clientbynumber(cn);
                    if(a) a->privilege = level;
                }
                break;
            }
            case msgspectatetoggle:
            {
                int cn = readpackedint(p), on = readpackedint(p);
                fpsactor *a;
                if(cn == cl.localactor->clientnum)
                {
                    spectating = on != 0;
                    a = cl.localactor;
                }
                else a = cl.clientbynumber(cn);
                if(!a) return;
                if(on)
                {
                    if(a == cl.localactor)
                    {
                        if(ineditmode) switcheditmode(true);
                        if(a->lifestate == bodydead) cl.scoreboardshown = false;
                    }
                    a->lifestate = bodyspectator;
                }
                else if(a->lifestate == bodyspectator)
                {
                    a->lifestate = bodydead;
                    if(a == cl.localactor)
                    {
                        cl.stopfollowing();
                        cl.scoreboardshown = true;
                    }
                    else
                    {
                        a->physpos = a->pos;
                        a->interpdelta = fvec3();
                    }
                }
                break;
            }
            case msgteamassign:
            {
                int cn = readpackedint(p);
                char team[maxteamname + 1];
                readname(p, team, maxteamname);
                fpsactor *a = cl.knownclient(cn);
                if(!a) return;
                a->team.copy(team);
                break;
            }
            case msgdemocatalog:
            {
                int count = readpackedint(p);
                if(count <= 0) consoleinfo("no demos available");
                // a count beyond the packet ends with it: each name holds at least its end byte
                for(int i = 0; i < count && !p.atend(); i++)
                {
                    readpackedstring(msgtext, p, sizeof(msgtext));
                    consoleinfo("%d. %s", i + 1, msgtext);
                }
                break;
            }
            case msgreplaystate:
            {
                if(readpackedint(p))
                {
                    cl.localactor->lifestate = bodyspectator;
                    demoplayback = true;
                    if(isidentdefined("demostart")) runscript("demostart");
                }
                else
                {
                    if(!remote)
                    {
                        cl.forgetallclients(true);
                        finishserverreplay();
                    }
                    else if(cl.localactor->privilege >= privadmin) queuegamemessage(makemsg(msghaltdemo));
                    demoplayback = false;
                    if(isidentdefined("demoend")) runscript("demoend");
                }
                break;
            }
            // the mode messages are the server's own: inside another client's relay bundle they are read over
            case msgbaselist:
            case msgbasestatus:
            case msgteampoints:
            case msgrefillammo:
            case msgbaseheal:
                if(sender >= 0 ? !readover(type, sender, p) : !cl.capture.readmessage(type, p, modehasbases(mode))) return;
                break;
            case msgtargetsreset:
            case msghuntersreset:
            case msgtargetgained:
            case msgtargetlost:
            case msghuntergained:
            case msghunterlost:
                if(sender >= 0 ? !readover(type, sender, p) : !cl.assassinmode.readmessage(type, p, modehastargets(mode))) return;
                break;
            case msgflaggrab:
            case msgflaghome:
            case msgflagrespawn:
            case msgflagonground:
            case msgflagcapture:
            case msgflaglayout:
                if(sender >= 0 ? !readover(type, sender, p) : !cl.ctfmode.readmessage(type, p, modehasflags(mode))) return;
                break;
            default:
            {
                if(type >= msgeditortoggle && type <= msgblankmap)
                {
                    if(!readcoopedit(type, d, p)) return;
                    break;
                }
                if(!readover(type, sender, p)) return;
                break;
            }
        }
        // a message may have removed the sender (it left, or every client was forgotten)
        if(d) d = cl.remoteactors.inrange(sender) ? cl.remoteactors[sender] : nullptr;
    }
}
