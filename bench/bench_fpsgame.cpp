// The fps server under a match load: N protocol clients (ENet hosts in this process) move 30 times a
// second and fire a pistol shot at another player twice a second, on a dedicated fps server running a
// match, for a few seconds (10 by default). Figures: the server's CPU per client and second, how late
// its 33 ms world-state relay pass begins, and how late the pass's last datagram has left (the pass
// itself sends one or two datagrams per client). The reference is the bare ENet echo limit: an ENet host
// that echoes every packet to its sender and keeps its own 33 ms tick, under the same clients in the
// same run, measured at the same two points of its tick; on each tick it sends as many datagrams of
// the same sizes as one relay pass of ours did, in one burst, so that the sent-out rows compare the
// relay with the bare sends of its datagrams.
// The datagrams and bytes each sent per second show where the server's CPU goes (the kernel's cost per
// datagram dominates).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <enet/enet.h>
#include "common/packet.h"
#include "engine/core/gamemodule.h"
#include "engine/net/netnames.h"
#include "engine/net/serverhost.h"
#include "bench/echoserving.h"
#include "fps/matchflow.h"
#include "fps/server.h"

static volatile sig_atomic_t stopping = 0, measuring = 0;
static void onstop(int) { stopping = 1; }
static void onmeasure(int) { measuring = 1; }

struct lateness
{
    double sum = 0;
    int passes = 0, worst = 0;
    void note(int late)
    {
        if(late < 0) late = 0;
        sum += late;
        passes++;
        if(late > worst) worst = late;
    }
};

// what one relay pass of ours sent: the reference sends as many datagrams of the same sizes in one burst
struct burst
{
    int datagrams = 0, bytes = 0;
};

// the reference's pass: to every connected peer its share of the burst as unreliable packets of one
// datagram each, flushed at once
static void sendburst(ENetHost *host, const burst &b)
{
    int peers = 0;
    for(size_t i = 0; i < host->peerCount; i++) peers += host->peers[i].state == ENET_PEER_STATE_CONNECTED;
    if(!peers || b.datagrams <= 0) return;
    // ENet's own header and the command header of an unreliable packet on each datagram
    const int overhead = (int)(sizeof(ENetProtocolHeader) + sizeof(enet_uint16) + sizeof(ENetProtocolSendUnreliable));
    int perpeer = (b.datagrams + peers - 1) / peers, size = b.bytes / b.datagrams - overhead;
    if(size < 1) size = 1;
    static std::vector<enet_uint8> payload;
    payload.assign(size, 0x5a);
    int left = b.datagrams;
    for(size_t i = 0; i < host->peerCount && left > 0; i++)
    {
        ENetPeer *peer = &host->peers[i];
        if(peer->state != ENET_PEER_STATE_CONNECTED) continue;
        for(int k = 0; k < perpeer && left > 0; k++, left--)
        {
            enet_peer_send(peer, 1, enet_packet_create(payload.data(), payload.size(), ENET_PACKET_FLAG_UNSEQUENCED));
            // one datagram each: ENet would bundle packets to one peer into a datagram
            if(k + 1 < perpeer) enet_host_flush(host);
        }
    }
    enet_host_flush(host);
}

