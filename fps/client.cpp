// The fps client object: its players, variables and commands, the player table, naming, and the
// game events the engine reports.
#include "engine/edit/selection.h"
#include "engine/edit/copypaste.h"
#include "fps/client.h"
#include "fps/demofiles.h"
#include "fps/gamecues.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include "common/random.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/net/clientconnect.h"
#include "engine/world/entities.h"
#include "engine/world/octree.h"
#include "engine/world/spawn.h"
#include "engine/world/triggers.h"

// Set at the end of the constructor. The destructor clears it only while it still points at the
// object being destroyed, so a client built later keeps its place.
fpsclient *activefpsclient = nullptr;

void fpsactor::spawnreset()
{
    contact = contactfall;
    airtime = 0;
    velocity = fvec3();
    fallvelocity = fvec3();
    inliquid = 0;
    floornormal = fvec3(0, 0, 1);
    jumprequest = 0;
    keyleft = keyright = keyforward = keyback = 0;
    forwardmove = sidemove = 0;
    aimyaw = turnrate = 0;
}

// Frags, deaths, name, team and client number are left alone, since they outlast a life.
void fpsactor::newlife()
{
    spawnreset();
    resetcombat();
    lastaction = 0;
    lastattackweapon = gunpistol;
    attacking = false;
    lasttaunt = 0;
    lasttouchkind = -1;
    lasttouchtime = 0;
    capturebaseat = -1;
    overkill = 0;
}

// The reset must come first: it renews the combat state that the mode's loadout then fills.
void applyspawnloadout(fpsactor &d, int mode)
{
    d.newlife();
    givemodeloadout(d, mode);
}

// The pointer is the this given to registercontextcommand in the constructor, so the cast holds
// only for commands registered there with an fpsclient.
static fpsclient *ctx(void *p) { return (fpsclient *)p; }
static void modethunk(void *p, int *mode) { ctx(p)->modecmd(*mode); }
// Takes the same path as a deadly contact: death at once in single player, one request per life to
// the server in multiplayer.
static void killthunk(void *p) { ctx(p)->deadlycontact(ctx(p)->localactor); }
static void tauntthunk(void *p) { ctx(p)->tauntcmd(); }
static void followthunk(void *p, const char *arg) { ctx(p)->followcmd(arg); }
static void nextfollowthunk(void *p, int *dir) { ctx(p)->nextfollowcmd(*dir); }

void releaseeditclipboard(void *&buffer)
{
    editclipboard *clipboard = (editclipboard *)buffer;
    releasecopybuffer(clipboard);
    buffer = nullptr;
}

igameclient *makefpsclient() { return new fpsclient; }

fpsclient::fpsclient()
    : entities(*this), clientcom(*this), weapons(*this), monsters(*this), movables(*this), scoreboard(*this), render(*this),
      capture(*this), ctfmode(*this), assassinmode(*this)
{
    // The members in the initialiser list are built before this line, so their constructors must
    // not use localactor through the client reference they receive.
    localactor = new fpsactor;
    applyspawnloadout(*localactor, activemode);
    // The numbers are minimum, default and maximum. The defaults repeat the member initialisers in
    // the header, so change both together.
    registerintvar("maxradarscale", 0, 1024, 10000, &maxradarscale, nullptr, identpersist);
    registerintvar("smoothmove", 0, 75, 100, &smoothmove, nullptr, identpersist);
    registerintvar("smoothdist", 0, 32, 64, &smoothdist, nullptr, identpersist);
    registerintvar("startmenu", 0, 1, 1, &startmenu, nullptr, identpersist);
    registerintvar("hudgun", 0, 1, 1, &hudgun, nullptr, identpersist);
    registerintvar("hudgunsway", 0, 1, 1, &hudgunsway, nullptr, identpersist);
    registerintvar("teamhudguns", 0, 1, 1, &teamhudguns, nullptr, identpersist);
    registerintvar("teamcrosshair", 0, 1, 1, &teamcrosshair, nullptr, identpersist);
    registerintvar("hitcrosshair", 0, 425, 1000, &hitcrosshair, nullptr, identpersist);
    registercontextcommand("mode", modethunk, "i", this);
    registercontextcommand("kill", killthunk, "", this);
    registercontextcommand("taunt", tauntthunk, "", this);
    registercontextcommand("follow", followthunk, "s", this);
    registercontextcommand("nextfollow", nextfollowthunk, "i", this);
    activefpsclient = this;
}

