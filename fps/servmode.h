// The exchangeable rules of a mode family on the fps server; the server's own defaults apply when none is active.
#pragma once
#include "common/fixedstring.h"
#include "common/geom.h"
#include "common/growarray.h"

struct fpsserver;
struct playerrecord;
struct netmessage;

struct servmode
{
    fpsserver *server;

    explicit servmode(fpsserver *s) : server(s) {}
    virtual ~servmode() {}
    virtual void onjoinplay(playerrecord *ci) { (void)ci; } // leaves edit mode
    virtual void onleaveplay(playerrecord *ci, bool disconnecting)
    {
        (void)ci;
        (void)disconnecting;
    } // edits, spectates or leaves
    virtual void onplayermove(playerrecord *ci, const fvec3 &oldpos, const fvec3 &newpos)
    {
        (void)ci;
        (void)oldpos;
        (void)newpos;
    }
    virtual bool spawnallowed(playerrecord *ci, bool connecting)
    {
        (void)ci;
        (void)connecting;
        return true;
    }
    virtual void onplayerspawn(playerrecord *ci) { (void)ci; }        // an accepted spawn confirmation
    virtual int killscore(playerrecord *victim, playerrecord *actor); // frags for a kill
    virtual void onplayerdeath(playerrecord *victim, playerrecord *actor)
    {
        (void)victim;
        (void)actor;
    }
    virtual bool teamswitchallowed(playerrecord *ci, const char *oldteam, const char *newteam)
    {
        (void)ci;
        (void)oldteam;
        (void)newteam;
        return true;
    }
    virtual void onteamswitch(playerrecord *ci, const char *oldteam, const char *newteam)
    {
        (void)ci;
        (void)oldteam;
        (void)newteam;
    }
    virtual void writewelcomestate(playerrecord *ci, struct bytecursor &p, bool connecting)
    {
        (void)ci;
        (void)p;
        (void)connecting;
    }
    virtual void onframe() {}                                   // every frame of a running match
    virtual void restartmode(bool emptymap) { (void)emptymap; } // chosen at a match start, or a blank map
    virtual void onmatchend() {}                                // the minutes left reached 0
};

// ---- capture the flag (ctf, insta ctf)

// a map holds at most this many flags or bases; a longer report keeps the first ones
enum
{
    maxmodeplaces = 100
};
// the places of a decoded report of four ints each (a count, then the groups read): no more than the
// count, the groups the message held, or maxmodeplaces
int reportedplaces(const netmessage &m);

enum
{
    flagtouchradius = 16,     // a touch or a capture: feet within this of the flag
    flagtouchlag = 32,        // what the server's last known position may trail a touching client by
    flagreturnmillis = 10000, // a dropped flag nobody touches goes home after this
    flagscorelimit = 10       // a team's captures that end the match
};

struct ctfflag
{
    fvec3 droppos, homepos;
    int team = 0;     // 1 "good", 2 "evil"; any other value never matches a player
    int score = 0;    // captures made at this flag
    int droptime = 0; // lastmillis of the drop; 0 when not lying dropped
    int carrier = -1; // client number of its carrier

    bool athome() const { return carrier < 0 && !droptime; }
    bool dropped() const { return carrier < 0 && droptime; }
};

struct ctfstate
{
    growarray<ctfflag> flags;
    bool flaglayoutpending = false; // the current map's layout is still to be reported
};

struct ctfservmode : ctfstate, servmode
{
    explicit ctfservmode(fpsserver *s) : servmode(s) {}

    // a client's decoded msgflaglayout: the first report of the map fills the list
    void acceptlayout(playerrecord *ci, const netmessage &m);
    // a client's msgflaggrab of flag i
    void touchflag(playerrecord *ci, int i);
    // the sum of the scores of a team number's flags
    int teamscore(int team) const;

    void onleaveplay(playerrecord *ci, bool disconnecting) override;
    void onplayermove(playerrecord *ci, const fvec3 &oldpos, const fvec3 &newpos) override;
    void onplayerdeath(playerrecord *victim, playerrecord *actor) override;
    bool teamswitchallowed(playerrecord *ci, const char *oldteam, const char *newteam) override;
    void onteamswitch(playerrecord *ci, const char *oldteam, const char *newteam) override;
    void writewelcomestate(playerrecord *ci, struct bytecursor &p, bool connecting) override;
    void onframe() override;
    void restartmode(bool emptymap) override;

private:
    void dropflags(playerrecord *ci);
    void sendhome(int i); // with msgflagrespawn
};

