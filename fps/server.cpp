/*
 * Admits clients, tracks who holds privilege, assigns teams and spectators, and builds the
 * messages that tell clients about it. A connection's record enters the clients list in
 * admitclient or localjoining and leaves it in clientleaving or localleaving; most rules here walk
 * that list. Privilege changes end in setprivilegechanged, after the caller has updated the
 * holder's level and currentmaster. Outgoing messages are encoded in sendmsg and go out through
 * fpsserverlink, while relayed bytes gather per client until flushperiodic starts a pass. Rules
 * that depend on the game mode are asked of activeservmode, which may be null and is checked
 * before each use.
 */
#include "fps/server.h"
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include "common/packet.h"
#include "engine/core/console.h"
#include "engine/world/mapfile.h"
#include "fps/mapupload.h"
#include "fps/serverrelay.h"

int fpsgameport = defaultgameport;

// Returns the fighting state and the far-off position to what a fresh record holds. Dropping
// waitinggrab keeps an item grab from the last life from being retried in the next one.
void playerrecord::resetfordeath()
{
    combat.resetcombat();
    position = fvec3(-1e10f, -1e10f, -1e10f);
    waitinggrab = -1;
    lastdeath = 0;
    lastshot = 0;
}

// Time that stands still or runs backwards adds nothing, but the count still restarts at now. The
// limit is tested before adding, so the sum itself never overflows: with timeplayed at INT_MAX -
// 10 and 50 ms elapsed, the result is INT_MAX.
void playerrecord::countplaytime(int now)
{
    int elapsed = wrapsub(now, lasttimeupdate);
    if(elapsed > 0) timeplayed = timeplayed > INT_MAX - elapsed ? INT_MAX : timeplayed + elapsed;
    lasttimeupdate = now;
}

// A suicide is tested first, so it costs a point in modes without teams too. A kill with a null
// victim or actor skips the team test and scores 1, unless both are null, which counts as equal.
int defaultkillscore(int mode, playerrecord *victim, playerrecord *actor)
{
    if(victim == actor) return -1;
    if(victim && actor && modehasteams(mode) && !strcmp(victim->team, actor->team)) return -1;
    return 1;
}

// The first int is the sender's own count and the rest come in groups of four, so the count is cut
// to the whole groups present and then to maxmodeplaces. With 9 ints and a claimed count of 5, (9
// - 1) / 4 = 2 groups were read and 2 is returned.
int reportedplaces(const netmessage &m)
{
    if(m.ints.empty()) return 0;
    int n = m.ints[0], read = (m.ints.count - 1) / 4;
    if(n > read) n = read;
    return n < maxmodeplaces ? n : maxmodeplaces;
}

int servmode::killscore(playerrecord *victim, playerrecord *actor) { return defaultkillscore(server->gamemode, victim, actor); }

fpsserver::fpsserver() : arenamode(this), capturemode(this), assassinmode(this), ctfmode(this) {}

fpsserver::~fpsserver()
{
    retiresharedmap(uploadedmap);
    releasedemos();
    // sends still in flight return to no server
    for(maptransfer *t : maptransfers) t->server = nullptr;
}

bool fpsserver::parseserverswitch(const char *arg)
{
    if(arg[0] != '-') return false;
    switch(arg[1])
    {
        case 'n': serverdesc.copy(arg + 2); return true;
        case 'p': adminpass.copy(arg + 2); return true;
        case 'o':
            // The value 3 leaves only bits 0 and 1: changemastermode then refuses modes 2 and up
            // to anyone below admin, and with 0x1000 gone a claim without a password has to wait
            // for approval.
            if(atoi(arg + 2)) mastermask = 3;
            return true;
    }
    return false;
}

void *fpsserver::makeclientdata() { return new playerrecord; }
// The cast back to playerrecord is needed so that the destructor runs and frees the arrays the
// record owns.
void fpsserver::freeclientdata(void *data) { delete(playerrecord *)data; }

