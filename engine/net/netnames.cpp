/*
 * Checks server names by their characters and length, classifies and formats IPv4 addresses byte
 * by byte, and supplies the clock the network waits are measured with.
 */
#include "engine/net/netnames.h"
#include <chrono>
#include <cstdio>
#include <cstring>

bool validservername(const char *name)
{
    if(!name || !name[0] || name[0] == '-' || name[0] == '.') return false;
    int n = 0;
    for(const char *p = name; *p; p++, n++)
    {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        // The 255th character arrives with n at 254 and passes; a 256th has n at 255 and is
        // refused.
        if(!ok || n >= maxservername) return false;
    }
    return true;
}

bool islocalnetaddress(unsigned host)
{
    const unsigned char *b = (const unsigned char *)&host; // network order: b[0] is the first octet
    if(b[0] == 10 || b[0] == 127) return true;
    // The mask matches second octets 16 to 31: 31 & 0xF0 is 16, but 32 & 0xF0 is 32.
    if(b[0] == 172 && (b[1] & 0xF0) == 16) return true;
    if(b[0] == 192 && b[1] == 168) return true;
    if(b[0] == 169 && b[1] == 254) return true;
    return false;
}

bool formataddress(unsigned host, char *buf, int size)
{
    const unsigned char *b = (const unsigned char *)&host;
    // The longest address has 15 characters, so 16 cells always suffice.
    int n = snprintf(buf, size, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return n > 0 && n < size;
}

int steadymillis()
{
    using namespace std::chrono;
    // Set by the first call, which makes times relative to it.
    static const steady_clock::time_point start = steady_clock::now();
    return (int)duration_cast<milliseconds>(steady_clock::now() - start).count();
}
