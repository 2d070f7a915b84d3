// The client's list of game servers: added by name, from the master's list or found on the LAN;
// names resolved on the resolver thread, every entry pinged with a status query every 5 s, the
// replies filling in ping, players, map, description and the game's attributes. The list is drawn
// column by column through the game module's browser slots and written back at quit.
#pragma once
#include <enet/enet.h>
#include "common/fixedstring.h"
#include "common/growarray.h"

struct g3d_gui;

enum
{
    unresolved = 0,
    resolving = 1,
    resolved = 2
};
enum
{
    unansweredping = 999
};
// LAN-found servers the list takes at most (a flood of replies cannot grow it further)
enum
{
    maxlanservers = 64
};

struct listedserver
{
    fixedstring name;        // as added (host name or address), or a LAN server's dotted address
    fixedstring map;         // from the last reply, sanitised
    fixedstring description; // from the last reply, sanitised
    int players = 0;
    int ping = unansweredping; // ms between query and reply; 999 until the first reply
    int resolvestate = unresolved;
    int ticket = 0;                 // the resolver query while resolving
    bool lanfound = false;          // added by a LAN reply
    growarray<int> attributes;      // the game's reply attributes
    ENetAddress address = { 0, 0 }; // host 0 = none; port is always the game's status port
};

extern growarray<listedserver *> serverlist;
extern int searchlan; // script setting 0..0..1: also broadcast queries and add LAN repliers

// the addserver command: refused (with a message) unless the name is a host name or address;
// nothing when a listed server has exactly that name
void addserver(const char *name);
// appends an entry; with a host it is resolved; without a name it is named by the host's dotted
// form (no host or no dotted form: nothing is added and null returned)
listedserver *newlistedserver(const char *name, unsigned host, int port);
// cancels all resolver work and frees every entry
void clearservers();
// writes the remembered-servers file (the game client's serverlistfilename) in the home folder;
// false when there is no file name or the write failed (reported)
bool writeservers();
// resolve step, replies, ping pass every 5 s and sorting; at most once per realmillis value
void refreshservers();
// the same steps one by one (tests drive them)
void resolveservers();
void checkpings();
void pingservers();
void sortservers();
// parses one status reply into s (ping relative to now); false, and s unchanged, when the reply
// runs past its end or echoes a time later than now
bool readstatusreply(listedserver &s, const unsigned char *data, int length, int now);
// draws the list in pages of columns through the game's browser slots; the clicked server's name or null
const char *listservergui(g3d_gui *gui);
// closes the ping socket (quit, tests)
void closepingsocket();
