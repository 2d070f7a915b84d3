// Server names and addresses: the checks every name from outside (the master's list, the
// remembered-servers file, the console) passes before it enters the server list.
#pragma once

// longest server name kept (fits a fixedstring with room to spare)
enum
{
    maxservername = 255
};

// true when the text is a plausible host name or dotted address: 1..maxservername characters,
// letters, digits, '.', '-' and '_' only, not starting with '-' or '.'
bool validservername(const char *name);
// true for addresses of the local network: 10/8, 172.16/12, 192.168/16, link-local 169.254/16
// and this machine (127/8); host is an IPv4 address in network byte order as ENet keeps it
bool islocalnetaddress(unsigned host);
// writes the dotted form of host (network byte order) into buf of size cells; false when it does not fit
bool formataddress(unsigned host, char *buf, int size);
// milliseconds of a monotonic clock, safe to read from any thread
int steadymillis();
// milliseconds from then to now on a clock that wraps (a server runs longer than 24 days)
inline int millisbetween(int then, int now) { return (int)((unsigned)now - (unsigned)then); }
