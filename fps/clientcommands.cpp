// The fps client's multiplayer commands: chat, name and team, map and demo requests, master and
// moderation requests, the map upload of cooperative editing, and the queries that give scripts
// client numbers, names and the mode. Requests only queue a message; the server decides.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include "common/files.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/net/clientconnect.h"
#include "engine/world/bodies.h"
#include "engine/world/mapfile.h"
#include "engine/world/raycast.h"
#include "fps/client.h"
#include "fps/demofiles.h"

// Carries out the console's multiplayer commands for the fps client. The constructor registers
// each command with the object as context, and small static functions cast that context back and
// call a method or queue a message directly. Commands that take a player go through
// parseplayerarg, which accepts a client number or a name and gives -1 when nobody fits. Name and
// team changes send nothing themselves: they clear hellosent, and the next composeupdate sends
// both.
int fpsclientcom::parseplayerarg(const char *arg)
{
    if(!arg) arg = "";
    if(arg[0])
    {
        char *end = nullptr;
        long n = strtol(arg, &end, 10);
        // The argument counts as a number only if all of it was read: "12" does, "12a" goes on to
        // the name search. A number out of range gives -1 without trying names. One in range may
        // still name an empty slot, which the caller has to check.
        if(end != arg && !*end) return n == cl.localactor->clientnum || (n >= 0 && n < cl.remoteactors.length()) ? (int)n : -1;
    }
    // The first pass wants the exact name, the second ignores case. With players Bob and bob,
    // typing bob therefore finds the second one.
    for(int pass = 0; pass < 2; pass++)
        for(int i = 0; i < cl.dynentcount(); i++)
        {
            dynbody *b = cl.dynentbyindex(i);
            // Other kinds of body must be skipped before the cast, as only these are treated as
            // fpsactor.
            if(!b || (b->bodyrole != bodyplayer && b->bodyrole != bodyai)) continue;
            fpsactor *d = (fpsactor *)b;
            if(pass ? !strcasecmp(d->name.text, arg) : !strcmp(d->name.text, arg)) return d->clientnum >= 0 ? d->clientnum : -1;
        }
    return -1;
}

// Without an argument it prints the name; otherwise it cleans and stores the new one. A name with
// nothing left after cleaning becomes "unnamed".
void fpsclientcom::nameplayer(const char *arg)
{
    fpsactor *me = cl.localactor;
    if(!arg || !arg[0])
    {
        consoleinfo("your name is: %s", cl.displayname(me));
        return;
    }
    // Makes composeupdate send the hello again, which carries the new name.
    hellosent = false;
    char name[maxplayername + 1];
    sanitisetext(name, arg, false, maxplayername);
    me->name.copy(name[0] ? name : "unnamed");
}

// Works like nameplayer, except that a team that is empty after cleaning is kept empty.
void fpsclientcom::teamplayer(const char *arg)
{
    fpsactor *me = cl.localactor;
    if(!arg || !arg[0])
    {
        consoleinfo("your team is: %s", me->team.text);
        return;
    }
    hellosent = false;
    char team[maxteamname + 1];
    sanitisetext(team, arg, false, maxteamname);
    me->team.copy(team);
}

// Moves an editing or spectating player to another one. parseplayerarg does not check for empty
// slots, so that is done here.
void fpsclientcom::gotoplayer(const char *arg)
{
    fpsactor *me = cl.localactor;
    if(me->lifestate != bodyediting && me->lifestate != bodyspectator) return;
    int n = parseplayerarg(arg);
    if(n < 0 || n == me->clientnum || !cl.remoteactors.inrange(n) || !cl.remoteactors[n]) return;
    fvec3 back;
    dirfromangles(me->yaw, me->pitch, 1, 0, back);
    // Steps back 32 units against the player's own view direction, so the target ends up in front
    // of them.
    me->pos = cl.remoteactors[n]->pos + back * -32;
    // The physics position is set as well and the interpolation offset cleared, so the jump is not
    // smoothed into a slide from the old place.
    me->physpos = me->pos;
    me->interpdelta = fvec3();
}