// child: a server until SIGTERM; CPU and lateness count from SIGUSR1; writes
// "cpu mean worst passes datagrams bytes sentmean sentworst usercpu passdatagrams passbytes" to fd
static void runchild(bool ours, int port, int clients, int fd, burst pass)
{
    signal(SIGTERM, onstop);
    signal(SIGUSR1, onmeasure);
    enet_initialize();
    double cpu0 = 0, user0 = 0;
    bool started = false;
    lateness late, sent;
    ENetHost *counted = nullptr;
    double passdatagrams = 0, passbytes = 0;
    enet_uint32 sent0 = 0, bytes0 = 0;
    auto startcounting = [&](ENetHost *h)
    {
        started = true;
        cpu0 = cpuseconds();
        user0 = usercpuseconds();
        counted = h;
        sent0 = h->totalSentPackets;
        bytes0 = h->totalSentData;
    };
    if(ours)
    {
        servermodulename.copy("fps");
        serverclientlimit = clients;
        serverbindname.copy("127.0.0.1");
        fpsgameport = port;
        raiseserverpriority = [] {};
        initserver(true);
        fpsserver *s = (fpsserver *)activegameserver;
        startmatchonmap(*s, "bench", 0);
        while(!stopping)
        {
            if(measuring && !started) startcounting(serverhost);
            int before = s->lastrelaytime;
            enet_uint32 datagrams0 = serverhost->totalSentPackets, bytes0 = serverhost->totalSentData;
            serverframe(5);
            // the pass was due 33 ms after the last one; serverframe has flushed what it sent
            if(started && before && s->lastrelaytime != before)
            {
                late.note(s->lastrelaystart - (before + 33));
                sent.note((int)enet_time_get() - (before + 33));
                passdatagrams += serverhost->totalSentPackets - datagrams0;
                passbytes += serverhost->totalSentData - bytes0;
            }
        }
    }
    else
    {
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = (enet_uint16)port;
        ENetHost *host = enet_host_create(&address, clients + 1, 3, 0, 0);
        if(!host) _exit(1);
        unsigned last = enet_time_get();
        while(!stopping)
        {
            if(measuring && !started) startcounting(host);
            echoarrivals(host, 5);
            unsigned now = enet_time_get(), elapsed = now - last, due = last + 33;
            bool tick = elapsed > 32;
            if(tick)
            {
                if(started) late.note((int)(elapsed - 33));
                last += elapsed - elapsed % 33;
                // the echoes go first, so the counters below see the burst alone
                enet_host_flush(host);
                enet_uint32 datagrams0 = host->totalSentPackets, bytes0 = host->totalSentData;
                sendburst(host, pass);
                if(started)
                {
                    passdatagrams += host->totalSentPackets - datagrams0;
                    passbytes += host->totalSentData - bytes0;
                }
            }
            enet_host_flush(host);
            if(tick && started) sent.note((int)(enet_time_get() - due));
        }
    }
    double cpu = cpuseconds() - cpu0, user = usercpuseconds() - user0;
    unsigned datagrams = counted ? counted->totalSentPackets - sent0 : 0, bytes = counted ? counted->totalSentData - bytes0 : 0;
    int passes = sent.passes ? sent.passes : 1;
    dprintf(fd, "%f %f %d %d %u %u %f %d %f %d %d\n", cpu, late.passes ? late.sum / late.passes : 0.0, late.worst, late.passes,
            datagrams, bytes, sent.passes ? sent.sum / sent.passes : 0.0, sent.worst, user, (int)(passdatagrams / passes),
            (int)(passbytes / passes));
    _exit(0);
}

struct result
{
    double cpumspersecond, latemean;
    int lateworst, passes;
    unsigned datagrams, bytes;
    double sentmean;
    int sentworst;
    double usermspersecond;
    burst pass;
};

struct benchclient
{
    ENetHost *host = nullptr;
    ENetPeer *peer = nullptr;
    bool connected = false;
    int cn = -1, lifesequence = 0;
    int nextmove = 0, nextshot = 0, hits = 0;
};

