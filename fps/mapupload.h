// The map a coopedit client uploaded, held once as the msgmapdata message that every request is
// answered with, and its transfers in flight: every send borrows the one copy, a client gets at most
// one transfer at a time, and the bytes go when the map is replaced and its last transfer is done.
#pragma once
#include "common/growarray.h"
#include "fps/serverrelay.h"

struct fpsserver;

struct sharedmap
{
    growarray<unsigned char> message; // msgmapdata, then the uploaded file
    int transfers = 0;                // packets still borrowing message
    bool current = true;              // false once replaced: freed with its last transfer
};

// one send of the map to one client; the transport returns it when its packet is done
struct maptransfer : lentbytes
{
    fpsserver *server; // null once the server is gone
    sharedmap *map;
    int cn; // -1 once the client left (its number may be given again)
};

// the maps alive now, current or still lent (tests)
extern int livesharedmaps;

// the server no longer offers the map; it is freed now or with its last transfer
void retiresharedmap(sharedmap *m);