fpsclient::~fpsclient()
{
    if(activefpsclient == this) activefpsclient = nullptr;
    for(fpsactor *d : remoteactors)
        if(d)
        {
            // The buffer hangs on a plain void pointer that deleting the actor does not free, so
            // it is released first.
            releaseeditclipboard(d->copybuffer);
            delete d;
        }
    remoteactors.release();
    releaseeditclipboard(deathcopy.copybuffer);
    delete localactor;
    invalidatedynents();
}

// The client number is the index into remoteactors, so the list is padded with nulls up to it:
// number 5 on a list of 2 appends four slots and fills the last. Numbers outside 0 to 256 are
// reported as a bad message and give null, which callers must check.
fpsactor *fpsclient::clientbynumber(int cn)
{
    if(cn < 0 || cn >= clientnumlimit)
    {
        reportbadmessage("clientnum");
        return nullptr;
    }
    while(remoteactors.length() <= cn) remoteactors.append(nullptr);
    if(!remoteactors[cn])
    {
        remoteactors[cn] = new fpsactor;
        remoteactors[cn]->clientnum = cn;
    }
    return remoteactors[cn];
}

// The local player has no slot of its own in this lookup, so its number is compared first; a gap
// in the list gives null.
fpsactor *fpsclient::knownclient(int cn)
{
    if(cn == localactor->clientnum) return localactor;
    return remoteactors.inrange(cn) ? remoteactors[cn] : nullptr;
}

void fpsclient::stopfollowing()
{
    if(followcn < 0) return;
    followcn = -1;
    followstep = 0;
    consoleinfo("follow off");
}

void fpsclient::forgetclient(int cn, bool announce)
{
    if(cn < 0 || cn >= remoteactors.length()) return;
    if(cn == followcn)
    {
        // A followstep of 0 means the player was chosen by followcmd, so following ends with that
        // player. After nextfollowcmd the search goes on in the same direction.
        if(!followstep || !isspectator(localactor)) stopfollowing();
        else
        {
            int n = remoteactors.length(), found = -1;
            for(int i = 1; i < n; i++)
            {
                // Adding n before the second remainder keeps the slot positive, as % can give a
                // negative result: with 4 slots, cn 0 and step -1, -1 becomes 3.
                int slot = ((cn + followstep * i) % n + n) % n;
                if(slot != cn && remoteactors[slot])
                {
                    found = slot;
                    break;
                }
            }
            if(found >= 0) followcn = found;
            else stopfollowing();
        }
    }
    fpsactor *d = remoteactors[cn];
    // An empty slot must stop here: weapons.clear with a null owner would drop every missile and
    // bouncing body, not just one player's.
    if(!d) return;
    weapons.clear(d);
    if(announce && d->name.text[0]) consoleinfo("player %s disconnected", displayname(d));
    gameservices().dropownedparticles(d);
    // the mode lists must not keep the actor about to be freed, whatever the mode
    assassinmode.forget(d);
    ctfmode.dropcarried(d);
    releaseeditclipboard(d->copybuffer);
    delete d;
    // The slot is emptied, not removed, so the other players' numbers still match their indices.
    remoteactors[cn] = nullptr;
    invalidatedynents();
}

void fpsclient::forgetallclients(bool announce)
{
    // The list keeps its length while slots are emptied, so a plain index loop reaches every
    // client.
    for(int i = 0; i < remoteactors.length(); i++) forgetclient(i, announce);
}

// A name that is not empty and that no other player bears is returned as it is, without the
// prefix. Otherwise the client number is added: with two players called ann, the one with number 5
// is shown as "ann (5)".
const char *fpsclient::displayname(fpsactor *d, const char *name, const char *prefix)
{
    static fixedstring shown;
    if(!name) name = d->name.text;
    if(!prefix) prefix = "";
    bool plain = name[0] && (d == localactor || strcmp(name, localactor->name.text));
    if(plain)
        for(fpsactor *o : remoteactors)
            if(o && o != d && !strcmp(o->name.text, name))
            {
                plain = false;
                break;
            }
    if(plain) return name;
    fixedformat(shown, "%s%s \fs\f5(%d)\fr", prefix, name, d->clientnum);
    return shown.text;
}

// Falls back to the local player when the followed slot is empty or its player has become a
// spectator, so the result is not null.
fpsactor *fpsclient::viewedplayer()
{
    if(isspectator(localactor) && remoteactors.inrange(followcn) && remoteactors[followcn] &&
       !isspectator(remoteactors[followcn]))
        return remoteactors[followcn];
    return localactor;
}

