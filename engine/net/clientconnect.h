// The client side of the network: connecting to a remote game server by name or LAN broadcast,
// servicing the connection every frame, sending the game's periodic update, passing received
// packets to the game module and disconnecting. Without a remote server the same calls talk to
// the in-process server, so the game's client code never needs to know which case it is in.
#pragma once
#include <enet/enet.h>

struct dynbody;

extern ENetHost *clienthost;    // made on the first attempt with 2 peers; gone when unused
extern ENetPeer *connectedpeer; // the established server connection, or null
extern ENetPeer *attemptpeer;   // a pending attempt, or null
extern int attempttime, attemptcount, disconnecttime, lastupdatetime;
// settings (not persistent): bandwidth of the client host (0 unlimited) and the peer throttle
extern int clientrate, throttleinterval, throttleaccel, throttledecel;

// true while a remote server is connected; with report set it also prints
// "operation not available in multiplayer"
bool multiplayerguard(bool report);
// services the client host once without waiting or taking events (long operations call it)
void idleclientnet();
// sends on the connected peer, or hands the packet to the in-process server
void posttoserver(int channel, ENetPacket *packet);
// builds the game's update through composeupdate every interval ms and sends it
void sendclientupdate(dynbody *body, int interval);
// connection attempts and received packets; called by the game module every frame
void serviceclientnet();
// ends the connection: cleanup only keeps the client off the in-process server; async waits for
// the server's answer to a polite disconnect
void closeconnection(bool cleanup, bool async);
// prints "\f3illegal network message (%s)" and ends the connection
void reportbadmessage(const char *message);
// abandons a pending attempt
void cancelconnect();
// the connect, lanconnect and disconnect commands (name null: over the LAN)
void connectserver(const char *name);
void disconnectserver();
