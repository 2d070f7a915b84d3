// A game module for the network tests, registered as "netecho": the server echoes every packet back
// to its sender on the same channel, answers status queries with fixed fields and relays drop
// announcements; the client side records what arrives. Ports come from -P<port> (status = port+1).
#pragma once
#include "common/growarray.h"

struct echopacket
{
    int channel;
    int length;
    unsigned char bytes[64];
};

// one servercolumncell call
struct echocell
{
    int column;
    char name[64];
    char text[64];
    int ping;
};

struct netechorecord
{
    int gameport = 28785;
    growarray<echopacket> received;  // packets the client side got (first 64 bytes)
    growarray<unsigned char> update; // bytes composeupdate writes; empty: nothing
    int updatechannel = 0;
    bool updatereliable = false;
    int connected = 0, connectedlocal = 0, disconnected = 0;
    int admitted = 0, left = 0, localjoins = 0, localleaves = 0;
    int serverpackets = 0; // packets readclientpacket saw
    int announcements = 0;
    char lastannouncement[260] = "";
    int lastsender = -1;
    const char *serverlistfile = "netecho_servers.cfg";
    int columns = 0;           // browser columns the client offers
    growarray<echocell> cells; // servercolumncell calls
    int columnsfinished = 0;
    const char *clickname = nullptr; // servercolumncell reports this server clicked
};
extern netechorecord netecho;

// forgets what was recorded (the port stays)
void resetnetecho();
