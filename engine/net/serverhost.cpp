/*
 * Runs the server: accepts ENet connections, keeps a numbered record per client, hands incoming
 * packets to the game module and sends outgoing ones. serverframe drives it, ticking the game,
 * answering status queries on a separate UDP socket and then handling ENet events. Formatted
 * messages and the welcome go through deliverpacket, which lets an in-process client read them
 * directly or queues them on a remote peer. A dedicated server needs initserver before its first
 * frame. Code that changes a record's kind must set kindschanged, because the client counts are
 * rebuilt from the kinds.
 */
#include "engine/net/serverhost.h"
#include "engine/core/wiring.h"
#include "engine/net/clientconnect.h"
#include "engine/net/masterclient.h"
#include "engine/net/netnames.h"
#include "engine/core/clocks.h"
#include "engine/core/console.h"
#include "engine/core/fatal.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include "engine/platform/priority.h"

const char *dropreasontext(unsigned reason) { return dropreasontexts[reason < dropreasoncount ? reason : 0]; }

// A client's number is its index here. Records are reused but not removed while the server runs,
// and the array holds pointers, so growing it leaves the record addresses kept in peer->data
// valid.
growarray<netclient *> netclients;
// records live as long as the program; released only at exit
static struct netclientsrelease
{
    ~netclientsrelease()
    {
        for(netclient *c : netclients)
        {
            if(c->gamedata && activegameserver) activegameserver->freeclientdata(c->gamedata);
            delete c;
        }
        netclients.clear();
    }
} releaseatexit;
int localclients = 0, remoteclients = 0;
// a record changed kind since the counts were last taken
static bool kindschanged = true;
ENetHost *serverhost = nullptr;
int serverclientlimit = 6;
int serveruploadlimit = 0;
fixedstring serverbindname, servermodulename("fps"), servermasterlocation;
int serverbytessent = 0, serverbytesreceived = 0;

static ENetSocket statussock = ENET_SOCKET_NULL;
// Source of the status query being answered; sendstatusreply and chargestatusreply act on this
// address, so both belong inside the game's handling of a query.
static ENetAddress statussender = { 0, 0 };
static int lastregistration = 0, laststatusline = 0;

static void platformpriority() { raiseprocesspriority(); }
void (*raiseserverpriority)() = platformpriority;

// Takes options with the value attached, as in -c12; true means the argument was used here. For
// -c, 0 or a non-number gives 6 and anything above 255 gives 256.
bool parseserveroption(const char *arg)
{
    if(!arg || arg[0] != '-' || !arg[1]) return false;
    const char *value = arg + 2;
    switch(arg[1])
    {
        case 'c':
        {
            int n = atoi(value);
            serverclientlimit = n <= 0 ? 6 : (n > 255 ? 256 : n);
            return true;
        }
        case 'g': servermodulename.copy(value); return true;
        case 'i': serverbindname.copy(value); return true;
        case 'm': servermasterlocation.copy(value); return true;
        case 'u':
            serveruploadlimit = atoi(value);
            if(serveruploadlimit < 0) serveruploadlimit = 0;
            return true;
        default: return false;
    }
}

// Clears the pointer as well, so a second release of the same record does nothing.
static void releasegamedata(netclient &c)
{
    if(c.gamedata && activegameserver) activegameserver->freeclientdata(c.gamedata);
    c.gamedata = nullptr;
}

// Gives out the first free record or appends a new one. The caller must set the kind at once: a
// reused record still counts as free until then, and the next call would hand it out again.
netclient &newclient()
{
    for(netclient *c : netclients)
        if(c->kind == clientfree)
        {
            releasegamedata(*c);
            c->gamedata = activegameserver ? activegameserver->makeclientdata() : nullptr;
            return *c;
        }
    netclient *c = new netclient;
    c->number = netclients.length();
    c->gamedata = activegameserver ? activegameserver->makeclientdata() : nullptr;
    netclients.append(c);
    return *c;
}

