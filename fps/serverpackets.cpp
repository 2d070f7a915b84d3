// Every client packet: the checks against the sender's rights, then each message type's rule.
#include "fps/gamecues.h"
#include "fps/server.h"
#include <cstring>
#include "common/packet.h"
#include "engine/core/console.h"
#include "engine/world/mapfile.h"
#include "fps/coopedit.h"

bool fpsserver::dropsender(int sender, int reason)
{
    fpsserverlink.drop(sender, reason);
    return false;
}

void fpsserver::readclientpacket(int sender, int channel, bool reliable, bytecursor &p)
{
    if(sender < 0) return;
    playerrecord *ci = record(sender);
    if(channel == channelfiles)
    {
        receivemapupload(ci, p);
        return;
    }
    if(reliable) relayreliable = true;
    if(!ci) return;
    while(!p.atend())
    {
        int start = p.position;
        int type = readpackedint(p);
        if(p.overread()) return;
        if(!handlemessage(sender, ci, type, p, start)) return;
    }
}

// reads a string field and filters it into out (maxchars + 1 bytes)
static void readtext(bytecursor &p, char *out, bool keepspace, int maxchars)
{
    static char raw[maxmsgtext + 1];
    readpackedstring(raw, p, sizeof(raw));
    sanitisetext(out, raw, keepspace, maxchars);
}

// chat 10 lines, gestures 8 and map suggestions 10 in 5 seconds
const int requestlimits[limitedrequests] = { requestburst, requestburst, requestburst, requestburst, 10, 8, 10 };

bool fpsserver::requestallowed(playerrecord *ci, int kind)
{
    if(ci->local) return true;
    if(!ci->requestcount[kind] || wrapsub(totalmillis, ci->requeststart[kind]) >= requestwindow)
    {
        ci->requeststart[kind] = totalmillis;
        ci->requestcount[kind] = 0;
    }
    if(ci->requestcount[kind] >= requestlimits[kind]) return false;
    ci->requestcount[kind]++;
    return true;
}

// the fields of an editing message are sound for the largest world; false names a hostile sender
static bool editsound(int type, bytecursor p)
{
    if(type == msgentitychange)
    {
        int index = readpackedint(p);
        for(int k = 0; k < 3; k++) readpackedint(p);
        int kind = readpackedint(p);
        return entityeditvalid(index, kind);
    }
    cubeselection sel;
    int a, b;
    readcelledit(p, type, sel, a, b);
    return celleditvalid(type, sel, a, b, largestworldspan);
}

