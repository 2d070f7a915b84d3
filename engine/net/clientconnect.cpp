/*
 * Runs the ENet client host through which the game talks to a remote server. A connect request
 * starts a pending peer; serviceclientnet polls the host, turns that peer into the established one
 * when its connect event arrives, and hands received packets to the game module. Until then an
 * earlier connection stays in use, so both peers may exist at once on the one host.
 * closeconnection is where an established connection ends, and it can also put the client back on
 * the in-process server. The host is destroyed once neither peer needs it.
 */
#include "engine/net/clientconnect.h"
#include "engine/net/netnames.h"
#include "engine/net/resolver.h"
#include "engine/net/serverbrowser.h"
#include "engine/net/serverhost.h"
#include "engine/core/clocks.h"
#include "engine/core/console.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"

ENetHost *clienthost = nullptr;
// Both peers live inside clienthost, so they have to be cleared before it is destroyed or they
// would dangle.
ENetPeer *connectedpeer = nullptr, *attemptpeer = nullptr;
// disconnecttime is 0 unless a polite disconnect is under way. lastupdatetime starts at -1000 so
// that an update at time 0 already passes an interval of up to 1000 ms.
int attempttime = 0, attemptcount = 0, disconnecttime = 0, lastupdatetime = -1000;
int clientrate = 0, throttleinterval = 5, throttleaccel = 2, throttledecel = 2;

static void applyrate()
{
    if(clienthost && connectedpeer) enet_host_bandwidth_limit(clienthost, clientrate, clientrate);
}
static void applythrottle()
{
    // The interval is kept in seconds while ENet takes milliseconds, so the default 5 becomes
    // 5000.
    if(clienthost && connectedpeer)
        enet_peer_throttle_configure(connectedpeer, throttleinterval * 1000, throttleaccel, throttledecel);
}
static int ratereg = registerintvar("rate", 0, 0, 25000, &clientrate, applyrate, 0);
static int throttleintervalreg = registerintvar("throttle_interval", 0, 5, 30, &throttleinterval, applythrottle, 0);
static int throttleaccelreg = registerintvar("throttle_accel", 0, 2, 32, &throttleaccel, applythrottle, 0);
static int throttledecelreg = registerintvar("throttle_decel", 0, 2, 32, &throttledecel, applythrottle, 0);

bool multiplayerguard(bool report)
{
    if(!connectedpeer) return false;
    if(report) consolemsg(linekinderror, "operation not available in multiplayer");
    return true;
}

void idleclientnet()
{
    // With a null event ENet sends and receives but dispatches nothing, so what arrives stays
    // queued for serviceclientnet.
    if(clienthost) enet_host_service(clienthost, nullptr, 0);
}

void posttoserver(int channel, ENetPacket *packet)
{
    if(connectedpeer)
    {
        // enet_peer_send takes over the packet only when it succeeds; after a failure it still
        // belongs to this side and has to be freed.
        if(enet_peer_send(connectedpeer, (enet_uint8)channel, packet) < 0) enet_packet_destroy(packet);
    }
    else localclienttoserver(channel, packet);
}

void sendclientupdate(dynbody *body, int interval)
{
    if(millisbetween(lastupdatetime, realmillis) < interval) return;
    // Taken before the update is built, so an update that turns out empty uses up the interval as
    // well.
    lastupdatetime = realmillis;
    ENetPacket *packet = enet_packet_create(nullptr, 5000, 0);
    if(!packet) return;
    bytecursor p(packet->data, 5000);
    bool reliable = false;
    int channel = activeclientcom ? activeclientcom->composeupdate(p, reliable, body) : 0;
    if(!p.position)
    {
        enet_packet_destroy(packet);
        return;
    }
    if(reliable) packet->flags |= ENET_PACKET_FLAG_RELIABLE;
    // The packet was made with room for 5000 bytes, but only the part written goes out: 120 bytes
    // written leave a 120-byte packet.
    enet_packet_resize(packet, p.position);
    posttoserver(channel, packet);
    if(clienthost) enet_host_flush(clienthost);
}

static void destroyclienthost()
{
    if(clienthost) enet_host_destroy(clienthost);
    clienthost = nullptr;
}

