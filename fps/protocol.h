// The fps network protocol's shared vocabulary: message numbering, the size table, sender rules,
// revision, ports and channels, game modes with their tests, teams, master modes and privileges.
// Client, server and tests all read these; nothing here touches the network.
#pragma once
#include "common/geom.h"

enum
{
    netprotocolrev = 256,
    defaultgameport = 28785,
    defaultqueryport = 28786,
    netchannelcount = 3
};

// channel 0: motion; 1: every other message; 2: files
enum
{
    channelmotion = 0,
    channelmessages = 1,
    channelfiles = 2
};

enum netmsgtype
{
    msgserverhello = 0,
    msgclienthello,
    msgplayermotion,
    msgchat,
    msgsoundcue,
    msgplayerleft,
    msgfireshot,
    msgdetonation,
    msgselfkill,
    msgkillnotice,
    msgdamagereport,
    msgknockback,
    msgshotvisual,
    msgrespawnrequest,
    msgspawnloadout,
    msgspawnconfirm,
    msgmarkdead,
    msgroundover,
    msgweaponswitch,
    msggesture,
    msgloadmap,
    msgmapsuggest,
    msgitemappears,
    msgitemgrab,
    msgunassigned,
    msgechorequest,
    msgechoreply,
    msglatency,
    msgminutesleft,
    msgchoosenextmap,
    msgitemtaken,
    msgservertext,
    msgmapitems,
    msgplayerstates,
    msgeditortoggle,
    msgentitychange,
    msgpushfaces,
    msgpainttexture,
    msgfillmaterial,
    msgflipselection,
    msgcopyselection,
    msgpasteselection,
    msgrotateselection,
    msgswaptexture,
    msgclearselection,
    msgoptimizeworld,
    msgblankmap,
    msgwantmap,
    msgmapdata,
    msgchangemastermode,
    msgbanplayer,
    msgunbanall,
    msgprivilegeholder,
    msgspectatetoggle,
    msgclaimprivilege,
    msgteamassign,
    msggrantmaster,
    msgbaselist,
    msgbasestatus,
    msgteampoints,
    msgrefillammo,
    msgbaseheal,
    msgendlevel,
    msgpowerupwarning,
    msgtargetsreset,
    msghuntersreset,
    msgtargetgained,
    msgtargetlost,
    msghuntergained,
    msghunterlost,
    msgdemoquery,
    msgdemocatalog,
    msgdemofetch,
    msgdemofile,
    msgreplaystate,
    msgrecordnextmatch,
    msghaltdemo,
    msgdeletedemos,
    msgflaggrab,
    msgflaghome,
    msgflagrespawn,
    msgflagonground,
    msgflagcapture,
    msgflaglayout,
    msgteamchat,
    msgrelaybundle,
    netmsgcount
};

// name of a message type ("msgchat"), "unknown" outside 0..85
const char *netmsgname(int type);

// (type, size) pairs ended by -1; size counts packed integers with the type, 0 = variable length.
// Derived from the message descriptions (fps/messages.cpp).
extern const signed char (&msgsizetable)[173];
// the size msgsizetable lists for a type, -1 when it is not listed
int expectedmsgsize(int type);

// types a remote client may never send (dropped with dropbadmessage)
extern const int serveronlymsgs[];
extern const int serveronlymsgcount;
bool isserveronlymsg(int type);
// types the client's send queue lets a spectator send
extern const int spectatorallowedmsgs[4];
bool isspectatorallowedmsg(int type);

// game modes -5..18
enum matchmode
{
    modeslowmosp = -5,
    modeslowmodmsp = -4,
    modedemo = -3,
    modesp = -2,
    modedmsp = -1,
    modeffa = 0,
    modecoopedit,
    modeduel,
    modeteamplay,
    modeinstagib,
    modeinstateam,
    modeefficiency,
    modeefficiencyteam,
    modeinstaarena,
    modeinstaclanarena,
    modetacticsarena,
    modetacticsclanarena,
    modecapture,
    modeinstacapture,
    modecaptureregen,
    modeassassin,
    modeinstaassassin,
    modectf,
    modeinstactf,
    modefirst = -5,
    modelast = 18
};
extern const char *const modetitles[24];
// name of a mode, "unknown" outside -5..18
const char *modetitle(int mode);

bool modeismultiplayer(int mode);
bool modehasteams(int mode);
bool modeisinsta(int mode);
bool modehasrounds(int mode);
bool modehasbases(int mode);
bool modehasregen(int mode);
bool modehastargets(int mode);
bool modehasflags(int mode);
bool modehasmonsters(int mode);
bool modeisdemo(int mode);
bool modeiscoopedit(int mode);
// client-side tests
bool modewithoutitems(int mode);
bool modeisclassicsp(int mode);
bool modeisinvasion(int mode);
bool modeisslowmo(int mode);
// two team names count as one team in a team mode
bool onsameteamnames(int mode, const char *a, const char *b);

extern const char *const defaultteams[2];
// the number of a team in capture the flag: 1 "good", 2 "evil", 0 any other
int flagteamindex(const char *team);
// a position (an eye, 14 above the feet) in the zone of a capture base: at most 64 away across and
// the feet within 24 of the base's height
bool baseradius(const fvec3 &base, const fvec3 &pos);
extern const char *const mastermodetitles[4];
const char *mastermodetitle(int mode);

enum privilegelevel
{
    privnone = 0,
    privmaster = 1,
    privadmin = 2
};
// "none", "master", "admin"; "unknown" otherwise
const char *privilegename(int level);

// master modes
enum
{
    mmopen = 0,
    mmveto = 1,
    mmlocked = 2,
    mmprivate = 3
};
