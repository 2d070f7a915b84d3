/*
 * Runs the fps server in memory by filling its table of host callbacks with functions that work on
 * the current fakenet. What the server sends is copied into an inbox for each client, and received
 * decodes those packets again, opening relay bundles on the way. A client's bytes go in through
 * packet, and time passes only through tick. The callbacks carry no object, so they reach the
 * fakenet through one static pointer and a single fakenet can be in use at a time.
 */
#include "fakenet.h"

static fakenet *current = nullptr;

// A negative cn sends to each used client except exclude; otherwise only cn gets the packet and
// exclude has no effect. The bytes are copied, so the caller's buffer may be reused afterwards.
static void fakesend(int cn, int channel, bool reliable, const unsigned char *data, int length, int exclude)
{
    // as the engine's host: a packet to all is offered to demo recording first
    if(cn < 0) current->server.captureoutgoing(channel, data, length);
    fakepacket p{ channel, reliable, std::vector<unsigned char>(data, data + length) };
    for(int i = 0; i < (int)current->records.size(); i++)
    {
        if(!current->records[i].used || (cn >= 0 && i != cn) || (cn < 0 && i == exclude)) continue;
        current->records[i].inbox.push_back(p);
    }
}
static void fakedrop(int cn, int reason) { current->drop(cn, reason); }
static unsigned int fakeaddress(int cn) { return current->connected(cn) ? current->records[cn].ip : 0; }
static int fakecount() { return (int)current->records.size(); }
static void *fakedata(int cn) { return current->connected(cn) ? current->records[cn].data : nullptr; }
// Local clients do not count, so a server with only those reports no remote player.
static bool fakeremote()
{
    for(auto &r : current->records)
        if(r.used && !r.local) return true;
    return false;
}
static int fakeclock() { return current->now; }

fakenet::fakenet()
{
    current = this;
    // The callbacks have to be in place before the server starts, since it may call them from then
    // on.
    fpsserverlink = { fakesend, fakedrop, fakeaddress, fakecount, fakedata, fakeremote, fakeclock, nullptr };
    server.startserverstate();
}

fakenet::~fakenet()
{
    // The client data is freed while the server still exists; members are destroyed only after
    // this body.
    for(auto &r : records)
        if(r.data) server.freeclientdata(r.data);
    current = nullptr;
}

void fakenet::drop(int cn, int reason)
{
    if(!connected(cn) || records[cn].local) return;
    // The server is told while the record is still used and its data still there. Only then is the
    // slot given up. Local clients are never dropped.
    server.clientleaving(cn);
    records[cn].used = false;
    records[cn].dropreason = reason;
    server.freeclientdata(records[cn].data);
    records[cn].data = nullptr;
}

int fakenet::connect(unsigned int ip, int *reason)
{
    // The lowest free number is taken, so a new client can get the number of one that left.
    int cn = 0;
    while(cn < (int)records.size() && records[cn].used) cn++;
    if(cn == (int)records.size()) records.emplace_back();
    fakeclient &r = records[cn];
    // Clears the inbox and drop reason of the slot's former owner.
    r = fakeclient();
    r.used = true;
    r.ip = ip;
    r.data = server.makeclientdata();
    int why = server.admitclient(cn, ip);
    if(reason) *reason = why;
    if(why)
    {
        // Dropping a refused client frees its data and keeps the reason in the record.
        drop(cn, why);
        return -1;
    }
    unsigned char buf[5000];
    bytecursor c(buf, sizeof(buf));
    int channel = server.composewelcome(c, cn, nullptr);
    r.inbox.push_back({ channel, true, std::vector<unsigned char>(buf, buf + c.position) });
    return cn;
}

int fakenet::connectlocal()
{
    int cn = (int)records.size();
    records.emplace_back();
    records[cn].used = true;
    records[cn].local = true;
    records[cn].data = server.makeclientdata();
    server.localjoining(cn);
    return cn;
}

void fakenet::packet(int cn, const std::vector<unsigned char> &bytes, int channel, bool reliable)
{
    std::vector<unsigned char> copy = bytes;
    bytecursor c(copy.data(), (int)copy.size());
    // The copy gives the server a buffer of its own, so the test's bytes stay as they were.
    server.readclientpacket(cn, channel, reliable, c);
    if(c.overread()) drop(cn, dropendofpacket);
}

std::vector<netmessage> fakenet::received(int cn, int type)
{
    std::vector<netmessage> out;
    if(cn < 0 || cn >= (int)records.size()) return out;
    for(auto &p : records[cn].inbox)
    {
        // File packets are raw data and are skipped; tests read them from the inbox.
        if(p.channel == channelfiles) continue;
        bytecursor c(p.bytes.data(), (int)p.bytes.size());
        while(!c.atend())
        {
            netmessage m;
            if(!readmessage(c, m, dirdown)) break;
            if(m.type == type) out.push_back(m);
            if(m.type == msgrelaybundle)
            {
                // relayed messages in their up layout
                bytecursor inner(m.bytes.items, m.bytes.count);
                while(!inner.atend())
                {
                    netmessage r;
                    int t = readpackedint(inner);
                    // a confirmed spawn is relayed in its long server form
                    if(!readmessagebody(inner, t, r, t == msgspawnconfirm ? dirdown : dirup)) break;
                    // With the sender in front, a relayed message's own integers start at index 1,
                    // unlike those of one sent directly.
                    r.ints.insert(0, m.ints[0]); // the sender first
                    if(r.type == type) out.push_back(r);
                }
            }
        }
    }
    return out;
}

std::vector<std::string> fakenet::texts(int cn)
{
    std::vector<std::string> out;
    for(auto &m : received(cn, msgservertext)) out.push_back(m.text(0));
    return out;
}

void fakenet::tick(int ms)
{
    // Both arguments are the same clock, and the flush follows at once, so relayed messages arrive
    // within the tick.
    now = wrapadd(now, ms);
    server.tickserver(now, now);
    server.flushperiodic();
}

void fakenet::clearinboxes()
{
    for(auto &r : records) r.inbox.clear();
}

std::vector<unsigned char> upmsgs(std::initializer_list<netmessage> msgs)
{
    // All the messages together must fit in 5000 bytes.
    unsigned char buf[5000];
    bytecursor c(buf, sizeof(buf));
    for(const netmessage &m : msgs) writemessage(c, m, dirup);
    return std::vector<unsigned char>(buf, buf + c.position);
}