void cancelconnect()
{
    if(!attemptpeer) return;
    // The reset frees the peer slot at once. After a failed attempt's disconnect event ENet has
    // already done this, hence the test.
    if(attemptpeer->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_reset(attemptpeer);
    attemptpeer = nullptr;
    // An established connection shares this host, so the host may go only when there is none.
    if(!connectedpeer) destroyclienthost();
}

void closeconnection(bool cleanup, bool async)
{
    if(connectedpeer)
    {
        // The request is sent once; a later call with disconnecttime set goes straight to the
        // state check.
        if(!disconnecttime)
        {
            enet_peer_disconnect(connectedpeer, dropnormal);
            if(clienthost) enet_host_flush(clienthost);
            disconnecttime = realmillis;
            // 0 means that no disconnect is pending, so a request sent at time 0 is recorded as 1.
            if(!disconnecttime) disconnecttime = 1;
        }
        // After a disconnect event the peer is already in this state, so the call from
        // serviceclientnet falls through to the final steps.
        if(connectedpeer->state != ENET_PEER_STATE_DISCONNECTED)
        {
            if(async) return; // the disconnect event finishes the job
            enet_peer_reset(connectedpeer);
        }
        // Cleared before the callbacks, so that multiplayerguard and posttoserver no longer see a
        // remote server when used from them.
        connectedpeer = nullptr;
        disconnecttime = 0;
        consoleinfo("disconnected");
        if(activeclientcom) activeclientcom->ondisconnected();
        localleave();
    }
    else if(cleanup)
    {
        if(activeclientcom) activeclientcom->ondisconnected();
        localleave();
    }
    if(!attemptpeer && clienthost) destroyclienthost();
    if(!cleanup)
    {
        // never two in-process clients: one still there (no remote connection was open) rejoins
        if(localclientonline()) localleave();
        localconnect();
        if(activeclientcom) activeclientcom->onconnected(false);
    }
}

void reportbadmessage(const char *message)
{
    consolemsg(linekinderror, "\f3illegal network message (%s)", message);
    closeconnection(false, false);
}

void connectserver(const char *name)
{
    if(attemptpeer)
    {
        consoleinfo("aborting connection attempt");
        cancelconnect();
    }
    ENetAddress address;
    // Broadcast remains the target of a LAN attempt; for a name the resolver replaces the host and
    // leaves the port alone.
    address.host = ENET_HOST_BROADCAST;
    address.port = (enet_uint16)(activegameserver ? activegameserver->gameport() : 28785);
    if(name)
    {
        addserver(name);
        consoleinfo("attempting to connect to %s", name);
        if(!resolvewithprogress(name, address))
        {
            consolemsg(linekinderror, "\f3could not resolve server %s", name);
            return;
        }
    }
    else consoleinfo("attempting to connect over LAN");
    // An open connection's host is reused: its two peer slots hold the old connection and the new
    // attempt.
    if(!clienthost)
    {
        clienthost = enet_host_create(nullptr, 2, 0, clientrate, clientrate);
        if(!clienthost)
        {
            consolemsg(linekinderror, "\f3could not connect to server");
            return;
        }
    }
    int channels = activeclientcom ? activeclientcom->channelcount() : 1;
    attemptpeer = enet_host_connect(clienthost, &address, channels, 0);
    if(!attemptpeer)
    {
        consolemsg(linekinderror, "\f3could not connect to server");
        if(!connectedpeer) destroyclienthost();
        return;
    }
    enet_host_flush(clienthost);
    attempttime = realmillis;
    attemptcount = 0;
}

// connectserver takes null as a LAN broadcast, so the connect command never passes it on.
static void connectcmd(const char *name) { connectserver(name ? name : ""); }
static void lanconnectcmd() { connectserver(nullptr); }

void disconnectserver()
{
    if(attemptpeer)
    {
        consoleinfo("aborting connection attempt");
        cancelconnect();
    }
    else if(!connectedpeer) consoleinfo("not connected");
    else
    {
        consoleinfo("attempting to disconnect...");
        // The first disconnect waits for the server's answer; a second one, with disconnecttime
        // set, resets the peer without waiting.
        closeconnection(false, !disconnecttime);
    }
}
static int connectreg = registercommand("connect", connectcmd, "s");
static int lanconnectreg = registercommand("lanconnect", lanconnectcmd, "");
static int disconnectreg = registercommand("disconnect", disconnectserver, "");

void serviceclientnet()
{
    if(!clienthost) return;
    // Counts crossings of 3000 ms boundaries, not time since the attempt. An attempt made at 2900
    // is reported at 3000, 6000 and 9000 and given up at 12000, so the wait is between 9 and 12
    // seconds when this is called every frame.
    if(attemptpeer && realmillis / 3000 > attempttime / 3000)
    {
        consoleinfo("attempting to connect...");
        attempttime = realmillis;
        if(++attemptcount > 3)
        {
            consolemsg(linekinderror, "\f3could not connect to server");
            cancelconnect();
            return;
        }
    }
    ENetEvent event;
    // clienthost is tested again each round because handling a packet may close the connection and
    // destroy the host.
    while(clienthost && enet_host_service(clienthost, &event, 0) > 0)
    {
        switch(event.type)
        {
            case ENET_EVENT_TYPE_CONNECT:
            {
                // the attempt still pending keeps the host alive while the old connection closes
                closeconnection(true, false);
                connectedpeer = attemptpeer ? attemptpeer : event.peer;
                attemptpeer = nullptr;
                consoleinfo("connected to server");
                applythrottle();
                if(clientrate) applyrate();
                if(activeclientcom) activeclientcom->onconnected(true);
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE:
            {
                // While a disconnect is pending, late packets are not read, but they still have to
                // be freed below.
                if(disconnecttime) consoleinfo("attempting to disconnect...");
                else
                {
                    bytecursor p(event.packet->data, (int)event.packet->dataLength);
                    if(activeclientcom) activeclientcom->readserverpacket(event.channelID, p);
                }
                enet_packet_destroy(event.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT:
            {
                const char *why = dropreasontext(event.data);
                if(event.peer == attemptpeer)
                {
                    consolemsg(linekinderror, "\f3could not connect to server");
                    // This may destroy the host the loop is polling, so the function returns right
                    // after it.
                    cancelconnect();
                    return;
                }
                // a server that stops says so: that is no fault of the network
                if(event.data == dropshutdown) consolemsg(linekinderror, "\f3disconnected: %s", why);
                else if(!disconnecttime || event.data)
                    consolemsg(linekinderror, "\f3server network error, disconnecting (%s) ...", why);
                closeconnection(false, false);
                return;
            }
            default: break;
        }
    }
}
