// The exchangeable rules of a mode family on the fps server; the server's own defaults apply when none is active.
#pragma once
#include "common/geom.h"

struct fpsserver;
struct playerrecord;

struct servmode
{
    fpsserver *server;

    explicit servmode(fpsserver *s) : server(s) {}
    virtual ~servmode() {}
    virtual void onjoinplay(playerrecord *ci) { (void)ci; }                          // leaves edit mode
    virtual void onleaveplay(playerrecord *ci, bool disconnecting) { (void)ci; (void)disconnecting; }  // edits, spectates or leaves
    virtual void onplayermove(playerrecord *ci, const fvec3 &oldpos, const fvec3 &newpos) { (void)ci; (void)oldpos; (void)newpos; }
    virtual bool spawnallowed(playerrecord *ci, bool connecting) { (void)ci; (void)connecting; return true; }
    virtual void onplayerspawn(playerrecord *ci) { (void)ci; }                       // an accepted spawn confirmation
    virtual int killscore(playerrecord *victim, playerrecord *actor);                // frags for a kill
    virtual void onplayerdeath(playerrecord *victim, playerrecord *actor) { (void)victim; (void)actor; }
    virtual bool teamswitchallowed(playerrecord *ci, const char *oldteam, const char *newteam) { (void)ci; (void)oldteam; (void)newteam; return true; }
    virtual void onteamswitch(playerrecord *ci, const char *oldteam, const char *newteam) { (void)ci; (void)oldteam; (void)newteam; }
    virtual void writewelcomestate(playerrecord *ci, struct bytecursor &p, bool connecting) { (void)ci; (void)p; (void)connecting; }
    virtual void onframe() {}                                                        // every frame of a running match
    virtual void restartmode(bool emptymap) { (void)emptymap; }                      // chosen at a match start, or a blank map
    virtual void onmatchend() {}                                                     // the minutes left reached 0
};

// the four rule families; their own rules live with their modes
struct ctfservmode : servmode { using servmode::servmode; };
struct captureservmode : servmode { using servmode::servmode; };
struct arenaservmode : servmode { using servmode::servmode; };
struct assassinservmode : servmode { using servmode::servmode; };

// the frag value a kill is worth without mode rules: -1 for a self-kill or a team-mate, else 1
int defaultkillscore(int mode, playerrecord *victim, playerrecord *actor);