// disconnects a remote client and frees its record; only a client that was admitted is announced,
// a refused connection never joined and the players are not told about it
static void disconnectremote(int number, int reason, bool announce)
{
    if(!netclients.inrange(number)) return;
    netclient &c = *netclients[number];
    if(c.kind != clientremote) return;
    const char *why = dropreasontext(reason);
    fixedstring line;
    fixedformat(line, "client (%s) disconnected because: %s\n", c.hostname.text, why);
    // the address stays in the server's own log; the players are told only the number
    printf("%s\n", line.text);
    fflush(stdout);
    if(c.peer)
    {
        // ENet reports the disconnect later as an event of its own. With data cleared,
        // handleserverevent ignores that event, which matters because the record may by then
        // belong to someone else.
        enet_peer_disconnect(c.peer, reason);
        c.peer->data = nullptr;
    }
    // The game hears of it while the record is still remote and holds its game data, so
    // clientgamedata still answers for this number.
    if(activegameserver) activegameserver->clientleaving(number);
    c.kind = clientfree;
    kindschanged = true;
    c.peer = nullptr;
    releasegamedata(c);
    if(!announce || !activegameserver) return;
    fixedstring text;
    fixedformat(text, "client %d disconnected because: %s", number, why);
    activegameserver->announcetext(text);
}

void dropclient(int number, int reason) { disconnectremote(number, reason, true); }

// ENet counts one reference for each send it has queued and frees the packet when the last is
// done. A count of 0 means nobody took it, so it must be freed here.
static void destroyunlessheld(ENetPacket *packet)
{
    if(packet && !packet->referenceCount) enet_packet_destroy(packet);
}

// A local client reads the packet in place during this call; a remote one gets it queued by ENet.
// Either way the caller finishes with destroyunlessheld.
static void delivertoone(int number, int channel, ENetPacket *packet)
{
    if(!netclients.inrange(number)) return;
    netclient &c = *netclients[number];
    switch(c.kind)
    {
        case clientlocal:
        {
            bytecursor p(packet->data, (int)packet->dataLength);
            if(activeclientcom) activeclientcom->readserverpacket(channel, p);
            break;
        }
        case clientremote:
            if(enet_peer_send(c.peer, (enet_uint8)channel, packet) == 0) serverbytessent += (int)packet->dataLength;
            break;
        default: break;
    }
}

// A negative number means everyone: the game is given the packet once to capture, then each record
// except exclude gets it. For a single client exclude is ignored and nothing is captured.
void deliverpacket(int number, int channel, ENetPacket *packet, int exclude)
{
    if(number < 0)
    {
        if(activegameserver) activegameserver->captureoutgoing(channel, packet->data, (int)packet->dataLength);
        for(int i = 0; i < netclients.length(); i++)
            if(i != exclude) delivertoone(i, channel, packet);
        return;
    }
    delivertoone(number, channel, packet);
}

// Returns the payload bytes one more unreliable packet may have and still share the datagram now
// being filled, by replaying how ENet would pack what is queued. The result can be negative when
// less than a command header is left.
int unreliableroom(int number)
{
    if(!netclients.inrange(number) || netclients[number]->kind != clientremote || !netclients[number]->peer) return 0;
    ENetPeer *peer = netclients[number]->peer;
    // ENet fills a datagram with the acknowledgements, then whole queued commands in order, and
    // begins the next datagram with a command that no longer fits in its bytes or its command count
    const int mtu = (int)peer->mtu, header = (int)sizeof(ENetProtocolHeader);
    int used = header, commands = 0;
    // With an mtu of 1400 and 1300 bytes used, a command of 150 would reach 1450, so used starts
    // over at the header size plus 150.
    auto place = [&](int size)
    {
        if(used + size > mtu || commands >= ENET_PROTOCOL_MAXIMUM_PACKET_COMMANDS)
        {
            used = header;
            commands = 0;
        }
        used += size;
        commands++;
    };
    for(ENetListIterator i = enet_list_begin(&peer->acknowledgements); i != enet_list_end(&peer->acknowledgements);
        i = enet_list_next(i))
        place((int)sizeof(ENetProtocolAcknowledge));
    for(ENetListIterator i = enet_list_begin(&peer->outgoingCommands); i != enet_list_end(&peer->outgoingCommands);
        i = enet_list_next(i))
    {
        const ENetOutgoingCommand *c = (const ENetOutgoingCommand *)i;
        place((int)enet_protocol_command_size(c->command.header.command) + c->fragmentLength);
    }
    if(commands >= ENET_PROTOCOL_MAXIMUM_PACKET_COMMANDS) return 0;
    return mtu - used - (int)sizeof(ENetProtocolSendUnreliable);
}

enum
{
    packetroom = 5000
};

// a cut packet would be misread at the other end: refuse it whole
static bool packetfits(const bytecursor &p, const char *format)
{
    if(!p.overflowed()) return true;
    consolemsg(linekinderror, "packet \"%s\" too long to send, not sent", format);
    return false;
}

