// The fps server's transport through the engine's server host.
#include "fps/server.h"
#include <enet/enet.h>
#include "engine/net/serverhost.h"
#include "fps/serverrelay.h"

static void hostsend(int cn, int channel, bool reliable, const unsigned char *data, int length, int exclude)
{
    ENetPacket *p = enet_packet_create(data, (size_t)length, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if(!p) return;
    deliverpacket(cn, channel, p, exclude);
    if(!p->referenceCount) enet_packet_destroy(p);
}
static void hostdrop(int cn, int reason) { dropclient(cn, reason); }
static unsigned int hostaddress(int cn) { return clientaddress(cn); }
static int hostrecords() { return clientrecordcount(); }
static void *hostdata(int cn) { return clientgamedata(cn); }
static bool hostremote() { return remoteclientsonline(); }
static int hostclock() { return (int)enet_time_get(); }
static void lentpacketfreed(ENetPacket *p)
{
    lentbytes *owner = (lentbytes *)p->userData;
    owner->returned(owner);
}
// the packet points into the owner's storage; the owner learns when the transport lets go
static bool hostsendborrowed(int cn, int channel, bool reliable, const unsigned char *data, int length, lentbytes *owner)
{
    ENetPacket *p = enet_packet_create(data, (size_t)length, ENET_PACKET_FLAG_NO_ALLOCATE | (reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
    if(!p) return false;
    deliverpacket(cn, channel, p);
    if(!p->referenceCount) { enet_packet_destroy(p); return false; }
    p->userData = owner;
    p->freeCallback = lentpacketfreed;
    return true;
}

serverlink fpsserverlink = { hostsend, hostdrop, hostaddress, hostrecords, hostdata, hostremote, hostclock, hostsendborrowed };