void fpsserver::startserverstate()
{
    mapname.copy("");
    serveritems.clear();
    // the admin password may come from the environment instead of the command line
    if(adminpass.empty())
    {
        const char *env = getenv("QUILLMARROW_ADMINPASS");
        if(env) adminpass.copy(env);
    }
}

// The range is checked before the link is asked, so client numbers taken straight from a message
// can be passed in. Callers must still test for null.
playerrecord *fpsserver::record(int cn)
{
    if(cn < 0 || cn >= fpsserverlink.recordcount()) return nullptr;
    return (playerrecord *)fpsserverlink.gamedata(cn);
}

const char *fpsserver::decoratedname(playerrecord *ci)
{
    static fixedstring names[4];
    static int next = 0;
    // Four buffers are used in turn, so a returned name holds until the fourth call after it. One
    // format call can therefore use several names, but a pointer must not be kept.
    fixedstring &out = names[next++ & 3];
    bool shared = !ci->name[0];
    for(playerrecord *o : clients)
        if(o != ci && !strcmp(o->name, ci->name)) shared = true;
    if(shared) fixedformat(out, "%s \fs\f5(%d)\fr", ci->name.text, ci->cn);
    else out.copy(ci->name);
    return out;
}

// Modes outside these ranges have no rule object, and the null result means the plain rules apply.
servmode *fpsserver::rulesformode(int mode)
{
    if(mode >= 8 && mode <= 11) return &arenamode;
    if(mode >= 12 && mode <= 14) return &capturemode;
    if(mode == 15 || mode == 16) return &assassinmode;
    if(mode == 17 || mode == 18) return &ctfmode;
    return nullptr;
}

// ---- sending

void fpsserver::sendmsg(int cn, const netmessage &m, int channel, bool reliable, int exclude)
{
    // room for the largest encoding of every field
    static growarray<unsigned char> buf;
    // The buffer is static and reused by each call, so its bytes are valid only until the next
    // message is written.
    buf.clear();
    buf.growto(16 + 5 * m.ints.count + 5 * m.texts.count + 5 + m.bytes.count);
    bytecursor c(buf.items, buf.capacity);
    // A message that cannot be encoded, or does not fit, is logged and dropped whole; no client
    // receives part of one.
    if(!writemessage(c, m, dirdown) || c.overflowed())
    {
        consolemsg(linekinderror, "fps server: could not write %s", netmsgname(m.type));
        return;
    }
    fpsserverlink.send(cn, channel, reliable, buf.items, c.position, exclude);
}

void fpsserver::sendtext(int cn, const char *fmt, ...)
{
    fixedstring text;
    va_list args;
    va_start(args, fmt);
    fixedformatv(text, fmt, args);
    va_end(args);
    sendmsg(cn, makemsg(msgservertext, {}, { text.text }));
}

void fpsserver::announce(const char *fmt, ...)
{
    fixedstring text;
    va_list args;
    va_start(args, fmt);
    fixedformatv(text, fmt, args);
    va_end(args);
    announcetext(text);
}

void fpsserver::announcetext(const char *text) { sendmsg(-1, makemsg(msgservertext, {}, { text })); }

// Nothing is sent here: the bytes wait in the sender's messagebytes. Local clients are left out.
void fpsserver::relay(playerrecord *ci, const unsigned char *data, int length)
{
    if(!ci || ci->local) return;
    ci->messagebytes.appendrange(data, length);
}

// ---- joining and leaving

