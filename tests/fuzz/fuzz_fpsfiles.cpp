// Files the server sends the fps client on channel 2, as a coopedit client that asked for a map and a
// demo receives them: any bytes after the type are written, loaded as a map (or kept as a demo) and
// never crash the client; a received map's temporary file never stays behind.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "tests/fuzz/scratchfolder.h"
#include "common/files.h"
#include "engine/core/console.h"
#include "engine/core/gamemodule.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "fps/client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fpsclient *cl = nullptr;
    static std::string folder;
    if(!cl)
    {
        folder = makescratchfolder("qmfuzzfiles");
        usehomefolder(folder.c_str());
        cl = new fpsclient;
        activegameclient = cl;
        activeclientcom = &cl->clientcom;
        activeclientents = &cl->entities;
    }
    if(size < 1) return 0;
    cl->activemode = modecoopedit;
    cl->clientcom.mappending = cl->clientcom.demopending = true;
    cl->framemillis = 1000;
    bytecursor p(data, (int)size);
    cl->clientcom.readfilepacket(p);
    struct stat st;
    if(stat((folder + "/packages/base/getmap_1000.ogz").c_str(), &st) == 0) abort();
    unlink((folder + "/1000.dmo").c_str());
    // a run frees what it made (one that keeps memory is checked for leaks, which costs more than the
    // run): the lines go, and a map that loaded leaves an empty world again
    clearconsolelines();
    static uint32_t emptystamp = 0;
    if(worldstamp != emptystamp)
    {
        emptyworld();
        emptystamp = worldstamp;
    }
    return 0;
}