// Indices run over the local player, the remote slots, the monsters and the movables, in step with
// dynentcount. With 3 remote slots and 2 monsters, index 6 becomes 2 after the players and 0 after
// the monsters, the first movable. An empty remote slot gives null inside the valid range, so
// callers must check.
dynbody *fpsclient::dynentbyindex(int index)
{
    if(index == 0) return localactor;
    if(index >= 1 && index <= remoteactors.length()) return remoteactors[index - 1];
    index -= remoteactors.length() + 1;
    if(monsters.monsters.inrange(index)) return monsters.monsters[index];
    index -= monsters.monsters.length();
    if(movables.movables.inrange(index)) return movables.movables[index];
    return nullptr;
}

// Only records the wish in pendingmode; activemode, which the running game reads, is not touched
// here.
void fpsclient::modecmd(int mode)
{
    if(multiplayerguard(false) && (mode < 0 || mode > 18))
    {
        consolemsg(lineerrorkind, "mode %d not supported in multiplayer", mode);
        return;
    }
    pendingmode = mode;
}

void fpsclient::tauntcmd()
{
    fpsactor *d = localactor;
    // Refused unless the player is alive, has firmer contact than sliding, and took its last taunt
    // at least 1000 ms ago.
    if(d->lifestate != bodyalive || d->contact <= contactslide || framemillis - d->lasttaunt <= 999) return;
    d->lasttaunt = framemillis;
    clientcom.queuegamemessage(makemsg(msggesture));
}

// With an argument it works only for spectators; without one it turns following off and does
// nothing if it was off already. Naming oneself, or a player that cannot be found, also ends in
// -1, which is off.
void fpsclient::followcmd(const char *arg)
{
    if(!arg) arg = "";
    if(arg[0] ? !isspectator(localactor) : followcn < 0) return;
    int target = arg[0] ? clientcom.parseplayerarg(arg) : -1;
    followcn = target == localactor->clientnum ? -1 : target;
    followstep = 0;
    consoleinfo("follow %s", followcn >= 0 ? "on" : "off");
}

void fpsclient::nextfollowcmd(int dir)
{
    int d = dir < 0 ? -1 : 1, n = remoteactors.length();
    if(isspectator(localactor) && n)
    {
        // The search starts one step past the base and tries the base last, so a lone followed
        // player stays followed. With 4 slots, following 3 and going forward, slot 0 is tried
        // first.
        int base = followcn >= 0 ? followcn : (d < 0 ? n - 1 : 0);
        int slot = ((base + d) % n + n) % n;
        for(int i = 0; i < n; i++, slot = ((slot + d) % n + n) % n)
            if(remoteactors[slot])
            {
                bool was = followcn >= 0;
                followcn = slot;
                followstep = d;
                if(!was) consoleinfo("follow on");
                return;
            }
    }
    stopfollowing();
}

// game events

