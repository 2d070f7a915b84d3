// The fps server's pick-ups: the item list the first client reports for the map, who may take an
// item, what it gives, and the respawn countdowns.
#pragma once

struct fpsserver;
struct playerrecord;
struct combatstate;
struct netmessage;

// one entry of the item list, indexed by the map's entity index
struct serveritem
{
    int type;      // enttype 8..18
    int countdown; // ms until it comes back; 0 when none runs
    bool present;
};

// entity indices above this are refused: a report cannot make the server allocate without bound
enum
{
    maxserveritems = 10000
};
// how far from an item a remote client's last reported eye may be when it grabs it: a client takes an
// item with its feet within 12 of it, and its last motion may be a frame or two old on a jump pad
enum
{
    itemgrabreach = 128
};

// a decoded msgmapitems from a client: fills the list when it is the first report of the map
void acceptmapitems(fpsserver &s, playerrecord *ci, const netmessage &m);
// ms until a taken item of the type comes back, for the current mode and player count
int itemrespawndelay(fpsserver &s, int type);
// whether a combat state may take an item of the type
bool canpickup(const combatstate &cs, int type);
// adds the item to the state, each value capped
void takepickup(combatstate &cs, int type);
// a queued grab of an item
void applygrab(fpsserver &s, playerrecord *ci, int item);
// the grab that waited for the client's next motion, once its position is known
void retrywaitinggrab(fpsserver &s, playerrecord *ci);
// runs the countdowns by curtime: reappearances and the 10-second power-up warning
void tickitems(fpsserver &s);