// Builds a message from a format: a leading r makes it reliable, i writes an int (i3 writes
// three), s a string, and x names a client to leave out of a broadcast. v and m take a count and a
// pointer to ints or raw bytes; the count itself is not written. So "ri2s" takes two ints and a
// string.
void sendformatted(int number, int channel, const char *format, ...)
{
    const char *wholeformat = format;
    bool reliable = false;
    if(*format == 'r')
    {
        reliable = true;
        format++;
    }
    // built on the stack and copied into a packet of the exact size: a 5000-byte packet per
    // message cost the server half its throughput
    unsigned char room[packetroom];
    unsigned char *grown = nullptr;
    bytecursor p(room, packetroom);
    int exclude = -1;
    va_list args;
    va_start(args, format);
    for(const char *f = format; *f; f++) switch(*f)
        {
            case 'i':
            {
                int n = 1;
                if(f[1] >= '0' && f[1] <= '9') n = *++f - '0';
                for(int i = 0; i < n; i++) writepackedint(p, va_arg(args, int));
                break;
            }
            case 's': writepackedstring(va_arg(args, const char *), p); break;
            case 'v':
            {
                int n = va_arg(args, int);
                const int *v = va_arg(args, const int *);
                for(int i = 0; i < n; i++) writepackedint(p, v[i]);
                break;
            }
            case 'm':
            {
                int n = va_arg(args, int);
                const unsigned char *bytes = va_arg(args, const unsigned char *);
                // the buffer grows by n when the bytes would not fit the room left
                if(n > p.remaining())
                {
                    // With a maximum of 5000, 4900 used and 300 bytes to add, the new maximum is
                    // 5300. The old block is freed only after the copy; the first time, grown is
                    // null and the stack room is simply left behind.
                    unsigned char *bigger = (unsigned char *)malloc((size_t)p.maximum + n);
                    if(bigger)
                    {
                        memcpy(bigger, p.data, p.position);
                        free(grown);
                        grown = bigger;
                        p.data = bigger;
                        p.maximum += n;
                    }
                }
                for(int i = 0; i < n; i++) p.put(bytes[i]);
                break;
            }
            case 'x': exclude = va_arg(args, int); break;
            default: break;
        }
    va_end(args);
    if(!packetfits(p, wholeformat))
    {
        free(grown);
        return;
    }
    ENetPacket *packet = enet_packet_create(p.data, p.position, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    free(grown);
    if(!packet) return;
    deliverpacket(number, channel, packet, exclude);
    destroyunlessheld(packet);
}

// Sends a header and a whole file as one reliable packet, to the server when number is -1,
// otherwise to that remote client. In the format, l writes the file's length and takes no
// argument.
void sendfileformatted(int number, int channel, FILE *file, const char *format, ...)
{
    ENetPeer *peer = nullptr;
    if(number == -1)
    {
        // the established connection, which after a reconnect need not be the host's first peer
        if(!connectedpeer || connectedpeer->state != ENET_PEER_STATE_CONNECTED) return;
        peer = connectedpeer;
    }
    else
    {
        if(!netclients.inrange(number) || netclients[number]->kind != clientremote) return;
        peer = netclients[number]->peer;
    }
    if(!file || fseek(file, 0, SEEK_END) != 0) return;
    long length = ftell(file);
    // Keeps length plus header room within an int.
    if(length < 0 || length > 0x7FFFFFFF - packetroom) return;
    // Allocated for the largest header, then cut to the real size once the header is written. The
    // cut only shortens the packet, so the file can be read straight in behind the header without
    // a second copy.
    ENetPacket *packet = enet_packet_create(nullptr, length + packetroom, ENET_PACKET_FLAG_RELIABLE);
    if(!packet) return;
    rewind(file);
    bytecursor p(packet->data, packetroom);
    va_list args;
    va_start(args, format);
    for(const char *f = format; *f; f++) switch(*f)
        {
            case 'l': writepackedint(p, (int)length); break;
            case 's': writepackedstring(va_arg(args, const char *), p); break;
            case 'i':
            {
                int n = 1;
                if(f[1] >= '0' && f[1] <= '9') n = *++f - '0';
                for(int i = 0; i < n; i++) writepackedint(p, va_arg(args, int));
                break;
            }
            default: break;
        }
    va_end(args);
    if(!packetfits(p, format))
    {
        enet_packet_destroy(packet);
        return;
    }
    enet_packet_resize(packet, p.position + length);
    if(fread(packet->data + p.position, 1, length, file) != (size_t)length)
    {
        consolemsg(linekinderror, "could not read the file to send");
        enet_packet_destroy(packet);
        return;
    }
    if(enet_peer_send(peer, (enet_uint8)channel, packet) == 0 && number >= 0) serverbytessent += (int)packet->dataLength;
    destroyunlessheld(packet);
}

void sendstatusreply(bytecursor &reply)
{
    if(statussock == ENET_SOCKET_NULL) return;
    ENetBuffer buf;
    buf.data = reply.data;
    buf.dataLength = reply.position;
    enet_socket_send(statussock, &statussender, &buf, 1);
}

// The game writes into a packet of full size and names the channel; the packet is then cut to what
// was written. The record's kind must be set before the call, as delivertoone skips free records.
static void sendwelcome(int number)
{
    ENetPacket *packet = enet_packet_create(nullptr, packetroom, ENET_PACKET_FLAG_RELIABLE);
    if(!packet) return;
    bytecursor p(packet->data, packetroom);
    int channel = activegameserver ? activegameserver->composewelcome(p, number, packet) : 0;
    enet_packet_resize(packet, p.position);
    deliverpacket(number, channel, packet);
    destroyunlessheld(packet);
}

void localconnect()
{
    netclient &c = newclient();
    c.kind = clientlocal;
    kindschanged = true;
    c.hostname.copy("local");
    // Counted at once so that localclientonline holds before the next frame; the later recount
    // starts from zero and does not count it twice.
    localclients++;
    if(activegameserver) activegameserver->localjoining(c.number);
    sendwelcome(c.number);
}

void localleave()
{
    for(netclient *c : netclients)
        if(c->kind == clientlocal)
        {
            if(activegameserver) activegameserver->localleaving(c->number);
            localclients--;
            c->kind = clientfree;
            kindschanged = true;
            releasegamedata(*c);
        }
}

// The in-process client's packets skip ENet and enter as client 0. The caller must not touch the
// packet afterwards unless it holds a reference.
void localclienttoserver(int channel, ENetPacket *packet)
{
    bytecursor p(packet->data, (int)packet->dataLength);
    if(activegameserver) activegameserver->readclientpacket(0, channel, (packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0, p);
    if(p.overread()) dropclient(0, dropendofpacket);
    destroyunlessheld(packet);
}

void *clientgamedata(int number)
{
    if(!netclients.inrange(number) || netclients[number]->kind == clientfree) return nullptr;
    return netclients[number]->gamedata;
}

unsigned clientaddress(int number)
{
    if(!netclients.inrange(number) || netclients[number]->kind != clientremote || !netclients[number]->peer) return 0;
    return netclients[number]->peer->address.host;
}

bool remoteclientsonline() { return remoteclients != 0; }
bool localclientonline() { return localclients != 0; }
int clientrecordcount() { return netclients.length(); }

// per-source limit of status replies: a small table of recent senders
namespace
{
struct statussource
{
    unsigned host;
    int windowstart;
    int count;
};
statussource statussources[256];
int statussourcecount = 0;

// Counts queries per address in windows of one second. A window begun at 2000 still counts at
// 2999; at 3000 a new one begins and the count restarts at 1.
bool statusallowed(unsigned host, int now)
{
    int oldest = 0;
    for(int i = 0; i < statussourcecount; i++)
    {
        statussource &s = statussources[i];
        if(s.host == host)
        {
            if(millisbetween(s.windowstart, now) >= 1000)
            {
                s.windowstart = now;
                s.count = 0;
            }
            return ++s.count <= statusrepliespersecond;
        }
        if(s.windowstart < statussources[oldest].windowstart) oldest = i;
    }
    int slot = statussourcecount < 256 ? statussourcecount++ : oldest;
    statussources[slot] = statussource{ host, now, 1 };
    return true;
}
} // namespace

void resetstatuslimits() { statussourcecount = 0; }

bool chargestatusreply() { return statusallowed(statussender.host, steadymillis()); }

static void answerstatusqueries()
{
    static unsigned char buf[5000];
    for(;;)
    {
        enet_uint32 events = ENET_SOCKET_WAIT_RECEIVE;
        if(enet_socket_wait(statussock, &events, 0) < 0 || !events) return;
        ENetBuffer data;
        data.data = buf;
        data.dataLength = sizeof(buf);
        int len = enet_socket_receive(statussock, &statussender, &data, 1);
        if(len <= 0) return;
        serverbytesreceived += len;
        if(!statusallowed(statussender.host, steadymillis())) continue;
        bytecursor request(buf, len);
        // Both cursors share one buffer: the request reads the first len bytes and the reply
        // writes on from there. The sent reply therefore begins with the query itself, which is
        // how the browser gets its send time back.
        bytecursor reply(buf, sizeof(buf));
        reply.position = len;
        if(activegameserver) activegameserver->answerstatusquery(request, reply);
    }
}

// the counts follow the records' kinds; walking every record in every frame cost a busy server about
// a twentieth of its work, so the walk waits for a change of kind
static void recountclients()
{
    if(!kindschanged) return;
    kindschanged = false;
    localclients = remoteclients = 0;
    for(netclient *c : netclients)
    {
        if(c->kind == clientlocal) localclients++;
        else if(c->kind == clientremote) remoteclients++;
    }
}

// peer->data ties an ENet peer to its record: set on connect, cleared when the connection ends.
// Null means the peer was already dropped here, so its remaining events are ignored.
static void handleserverevent(ENetEvent &event)
{
    switch(event.type)
    {
        case ENET_EVENT_TYPE_CONNECT:
        {
            netclient &c = newclient();
            c.kind = clientremote;
            kindschanged = true;
            c.peer = event.peer;
            c.peer->data = &c;
            char ip[64];
            if(enet_address_get_host_ip(&event.peer->address, ip, sizeof(ip)) < 0) c.hostname.copy("unknown");
            else c.hostname.copy(ip);
            printf("client connected (%s)\n", c.hostname.text);
            fflush(stdout);
            // The game is asked only when there is room. remoteclients does not yet include the
            // newcomer, so with a limit of 6 and 5 online it can become the sixth.
            dropreason reason = dropserverfull;
            if(remoteclients < serverclientlimit)
                reason = activegameserver ? activegameserver->admitclient(c.number, event.peer->address.host) : dropnormal;
            if(reason == dropnormal && remoteclients < serverclientlimit)
            {
                // Raised now rather than at the recount, so the next connect event in this frame
                // sees the place taken.
                remoteclients++;
                sendwelcome(c.number);
            }
            else disconnectremote(c.number, reason, false);
            break;
        }
        case ENET_EVENT_TYPE_RECEIVE:
        {
            serverbytesreceived += (int)event.packet->dataLength;
            netclient *c = (netclient *)event.peer->data;
            if(c)
            {
                bytecursor p(event.packet->data, (int)event.packet->dataLength);
                if(activegameserver)
                    activegameserver->readclientpacket(c->number, event.channelID,
                                                       (event.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0, p);
                if(p.overread()) dropclient(c->number, dropendofpacket);
            }
            destroyunlessheld(event.packet);
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT:
        {
            netclient *c = (netclient *)event.peer->data;
            if(!c) break;
            printf("disconnected client (%s)\n", c->hostname.text);
            fflush(stdout);
            if(activegameserver) activegameserver->clientleaving(c->number);
            remoteclients--;
            event.peer->data = nullptr;
            c->peer = nullptr;
            c->kind = clientfree;
            kindschanged = true;
            releasegamedata(*c);
            break;
        }
        default: break;
    }
}

// Without a host this only ticks the game, on clocks set elsewhere. With one, both clocks are set
// from ENet's time first, so the interval checks below use the tick's moment.
void serverframe(int timeout)
{
    recountclients();
    if(!serverhost)
    {
        if(activegameserver) activegameserver->tickserver(gametime, realmillis);
        return;
    }
    int t = (int)enet_time_get();
    realmillis = gametime = t;
    if(activegameserver) activegameserver->tickserver(t, t);
    if(statussock != ENET_SOCKET_NULL) answerstatusqueries();
    if(!masterpath.empty() && masterreplypending()) readmasterreply();
    if(millisbetween(lastregistration, realmillis) > 3600000 && !masterpath.empty())
    {
        lastregistration = realmillis;
        registerwithmaster();
    }
    // Byte totals cover about a minute, hence the division by 60 s and 1024: 614400 bytes print as
    // 10.0. They restart even when nothing was printed.
    if(millisbetween(laststatusline, realmillis) > 60000)
    {
        laststatusline = realmillis;
        if(remoteclients || serverbytessent || serverbytesreceived)
        {
            printf("status: %d remote clients, %.1f send, %.1f rec (K/sec)\n", remoteclients, serverbytessent / 60.0f / 1024,
                   serverbytesreceived / 60.0f / 1024);
            fflush(stdout);
        }
        serverbytessent = serverbytesreceived = 0;
    }
    // First the events ENet already holds are handled without waiting, then one service call waits
    // up to timeout ms for more. serverhost is tested each time because a handler runs game code
    // and shutdownserver sets it to null.
    ENetEvent event;
    while(serverhost && enet_host_check_events(serverhost, &event) > 0) handleserverevent(event);
    if(serverhost && enet_host_service(serverhost, &event, timeout) > 0) handleserverevent(event);
    if(activegameserver && activegameserver->flushperiodic() && serverhost) enet_host_flush(serverhost);
}

// Can be called twice, as happens when the dedicated server stops and the atexit handler runs
// after it: both handles are nulled once closed.
void shutdownserver()
{
    // the clients hear why the server went away instead of waiting for their connection to time out
    if(serverhost)
    {
        bool told = false;
        for(netclient *c : netclients)
            if(c->kind == clientremote && c->peer)
            {
                enet_peer_disconnect(c->peer, dropshutdown);
                told = true;
            }
        // enet_peer_disconnect only queues the notice; without the flush, destroying the host
        // would discard it unsent.
        if(told) enet_host_flush(serverhost);
        enet_host_destroy(serverhost);
    }
    serverhost = nullptr;
    if(statussock != ENET_SOCKET_NULL) enet_socket_destroy(statussock);
    statussock = ENET_SOCKET_NULL;
}

static void atexitserver()
{
    shutdownserver();
    enet_deinitialize();
}

// The module comes first because the fallback master and both ports are asked of it. A server that
// is not dedicated opens no sockets here, so serverhost stays null.
void initserver(bool dedicated)
{
    selectgamemodule(servermodulename);
    setmasterlocation(servermasterlocation.empty() && activegameserver ? activegameserver->fallbackmaster()
                                                                       : servermasterlocation.text);
    if(!dedicated)
    {
        if(activegameserver) activegameserver->startserverstate();
        return;
    }
    ENetAddress address = { ENET_HOST_ANY, (enet_uint16)activegameserver->gameport() };
    if(!serverbindname.empty())
    {
        if(enet_address_set_host(&address, serverbindname) < 0)
        {
            printf("WARNING: server ip not resolved");
            fflush(stdout);
            address.host = ENET_HOST_ANY;
        }
        else masterbind.host = address.host;
    }
    // One peer more than the limit, so a client that finds the server full can still connect and
    // be told so. The zeros leave channels at ENet's maximum and incoming bandwidth unlimited.
    serverhost = enet_host_create(&address, serverclientlimit + 1, 0, 0, serveruploadlimit);
    if(!serverhost) fatalerror("could not create server host");
    for(int i = 0; i < serverclientlimit; i++) serverhost->peers[i].data = nullptr;
    address.port = (enet_uint16)activegameserver->statusport();
    statussock = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if(statussock != ENET_SOCKET_NULL && enet_socket_bind(statussock, &address) < 0)
    {
        enet_socket_destroy(statussock);
        statussock = ENET_SOCKET_NULL;
    }
    if(statussock == ENET_SOCKET_NULL) fatalerror("could not create server info socket");
    enet_socket_set_option(statussock, ENET_SOCKOPT_NONBLOCK, 1);
    activegameserver->startserverstate();
    raiseserverpriority();
    printf("dedicated server started, waiting for clients...\nCtrl-C to exit\n");
    fflush(stdout);
    atexit(atexitserver);
    // ENet's clock restarts at 0 and the two timers with it. The first registration is made here,
    // as serverframe would wait an hour.
    enet_time_set(0);
    lastregistration = laststatusline = 0;
    if(!masterpath.empty()) registerwithmaster();
}

// The handler only sets a flag, of the type the language allows there; the loop in
// rundedicatedserver sees it and does the actual shutdown.
static volatile sig_atomic_t serverinterrupted = 0;
static void onserversignal(int) { serverinterrupted = 1; }

int rundedicatedserver()
{
    // before the start-up line announces the server: a signal sent as soon as it is seen must stop it
    signal(SIGINT, onserversignal);
    signal(SIGTERM, onserversignal);
    initserver(true);
    serverframe(5);
    reportunwiredifasked(true, servermodulename);
    while(!serverinterrupted) serverframe(5);
    shutdownserver();
    printf("server stopped\n");
    fflush(stdout);
    return 0;
}
