// Queued client actions on the fps server: shots, explosions and their hits, self-kills and item
// grabs, kept per client in time order and applied once per server frame with damage, armour,
// deaths and frags under the current mode rules.
#pragma once
#include "common/growarray.h"

struct fpsserver;
struct playerrecord;
struct netmessage;

enum queuedactionkind
{
    noaction = 0,
    shotaction,
    blastaction,
    hitaction,
    selfkillaction,
    grabaction
};

struct shotfields
{
    int time, projectile, gun;
    float from[3], to[3];
}; // shotaction, blastaction
struct hitfields
{
    int target, lifesequence;
    union
    {
        int rays;
        float distance;
    };
    float dir[3];
};
struct grabfields
{
    int item;
};

// ten 32-bit words; the kind says which fields mean something
struct queuedaction
{
    int kind;
    union
    {
        shotfields shot;
        hitfields hit;
        grabfields grab;
        int words[9];
    };
};
static_assert(sizeof(queuedaction) == 40, "a queued action is ten words");

// Clocks are ints that run past 2^31 ms (a server up for 25 days, or a client's word): every
// difference or sum of two times wraps instead of overflowing.
inline int wrapadd(int a, int b) { return (int)((unsigned)a + (unsigned)b); }
inline int wrapsub(int a, int b) { return (int)((unsigned)a - (unsigned)b); }

// alive, or killed so recently that its last shots and grabs still count
bool mayact(fpsserver &s, playerrecord *ci);

enum
{
    maxqueuedactions = 100
}; // an action is still queued while the queue holds this many

// rockets or grenades in flight: up to 8 projectile ids
struct projectileset
{
    int ids[8];
    int count = 0;

    void add(int id)
    {
        if(count >= 8) count = 0;
        ids[count++] = id;
    }
    // true when the id was in the set (it is gone afterwards)
    bool remove(int id)
    {
        for(int i = 0; i < count; i++)
            if(ids[i] == id)
            {
                ids[i] = ids[--count];
                return true;
            }
        return false;
    }
    void clear() { count = 0; }
};

// the next slot of a client's queue, or the shared scratch action (never applied) for a spectator
// or a full queue; the caller fills it in
queuedaction &addqueuedaction(playerrecord *ci);

// decoded msgfireshot / msgdetonation / msgselfkill / msgitemgrab of a client turned into actions
void queueshot(fpsserver &s, playerrecord *ci, const netmessage &m);
void queueblast(fpsserver &s, playerrecord *ci, const netmessage &m);
void queueselfkill(playerrecord *ci);
void queuegrab(playerrecord *ci, int item);
// drops a client's queue and its projectiles in flight (map start, editing)
void dropqueuedactions(playerrecord *ci);

// every client's due actions, in time order; once per frame while the match runs
void applyqueuedactions(fpsserver &s);

// damage to a target with its armour's share taken off; a kill when its health runs out
void applydamage(fpsserver &s, playerrecord *target, playerrecord *actor, int gun, int damage, const float dir[3]);
// frags, deaths and the kill notice of a death by another's hand (or one's own)
void recordkill(fpsserver &s, playerrecord *victim, playerrecord *actor);
