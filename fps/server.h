// The fps game server: client records, admission, privileges, master modes, bans, spectators, teams,
// and the handling of every client packet against the sender's rights and the size table.
#pragma once
#include <cstdio>
#include <zlib.h>
#include "common/fixedstring.h"
#include "common/geom.h"
#include "common/growarray.h"
#include "engine/core/gamemodule.h"
#include "fps/combat.h"
#include "fps/demofiles.h"
#include "fps/messages.h"
#include "fps/servmode.h"
#include "fps/serveractions.h"
#include "fps/serveritems.h"
#include "engine/world/mapfile.h"

// a client's life state as the server keeps it (the same numbers as the physics' bodystate)
enum playerstate
{
    statealive = 0,
    statedead = 1,
    statespawning = 2,
    statelagged = 3,
    stateediting = 4,
    statespectator = 5
};

// the server's record of one client
struct playerrecord
{
    int cn = -1;
    fixedstring name, team, mapvote;
    int modevote = 0;
    int privilege = privnone;
    bool local = false, clocksynced = false, wantsmaster = false;
    int clockoffset = 0, lastappliedmillis = 0;
    combatstate combat;
    fvec3 position = fvec3(-1e10f, -1e10f, -1e10f);
    // an item grab refused for the distance, tried once more at the next motion: the grab travels on the
    // reliable channel and may come before the motion that brought the player to the item
    int waitinggrab = -1;
    int state = statedead, editstate = statedead;
    int lastdeath = 0, lastspawn = -1, lifesequence = 0, lastshot = 0;
    int frags = 0, deaths = 0, teamkills = 0, shotdamage = 0, damagedealt = 0;
    int lasttimeupdate = 0, timeplayed = 0;
    float effectiveness = 0;
    growarray<unsigned char> motionbytes, messagebytes;
    growarray<queuedaction> actions;               // in time order, hits behind their shot or blast
    int requeststart[7] = { 0, 0, 0, 0, 0, 0, 0 }; // per limited request kind: real time its window began
    int requestcount[7] = { 0, 0, 0, 0, 0, 0, 0 }; // and the requests taken in it
    projectileset rockets, grenades;               // in flight, by projectile id
    growarray<playerrecord *> targetlist;          // the clients it hunts in the assassin modes

    // a death's reset of the fighting state and position
    void resetfordeath();
    // adds the time since lasttimeupdate to timeplayed (saturating) and restarts the count at now
    void countplaytime(int now);
};

// requests a client may make at most requestlimits[kind] times per requestwindow ms of real time; more
// are ignored. The costly ones (remip, map and demo fetches, uploads) get requestburst; the others are
// far above what a player does by hand or with a key held: chat (the fps client sends what is typed),
// gestures (one a second at most), map suggestions (one per click of the vote menu)
enum limitedrequest
{
    requestremip = 0,
    requestmap = 1,
    requestdemo = 2,
    requestupload = 3,
    requestchat = 4,
    requestgesture = 5,
    requestsuggest = 6,
    limitedrequests
};
enum
{
    requestburst = 3,
    requestwindow = 5000
};
extern const int requestlimits[limitedrequests];

struct banentry
{
    int time;
    unsigned int ip;
};

struct reconnectscore
{
    unsigned int ip;
    fixedstring name;
    int maxhealth, frags, deaths, teamkills, shotdamage, damagedealt, timeplayed;
    float effectiveness;
};

// scores kept for clients that left; the oldest give way beyond this
enum
{
    maxreconnectscores = 256
};

// failed password claims of one address, to slow down guessing
struct claimattempts
{
    unsigned int ip;
    int failures;
    int firstfailure;
};
enum
{
    maxclaimfailures = 5,
    claimfailurewindow = 10 * 60 * 1000
};