dropreason fpsserver::admitclient(int cn, unsigned int ip)
{
    // what was sent before the newcomer came is not for it
    sendheldpackets();
    playerrecord *ci = (playerrecord *)fpsserverlink.gamedata(cn);
    if(!ci) return dropnormal;
    ci->cn = cn;
    // Bans are tested before the master mode, so an address on both lists is refused as banned.
    for(const banentry &b : bans)
        if(b.ip == ip) return dropipbanned;
    if(servermastermode == mmprivate)
    {
        // The allowed list was filled by changemastermode when the server went private, so those
        // present then can come back, though only as spectators.
        if(allowedips.find(ip) < 0) return dropprivate;
        ci->state = statespectator;
    }
    else if(servermastermode == mmlocked) ci->state = statespectator;
    // a refused connection never becomes a client: nobody hears of it joining or leaving
    if(clients.find(ci) < 0) clients.append(ci);
    if(currentmaster != -1) masterupdate = true;
    // Play time counts from here; without this the first countplaytime would measure from a stale
    // moment.
    ci->lasttimeupdate = lastmillis;
    return dropnormal;
}

// A local client skips the ban and master mode tests of admitclient. Finding it in the list first
// keeps a repeated call from adding it twice.
void fpsserver::localjoining(int cn)
{
    playerrecord *ci = (playerrecord *)fpsserverlink.gamedata(cn);
    if(!ci) return;
    ci->cn = cn;
    ci->local = true;
    if(clients.find(ci) < 0) clients.append(ci);
}

// The mode rules and the other players' hunts are told before the record leaves the list. Unlike
// clientleaving, this keeps no score and announces nothing.
void fpsserver::localleaving(int cn)
{
    playerrecord *ci = (playerrecord *)fpsserverlink.gamedata(cn);
    if(!ci) return;
    if(activeservmode) activeservmode->onleaveplay(ci, true);
    forgethunts(*this, ci);
    int at = clients.find(ci);
    if(at >= 0) clients.remove(at);
}

// The level is passed in because on a release the holder's own privilege is already cleared. Any
// change of holder opens the server, empties the allowed list and voids pending requests for
// master, so a later approval needs a new request.
void fpsserver::setprivilegechanged(playerrecord *holder, int level, const char *verb)
{
    servermastermode = mmopen;
    allowedips.clear();
    announce("%s %s %s", decoratedname(holder), verb, privilegename(level == privnone ? -1 : level));
    masterupdate = true;
    for(playerrecord *o : clients) o->wantsmaster = false;
}

void fpsserver::clientleaving(int cn)
{
    playerrecord *ci = (playerrecord *)fpsserverlink.gamedata(cn);
    // A connection that admitclient refused was never put in the list, so it ends here without a
    // score or a leave message.
    if(!ci || clients.find(ci) < 0) return;
    if(ci->privilege)
    {
        int level = ci->privilege;
        ci->privilege = privnone;
        currentmaster = -1;
        setprivilegechanged(ci, level, "relinquished");
    }
    if(activeservmode) activeservmode->onleaveplay(ci, true);
    forgethunts(*this, ci);
    // Brings timeplayed up to this moment before it is copied into the kept score.
    ci->countplaytime(lastmillis);
    unsigned int ip = fpsserverlink.address(cn);
    // The local client has address 0 and keeps no score. For others the address and name together
    // find an earlier entry, which is overwritten so that each pair has one.
    if(ip)
    {
        reconnectscore *sc = nullptr;
        for(reconnectscore &r : reconnectscores)
            if(r.ip == ip && !strcmp(r.name, ci->name))
            {
                sc = &r;
                break;
            }
        if(!sc)
        {
            // a client reconnecting under ever new names must not grow the list without end
            if(reconnectscores.count >= maxreconnectscores) reconnectscores.remove(0);
            sc = &reconnectscores.add();
            sc->ip = ip;
            sc->name.copy(ci->name);
        }
        sc->maxhealth = ci->combat.maxhealth;
        sc->frags = ci->frags;
        sc->deaths = ci->deaths;
        sc->teamkills = ci->teamkills;
        sc->shotdamage = ci->shotdamage;
        sc->damagedealt = ci->damagedealt;
        sc->timeplayed = ci->timeplayed;
        sc->effectiveness = ci->effectiveness;
    }
    sendmsg(-1, makemsg(msgplayerleft, { cn }));
    // Transfers still in flight outlive the client; -1 detaches them from a number that a later
    // client may be given.
    for(maptransfer *t : maptransfers)
        if(t->cn == cn) t->cn = -1;
    int at = clients.find(ci);
    if(at >= 0) clients.remove(at);
    if(clients.empty()) bans.clear();
}

