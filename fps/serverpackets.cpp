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

namespace
{
// one message of a client's packet as its handler sees it: the codec has read it whole
struct incoming
{
    fpsserver &s;
    int sender;
    playerrecord *ci;
    int type;
    const netmessage &m;
    const bytecursor &p;  // the packet, positioned after the message
    int start, bodystart; // where the message and its fields began in it

    // the message's bytes as they came, to every other client
    void relayascame() const { s.relay(ci, p.data + start, p.position - start); }
    // a message rewritten in its up layout, to every other client
    void relayrewritten(const netmessage &out) const
    {
        unsigned char buf[600];
        bytecursor c(buf, sizeof(buf));
        writemessage(c, out, dirup);
        s.relay(ci, buf, c.position);
    }
};
// false: the sender was dropped, the rest of its packet is not read
typedef bool (*msghandler)(const incoming &in);

msghandler handlerfor(int type);
} // namespace

// the check every message passes before its fields are read: a type this sender may send
bool fpsserver::admitmessage(int sender, playerrecord *ci, int type)
{
    if(type < 0 || type >= netmsgcount)
    {
        consoleinfo("fps server: client %d sent unknown message type %d", sender, type);
        return dropsender(sender, droptagtype);
    }
    if(ci->local) return true;
    if(msgcoopeditonly(type) && gamemode != modecoopedit)
    {
        consoleinfo("fps server: client %d sent %s outside coopedit", sender, netmsgname(type));
        return dropsender(sender, droptagtype);
    }
    if(isserveronlymsg(type))
    {
        consoleinfo("fps server: client %d sent server message %s", sender, netmsgname(type));
        return dropsender(sender, droptagtype);
    }
    return true;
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
    netmessage m;
    while(!p.atend())
    {
        int start = p.position;
        int type = readpackedint(p);
        if(p.overread() || !admitmessage(sender, ci, type)) return;
        int bodystart = p.position;
        // a local sender's server messages come in their down layout; a field or a counted list that
        // reads past the packet's end stops the packet there
        if(!readmessagebody(p, type, m, msglayout(type, dirup) ? dirup : dirdown)) return;
        incoming in{ *this, sender, ci, type, m, p, start, bodystart };
        if(!handlerfor(type)(in)) return;
    }
}

