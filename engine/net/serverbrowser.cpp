/*
 * Keeps the client's list of servers fresh and draws it. Each refresh queues unresolved names,
 * collects finished lookups, reads status replies from one non-blocking UDP socket, sends a new
 * round of queries once 5 s have passed, then sorts. Replies are tied to entries by host address,
 * so an entry takes part only once its name is resolved. All steps work on the shared serverlist,
 * which owns its entries, and a click in the drawn list comes back as a server name.
 */
#include "engine/net/serverbrowser.h"
#include "engine/net/netnames.h"
#include "engine/net/netprogress.h"
#include "engine/net/resolver.h"
#include "engine/core/clocks.h"
#include "engine/core/console.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include "common/files.h"
#include "common/packet.h"
#include "common/safewrite.h"
#include <algorithm>
#include <cstring>

growarray<listedserver *> serverlist;
int searchlan = 0;
static int searchlanreg = registerintvar("searchlan", 0, 0, 1, &searchlan, nullptr, 0);

static ENetSocket pingsock = ENET_SOCKET_NULL;
static bool pingsockfailed = false;
// lastrefresh starts at -1 so that a first refresh at realmillis 0 is not taken for a repeat.
static int lastping = 0, lastrefresh = -1;

static int statusporthere() { return activegameserver ? activegameserver->statusport() : 28786; }

// With a host the entry starts as resolved and resolveservers leaves it alone; with host 0 it
// waits for a lookup. The list owns the returned entry until clearservers.
listedserver *newlistedserver(const char *name, unsigned host, int port)
{
    fixedstring dotted;
    if(!name)
    {
        if(!host || !formataddress(host, dotted.text, fixedstringsize)) return nullptr;
        name = dotted;
    }
    listedserver *s = new listedserver;
    s->name.copy(name);
    s->address.host = host;
    s->address.port = (enet_uint16)port;
    if(host) s->resolvestate = resolved;
    serverlist.append(s);
    return s;
}

void addserver(const char *name)
{
    if(!validservername(name))
    {
        consolemsg(linekinderror, "\f3refused server name \"%s\": host names and addresses only", name ? name : "");
        return;
    }
    for(listedserver *s : serverlist)
        if(!strcmp(s->name, name)) return;
    newlistedserver(name, 0, statusporthere());
}
static void addservercmd(const char *name) { addserver(name); }
static int addserverreg = registercommand("addserver", addservercmd, "s");

void clearservers()
{
    // Lookups go first: with the queue and the results emptied, no answer can come in later for a
    // ticket of a deleted entry.
    cancelresolves();
    serverlist.deleteobjects();
}
static void clearserverscmd() { clearservers(); }
static int clearserversreg = registercommand("clearservers", clearserverscmd, "");

void closepingsocket()
{
    if(pingsock != ENET_SOCKET_NULL) enet_socket_destroy(pingsock);
    pingsock = ENET_SOCKET_NULL;
    pingsockfailed = false;
}

// Does not wait for the network: it queues new names, collects finished lookups and returns, so a
// name queued here may be filled in by a later call.
void resolveservers()
{
    int waiting = 0;
    for(listedserver *s : serverlist)
    {
        // Resolved with host 0 is a lookup that failed: the list shows it as [unknown host], and
        // skipping it here means the name is not asked again.
        if(s->resolvestate == resolved || s->address.host) continue;
        waiting++;
        if(s->resolvestate == unresolved)
        {
            s->resolvestate = resolving;
            s->ticket = queueresolve(s->name);
        }
    }
    if(!waiting) return;
    for(;;)
    {
        bool found = false;
        int ticket;
        unsigned host;
        while(takeresolved(ticket, host))
        {
            found = true;
            for(listedserver *s : serverlist)
                if(s->ticket == ticket)
                {
                    // Tickets are never 0, so clearing the field keeps a finished entry from
                    // matching a later result.
                    s->ticket = 0;
                    s->resolvestate = resolved;
                    s->address.host = host;
                    s->address.port = (enet_uint16)statusporthere();
                    break;
                }
        }
        // a stuck lookup is abandoned; its entry stays "resolving" and is not queued again
        growarray<int> stuck;
        if(abandonstuckresolves(3000, &stuck))
        {
            found = true;
            for(int t : stuck)
                for(listedserver *s : serverlist)
                    if(s->ticket == t) s->ticket = 0;
        }
        if(!found) break;
    }
}