// Appends one player's block: ten values, then the ammunition from gunshotgun to gunpistol
// inclusive. The order is the wire format, so a change here must be matched where the message is
// read.
static void appendplayerstate(netmessage &m, playerrecord *ci)
{
    const combatstate &cs = ci->combat;
    m.i(ci->cn)
        .i(ci->state)
        .i(ci->frags)
        .i(cs.quadleft)
        .i(ci->lifesequence)
        .i(cs.health)
        .i(cs.maxhealth)
        .i(cs.armour)
        .i(cs.armourkind)
        .i(cs.selectedweapon);
    for(int g = gunshotgun; g <= gunpistol; g++) m.i(cs.ammo[g]);
}

void fpsserver::restorescores(playerrecord *ci, unsigned int ip)
{
    reconnectscore found;
    bool have = false;
    // A client still connected under the same name and address comes before the kept scores, since
    // its numbers are the newer ones. Its play time is brought up to date before being copied.
    for(playerrecord *o : clients)
        if(o != ci && fpsserverlink.address(o->cn) == ip && !strcmp(o->name, ci->name))
        {
            o->countplaytime(lastmillis);
            found.maxhealth = o->combat.maxhealth;
            found.frags = o->frags;
            found.deaths = o->deaths;
            found.teamkills = o->teamkills;
            found.shotdamage = o->shotdamage;
            found.damagedealt = o->damagedealt;
            found.timeplayed = o->timeplayed;
            found.effectiveness = o->effectiveness;
            have = true;
            break;
        }
    if(!have)
        for(reconnectscore &r : reconnectscores)
            if(r.ip == ip && !strcmp(r.name, ci->name))
            {
                found = r;
                have = true;
                break;
            }
    if(!have) return;
    // Health follows the restored maximum only when it was full, and must be compared before
    // maxhealth changes. With a restored maximum of 120, 100 of 100 becomes 120 of 120, while 60
    // of 100 becomes 60 of 120.
    if(ci->combat.health == ci->combat.maxhealth) ci->combat.health = found.maxhealth;
    ci->combat.maxhealth = found.maxhealth;
    ci->frags = found.frags;
    ci->deaths = found.deaths;
    ci->teamkills = found.teamkills;
    ci->shotdamage = found.shotdamage;
    ci->damagedealt = found.damagedealt;
    ci->timeplayed = found.timeplayed;
    ci->effectiveness = found.effectiveness;
    netmessage m = makemsg(msgplayerstates);
    appendplayerstate(m, ci);
    // Ends the list of players; no client number is negative, so -1 cannot be taken for another
    // block.
    m.i(-1);
    sendmsg(-1, m);
}

// ---- privileges

bool fpsserver::passwordmatches(const char *given)
{
    // every byte of both buffers is looked at, so the time taken tells nothing of the password
    int glen = (int)strnlen(given, fixedstringsize + 1), alen = adminpass.length();
    // Starting from the lengths makes a mere prefix fail: 3 against 4 characters gives 3 ^ 4 = 7,
    // and bits once set in diff are never cleared.
    unsigned int diff = (unsigned int)(glen ^ alen);
    for(int i = 0; i < fixedstringsize; i++)
    {
        unsigned char a = i < alen ? adminpass[i] : 0, g = i < glen ? (unsigned char)given[i] : 0;
        diff |= (unsigned int)(a ^ g);
    }
    // With no admin password set nothing matches, not even an empty one.
    return alen > 0 && diff == 0;
}

