// The reader of the server's channel-1 messages: the parse loop with its dispatch, the client
// lookups, the connection, player, chat, state, privilege, spectator, team and demo messages. A type
// this client has no handler for yet is read over with the shared codec, never guessed at.
#include <cstdint>
#include <cstring>
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/net/clientconnect.h"
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"
#include "engine/world/spawn.h"
#include "fps/client.h"
#include "fps/messages.h"

static char msgtext[maxmsgtext];

enum { maxbundledepth = 16 };

// types the server never sends on channel 1
static bool nevertoclient(int type)
{
    static const int types[] = {2, 6, 7, 8, 13, 21, 23, 24, 25, 47, 48, 49, 50, 51, 54, 56, 62, 70, 72, 73, 75, 76, 77};
    for(int t : types) if(t == type) return true;
    return false;
}

// types that speak for their sender and mean nothing without one
static bool needssender(int type)
{
    return type == msgchat || type == msgsoundcue || type == msgweaponswitch || type == msggesture ||
           type == msglatency || type == msgentitychange || (type >= msgpushfaces && type <= msgoptimizeworld);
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

// the part of a map change this client handles itself: mode, name check and the load
static void loadmapmessage(fpsclientcom &com, bytecursor &p)
{
    fpsclient &cl = com.cl;
    readpackedstring(msgtext, p, sizeof(msgtext));
    int mode = readpackedint(p);
    int itemsflag = readpackedint(p);
    if(com.remote && (mode < 0 || mode > 18)) mode = 0;
    cl.activemode = cl.pendingmode = mode;
    cl.minutesleft = -1;
    if(ineditmode) fpsclienthook.switcheditmode(false);
    if(msgtext[0] && !safemapname(msgtext))
    {
        consolemsg(lineerrorkind, "server asked for a map with an unsafe name (%s), not loaded", msgtext);
        return;
    }
    if(mode == modedemo)
    {
        for(worldentity *e : ::entitylist()) if(e) e->spawned = false;
    }
    else if((modeiscoopedit(mode) && !msgtext[0]) || (!readmapfile(msgtext, nullptr) && com.remote))
    {
        freshworld(10, true, msgtext);
        com.senditems = false;
    }
    if(!itemsflag) com.senditems = false;
}

void fpsclientcom::readgamemessages(int sender, fpsactor *d, bytecursor &p)
{
    int mode = cl.activemode;
    (void)mode;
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
                    consolemsg(lineerrorkind, "you are using a different game protocol (you: %d, server: %d)", netprotocolrev, rev);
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
                    for(fpsactor *o : cl.remoteactors) if(o) fpsclienthook.releasecopybuffer(o->copybuffer);
                    fpsclienthook.releasecopybuffer(cl.localactor->copybuffer);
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
                    fpsclienthook.spawntextlabel(at, label.text, 9, 2000);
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
                    fpsclienthook.spawntextlabel(at, label.text, 34, 2000);
                }
                consolemsg(lineteamchat, "%s:\f1 %s", cl.displayname(t), text);
                break;
            }
            case msgsoundcue:
                fpsclienthook.emitsound(readpackedint(p), &d->pos);
                break;
            case msgplayerleft:
                cl.forgetclient(readpackedint(p), true);
                break;
            case msgweaponswitch:
            {
                int gun = readpackedint(p);
                // the number indexes the weapon table wherever it is used later
                d->selectedweapon = gun < 0 ? 0 : gun >= weaponcount ? weaponcount - 1 : gun;
                fpsclienthook.emitsound(8, &d->pos);
                break;
            }
            case msggesture:
                d->lasttaunt = cl.framemillis;
                break;
            case msgechoreply:
            {
                int echoed = readpackedint(p);
                // the echoed clock comes from the network: no overflow whatever it holds
                long long ping = ((long long)cl.framemillis + 5LL * cl.localactor->ping - echoed) / 6;
                cl.localactor->ping = ping > INT32_MAX ? INT32_MAX : ping < INT32_MIN ? INT32_MIN : (int)ping;
                queuegamemessage(msglatency, "i", cl.localactor->ping);
                break;
            }
            case msglatency:
                d->ping = readpackedint(p);
                break;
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
                if(ineditmode) fpsclienthook.switcheditmode(false);
                cl.stopfollowing();
                me->spawnreset();
                me->resetcombat();
                readactorstate(me, p, false);
                me->lifestate = bodyalive;
                int tag = modehasflags(mode) ? (!strcmp(me->team.text, "good") ? 1 : !strcmp(me->team.text, "evil") ? 2 : 0) : 0;
                choosespawnpoint(me, -1, tag);
                cl.scoreboardshown = false;
                cl.lasthit = 0;
                if(modehasrounds(mode)) consolemsg(linegameevent, "new round starting... fight!");
                queuegamemessage(msgspawnconfirm, "rii", me->lifesequence, me->selectedweapon);
                break;
            }
            case msgspawnconfirm:
                if(d)
                {
                    d->spawnreset();
                    d->resetcombat();
                    readactorstate(d, p, false);
                    d->lifestate = bodyspawning;
                    if(cl.isspectator(cl.localactor) && cl.followcn == sender) cl.lasthit = 0;
                }
                else readactorstate(nullptr, p, false);
                break;
            case msgloadmap:
                loadmapmessage(*this, p);
                mode = cl.activemode;
                break;
            case msgminutesleft:
            {
                int minutes = readpackedint(p);
                cl.minutesleft = minutes;
                if(minutes > 0) consolemsg(linegameevent, "\f2time remaining: %d %s", minutes, minutes == 1 ? "minute" : "minutes");
                else if(minutes == 0)
                {
                    cl.inintermission = true;
                    cl.localactor->attacking = false;
                    consolemsg(linegameevent, "\f2intermission:");
                    consolemsg(linegameevent, "\f2game has ended!");
                }
                break;
            }
            case msgprivilegeholder:
            {
                int cn = readpackedint(p), level = readpackedint(p);
                cl.localactor->privilege = privnone;
                for(fpsactor *o : cl.remoteactors) if(o) o->privilege = privnone;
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
                        if(ineditmode) fpsclienthook.switcheditmode(false);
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
                        fpsclienthook.finishdemoreplay();
                    }
                    else if(cl.localactor->privilege >= privadmin) queuegamemessage(msghaltdemo, "r");
                    demoplayback = false;
                    if(isidentdefined("demoend")) runscript("demoend");
                }
                break;
            }
            default:
            {
                // handled by parts of the client still to come: read over its fields with the codec;
                // relayed messages keep the layout their sender used
                netmessage m;
                int dir = sender >= 0 && msglayout(type, dirup) ? dirup : dirdown;
                if(!readmessagebody(p, type, m, dir)) return;
                break;
            }
        }
        // a message may have removed the sender (it left, or every client was forgotten)
        if(d) d = cl.remoteactors.inrange(sender) ? cl.remoteactors[sender] : nullptr;
    }
}