// A single digit is sent as the privilege value itself, so "0" sends 0. Anything longer, even
// "42", is sent as text along with the value 1.
void fpsclientcom::claimmaster(const char *arg)
{
    if(!remote || !arg || !arg[0]) return;
    if(arg[0] >= '0' && arg[0] <= '9' && !arg[1]) queuegamemessage(makemsg(msgclaimprivilege, { arg[0] - '0' }, { "" }));
    else queuegamemessage(makemsg(msgclaimprivilege, { 1 }, { arg }));
}

// Reads a whole file into one reliable packet and hands it to the network. Returns true only when
// the packet was handed over; the file is closed on either path.
bool fpsclientcom::sendmapfile(const char *path)
{
    FILE *f = path ? fopen(path, "rb") : nullptr;
    if(!f)
    {
        consolemsg(lineerrorkind, "could not read map");
        return false;
    }
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    bool sent = false;
    // The size is checked before the packet is allocated. A failed ftell gives -1 and ends up in
    // the second message.
    if(size > maxmapsend) consolemsg(lineerrorkind, "map is too large");
    else if(size <= 0) consolemsg(lineerrorkind, "could not read map");
    else
    {
        ENetPacket *packet = enet_packet_create(nullptr, size, ENET_PACKET_FLAG_RELIABLE);
        // A short read counts as a failure, so a partly filled packet is never sent.
        if(packet && fread(packet->data, 1, size, f) == (size_t)size)
        {
            posttoserver(channelfiles, packet); // takes the packet
            sent = true;
        }
        else
        {
            // Here the packet was not handed over, so it still belongs to this function and has to
            // be freed.
            if(packet) enet_packet_destroy(packet);
            consolemsg(lineerrorkind, "could not read map");
        }
    }
    fclose(f);
    return sent;
}

// Saves the current map under a temporary name, sends that file and deletes it. Spectators need a
// privilege, as with requestmap.
void fpsclientcom::sendmap()
{
    if(!modeiscoopedit(cl.activemode) || (spectating && cl.localactor->privilege <= privnone))
    {
        consolemsg(lineerrorkind, "\"sendmap\" only works in coopedit mode");
        return;
    }
    consoleinfo("sending map...");
    fixedstring name, file;
    // The clock value in the name keeps the temporary file apart from the player's own maps.
    fixedformat(name, "sendmap_%d", cl.framemillis);
    writemapfile(name.text, true);
    fixedformat(file, "packages/base/%s.ogz", name.text);
    fixedstring path;
    path.copy(locatefile(file.text, "rb"));
    sendmapfile(path.text);
    // sendmapfile has already copied the content into the packet, so the file can go whether or
    // not sending worked.
    remove(path.text);
}

// On a remote server only an admin's request is queued. In a local game the replay is ended
// directly, after its clients have been forgotten.
void fpsclientcom::stopdemo()
{
    if(remote)
    {
        if(cl.localactor->privilege == privadmin) queuegamemessage(makemsg(msghaltdemo));
        return;
    }
    cl.forgetallclients(true);
    finishserverreplay();
}

// Returns the first player in list order whose body is crossed by the line from the eye to the aim
// point, which need not be the nearest one. -1 means none is hit.
int fpsclientcom::clientfocus()
{
    fpsactor *me = cl.localactor;
    for(fpsactor *d : cl.remoteactors)
        if(d && segmenthitsent(d, me->pos, cl.aimpoint)) return d->clientnum;
    return -1;
}

// Builds a list separated by spaces, such as "0 2 5", as the script result. The local player comes
// first if asked for.
void fpsclientcom::listclients(int withself)
{
    fixedstring out;
    out.copy("");
    auto add = [&](int cn)
    {
        fixedstring before;
        // The old text is copied because fixedformat writes into out while reading its arguments.
        before.copy(out.text);
        if(before.text[0]) fixedformat(out, "%s %d", before.text, cn);
        else fixedformat(out, "%d", cn);
    };
    if(withself) add(cl.localactor->clientnum);
    for(fpsactor *d : cl.remoteactors)
        if(d) add(d->clientnum);
    result(out.text);
}