// How the server reaches the network; the default goes through the engine's server host,
// tests and the fuzzer install their own.
struct serverlink
{
    // sends bytes to client cn (-1: all but exclude) on a channel
    void (*send)(int cn, int channel, bool reliable, const unsigned char *data, int length, int exclude);
    // disconnects a remote client with a reason (the engine then calls clientleaving and frees its record)
    void (*drop)(int cn, int reason);
    unsigned int (*address)(int cn); // IPv4 in network order; 0 for the local client
    int (*recordcount)();            // connection records; valid client numbers are below it
    void *(*gamedata)(int cn);       // the record made by makeclientdata, or null
    bool (*remoteonline)();
    int (*clock)(); // ms clock of the relay rhythm
    // sends bytes that stay owned by their sender (a relay pass, the uploaded map); true when the
    // transport keeps the packet and will call owner->returned(owner) once done (null: copied through send)
    bool (*sendborrowed)(int cn, int channel, bool reliable, const unsigned char *data, int length, struct lentbytes *owner);
    // the bytes an unreliable packet to cn can carry and still share the datagram the transport is
    // filling for it (after what was sent before); null: no datagrams to fill
    int (*unreliableroom)(int cn) = nullptr;
};
// not in the wiring check (engine/core/wiring.h): its defaults are the engine's own answers, which tests replace
extern serverlink fpsserverlink;

// a recorded match kept in memory: its info line and the bytes of its file (the gzip stream)
struct storeddemo
{
    fixedstring info;
    unsigned char *data = nullptr;
    int length = 0;
};

// sends one status reply datagram; the default is the engine's, tests install their own
// not in the wiring check (engine/core/wiring.h), nor fpsstatusmore: their defaults are the engine's own
extern void (*fpsstatussend)(bytecursor &reply);
// counts one more datagram of a reply against its sender's share; false when the share is used up
extern bool (*fpsstatusmore)();

// the game port the server host opens; the status port follows it (tests move both off the defaults)
extern int fpsgameport;

struct fpsserver : igameserver
{
    bool itemlistpending = true;
    int gamemode = 0, gamemillis = 0, gamelimit = 600000;
    fixedstring serverdesc, mapname;
    int lastmillis = 0, totalmillis = 0, curtime = 0, intermissionend = 0, minutesleft = 0;
    bool mapreload = false;
    int lastrelaytime = 0;  // the 33 ms rhythm of relay passes: when the last was due
    int lastrelaystart = 0; // the clock when the last relay pass began
    int servermastermode = mmopen;
    int mastermask = 0x100F;
    int currentmaster = -1;
    bool masterupdate = false;
    fixedstring adminpass;
    struct sharedmap *uploadedmap = nullptr;      // the coopedit map clients may ask for
    growarray<struct maptransfer *> maptransfers; // sends of it still in flight
    growarray<unsigned int> allowedips;
    growarray<banentry> bans;
    growarray<playerrecord *> clients;
    bool relayreliable = false;
    arenaservmode arenamode;
    captureservmode capturemode;
    assassinservmode assassinmode;
    ctfservmode ctfmode;
    servmode *activeservmode = nullptr;
    growarray<reconnectscore> reconnectscores;
    growarray<claimattempts> claimfailures;
    growarray<serveritem> serveritems;
    // the map's entities as the server's own copy of its file places them; grabs are checked against
    // them while the reported item list agrees with the file
    growarray<mapentityspot> itemspots;
    bool checkitemspots = false;
    // demos
    fixedstring recordpath = fixedstring("demorecord"); // the recording in progress (tests move it)
    gzFile recordstream = nullptr, playbackstream = nullptr;
    int nextplayback = 0;
    bool recordnext = false;
    growarray<storeddemo> demos; // oldest first; clients number them from 1

    fpsserver();
    ~fpsserver();