void fpsclient::reportkill(fpsactor *d, fpsactor *a)
{
    // An editing player keeps its editing state; the death is only noted in savedstate, without a
    // console line, sound or gibs.
    if(d->lifestate == bodyediting)
    {
        d->savedstate = bodydead;
        if(d == localactor) d->deaths++;
        else
        {
            d->physpos = d->pos;
            d->interpdelta = fvec3();
        }
        return;
    }
    // A second report for a body already dead ends here, so deaths and sounds are not counted or
    // played twice.
    if(d->lifestate != bodyalive || inintermission) return;
    fpsactor *viewed = viewedplayer();
    int kind = d == viewed || a == viewed ? lineownfrag : lineotherfrag;
    fixedstring dname, aname;
    // Both names are copied because displayname may return its shared buffer, which the second
    // call would overwrite.
    dname.copy(d == localactor ? "you" : displayname(d));
    aname.copy(a == localactor ? "you" : a->bodyrole == bodymovable ? "" : displayname(a));
    // The order of the tests decides the line: a monster's kill comes before suicide, and a
    // teammate's before the assassin modes' own wording.
    if(a->bodyrole == bodyai) consolemsg(kind, "\f2%s got killed by %s!", dname.text, aname.text);
    else if(d == a || a->bodyrole == bodymovable) consolemsg(kind, "\f2%s suicided%s", dname.text, d == localactor ? "!" : "");
    else if(onsameteamnames(activemode, d->team.text, a->team.text))
    {
        if(d == localactor) consolemsg(kind, "\f2you got fragged by a teammate (%s)", aname.text);
        else consolemsg(kind, "\f2%s fragged a teammate (%s)", aname.text, dname.text);
    }
    else if(modehastargets(activemode) && (d == localactor || a == localactor)) assassinmode.reportkill(d, a, kind);
    else if(d == localactor) consolemsg(kind, "\f2you got fragged by %s", aname.text);
    else consolemsg(kind, "\f2%s fragged %s", aname.text, dname.text);
    d->lifestate = bodydead;
    d->deathtime = framemillis;
    // a health from the network may be INT_MIN: its negation must not overflow
    d->overkill = d->health > 0 ? 0 : d->health == INT32_MIN ? INT32_MAX : -d->health;
    if(d == localactor)
    {
        // placed where the player looks now, as the key would place it
        scoreboard.showscores(true);
        assignintvar("zoom", -1, true);
        // The assignment below overwrites the pointer in deathcopy, so the buffer it may still
        // hold from an earlier death has to go first.
        releaseeditclipboard(deathcopy.copybuffer);
        deathcopy = *d;
        // The copy took over the player's pointer as well; clearing it leaves the buffer with one
        // owner and prevents a double release.
        deathcopy.copybuffer = nullptr;
        d->deaths++;
        // Done after the copy, so deathcopy keeps the attack flag and view angles of the moment of
        // death.
        d->attacking = false;
        d->pitch = d->roll = 0;
        gameservices().emitsound(sounddeath1 + (nextrandom() & 1), nullptr);
    }
    else
    {
        d->forwardmove = d->sidemove = 0;
        d->physpos = d->pos;
        d->interpdelta = fvec3();
        gameservices().emitsound(sounddeath1 + (nextrandom() & 1), &d->pos);
        tossgibs(d);
    }
}

void fpsclient::attackkey(bool down)
{
    if(inintermission) return;
    localactor->attacking = down;
    // While dead, the key asks for a respawn instead of a shot; attacking is cleared so that the
    // new life does not start out firing.
    if(down && localactor->lifestate == bodydead)
    {
        localactor->attacking = false;
        tryrespawn();
    }
}

void fpsclient::physicsevent(physbody *body, bool, int floorlevel, int waterlevel, int material)
{
    if(!body || body->bodyrole == bodymovable) return;
    // A null position marks the player's own sound; others are heard from where their body is.
    const fvec3 *at = body == localactor ? nullptr : &body->pos;
    if(waterlevel > 0 && material != matlava) gameservices().emitsound(soundsplashin, at);
    else if(waterlevel < 0) gameservices().emitsound(material == matlava ? soundoutoflava : soundsplashout, at);
    // Positive is a jump, negative a landing. The local player's sound is also queued for the
    // server, a monster's is only played here, and a remote player's is not played from this
    // event.
    if(floorlevel)
    {
        int n = floorlevel > 0 ? soundjump : soundland;
        if(body == localactor)
        {
            clientcom.queuegamemessage(makemsg(msgsoundcue, { n }));
            gameservices().emitsound(n, nullptr);
        }
        else if(body->bodyrole == bodyai) gameservices().emitsound(n, &body->pos);
    }
}

void fpsclient::tossgibs(fpsactor *d)
{
    if(!d->overkill) return;
    fvec3 head = d->pos;
    head.z += d->headroom + 4;
    head.y -= 16;
    // One gib for each full 25 points of overkill, at most 40, plus one: 60 gives 3, and 1000 or
    // more gives 41. Dividing before the cap keeps the count bounded even for INT32_MAX.
    int gibs = (d->overkill / 25 < 40 ? d->overkill / 25 : 40) + 1;
    for(int i = 0; i < gibs; i++) weapons.tossbouncebody(head, d, bouncegib, nullptr);
}

void fpsclient::clearplaystate()
{
    // Monsters, movables and map triggers are reset only in the classic single-player modes;
    // projectiles and bouncing bodies go in every mode.
    if(modeisclassicsp(activemode))
    {
        movables.resetmovables(activemode);
        monsters.monsterclear(activemode);
        cleartriggerstate();
    }
    weapons.clear();
}