// The context is the pointer given to registercontextcommand in the constructor, so this cast has
// to name the same class.
static fpsclientcom *com(void *p) { return (fpsclientcom *)p; }
static fpsactor *me(void *p) { return com(p)->cl.localactor; }
static void saycmd(void *p, const char *text) { com(p)->sendchattext(text); }
// Prints the line on the player's own console under the team chat kind, then queues it for the
// server. A null text is treated as empty.
static void sayteamcmd(void *p, const char *text)
{
    if(!text) text = "";
    consolemsg(lineteamchat, "%s:\f1 %s", com(p)->cl.displayname(me(p)), text);
    com(p)->queuegamemessage(makemsg(msgteamchat, {}, { text }));
}
static void namecmd(void *p, const char *arg) { com(p)->nameplayer(arg); }
static void teamcmd(void *p, const char *arg) { com(p)->teamplayer(arg); }
static void mapcmd(void *p, const char *name) { com(p)->requestmap(name); }
static void clearbanscmd(void *p)
{
    if(com(p)->remote) com(p)->queuegamemessage(makemsg(msgunbanall));
}
static void kickcmd(void *p, const char *arg)
{
    if(!com(p)->remote) return;
    int n = com(p)->parseplayerarg(arg);
    // Leaves out both an unknown player, which is -1, and the player themselves.
    if(n >= 0 && n != me(p)->clientnum) com(p)->queuegamemessage(makemsg(msgbanplayer, { n }));
}
static void gotocmd(void *p, const char *arg) { com(p)->gotoplayer(arg); }
static void spectatorcmd(void *p, int *on, const char *arg)
{
    if(!com(p)->remote) return;
    // Without a name the command applies to the player who typed it.
    int n = arg && arg[0] ? com(p)->parseplayerarg(arg) : me(p)->clientnum;
    if(n >= 0) com(p)->queuegamemessage(makemsg(msgspectatetoggle, { n, *on }));
}
static void mastermodecmd(void *p, int *mode)
{
    if(com(p)->remote) com(p)->queuegamemessage(makemsg(msgchangemastermode, { *mode }));
}
static void setmastercmd(void *p, const char *arg) { com(p)->claimmaster(arg); }
static void approvecmd(void *p, const char *arg)
{
    if(!com(p)->remote) return;
    int n = com(p)->parseplayerarg(arg);
    if(n >= 0) com(p)->queuegamemessage(makemsg(msggrantmaster, { n }));
}
static void setteamcmd(void *p, const char *who, const char *team)
{
    if(!com(p)->remote) return;
    int n = com(p)->parseplayerarg(who);
    // A missing team is sent as an empty string, since the message needs its text field.
    if(n >= 0 && n != me(p)->clientnum) com(p)->queuegamemessage(makemsg(msgteamassign, { n }, { team ? team : "" }));
}
static void getmapcmd(void *p)
{
    if(!modeiscoopedit(com(p)->cl.activemode))
    {
        consolemsg(lineerrorkind, "\"getmap\" only works in coopedit mode");
        return;
    }
    consoleinfo("getting map...");
    // The flag is set only if the request was really queued, so a refused one leaves no pending
    // map behind.
    if(com(p)->queuegamemessage(makemsg(msgwantmap))) com(p)->mappending = true;
}
static void sendmapcmd(void *p) { com(p)->sendmap(); }
static void listdemoscmd(void *p)
{
    consoleinfo("listing demos...");
    com(p)->queuegamemessage(makemsg(msgdemoquery));
}
static void getdemocmd(void *p, int *n)
{
    if(*n <= 0) consoleinfo("getting demo...");
    else consoleinfo("getting demo %d...", *n);
    // As with getmap, demopending follows only a queued request. The number is passed on as typed,
    // including 0 or less, where the notice above leaves it out.
    if(com(p)->queuegamemessage(makemsg(msgdemofetch, { *n }))) com(p)->demopending = true;
}
static void recorddemocmd(void *p, int *on)
{
    // Checked here so that a player without admin rights sends nothing; no message tells them why.
    if(me(p)->privilege == privadmin) com(p)->queuegamemessage(makemsg(msgrecordnextmatch, { *on }));
}
static void stopdemocmd(void *p) { com(p)->stopdemo(); }
static void cleardemoscmd(void *p, int *n)
{
    if(me(p)->privilege == privadmin) com(p)->queuegamemessage(makemsg(msgdeletedemos, { *n }));
}
static void getmodecmd(void *p) { setresultint(com(p)->cl.activemode); }
static void getnamecmd(void *p) { result(me(p)->name.text); }
static void getteamcmd(void *p) { result(me(p)->team.text); }
static void aigettypecmd(void *) { result("rrr"); }
static void getclientfocuscmd(void *p) { setresultint(com(p)->clientfocus()); }
// A number nobody has, or an empty slot, gives an empty string, so scripts get a result in every
// case.
static void getclientnamecmd(void *p, int *cn)
{
    fpsclient &cl = com(p)->cl;
    if(*cn == cl.localactor->clientnum) result(cl.localactor->name.text);
    else if(cl.remoteactors.inrange(*cn) && cl.remoteactors[*cn]) result(cl.remoteactors[*cn]->name.text);
    else result("");
}
static void getclientnumcmd(void *p, const char *arg)
{
    // Without an argument the result is the player's own number; an unknown name gives -1.
    setresultint(arg && arg[0] ? com(p)->parseplayerarg(arg) : me(p)->clientnum);
}
static void listclientscmd(void *p, int *withself) { com(p)->listclients(*withself); }