// Each address has at most one entry. Its window runs for ten minutes from the first failure, and
// once that has passed the entry is removed and counting starts afresh. Within it, the fifth
// failure shuts the address out.
bool fpsserver::claimallowed(unsigned int ip)
{
    for(int i = 0; i < claimfailures.count; i++)
    {
        claimattempts &a = claimfailures[i];
        if(a.ip != ip) continue;
        if(wrapsub(totalmillis, a.firstfailure) > claimfailurewindow)
        {
            claimfailures.remove(i);
            return true;
        }
        return a.failures < maxclaimfailures;
    }
    return true;
}

// Later failures raise the count but leave firstfailure alone, so guessing on does not lengthen
// the window.
void fpsserver::noteclaimfailure(unsigned int ip)
{
    for(claimattempts &a : claimfailures)
        if(a.ip == ip)
        {
            a.failures++;
            return;
        }
    claimattempts a = { ip, 1, totalmillis };
    claimfailures.append(a);
}

// A claim of 0 gives up the privilege; any other value asks for one, as admin when a password is
// given and as master when not. The password is judged before the sender's state or anyone else's
// privilege, so wrong guesses are counted in every case.
void fpsserver::claimprivilege(playerrecord *ci, int claim, const char *password)
{
    if(!claim)
    {
        if(!ci->privilege) return;
        int level = ci->privilege;
        ci->privilege = privnone;
        currentmaster = -1;
        setprivilegechanged(ci, level, "relinquished");
        return;
    }
    bool haspass = password[0] != '\0';
    if(haspass)
    {
        // a wrong password changes nothing; repeated guesses from one address are shut out for a while
        unsigned int ip = fpsserverlink.address(ci->cn);
        // Asked before the password is compared, so during a lockout even the right one is
        // refused.
        if(!claimallowed(ip))
        {
            sendtext(ci->cn, "too many wrong passwords, try again later");
            return;
        }
        if(!passwordmatches(password))
        {
            noteclaimfailure(ip);
            consoleinfo("fps server: wrong password in a privilege claim from client %d", ci->cn);
            sendtext(ci->cn, "wrong password, claim refused");
            return;
        }
    }
    bool adminclaim = haspass; // a password that got this far is the admin password
    if(!ci->privilege && ci->state == statespectator && !adminclaim) return;
    // Someone already privileged gets further only if an admin password is set and the claim would
    // change the level: a master giving the password rises to admin, an admin claiming without one
    // steps down to master. Repeating the present level does nothing.
    if(ci->privilege && !(!adminpass.empty() && haspass == (ci->privilege != privadmin))) return;
    bool others = false;
    for(playerrecord *o : clients)
        if(o != ci && o->privilege) others = true;
    // A privilege held by someone else blocks a plain claim, while an admin claim takes it away,
    // which keeps a single holder at a time.
    if(others)
    {
        if(!adminclaim) return;
        for(playerrecord *o : clients)
            if(o != ci) o->privilege = privnone;
    }
    if(adminclaim) ci->privilege = privadmin;
    else if((mastermask & 0x1000) || ci->privilege) ci->privilege = privmaster;
    else
    {
        ci->wantsmaster = true;
        announce("%s wants master. Type \"/approve %d\" to approve.", decoratedname(ci), ci->cn);
        return;
    }
    currentmaster = ci->cn;
    setprivilegechanged(ci, ci->privilege, "claimed");
}

// Approval is only for servers where a plain claim does not succeed by itself. The approver must
// be playing and come from another address than the candidate, so a second connection from the
// same address cannot approve the first.
void fpsserver::grantmaster(playerrecord *ci, int target)
{
    if(mastermask & 0x1000) return;
    if(ci->state == statespectator) return;
    playerrecord *t = record(target);
    if(!t || !t->wantsmaster || t == ci) return;
    if(fpsserverlink.address(t->cn) == fpsserverlink.address(ci->cn)) return;
    if(t->privilege && (adminpass.empty() || t->privilege != privadmin)) return;
    if(!t->privilege && t->state == statespectator) return;
    // The approver is checked here too: any privilege held by someone other than the candidate
    // stops the approval.
    for(playerrecord *o : clients)
        if(o != t && o->privilege) return;
    t->privilege = privmaster;
    currentmaster = t->cn;
    setprivilegechanged(t, privmaster, "approved for");
}

