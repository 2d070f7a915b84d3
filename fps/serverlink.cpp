// The fps server's transport through the engine's server host.
#include "fps/server.h"
#include <cstring>
#include <enet/enet.h>
#include "common/growarray.h"
#include "engine/net/serverhost.h"
#include "fps/serverrelay.h"

// A dedicated server holds what it sends until the next relay pass (or until something must follow
// it: a drop, a new client's admission, a borrowed send), then sends each client what it was sent in
// that time, in order, as one packet per run of sends on the same channel with the same reliability.
// Every client reads the same bytes in the same order. The clients that no held send names (as its
// one recipient or as the one left out) read the same runs and share their packets; a pass with
// shots in it costs each client one reliable command, where a packet per message cost a command and
// a returned acknowledgement per message and client.
namespace
{
struct heldsend
{
    int cn, channel, exclude, start, length;
    bool reliable;
};
growarray<heldsend> held;
growarray<unsigned char> heldbytes;
struct heldrun
{
    ENetPacket *packet;
    int channel;
};
growarray<heldrun> sharedruns; // what the clients no send names read
growarray<bool> named;         // per client record: some held send names it
} // namespace

static void sendnow(int cn, int channel, bool reliable, const unsigned char *data, int length, int exclude)
{
    ENetPacket *p = enet_packet_create(data, (size_t)length, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if(!p) return;
    deliverpacket(cn, channel, p, exclude);
    if(!p->referenceCount) enet_packet_destroy(p);
}

// whether client cn reads a held send (cn -1: any client that no send names)
static bool heldfor(const heldsend &h, int cn) { return h.cn >= 0 ? h.cn == cn : cn < 0 || h.exclude != cn; }

// the next run for cn from held[i] on: its sends up to the first one for cn on another channel or
// of the other reliability, copied into one packet. False when no send is left for cn; i moves
// past the run either way
static bool nextrun(int &i, int cn, heldrun &run)
{
    while(i < held.count && !heldfor(held[i], cn)) i++;
    if(i >= held.count) return false;
    int first = i, length = 0;
    run.channel = held[first].channel;
    bool reliable = held[first].reliable;
    for(int j = first; j < held.count; j++)
    {
        const heldsend &h = held[j];
        if(!heldfor(h, cn)) continue;
        if(h.channel != run.channel || h.reliable != reliable) break;
        length += h.length;
        i = j + 1;
    }
    run.packet = enet_packet_create(nullptr, (size_t)length, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if(run.packet && length)
    {
        unsigned char *at = run.packet->data;
        for(int j = first; j < i; j++)
            if(heldfor(held[j], cn))
            {
                memcpy(at, heldbytes.items + held[j].start, (size_t)held[j].length);
                at += held[j].length;
            }
    }
    return true;
}

void sendheldpackets()
{
    if(held.empty()) return;
    // the recording keeps what every client is sent as before: a packet per run of sends to the
    // same clients
    for(int i = 0; i < held.count;)
    {
        const heldsend &first = held[i];
        int j = i + 1, end = first.start + first.length;
        while(j < held.count && held[j].cn == first.cn && held[j].channel == first.channel && held[j].exclude == first.exclude &&
              held[j].reliable == first.reliable)
        {
            end = held[j].start + held[j].length;
            j++;
        }
        if(first.cn < 0 && activegameserver)
            activegameserver->captureoutgoing(first.channel, heldbytes.items + first.start, end - first.start);
        i = j;
    }
    int records = clientrecordcount();
    named.clear();
    for(int r = 0; r < records; r++) named.add() = false;
    for(const heldsend &h : held)
    {
        int cn = h.cn >= 0 ? h.cn : h.exclude;
        if(cn >= 0 && cn < records) named[cn] = true;
    }
    sharedruns.clear();
    heldrun run;
    for(int i = 0; nextrun(i, -1, run);)
        if(run.packet) sharedruns.add() = run;
    for(int r = 0; r < records; r++)
    {
        if(!named[r])
        {
            for(const heldrun &s : sharedruns) deliverpacket(r, s.channel, s.packet);
            continue;
        }
        for(int i = 0; nextrun(i, r, run);)
        {
            if(!run.packet) continue;
            deliverpacket(r, run.channel, run.packet);
            if(!run.packet->referenceCount) enet_packet_destroy(run.packet);
        }
    }
    for(const heldrun &s : sharedruns)
        if(!s.packet->referenceCount) enet_packet_destroy(s.packet);
    held.clear();
    heldbytes.clear();
}

static void hostsend(int cn, int channel, bool reliable, const unsigned char *data, int length, int exclude)
{
    // without a host (a listen server's local client) nothing would send a pass: it goes at once
    if(!serverhost)
    {
        sendnow(cn, channel, reliable, data, length, exclude);
        return;
    }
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
    ENetPacket *p =
        enet_packet_create(data, (size_t)length, ENET_PACKET_FLAG_NO_ALLOCATE | (reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
    if(!p) return false;
    deliverpacket(cn, channel, p);
    if(!p->referenceCount)
    {
        enet_packet_destroy(p);
        return false;
    }
    p->userData = owner;
    p->freeCallback = lentpacketfreed;
    return true;
}

static int hostroom(int cn)
{
    sendheldpackets();
    return unreliableroom(cn);
}

serverlink fpsserverlink = { hostsend,   hostdrop,  hostaddress,      hostrecords, hostdata,
                             hostremote, hostclock, hostsendborrowed, hostroom };