void fpsclient::deadlycontact(physbody *body)
{
    if(body && body->bodyrole == bodyai)
    {
        fpsmonster *m = (fpsmonster *)body;
        if(m->lifestate == bodyalive) monsters.monsterhurt(m, 400, localactor);
        return;
    }
    if(body && body->bodyrole == bodymovable)
    {
        movableprop *p = (movableprop *)body;
        if(p->lifestate != bodyalive) return;
        // Marked dead before the blast, so another deadly contact with the same prop returns at
        // the check above and cannot set it off twice.
        p->lifestate = bodydead;
        if(p->entkind == entbarrel) weapons.detonateshot(true, localactor, p->pos, p, 120, gunbarrel);
        return;
    }
    fpsactor *d = (fpsactor *)body;
    // The pointer is compared before it is read, so a null or a remote player's body stops here.
    if(d != localactor || d->lifestate != bodyalive) return;
    if(!modeismultiplayer(activemode)) reportkill(d, d);
    else if(suiciderequestlife != d->lifesequence)
    {
        clientcom.queuegamemessage(makemsg(msgselfkill));
        suiciderequestlife = d->lifesequence;
    }
}

void fpsclient::mapcreated(int size) { clientcom.queuegamemessage(makemsg(msgblankmap, { size })); }

void fpsclient::mapbegun(const char *name)
{
    if(!name) name = "";
    // No life has the number -1 at the start, as lifesequence begins at 0, so the first respawn or
    // suicide request on the new map is not taken for a repeat.
    suiciderequestlife = respawnrequestlife = checkpointent = -1;
    lasthit = 0;
    // The fallback to mode 0 comes first because the loadout, movables and monsters below are all
    // set up from activemode.
    if(multiplayerguard(false) && modehasmonsters(activemode))
    {
        activemode = 0;
        consolemsg(lineerrorkind, "coop sp not supported yet");
    }
    // A spectator without privileges does not send the item list.
    clientcom.senditems = !clientcom.spectating || localactor->privilege > privnone;
    localactor->frags = localactor->deaths = localactor->damagedealt = localactor->damagefired = 0;
    localactor->maxhealth = 100;
    for(fpsactor *d : remoteactors)
        if(d)
        {
            d->frags = d->deaths = d->damagedealt = d->damagefired = 0;
            d->maxhealth = 100;
        }
    // No forced entity and no team tag: the next player start of any kind will do.
    choosespawnpoint(localactor, -1, -1);
    // In multiplayer the loadout and life state are not set here; a local game has to start the
    // player's life itself.
    if(!modeismultiplayer(activemode))
    {
        applyspawnloadout(*localactor, activemode);
        localactor->lifestate = clientcom.spectating ? bodyspectator : ineditmode ? bodyediting : bodyalive;
    }
    for(worldentity *e : ::entitylist())
        if(e) e->spawned = false;
    weapons.clear();
    movables.resetmovables(activemode);
    monsters.monsterclear(activemode);
    currentmap.copy(name);
    scoreboardshown = false;
    assignintvar("zoom", -1, true);
    inintermission = false;
    mapstarttime = 0;
    if(name[0]) consolemsg(linegameevent, "\f2game mode is %s", modetitle(activemode));
    if(modehasmonsters(activemode))
    {
        fixedstring alias;
        // Relies on currentmap having been copied above: on metl4 the alias is bestscore_metl4. An
        // alias that is missing or empty prints nothing.
        fixedformat(alias, "bestscore_%s", currentmap.text);
        const char *best = aliasvalue(alias.text);
        if(best && best[0]) consolemsg(linegameevent, "\f2try to beat your best score so far: %s", best);
        regentime = framemillis;
    }
    // The flag is cleared once the menu has been shown, so later maps skip it; a map without a
    // name does not use it up.
    if(name[0] && firstmapmenu && startmenu)
    {
        gameservices().showgui("main");
        firstmapmenu = false;
    }
    // Runs last, so the script finds the new map's players, monsters and movables already set up.
    if(isidentdefined("mapstart")) runscript("mapstart");
}

void fpsclient::placecamera()
{
    if(!isspectator(localactor) || !remoteactors.inrange(followcn)) return;
    fpsactor *d = remoteactors[followcn];
    if(!d || isspectator(d)) return;
    localactor->yaw = d->yaw;
    localactor->pitch = d->lifestate == bodydead ? 0 : d->pitch;
    // The spectator's own body is moved, not just the view. Both positions are set and the
    // interpolation offset is cleared, so no leftover smoothing shifts the camera from the
    // followed player.
    localactor->pos = localactor->physpos = d->pos;
    localactor->interpdelta = fvec3();
}

bool fpsclient::camerafree()
{
    // In third person the local player's own death counts, even while another player is being
    // followed.
    fpsactor *d = intvarvalue("thirdperson") ? localactor : viewedplayer();
    return d->lifestate == bodydead;
}