void fpsserver::changemastermode(playerrecord *ci, int mode)
{
    if(!ci->privilege || mode < mmopen || mode > mmprivate) return;
    // Each mode has its bit in mastermask, and an admin is not bound by it. With a mask of 3, mode
    // 2 tests 3 & 4 = 0 and is refused to a master.
    if(ci->privilege != privadmin && !(mastermask & (1 << mode)))
    {
        sendtext(ci->cn, "mastermode %d is disabled on this server", mode);
        return;
    }
    servermastermode = mode;
    // Each change drops the old list; going private then takes down the addresses of those
    // connected now.
    allowedips.clear();
    if(mode == mmprivate)
        for(playerrecord *o : clients) allowedips.append(fpsserverlink.address(o->cn));
    announce("mastermode is now %s (%d)", mastermodetitle(mode), mode);
}

void fpsserver::banplayer(playerrecord *ci, int victim)
{
    if(!ci->privilege || victim == ci->cn) return;
    playerrecord *v = record(victim);
    if(!v) return;
    // Only a higher privilege protects the victim; an equal one does not.
    if(v->privilege > ci->privilege)
    {
        sendtext(ci->cn, "cannot ban a player of higher privilege");
        return;
    }
    unsigned int ip = fpsserverlink.address(victim);
    banentry b = { totalmillis, ip };
    bans.append(b);
    // Walks backwards because each removal moves the later entries down. Without this step the
    // address would stay on the private mode's list after the ban ran out.
    for(int i = allowedips.count - 1; i >= 0; i--)
        if(allowedips[i] == ip) allowedips.remove(i);
    // Comes last because dropping the client leads to its record being freed, so v must not be
    // used afterwards.
    fpsserverlink.drop(victim, dropkicked);
}

void fpsserver::unbanall(playerrecord *ci)
{
    if(!ci->privilege) return;
    bans.clear();
    announce("cleared all bans");
}

// Bans are appended as they are made, so the oldest stands first and the loop can stop at the
// first one younger than 14400000 ms, which is four hours.
void fpsserver::expirebans()
{
    while(!bans.empty() && wrapsub(totalmillis, bans[0].time) > 14400000) bans.remove(0);
}

void fpsserver::spawnclient(playerrecord *ci)
{
    applyspawnloadout(ci->combat, gamemode);
    // Raised before the message is built, so the client learns the number of its new life together
    // with the loadout.
    ci->lifesequence++;
    netmessage m = makemsg(msgspawnloadout, { ci->lifesequence, ci->combat.health, ci->combat.maxhealth, ci->combat.armour,
                                              ci->combat.armourkind, ci->combat.selectedweapon });
    for(int g = gunshotgun; g <= gunpistol; g++) m.i(ci->combat.ammo[g]);
    sendmsg(ci->cn, m);
    ci->lastspawn = gamemillis;
}

// Calling this again changes nothing: the limit is only ever pulled forward, onmatchend runs only
// while minutes remain, and an intermission already set keeps its end.
void fpsserver::endmatch()
{
    if(wrapsub(gamemillis, gamelimit) < 0) gamelimit = gamemillis;
    if(minutesleft > 0)
    {
        minutesleft = 0;
        sendmsg(-1, makemsg(msgminutesleft, { 0 }));
        if(activeservmode) activeservmode->onmatchend();
    }
    if(!intermissionend && minutesleft < 1) intermissionend = wrapadd(gamemillis, 10000);
}

