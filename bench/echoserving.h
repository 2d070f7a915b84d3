// Pieces of the network benchmarks' server children: the process's CPU time and the bare ENet echo
// that serves as their reference.
#pragma once
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <enet/enet.h>

// user and system CPU seconds of this process so far
inline double cpuseconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// the user part alone: the rest is the kernel's
inline double usercpuseconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6;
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

// forks the server child, its standard output sent nowhere so that its log lines stay out of the
// figures; the child runs serve(write end) and must not return. The child's pid (-1 on failure),
// the read end of its result pipe in readfd
template <class F> pid_t startserverchild(F serve, int &readfd)
{
    int fds[2];
    if(pipe(fds) < 0) return -1;
    fflush(stdout);
    pid_t pid = fork();
    if(pid == 0)
    {
        close(fds[0]);
        if(!freopen("/dev/null", "w", stdout)) _exit(1);
        serve(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    if(pid < 0)
    {
        close(fds[0]);
        return -1;
    }
    readfd = fds[0];
    return pid;
}

// stops the child with SIGTERM and reads the result line it writes on the way out; false when none came
inline bool stopserverchild(pid_t pid, int readfd, char *line, int size)
{
    kill(pid, SIGTERM);
    line[0] = '\0';
    FILE *f = fdopen(readfd, "r");
    bool ok = f && fgets(line, size, f);
    if(f) fclose(f);
    waitpid(pid, nullptr, 0);
    return ok;
}
