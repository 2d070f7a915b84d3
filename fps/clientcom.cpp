// The fps client's outgoing side: the message queue every client part sends through, the periodic
// packet the engine sends, and the connection, chat, map request and saved-player slots.
#include <cstring>
#include <enet/enet.h>
#include "common/random.h"
#include "fps/demofiles.h"
#include "engine/edit/selection.h"
#include "engine/core/config.h"
#include "engine/core/console.h"
#include "engine/core/fatal.h"
#include "engine/core/ident.h"
#include "engine/net/clientconnect.h"
#include "engine/world/entities.h"
#include "fps/client.h"
#include "fps/gamecues.h"

// the largest packet composeupdate is given, and so the largest message that can ever be sent
enum
{
    maxupdatesize = 5000,
    motionpacketsize = 100
};

// Shared by every call of queuegamemessage. Its content is only valid until the next message, so
// queuerecord copies it into the queue.
static unsigned char messagescratch[maxupdatesize];

// Appends a record of two header bytes and the message. The header holds the length in 15 bits and
// the reliable flag in the top bit: 300 bytes sent reliably become 0x2C, 0x81. composeupdate
// unpacks exactly this form, so the two must change together.
bool fpsclientcom::queuerecord(const unsigned char *bytes, int length, bool reliable)
{
    if(length <= 0 || length > maxupdatesize)
    {
        consolemsg(lineerrorkind, "message of %d bytes does not fit a packet, not sent", length);
        return false;
    }
    sendqueue.append((unsigned char)(length & 0xFF));
    sendqueue.append((unsigned char)(((length >> 8) & 0x7F) | (reliable ? 0x80 : 0)));
    sendqueue.appendrange(bytes, length);
    return true;
}

// Encodes a message and puts it in the queue; nothing reaches the network until composeupdate
// runs. False means it was not queued, and callers that set a pending flag rely on that.
bool fpsclientcom::queuegamemessage(const netmessage &m)
{
    int type = m.type;
    // A spectator on a remote server may send only what spectatormaysend allows for their
    // privilege.
    if(remote && spectating && !spectatormaysend(type, cl.localactor->privilege > privnone)) return false;
    // the codec's up layout writes it and its row says how it travels
    int delivery = type >= 0 && type < netmsgcount ? msgformats[type].delivery[dirup] : (int)delivernone;
    bytecursor p(messagescratch, maxupdatesize);
    // The type was range checked above, so an unknown one arrives here as delivernone and is
    // refused before it is encoded.
    if(delivery == delivernone || !writemessage(p, m, dirup))
    {
        consolemsg(lineerrorkind, "message %s does not fit its layout, not sent", netmsgname(type));
        return false;
    }
    // a cut message would be misread by the server: refuse it whole
    if(p.overflowed())
    {
        consolemsg(lineerrorkind, "message %s too long to send, not sent", netmsgname(type));
        return false;
    }
    return queuerecord(messagescratch, p.position, delivery == deliverreliable);
}

// Packs position, angles, velocity and movement keys into one message and returns the number of
// bytes written, to which the caller cuts the packet.
int fpsclientcom::writemotion(bytecursor &q, fpsactor &d)
{
    int flags = d.contact & 0xF;
    if(d.fallvelocity.z != 0) flags |= 0x10;
    if(d.fallvelocity.x != 0 || d.fallvelocity.y != 0) flags |= 0x20;
    // Only the parity of lifesequence is sent, so the bit flips with each new life.
    if(d.lifesequence & 1) flags |= 0x40;
    // the codec writes the fall fields only where the flags name them
    writemessage(
        q,
        makemsg(msgplayermotion, { d.clientnum, packx16(d.pos.x), packx16(d.pos.y), packx16(d.pos.z), packfixed(d.yaw),
                                   packfixed(d.pitch), packfixed(d.roll), packfixed(d.velocity.x), packfixed(d.velocity.y),
                                   packfixed(d.velocity.z), flags, packfixed(d.fallvelocity.x), packfixed(d.fallvelocity.y),
                                   packfixed(d.fallvelocity.z), (d.sidemove & 3) | ((d.forwardmove & 3) << 2) }),
        dirup);
    return q.position;
}

