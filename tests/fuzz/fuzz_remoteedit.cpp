// Remote edits as a peer sends them: each 64-byte record holds the thirteen selection integers, the
// operation code and two arguments. Whatever passes the check is replayed through the operation on a
// small world with a floor, copy and paste through the sender's own clipboard, and the world must stay
// a sound tree (the sanitisers watch every cell lookup and copy).
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include "engine/edit/editops.h"
#include "engine/edit/undo.h"
#include "engine/edit/copypaste.h"
#include "engine/world/octree.h"
#include "engine/world/worldhooks.h"

namespace
{
void replay(cubeselection &sel, int op, int a, int b, editclipboard *&clipboard)
{
    switch(op)
    {
        case editopface: editfaceop(a, b, sel, false); break;
        case editoptex: edittexop(a, b, sel, false); break;
        case editopmat: editmatop(a, sel, false); break;
        case editopflip: flipop(sel, false); break;
        case editopcopy: copyop(clipboard, sel, false); break;
        case editoppaste: pasteop(clipboard, sel, false); break;
        case editoprotate: rotateop(a, sel, false); break;
        case editopreplace: replacetexop(a, b, sel, false); break;
        case editopdelcube: delcubeop(sel, false); break;
        default: break;
    }
}

int countcells(const octcube *cells, int depth)
{
    if(depth > 20) abort();
    int n = 8;
    for(int i = 0; i < 8; i++)
        if(cells[i].children) n += countcells(cells[i].children, depth + 1);
    return n;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if(!ready)
    {
        edithook.buildchanged = [] {};
        rebuildworldgeometry = [] {};
        ready = true;
    }
    freecubearray(octroot);
    worldspanbits = 10;
    worldspan = 1 << 10;
    octroot = alloccubes(faceempty);
    for(int i = 0; i < 4; i++) setcellfaces(octroot[i], facesolid);
    editclipboard *clipboard = nullptr;
    const size_t record = 16 * 4;
    for(size_t at = 0; at + record <= size && at < 32 * record; at += record)
    {
        int32_t v[16]; // the 13 selection fields, code, two arguments
        memcpy(v, data + at, sizeof(v));
        cubeselection sel;
        memcpy(&sel, v, sizeof(sel));
        int op = v[13], a = v[14], b = v[15];
        if(!remoteeditvalid(sel, op, a, b)) continue;
        // keep the replay small: a fuzzer's selection may still cover the whole world at grid 1
        long long cells = (long long)sel.size[0] * sel.size[1] * sel.size[2];
        if(cells > 4096) continue;
        replay(sel, op, a, b, clipboard);
    }
    countcells(octroot, 0);
    releasecopybuffer(clipboard);
    clearundos();
    return 0;
}