bool fpsserver::handlemessage(int sender, playerrecord *ci, int type, bytecursor &p, int msgstart)
{
    bool local = ci->local;
    if(!local)
    {
        if(type >= msgentitychange && type <= msgwantmap && gamemode != modecoopedit)
        {
            consoleinfo("fps server: client %d sent %s outside coopedit", sender, netmsgname(type));
            return dropsender(sender, droptagtype);
        }
        if(isserveronlymsg(type))
        {
            consoleinfo("fps server: client %d sent server message %s", sender, netmsgname(type));
            return dropsender(sender, droptagtype);
        }
    }
    netmessage m;
    auto readbody = [&](int dir) { return readmessagebody(p, type, m, dir); };
    auto relayascame = [&]() { relay(ci, p.data + msgstart, p.position - msgstart); };
    switch(type)
    {
        case msgclienthello:
        {
            char name[16], team[5];
            readtext(p, name, false, 15);
            readtext(p, team, false, 4);
            if(p.overread()) return false;
            if(!name[0]) strcpy(name, "unnamed");
            bool wasunnamed = ci->name.empty();
            ci->name.copy(name);
            if(!local && wasunnamed) restorescores(ci, fpsserverlink.address(sender));
            if(!local && activeservmode && modehasteams(gamemode) && !activeservmode->teamswitchallowed(ci, ci->team, team))
            {
                copytext(team, pickweakerteam(ci), sizeof(team));
                sendmsg(sender, makemsg(msgteamassign, { sender }, { team }));
            }
            if(activeservmode && ci->state == statealive && strcmp(team, ci->team))
                activeservmode->onteamswitch(ci, ci->team, team);
            ci->team.copy(team);
            unsigned char buf[64];
            bytecursor c(buf, sizeof(buf));
            writemessage(c, makemsg(msgclienthello, {}, { name, team }), dirup);
            relay(ci, buf, c.position);
            return true;
        }
        case msgplayermotion:
        {
            if(!readbody(dirup)) return false;
            int cn = m.ints[motioncn];
            if(cn != sender || cn < 0 || cn >= fpsserverlink.recordcount())
            {
                consoleinfo("fps server: client %d sent motion for client %d", sender, cn);
                return dropsender(sender, dropclientnum);
            }
            fvec3 oldpos = ci->position;
            ci->position = fvec3(unpackx16(m.ints[motionx]), unpackx16(m.ints[motiony]), unpackx16(m.ints[motionz]));
            if(!local && (ci->state == statealive || ci->state == stateediting))
            {
                ci->motionbytes.clear();
                ci->motionbytes.appendrange(p.data + msgstart, p.position - msgstart);
            }
            if(activeservmode && ci->state == statealive) activeservmode->onplayermove(ci, oldpos, ci->position);
            return true;
        }
        case msgchat:
        case msgteamchat:
        {
            // team chat is filtered like chat: no colour codes or unprintable bytes reach other screens
            char text[260];
            readtext(p, text, true, 259);
            if(p.overread()) return false;
            if(!requestallowed(ci, requestchat)) return true;
            if(type == msgchat)
            {
                unsigned char buf[600];
                bytecursor c(buf, sizeof(buf));
                writemessage(c, makemsg(msgchat, {}, { text }), dirup);
                relay(ci, buf, c.position);
                return true;
            }
            if(ci->state == statespectator || !modehasteams(gamemode) || ci->team.empty()) return true;
            for(playerrecord *o : clients)
                if(o != ci && o->state != statespectator && !strcmp(o->team, ci->team))
                    sendmsg(o->cn, makemsg(msgteamchat, { sender }, { text }));
            return true;
        }
        case msgfireshot:
        case msgdetonation:
        case msgselfkill:
        case msgitemgrab:
            // the hit counts are bounded by the packet: the reader stops at its end
            if(!readbody(dirup)) return false;
            if(type == msgfireshot) queueshot(*this, ci, m);
            else if(type == msgdetonation) queueblast(*this, ci, m);
            else if(type == msgselfkill) queueselfkill(ci);
            else queuegrab(ci, m.ints[0]);
            return true;
        case msgrespawnrequest:
        {
            if(ci->state != statedead || ci->lastspawn >= 0) return true;
            if(activeservmode && !activeservmode->spawnallowed(ci, false)) return true;
            if(ci->lastdeath)
            {
                ci->resetfordeath();
                ci->lastdeath = 0;
            }
            spawnclient(ci);
            return true;
        }
        case msgspawnconfirm:
        {
            if(!readbody(dirup)) return false;
            int ls = m.ints[0], gun = m.ints[1];
            if((ci->state != statealive && ci->state != statedead) || ls != ci->lifesequence || ci->lastspawn < 0) return true;
            // only the player weapons 0..6
            if(!isplayerweapon(gun)) return true;
            ci->combat.selectedweapon = gun;
            ci->state = statealive;
            ci->lastspawn = -1;
            if(activeservmode) activeservmode->onplayerspawn(ci);
            const combatstate &cs = ci->combat;
            netmessage out =
                makemsg(msgspawnconfirm, { ls, cs.health, cs.maxhealth, cs.armour, cs.armourkind, cs.selectedweapon });
            for(int g = gunshotgun; g <= gunpistol; g++) out.i(cs.ammo[g]);
            unsigned char buf[128];
            bytecursor c(buf, sizeof(buf));
            writemessage(c, out, dirdown);
            relay(ci, buf, c.position);
            return true;
        }
        case msgweaponswitch:
        {
            if(!readbody(dirup)) return false;
            int gun = m.ints[0];
            if(ci->state != statealive || !isplayerweapon(gun)) return true;
            ci->combat.selectedweapon = gun;
            relayascame();
            return true;
        }
        case msgloadmap:
        case msgmapsuggest:
        {
            char map[260];
            readtext(p, map, true, 259);
            int mode = readpackedint(p);
            if(p.overread()) return false;
            if(type == msgloadmap && !mapreload) return true;
            if(type == msgmapsuggest && !requestallowed(ci, requestsuggest)) return true;
            choosemap(ci, map, mode);
            return true;
        }
        case msgechorequest:
        {
            if(!readbody(dirup)) return false;
            sendmsg(sender, makemsg(msgechoreply, { m.ints[0] }), channelmessages, false);
            return true;
        }
        case msglatency:
        {
            if(!readbody(dirup)) return false;
            // what the others show for this player: a wild value would only mislead them
            int ping = m.ints[0] < 0 ? 0 : m.ints[0] > 10000 ? 10000 : m.ints[0];
            unsigned char buf[16];
            bytecursor c(buf, sizeof(buf));
            writemessage(c, makemsg(msglatency, { ping }), dirup);
            relay(ci, buf, c.position);
            return true;
        }
        case msgsoundcue:
        {
            if(!readbody(dirup)) return false;
            // only the fps game's own sounds; a spectator makes none
            int sound = m.ints[0];
            if(!isgamesound(sound) || ci->state == statespectator) return true;
            relayascame();
            return true;
        }
        case msggesture:
            if(ci->state != statespectator && requestallowed(ci, requestgesture)) relayascame();
            return true;
        case msgmapitems:
            // the list ends at the first negative index or the packet's end
            if(!readbody(dirup)) return false;
            acceptmapitems(*this, ci, m);
            return true;
        case msgeditortoggle:
        {
            if(!readbody(dirup)) return false;
            if(!local && gamemode != modecoopedit) return true;
            int on = m.ints[0];
            if(on)
            {
                if(ci->state != statealive && ci->state != statedead) return true;
                if(activeservmode) activeservmode->onleaveplay(ci, false);
                ci->editstate = ci->state;
                ci->state = stateediting;
                dropqueuedactions(ci);
            }
            else
            {
                if(ci->state != stateediting) return true;
                if(activeservmode) activeservmode->onjoinplay(ci);
                ci->state = ci->editstate;
            }
            relayascame();
            return true;
        }
        case msgblankmap:
        {
            if(!readbody(dirup)) return false;
            if(ci->state == statespectator && !ci->privilege) return true;
            // no new world larger than a loaded map may be (each client refuses an enlarged world past
            // that itself: the server holds no world to count)
            if(!local && m.ints[0] >= 0 && !newworldfits(m.ints[0]))
            {
                consoleinfo("fps server: client %d asked for a new map of size %d, past the cell budget", sender, m.ints[0]);
                return true;
            }
            if(m.ints[0] >= 0)
            {
                mapname.copy("");
                serveritems.clear();
                itemlistpending = false;
                if(activeservmode) activeservmode->restartmode(true);
            }
            relayascame();
            return true;
        }
        case msgwantmap: sendmaptoclient(sender); return true;
        case msgentitychange:
        case msgpushfaces:
        case msgpainttexture:
        case msgfillmaterial:
        case msgflipselection:
        case msgcopyselection:
        case msgpasteselection:
        case msgrotateselection:
        case msgswaptexture:
        case msgclearselection:
        {
            bytecursor fields = p;
            for(int k = 1; k < expectedmsgsize(type); k++) readpackedint(p);
            if(p.overread()) return false;
            if(!local && !editsound(type, fields))
            {
                consoleinfo("fps server: client %d sent an unsound edit (%s)", sender, netmsgname(type));
                return dropsender(sender, droptagtype);
            }
            if(ci->state != statespectator) relayascame();
            return true;
        }
        case msgoptimizeworld:
            if(ci->state != statespectator && requestallowed(ci, requestremip)) relayascame();
            return true;
        case msgchangemastermode:
            if(!readbody(dirup)) return false;
            changemastermode(ci, m.ints[0]);
            return true;
        case msgbanplayer:
            if(!readbody(dirup)) return false;
            banplayer(ci, m.ints[0]);
            return true;
        case msgunbanall: unbanall(ci); return true;
        case msgspectatetoggle:
            if(!readbody(dirup)) return false;
            spectatetoggle(ci, m.ints[0], m.ints[1]);
            return true;
        case msgclaimprivilege:
            if(!readbody(dirup)) return false;
            claimprivilege(ci, m.ints[0], m.text(0));
            return true;
        case msgteamassign:
            if(!readbody(dirup)) return false;
            assignteam(ci, m.ints[0], m.text(0));
            return true;
        case msggrantmaster:
            if(!readbody(dirup)) return false;
            grantmaster(ci, m.ints[0]);
            return true;
        case msgbaselist:
        case msgflaglayout:
        {
            // read to its end so the messages after it are handled; a count beyond the packet ends it
            if(!readbody(dirup)) return false;
            if(ci->state == statespectator && !ci->privilege) return true;
            if(type == msgbaselist && activeservmode == &capturemode) capturemode.acceptbases(ci, m);
            else if(type == msgflaglayout && activeservmode == &ctfmode) ctfmode.acceptlayout(ci, m);
            return true;
        }
        case msgbasestatus:
        case msgteampoints: return readbody(dirdown);
        case msgrefillammo:
            if(activeservmode == &capturemode) capturemode.refillammo(ci);
            return true;
        case msgendlevel:
        {
            if(modehasmonsters(gamemode)) endmatch();
            return true;
        }
        case msgdemoquery:
            if(ci->state != statespectator || ci->privilege) senddemolist(sender);
            return true;
        case msgdemofetch:
            if(!readbody(dirup)) return false;
            if((ci->state != statespectator || ci->privilege) && requestallowed(ci, requestdemo)) senddemo(sender, m.ints[0]);
            return true;
        case msgrecordnextmatch:
            if(!readbody(dirup)) return false;
            if(ci->privilege != privadmin) return true;
            recordnext = m.ints[0] != 0;
            announce("demo recording is %s for next match", recordnext ? "enabled" : "disabled");
            return true;
        case msghaltdemo:
            if(!local && ci->privilege != privadmin) return true;
            if(gamemode == modedemo) finishdemoreplay();
            else storerecording();
            return true;
        case msgdeletedemos:
            if(!readbody(dirup)) return false;
            if(ci->privilege == privadmin) cleardemos(m.ints[0]);
            return true;
        case msgflaggrab:
            if(!readbody(dirup)) return false;
            ctfmode.touchflag(ci, m.ints[0]);
            return true;
        default:
        {
            int size = expectedmsgsize(type);
            if(size < 0)
            {
                consoleinfo("fps server: client %d sent unknown message type %d", sender, type);
                return dropsender(sender, droptagtype);
            }
            for(int k = 1; k < size; k++) readpackedint(p);
            if(p.overread()) return false;
            if(ci->state != statespectator) relayascame();
            return true;
        }
    }
}
