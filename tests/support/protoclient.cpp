/*
 * Drives an ENet client and turns its packets into a list of decoded messages for tests to wait
 * on. Incoming packets are taken only while service() runs, so the waiting methods call it in 10
 * ms slices between looks at the state. service() hands each packet to decode(), which appends to
 * received or files, and keeps the connection flags from ENet's events. A wait scans received from
 * its start, so a message that came before the call satisfies it too, until clearreceived() is
 * called.
 */
#include "tests/support/protoclient.h"
#include <cstring>

static bool enetready = false;

protoclient::protoclient(const char *bindaddress)
{
    // ENet is initialised per process, so the flag lets several clients share one call.
    if(!enetready)
    {
        enet_initialize();
        enetready = true;
    }
    ENetAddress local;
    // Port 0 lets the system pick a free port, so clients on one address do not collide.
    local.port = 0;
    if(bindaddress && enet_address_set_host(&local, bindaddress) >= 0) host = enet_host_create(&local, 1, netchannelcount, 0, 0);
    else host = enet_host_create(nullptr, 1, netchannelcount, 0, 0);
}

protoclient::~protoclient()
{
    // The peer lives in memory owned by the host, so it is reset first. A reset sends the server
    // no notice.
    if(peer && connected) enet_peer_reset(peer);
    if(host) enet_host_destroy(host);
}

bool protoclient::connect(const char *address, int port, int timeoutms)
{
    if(!host) return false;
    ENetAddress a;
    if(enet_address_set_host(&a, address) < 0) return false;
    a.port = (enet_uint16)port;
    peer = enet_host_connect(host, &a, netchannelcount, 0);
    if(!peer) return false;
    enet_uint32 start = enet_time_get();
    while(!connected && !disconnected && enet_time_get() - start < (enet_uint32)timeoutms) service(10);
    // One service() call can take both the connect and a disconnect right after it; wasconnected
    // still reports that as accepted.
    return wasconnected;
}

void protoclient::disconnect()
{
    if(!peer || !connected) return;
    enet_peer_disconnect(peer, 0);
    enet_uint32 start = enet_time_get();
    while(connected && enet_time_get() - start < 1000) service(10);
    // Without an answer within a second the peer is dropped locally. A reset raises no event, so
    // connected is cleared by hand.
    if(connected) enet_peer_reset(peer);
    connected = false;
}

void protoclient::service(int ms)
{
    if(!host) return;
    enet_uint32 start = enet_time_get();
    for(;;)
    {
        ENetEvent e;
        int wait = ms - (int)(enet_time_get() - start);
        // With the time used up the wait is 0, but queued events are still taken: service(0)
        // drains what is there and returns.
        if(enet_host_service(host, &e, wait > 0 ? (enet_uint32)wait : 0) <= 0)
        {
            if((int)(enet_time_get() - start) >= ms) break;
            continue;
        }
        switch(e.type)
        {
            case ENET_EVENT_TYPE_CONNECT: connected = wasconnected = true; break;
            case ENET_EVENT_TYPE_RECEIVE:
                decode(e.channelID, e.packet->data, (int)e.packet->dataLength);
                enet_packet_destroy(e.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                connected = false;
                disconnected = true;
                disconnectreason = (int)e.data;
                break;
            default: break;
        }
    }
}

void protoclient::decode(int channel, const unsigned char *data, int length)
{
    if(channel == channelfiles)
    {
        files.emplace_back(data, data + length);
        return;
    }
    bytecursor c(data, length);
    while(!c.atend())
    {
        protomessage m;
        m.channel = channel;
        // After a failure the start of the next message is unknown, so the rest of the packet is
        // dropped; messages already decoded stay.
        if(!readmessage(c, m.msg, dirdown))
        {
            bad++;
            return;
        }
        if(m.msg.type == msgserverhello && m.msg.ints.count) clientnum = m.msg.ints[0];
        if(m.msg.type == msgrelaybundle)
        {
            int sender = m.msg.ints[0];
            // The bundle itself is not stored, only its messages. A bad one ends this bundle
            // alone, as the outer cursor is already past it.
            bytecursor inner(m.msg.bytes.items, m.msg.bytes.count);
            while(!inner.atend())
            {
                protomessage r;
                r.channel = channel;
                r.sender = sender;
                int type = readpackedint(inner);
                // relayed messages keep their client form, but for the server's long spawn confirmation
                if(!readmessagebody(inner, type, r.msg, type == msgspawnconfirm ? dirdown : dirup))
                {
                    bad++;
                    break;
                }
                received.push_back(r);
            }
            continue;
        }
        received.push_back(m);
    }
}

// The pointer goes into received, so a later service() or clearreceived() can leave it dangling;
// copy what must last.
const protomessage *protoclient::waitfor(int type, int timeoutms, int sender)
{
    size_t seen = 0;
    enet_uint32 start = enet_time_get();
    for(;;)
    {
        for(; seen < received.size(); seen++)
            if(received[seen].msg.type == type && (sender == -2 || received[seen].sender == sender)) return &received[seen];
        if(enet_time_get() - start >= (enet_uint32)timeoutms) return nullptr;
        service(10);
    }
}

bool protoclient::waitdisconnect(int timeoutms)
{
    enet_uint32 start = enet_time_get();
    while(!disconnected && enet_time_get() - start < (enet_uint32)timeoutms) service(10);
    return disconnected;
}

bool protoclient::waittext(const char *text, int timeoutms)
{
    size_t seen = 0;
    enet_uint32 start = enet_time_get();
    for(;;)
    {
        for(; seen < received.size(); seen++)
            if(received[seen].msg.type == msgservertext && !strcmp(received[seen].msg.text(0), text)) return true;
        if(enet_time_get() - start >= (enet_uint32)timeoutms) return false;
        service(10);
    }
}

int protoclient::count(int type, int sender) const
{
    int n = 0;
    for(const protomessage &m : received)
        if(m.msg.type == type && (sender == -2 || m.sender == sender)) n++;
    return n;
}

void protoclient::sendraw(const std::vector<unsigned char> &bytes, int channel, bool reliable)
{
    if(!peer || !connected) return;
    ENetPacket *p = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    // ENet owns the packet once it is queued; only a refused one is still ours to destroy.
    if(enet_peer_send(peer, (enet_uint8)channel, p) < 0) enet_packet_destroy(p);
    enet_host_flush(host);
}

void protoclient::send(std::initializer_list<netmessage> msgs, int channel, bool reliable)
{
    static unsigned char buf[5000];
    bytecursor c(buf, sizeof(buf));
    for(const netmessage &m : msgs) writemessage(c, m, dirup);
    sendraw(std::vector<unsigned char>(buf, buf + c.position), channel, reliable);
}

void protoclient::hello(const char *name, const char *team) { send({ makemsg(msgclienthello, {}, { name, team }) }); }