static void sendmsgs(benchclient &c, int channel, bool reliable, std::initializer_list<netmessage> msgs)
{
    unsigned char buf[512];
    bytecursor p(buf, sizeof(buf));
    for(const netmessage &m : msgs) writemessage(p, m, dirup);
    enet_peer_send(c.peer, (enet_uint8)channel, enet_packet_create(buf, p.position, reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
}

// what a player must answer: its number, its spawns, its deaths
static void readpacket(benchclient &c, const ENetPacket *packet)
{
    bytecursor p(packet->data, (int)packet->dataLength);
    netmessage m;
    while(!p.atend() && readmessage(p, m, dirdown))
    {
        switch(m.type)
        {
            case msgserverhello:
                c.cn = m.ints[0];
                sendmsgs(c, channelmessages, true, { makemsg(msgclienthello, {}, { "bench", "" }) });
                break;
            case msgspawnloadout:
                c.lifesequence = m.ints[0];
                sendmsgs(c, channelmessages, true, { makemsg(msgspawnconfirm, { c.lifesequence, gunpistol }) });
                break;
            case msgdamagereport:
                if(m.ints[1] == c.cn) c.hits++;
                break;
            case msgkillnotice:
                if(m.ints[0] == c.cn) sendmsgs(c, channelmessages, true, { makemsg(msgrespawnrequest) });
                break;
        }
    }
}

static void service(benchclient &c, bool ours)
{
    ENetEvent event;
    while(enet_host_service(c.host, &event, 0) > 0)
    {
        if(event.type == ENET_EVENT_TYPE_CONNECT) c.connected = true;
        else if(event.type == ENET_EVENT_TYPE_RECEIVE)
        {
            if(ours && event.channelID == channelmessages) readpacket(c, event.packet);
            enet_packet_destroy(event.packet);
        }
    }
}

static bool runload(bool ours, int clients, int seconds, result &out, burst pass = burst())
{
    int port = 41000 + (getpid() % 400) * 40 + (ours ? 0 : 20) + (clients > 64 ? 10 : 0);
    int resultfd = -1;
    pid_t pid = startserverchild([&](int fd) { runchild(ours, port, clients, fd, pass); }, resultfd);
    if(pid < 0) return false;
    usleep(300000);
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = (enet_uint16)port;
    std::vector<benchclient> cs(clients);
    for(benchclient &c : cs)
    {
        c.host = enet_host_create(nullptr, 1, netchannelcount, 0, 0);
        c.peer = c.host ? enet_host_connect(c.host, &address, netchannelcount, 0) : nullptr;
    }
    int start = steadymillis(), connected = 0;
    while(connected < clients && steadymillis() - start < 10000)
    {
        connected = 0;
        for(benchclient &c : cs)
            if(c.host)
            {
                service(c, ours);
                connected += c.connected;
            }
        usleep(1000);
    }
    // settle: hellos and spawn confirmations
    for(int t = steadymillis(); steadymillis() - t < 500;)
    {
        for(benchclient &c : cs)
            if(c.host) service(c, ours);
        usleep(1000);
    }
    kill(pid, SIGUSR1);
    start = steadymillis();
    for(int i = 0; i < clients; i++)
    {
        cs[i].nextmove = start + i * 33 / clients;
        cs[i].nextshot = start + i * 500 / clients;
    }
    while(steadymillis() - start < seconds * 1000)
    {
        int now = steadymillis();
        for(int i = 0; i < clients; i++)
        {
            benchclient &c = cs[i];
            if(!c.host || !c.connected) continue;
            if(now >= c.nextmove)
            {
                c.nextmove += 33;
                netmessage m = makemsg(msgplayermotion);
                for(int k = 0; k < motionfieldcount; k++) m.i(0);
                m.ints[motioncn] = c.cn;
                m.ints[motionx] = 512 + 16 * i;
                m.ints[motiony] = 512 + (now & 1023);
                m.ints[motionz] = 256;
                m.ints[motionyaw] = (now / 10) % 360;
                sendmsgs(c, channelmotion, false, { m });
            }
            if(now >= c.nextshot)
            {
                c.nextshot += 500;
                const benchclient &t = cs[(i + 1) % clients];
                sendmsgs(c, channelmessages, true,
                         { makemsg(msgfireshot,
                                   { now - start, gunpistol, 0, 0, 0, 160, 0, 0, 1, t.cn, t.lifesequence, 1, 100, 0, 0 }) });
            }
            service(c, ours);
        }
        usleep(500);
    }
    char line[160];
    bool ok = stopserverchild(pid, resultfd, line, sizeof(line));
    int hits = 0;
    for(benchclient &c : cs) hits += c.hits;
    if(ours && !hits) fprintf(stderr, "no shot hit: the load did not reach the match rules\n");
    for(benchclient &c : cs)
        if(c.host) enet_host_destroy(c.host);
    double cpu = 0, user = 0;
    if(!ok ||
       sscanf(line, "%lf %lf %d %d %u %u %lf %d %lf %d %d", &cpu, &out.latemean, &out.lateworst, &out.passes, &out.datagrams,
              &out.bytes, &out.sentmean, &out.sentworst, &user, &out.pass.datagrams, &out.pass.bytes) != 11)
        return false;
    out.datagrams /= seconds;
    out.bytes /= seconds;
    out.cpumspersecond = cpu * 1000 / seconds / clients;
    out.usermspersecond = user * 1000 / seconds / clients;
    if(connected < clients) fprintf(stderr, "only %d of %d clients connected\n", connected, clients);
    return true;
}

int main(int argc, char **argv)
{
    int seconds = argc > 1 ? atoi(argv[1]) : 10;
    if(seconds <= 0) seconds = 10;
    enet_initialize();
    printf("%-56s %12s %12s %8s\n", "figure", "ours", "reference", "ratio");
    for(int clients : { 64, 128 })
    {
        result ours, ref;
        if(!runload(true, clients, seconds, ours) || !runload(false, clients, seconds, ref, ours.pass))
        {
            printf("match load with %d clients: measurement failed\n", clients);
            continue;
        }
        char what[96];
        snprintf(what, sizeof(what), "server CPU ms per client per second, %d clients", clients);
        printf("%-56s %12.3f %12.3f %8.2f\n", what, ours.cpumspersecond, ref.cpumspersecond,
               ref.cpumspersecond > 0 ? ours.cpumspersecond / ref.cpumspersecond : 0);
        // the same split into user and kernel time
        double oursys = ours.cpumspersecond - ours.usermspersecond, refsys = ref.cpumspersecond - ref.usermspersecond;
        snprintf(what, sizeof(what), "  of it user ms per client per second, %d clients", clients);
        printf("%-56s %12.3f %12.3f %8.2f\n", what, ours.usermspersecond, ref.usermspersecond,
               ref.usermspersecond > 0 ? ours.usermspersecond / ref.usermspersecond : 0);
        snprintf(what, sizeof(what), "  of it kernel ms per client per second, %d clients", clients);
        printf("%-56s %12.3f %12.3f %8.2f\n", what, oursys, refsys, refsys > 0 ? oursys / refsys : 0);
        snprintf(what, sizeof(what), "33 ms relay lateness, mean ms, %d clients", clients);
        printf("%-56s %12.2f %12.2f %8.2f\n", what, ours.latemean, ref.latemean,
               ref.latemean > 0 ? ours.latemean / ref.latemean : 0);
        snprintf(what, sizeof(what), "33 ms relay lateness, worst ms, %d clients", clients);
        printf("%-56s %12d %12d %8.2f\n", what, ours.lateworst, ref.lateworst,
               ref.lateworst > 0 ? (double)ours.lateworst / ref.lateworst : 0);
        snprintf(what, sizeof(what), "datagrams per relay pass (the burst), %d clients", clients);
        printf("%-56s %12d %12d %8.2f\n", what, ours.pass.datagrams, ref.pass.datagrams,
               ref.pass.datagrams ? (double)ours.pass.datagrams / ref.pass.datagrams : 0);
        snprintf(what, sizeof(what), "bytes per relay pass (the burst), %d clients", clients);
        printf("%-56s %12d %12d %8.2f\n", what, ours.pass.bytes, ref.pass.bytes,
               ref.pass.bytes ? (double)ours.pass.bytes / ref.pass.bytes : 0);
        snprintf(what, sizeof(what), "33 ms relay sent out, mean ms late, %d clients", clients);
        printf("%-56s %12.2f %12.2f %8.2f\n", what, ours.sentmean, ref.sentmean,
               ref.sentmean > 0 ? ours.sentmean / ref.sentmean : 0);
        snprintf(what, sizeof(what), "33 ms relay sent out, worst ms late, %d clients", clients);
        printf("%-56s %12d %12d %8.2f\n", what, ours.sentworst, ref.sentworst,
               ref.sentworst > 0 ? (double)ours.sentworst / ref.sentworst : 0);
        // what the server's CPU goes on: the kernel's cost per datagram and per byte
        snprintf(what, sizeof(what), "datagrams sent per second, %d clients", clients);
        printf("%-56s %12u %12u %8.2f\n", what, ours.datagrams, ref.datagrams,
               ref.datagrams ? (double)ours.datagrams / ref.datagrams : 0);
        snprintf(what, sizeof(what), "kilobytes sent per second, %d clients", clients);
        printf("%-56s %12u %12u %8.2f\n", what, ours.bytes / 1024, ref.bytes / 1024,
               ref.bytes ? (double)ours.bytes / ref.bytes : 0);
    }
    return 0;
}
