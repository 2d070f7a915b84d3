// Capture the flag on the server: the layout the first client reports, touches, captures, drops and
// returns, the score limit and the flags in the welcome packet.
#include <cstring>
#include "fps/server.h"

// a position that x16 still fits in an int on every axis (never the far-away position of a body
// that has not moved since it spawned)
static bool packable(const fvec3 &p)
{
    for(int k = 0; k < 3; k++)
        if(!(p[k] > -134217000.0f && p[k] < 134217000.0f)) return false;
    return true;
}

static fvec3 feet(const playerrecord *ci) { return ci->position - fvec3(0, 0, 14); }

// whether the server's last position of a client lets it touch the flag, with room for the motion
// still on its way; a dropped flag falls from where its carrier was last seen onto the floor below
static bool intouch(const playerrecord *ci, const ctfflag &f)
{
    const float reach = flagtouchradius + flagtouchlag;
    fvec3 at = feet(ci);
    if(f.athome()) return at.dist(f.homepos) < reach;
    float dx = at.x - f.droppos.x, dy = at.y - f.droppos.y;
    return dx * dx + dy * dy < reach * reach && at.z < f.droppos.z + reach;
}

void ctfservmode::acceptlayout(playerrecord *ci, const netmessage &m)
{
    (void)ci;
    if(!flaglayoutpending) return;
    int n = reportedplaces(m);
    flags.clear();
    for(int k = 0; k < n; k++)
    {
        const int *f = &m.ints[1 + 4 * k];
        ctfflag &fl = flags.add();
        fl.team = f[0];
        fl.homepos = fvec3(unpackx16(f[1]), unpackx16(f[2]), unpackx16(f[3]));
    }
    flaglayoutpending = false;
}

void ctfservmode::touchflag(playerrecord *ci, int i)
{
    if(ci->state == statespectator || server->activeservmode != this || flaglayoutpending) return;
    if(i < 0 || i >= flags.count || ci->state != statealive || ci->team.empty()) return;
    ctfflag &f = flags[i];
    if(f.team != 1 && f.team != 2) return;
    if(f.team == flagteamindex(ci->team))
    {
        if(!f.dropped() || !intouch(ci, f)) return;
        f.droptime = 0;
        server->sendmsg(-1, makemsg(msgflaghome, { ci->cn, i }));
        return;
    }
    if(f.carrier >= 0) return;
    for(const ctfflag &o : flags)
        if(o.carrier == ci->cn) return;
    if(!intouch(ci, f)) return;
    f.carrier = ci->cn;
    server->sendmsg(-1, makemsg(msgflaggrab, { ci->cn, i }));
}

int ctfservmode::teamscore(int team) const
{
    int sum = 0;
    for(const ctfflag &f : flags)
        if(f.team == team) sum += f.score;
    return sum;
}

void ctfservmode::sendhome(int i)
{
    flags[i].droptime = 0;
    flags[i].carrier = -1;
    server->sendmsg(-1, makemsg(msgflagrespawn, { i }));
}

void ctfservmode::dropflags(playerrecord *ci)
{
    if(flaglayoutpending) return;
    for(int i = 0; i < flags.count; i++)
    {
        ctfflag &f = flags[i];
        if(f.carrier != ci->cn) continue;
        // nowhere known to drop it: it goes home at once
        if(!packable(ci->position))
        {
            sendhome(i);
            continue;
        }
        int x = packx16(ci->position.x), y = packx16(ci->position.y), z = packx16(ci->position.z);
        server->sendmsg(-1, makemsg(msgflagonground, { ci->cn, i, x, y, z }));
        f.droppos = fvec3(unpackx16(x), unpackx16(y), unpackx16(z));
        // 0 means "not dropped": a clock standing at 0 still marks the drop
        f.droptime = server->lastmillis ? server->lastmillis : 1;
        f.carrier = -1;
    }
}

void ctfservmode::onleaveplay(playerrecord *ci, bool disconnecting)
{
    (void)disconnecting;
    dropflags(ci);
}
void ctfservmode::onplayerdeath(playerrecord *victim, playerrecord *actor)
{
    (void)actor;
    dropflags(victim);
}
void ctfservmode::onteamswitch(playerrecord *ci, const char *oldteam, const char *newteam)
{
    (void)oldteam;
    (void)newteam;
    dropflags(ci);
}

void ctfservmode::onplayermove(playerrecord *ci, const fvec3 &oldpos, const fvec3 &newpos)
{
    (void)oldpos;
    if(flaglayoutpending) return;
    int carried = -1;
    for(int i = 0; i < flags.count && carried < 0; i++)
        if(flags[i].carrier == ci->cn) carried = i;
    if(carried < 0) return;
    int team = flagteamindex(ci->team);
    fvec3 at = newpos - fvec3(0, 0, 14);
    for(int i = 0; i < flags.count; i++)
    {
        ctfflag &home = flags[i];
        if(!team || home.team != team || !home.athome() || home.homepos.dist(at) >= flagtouchradius) continue;
        flags[carried].droptime = 0;
        flags[carried].carrier = -1;
        home.score++;
        server->sendmsg(-1, makemsg(msgflagcapture, { ci->cn, carried, i, home.score }));
        if(teamscore(team) >= flagscorelimit) server->endmatch();
        return;
    }
}

bool ctfservmode::teamswitchallowed(playerrecord *ci, const char *oldteam, const char *newteam)
{
    (void)ci;
    (void)oldteam;
    return !strcmp(newteam, "good") || !strcmp(newteam, "evil");
}

void ctfservmode::writewelcomestate(playerrecord *ci, bytecursor &p, bool connecting)
{
    (void)ci;
    (void)connecting;
    netmessage m = makemsg(msgflaglayout, { flags.count });
    for(const ctfflag &f : flags)
    {
        m.i(f.score).i(f.carrier).i(f.dropped() ? 1 : 0);
        m.i(packx16(f.droppos.x)).i(packx16(f.droppos.y)).i(packx16(f.droppos.z));
    }
    writemessage(p, m, dirdown);
}

void ctfservmode::onframe()
{
    if(flaglayoutpending) return;
    for(int i = 0; i < flags.count; i++)
        if(flags[i].dropped() && wrapsub(server->lastmillis, flags[i].droptime) >= flagreturnmillis) sendhome(i);
}

void ctfservmode::restartmode(bool emptymap)
{
    flags.clear();
    flaglayoutpending = !emptymap;
}
