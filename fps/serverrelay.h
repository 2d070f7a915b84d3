// The fps server's outgoing world state: room in the growing welcome packet, the present items
// it lists, and the relay pass that sends every client the others' motion and messages from one
// shared copy per pass.
#pragma once
#include "common/growarray.h"

struct fpsserver;
struct bytecursor;
struct _ENetPacket;

// bytes lent to the transport: it calls returned(owner) once a packet that borrowed them is done
struct lentbytes
{
    void (*returned)(lentbytes *owner) = nullptr;
};

// the storage of one relay pass, shared by every packet that borrows from it
struct relaybuffer : lentbytes
{
    int references = 0;
    growarray<unsigned char> motion, messages; // each holds its content twice, back to back
};

// one client's place in a pass
struct relayslot
{
    int motionstart, motionrecord, messagestart, messagelength;
};

// grows the welcome packet by 5000 bytes when fewer than needed remain (no packet: nothing to grow)
void welcomeroom(bytecursor &p, _ENetPacket *packet, int needed = 256);
// msgmapitems with every present item, then -1
void writewelcomeitems(fpsserver &s, bytecursor &p, _ENetPacket *packet);
// msgplayerstates with every client but the joining one, then -1
void writewelcomestates(fpsserver &s, bytecursor &p, _ENetPacket *packet, struct playerrecord *joining);

// one relay pass; true when a packet still borrows the pass's bytes
bool gatherrelaypackets(fpsserver &s);
// the transport is done with a packet that borrowed relay bytes
void releaserelaybuffer(relaybuffer *b);
// sends, in order, what a dedicated server held back since the last pass (the pass, a drop and a new
// client's admission call it first)
void sendheldpackets();
// relay buffers still borrowed by packets in flight
extern growarray<relaybuffer *> worldstates;
