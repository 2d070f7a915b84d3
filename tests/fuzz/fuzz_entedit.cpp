// Entity edits as peers send them: each 36-byte record holds the index, the position as three raw floats,
// the type and four attributes, none of them checked before the call. applyentedit must refuse what does
// not fit and apply the rest onto a small world, linking each entity into the cells its box touches; the
// list must stay whole (every slot filled, no index past the limit) and the world's reset must release it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "engine/world/entities.h"
#include "engine/world/octree.h"
#include "engine/world/worldhooks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    freecubearray(octroot);
    worldspanbits = 10;
    worldspan = 1 << 10;
    octroot = alloccubes(faceempty);
    for(int i = 0; i < 4; i++) setcellfaces(octroot[i], facesolid);
    const size_t record = 9 * 4;
    for(size_t at = 0; at + record <= size && at < 64 * record; at += record)
    {
        int32_t v[9];
        memcpy(v, data + at, sizeof(v));
        fvec3 pos;
        memcpy(&pos.x, &v[1], 4);
        memcpy(&pos.y, &v[2], 4);
        memcpy(&pos.z, &v[3], 4);
        applyentedit(v[0], pos, v[4], v[5], v[6], v[7], v[8], (v[0] & 1) != 0);
    }
    growarray<worldentity *> &ents = entitylist();
    if(ents.count > maxeditentityindex + 1) abort();
    for(int i = 0; i < ents.count; i++)
        if(!ents[i] || !entitykindname(ents[i]->type)[0]) abort();
    // the cells first, while every entity they list still exists
    freecubearray(octroot);
    octroot = nullptr;
    releaseallentities();
    return 0;
}
