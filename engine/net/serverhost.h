// The server host and the server frame. Every program holds a game server: in an ordinary game it
// is in-process and its one local client talks to it by direct calls; started with -d it is a
// dedicated server with an ENet host on the game port, a status socket on the status port and
// master-server registration. Game rules live behind igameserver.
#pragma once
#include <cstdio>
#include <enet/enet.h>
#include "common/fixedstring.h"
#include "common/growarray.h"
#include "common/packet.h"
#include "engine/core/gamemodule.h" // dropreason and dropreasontexts

// the text of a received reason value: any value outside 0..7 shows as "normal"
const char *dropreasontext(unsigned reason);

enum netclientkind
{
    clientfree = 0,
    clientlocal = 1,
    clientremote = 2
};

// one connection slot; never freed, a free record is reused, so its number stays fixed
struct netclient
{
    int kind = clientfree;
    int number = 0;           // index in netclients
    ENetPeer *peer = nullptr; // remote only; the peer's data points back here
    fixedstring hostname;     // "local", the remote's dotted address, or "unknown"
    void *gamedata = nullptr; // the game module's record (makeclientdata / freeclientdata)
};

extern growarray<netclient *> netclients;
extern int localclients, remoteclients;          // recounted in a server frame after a record changed kind
extern ENetHost *serverhost;                     // dedicated only
extern int serverclientlimit;                    // -c, default 6, 1..256
extern int serveruploadlimit;                    // -u, bytes/s of the server host, 0 unlimited
extern fixedstring serverbindname;               // -i, empty: any address
extern fixedstring servermodulename;             // -g, default "fps"
extern fixedstring servermasterlocation;         // -m, empty: the module's fallbackmaster
extern int serverbytessent, serverbytesreceived; // for the minute status line

// takes the server options -c, -g, -i, -m and -u; false for any other argument
bool parseserveroption(const char *arg);

// the first free record (game data renewed) or a new one; the caller sets the kind
netclient &newclient();
// drops a remote client: logs the reason with its address on standard output, disconnects the peer
// with the reason, frees the record and tells everyone (without the address); others: nothing
void dropclient(int number, int reason);
// sends a packet to one client, or to all but the excluded one when number < 0
void deliverpacket(int number, int channel, ENetPacket *packet, int exclude = -1);
// the payload an unreliable packet to this remote client can carry and still join the datagram ENet
// fills next for it, behind the acknowledgements and commands already queued (0 or less: none fits;
// 0 too for a client that is not remote)
int unreliableroom(int number);
// builds a packet from a format ("r" reliable first; i, i1..i9, i0, s, v, m, x) and delivers it
void sendformatted(int number, int channel, const char *format, ...);
// sends a whole file with a header from a format (l length, s text, i ints); number -1 sends to the
// server over the client connection
void sendfileformatted(int number, int channel, FILE *file, const char *format, ...);
// sends the reply's first position bytes to the sender of the last status query
void sendstatusreply(bytecursor &reply);
// the in-process client joins the in-process server (and gets its welcome packet)
void localconnect();
// every local client leaves
void localleave();
// a packet of the in-process client to the server as sender 0
void localclienttoserver(int channel, ENetPacket *packet);
// the client's game data, or null when out of range or free
void *clientgamedata(int number);
// the remote client's IPv4 address (network order), 0 unless remote
unsigned clientaddress(int number);
bool remoteclientsonline();
bool localclientonline();
int clientrecordcount();

// server start-up: selects the game module, splits the master location; a dedicated server also
// creates its host and status socket (failures are fatal) and registers with the master
void initserver(bool dedicated);
// one server frame; a dedicated one waits up to timeout ms inside ENet
void serverframe(int timeout);
// the dedicated server: initserver(true), then server frames with a 5 ms wait until SIGINT or
// SIGTERM; the program entry calls it for -d after "init: enet"; returns the exit status
int rundedicatedserver();
// raises this process's priority; a dedicated server calls it at start. Not in the wiring check
// (engine/core/wiring.h): its default is the platform layer's own raise, which tests replace
extern void (*raiseserverpriority)();

// status queries each source address may have answered per second (more are ignored)
enum
{
    statusrepliespersecond = 8
};
// counts one more reply datagram to the last query's sender; false when that source's share is used up
bool chargestatusreply();
// resets the per-source counts (tests)
void resetstatuslimits();
// destroys the server host and status socket (process exit, tests)
void shutdownserver();