// ---- capture (capture, insta capture, regen capture)

struct capturebase
{
    fvec3 position;
    fixedstring owner, enemy;    // empty: neutral, or nobody converting
    int ammogroup = 0;           // the map's negative group number, 0 for none
    int ammotype = 0;            // 1..6, the gun whose ammunition the base serves
    int ammo = 0;                // 0..5, stock for refills
    int owners = 0, enemies = 0; // players of either side standing in it
    int converted = 0;           // the enemy's progress
    int capturetime = -1;        // seconds the owner has held it
};

struct teamscore
{
    fixedstring team;
    int score = 0;
};

enum
{
    basestockmax = 5,       // ammunition a base holds at most
    dominationscore = 10000 // the score of a team owning every base
};

struct capturestate
{
    growarray<capturebase> bases;
    growarray<teamscore> scores;  // one per team name, created on first use
    bool baselistpending = false; // the current map's bases are still to be reported
};

struct captureservmode : capturestate, servmode
{
    explicit captureservmode(fpsserver *s) : servmode(s) {}

    // a client's decoded msgbaselist: the first report of the map fills the list
    void acceptbases(playerrecord *ci, const netmessage &m);
    // a client's msgrefillammo at a base its team owns
    void refillammo(playerrecord *ci);
    teamscore &findscore(const char *team);
    // a team's players entering, leaving or moving in the bases
    void updatebaseoccupants(const char *team, const fvec3 &from, const fvec3 &to);

    void onjoinplay(playerrecord *ci) override;
    void onleaveplay(playerrecord *ci, bool disconnecting) override;
    void onplayermove(playerrecord *ci, const fvec3 &oldpos, const fvec3 &newpos) override;
    void onplayerspawn(playerrecord *ci) override;
    void onplayerdeath(playerrecord *victim, playerrecord *actor) override;
    void onteamswitch(playerrecord *ci, const char *oldteam, const char *newteam) override;
    void writewelcomestate(playerrecord *ci, struct bytecursor &p, bool connecting) override;
    void onframe() override;
    void restartmode(bool emptymap) override;

private:
    void sendbasestatus(int i);
    void addpoints(const char *team, int points);
    void writebaselist(netmessage &m); // msgbaselist with every base
};

// ---- arena (the four arena modes): rounds of one life each

enum
{
    arenaroundpause = 5000
};

struct arenaservmode : servmode
{
    int nextroundtime = 0; // gamemillis of the next round's start; 0 while one runs

    explicit arenaservmode(fpsserver *s) : servmode(s) {}
    bool spawnallowed(playerrecord *ci, bool connecting) override;
    void onframe() override;
    void restartmode(bool emptymap) override
    {
        (void)emptymap;
        nextroundtime = 0;
    }
};

// ---- assassin (assassin, insta assassin): hunters and their targets

struct assassinservmode : servmode
{
    growarray<playerrecord *> eligibleplayers; // scratch: the alive and dead, in client order

    explicit assassinservmode(fpsserver *s) : servmode(s) {}
    // appends the target to the hunter's list and tells both
    void assigntarget(playerrecord *hunter, playerrecord *target);

    void onjoinplay(playerrecord *ci) override;
    void onleaveplay(playerrecord *ci, bool disconnecting) override;
    void onplayerspawn(playerrecord *ci) override;
    int killscore(playerrecord *victim, playerrecord *actor) override;
    void onplayerdeath(playerrecord *victim, playerrecord *actor) override;
    void restartmode(bool emptymap) override;

private:
    void gathereligible();
    // a random eligible player other than the two given; null when none is left
    playerrecord *drawtarget(playerrecord *avoid, playerrecord *avoidtoo = nullptr);
    void filltargets();
};

// takes a leaving client out of every client's target list, whatever mode is running
void forgethunts(fpsserver &s, playerrecord *ci);

// the frag value a kill is worth without mode rules: -1 for a self-kill or a team-mate, else 1
int defaultkillscore(int mode, playerrecord *victim, playerrecord *actor);
