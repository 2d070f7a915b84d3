// Server packet throughput: N protocol clients (ENet hosts in this process) send motion-sized
// packets as fast as they can to a dedicated server for a few seconds. Ours is the engine's server
// host and frame with a small module that echoes each packet to its sender; the reference is a bare
// ENet host doing the same echo, measured the same way in the same run.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <enet/enet.h>
#include "common/packet.h"
#include "tests/support/stubgame.h"
#include "engine/net/netnames.h"
#include "engine/net/serverhost.h"
#include "bench/echoserving.h"

static int benchport = 0;
static long handled = 0;

// the least game module: admits everyone, echoes every packet to its sender on its channel
struct benchserver : stubserver
{
    void *makeclientdata() override { return nullptr; }
    void freeclientdata(void *) override {}
    const char *masteragentname() override { return "bench"; }
    void readclientpacket(int sender, int channel, bool, bytecursor &p) override
    {
        handled++;
        sendformatted(sender, channel, "m", p.maximum, p.data);
        p.position = p.maximum;
    }
    bool flushperiodic() override { return true; }
    int composewelcome(bytecursor &p, int, _ENetPacket *) override
    {
        writepackedint(p, 1);
        return 1;
    }
    int statusport() override { return benchport + 1; }
    int gameport() override { return benchport; }
};
struct benchgame : igame
{
    igameclient *createclientside() override { return nullptr; }
    igameserver *createserverside() override { return new benchserver; }
};
static benchgame factory;
static bool registered = (registergamemodule("bench", &factory), true);

static volatile sig_atomic_t stopping = 0;
static void onstop(int) { stopping = 1; }

// child: runs a server until SIGTERM, then writes "handled cpu" to fd
static void runchild(bool ours, int port, int clients, int fd)
{
    signal(SIGTERM, onstop);
    enet_initialize();
    benchport = port;
    double cpu0 = 0;
    if(ours)
    {
        servermodulename.copy("bench");
        serverclientlimit = clients;
        serverbindname.copy("127.0.0.1");
        raiseserverpriority = [] {};
        initserver(true);
        cpu0 = cpuseconds();
        while(!stopping) serverframe(5);
    }
    else
    {
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = (enet_uint16)port;
        ENetHost *host = enet_host_create(&address, clients + 1, 0, 0, 0);
        if(!host) _exit(1);
        cpu0 = cpuseconds();
        while(!stopping)
        {
            handled += echoarrivals(host, 5);
            enet_host_flush(host);
        }
    }
    double cpu = cpuseconds() - cpu0;
    dprintf(fd, "%ld %f\n", handled, cpu);
    _exit(0);
}

struct result
{
    double packetspersecond, cpupercent;
};

// paced: each client sends one packet every 33 ms, as a player's updates come; else as fast as it can
static bool runload(bool ours, int clients, int seconds, bool paced, result &out)
{
    int port = 40000 + (getpid() % 500) * 20 + (ours ? 0 : 10);
    int resultfd = -1;
    pid_t pid = startserverchild([&](int fd) { runchild(ours, port, clients, fd); }, resultfd);
    if(pid < 0) return false;
    usleep(300000);
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = (enet_uint16)port;
    ENetHost **hosts = new ENetHost *[clients];
    ENetPeer **peers = new ENetPeer *[clients];
    int connected = 0;
    for(int i = 0; i < clients; i++)
    {
        hosts[i] = enet_host_create(nullptr, 1, 3, 0, 0);
        peers[i] = enet_host_connect(hosts[i], &address, 3, 0);
    }
    int start = steadymillis();
    while(connected < clients && steadymillis() - start < 5000)
    {
        for(int i = 0; i < clients; i++)
        {
            ENetEvent event;
            while(enet_host_service(hosts[i], &event, 0) > 0)
            {
                if(event.type == ENET_EVENT_TYPE_CONNECT) connected++;
                else if(event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            }
        }
        usleep(1000);
    }
    // motion-sized: about what one player's position update takes
    unsigned char motion[28];
    for(int i = 0; i < (int)sizeof(motion); i++) motion[i] = (unsigned char)(i * 37);
    start = steadymillis();
    int lastsend = start - 33;
    while(steadymillis() - start < seconds * 1000)
    {
        bool send = !paced || steadymillis() - lastsend >= 33;
        if(send) lastsend = steadymillis();
        if(paced) usleep(1000);
        for(int i = 0; i < clients; i++)
        {
            if(send)
                for(int k = 0; k < (paced ? 1 : 4); k++)
                    enet_peer_send(peers[i], 0, enet_packet_create(motion, sizeof(motion), 0));
            ENetEvent event;
            while(enet_host_service(hosts[i], &event, 0) > 0)
                if(event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        }
    }
    char line[128];
    bool ok = stopserverchild(pid, resultfd, line, sizeof(line));
    for(int i = 0; i < clients; i++) enet_host_destroy(hosts[i]);
    delete[] hosts;
    delete[] peers;
    long count = 0;
    double cpu = 0;
    if(!ok || sscanf(line, "%ld %lf", &count, &cpu) != 2) return false;
    out.packetspersecond = count / double(seconds);
    out.cpupercent = cpu / seconds * 100 / clients;
    if(connected < clients) fprintf(stderr, "only %d of %d clients connected\n", connected, clients);
    return true;
}

int main(int argc, char **argv)
{
    int seconds = argc > 1 ? atoi(argv[1]) : 3;
    if(seconds <= 0) seconds = 3;
    enet_initialize();
    printf("%-52s %14s %14s %8s\n", "figure", "ours", "reference", "ratio");
    for(int clients : { 4, 16 })
    {
        result ours, ref;
        if(!runload(true, clients, seconds, false, ours) || !runload(false, clients, seconds, false, ref))
        {
            printf("server throughput with %d clients: measurement failed\n", clients);
            continue;
        }
        char what[96];
        snprintf(what, sizeof(what), "packets/s handled, %d clients flooding", clients);
        printf("%-52s %14.0f %14.0f %8.2f\n", what, ours.packetspersecond, ref.packetspersecond,
               ref.packetspersecond > 0 ? ours.packetspersecond / ref.packetspersecond : 0);
        snprintf(what, sizeof(what), "server CPU per client (%% of a core), %d flooding", clients);
        printf("%-52s %14.2f %14.2f %8.2f\n", what, ours.cpupercent, ref.cpupercent,
               ref.cpupercent > 0 ? ours.cpupercent / ref.cpupercent : 0);
    }
    // at the game's own pace the figure that matters is what each player costs the server
    {
        int clients = 64;
        result ours, ref;
        if(runload(true, clients, seconds, true, ours) && runload(false, clients, seconds, true, ref))
        {
            printf("%-52s %14.0f %14.0f %8.2f\n", "packets/s handled, 64 clients at 30 updates/s", ours.packetspersecond,
                   ref.packetspersecond, ref.packetspersecond > 0 ? ours.packetspersecond / ref.packetspersecond : 0);
            printf("%-52s %14.3f %14.3f %8.2f\n", "server CPU per client (% of a core), 64 at 30/s", ours.cpupercent,
                   ref.cpupercent, ref.cpupercent > 0 ? ours.cpupercent / ref.cpupercent : 0);
        }
        else printf("paced load with %d clients: measurement failed\n", clients);
    }
    return 0;
}
