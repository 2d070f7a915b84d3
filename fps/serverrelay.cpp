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
        const int fields[] = { o->cn, o->state, o->frags, cs.quadleft, o->lifesequence, cs.health, cs.maxhealth,
                               cs.armour, cs.armourkind, cs.selectedweapon };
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

bool gatherrelaypackets(fpsserver &s)
{
    relaybuffer *b = new relaybuffer;
    b->returned = relayreturned;
    static growarray<relayslot> slots;
    slots.clear();
    for(playerrecord *ci : s.clients)
    {
        relayslot &slot = slots.add();
        slot.motionstart = slot.messagestart = -1;
        slot.messagelength = 0;
        if(!ci->motionbytes.empty())
        {
            slot.motionstart = b->motion.count;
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
            if(motionlength - own >= 1 && sendwindow(b, ci->cn, channelmotion, false, b->motion.items + start, motionlength - own))
                b->references++;
        }
        if(messagelength && slot.messagelength != messagelength)
        {
            int start = slot.messagestart >= 0 ? slot.messagestart + slot.messagelength : 0;
            if(sendwindow(b, ci->cn, channelmessages, s.relayreliable, b->messages.items + start, messagelength - slot.messagelength))
                b->references++;
        }
        ci->motionbytes.clear();
        ci->messagebytes.clear();
    }
    s.relayreliable = false;
    if(b->references > 0) { worldstates.append(b); return true; }
    delete b;
    return false;
}

void releaserelaybuffer(relaybuffer *b)
{
    int at = worldstates.find(b);
    if(at < 0) return;
    if(--b->references > 0) return;
    worldstates.remove(at);
    delete b;
}