// a message of the update packet: taken back whole when it does not fit
static void writewhole(bytecursor &p, const netmessage &msg)
{
    // The mark remembers where the message starts, so endmessage can drop a partial one and leave
    // earlier messages intact.
    cursormark m = p.beginmessage();
    writemessage(p, msg, dirup);
    p.endmessage(m);
}

// Builds the regular packet and returns its channel. Motion goes out separately as its own packet;
// then come the item and base lists, the hello and the queued messages. reliable is raised as soon
// as one part needs it, and then applies to the whole packet.
int fpsclientcom::composeupdate(bytecursor &p, bool &reliable, dynbody *body)
{
    fpsactor *d = body ? (fpsactor *)body : cl.localactor;
    if(d->lifestate == bodyalive || d->lifestate == bodyediting)
    {
        // Created without the reliable flag: a lost position is soon replaced by a newer one.
        ENetPacket *packet = enet_packet_create(nullptr, motionpacketsize, 0);
        if(packet)
        {
            bytecursor q(packet->data, motionpacketsize);
            int length = writemotion(q, *d);
            enet_packet_resize(packet, length);
            posttoserver(channelmotion, packet); // takes the packet
        }
    }
    int mode = cl.activemode;
    if(senditems)
    {
        // Cleared first, so the layout is sent once per request.
        senditems = false;
        reliable = modehasbases(mode) || modehasflags(mode);
        if(!modewithoutitems(mode))
        {
            reliable = true;
            netmessage items = makemsg(msgmapitems);
            growarray<worldentity *> &ents = ::entitylist();
            for(int i = 0; i < ents.length(); i++)
            {
                int type = ents[i] ? ents[i]->type : 0;
                if(type < firstpickuptype || type > lastpickuptype) continue;
                if(mode == modecapture && type < 14) continue;
                items.i(i).i(type);
            }
            // The list is made of pairs of entity index and type, and -1 in place of an index ends
            // it.
            writewhole(p, items.i(-1));
        }
        if(modehasbases(mode))
        {
            netmessage bases = makemsg(msgbaselist, { cl.capture.bases.length() });
            for(clientcapturebase &b : cl.capture.bases)
                bases.i(b.ammotype).i(packx16(b.pos.x)).i(packx16(b.pos.y)).i(packx16(b.pos.z));
            writewhole(p, bases);
        }
        else if(modehasflags(mode))
        {
            netmessage flags = makemsg(msgflaglayout, { cl.ctfmode.flags.length() });
            for(clientctfflag &f : cl.ctfmode.flags)
                flags.i(f.team).i(packx16(f.homepos.x)).i(packx16(f.homepos.y)).i(packx16(f.homepos.z));
            writewhole(p, flags);
        }
    }
    if(!hellosent)
    {
        hellosent = true;
        reliable = true;
        // Carries name and team. nameplayer and teamplayer clear hellosent, so a change of either
        // travels this way too.
        writewhole(p, makemsg(msgclienthello, {}, { d->name.text, d->team.text }));
    }
    int taken = 0;
    while(taken + 2 <= sendqueue.length())
    {
        int length = sendqueue[taken] | ((sendqueue[taken + 1] & 0x7F) << 8);
        // A record claiming more bytes than the queue holds cannot be split reliably, so the rest
        // is discarded.
        if(taken + 2 + length > sendqueue.length())
        {
            taken = sendqueue.length();
            break;
        } // damaged tail
        if(length > p.maximum)
        {
            // never fits any packet: drop it so it cannot hold back what follows
            consolemsg(lineerrorkind, "message of %d bytes does not fit a packet, not sent", length);
            taken += 2 + length;
            continue;
        }
        // Stops at the first record that does not fit now. It stays queued for the next packet,
        // and later ones do not overtake it.
        if(length > p.remaining()) break;
        if(sendqueue[taken + 1] & 0x80) reliable = true;
        for(int i = 0; i < length; i++) p.put(sendqueue[taken + 2 + i]);
        taken += 2 + length;
    }
    if(taken)
    {
        int rest = sendqueue.length() - taken;
        // The regions can overlap, hence memmove. The unsent records move to the front so the next
        // call starts on a header.
        if(rest > 0) memmove(sendqueue.items, sendqueue.items + taken, rest);
        sendqueue.setcount(rest);
    }
    // An echo request goes out at most once every 250 ms, and only with at least 10 bytes left. It
    // is added last, so it never displaces a queued message.
    if(!spectating && p.remaining() >= 10 && cl.framemillis - lastechotime > 250)
    {
        writemessage(p, makemsg(msgechorequest, { cl.framemillis }), dirup);
        lastechotime = cl.framemillis;
    }
    return channelmessages;
}