void pingservers()
{
    lastping = realmillis;
    if(pingsock == ENET_SOCKET_NULL)
    {
        if(pingsockfailed) return;
        pingsock = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        if(pingsock == ENET_SOCKET_NULL)
        {
            pingsockfailed = true;
            return;
        }
        enet_socket_set_option(pingsock, ENET_SOCKOPT_NONBLOCK, 1);
        enet_socket_set_option(pingsock, ENET_SOCKOPT_BROADCAST, 1);
    }
    unsigned char query[16];
    bytecursor p(query, sizeof(query));
    // The whole query is the send time. The server's reply begins with the query's own bytes, so
    // readstatusreply can work out the ping without a table of outstanding queries.
    writepackedint(p, realmillis);
    ENetBuffer buf;
    buf.data = query;
    buf.dataLength = p.position;
    for(listedserver *s : serverlist)
    {
        if(!s->address.host) continue;
        enet_socket_send(pingsock, &s->address, &buf, 1);
    }
    if(searchlan)
    {
        ENetAddress address = { ENET_HOST_BROADCAST, (enet_uint16)statusporthere() };
        enet_socket_send(pingsock, &address, &buf, 1);
    }
}

// a packed string that must end in its terminator inside the datagram
static bool readreplystring(char *buf, int size, bytecursor &p)
{
    // The position must have moved before the byte behind it is looked at; otherwise that byte
    // would belong to an earlier field.
    int before = p.position;
    readpackedstring(buf, p, size);
    return p.position > before && p.data[p.position - 1] == 0;
}

// Everything is parsed into locals and copied to s only after the last check. With now at 5000, an
// echoed 4950 gives a ping of 50, while 5010 gives -10 and is refused.
bool readstatusreply(listedserver &s, const unsigned char *data, int length, int now)
{
    bytecursor p((unsigned char *)data, length);
    // wrapping arithmetic: the echoed time is whatever the sender put there
    int ping = (int)((unsigned)now - (unsigned)readpackedint(p));
    if(ping < 0) return false; // not our query's time echoed back
    int players = readpackedint(p);
    int n = readpackedint(p);
    growarray<int> attributes;
    // every attribute takes at least one byte, so a count beyond the bytes left is a bad reply
    if(n < 0 || n > length - p.position) return false;
    for(int i = 0; i < n; i++) attributes.append(readpackedint(p));
    // One static buffer serves both strings, so the map must be sanitised into its own string
    // before the description is read over it.
    static char text[5000];
    fixedstring map, description;
    if(!readreplystring(text, sizeof(text), p)) return false;
    sanitisetext(map.text, text, true, fixedstringsize - 1);
    if(!readreplystring(text, sizeof(text), p)) return false;
    sanitisetext(description.text, text, true, fixedstringsize - 1);
    if(p.overread()) return false;
    s.ping = ping;
    s.players = players;
    s.attributes = attributes;
    s.map = map;
    s.description = description;
    return true;
}

// Drains the socket without waiting, as the poll time is 0. A bad reply is reported and the loop
// goes on with the next.
void checkpings()
{
    if(pingsock == ENET_SOCKET_NULL) return;
    static unsigned char data[5000];
    for(;;)
    {
        enet_uint32 events = ENET_SOCKET_WAIT_RECEIVE;
        if(enet_socket_wait(pingsock, &events, 0) < 0 || !events) break;
        ENetAddress from;
        ENetBuffer buf;
        buf.data = data;
        buf.dataLength = sizeof(data);
        int len = enet_socket_receive(pingsock, &from, &buf, 1);
        if(len <= 0) break;
        listedserver *match = nullptr;
        for(listedserver *s : serverlist)
            if(s->address.host == from.host)
            {
                match = s;
                break;
            }
        if(!match)
        {
            // only the local network may announce itself, and only so many times
            if(!searchlan || !islocalnetaddress(from.host)) continue;
            int lan = 0;
            for(listedserver *s : serverlist)
                if(s->lanfound) lan++;
            if(lan >= maxlanservers) continue;
            match = newlistedserver(nullptr, from.host, statusporthere());
            if(!match) continue;
            match->lanfound = true;
        }
        if(!readstatusreply(*match, data, len, realmillis))
            consolemsg(linekindwarning, "bad status reply from %s", match->name.text);
    }
}

