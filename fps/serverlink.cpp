// The fps server's transport through the engine's server host.
#include "fps/server.h"
#include <enet/enet.h>
#include "common/growarray.h"
#include "engine/net/serverhost.h"
#include "fps/serverrelay.h"

// A dedicated server holds what it sends until the next relay pass (or until something must follow
// it: a drop, a new client's admission, a borrowed send), then sends each run of sends with the same
// recipients, channel and reliability as one packet. Every client reads the same bytes in the same
// order; ENet then packs a pass into one datagram per client, where it sent one per client for
// every one of its service calls that came after a message.
namespace
{
struct heldsend { int cn, channel, exclude, start, length; bool reliable; };
growarray<heldsend> held;
growarray<unsigned char> heldbytes;
}

static void sendnow(int cn, int channel, bool reliable, const unsigned char *data, int length, int exclude)
{
    ENetPacket *p = enet_packet_create(data, (size_t)length, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if(!p) return;
    deliverpacket(cn, channel, p, exclude);
    if(!p->referenceCount) enet_packet_destroy(p);
}

void sendheldpackets()
{
    for(int i = 0; i < held.count;)
    {
        const heldsend &first = held[i];
        int j = i + 1, end = first.start + first.length;
        while(j < held.count && held[j].cn == first.cn && held[j].channel == first.channel &&
              held[j].exclude == first.exclude && held[j].reliable == first.reliable)
        {
            end = held[j].start + held[j].length;
            j++;
        }
        sendnow(first.cn, first.channel, first.reliable, heldbytes.items + first.start, end - first.start, first.exclude);
        i = j;
    }
    held.clear();
    heldbytes.clear();
}

static void hostsend(int cn, int channel, bool reliable, const unsigned char *data, int length, int exclude)
{
    // without a host (a listen server's local client) nothing would send a pass: it goes at once
    if(!serverhost) { sendnow(cn, channel, reliable, data, length, exclude); return; }
    heldsend &h = held.add();
    h.cn = cn;
    h.channel = channel;
    h.exclude = exclude;
    h.reliable = reliable;
    h.start = heldbytes.count;
    h.length = length;
    heldbytes.appendrange(data, length);
}
static void hostdrop(int cn, int reason)
{
    sendheldpackets();
    dropclient(cn, reason);
}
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
    sendheldpackets();
    ENetPacket *p = enet_packet_create(data, (size_t)length, ENET_PACKET_FLAG_NO_ALLOCATE | (reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
    if(!p) return false;
    deliverpacket(cn, channel, p);
    if(!p->referenceCount) { enet_packet_destroy(p); return false; }
    p->userData = owner;
    p->freeCallback = lentpacketfreed;
    return true;
}

serverlink fpsserverlink = { hostsend, hostdrop, hostaddress, hostrecords, hostdata, hostremote, hostclock, hostsendborrowed };
