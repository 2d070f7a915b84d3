// Random packets into a running fps match: shots, explosions, grabs, item lists, votes and
// self-kills from remote players that are alive, with the match clock moved on between packets.
// First byte: sender (low 2 bits), reliable (bit 2), clock step (high 5 bits x 250 ms); the rest is the packet.
#include <climits>
#include <cstdint>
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
// the clock starts ten minutes before it wraps past 2^31 ms, so the inputs run the match across it
int now = INT_MAX - 600000;

void fuzzsend(int, int, bool, const unsigned char *, int, int) {}
void fuzzdrop(int cn, int)
{
    if(cn < 0 || cn >= fuzzclients || !records[cn]) return;
    server->clientleaving(cn);
    server->freeclientdata(records[cn]);
    records[cn] = nullptr;
}
unsigned int fuzzaddress(int cn) { return 0x0100007fu + ((unsigned)cn << 24); }
int fuzzcount() { return fuzzclients; }
void *fuzzdata(int cn) { return cn >= 0 && cn < fuzzclients ? records[cn] : nullptr; }
bool fuzzremote() { return true; }
int fuzzclock() { return now; }

void connect(int cn)
{
    records[cn] = server->makeclientdata();
    if(server->admitclient(cn, fuzzaddress(cn)))
    {
        fuzzdrop(cn, 0);
        return;
    }
    static unsigned char buf[5000];
    bytecursor c(buf, sizeof(buf));
    server->composewelcome(c, cn, nullptr);
}
// players that are alive, so their actions count
void confirmall()
{
    for(int cn = 0; cn < fuzzclients; cn++)
    {
        playerrecord *ci = (playerrecord *)records[cn];
        if(!ci || ci->state == statealive || ci->lastspawn < 0) continue;
        unsigned char buf[16];
        bytecursor c(buf, sizeof(buf));
        writepackedint(c, msgspawnconfirm);
        writepackedint(c, ci->lifesequence);
        writepackedint(c, gunpistol);
        bytecursor r(buf, c.position);
        server->readclientpacket(cn, channelmessages, true, r);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(!server)
    {
        server = new fpsserver;
        fpsserverlink = { fuzzsend, fuzzdrop, fuzzaddress, fuzzcount, fuzzdata, fuzzremote, fuzzclock, nullptr };
        server->startserverstate();
        server->tickserver(now, now);
    }
    if(size < 1) return 0;
    for(int i = 0; i < fuzzclients; i++)
        if(!records[i]) connect(i);
    if(server->minutesleft <= 0 && !server->intermissionend) startmatchonmap(*server, "fuzz", (data[0] >> 3) % 19);
    confirmall();
    int sender = data[0] & 3;
    bool reliable = data[0] & 4;
    std::vector<unsigned char> packet(data + 1, data + size);
    bytecursor c(packet.data(), (int)packet.size());
    if(records[sender]) server->readclientpacket(sender, channelmessages, reliable, c);
    if(c.overread()) fuzzdrop(sender, dropendofpacket);
    now = wrapadd(now, (data[0] >> 3) * 250);
    server->tickserver(now, now);
    server->flushperiodic();
    return 0;
}
