/*
 * Stores the map a coopedit client uploads and sends it to those who ask, lending the same bytes
 * to several sends. A sharedmap lives while it is current or a transfer borrows it, and both ways
 * of letting go end in freeifunused. The transport hands a maptransfer back through
 * transferreturned, which may come after the map was replaced or the server is gone.
 */
#include "fps/mapupload.h"
#include "common/packet.h"
#include "fps/server.h"

int livesharedmaps = 0;

// May delete m, so callers must not touch it afterwards.
static void freeifunused(sharedmap *m)
{
    if(m->current || m->transfers) return;
    delete m;
    livesharedmaps--;
}

void retiresharedmap(sharedmap *m)
{
    if(!m) return;
    m->current = false;
    freeifunused(m);
}

// Only maptransfer objects carry this callback, which is what makes the downcast valid. With
// server null the list no longer exists and just the map's count is settled.
static void transferreturned(lentbytes *owner)
{
    maptransfer *t = static_cast<maptransfer *>(owner);
    if(t->server)
    {
        int at = t->server->maptransfers.find(t);
        if(at >= 0) t->server->maptransfers.remove(at);
    }
    t->map->transfers--;
    freeifunused(t->map);
    delete t;
}

void fpsserver::receivemapupload(playerrecord *ci, bytecursor &p)
{
    if(gamemode != modecoopedit || p.maximum > maxmapsend || !ci) return;
    if(ci->state == statespectator && !ci->privilege) return;
    // Asked after the mode, size and spectator tests, so uploads they refuse never reach the
    // request limit.
    if(!requestallowed(ci, requestupload)) return;
    // Transfers under way keep the old map's bytes until they return. This happens before the
    // empty test, so an empty upload withdraws the offered map.
    retiresharedmap(uploadedmap);
    uploadedmap = nullptr;
    if(p.maximum <= 0) return;
    sharedmap *m = new sharedmap;
    livesharedmaps++;
    // The 8 spare bytes hold the packed message type; count is then set to its real length so that
    // the file follows without a gap.
    m->message.growto(p.maximum + 8);
    bytecursor c(m->message.items, m->message.capacity);
    writepackedint(c, msgmapdata);
    m->message.count = c.position;
    m->message.appendrange(p.data, p.maximum);
    p.position = p.maximum;
    uploadedmap = m;
    announce("[%s uploaded map to server, \"/getmap\" to receive it]", decoratedname(ci));
}

void fpsserver::sendmaptoclient(int cn)
{
    // asking again while the map is on its way costs nothing; other requests count against the rate
    for(maptransfer *t : maptransfers)
        if(t->cn == cn) return;
    playerrecord *ci = record(cn);
    if(ci && !requestallowed(ci, requestmap)) return;
    if(!uploadedmap)
    {
        sendtext(cn, "no map to send");
        return;
    }
    sendtext(cn, "server sending map...");
    sharedmap *m = uploadedmap;
    if(!fpsserverlink.sendborrowed)
    {
        fpsserverlink.send(cn, channelfiles, true, m->message.items, m->message.count, -1);
        return;
    }
    maptransfer *t = new maptransfer;
    t->returned = transferreturned;
    t->server = this;
    t->map = m;
    t->cn = cn;
    // a packet the transport did not keep was delivered at once (the local client) or not at all
    if(!fpsserverlink.sendborrowed(cn, channelfiles, true, m->message.items, m->message.count, t))
    {
        // Nothing to undo: the transfer is neither counted in the map nor listed yet.
        delete t;
        return;
    }
    m->transfers++;
    maptransfers.append(t);
}
