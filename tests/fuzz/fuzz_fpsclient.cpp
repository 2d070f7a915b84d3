// The fps client's readers of server packets: the first byte picks the channel (motion or messages)
// and the mode played (ffa, capture, assassin or ctf, with two bases and two flags on the map), the
// rest is the packet. Nothing the server sends may crash the client or read outside the packet.
#include <cstddef>
#include <cstdint>
#include "engine/core/console.h"
#include "engine/core/gamemodule.h"
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "fps/client.h"

namespace
{
fpsclient *cl = nullptr;
uint32_t freshstamp = 0;

// the map every input meets: an empty small world with two bases, two flags and a player start.
// The entities are made again each time (an input may edit them); the cells only once changed.
void freshmap(bool cells)
{
    if(cells) freshworld(10, true, "");
    else releaseallentities();
    const int kinds[5][3] = {
        { entbase, 1, 0 }, { entbase, 3, 1 }, { entflag, 0, 1 }, { entflag, 90, 2 }, { entplayerstart, 0, 0 }
    };
    for(int i = 0; i < 5; i++)
    {
        worldentity *e = cl->entities.createentity();
        e->type = kinds[i][0];
        e->attrib1 = kinds[i][1];
        e->attrib2 = kinds[i][2];
        e->position = fvec3(200 + 150 * i, 300, 520);
        cl->entities.ents.append(e);
    }
    freshstamp = worldstamp;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(!cl)
    {
        cl = new fpsclient;
        activegameclient = cl;
        activeclientcom = &cl->clientcom;
        activeclientents = &cl->entities;
        freshmap(true);
    }
    if(size < 1) return 0;
    int channel = data[0] & 1 ? channelmessages : channelmotion;
    static const int modes[4] = { modeffa, modecapture, modeassassin, modectf };
    cl->activemode = modes[(data[0] >> 1) & 3];
    if(modehasbases(cl->activemode)) cl->capture.setupmap();
    else if(modehastargets(cl->activemode)) cl->assassinmode.setupmap();
    else if(modehasflags(cl->activemode)) cl->ctfmode.setupmap();
    bytecursor p(data + 1, (int)(size - 1));
    cl->clientcom.readserverpacket(channel, p);
    // every input starts from the same client: what one packet made goes again, so a run frees what
    // it allocated (a run that keeps memory is checked for leaks, which costs more than the run) and
    // each input replays alone
    cl->clientcom.sendqueue.clear();
    cl->forgetallclients(false);
    // a fresh client has no slots: a packet naming a high client number grows the list, and every
    // later input would walk it (and count its players) again
    cl->remoteactors.setcount(0);
    clearconsolelines();
    freshmap(worldstamp != freshstamp || worldspan != 1024);
    return 0;
}