    // igameserver
    bool parseserverswitch(const char *arg) override;
    void *makeclientdata() override;
    void freeclientdata(void *data) override;
    void startserverstate() override;
    void clientleaving(int cn) override;
    dropreason admitclient(int cn, unsigned int ip) override;
    void localleaving(int cn) override;
    void localjoining(int cn) override;
    const char *masteragentname() override { return "quillmarrowserver"; }
    void readclientpacket(int sender, int channel, bool reliable, bytecursor &p) override;
    bool flushperiodic() override;
    int composewelcome(bytecursor &p, int cn, _ENetPacket *packet) override;
    void answerstatusquery(bytecursor &request, bytecursor &reply) override;
    void tickserver(int gametime, int realtime) override;
    bool protocolmatches(const char *name, const char *description, const char *map, int ping, const growarray<int> &attributes,
                         int players) override;
    int statusport() override { return fpsgameport + (defaultqueryport - defaultgameport); }
    int gameport() override { return fpsgameport; }
    // QUILLMARROW_MASTERHOST followed by "/masterserver/"; none while it is unset (no registration unless -m names one)
    const char *fallbackmaster() override;
    void announcetext(const char *text) override;
    void captureoutgoing(int channel, const unsigned char *data, int length) override;

    // demos: recording from a match's start, storing it, the catalogue, fetch and delete, playback
    void startrecording(); // when recordnext is set at a match start
    void storerecording(); // ends and keeps the recording in progress
    void writedemorecord(int channel, const unsigned char *data, int length);
    void senddemolist(int cn);
    void senddemo(int cn, int n);        // 0: the latest
    void cleardemos(int n);              // 0: all
    void startplayback(const char *map); // "<map>.dmo" in mode -3
    void playbackstep();                 // the records due by gamemillis
    void finishdemoreplay();             // nothing when no demo is playing
    void releasedemos();

    // lookups
    playerrecord *record(int cn);                // the record of a client number, or null
    const char *decoratedname(playerrecord *ci); // name, with "(cn)" when empty or shared
    servmode *rulesformode(int mode);            // the rule object that fits a mode, or null

    // sending: one message through the codec to a client (-1: all but exclude)
    void sendmsg(int cn, const netmessage &m, int channel = channelmessages, bool reliable = true, int exclude = -1);
    void sendtext(int cn, const char *fmt, ...) __attribute__((format(printf, 3, 4))); // msgservertext to one
    void announce(const char *fmt, ...) __attribute__((format(printf, 2, 3)));         // msgservertext to all
    void relay(playerrecord *ci, const unsigned char *data, int length);               // appends to the sender's relayed bytes

    // privileges and the rules the packet handler calls
    bool passwordmatches(const char *given); // constant-time comparison against adminpass
    bool claimallowed(unsigned int ip);      // false after too many recent wrong passwords
    void noteclaimfailure(unsigned int ip);
    void claimprivilege(playerrecord *ci, int claim, const char *password);
    void grantmaster(playerrecord *ci, int target);
    void changemastermode(playerrecord *ci, int mode);
    void banplayer(playerrecord *ci, int victim);
    void unbanall(playerrecord *ci);
    void spectatetoggle(playerrecord *ci, int target, int value);
    void assignteam(playerrecord *ci, int target, const char *team);
    void setprivilegechanged(playerrecord *holder, int level, const char *verb);
    void restorescores(playerrecord *ci, unsigned int ip);
    const char *pickweakerteam(playerrecord *leftout);
    void spawnclient(playerrecord *ci); // loadout, new life, msgspawnloadout to the client
    // the match ends now (a mode's limit, the end of a level): no minutes left, intermission in 10 s
    void endmatch();
    void expirebans();
    void choosemap(playerrecord *ci, const char *map, int mode); // a map suggestion or answer
    void receivemapupload(playerrecord *ci, bytecursor &p);
    // true (and the time noted) when the client's request of that kind is within its rate
    bool requestallowed(playerrecord *ci, int kind);
    void sendmaptoclient(int cn); // the uploaded map to a client that asked for it

    // drops a client for a reason; false, so a handler can return it
    bool dropsender(int sender, int reason);

private:
    // a type the sender may send; false (the sender dropped) when not. The packet's loop then reads
    // the fields whole and hands them to the type's rule (fps/serverpackets.cpp)
    bool admitmessage(int sender, playerrecord *ci, int type);
};