// Orders by protocol match first, then more players, then lower ping, then name. With equal
// protocol match, 8 players at 120 ms come before 3 players at 20 ms.
static bool sortsfirst(const listedserver *a, const listedserver *b)
{
    if(activegameserver)
    {
        bool ma = activegameserver->protocolmatches(a->name, a->description, a->map, a->ping, a->attributes, a->players);
        bool mb = activegameserver->protocolmatches(b->name, b->description, b->map, b->ping, b->attributes, b->players);
        if(ma != mb) return ma;
    }
    if(a->players != b->players) return a->players > b->players;
    if(a->ping != b->ping) return a->ping < b->ping;
    return strcmp(a->name, b->name) < 0;
}

void sortservers() { std::stable_sort(serverlist.begin(), serverlist.end(), sortsfirst); }

void refreshservers()
{
    if(lastrefresh == realmillis) return;
    lastrefresh = realmillis;
    resolveservers();
    checkpings();
    // Queries go out after the replies are read, so their answers are picked up by a later
    // refresh. A pass at 10000 is followed by one at 15000 or later.
    if(millisbetween(lastping, realmillis) > 4999) pingservers();
    sortservers();
}

// Column 0 settles the page length: when the tab fills there, end is cut and the other columns
// stop at the same row. With 50 servers and a tab full after 20, the first page draws 0 to 19 and
// the next starts at 20.
const char *listservergui(g3d_gui *gui)
{
    refreshservers();
    listedserver *clicked = nullptr;
    int start = 0, n = serverlist.length();
    do {
        if(start > 0) netbrowser.newtab(gui);
        netbrowser.openlist(gui);
        int end = n;
        for(int col = 0; col < 10; col++)
        {
            if(!activegameclient || !activegameclient->servercolumnbegin(gui, col)) break;
            for(int i = start; i < end; i++)
            {
                // a full tab ends the page; each page shows at least one server
                if(col == 0 && i > start && netbrowser.tabisfull(gui))
                {
                    end = i;
                    break;
                }
                listedserver *s = serverlist[i];
                const char *text = s->description;
                int ping = s->ping;
                if(!s->address.host)
                {
                    text = "[unknown host]";
                    ping = -1;
                }
                else if(s->ping == unansweredping)
                {
                    text = "[waiting for response]";
                    ping = -1;
                }
                if(activegameclient->servercolumncell(gui, col, s->name, text, s->map, ping, s->attributes, s->players))
                    clicked = s;
            }
            activegameclient->servercolumnfinish(gui, col);
        }
        netbrowser.closelist(gui);
        start = end;
    } while(start < n);
    // Points into the entry's own name, so it is valid only until clearservers frees the entry.
    return clicked ? clicked->name.text : nullptr;
}

bool writeservers()
{
    const char *file = activegameclient ? activegameclient->serverlistfilename() : nullptr;
    if(!file) return false;
    safefile out;
    if(!beginsafewrite(out, locatefile(file, "w"))) return false;
    safeputs(out, "// servers connected to are added here automatically\n\n");
    // Written last to first; addserver appends, so running the file builds the list in the reverse
    // of the present order.
    for(int i = serverlist.length() - 1; i >= 0; i--)
    {
        // only names the list accepts can be written, so running the file can only add servers
        if(!validservername(serverlist[i]->name)) continue;
        safeprintf(out, "addserver %s\n", serverlist[i]->name.text);
    }
    return finishsafewrite(out);
}