void fpsserver::spectatetoggle(playerrecord *ci, int target, int value)
{
    // Without privilege a player may only switch itself, and a spectator may not even do that.
    if(!ci->privilege && (ci->state == statespectator || target != ci->cn)) return;
    playerrecord *t = record(target);
    if(!t) return;
    sendmsg(-1, makemsg(msgspectatetoggle, { target, value }));
    if(t->state == statespectator && !value)
    {
        // A returning spectator passes through the dead state, so if the mode refuses a spawn now
        // it simply stays dead.
        t->state = statedead;
        t->resetfordeath();
        t->lastspawn = -1;
        if(!activeservmode || activeservmode->spawnallowed(t, false)) spawnclient(t);
        // Restarts the count so that the time spent watching is not added to the time played.
        t->lasttimeupdate = lastmillis;
    }
    else if(t->state != statespectator && value)
    {
        // The mode rules are told while the player still has its playing state; only then does it
        // become a spectator.
        if(activeservmode) activeservmode->onleaveplay(t, false);
        t->state = statespectator;
        // as when editing: what it fired or queued as a player is never applied
        dropqueuedactions(t);
        t->countplaytime(lastmillis);
    }
}

void fpsserver::assignteam(playerrecord *ci, int target, const char *team)
{
    // Four characters and the terminator.
    char newteam[5];
    sanitisetext(newteam, team, false, 4);
    if(!ci->privilege) return;
    playerrecord *t = record(target);
    if(!t) return;
    if(!activeservmode || activeservmode->teamswitchallowed(t, t->team, newteam))
    {
        // The mode hears of a switch only for a living player whose team really changes, and
        // before the new name is stored.
        if(t->state == statealive && strcmp(newteam, t->team) && activeservmode)
            activeservmode->onteamswitch(t, t->team, newteam);
        t->team.copy(newteam);
    }
    // Built from the stored team after the decision, so a refused switch sends back the old team
    // and corrects what the sender shows.
    netmessage m = makemsg(msgteamassign, { target }, { t->team.text });
    sendmsg(ci->cn, m);
    if(!ci->local)
    {
        unsigned char buf[64];
        bytecursor c(buf, sizeof(buf));
        writemessage(c, m, dirdown);
        relay(ci, buf, c.position);
    }
}

const char *fpsserver::pickweakerteam(playerrecord *leftout)
{
    int count[2] = { 0, 0 };
    float standing[2] = { 0, 0 };
    for(playerrecord *o : clients)
    {
        if(o == leftout || o->state == statespectator || o->team.empty()) continue;
        o->countplaytime(lastmillis);
        for(int t = 0; t < 2; t++)
            if(!strcmp(o->team, defaultteams[t]))
            {
                count[t]++;
                // Effectiveness is weighed by time played, and the divisor is at least 1 so that a
                // player who has just joined causes no division by zero.
                standing[t] += o->effectiveness / (o->timeplayed > 1 ? o->timeplayed : 1);
            }
    }
    bool good;
    // With bases or flags the head count decides and the standing breaks ties; elsewhere it is the
    // other way round. With 2 players against 3, a flag mode picks the first team even if it is
    // the stronger. A tie in both goes to the second.
    if(modehasbases(gamemode) || modehasflags(gamemode))
        good = count[0] < count[1] || (count[0] == count[1] && standing[1] > standing[0]);
    else good = standing[1] > standing[0] || (standing[0] == standing[1] && count[0] < count[1]);
    return defaultteams[good ? 0 : 1];
}

