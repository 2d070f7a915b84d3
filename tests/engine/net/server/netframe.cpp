// A dedicated server whose ENet clock jumps: start, an idle minute, a minute with traffic, then an
// hour on, with markers between the stages. Arguments: game port, master port (on loopback).
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <enet/enet.h>
#include "engine/net/masterclient.h"
#include "engine/net/netnames.h"
#include "engine/net/serverhost.h"
#include "tests/engine/net/server/netechogame.h"

static void framesfor(int ms)
{
    int start = steadymillis();
    while(steadymillis() - start < ms) serverframe(1);
}

static void selfquery(int port)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    unsigned char q[1] = { 1 };
    sendto(fd, q, 1, 0, (sockaddr *)&a, sizeof(a));
    close(fd);
}

int main(int argc, char **argv)
{
    if(argc < 3) return 2;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    enet_initialize();
    int gameport = atoi(argv[1]);
    netecho.gameport = gameport;
    servermodulename.copy("netecho");
    serverbindname.copy("127.0.0.1");
    servermasterlocation.copy("127.0.0.1/reg/");
    // the master listens on a test port rather than 80
    masteraddress.host = htonl(INADDR_LOOPBACK);
    masteraddress.port = (enet_uint16)atoi(argv[2]);
    raiseserverpriority = [] {};
    initserver(true);
    framesfor(300);
    printf("-- idle minute\n");
    enet_time_set(60500);
    framesfor(50);
    printf("-- busy minute\n");
    selfquery(gameport + 1);
    framesfor(100);
    enet_time_set(121000);
    framesfor(50);
    printf("-- an hour on\n");
    enet_time_set(3600000 + 122000);
    framesfor(300);
    printf("-- end\n");
    return 0;
}
