#include "fps/protocol.h"
#include <cstring>

static const char *const msgnames[netmsgcount] = {
    "msgserverhello",     "msgclienthello",    "msgplayermotion",    "msgchat",           "msgsoundcue",
    "msgplayerleft",      "msgfireshot",       "msgdetonation",      "msgselfkill",       "msgkillnotice",
    "msgdamagereport",    "msgknockback",      "msgshotvisual",      "msgrespawnrequest", "msgspawnloadout",
    "msgspawnconfirm",    "msgmarkdead",       "msgroundover",       "msgweaponswitch",   "msggesture",
    "msgloadmap",         "msgmapsuggest",     "msgitemappears",     "msgitemgrab",       "msgunassigned",
    "msgechorequest",     "msgechoreply",      "msglatency",         "msgminutesleft",    "msgchoosenextmap",
    "msgitemtaken",       "msgservertext",     "msgmapitems",        "msgplayerstates",   "msgeditortoggle",
    "msgentitychange",    "msgpushfaces",      "msgpainttexture",    "msgfillmaterial",   "msgflipselection",
    "msgcopyselection",   "msgpasteselection", "msgrotateselection", "msgswaptexture",    "msgclearselection",
    "msgoptimizeworld",   "msgblankmap",       "msgwantmap",         "msgmapdata",        "msgchangemastermode",
    "msgbanplayer",       "msgunbanall",       "msgprivilegeholder", "msgspectatetoggle", "msgclaimprivilege",
    "msgteamassign",      "msggrantmaster",    "msgbaselist",        "msgbasestatus",     "msgteampoints",
    "msgrefillammo",      "msgbaseheal",       "msgendlevel",        "msgpowerupwarning", "msgtargetsreset",
    "msghuntersreset",    "msgtargetgained",   "msgtargetlost",      "msghuntergained",   "msghunterlost",
    "msgdemoquery",       "msgdemocatalog",    "msgdemofetch",       "msgdemofile",       "msgreplaystate",
    "msgrecordnextmatch", "msghaltdemo",       "msgdeletedemos",     "msgflaggrab",       "msgflaghome",
    "msgflagrespawn",     "msgflagonground",   "msgflagcapture",     "msgflaglayout",     "msgteamchat",
    "msgrelaybundle"
};

const char *netmsgname(int type) { return type >= 0 && type < netmsgcount ? msgnames[type] : "unknown"; }

