// Pieces of the network benchmarks' server children: the process's CPU time and the bare ENet echo
// that serves as their reference.
#pragma once
#include <sys/resource.h>
#include <enet/enet.h>

// user and system CPU seconds of this process so far
inline double cpuseconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// services the host once, waiting up to ms, and sends every packet that arrived back to its sender
// on its channel with its flags; the number echoed
inline int echoarrivals(ENetHost *host, int ms)
{
    int echoed = 0;
    ENetEvent event;
    int got = enet_host_service(host, &event, ms);
    while(got > 0)
    {
        if(event.type == ENET_EVENT_TYPE_RECEIVE)
        {
            echoed++;
            ENetPacket *echo = enet_packet_create(event.packet->data, event.packet->dataLength, event.packet->flags);
            enet_peer_send(event.peer, event.channelID, echo);
            enet_packet_destroy(event.packet);
        }
        got = enet_host_check_events(host, &event);
    }
    return echoed;
}