// Suggests a map together with the pending mode. In a local game the other clients and a running
// replay are cleared away first. A spectator without privilege is ignored.
void fpsclientcom::requestmap(const char *name)
{
    if(spectating && cl.localactor->privilege <= privnone) return;
    if(!remote)
    {
        cl.forgetallclients(true);
        finishserverreplay();
    }
    queuegamemessage(makemsg(msgmapsuggest, { cl.pendingmode }, { name ? name : "" }));
}

void fpsclientcom::sendchattext(const char *text)
{
    if(!text) text = "";
    // The player's own line is printed here at once, without waiting for the server.
    consolemsg(linechat, "%s:\f0 %s", cl.displayname(cl.localactor), text);
    queuegamemessage(makemsg(msgchat, {}, { text }));
}

void fpsclientcom::onconnected(bool isremote)
{
    connected = true;
    remote = isremote;
    // Edit mode entered before connecting is ended, since editswitchpermitted sets stricter rules
    // for a remote game.
    if(cl.localactor->lifestate == bodyediting) switcheditmode(false);
}

// Editing is open in a local game, while not connected, or in coopedit mode, but never to a
// spectator.
bool fpsclientcom::editswitchpermitted()
{
    if((!remote || !connected || modeiscoopedit(cl.activemode)) && !spectating) return true;
    consolemsg(lineerrorkind, "editing in multiplayer requires coopedit mode (1)");
    return false;
}

// Reports the switch and brings the local player's state in line with it. A player who returns
// from editing as dead gets a fresh death time, so the respawn countdown starts anew.
void fpsclientcom::editmodeswitched()
{
    fpsactor *d = cl.localactor;
    queuegamemessage(makemsg(msgeditortoggle, { ineditmode ? 1 : 0 }));
    if(d->lifestate == bodydead)
    {
        d->deathtime = cl.framemillis;
        d->overkill = 0;
        cl.scoreboardshown = true;
        d->attacking = false;
        d->pitch = d->roll = 0;
        gameservices().emitsound(sounddeath1 + (nextrandom() & 1), nullptr);
    }
    else if(d->lifestate == bodyediting && d->savedstate == bodydead) cl.scoreboardshown = false;
    assignintvar("zoom", -1, true);
}

// one saved line "command text" in the form that reads back as the same text; none when no form does
static void saveline(FILE *f, const char *command, const char *text)
{
    savedform form = savedtextform(text);
    if(form == savednone)
    {
        consolemsg(2, "%s not saved: it cannot be written so that it reads back unchanged", command);
        return;
    }
    // The form supplies the opening and closing characters, so text containing quotes can still be
    // read back.
    fprintf(f, "%s %c%s%c\n", command, savedopen(form), text, savedclose(form));
}

void fpsclientcom::saveplayerlines(FILE *f)
{
    if(!f) return;
    saveline(f, "name", cl.localactor->name.text);
    // no team is the default: a saved empty team would only make the start print "your team is: "
    if(cl.localactor->team.text[0]) saveline(f, "team", cl.localactor->team.text);
}

// Returns the client to its unconnected state. Clearing hellosent makes the next connection
// introduce the player again, and a clientnum of -1 means no number has been assigned.
void fpsclientcom::ondisconnected()
{
    // Must run before the clients are forgotten, while the followed player still exists.
    if(remote) cl.stopfollowing();
    connected = hellosent = spectating = mappending = demopending = false;
    cl.localactor->lifesequence = 0;
    cl.localactor->clientnum = -1;
    cl.localactor->privilege = privnone;
    cl.forgetallclients(false);
}

// Sends each channel to its own reader; data on an unknown channel is ignored.
void fpsclientcom::readserverpacket(int channel, bytecursor &p)
{
    switch(channel)
    {
        case channelmotion: readpositions(p); break;
        case channelmessages: readgamemessages(-1, nullptr, p); break;
        case channelfiles: readfilepacket(p); break;
        default: break;
    }
}