int fpsserver::composewelcome(bytecursor &p, int cn, _ENetPacket *packet)
{
    playerrecord *ci = record(cn);
    bool othersplaying = false;
    for(playerrecord *o : clients)
        if(o != ci && o->state != statespectator) othersplaying = true;
    // Decides whether the server dictates the map. Outside coopedit with company, that takes a map
    // name and either time left, a spectating newcomer or someone else playing; an ended match
    // with nobody playing leaves the choice to the newcomer.
    bool mapfollows = (gamemode == modecoopedit && clients.count > 1) ||
                      (!mapname.empty() && (minutesleft > 0 || (ci && ci->state == statespectator) || othersplaying));
    writemessage(p, makemsg(msgserverhello, { cn, netprotocolrev, mapfollows ? 1 : 0 }), dirdown);
    if(mapfollows) { writemessage(p, makemsg(msgloadmap, { gamemode, itemlistpending ? 1 : 0 }, { mapname.text }), dirdown); }
    // without the map the joining client picks one itself: no time left of a game that never began
    if(mapfollows && (!ci || gamemode > 1 || (gamemode == 0 && fpsserverlink.remoteonline())))
        writemessage(p, makemsg(msgminutesleft, { minutesleft }), dirdown);
    if(mapfollows && !itemlistpending) writewelcomeitems(*this, p, packet);
    if(ci)
    {
        if(!ci->local && modehasteams(gamemode))
            writemessage(p, makemsg(msgteamassign, { cn }, { pickweakerteam(nullptr) }), dirdown);
        // a client joining a demo being played watches it: told so, and not spawned
        if(gamemode == modedemo && playbackstream) writemessage(p, makemsg(msgreplaystate, { 1 }), dirdown);
        else if((gamemode == modedemo || modeismultiplayer(gamemode)) && ci->state != statespectator)
        {
            if(activeservmode && !activeservmode->spawnallowed(ci, true))
            {
                ci->state = statedead;
                writemessage(p, makemsg(msgmarkdead, { cn }), dirdown);
                // The newcomer reads this in its welcome, so the separate message leaves it out
                // and goes to the others.
                sendmsg(-1, makemsg(msgmarkdead, { cn }), channelmessages, true, cn);
            }
            else
            {
                givemodeloadout(ci->combat, gamemode);
                ci->lifesequence++;
                netmessage m = makemsg(msgspawnloadout, { ci->lifesequence, ci->combat.health, ci->combat.maxhealth,
                                                          ci->combat.armour, ci->combat.armourkind, ci->combat.selectedweapon });
                for(int g = gunshotgun; g <= gunpistol; g++) m.i(ci->combat.ammo[g]);
                writemessage(p, m, dirdown);
                ci->lastspawn = gamemillis;
            }
        }
        if(ci->state == statespectator)
        {
            writemessage(p, makemsg(msgspectatetoggle, { cn, 1 }), dirdown);
            sendmsg(-1, makemsg(msgspectatetoggle, { cn, 1 }), channelmessages, true, cn);
        }
    }
    if(clients.count > 1) writewelcomestates(*this, p, packet, ci);
    if(activeservmode)
    {
        // Asks for one byte more than is left, so the request always exceeds the present room
        // before the mode writes its state.
        welcomeroom(p, packet, p.remaining() + 1);
        activeservmode->writewelcomestate(ci, p, true);
    }
    return channelmessages;
}

bool fpsserver::flushperiodic()
{
    if(clients.empty())
    {
        sendheldpackets();
        return false;
    }
    // Unsigned subtraction gives the right distance even after the clock has wrapped.
    unsigned now = (unsigned)fpsserverlink.clock(), elapsed = now - (unsigned)lastrelaytime;
    if(elapsed <= 32) return false;
    lastrelaystart = (int)now;
    sendheldpackets();
    bool sent = gatherrelaypackets(*this);
    // the rhythm keeps its phase; a clock that jumped (or the first pass) starts a new one
    if(elapsed > 0x40000000u) lastrelaytime = (int)now;
    else lastrelaytime = (int)((unsigned)lastrelaytime + elapsed - elapsed % 33);
    return sent;
}

// Only the first attribute counts, and it must equal this build's protocol revision; a server that
// reported no attributes does not match.
bool fpsserver::protocolmatches(const char *, const char *, const char *, int, const growarray<int> &attributes, int)
{
    return attributes.count > 0 && attributes[0] == netprotocolrev;
}