// pairs in type order 0..77, then 81, 82, 79, 78, 80, 83, 84, 85 as peers store them
const signed char msgsizetable[173] = { msgserverhello,
                                        4,
                                        msgclienthello,
                                        0,
                                        msgplayermotion,
                                        0,
                                        msgchat,
                                        0,
                                        msgsoundcue,
                                        2,
                                        msgplayerleft,
                                        2,
                                        msgfireshot,
                                        0,
                                        msgdetonation,
                                        0,
                                        msgselfkill,
                                        1,
                                        msgkillnotice,
                                        4,
                                        msgdamagereport,
                                        6,
                                        msgknockback,
                                        6,
                                        msgshotvisual,
                                        9,
                                        msgrespawnrequest,
                                        1,
                                        msgspawnloadout,
                                        13,
                                        msgspawnconfirm,
                                        3,
                                        msgmarkdead,
                                        2,
                                        msgroundover,
                                        2,
                                        msgweaponswitch,
                                        2,
                                        msggesture,
                                        1,
                                        msgloadmap,
                                        0,
                                        msgmapsuggest,
                                        0,
                                        msgitemappears,
                                        2,
                                        msgitemgrab,
                                        2,
                                        msgunassigned,
                                        2,
                                        msgechorequest,
                                        2,
                                        msgechoreply,
                                        2,
                                        msglatency,
                                        2,
                                        msgminutesleft,
                                        2,
                                        msgchoosenextmap,
                                        1,
                                        msgitemtaken,
                                        3,
                                        msgservertext,
                                        0,
                                        msgmapitems,
                                        0,
                                        msgplayerstates,
                                        0,
                                        msgeditortoggle,
                                        2,
                                        msgentitychange,
                                        10,
                                        msgpushfaces,
                                        16,
                                        msgpainttexture,
                                        16,
                                        msgfillmaterial,
                                        15,
                                        msgflipselection,
                                        14,
                                        msgcopyselection,
                                        14,
                                        msgpasteselection,
                                        14,
                                        msgrotateselection,
                                        15,
                                        msgswaptexture,
                                        16,
                                        msgclearselection,
                                        14,
                                        msgoptimizeworld,
                                        1,
                                        msgblankmap,
                                        2,
                                        msgwantmap,
                                        1,
                                        msgmapdata,
                                        0,
                                        msgchangemastermode,
                                        2,
                                        msgbanplayer,
                                        2,
                                        msgunbanall,
                                        1,
                                        msgprivilegeholder,
                                        3,
                                        msgspectatetoggle,
                                        3,
                                        msgclaimprivilege,
                                        0,
                                        msgteamassign,
                                        0,
                                        msggrantmaster,
                                        2,
                                        msgbaselist,
                                        0,
                                        msgbasestatus,
                                        0,
                                        msgteampoints,
                                        0,
                                        msgrefillammo,
                                        1,
                                        msgbaseheal,
                                        5,
                                        msgendlevel,
                                        1,
                                        msgpowerupwarning,
                                        2,
                                        msgtargetsreset,
                                        1,
                                        msghuntersreset,
                                        1,
                                        msgtargetgained,
                                        2,
                                        msgtargetlost,
                                        2,
                                        msghuntergained,
                                        2,
                                        msghunterlost,
                                        2,
                                        msgdemoquery,
                                        1,
                                        msgdemocatalog,
                                        0,
                                        msgdemofetch,
                                        2,
                                        msgdemofile,
                                        0,
                                        msgreplaystate,
                                        2,
                                        msgrecordnextmatch,
                                        2,
                                        msghaltdemo,
                                        1,
                                        msgdeletedemos,
                                        2,
                                        msgflagonground,
                                        6,
                                        msgflagcapture,
                                        5,
                                        msgflaghome,
                                        3,
                                        msgflaggrab,
                                        2,
                                        msgflagrespawn,
                                        2,
                                        msgflaglayout,
                                        6,
                                        msgteamchat,
                                        0,
                                        msgrelaybundle,
                                        0,
                                        -1 };

int expectedmsgsize(int type)
{
    for(const signed char *p = msgsizetable; *p >= 0; p += 2)
        if(p[0] == type) return p[1];
    return -1;
}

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

bool isserveronlymsg(int type)
{
    for(int i = 0; i < serveronlymsgcount; i++)
        if(serveronlymsgs[i] == type) return true;
    return false;
}

const int spectatorallowedmsgs[4] = { msgmapsuggest, msgwantmap, msgchat, msgclaimprivilege };

bool isspectatorallowedmsg(int type)
{
    for(int t : spectatorallowedmsgs)
        if(t == type) return true;
    return false;
}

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
bool modehasmonsters(int m) { return m == -5 || m == -4 || m == -2 || m == -1; }
bool modeisdemo(int m) { return m == -3; }
bool modeiscoopedit(int m) { return m == 1; }
bool modewithoutitems(int m) { return (m >= 4 && m <= 11) || m == 13 || m == 14 || m == 16 || m == 18 || m == -3; }
bool modeisclassicsp(int m) { return m == -5 || m == -2; }
bool modeisinvasion(int m) { return m == -4 || m == -1; }
bool modeisslowmo(int m) { return m == -5 || m == -4; }
bool onsameteamnames(int mode, const char *a, const char *b) { return modehasteams(mode) && !strcmp(a, b); }

const char *const defaultteams[2] = { "good", "evil" };
int flagteamindex(const char *team)
{
    if(!strcmp(team, "good")) return 1;
    if(!strcmp(team, "evil")) return 2;
    return 0;
}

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
