// Random packets from remote clients into the fps server's packet handler.
// First byte: sender (low 2 bits), channel (next 2 bits), reliable (bit 4), a new match (bit 5), whose
// mode the next byte picks; the rest is the packet. The server's clock runs on by 250 ms per input, so
// the rules' timers (rounds, flag returns, base conversion) run too.
#include <cstdint>
#include <cstring>
#include <vector>
#include "fps/matchflow.h"
#include "fps/server.h"

namespace
{
enum
{
    fuzzclients = 4
};
fpsserver *server = nullptr;
void *records[fuzzclients];
bool remote[fuzzclients];

void fuzzsend(int, int, bool, const unsigned char *, int, int) {}
void fuzzdrop(int cn, int)
{
    if(cn < 0 || cn >= fuzzclients || !records[cn] || !remote[cn]) return;
    server->clientleaving(cn);
    server->freeclientdata(records[cn]);
    records[cn] = nullptr;
}
unsigned int fuzzaddress(int cn) { return cn >= 0 && cn < fuzzclients && remote[cn] ? 0x0100007fu + (unsigned)cn : 0; }
int fuzzcount() { return fuzzclients; }
void *fuzzdata(int cn) { return cn >= 0 && cn < fuzzclients ? records[cn] : nullptr; }
bool fuzzremote() { return true; }
int fuzzclock()
{
    static int t = 0;
    return t += 17;
}
// single player, plain, arena, capture, assassin and capture the flag
const int fuzzmodes[] = { -1, 5, 11, 12, 15, 17 };

void connect(int cn)
{
    records[cn] = server->makeclientdata();
    if(!remote[cn])
    {
        server->localjoining(cn);
        return;
    }
    if(server->admitclient(cn, fuzzaddress(cn)))
    {
        fuzzdrop(cn, 0);
        return;
    }
    static unsigned char buf[5000];
    bytecursor c(buf, sizeof(buf));
    server->composewelcome(c, cn, nullptr);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(!server)
    {
        server = new fpsserver;
        fpsserverlink = { fuzzsend, fuzzdrop, fuzzaddress, fuzzcount, fuzzdata, fuzzremote, fuzzclock, nullptr };
        server->adminpass.copy("pw");
        server->startserverstate();
        for(int i = 0; i < fuzzclients; i++) remote[i] = i != 3;
    }
    if(size < 1) return 0;
    for(int i = 0; i < fuzzclients; i++)
        if(!records[i]) connect(i);
    int sender = data[0] & 3, channel = (data[0] >> 2) & 3;
    bool reliable = data[0] & 0x10;
    size_t skip = 1;
    if((data[0] & 0x20) && size > 1)
    {
        startmatchonmap(*server, "arena", fuzzmodes[data[1] % (sizeof(fuzzmodes) / sizeof(fuzzmodes[0]))]);
        skip = 2;
    }
    std::vector<unsigned char> packet(data + skip, data + size);
    bytecursor c(packet.data(), (int)packet.size());
    if(records[sender]) server->readclientpacket(sender, channel, reliable, c);
    if(c.overread()) fuzzdrop(sender, dropendofpacket);
    static int now = 0;
    now += 250;
    server->tickserver(now, now);
    server->flushperiodic();
    return 0;
}
