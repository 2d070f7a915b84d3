/*
 * Answers fixed questions about the protocol: which messages only the server sends, what a game
 * mode includes, what modes, master modes and privileges are called, and whether a position lies
 * within a base. The answers come from constant tables and the arguments alone, so calls need no
 * order. Mode numbers run from -5 to 18 and the mode tests overlap, so a new mode has to be
 * weighed against each test and given a title.
 */
#include "fps/protocol.h"
#include "fps/messages.h"
#include <cstring>

// msgunassigned and msgflagrespawn have no client rule either, so their senders are dropped too
const int serveronlymsgs[] = { msgserverhello,    msgchoosenextmap, msgservertext,   msgdamagereport, msgknockback,
                               msgshotvisual,     msgkillnotice,    msgspawnloadout, msgmarkdead,     msgroundover,
                               msgitemtaken,      msgitemappears,   msgminutesleft,  msgplayerleft,   msgprivilegeholder,
                               msgechoreply,      msgplayerstates,  msgteampoints,   msgbasestatus,   msgbaseheal,
                               msgpowerupwarning, msgtargetsreset,  msghuntersreset, msgtargetgained, msgtargetlost,
                               msghuntergained,   msghunterlost,    msgdemocatalog,  msgdemofile,     msgreplaystate,
                               msgmapdata,        msgflagonground,  msgflagcapture,  msgflaghome,     msgrelaybundle,
                               msgunassigned,     msgflagrespawn };
const int serveronlymsgcount = sizeof(serveronlymsgs) / sizeof(serveronlymsgs[0]);

// The list holds the types without an up layout in msgformats, plus msgunassigned, which has one.
// A new type without an up layout needs an entry too.
bool isserveronlymsg(int type)
{
    for(int i = 0; i < serveronlymsgcount; i++)
        if(serveronlymsgs[i] == type) return true;
    return false;
}

constexpr int spectatorallowedmsgs[4] = { msgmapsuggest, msgwantmap, msgchat, msgclaimprivilege };

// the list is the types whose description lets any spectator send them
constexpr bool liststhespectatortypes()
{
    // Equal counts, with every listed type flagged, make the two sets the same as long as the list
    // repeats no type.
    int flagged = 0;
    for(const msgformat &f : msgformats) flagged += (f.sendrules & sendspectating) != 0;
    for(int t : spectatorallowedmsgs)
        if(!spectatormaysend(t, false)) return false;
    return flagged == (int)(sizeof(spectatorallowedmsgs) / sizeof(spectatorallowedmsgs[0]));
}
static_assert(liststhespectatortypes(), "the spectator list and the descriptions agree");

// Passing false leaves out types that a spectator may send only with a privilege, such as
// msgbanplayer.
bool isspectatorallowedmsg(int type) { return spectatormaysend(type, false); }

// Ordered by mode number, since modetitle subtracts modefirst to get the index: with modefirst at
// -5, mode 17 is entry 22, ctf.
const char *const modetitles[24] = { "slowmo SP",
                                     "slowmo DMSP",
                                     "demo",
                                     "SP",
                                     "DMSP",
                                     "ffa/default",
                                     "coopedit",
                                     "ffa/duel",
                                     "teamplay",
                                     "instagib",
                                     "instagib team",
                                     "efficiency",
                                     "efficiency team",
                                     "insta arena",
                                     "insta clan arena",
                                     "tactics arena",
                                     "tactics clan arena",
                                     "capture",
                                     "insta capture",
                                     "regen capture",
                                     "assassin",
                                     "insta assassin",
                                     "ctf",
                                     "insta ctf" };

const char *modetitle(int mode) { return mode >= modefirst && mode <= modelast ? modetitles[mode - modefirst] : "unknown"; }

bool modeismultiplayer(int m) { return m >= 0 && m <= 18; }
bool modehasteams(int m)
{
    switch(m)
    {
        case 3:
        case 5:
        case 7:
        case 9:
        case 11:
        case 12:
        case 13:
        case 14:
        case 17:
        case 18: return true;
    }
    return false;
}
bool modeisinsta(int m)
{
    switch(m)
    {
        case 4:
        case 5:
        case 8:
        case 9:
        case 13:
        case 16:
        case 18: return true;
    }
    return false;
}
bool modehasrounds(int m) { return m >= 8 && m <= 11; }
bool modehasbases(int m) { return m >= 12 && m <= 14; }
bool modehasregen(int m) { return m == 14; }
bool modehastargets(int m) { return m == 15 || m == 16; }
bool modehasflags(int m) { return m == 17 || m == 18; }
// The modes of modeisclassicsp and modeisinvasion together; a mode added to either belongs here
// too.
bool modehasmonsters(int m) { return m == -5 || m == -4 || m == -2 || m == -1; }
bool modeisdemo(int m) { return m == -3; }
bool modeiscoopedit(int m) { return m == 1; }
// Includes every mode that modeisinsta accepts. Among the modes with bases, targets or flags, only
// 12, 15 and 17 keep their items.
bool modewithoutitems(int m) { return (m >= 4 && m <= 11) || m == 13 || m == 14 || m == 16 || m == 18 || m == -3; }
bool modeisclassicsp(int m) { return m == -5 || m == -2; }
bool modeisinvasion(int m) { return m == -4 || m == -1; }
bool modeisslowmo(int m) { return m == -5 || m == -4; }
// Equal names count only in a mode with teams: in mode 0, two players both on good are not
// teammates.
bool onsameteamnames(int mode, const char *a, const char *b) { return modehasteams(mode) && !strcmp(a, b); }

const char *const defaultteams[2] = { "good", "evil" };
// The names have to match defaultteams. Numbering starts at 1, which leaves 0 for any other team
// name.
int flagteamindex(const char *team)
{
    if(!strcmp(team, "good")) return 1;
    if(!strcmp(team, "evil")) return 2;
    return 0;
}

// An upright cylinder, edges included: radius 64, as 64 * 64 = 4096, and from 10 below base.z to
// 38 above it. With base.z at 100, a pos.z of 138 gives dz = -24 and counts, while 139 does not.
bool baseradius(const fvec3 &base, const fvec3 &pos)
{
    float dx = base.x - pos.x, dy = base.y - pos.y, dz = base.z - pos.z + 14;
    return dx * dx + dy * dy <= 4096 && dz >= -24 && dz <= 24;
}

const char *const mastermodetitles[4] = { "open", "veto", "locked", "private" };

const char *mastermodetitle(int mode) { return mode >= 0 && mode <= 3 ? mastermodetitles[mode] : "unknown"; }

const char *privilegename(int level)
{
    switch(level)
    {
        case privnone: return "none";
        case privmaster: return "master";
        case privadmin: return "admin";
    }
    return "unknown";
}
