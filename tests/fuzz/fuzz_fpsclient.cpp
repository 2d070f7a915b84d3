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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fpsclient *cl = nullptr;
    if(!cl)
    {
        cl = new fpsclient;
        activegameclient = cl;
        activeclientcom = &cl->clientcom;
        activeclientents = &cl->entities;
    }
    if(size < 1) return 0;
    int channel = data[0] & 1 ? channelmessages : channelmotion;
    static const int modes[4] = { modeffa, modecapture, modeassassin, modectf };
    if(cl->entities.ents.empty())
    {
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
    }
    cl->activemode = modes[(data[0] >> 1) & 3];
    if(modehasbases(cl->activemode)) cl->capture.setupmap();
    else if(modehastargets(cl->activemode)) cl->assassinmode.setupmap();
    else if(modehasflags(cl->activemode)) cl->ctfmode.setupmap();
    bytecursor p(data + 1, (int)(size - 1));
    cl->clientcom.readserverpacket(channel, p);
    // keep the client's lists from growing without bound across runs
    cl->clientcom.sendqueue.clear();
    if(cl->remoteactors.length() > 64) cl->forgetallclients(false);
    if(consolelines.length() > 200) clearconsolelines();
    // replayed edits build up cells from run to run: a fresh small world now and then
    static int runs = 0;
    if(++runs % 8 == 0 || worldspan > 4096) freshworld(10, true, "");
    return 0;
}
