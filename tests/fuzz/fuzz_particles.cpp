// Map particle entities and emitter calls as a map or the game gives them: each 16-byte record holds
// an entity's five attributes and position, a partkind, a count and a fade. The entity goes through
// emitentityparticles and every emitter gets the kind, then the renderers age and walk their
// particles; nothing may read or write outside its storage (the sanitisers watch) or loop unbounded.
#include <cstdint>
#include <cstring>
#include "engine/core/clocks.h"
#include "engine/fx/particles.h"
#include "engine/world/entities.h"

namespace
{
int16_t word(const uint8_t *p)
{
    int16_t v;
    memcpy(&v, p, 2);
    return v;
}

bool setup()
{
    maxparticles = 64;
    setupparticles();
    emitgate = true;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = setup();
    (void)ready;
    // every record steps and draws every renderer: 32 records are plenty to fill the pools, more
    // only make the run longer
    if(size > 32 * 16) size = 32 * 16;
    worldentity e;
    for(size_t at = 0; at + 16 <= size; at += 16)
    {
        const uint8_t *r = data + at;
        e.type = entparticles;
        e.attrib1 = word(r);
        e.attrib2 = word(r + 2);
        e.attrib3 = word(r + 4);
        e.attrib4 = word(r + 6);
        e.attrib5 = word(r + 8);
        e.position = fvec3((int8_t)r[10], (int8_t)r[11], (int8_t)r[12]);
        int kind = (int8_t)r[13], count = r[14] & 31, fade = (int8_t)r[15] * 8;
        emitgate = (r[14] & 0x80) != 0;
        emitentityparticles(e);
        emitshapedparticles(r[13] % numpartrenderers, e.attrib3, expandcolour12(e.attrib4), e.attrib2, count, fade, e, 1);
        spawnburst(kind, count, fade, e.position);
        throttledburst(kind, count, fade, e.position, e.attrib5);
        spawnalongline(kind, fade, e.position, e.position + fvec3(e.attrib2 & 63, e.attrib3 & 63, 0));
        spawnstreak(e.position, e.position + fvec3(1, 2, 3), fade, kind, &e);
        spawnprogressbar(e.position, e.attrib2 / 100.0f, kind, fade);
        spawntextlabel(e.position, (r[14] & 0x40) ? "@owned" : "shared", kind, fade);
        spawnexplosion(e.position, e.attrib2 / 10.0f, kind, fade);
        gametime += r[15] & 15;
        for(int i = 0; i < numpartrenderers; i++)
        {
            partrenderers[i]->stepparts();
            if(partrenderers[i]->hasparts()) partrenderers[i]->drawparts();
        }
    }
    dropownedparticles(&e);
    clearallparticles();
    return 0;
}
