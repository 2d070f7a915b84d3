/*
 * Implements both sides of a small game module and notes in the global netecho what the engine
 * calls. A packet from a client reaches readclientpacket, which sends its payload back, and the
 * client side stores what arrives in readserverpacket. Tests steer the module through the same
 * record, which holds the bytes to send, the browser columns, the server to click and the port,
 * and then read its counters. The module registers itself before main, so a program only has to
 * select it by name.
 */
#include "tests/engine/net/server/netechogame.h"
#include "tests/support/stubgame.h"
#include "engine/net/serverhost.h"
#include "common/fixedstring.h"
#include "common/packet.h"
#include <cstdlib>
#include <cstring>
#include <enet/enet.h>

netechorecord netecho;

void resetnetecho()
{
    int port = netecho.gameport;
    // Settings such as update, columns and clickname return to their defaults along with the
    // counters, so a test sets them after this call. The port is put back because gameport and
    // statusport answer from it.
    netecho = netechorecord();
    netecho.gameport = port;
}

enum
{
    // The first value of a packet. Clients send msgecho and msgoverrun; the server sends
    // msgwelcome, msgannounce and the echoed msgecho.
    msgecho = 1,
    msgwelcome = 2,
    msgannounce = 3,
    msgoverrun = 4
};

struct echocom : stubcom
{
    void ondisconnected() override { netecho.disconnected++; }
    void readserverpacket(int channel, bytecursor &p) override
    {
        echopacket &e = netecho.received.add();
        e.channel = channel;
        // The full length is kept even when the bytes are cut: a packet of 100 bytes gives length
        // 100 and 64 stored bytes.
        e.length = p.maximum;
        memcpy(e.bytes, p.data, p.maximum < 64 ? p.maximum : 64);
        // Marks the whole packet as read, since the copy above does not move the cursor.
        p.position = p.maximum;
    }
    int composeupdate(bytecursor &p, bool &reliable, dynbody *) override
    {
        // The bytes go out unchanged, so a test puts the message type in them itself. An empty
        // list writes nothing.
        for(unsigned char b : netecho.update) p.put(b);
        reliable = netecho.updatereliable;
        return netecho.updatechannel;
    }
    void onconnected(bool remote) override
    {
        if(remote) netecho.connected++;
        else netecho.connectedlocal++;
    }
    int channelcount() override { return 3; }
};

struct echoclient : stubclient
{
    stubentities ents;
    echocom com;
    const char *gamelabel() override { return "netecho"; }
    const char *startmapname() override { return "echomap"; }
    const char *configfilename() override { return "netecho_config.cfg"; }
    const char *defaultsfilename() override { return "netecho_defaults.cfg"; }
    const char *autoexecfilename() override { return "netecho_autoexec.cfg"; }
    const char *serverlistfilename() override { return netecho.serverlistfile; }
    icliententities *entitiesinterface() override { return &ents; }
    iclientcom *cominterface() override { return &com; }
    const char *currentmapname() override { return "echomap"; }
    // Columns count from 0: with columns at 2, columns 0 and 1 are offered and 2 is refused. The
    // default of 0 offers none.
    bool servercolumnbegin(g3d_gui *, int column) override { return column < netecho.columns; }
    void servercolumnfinish(g3d_gui *, int) override { netecho.columnsfinished++; }
    bool servercolumncell(g3d_gui *, int column, const char *name, const char *text, const char *, int ping,
                          const growarray<int> &, int) override
    {
        echocell &c = netecho.cells.add();
        c.column = column;
        // The cell holds its own copy of both texts, so it does not depend on the caller's strings
        // later.
        copytext(c.name, name, sizeof(c.name));
        copytext(c.text, text, sizeof(c.text));
        c.ping = ping;
        // clickname may be null, meaning no click, and must be tested before strcmp.
        return netecho.clickname && !strcmp(name, netecho.clickname);
    }
};

struct echoserver : stubserver
{
    bool parseserverswitch(const char *arg) override
    {
        // -P30000 sets the port to 30000; any other switch returns false and is left unclaimed.
        if(strncmp(arg, "-P", 2)) return false;
        netecho.gameport = atoi(arg + 2);
        return true;
    }
    void clientleaving(int) override { netecho.left++; }
    dropreason admitclient(int, unsigned int) override
    {
        netecho.admitted++;
        return dropnormal;
    }
    void localleaving(int) override { netecho.localleaves++; }
    void localjoining(int) override { netecho.localjoins++; }
    const char *masteragentname() override { return "netecho"; }
    // msgecho: the rest comes back to the sender on the same channel; msgoverrun reads past the end
    void readclientpacket(int sender, int channel, bool reliable, bytecursor &p) override
    {
        netecho.serverpackets++;
        netecho.lastsender = sender;
        int type = readpackedint(p);
        if(type == msgoverrun)
        {
            while(!p.overread()) readpackedint(p);
            // Returns with the cursor in its overread state, which is what this message type is
            // for.
            return;
        }
        if(type != msgecho) return;
        // Counted after the type was read, so the echo carries the payload only and the type is
        // written anew.
        int n = p.remaining();
        // Both formats take the same arguments, i for the type and m for the count and the bytes;
        // the leading r keeps a reliable packet reliable on its way back.
        sendformatted(sender, channel, reliable ? "rim" : "im", msgecho, n, p.data + p.position);
        p.position = p.maximum;
    }
    bool flushperiodic() override { return true; }
    int composewelcome(bytecursor &p, int clientnum, _ENetPacket *) override
    {
        writepackedint(p, msgwelcome);
        writepackedint(p, clientnum);
        return 1;
    }
    // players, two attributes (7 marks this protocol), map, description
    void answerstatusquery(bytecursor &request, bytecursor &reply) override
    {
        // Moves past the request's leading value; the reply does not depend on it.
        readpackedint(request);
        writepackedint(reply, remoteclients);
        // Must equal the number of attributes that follow. With 3 clients and a limit of 8 the
        // reply starts 3, 2, 7, 8.
        writepackedint(reply, 2);
        writepackedint(reply, 7);
        writepackedint(reply, serverclientlimit);
        writepackedstring("echomap", reply);
        writepackedstring("echo server", reply);
        sendstatusreply(reply);
    }
    bool protocolmatches(const char *, const char *, const char *, int, const growarray<int> &attributes, int) override
    {
        // The length test comes first, since a server may report no attributes at all.
        return attributes.length() > 0 && attributes[0] == 7;
    }
    int statusport() override { return netecho.gameport + 1; }
    int gameport() override { return netecho.gameport; }
    void announcetext(const char *text) override
    {
        netecho.announcements++;
        copytext(netecho.lastannouncement, text, sizeof(netecho.lastannouncement));
        sendformatted(-1, 1, "ris", msgannounce, text);
    }
};

struct echofactory : igame
{
    igameclient *createclientside() override { return new echoclient; }
    igameserver *createserverside() override { return new echoserver; }
};

static echofactory factory;
// The comma expression gives the variable a value so that the registration runs during static
// initialisation. factory is defined above it and is therefore constructed first.
static bool registered = (registergamemodule("netecho", &factory), true);