namespace
{
// the fields of an editing message are sound for the largest world; false names a hostile sender
bool editsound(const incoming &in)
{
    bytecursor fields(in.p.data + in.bodystart, in.p.position - in.bodystart);
    if(in.type == msgentitychange) return entityeditvalid(in.m.ints[0], in.m.ints[4]);
    cubeselection sel;
    int a, b;
    readcelledit(fields, in.type, sel, a, b);
    return celleditvalid(in.type, sel, a, b, largestworldspan);
}

// the edits and the others' rule after their checks: to the others unless the sender spectates
bool relayunlessspectating(const incoming &in)
{
    if(in.ci->state != statespectator) in.relayascame();
    return true;
}

// a server message only a local sender gets past the checks with: read whole, passed to no one, as
// the others read relayed messages in their up layout
bool ignored(const incoming &) { return true; }

bool onclienthello(const incoming &in)
{
    fpsserver &s = in.s;
    playerrecord *ci = in.ci;
    char name[16], team[5];
    sanitisetext(name, in.m.text(0), false, 15);
    sanitisetext(team, in.m.text(1), false, 4);
    if(!name[0]) strcpy(name, "unnamed");
    bool wasunnamed = ci->name.empty();
    ci->name.copy(name);
    if(!ci->local && wasunnamed) s.restorescores(ci, fpsserverlink.address(in.sender));
    if(!ci->local && s.activeservmode && modehasteams(s.gamemode) && !s.activeservmode->teamswitchallowed(ci, ci->team, team))
    {
        copytext(team, s.pickweakerteam(ci), sizeof(team));
        s.sendmsg(in.sender, makemsg(msgteamassign, { in.sender }, { team }));
    }
    if(s.activeservmode && ci->state == statealive && strcmp(team, ci->team)) s.activeservmode->onteamswitch(ci, ci->team, team);
    ci->team.copy(team);
    in.relayrewritten(makemsg(msgclienthello, {}, { name, team }));
    return true;
}

bool onplayermotion(const incoming &in)
{
    fpsserver &s = in.s;
    playerrecord *ci = in.ci;
    const netmessage &m = in.m;
    int cn = m.ints[motioncn];
    if(cn != in.sender || cn < 0 || cn >= fpsserverlink.recordcount())
    {
        consoleinfo("fps server: client %d sent motion for client %d", in.sender, cn);
        return s.dropsender(in.sender, dropclientnum);
    }
    fvec3 oldpos = ci->position;
    ci->position = fvec3(unpackx16(m.ints[motionx]), unpackx16(m.ints[motiony]), unpackx16(m.ints[motionz]));
    if(!ci->local && (ci->state == statealive || ci->state == stateediting))
    {
        ci->motionbytes.clear();
        ci->motionbytes.appendrange(in.p.data + in.start, in.p.position - in.start);
    }
    if(s.activeservmode && ci->state == statealive) s.activeservmode->onplayermove(ci, oldpos, ci->position);
    retrywaitinggrab(s, ci);
    return true;
}

bool onchat(const incoming &in)
{
    // team chat is filtered like chat: no colour codes or unprintable bytes reach other screens
    char text[260];
    sanitisetext(text, in.m.text(0), true, 259);
    if(!in.s.requestallowed(in.ci, requestchat)) return true;
    if(in.type == msgchat)
    {
        in.relayrewritten(makemsg(msgchat, {}, { text }));
        return true;
    }
    playerrecord *ci = in.ci;
    if(ci->state == statespectator || !modehasteams(in.s.gamemode) || ci->team.empty()) return true;
    for(playerrecord *o : in.s.clients)
        if(o != ci && o->state != statespectator && !strcmp(o->team, ci->team))
            in.s.sendmsg(o->cn, makemsg(msgteamchat, { in.sender }, { text }));
    return true;
}

// shots, blasts, suicides and grabs wait for the server's next tick; the hit counts were bounded by
// the packet when the codec read them
bool onfireshot(const incoming &in)
{
    queueshot(in.s, in.ci, in.m);
    return true;
}
bool ondetonation(const incoming &in)
{
    queueblast(in.s, in.ci, in.m);
    return true;
}
bool onselfkill(const incoming &in)
{
    queueselfkill(in.ci);
    return true;
}
bool onitemgrab(const incoming &in)
{
    queuegrab(in.ci, in.m.ints[0]);
    return true;
}

bool onrespawnrequest(const incoming &in)
{
    playerrecord *ci = in.ci;
    if(ci->state != statedead || ci->lastspawn >= 0) return true;
    if(in.s.activeservmode && !in.s.activeservmode->spawnallowed(ci, false)) return true;
    if(ci->lastdeath)
    {
        ci->resetfordeath();
        ci->lastdeath = 0;
    }
    in.s.spawnclient(ci);
    return true;
}

bool onspawnconfirm(const incoming &in)
{
    playerrecord *ci = in.ci;
    int ls = in.m.ints[0], gun = in.m.ints[1];
    if((ci->state != statealive && ci->state != statedead) || ls != ci->lifesequence || ci->lastspawn < 0) return true;
    // only the player weapons 0..6
    if(!isplayerweapon(gun)) return true;
    ci->combat.selectedweapon = gun;
    ci->state = statealive;
    ci->lastspawn = -1;
    if(in.s.activeservmode) in.s.activeservmode->onplayerspawn(ci);
    const combatstate &cs = ci->combat;
    netmessage out = makemsg(msgspawnconfirm, { ls, cs.health, cs.maxhealth, cs.armour, cs.armourkind, cs.selectedweapon });
    for(int g = gunshotgun; g <= gunpistol; g++) out.i(cs.ammo[g]);
    unsigned char buf[128];
    bytecursor c(buf, sizeof(buf));
    writemessage(c, out, dirdown);
    in.s.relay(ci, buf, c.position);
    return true;
}

bool onweaponswitch(const incoming &in)
{
    int gun = in.m.ints[0];
    if(in.ci->state != statealive || !isplayerweapon(gun)) return true;
    in.ci->combat.selectedweapon = gun;
    in.relayascame();
    return true;
}

bool onmapchoice(const incoming &in)
{
    char map[260];
    sanitisetext(map, in.m.text(0), true, 259);
    if(in.type == msgloadmap && !in.s.mapreload) return true;
    if(in.type == msgmapsuggest && !in.s.requestallowed(in.ci, requestsuggest)) return true;
    in.s.choosemap(in.ci, map, in.m.ints[0]);
    return true;
}

bool onechorequest(const incoming &in)
{
    in.s.sendmsg(in.sender, makemsg(msgechoreply, { in.m.ints[0] }), channelmessages, false);
    return true;
}

bool onlatency(const incoming &in)
{
    // what the others show for this player: a wild value would only mislead them
    int v = in.m.ints[0], ping = v < 0 ? 0 : v > 10000 ? 10000 : v;
    in.relayrewritten(makemsg(msglatency, { ping }));
    return true;
}

bool onsoundcue(const incoming &in)
{
    // only the fps game's own sounds; a spectator makes none
    if(!isgamesound(in.m.ints[0]) || in.ci->state == statespectator) return true;
    in.relayascame();
    return true;
}

bool ongesture(const incoming &in)
{
    if(in.ci->state != statespectator && in.s.requestallowed(in.ci, requestgesture)) in.relayascame();
    return true;
}

bool onmapitems(const incoming &in)
{
    // the list ended at the first negative index or the packet's end
    acceptmapitems(in.s, in.ci, in.m);
    return true;
}

bool oneditortoggle(const incoming &in)
{
    fpsserver &s = in.s;
    playerrecord *ci = in.ci;
    if(!ci->local && s.gamemode != modecoopedit) return true;
    if(in.m.ints[0])
    {
        if(ci->state != statealive && ci->state != statedead) return true;
        if(s.activeservmode) s.activeservmode->onleaveplay(ci, false);
        ci->editstate = ci->state;
        ci->state = stateediting;
        dropqueuedactions(ci);
    }
    else
    {
        if(ci->state != stateediting) return true;
        if(s.activeservmode) s.activeservmode->onjoinplay(ci);
        ci->state = ci->editstate;
    }
    in.relayascame();
    return true;
}

bool onblankmap(const incoming &in)
{
    fpsserver &s = in.s;
    playerrecord *ci = in.ci;
    int scale = in.m.ints[0];
    if(ci->state == statespectator && !ci->privilege) return true;
    // no new world larger than a loaded map may be (each client refuses an enlarged world past
    // that itself: the server holds no world to count)
    if(!ci->local && scale >= 0 && !newworldfits(scale))
    {
        consoleinfo("fps server: client %d asked for a new map of size %d, past the cell budget", in.sender, scale);
        return true;
    }
    if(scale >= 0)
    {
        s.mapname.copy("");
        s.serveritems.clear();
        s.itemlistpending = false;
        if(s.activeservmode) s.activeservmode->restartmode(true);
    }
    in.relayascame();
    return true;
}

bool onwantmap(const incoming &in)
{
    in.s.sendmaptoclient(in.sender);
    return true;
}

// an entity or cell edit: relayed when sound, its sender dropped when not
bool onedit(const incoming &in)
{
    if(!in.ci->local && !editsound(in))
    {
        consoleinfo("fps server: client %d sent an unsound edit (%s)", in.sender, netmsgname(in.type));
        return in.s.dropsender(in.sender, droptagtype);
    }
    return relayunlessspectating(in);
}

bool onoptimizeworld(const incoming &in)
{
    if(in.ci->state != statespectator && in.s.requestallowed(in.ci, requestremip)) in.relayascame();
    return true;
}

bool onchangemastermode(const incoming &in)
{
    in.s.changemastermode(in.ci, in.m.ints[0]);
    return true;
}
bool onbanplayer(const incoming &in)
{
    in.s.banplayer(in.ci, in.m.ints[0]);
    return true;
}
bool onunbanall(const incoming &in)
{
    in.s.unbanall(in.ci);
    return true;
}
bool onspectatetoggle(const incoming &in)
{
    in.s.spectatetoggle(in.ci, in.m.ints[0], in.m.ints[1]);
    return true;
}
bool onclaimprivilege(const incoming &in)
{
    in.s.claimprivilege(in.ci, in.m.ints[0], in.m.text(0));
    return true;
}
bool onteamassign(const incoming &in)
{
    in.s.assignteam(in.ci, in.m.ints[0], in.m.text(0));
    return true;
}
bool ongrantmaster(const incoming &in)
{
    in.s.grantmaster(in.ci, in.m.ints[0]);
    return true;
}

// a capture client's bases or a ctf client's flags, read to their end so the messages after them are
// handled (a count beyond the packet ended it)
bool onlayout(const incoming &in)
{
    fpsserver &s = in.s;
    if(in.ci->state == statespectator && !in.ci->privilege) return true;
    if(in.type == msgbaselist && s.activeservmode == &s.capturemode) s.capturemode.acceptbases(in.ci, in.m);
    else if(in.type == msgflaglayout && s.activeservmode == &s.ctfmode) s.ctfmode.acceptlayout(in.ci, in.m);
    return true;
}

bool onrefillammo(const incoming &in)
{
    if(in.s.activeservmode == &in.s.capturemode) in.s.capturemode.refillammo(in.ci);
    return true;
}

bool onendlevel(const incoming &in)
{
    if(modehasmonsters(in.s.gamemode)) in.s.endmatch();
    return true;
}

bool ondemoquery(const incoming &in)
{
    if(in.ci->state != statespectator || in.ci->privilege) in.s.senddemolist(in.sender);
    return true;
}

bool ondemofetch(const incoming &in)
{
    playerrecord *ci = in.ci;
    if((ci->state != statespectator || ci->privilege) && in.s.requestallowed(ci, requestdemo))
        in.s.senddemo(in.sender, in.m.ints[0]);
    return true;
}

bool onrecordnextmatch(const incoming &in)
{
    if(in.ci->privilege != privadmin) return true;
    in.s.recordnext = in.m.ints[0] != 0;
    in.s.announce("demo recording is %s for next match", in.s.recordnext ? "enabled" : "disabled");
    return true;
}

bool onhaltdemo(const incoming &in)
{
    if(!in.ci->local && in.ci->privilege != privadmin) return true;
    if(in.s.gamemode == modedemo) in.s.finishdemoreplay();
    else in.s.storerecording();
    return true;
}

bool ondeletedemos(const incoming &in)
{
    if(in.ci->privilege == privadmin) in.s.cleardemos(in.m.ints[0]);
    return true;
}

bool onflaggrab(const incoming &in)
{
    in.s.ctfmode.touchflag(in.ci, in.m.ints[0]);
    return true;
}

struct msgrule
{
    int type;
    msghandler handle;
};
// the rule of each message a client sends
constexpr msgrule msgrules[] = {
    { msgclienthello, onclienthello },
    { msgplayermotion, onplayermotion },
    { msgchat, onchat },
    { msgteamchat, onchat },
    { msgsoundcue, onsoundcue },
    { msgfireshot, onfireshot },
    { msgdetonation, ondetonation },
    { msgselfkill, onselfkill },
    { msgrespawnrequest, onrespawnrequest },
    { msgspawnconfirm, onspawnconfirm },
    { msgweaponswitch, onweaponswitch },
    { msggesture, ongesture },
    { msgloadmap, onmapchoice },
    { msgmapsuggest, onmapchoice },
    { msgitemgrab, onitemgrab },
    { msgechorequest, onechorequest },
    { msglatency, onlatency },
    { msgmapitems, onmapitems },
    { msgeditortoggle, oneditortoggle },
    { msgentitychange, onedit },
    { msgpushfaces, onedit },
    { msgpainttexture, onedit },
    { msgfillmaterial, onedit },
    { msgflipselection, onedit },
    { msgcopyselection, onedit },
    { msgpasteselection, onedit },
    { msgrotateselection, onedit },
    { msgswaptexture, onedit },
    { msgclearselection, onedit },
    { msgoptimizeworld, onoptimizeworld },
    { msgblankmap, onblankmap },
    { msgwantmap, onwantmap },
    { msgchangemastermode, onchangemastermode },
    { msgbanplayer, onbanplayer },
    { msgunbanall, onunbanall },
    { msgspectatetoggle, onspectatetoggle },
    { msgclaimprivilege, onclaimprivilege },
    { msgteamassign, onteamassign },
    { msggrantmaster, ongrantmaster },
    { msgbaselist, onlayout },
    { msgflaglayout, onlayout },
    { msgrefillammo, onrefillammo },
    { msgendlevel, onendlevel },
    { msgdemoquery, ondemoquery },
    { msgdemofetch, ondemofetch },
    { msgrecordnextmatch, onrecordnextmatch },
    { msghaltdemo, onhaltdemo },
    { msgdeletedemos, ondeletedemos },
    { msgflaggrab, onflaggrab },
};

struct handlertable
{
    msghandler bytype[netmsgcount];
};
constexpr handlertable buildhandlers()
{
    handlertable t{};
    for(msghandler &h : t.bytype) h = ignored;
    for(const msgrule &r : msgrules) t.bytype[r.type] = r.handle;
    return t;
}
constexpr handlertable handlers = buildhandlers();

// every type a client sends has a rule here, and every rule reads a type that comes up: a message added
// to the descriptions without a rule would be read and silently ignored
constexpr bool coverstheupmessages()
{
    for(int type = 0; type < netmsgcount; type++)
    {
        const msgformat &f = msgformats[type];
        bool sent = f.layout[dirup] && f.delivery[dirup] != delivernone;
        bool handled = handlers.bytype[type] != ignored;
        if(sent && !handled) return false;
        if(handled && !f.layout[dirup]) return false;
    }
    return true;
}
static_assert(coverstheupmessages(), "each message a client sends has one server rule");

msghandler handlerfor(int type) { return handlers.bytype[type]; }
} // namespace
