// Random status queries to the fps server with joined clients in several modes. First byte: the mode
// (low 5 bits, from -5); the rest is the request. Every reply datagram begins with the request as it
// came, fits the reply buffer, and no reply carries more datagrams than one per client and the list.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "fps/server.h"

namespace
{
enum
{
    fuzzclients = 3
};
fpsserver *server = nullptr;
void *records[fuzzclients];
const uint8_t *request = nullptr;
int requestlength = 0, datagrams = 0;

void fuzzsend(int, int, bool, const unsigned char *, int, int) {}
void fuzzdrop(int, int) {}
unsigned int fuzzaddress(int cn) { return 0x0100007fu + (unsigned)cn; }
int fuzzcount() { return fuzzclients; }
void *fuzzdata(int cn) { return cn >= 0 && cn < fuzzclients ? records[cn] : nullptr; }
bool fuzzremote() { return true; }
int fuzzclock() { return 0; }
void replied(bytecursor &r)
{
    if(r.position < requestlength || r.position > r.maximum || memcmp(r.data, request, requestlength)) abort();
    datagrams++;
}
bool more() { return true; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(!server)
    {
        server = new fpsserver;
        fpsserverlink = { fuzzsend, fuzzdrop, fuzzaddress, fuzzcount, fuzzdata, fuzzremote, fuzzclock, nullptr };
        fpsstatussend = replied;
        fpsstatusmore = more;
        server->startserverstate();
        const char *names[] = { "alpha", "beta", "gamma" }, *teams[] = { "good", "evil", "good" };
        for(int i = 0; i < fuzzclients; i++)
        {
            records[i] = server->makeclientdata();
            server->admitclient(i, fuzzaddress(i));
            playerrecord *ci = (playerrecord *)records[i];
            ci->name.copy(names[i]);
            ci->team.copy(teams[i]);
            ci->frags = i * 3 - 2;
            ci->shotdamage = i;
        }
    }
    if(size < 1 || size > 4000) return 0;
    server->gamemode = (data[0] & 31) - 5;
    static unsigned char buf[5000];
    request = data + 1;
    requestlength = (int)size - 1;
    memcpy(buf, request, requestlength);
    bytecursor q(buf, requestlength);
    bytecursor r(buf, sizeof(buf));
    r.position = requestlength;
    datagrams = 0;
    server->answerstatusquery(q, r);
    if(datagrams < 1 || datagrams > fuzzclients + 1) abort();
    return 0;
}