// The letters in each registration follow the handler's parameters after the context: i stands for
// int *, s and C for const char *. So "is" fits spectatorcmd, which takes int *on and then const
// char *arg. A changed handler needs its letters changed too.
fpsclientcom::fpsclientcom(fpsclient &owner) : cl(owner)
{
    registercontextcommand("say", saycmd, "C", this);
    registercontextcommand("sayteam", sayteamcmd, "C", this);
    registercontextcommand("name", namecmd, "s", this);
    registercontextcommand("team", teamcmd, "s", this);
    registercontextcommand("map", mapcmd, "s", this);
    registercontextcommand("clearbans", clearbanscmd, "", this);
    registercontextcommand("kick", kickcmd, "s", this);
    registercontextcommand("goto", gotocmd, "s", this);
    registercontextcommand("spectator", spectatorcmd, "is", this);
    registercontextcommand("mastermode", mastermodecmd, "i", this);
    registercontextcommand("setmaster", setmastercmd, "s", this);
    registercontextcommand("approve", approvecmd, "s", this);
    registercontextcommand("setteam", setteamcmd, "ss", this);
    registercontextcommand("getmap", getmapcmd, "", this);
    registercontextcommand("sendmap", sendmapcmd, "", this);
    registercontextcommand("listdemos", listdemoscmd, "", this);
    registercontextcommand("getdemo", getdemocmd, "i", this);
    registercontextcommand("recorddemo", recorddemocmd, "i", this);
    registercontextcommand("stopdemo", stopdemocmd, "", this);
    registercontextcommand("cleardemos", cleardemoscmd, "i", this);
    registercontextcommand("getmode", getmodecmd, "", this);
    registercontextcommand("getname", getnamecmd, "", this);
    registercontextcommand("getteam", getteamcmd, "", this);
    registercontextcommand("ai_get_type", aigettypecmd, "", this);
    registercontextcommand("getclientfocus", getclientfocuscmd, "", this);
    registercontextcommand("getclientname", getclientnamecmd, "i", this);
    registercontextcommand("getclientnum", getclientnumcmd, "s", this);
    registercontextcommand("listclients", listclientscmd, "i", this);
}
