#include "fps/serverrelay.h"
#include <enet/enet.h>
#include "common/packet.h"
#include "fps/server.h"

growarray<relaybuffer *> worldstates;

void welcomeroom(bytecursor &p, _ENetPacket *packet, int needed)
{
    if(!packet || p.remaining() >= needed) return;
    if(enet_packet_resize(packet, (size_t)p.maximum + 5000) < 0) return;
    p.data = packet->data;
    p.maximum += 5000;
}

void writewelcomeitems(fpsserver &s, bytecursor &p, _ENetPacket *packet)
{
    writepackedint(p, msgmapitems);
    for(int i = 0; i < s.serveritems.count; i++)
    {
        if(!s.serveritems[i].present) continue;
        welcomeroom(p, packet);
        writepackedint(p, i);
        writepackedint(p, s.serveritems[i].type);
    }
    writepackedint(p, -1);
}

void writewelcomestates(fpsserver &s, bytecursor &p, _ENetPacket *packet, playerrecord *joining)
{
    writepackedint(p, msgplayerstates);
    for(playerrecord *o : s.clients)
    {
        if(o == joining) continue;
        welcomeroom(p, packet);
        const combatstate &cs = o->combat;
        const int fields[] = { o->cn,     o->state,     o->frags,  cs.quadleft,   o->lifesequence,
                               cs.health, cs.maxhealth, cs.armour, cs.armourkind, cs.selectedweapon };
        for(int v : fields) writepackedint(p, v);
        for(int g = gunshotgun; g <= gunpistol; g++) writepackedint(p, cs.ammo[g]);
    }
    writepackedint(p, -1);
}

// hands a window of the pass to the transport; true when a packet keeps borrowing it
static bool sendwindow(relaybuffer *b, int cn, int channel, bool reliable, const unsigned char *data, int length)
{
    if(fpsserverlink.sendborrowed) return fpsserverlink.sendborrowed(cn, channel, reliable, data, length, b);
    fpsserverlink.send(cn, channel, reliable, data, length, -1);
    return false;
}

static void relayreturned(lentbytes *owner) { releaserelaybuffer(static_cast<relaybuffer *>(owner)); }

// buffers of finished passes keep their storage for the next passes (a plain array: it still
// holds them when the program ends)
static relaybuffer *sparebuffers[4];
static int sparecount = 0;

static relaybuffer *takerelaybuffer()
{
    if(!sparecount)
    {
        relaybuffer *b = new relaybuffer;
        b->returned = relayreturned;
        return b;
    }
    relaybuffer *b = sparebuffers[--sparecount];
    b->references = 0;
    b->motion.clear();
    b->messages.clear();
    return b;
}

static void sparerelaybuffer(relaybuffer *b)
{
    if(sparecount < 4) sparebuffers[sparecount++] = b;
    else delete b;
}

// ENet sends an unreliable packet longer than this (its default MTU less the datagram header and one
// fragment command) as reliable fragments, each acknowledged by the client and packed alone
static const int wholepacketlimit = 1400 - 4 - 24;
// less room than this left in the datagram being filled is not worth a packet of its own
static const int leastpiece = 128;

// a client's motion window: the records from first on (the one after its own), round through the copy.
// A longer window than one whole packet goes as packets of whole messages: the first fills what the
// datagram begun for the client has left, each further one a datagram of its own, so that the window
// costs as few datagrams and as few transport commands as its bytes allow
static void sendmotionwindow(relaybuffer *b, int cn, int start, int length, const growarray<int> &records, int first)
{
    if(length <= wholepacketlimit)
    {
        if(sendwindow(b, cn, channelmotion, false, b->motion.items + start, length)) b->references++;
        return;
    }
    int room = fpsserverlink.unreliableroom ? fpsserverlink.unreliableroom(cn) : wholepacketlimit;
    if(room < leastpiece || room > wholepacketlimit) room = wholepacketlimit;
    int total = b->motion.count / 2, r = first, at = start, end = start + length;
    while(at < end)
    {
        int piece = 0;
        while(at + piece < end)
        {
            int k = r % records.count;
            int size = (k + 1 < records.count ? records[k + 1] : total) - records[k];
            if(piece && piece + size > room) break;
            piece += size;
            r++;
        }
        if(sendwindow(b, cn, channelmotion, false, b->motion.items + at, piece)) b->references++;
        at += piece;
        room = wholepacketlimit;
    }
}

bool gatherrelaypackets(fpsserver &s)
{
    relaybuffer *b = takerelaybuffer();
    static growarray<relayslot> slots;
    static growarray<int> records; // where each motion record starts
    slots.clear();
    records.clear();
    for(playerrecord *ci : s.clients)
    {
        relayslot &slot = slots.add();
        slot.motionstart = slot.messagestart = -1;
        slot.motionrecord = records.count;
        slot.messagelength = 0;
        if(!ci->motionbytes.empty())
        {
            slot.motionstart = b->motion.count;
            records.append(b->motion.count);
            b->motion.appendrange(ci->motionbytes.items, ci->motionbytes.count);
        }
        if(!ci->messagebytes.empty())
        {
            slot.messagestart = b->messages.count;
            unsigned char header[16];
            bytecursor c(header, sizeof(header));
            writepackedint(c, msgrelaybundle);
            writepackedint(c, ci->cn);
            writepackeduint(c, ci->messagebytes.count);
            b->messages.appendrange(header, c.position);
            b->messages.appendrange(ci->messagebytes.items, ci->messagebytes.count);
            slot.messagelength = b->messages.count - slot.messagestart;
        }
    }
    int motionlength = b->motion.count, messagelength = b->messages.count;
    if(motionlength) s.captureoutgoing(channelmotion, b->motion.items, motionlength);
    if(messagelength) s.captureoutgoing(channelmessages, b->messages.items, messagelength);
    // twice over: every client's window onto the others is one stretch that may wrap into the copy
    b->motion.appendrange(b->motion.items, motionlength);
    b->messages.appendrange(b->messages.items, messagelength);
    for(int i = 0; i < s.clients.count; i++)
    {
        playerrecord *ci = s.clients[i];
        const relayslot &slot = slots[i];
        if(motionlength)
        {
            int own = slot.motionstart >= 0 ? ci->motionbytes.count : 0;
            int start = slot.motionstart >= 0 ? slot.motionstart + own : 0;
            if(motionlength - own >= 1)
                sendmotionwindow(b, ci->cn, start, motionlength - own, records, own ? slot.motionrecord + 1 : 0);
        }
        if(messagelength && slot.messagelength != messagelength)
        {
            int start = slot.messagestart >= 0 ? slot.messagestart + slot.messagelength : 0;
            if(sendwindow(b, ci->cn, channelmessages, s.relayreliable, b->messages.items + start,
                          messagelength - slot.messagelength))
                b->references++;
        }
        ci->motionbytes.clear();
        ci->messagebytes.clear();
    }
    s.relayreliable = false;
    if(b->references > 0)
    {
        worldstates.append(b);
        return true;
    }
    sparerelaybuffer(b);
    return false;
}

void releaserelaybuffer(relaybuffer *b)
{
    int at = worldstates.find(b);
    if(at < 0) return;
    if(--b->references > 0) return;
    worldstates.remove(at);
    sparerelaybuffer(b);
}
