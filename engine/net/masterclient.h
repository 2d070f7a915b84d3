// The master-server client: hand-made HTTP/1.0 GET requests over a plain TCP socket. Dedicated
// servers register once at start and every hour; clients fetch the public list. The list is outside
// input: only its addserver lines are taken, and nothing of it is ever run as a script.
#pragma once
#include <enet/enet.h>
#include "common/fixedstring.h"

extern fixedstring masterhost;    // text before the first '/' of the master location
extern fixedstring masterpath;    // the rest, from the '/'; empty disables registration
extern ENetAddress masteraddress; // host 0 until first resolved; port 80
extern ENetAddress masterbind;    // local address of registration connections (host 0: none)

// splits a location such as "host/path/" into masterhost and masterpath; without '/' the host is
// empty and the whole text is the path
void setmasterlocation(const char *location);
// the request text "GET %s HTTP/1.0\nHost: %s\nReferer: %s\nUser-Agent: %s\n\n" in a new[] buffer
// that fits it whole (the caller deletes it)
char *formatmasterrequest(const char *path, const char *host, const char *referer, const char *agent);
// resolves (once), connects and sends a request; the connected socket or ENET_SOCKET_NULL
ENetSocket masterrequest(ENetAddress &address, const char *host, const char *path, const char *referer, const char *agent,
                         const ENetAddress *local);
// registers this server (path + "register.do?action=add"); replaces a registration still open
void registerwithmaster();
// reads what the registration connection has received; prints the reply when it ends
void readmasterreply();
// whether a registration connection is open
bool masterreplypending();
// fetches the list (path + "retrieve.do?item=list") into buf; returns the body (from the blank line
// on) or the empty text on failure, Escape or after 20000 ms
const char *retrieveservers(char *buf, int size);
// the start of the body: the first "\n\r\n", else the first "\n\n", else the whole text
const char *masterreplybody(const char *reply);
// adds the server of every valid "addserver <name> [port]" line; other lines are counted in
// *ignored and otherwise left alone. Returns the number of lines taken.
int applymasterlist(const char *text, int *ignored);
// the updatefrommaster command
void updatefrommaster();
// waiting limit of the list request, settable by tests
extern int masterwaitlimit; // 20000 ms
