// Test-only commands of the frame test program: "framestatistics" prints the last frame's drawing
// counts (eva: chunk vertices drawn outside the colour pass; hidden and unqueried chunks), so that a test reads them from the output
// instead of from the pixels of the HUD.
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/render/culling.h"
#include "engine/render/geomchunk.h"
#include "engine/render/worldpass.h"
#include "engine/world/entities.h"

static void framestatistics()
{
    // chunks of the view that last frame's answers hide, and those of them that asked no query this
    // frame (their parent's box hid them, or they rest between two queries of their own box)
    int hidden = 0, unqueried = 0;
    for(geomchunk *c = visiblechunks; c; c = c->nextvisible)
    {
        if(!c->elementsetcount || !c->occlusion) continue;
        hidden++;
        if(!c->query) unqueried++;
    }
    consoleinfo("frame gl %d batches %d tris %d verts %d queries %d modelverts %d eva %d hidden %d unqueried %d",
                renderstats.drawcalls, renderstats.texbatches, renderstats.trisdrawn, renderstats.vertsdrawn, querycount(),
                renderstats.modelverts, renderstats.extrachunkverts, hidden, unqueried);
}
static int framestatisticsreg = registercommand("framestatistics", framestatistics, "");
